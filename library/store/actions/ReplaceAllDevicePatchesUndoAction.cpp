/*
 * Replaces the controller's whole patch list and then has the device written. Perform copies the
 * old list before clearing it; undo puts that copy back and repeats the write with the same
 * arguments. Patches are copied with raw blocks of their own in both directions, so changes to the
 * live list don't reach the kept ones.
 */
#include "library/store/actions/ReplaceAllDevicePatchesUndoAction.h"

#include "controller/core/SW.h"
#include "protocol/support/DebugLog.h"

ReplaceAllDevicePatchesUndoAction::ReplaceAllDevicePatchesUndoAction (SW& controller, std::vector<DevicePatch> list)
    : sw (controller), newList (std::move (list))
{
}

bool ReplaceAllDevicePatchesUndoAction::perform()
{
    stamp = DeviceStamp::current (sw);
    // Equal sizes let the number loop below pair each old patch with the new one at its position:
    // if the new patch at index 3 has number 7, the old one kept for index 3 gets 7 too.
    if (! stamp.valid || newList.size() != stamp.slotCount)
    {
        debugLog ("Patch list: the new list does not fit the device; nothing written\n");
        stamp.valid = false;
        return true;
    }
    {
        std::lock_guard<std::recursive_mutex> guard (sw.getDataLock());
        auto& list = sw.getPatchList();
        // A redo comes through here again, so the copy from the earlier run is dropped first.
        replaced.clear();
        for (const auto& patch : list)
            replaced.push_back (DeviceSide::ownCopy (patch));
        list.clear();
        for (const auto& patch : newList)
            list.push_back (DeviceSide::ownCopy (patch));
        // Undo then finds exactly the slots that perform rewrote.
        for (size_t i = 0; i < replaced.size(); ++i)
            replaced[i].number = newList[i].number;
    }
    // The data lock is released before the write; an exception is logged and the action still
    // reports success.
    try
    {
        sw.WritePatch (nullptr, false, true, false, true);
    }
    catch (const std::exception& e)
    {
        debugLog ("Patch list: reorder write failed: %s\n", e.what());
    }
    return true;
}

bool ReplaceAllDevicePatchesUndoAction::undo()
{
    if (! stamp.stillConnected (sw))
    {
        debugLog ("Patch list: the reordered device is gone; undo writes nothing\n");
        return true;
    }
    {
        std::lock_guard<std::recursive_mutex> guard (sw.getDataLock());
        auto& list = sw.getPatchList();
        list.clear();
        for (const auto& patch : replaced)
            list.push_back (DeviceSide::ownCopy (patch));
    }
    try
    {
        sw.WritePatch (nullptr, false, true, false, true);
    }
    catch (const std::exception& e)
    {
        debugLog ("Patch list: undo of the reorder failed: %s\n", e.what());
    }
    return true;
}
