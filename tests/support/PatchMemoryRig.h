#pragma once

#include "support/ControllerRig.h"
#include "support/RecordingDelegate.h"

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace strumwell::test
{
// A controller joined to a simulated device whose patch memory holds small distinct patches
// (the standard test block, renamed "Patch <n>"), with a recording delegate and the debug log
// captured. Nothing is loaded into the controller until a test asks.
class PatchMemoryRig
{
public:
    struct Layout
    {
        uint16_t count = 5;
        uint16_t perBank = 10;
        uint16_t perRow = 5;
        uint16_t dataLength = 256;
        bool embedded = false;
    };

    PatchMemoryRig();
    explicit PatchMemoryRig (Layout layout);
    ~PatchMemoryRig();

    SW& sw() { return rig.controller(); }
    SimulatedDevice& device() { return rig.device(); }
    DevicePatchMemory& memory() { return rig.device().getPatches().memory; }
    ControllerRig& controllerRig() { return rig; }

    static juce::MemoryBlock blockNamed (const std::string& name);
    // The block slot n was given (before the device padded it to its data length).
    const juce::MemoryBlock& block (unsigned n) const { return blocks[n]; }

    // "Patch Info", then every slot.
    void loadPatches();
    // Makes patch n the editing patch the way the device's own selection does, and waits until
    // its edit buffer and its display texts have been read.
    void selectOnDevice (unsigned n);
    bool logged (const std::string& text) const;
    // Waits until a debug log line contains the text; false after the time limit.
    bool waitForLog (const std::string& text, int timeoutMs = 5000) const;
    // Sends a knob turn on the device and waits until the controller has taken it in.
    void turnKnob (uint8_t origin, uint8_t target, uint8_t param, uint32_t value);
    void clearLog();

    // The command bytes of what the device received since the last clear: "56", "45", "64 02", ...
    std::vector<std::string> receivedCommands();

    RecordingDelegate delegate;

private:
    ControllerRig rig;
    std::vector<juce::MemoryBlock> blocks;
    bool embedded = false;
    mutable std::mutex logLock;
    mutable std::condition_variable logChanged;
    std::vector<std::string> logLines;
};

// The command bytes of a message the device received, as receivedCommands gives them.
std::string commandOf (const juce::MidiMessage& message);
} // namespace strumwell::test
