#pragma once

#include "sim/patches/StepFaults.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class SimulatedDevice;

// What the simulated device's display shows for the slots of its edit buffer. Answers "FX
// Display Param" with 14-byte records for the slots asked: the on/off text (or a looper slot's
// state text), then each knob's name and value texts.
class DeviceDisplay
{
public:
    struct Knob
    {
        std::string name;
        std::string value; // raw bytes: a leading byte 0x16..0x1A carries a code
        int followsField = -1; // >= 0: the value text is that field of the slot's edit-buffer record
        uint8_t nameFlags = 0;  // bits 1-3 of the name record's flags (bit 2: the value shows as text only)
    };

    struct Slot
    {
        std::string onOff = "1";
        bool onOffFollows = false; // the on/off text is field 0 of the slot's edit-buffer record
        bool looper = false;
        std::string looperText = "STOP";
        std::vector<Knob> knobs;
    };

    DeviceDisplay (SimulatedDevice& device, StepFaults& faults);

    void setSlot (int slot, Slot texts);
    void clear();

private:
    std::string followedText (int slot, int field) const;

    SimulatedDevice& device;
    StepFaults& faults;
    mutable std::mutex lock;
    std::map<int, Slot> slots;
};
