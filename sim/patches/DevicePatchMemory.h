#pragma once

#include "sim/patches/DevicePatchMessages.h"
#include "sim/patches/StepFaults.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

class SimulatedDevice;

// The simulated device's patch memory: its layout, one raw patch block per slot, the selected
// patch and the edit buffer. Answers "Patch Info", "Patch Load", the patch data of "Patch
// Write", "Write Only" and "Import Clipboard" (checking each CRC), the selection messages,
// "Patch Get Selected", "Patch Save", "Patch Delete", "FX Edit Patch Dump" and the parameter
// changes, and sends knob turns, its edit buffer, selections and patch dumps on cue.
class DevicePatchMemory
{
public:
    struct Layout
    {
        uint16_t count = 0;
        uint16_t dataLength = 0; // every slot's block is padded or cut to this
        uint16_t perBank = 0;
        uint16_t perRow = 0;
        uint8_t numberingMode = 0;
        uint8_t columnOffset = 0, rowOffset = 0, bankOffset = 0;
        std::array<uint8_t, 4> columnFormat {}, rowFormat {}, bankFormat {};
    };

    DevicePatchMemory (SimulatedDevice& device, StepFaults& faults);

    // Replaces the memory: the layout and the slots' blocks (missing slots are zero-filled).
    void load (const Layout& layout, const std::vector<std::vector<uint8_t>>& blocks);
    Layout getLayout() const;
    std::vector<uint8_t> getSlot (unsigned slot) const;
    std::vector<uint8_t> getEditBuffer() const;
    void setEditBuffer (std::vector<uint8_t> raw);
    unsigned getSelected() const;
    // The flag byte of the edit-buffer messages while the buffer is as stored (0 once edited).
    void setEditBufferFlag (uint8_t flag);
    // The origin byte the device's echoes of parameter changes carry.
    void setEchoOrigin (uint8_t origin);
    // When set, each unit-parameter edit the device applies is answered with a parameter change
    // of origin 2, as the device confirms an editor's own edit (the editor refreshes its texts).
    void setEchoUnitEdits (bool echo);
    // Slots written by patch-data messages, in arrival order.
    std::vector<unsigned> getWrittenSlots() const;

    // Holds the device's patch answers until `milliseconds` from now, so requests pile up.
    void holdAnswers (int milliseconds);

    // On cue.
    void turnKnob (bool secondForm, uint8_t origin, uint8_t target, uint8_t param, uint32_t value);
    void sendEditBuffer();
    void selectOnDevice (unsigned number);
    void sendPatchDump (unsigned slot);

    unsigned slotOf (const DevicePatchMessages::Location& where) const;
    DevicePatchMessages::Location locationOf (unsigned slot) const;

private:
    using Replies = std::vector<juce::MidiMessage>;

    void registerHandlers (SimulatedDevice& device);
    Replies patchInfo();
    Replies patchLoad (const std::vector<uint8_t>& body);
    Replies patchDataReceived (const std::vector<uint8_t>& body);
    Replies selectionPart (const std::vector<uint8_t>& raw);
    Replies patchSave (const std::vector<uint8_t>& body);
    Replies patchDelete (const std::vector<uint8_t>& body);
    Replies editDump();
    Replies paramChange (const std::vector<uint8_t>& body);
    Replies switchUnit (const std::vector<uint8_t>& body, bool embedded);
    Replies patchSelect (const std::vector<uint8_t>& body);
    void waitOutHold();
    juce::MidiMessage slotMessage (unsigned slot, StepFaults::Step step) const; // under lock
    std::vector<uint8_t> fitted (std::vector<uint8_t> raw) const;                 // under lock
    void select (unsigned number);                                               // under lock
    uint8_t bufferFlag() const;                                                  // under lock

    SimulatedDevice& device;
    StepFaults& faults;
    mutable std::mutex lock;
    Layout layout;
    std::vector<std::vector<uint8_t>> slots;
    std::vector<uint8_t> editBuffer;
    unsigned selected = 0;
    uint8_t editBufferFlag = 1;
    bool editBufferStored = true; // false once the editor changed it, until a selection or save
    uint8_t echoOrigin = 1;
    std::array<uint8_t, 2> pendingBank {}; // MSB and LSB of a selection under way
    std::vector<unsigned> writtenSlots;
    std::chrono::steady_clock::time_point holdUntil {};
    bool importedBuffer = false; // the edit buffer holds an import of the selected patch
    bool echoUnitEdits = false;
};
