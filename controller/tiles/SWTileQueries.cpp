/*
 * Answers what the pedal tiles and the Clipboard ask: the state of one slot with its four knobs,
 * and the DSP share of a clip. GetEffect finds the patch and unit under dataLock, derives the
 * placement flags, and uses them to choose the active state and the parameter behind each knob.
 * Knob text comes from the display table, raw values from the patch's unit entry.
 */
#include "controller/core/SW.h"

#include "protocol/support/DebugLog.h"

#include <cstring>

namespace
{
constexpr uint32_t category11MarkerId = 0x0BFFFFF0;
constexpr int knobCount = 4;

// The flag word is the last 8 bytes of a record, taken in host byte order; memcpy avoids a
// misaligned read.
uint64_t flagWordOf (const std::array<uint8_t, 16>& record)
{
    uint64_t flags = 0;
    std::memcpy (&flags, record.data() + 8, sizeof (flags));
    return flags;
}

bool anyRecordWithBit (const std::vector<std::array<uint8_t, 16>>& records, int bit, size_t* first = nullptr)
{
    for (size_t i = 0; i < records.size(); ++i)
    {
        if (((flagWordOf (records[i]) >> bit) & 1u) != 0)
        {
            if (first != nullptr)
                *first = i;
            return true;
        }
    }
    return false;
}

// The bits are read back by number: GetEffect tests bit 7 for the active state and bit 8 for the
// parameter offset, so renumbering must change both places.
int placementFlags (const DevicePatch& patch, const VdlEffect& effect, unsigned slot)
{
    const auto& w = patch.patchWords;
    int flags = 0;
    if (patch.isSlotEmpty (slot))
        flags |= 1 << 0;
    if (patch.isUnitBitSet (slot, w[0]))
        flags |= 1 << 2;
    if (patch.isUnitBitSet (slot, w[1]))
        flags |= 1 << 3;
    if (patch.isUnitBitSet (slot, w[2]))
        flags |= 1 << 4;
    if (patch.isUnitBitSet (slot, w[6]))
        flags |= 1 << 5;
    if ((effect.infoFlags & 1u) != 0)
        flags |= 1 << 6;
    // A continuation slot inherits this bit from the slot before it; its test comes first, so slot
    // - 1 is used only there.
    if (patch.isUnitBitSet (slot, w[5]) || (patch.isContinuationSlot (slot) && patch.isUnitBitSet (slot - 1, w[5])))
        flags |= 1 << 7;
    if ((effect.infoFlags & 4u) != 0)
        flags |= 1 << 8;
    if (patch.isCategory11UnitAllowed (slot))
        flags |= 1 << 9;
    if (effect.id == category11MarkerId)
        flags |= 1 << 10;
    return flags;
}
} // namespace

bool SW::GetEffect (EffectInfo& out, uint8_t slot, int patchIndex)
{
    std::lock_guard<std::recursive_mutex> guard (dataLock);
    const int index = patchIndex == -1 ? patchBank.editingIndex : patchIndex;
    if (index < 0 || (size_t) index >= patchBank.patches.size())
    {
        debugLog ("Error in GetEffect: invalid patch index [%d]\n", index);
        return false;
    }
    const DevicePatch& patch = patchBank.patches[(size_t) index];

    const unsigned unitIndex = unitIndexOfSlot (slot);
    const auto effects = patch.getEffects();
    if (unitIndex >= effects.size())
    {
        debugLog ("Error in GetEffect: <fx.size() [%d] <= effectIx [%d]>\n", (int) effects.size(), (int) unitIndex);
        return false;
    }
    if (unitIndex >= patch.unitParams.size())
    {
        debugLog ("Error in GetEffect: <patch.unitParams.size() [%d] <= effectIx [%d]>\n",
                  (int) patch.unitParams.size(), (int) unitIndex);
        return false;
    }

    // Filled in a copy: a caller's record is only ever replaced whole.
    EffectInfo info = out;
    const VdlEffect& effect = *effects[unitIndex];
    const PatchUnitEntry& unit = patch.unitParams[unitIndex];
    info.name = effect.getDisplayName (false);
    info.effectId = effect.id;
    info.versionText = effect.versionText;
    info.category = effect.id >> 24;
    info.unitIndex = unitIndex;
    info.slot = slot;
    info.valid = true;
    info.active = unit.active;
    info.secondOn = unit.secondSlotActive;
    info.flags = placementFlags (patch, effect, slot);

    const unsigned continuation = patch.isContinuationSlot (slot) ? 1u : 0u;
    const DisplaySlot* display = slot < displayTable.size() ? &displayTable[slot] : nullptr;
    // A continuation slot shows the looper state of the slot before it.
    if (display != nullptr)
        info.looperState = displayTable[slot - continuation].looperState;
    info.secondOff = ! info.secondOn;
    // For these slots the looper state replaces the unit's own switch: 2 to 7 and values from 9 up
    // count as active, while 0, 1 and 8 do not.
    if ((info.flags & (1 << 7)) != 0)
        info.active = info.looperState > 1 && info.looperState != 8;

    const auto& records = effect.deviceParams;
    size_t bit12Count = 0;
    for (const auto& record : records)
        if (((flagWordOf (record) >> 12) & 1u) != 0)
            ++bit12Count;

    const bool hadKnobs = ! info.params.empty();
    for (int k = 0; k < knobCount; ++k)
    {
        // Records already there are refilled in place; missing ones are built in fresh and
        // appended, so at least four exist after the loop.
        const bool inPlace = hadKnobs && info.params.size() >= (size_t) k + 1;
        EffectInfoParam fresh;
        EffectInfoParam& knob = inPlace ? info.params[(size_t) k] : fresh;

        // Continuation slots start at parameter 4, so k = 1 gives 5 there, or 4 when a record has
        // bit 15. With bit 8 set and the second slot on, the index also skips as many places as
        // there are records with bit 12.
        int paramIndex = k + 4 * (int) continuation;
        if ((info.flags & (1 << 8)) != 0 && info.secondOn)
            paramIndex += (int) bit12Count;
        if (continuation == 1 && anyRecordWithBit (records, 15))
            paramIndex -= 1;
        size_t first = 0;
        // The last knob drops that sum when a record carries bit 15, or bit 16 on a continuation
        // slot, and takes the first such record.
        if (k == 3 && anyRecordWithBit (records, 15 + (int) continuation, &first))
            paramIndex = (int) first;
        knob.paramIndex = (uint8_t) paramIndex;

        if (display != nullptr && (size_t) k < display->knobs.size())
        {
            const auto& shown = display->knobs[(size_t) k];
            knob.name = shown.name;
            knob.valueText = shown.valueText;
            knob.displayValue = shown.displayValue;
            knob.displayFlags = shown.flags;
        }
        knob.isTempo = patch.isThirdParamFlagged (slot, paramIndex);

        if (paramIndex >= 0 && (size_t) paramIndex < records.size())
        {
            knob.deviceParam = records[(size_t) paramIndex];
            if (knob.isTempo)
            {
                // Tempo is held once for the device, so it replaces both the patch's value and the
                // display text.
                knob.value = deviceData.tempo;
                knob.valueText = std::to_string (deviceData.tempo);
            }
            else
            {
                knob.value = (size_t) paramIndex < unit.params.size() ? unit.params[(size_t) paramIndex] : 0;
            }
        }
        else
        {
            knob.name = "Dummy";
        }
        if (! inPlace)
            info.params.push_back (std::move (fresh));
    }

    out = std::move (info);
    return true;
}

float SW::getClipDspLoad (const ClipData& clip) const
{
    const float capacity = (float) dspCapacity.load();
    // The Clipboard rounds the figure to an integer: an unknown capacity must not make it infinite.
    if (capacity == 0.0f)
        return 0.0f;
    // Loads add up as percentages of the capacity: 30 and 60 against 120 give 25 + 50 = 75. Null
    // effects add nothing.
    float sum = 0.0f;
    for (const auto* effect : clip.effects)
        if (effect != nullptr)
            sum = (float) ((double) sum + (double) (effect->dspLoad / capacity) * 100.0);
    return sum;
}
