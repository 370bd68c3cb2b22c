#pragma once

#include <atomic>
#include <cstdint>

class SimulatedDevice;

// The page the editor last said it shows ("App Screen Change", answered with a status).
class DeviceScreen
{
public:
    explicit DeviceScreen (SimulatedDevice& device);

    // -1 before any change.
    int current() const { return screen; }
    int changeCount() const { return changes; }

private:
    std::atomic<int> screen { -1 };
    std::atomic<int> changes { 0 };
};
