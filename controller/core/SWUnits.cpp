/*
 * Finds the patch being edited and converts between its units and the slots they fill. A unit
 * takes one slot, or two when spansNextSlot is set, so both conversions walk unitParams from the
 * start and add up widths. Without an editing patch they return their input unchanged.
 */
#include "controller/core/SW.h"

// The caller must hold dataLock. The result points into patchBank.patches, and an index that is
// negative or past the list gives null.
const DevicePatch* SW::editingPatchLocked() const
{
    const int index = patchBank.editingIndex;
    if (index < 0 || (size_t) index >= patchBank.patches.size())
        return nullptr;
    return &patchBank.patches[(size_t) index];
}

DevicePatch* SW::getEditingPatch()
{
    std::lock_guard<std::recursive_mutex> guard (dataLock);
    return const_cast<DevicePatch*> (editingPatchLocked());
}

const DevicePatch* SW::getEditingPatch() const
{
    std::lock_guard<std::recursive_mutex> guard (dataLock);
    return editingPatchLocked();
}

uint8_t SW::unitIndexOfSlot (uint8_t slot) const
{
    std::lock_guard<std::recursive_mutex> guard (dataLock);
    const auto* patch = editingPatchLocked();
    if (patch == nullptr)
        return slot;
    if (slot == 0)
        return 0;
    // The second slot of a two-slot unit belongs to that unit.
    unsigned first = 0;
    const auto& units = patch->unitParams;
    // With widths 1, 2, 1, slot 2 matches unit 1, which starts at 1 and spans one more. A unit
    // fills at least one slot, so its index cannot exceed the slot it covers, which bounds the
    // loop.
    for (size_t i = 0; i < units.size() && i <= slot; ++i)
    {
        const unsigned span = units[i].spansNextSlot ? 1u : 0u;
        if (first == slot || first + span == slot)
            return (uint8_t) i;
        first += 1 + span;
    }
    return slot;
}

uint8_t SW::slotOfUnit (uint8_t unit, bool displaySlots) const
{
    std::lock_guard<std::recursive_mutex> guard (dataLock);
    const auto* patch = editingPatchLocked();
    if (patch == nullptr)
        return unit;
    const bool skipCategory4 = displaySlots && (deviceData.patchSupport.generationBits & 2u) != 0;
    const auto& units = patch->unitParams;
    int slot = 0;
    for (size_t i = 0; i < unit && i < units.size(); ++i)
    {
        int taken = 1 + (units[i].spansNextSlot ? 1 : 0);
        if (skipCategory4 && ((uint32_t) units[i].effectId >> 24) == 4)
            taken -= 2; // such a unit takes no display slots
        slot += taken;
    }
    // With skipCategory4, a one-slot category 4 unit adds -1; unclamped, a sum of -1 would become
    // slot 255.
    return (uint8_t) std::max (slot, 0);
}
