/*
 * Copies the patches in a run of device slots, then hands the files meant for those slots to the
 * controller; undo hands the copies back. The stamp taken at the start of perform is what undo
 * checks before it writes. A missing device is logged but counts as success in both directions, so
 * the undo history is not disturbed by it.
 */
#include "library/store/actions/WritePatchesToDeviceUndoAction.h"

#include "controller/core/SW.h"
#include "protocol/support/DebugLog.h"

WritePatchesToDeviceUndoAction::WritePatchesToDeviceUndoAction (SW& controller, std::vector<juce::File> patchFiles,
                                                                int first)
    : sw (controller), files (std::move (patchFiles)), firstSlot ((unsigned) std::max (0, first))
{
}

bool WritePatchesToDeviceUndoAction::perform()
{
    stamp = DeviceStamp::current (sw);
    if (! stamp.valid)
    {
        debugLog ("Patch Pool: no device connected; nothing written\n");
        return true;
    }
    std::vector<juce::File> written;
    std::vector<unsigned int> slots;
    {
        // The lock covers the copying and ends with this block, before WritePatch is called.
        std::lock_guard<std::recursive_mutex> guard (sw.getDataLock());
        const auto& list = sw.getPatchList();
        // With firstSlot 98, four files and a list of 100, slots 98 and 99 are used and two files
        // are left out.
        for (size_t i = 0; i < files.size() && firstSlot + i < list.size(); ++i)
        {
            saved.push_back (DeviceSide::ownCopy (list[firstSlot + i]));
            slots.push_back (firstSlot + (unsigned) i);
            written.push_back (files[i]);
        }
    }
    if (written.size() < files.size())
        debugLog ("Patch Pool: %d files past the device's last slot left out\n", (int) (files.size() - written.size()));
    if (! written.empty())
        sw.WritePatch (written, slots);
    return true;
}

bool WritePatchesToDeviceUndoAction::undo()
{
    if (saved.empty())
        return true;
    if (! stamp.stillConnected (sw))
    {
        debugLog ("Patch Pool: the device written to is gone; undo writes nothing\n");
        return true;
    }
    std::vector<DevicePatch> copies;
    // saved itself is not handed over, since getNumWritten counts its entries.
    for (const auto& patch : saved)
        copies.push_back (DeviceSide::ownCopy (patch));
    sw.WritePatch (copies);
    return true;
}
