/*
 * Writes a pool file into one device slot after copying the patch found there, and writes that
 * copy back on undo. Undo depends on perform having run, since the stamp and the copy are both
 * taken there.
 */
#include "library/store/actions/WritePatchToDeviceUndoAction.h"

#include "controller/core/SW.h"
#include "protocol/support/DebugLog.h"

WritePatchToDeviceUndoAction::WritePatchToDeviceUndoAction (SW& controller, juce::File patchFile, int deviceSlot)
    : sw (controller), file (std::move (patchFile)), slot ((unsigned) std::max (0, deviceSlot))
{
}

bool WritePatchToDeviceUndoAction::perform()
{
    stamp = DeviceStamp::current (sw);
    {
        // The bounds check and the copy share one lock, so the list can't shrink between them.
        std::lock_guard<std::recursive_mutex> guard (sw.getDataLock());
        if (! stamp.valid || slot >= sw.getPatchList().size())
        {
            debugLog ("Patch Pool: slot %u is not on the device; nothing written\n", slot);
            stamp.valid = false;
            return true;
        }
        saved = DeviceSide::ownCopy (sw.getPatchList()[slot]);
    }
    sw.writePatchFileToSlot (file, slot, true, false);
    return true;
}

bool WritePatchToDeviceUndoAction::undo()
{
    if (! stamp.stillConnected (sw))
    {
        debugLog ("Patch Pool: the device written to is gone; undo writes nothing\n");
        return true;
    }
    try
    {
        // WritePatch takes a pointer it could write through, so it gets a separate copy and the
        // saved patch stays as it was taken.
        auto patch = DeviceSide::ownCopy (saved);
        sw.WritePatch (&patch, false, true, false, true);
    }
    catch (const std::exception& e)
    {
        debugLog ("Patch Pool: undo write failed: %s\n", e.what());
    }
    return true;
}
