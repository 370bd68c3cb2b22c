/*
 * Decides whether clips and single effects may go onto the device. The clip-level test compares
 * masks and effect needs with what the device supports and needs no patch; the placement test
 * looks at the editing patch under dataLock. canInsertClip runs them in that order, so an
 * unsupported clip never reaches the patch.
 */
#include "controller/core/SW.h"

namespace
{
constexpr uint32_t invalidId = 0xFFFFFFFF;

uint32_t categoryOf (uint32_t id)
{
    return id >> 24;
}
} // namespace

// One shared feature with a high enough version is enough; the other shared ones may be too old.
// With needs 0b0110 and device 0b0011 only bit 1 is shared, so only versions[1] is compared.
bool SW::passesEffectCapability (const VdlEffect& effect, const CapabilityInfo& device)
{
    const auto& needs = effect.capabilities;
    if ((needs.generationBits & device.generationBits) == 0)
        return false;
    const uint64_t shared = needs.featureMask & device.featureMask;
    if (shared == 0 || device.level < needs.level)
        return false;
    for (size_t i = 0; i < 64; ++i)
        if (((shared >> i) & 1u) != 0 && device.versions[i] >= needs.versions[i])
            return true;
    return false;
}

bool SW::clipLevelSupported (const ClipData& clip) const
{
    const auto patchSupport = getPatchSupport();
    if ((clip.generationBits & patchSupport.generationBits) == 0 || (clip.featureMask & patchSupport.featureMask) == 0)
        return false;
    const auto effectSupport = getEffectSupport();
    for (const auto* effect : clip.effects)
    {
        // Null entries and id 0 ask nothing of the device, so a clip of empty slots passes on its
        // masks alone.
        if (effect == nullptr || effect->id == 0)
            continue;
        if (effect->id == invalidId || ! passesEffectCapability (*effect, effectSupport))
            return false;
    }
    return true;
}

bool SW::isClipUnsupported (const ClipData& clip) const
{
    return ! clipLevelSupported (clip);
}

// The caller must hold dataLock, since the patch is read in place.
bool SW::canPlaceEffectLocked (const DevicePatch& patch, uint32_t effectId, uint8_t slot) const
{
    if (effectId == invalidId)
        return false;
    const auto& ids = patch.slotEffectIds;
    // A slot past the end is allowed only while connected and below the unit limit; its current
    // category then counts as 0.
    if (slot >= ids.size() && ! (getState() == DeviceState::Connected && (int) ids.size() < getMaxUnits()))
        return false;

    const uint32_t current = slot < ids.size() ? categoryOf (ids[slot]) : 0;
    const uint32_t wanted = categoryOf (effectId);
    // Tested before the same-category shortcut, so swapping one category 26 effect for another
    // still looks for a conflict.
    if (wanted == 26)
        return ! patch.hasCategory26Conflict (slot, effectId);
    if (wanted == current)
        return wanted == 11 ? ! patch.isCategory11UnitAllowed (slot) : true;

    switch (wanted)
    {
        case 4:
        {
            if (! isEmbedded())
                return true;
            const int marked = patch.findFirstMarkedUnit();
            return ! (marked >= 0 && (size_t) marked < ids.size() && ids[(size_t) marked] != 0);
        }
        case 11: return ! patch.meetsDeviceRequirements();
        case 30: return patch.patchWords[6] == 0;
        case 31: return patch.patchWords[5] == 0;
        default: return true;
    }
}

bool SW::canPlaceEffect (uint32_t effectId, uint8_t slot)
{
    std::lock_guard<std::recursive_mutex> guard (dataLock);
    const DevicePatch* patch = editingPatchLocked();
    return patch != nullptr && canPlaceEffectLocked (*patch, effectId, slot);
}

bool SW::canInsertClip (const ClipData& clip)
{
    if (! clipLevelSupported (clip))
        return false;
    std::lock_guard<std::recursive_mutex> guard (dataLock);
    const DevicePatch* patch = editingPatchLocked();
    if (patch == nullptr)
        return false;
    if (clip.effects.empty() || patch->slotCount == 0)
        return true;
    for (const auto* effect : clip.effects)
    {
        if (effect == nullptr)
            continue;
        // Each effect must fit every existing slot, as no insertion point is given here. The bound
        // of 256 keeps the cast to uint8_t from wrapping back to slot 0.
        for (uint32_t s = 0; s < patch->slotCount && s < 256; ++s)
            if (! canPlaceEffectLocked (*patch, effect->id, (uint8_t) s))
                return false;
    }
    return true;
}
