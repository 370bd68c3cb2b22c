/*
 * Turns edits of single units and of the chain into device edits. A unit number is first converted
 * to a slot where the edit needs one, then the display window is moved if that slot lies outside
 * it, and the edit is queued with the window's first slot. Window words are read and changed under
 * dataLock, and the edit is queued after the lock is released. Delete, insert and move skip the
 * window and go through chainEdit on the controller thread.
 */
#include "controller/core/SW.h"
#include "controller/patches/PatchCommandIds.h"

#include "protocol/support/DebugLog.h"

#include <algorithm>

using namespace PatchCommandIds;

// Unit edits and chain edits. The editing patch keeps the device's display window in its words
// 8 (the first slot shown) to 12; the device is told where the window is before a unit's edit.

namespace
{
constexpr uint8_t insertParam = 7, deleteParam = 8, moveParam = 9;
constexpr uint8_t onOffTarget = 90;
constexpr uint8_t markedPosition = 17;

// Five consecutive slots are written whatever the real window width is: first 3 gives 3, 4, 5, 6,
// 7.
void storeWindow (DevicePatch& patch, int first)
{
    patch.patchWords[8] = (uint32_t) first;
    for (int k = 1; k <= 4; ++k)
        patch.patchWords[(size_t) (8 + k)] = (uint32_t) (first + k);
}

// An effect id of 1 marks a slot as the second half of the unit before it; a slot past the list
// does not continue anything.
bool continuesAt (const DevicePatch& patch, size_t slot)
{
    return slot < patch.slotEffectIds.size() && patch.slotEffectIds[slot] == 1;
}
} // namespace

// Moves the window just far enough to show the slot and tells whether it moved. With first 2 and
// width 4 it shows 2 to 5, so slot 7 gives first 4 and slot 1 gives first 1. The caller holds
// dataLock, as the patch is changed in place.
bool SW::bringIntoWindow (DevicePatch& patch, int slot)
{
    const int first = (int) patch.patchWords[8];
    const int width = std::max<int> (1, getDisplayWindowWidth()); // before "FX Product Info": one slot
    int moved = first;
    if (slot < first)
        moved = slot;
    else if (slot > first + width - 1)
        moved = first + slot - (first + width - 1);
    storeWindow (patch, moved);
    return moved != first;
}

void SW::setUnitParam (uint8_t unit, uint8_t parameterIndex, int value)
{
    const uint8_t slot = slotOfUnit (unit, false);
    uint8_t windowUnit = 255;
    {
        std::lock_guard<std::recursive_mutex> guard (dataLock);
        auto* patch = getEditingPatch();
        const bool moved = patch != nullptr && bringIntoWindow (*patch, slot);
        const auto first = patch != nullptr ? (uint8_t) patch->patchWords[8] : (uint8_t) 0;
        // An embedded device is told the window's start with each edit, the others only when it
        // has just moved; otherwise 255 stays in place.
        if (isEmbedded())
            windowUnit = first;
        else if (moved)
            windowUnit = first;
    }
    // Unit parameters start at 2, so index 0 is sent as 2; number 1 is the effect type, as
    // changeUnitEffect uses it.
    enqueueParamEdit (windowUnit, slot, (uint8_t) (parameterIndex + 2), value,
                      hasSecondParamForm() ? paramEdit2 : paramEdit, true, false);
}

void SW::changeUnitEffect (uint8_t unit, unsigned effectId, bool isSlot)
{
    runOnControllerThread ([this, unit, effectId, isSlot] {
        // The slot is worked out on the controller thread, so it reflects the chain as it is when
        // the edit runs.
        const uint8_t slot = isSlot ? unit : slotOfUnit (unit, false);
        uint8_t first = 0;
        {
            std::lock_guard<std::recursive_mutex> guard (dataLock);
            if (auto* patch = getEditingPatch())
            {
                bringIntoWindow (*patch, slot);
                first = (uint8_t) patch->patchWords[8];
            }
        }
        enqueueParamEdit (first, slot, 1, (int) effectId, hasSecondParamForm() ? typeChange2 : typeChange, true, false);
    });
}

void SW::chainEdit (unsigned value, uint8_t parameter, uint8_t target)
{
    // A refused edit is announced too, so that views which moved ahead return to the device's order.
    if (! effectParamChange (value, parameter, target, true))
        call ([] (StrumwellDeviceDelegate*& d) { d->editingPatchChanged(); });
}

void SW::deleteUnit (uint8_t unit)
{
    // The slot is fixed before the work is handed over, so the edit keeps aiming at the slot the
    // unit had at the time of the call.
    const uint8_t slot = slotOfUnit (unit, false);
    const uint8_t target = patchPseudoUnit();
    runOnControllerThread ([this, slot, target] { chainEdit (slot, deleteParam, target); });
}

void SW::insertUnit (uint8_t unit)
{
    runOnControllerThread ([this, unit] { chainEdit (slotOfUnit (unit, false), insertParam, patchPseudoUnit()); });
}

void SW::moveUnit (uint8_t from, uint8_t to)
{
    if (from == to)
        return;
    // Both slots travel in one value, the target above the low 7 bits: moving slot 3 to slot 5
    // sends 5 * 128 + 3 = 643. The mask keeps the source from spilling into the target's bits.
    const unsigned fromSlot = slotOfUnit (from, false) & 0x7Fu;
    const unsigned toSlot = slotOfUnit (to, false) & 0x7Fu;
    // By the generation, unlike delete and insert: the device expects it so.
    const uint8_t target = hasSecondParamForm() ? 100 : 10;
    runOnControllerThread ([this, fromSlot, toSlot, target] {
        chainEdit ((toSlot << 7) | fromSlot, moveParam, target);
    });
}

// Scrolls so that the slot is shown and returns how far the start moved: negative towards the
// front, 0 when it was already visible or there is no editing patch. Marked units take no room in
// the window, so this differs from bringIntoWindow.
int SW::scrollDisplayWindow (int slot)
{
    std::lock_guard<std::recursive_mutex> guard (dataLock);
    auto* patch = getEditingPatch();
    if (patch == nullptr)
        return 0;
    const int first = (int) patch->patchWords[8];
    const int width = getDisplayWindowWidth();
    int end = first;
    // Finds the first slot past the window. With first 0, width 4 and a one-slot marked unit at 2,
    // slots 0, 1, 3 and 4 use up the width and end becomes 5.
    for (int k = 0; k < width; ++k)
    {
        if (end >= 0 && patch->isUnitMarked ((unsigned) end))
            end += continuesAt (*patch, (size_t) end + 1) ? 2 : 1;
        end += 1;
    }

    int shift = 0;
    if (slot < first)
        shift = slot - first;
    else if (slot >= end)
        for (int s = std::max (0, end - 1); s <= slot - 1; ++s) // both ends counted
            if (! patch->isUnitMarked ((unsigned) s))
                ++shift;
    storeWindow (*patch, first + shift);
    return shift;
}

void SW::SetBypass (uint8_t unit, int onOff, int category)
{
    if (! isEmbedded())
    {
        debugLog ("ERROR: SetBypass not implemented for !Embedded\n");
        return;
    }
    int start = 0, position = 0;
    {
        std::lock_guard<std::recursive_mutex> guard (dataLock);
        auto* patch = getEditingPatch();
        if (patch == nullptr)
            return;
        const int first = (int) patch->patchWords[8];
        const int marked = patch->findFirstMarkedUnit();
        // A category 4 edit addresses the marked unit by its fixed position, so the window need
        // not scroll.
        if (category == 4 && marked >= 0)
        {
            position = markedPosition;
            start = first;
        }
        else
        {
            // The old start is read before the call because scrollDisplayWindow overwrites it;
            // adding the returned shift gives the new one.
            start = first + scrollDisplayWindow (unit);
            if ((int) unit == marked)
            {
                position = markedPosition;
            }
            else
            {
                position = (int) unit - start;
                const int width = getDisplayWindowWidth();
                // A marked unit between the start and this one is not counted as a position. With
                // start 0, a one-slot marked unit at 2 and unit 4, the position is 3.
                if (marked >= 0 && start <= marked && marked < (int) unit && marked <= start + width - 1)
                    position -= continuesAt (*patch, (size_t) marked + 1) ? 2 : 1;
            }
        }
    }
    enqueueParamEdit ((uint8_t) start, onOffTarget, (uint8_t) position, onOff,
                      hasSecondParamForm() ? paramEdit2 : paramEdit, false, false);
}

void SW::switchEffect (uint8_t unit, int onOff, int category, bool enqueueOnly)
{
    if (isEmbedded())
    {
        if (getEditingPatch() != nullptr)
            SetBypass (unit, onOff, category);
        return;
    }
    // These values stand when there is no editing patch: the unit is then addressed as if the
    // window began at 0.
    int start = 0, position = unit;
    {
        std::lock_guard<std::recursive_mutex> guard (dataLock);
        if (auto* patch = getEditingPatch())
        {
            bringIntoWindow (*patch, unit);
            start = (int) patch->patchWords[8];
            position = (int) unit - start;
        }
    }
    // This test comes before the category checks, so without the second parameter form categories
    // 4, 30 and 31 are sent like the rest. Here the position is offset by 3: start 2 and unit 4
    // give 5.
    if (! hasSecondParamForm())
    {
        // A press and its release are two edits: never merged, whatever else is queued.
        enqueueParamEdit ((uint8_t) start, 10, (uint8_t) (position + 3), onOff, paramEdit, true, true);
        return;
    }
    if (category == 30 || category == 31)
    {
        sendPatchParam (category == 30 ? 91 : 92, unit, (unsigned) onOff, false, false);
        return;
    }
    enqueueParamEdit ((uint8_t) start, onOffTarget, (uint8_t) (category == 4 ? markedPosition : position), onOff,
                      paramEdit2, enqueueOnly, true);
}
