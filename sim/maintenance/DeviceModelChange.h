#pragma once

#include "sim/maintenance/CompletionSwitch.h"
#include "sim/patches/DevicePatchMemory.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

class SimulatedDevice;

// The emulating device's change of model, up to the restart that "Reset Machine" makes. "Emulation Model Sub Ready" gets a status;
// "Emulation Model Send" gets no reply: the device takes the model that the file "MODEL.VSP"
// names (a line modelId=<hex id>), keeps the old model's patch memory aside, loads the new
// model's (its layout, and its own patches when it had been that model before), reports the new
// model from then on and, as the switch says, sends its status. Its other files, the effect
// list "FLST_SEQ.VT2" among them, stay as they are.
class DeviceModelChange
{
public:
    struct Memory
    {
        DevicePatchMemory::Layout layout;
        std::vector<std::vector<uint8_t>> blocks;
    };

    explicit DeviceModelChange (SimulatedDevice& device);

    // The memory the device has when it becomes the model; a model without one keeps the
    // current layout with empty slots.
    void setModelMemory (uint32_t modelId, Memory memory);
    std::optional<Memory> getModelMemory (uint32_t modelId) const;

    void setSubReadyStatus (uint8_t status);
    void setCompletion (const CompletionSwitch& completion);

    // Model changes done, and the models in order.
    std::vector<uint32_t> changes() const;

private:
    using Replies = std::vector<juce::MidiMessage>;
    Replies modelSent();

    SimulatedDevice& device;
    mutable std::mutex lock;
    std::map<uint32_t, Memory> memories;
    uint8_t subReadyStatus = 0;
    CompletionSwitch completion;
    std::vector<uint32_t> done;
};
