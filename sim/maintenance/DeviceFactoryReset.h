#pragma once

#include "sim/extended/DeviceIrSlots.h"
#include "sim/maintenance/CompletionSwitch.h"
#include "sim/patches/DevicePatchMemory.h"
#include "sim/patches/DeviceSettings.h"

#include <cstdint>
#include <mutex>
#include <vector>

class SimulatedDevice;

// The device's "All Initialize": no reply; the device puts its patch memory, its settings and
// its IR names back to the factory set and, as the switch says, sends its status. "All Init
// Done" gets a status that can be set, and on a switch the device asks to be connected again
// ("Reconnect Hw") after it.
class DeviceFactoryReset
{
public:
    struct FactorySet
    {
        DevicePatchMemory::Layout layout;
        std::vector<std::vector<uint8_t>> blocks;
        DeviceSettings::Values settings;
        std::vector<DeviceIrSlots::Slot> irSlots;
        uint16_t factoryIrCount = 0;
    };

    explicit DeviceFactoryReset (SimulatedDevice& device);

    void setFactorySet (FactorySet set);
    void setCompletion (const CompletionSwitch& completion);
    void setDoneStatus (uint8_t status);
    void setReconnectAfterDone (bool reconnect);

    int resets() const;

private:
    using Replies = std::vector<juce::MidiMessage>;
    Replies initialize();
    Replies initDone();

    SimulatedDevice& device;
    mutable std::mutex lock;
    FactorySet factory;
    CompletionSwitch completion;
    uint8_t doneStatus = 0;
    bool reconnectAfterDone = false;
    int count = 0;
};
