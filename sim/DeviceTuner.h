#pragma once

#include <atomic>
#include <cstdint>

class SimulatedDevice;

// The simulated device's tuner: takes "Enter Tuner" and "Leave Tuner" without a reply, and on cue
// sends tuner data or reports that the tuner was entered or left on the device itself.
class DeviceTuner
{
public:
    explicit DeviceTuner (SimulatedDevice& device);

    void sendTunerData (uint8_t note, uint8_t value);
    void sendEntered();
    void sendLeft();
    bool isOn() const { return on; }

private:
    SimulatedDevice& device;
    std::atomic<bool> on { false };
};
