#pragma once

// The state of the link to the device.
enum class DeviceState : int
{
    Offline = 0,
    Loading = 1,
    UpgradingFx = 2,
    Connected = 3,
    Disconnected = 4,
    Unloading = 5,
    Error = 6,
    Initializing = 7,
    UpgradingFirmware = 8
};
