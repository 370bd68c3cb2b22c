#pragma once

#include "protocol/patch/DevicePatch.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class SW;

// The device an action wrote to: its undo writes only to that same device, still connected
// with the same number of slots.
struct DeviceStamp
{
    uint32_t deviceId = 0;
    size_t slotCount = 0;
    bool valid = false;

    // The connected device now; invalid while none is connected.
    static DeviceStamp current (SW& sw);
    bool stillConnected (SW& sw) const;
};

namespace DeviceSide
{
// The controller's patch list, copied under its data lock, each raw block a copy of its own.
std::vector<DevicePatch> copyPatchList (SW& sw);
// The patch with a raw block of its own (copies otherwise share it).
DevicePatch ownCopy (const DevicePatch& patch);
} // namespace DeviceSide
