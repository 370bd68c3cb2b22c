#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class SimulatedDevice;

// The simulated device's IR slots: their names, which are in use, and how many are factory
// slots. Answers "IR Info Request" (7 mask words) and "AdvancedIR Info Request" (16), and on
// cue sends the same list unasked, as the device does after its slots changed.
class DeviceIrSlots
{
public:
    struct Slot
    {
        std::string name; // at most 9 characters travel
        bool used = false;
    };

    explicit DeviceIrSlots (SimulatedDevice& device);

    void setSlots (std::vector<Slot> slots, uint16_t factoryCount, bool flag = true);
    // An analysed IR: the slot is in use under the name; a slot past the list changes nothing.
    void renameSlot (unsigned slot, const std::string& name);
    std::vector<Slot> getSlots() const;
    // The replies are cut to this many bytes of their body (0: whole).
    void setReplyLength (size_t bytes);

    std::vector<uint8_t> replyBody (bool advanced) const;
    void sendList (bool advanced);

private:
    SimulatedDevice& device;
    mutable std::mutex lock;
    std::vector<Slot> slots;
    uint16_t factoryCount = 0;
    bool flag = true;
    size_t replyLength = 0;
};
