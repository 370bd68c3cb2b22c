#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

class SimulatedDevice;

// The simulated device's tuner: takes "Enter Tuner" and "Leave Tuner" without a reply, and on cue
// sends tuner data or reports that the tuner was entered or left on the device itself.
class DeviceTuner
{
public:
    explicit DeviceTuner (SimulatedDevice& device);

    void sendTunerData (uint8_t note, uint8_t value);
    // Sends the readings (note, value) one every intervalMs, behind what is already queued.
    void streamReadings (const std::vector<std::pair<uint8_t, uint8_t>>& readings, int intervalMs);
    void sendEntered();
    void sendLeft();
    bool isOn() const { return on; }
    // When set, the device reports entering and leaving on request too, and streams these
    // readings (note, value) once it is in tuner mode.
    void reportModeChanges (bool report, std::vector<std::pair<uint8_t, uint8_t>> readings = {});

private:
    SimulatedDevice& device;
    std::atomic<bool> on { false };
    std::mutex lock;
    bool reports = false;
    std::vector<std::pair<uint8_t, uint8_t>> stream;
};
