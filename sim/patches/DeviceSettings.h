#pragma once

#include "sim/patches/StepFaults.h"

#include <array>
#include <cstdint>
#include <mutex>

class SimulatedDevice;

// The simulated device's global settings. Answers "FX Global Data": the base part (tempo and
// the settings 10 to 19), and the extended part when the device has one.
class DeviceSettings
{
public:
    struct Values
    {
        uint16_t tempo = 120;
        std::array<uint8_t, 10> base {};      // settings 10 to 19
        bool extended = false;
        std::array<uint8_t, 31> extension {}; // 20-25, 30, 31, 40, 41, 50-56, 70, 4 spare, tuner flag, 90-97
    };

    DeviceSettings (SimulatedDevice& device, StepFaults& faults);

    Values get() const;
    void set (const Values& values);
    // A setting sent to the patch pseudo-unit: settings 10 to 19 are kept, so the next
    // "FX Global Data" reports them; others are ignored.
    void store (uint8_t type, uint32_t value);

private:
    StepFaults& faults;
    mutable std::mutex lock;
    Values values;
};
