/*
 * Answers questions about one decoded patch by combining its slot ids, unit records and patch
 * words with the device facts from PatchQueryContext::current(). The category checks rebuild the
 * list from getEffects(), whose positions count units, so they first turn the slot into a unit.
 * Patch words serve as masks with one bit per position, or are just tested for zero. Without a
 * device the maximum is 0 units, and the answers then differ from query to query: a slot is empty,
 * yet its mask bit counts as set.
 */
#include "protocol/patch/DevicePatch.h"

#include "protocol/effects/EffectRegistry.h"
#include "protocol/patch/PatchQueryContext.h"
#include "protocol/effects/VdlEffectList.h"

namespace
{
constexpr uint32_t deviceWithoutMarks = 0x6E001900;
constexpr int settingA = 10;
constexpr int settingB = 11;

bool bitSet (uint32_t mask, unsigned bit)
{
    // Shifting a 32-bit value by 32 or more is undefined, so such a bit reads as clear.
    return bit < 32 && ((mask >> bit) & 1u) != 0;
}

unsigned category (uint32_t id)
{
    return id >> 24;
}

// The groups of category-26 effects, by id - 0x1A000010, each tied to one patch word.
struct Category26Group
{
    std::vector<uint32_t> members;
    size_t word;
};

const std::vector<Category26Group>& category26Groups()
{
    static const std::vector<Category26Group> groups {
        { { 0, 2, 3, 5, 16, 19 }, 14 },
        { { 1, 2, 4, 5 }, 15 },
        { { 0, 2, 6, 8, 16, 22 }, 16 },
        { { 1, 2, 7, 8 }, 17 },
    };
    return groups;
}

bool inGroup (const Category26Group& group, uint32_t id)
{
    // Ids below 0x1A000010 wrap to a huge number and match no member; 0x1A000015 gives 5, which is
    // in the first two groups.
    const uint32_t x = id - 0x1A000010u;
    for (auto member : group.members)
        if (member == x)
            return true;
    return false;
}
} // namespace

std::vector<VdlEffect*> DevicePatch::getEffects() const
{
    const auto& context = PatchQueryContext::current();
    auto* deviceEffects = context.getDeviceEffects();
    std::vector<VdlEffect*> effects;

    for (auto id : slotEffectIds)
    {
        // A continuation adds no entry: ids A, 1, B give two effects, with B at index 1.
        if (id == 1)
            continue;
        // An empty slot is always Bypass: a record not yet loaded also has id 0.
        if (id == 0)
        {
            effects.push_back (context.getBypassEffect());
            continue;
        }
        VdlEffect* effect = deviceEffects != nullptr ? deviceEffects->find (id, 0, true) : nullptr;
        // An unknown id keeps its place, so that callers indexing by unit never shift.
        effects.push_back (effect != nullptr ? effect : EffectRegistry::instance().placeholderFor (id));
    }
    return effects;
}

// Ids the model's list lacks are dropped, so unlike in getEffects() a position here does not tell
// the unit.
std::vector<VdlEffect*> DevicePatch::getModelEffects() const
{
    std::vector<VdlEffect*> effects;
    const auto* modelEffects = PatchQueryContext::current().getCurrentModelEffects();
    if (modelEffects == nullptr)
        return effects;
    for (auto id : slotEffectIds)
        if (auto* effect = modelEffects->findById (id))
            effects.push_back (effect);
    return effects;
}

bool DevicePatch::isContinuationSlot (unsigned slot) const
{
    return slot < slotEffectIds.size() && slotEffectIds[slot] == 1;
}

int DevicePatch::getSlotSpan (unsigned index) const
{
    if (index >= unitParams.size())
        return 0;
    if (isContinuationSlot (index))
        return 2;
    return unitParams[index].spansNextSlot ? 1 : 0;
}

bool DevicePatch::isSlotEmpty (unsigned slot) const
{
    // A slot beyond the device's units counts as empty even when the patch stores an id for it.
    if (slot >= (unsigned) PatchQueryContext::current().getMaxUnits() || slot >= slotEffectIds.size())
        return true;
    return slotEffectIds[slot] == 0;
}

// The mask decides only for slots the device has; for others, or with no device, the answer is
// true.
bool DevicePatch::isUnitBitSet (unsigned slot, uint32_t mask) const
{
    const int max = PatchQueryContext::current().getMaxUnits();
    return max <= 0 || slot >= (unsigned) max || bitSet (mask, slot);
}

bool DevicePatch::isUnitMarked (unsigned slot) const
{
    if (PatchQueryContext::current().getDeviceId() == deviceWithoutMarks)
        return false;
    return isUnitBitSet (slot, patchWords[18]);
}

int DevicePatch::findFirstMarkedUnit() const
{
    if (PatchQueryContext::current().getDeviceId() == deviceWithoutMarks || slotCount == 0)
        return -1;
    // Tests the raw bit, because isUnitBitSet() is also true for slots out of range. A word of
    // 0x0C gives 2, but -1 when slotCount is 2.
    for (unsigned slot = 0; slot < slotCount && slot < 32; ++slot)
        if (bitSet (patchWords[18], slot))
            return (int) slot;
    return -1;
}

bool DevicePatch::isThirdParamFlagged (unsigned unit, int paramIndex) const
{
    const int max = PatchQueryContext::current().getMaxUnits();
    return paramIndex == 2 && max > 0 && unit < (unsigned) max && unitParams.size() >= 3 && unit < slotCount
           && bitSet (patchWords[6], unit);
}

bool DevicePatch::meetsDeviceRequirements() const
{
    const auto& context = PatchQueryContext::current();
    const bool a = context.isGlobalSettingOn (settingA);
    const bool b = context.isGlobalSettingOn (settingB);
    // Setting 10 demands a nonzero word 3, and only together with it does setting 11 demand a
    // nonzero word 4.
    return ! ((a && patchWords[3] == 0) || (a && b && patchWords[4] == 0));
}

bool DevicePatch::isCategory11UnitAllowed (unsigned slot) const
{
    const auto& context = PatchQueryContext::current();
    const int max = context.getMaxUnits();
    if (max <= 0 || slot >= (unsigned) max)
        return false;
    const auto unit = context.unitIndexOfSlot (slot);
    const auto effects = getEffects();
    if (unit >= effects.size() || category (effects[unit]->id) != 11)
        return false;
    if (! context.isGlobalSettingOn (settingA))
        return true;
    // A set bit forbids the unit. The effect was looked up by unit, but these bits go by slot.
    return ! bitSet (patchWords[3], slot) && ! (context.isGlobalSettingOn (settingB) && bitSet (patchWords[4], slot));
}

bool DevicePatch::hasCategory26Conflict (unsigned slot, uint32_t newEffectId) const
{
    const auto unit = PatchQueryContext::current().unitIndexOfSlot (slot);
    const auto effects = getEffects();
    const VdlEffect* currentEffect = nullptr;
    if (unit < effects.size() && category (effects[unit]->id) == 0x1A)
        currentEffect = effects[unit];

    for (const auto& group : category26Groups())
    {
        // A group the current effect already belongs to is passed over. 0x1A000013 is only in the
        // word 14 group: it can replace 0x1A000012 from that group without conflict, but on an
        // empty slot it conflicts as soon as word 14 is nonzero.
        if (inGroup (group, newEffectId) && (currentEffect == nullptr || ! inGroup (group, currentEffect->id))
            && patchWords[group.word] != 0)
            return true;
    }
    return false;
}
