/*
 * Notes which device is connected and how many slots it has, and compares that later so an undo
 * can tell whether it faces the same device. It also makes the patch copies that actions keep
 * while the controller's list changes.
 */
#include "library/store/actions/DeviceStamp.h"

#include "controller/core/SW.h"

DeviceStamp DeviceStamp::current (SW& sw)
{
    DeviceStamp stamp;
    if (sw.getState() != DeviceState::Connected)
        return stamp;
    // One lock covers both reads, so the id and the slot count belong together.
    std::lock_guard<std::recursive_mutex> guard (sw.getDataLock());
    stamp.deviceId = sw.getDeviceId();
    stamp.slotCount = sw.getPatchList().size();
    stamp.valid = true;
    return stamp;
}

bool DeviceStamp::stillConnected (SW& sw) const
{
    const auto now = current (sw);
    // A stamp left or made invalid fails even with a device connected.
    return valid && now.valid && now.deviceId == deviceId && now.slotCount == slotCount;
}

namespace DeviceSide
{
DevicePatch ownCopy (const DevicePatch& patch)
{
    DevicePatch copy = patch;
    if (patch.rawBlock != nullptr)
        copy.rawBlock = std::make_shared<juce::MemoryBlock> (*patch.rawBlock);
    return copy;
}

std::vector<DevicePatch> copyPatchList (SW& sw)
{
    std::lock_guard<std::recursive_mutex> guard (sw.getDataLock());
    std::vector<DevicePatch> copy;
    copy.reserve (sw.getPatchList().size());
    for (const auto& patch : sw.getPatchList())
        copy.push_back (ownCopy (patch));
    return copy;
}
} // namespace DeviceSide
