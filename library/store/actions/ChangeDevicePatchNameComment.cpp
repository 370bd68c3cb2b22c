/*
 * Renames one device patch by exchanging its name and comment with the values held here, then
 * writing that patch to the device. Perform and undo share the same exchange, so each run leaves
 * the other's values ready for the next. The stamp taken in perform decides whether undo may touch
 * the list or the device.
 */
#include "library/store/actions/ChangeDevicePatchNameComment.h"

#include "controller/core/SW.h"
#include "protocol/support/DebugLog.h"

ChangeDevicePatchNameComment::ChangeDevicePatchNameComment (SW& controller, int deviceSlot, juce::String newName,
                                                            juce::String newComment, bool onlyName)
    : sw (controller),
      slot ((unsigned) std::max (0, deviceSlot)),
      name (newName.toStdString()),
      comment (newComment.toStdString()),
      nameOnly (onlyName)
{
}

bool ChangeDevicePatchNameComment::perform()
{
    stamp = DeviceStamp::current (sw);
    if (! stamp.valid || slot >= stamp.slotCount)
    {
        debugLog ("Patch list: slot %u is not on the device; name not changed\n", slot);
        // A cleared stamp makes stillConnected() false, so a later undo leaves the list alone.
        stamp.valid = false;
        return true;
    }
    swap();
    return true;
}

bool ChangeDevicePatchNameComment::undo()
{
    if (stamp.stillConnected (sw))
        swap();
    else
        debugLog ("Patch list: the device renamed on is gone; undo writes nothing\n");
    return true;
}

void ChangeDevicePatchNameComment::swap()
{
    DevicePatch patch;
    {
        std::lock_guard<std::recursive_mutex> guard (sw.getDataLock());
        auto& list = sw.getPatchList();
        if (slot >= list.size())
            return;
        auto& inList = list[slot];
        std::swap (inList.name, name);
        std::swap (inList.comment, comment);
        // The write below runs after the lock is released, so it works on a copy with its own raw
        // block.
        patch = DeviceSide::ownCopy (inList);
    }
    try
    {
        sw.WritePatch (&patch, nameOnly, true, false, true);
    }
    catch (const std::exception& e)
    {
        debugLog ("Patch list: rename write failed: %s\n", e.what());
    }
}
