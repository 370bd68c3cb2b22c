#pragma once

#include "support/RecordingDelegate.h"

#include <memory>
#include <string>
#include <vector>

class SW;
class SimulatedDevice;
class DevicePatchMemory;

namespace strumwell::test
{
// The process's controller (the one the dialogs reach through SW::getInstance) joined to a
// simulated device of five small patches. install() must run before anything builds that
// controller; get() plugs the device, opens the link and loads the patches on first use.
class ProcessDeviceRig
{
public:
    // False when the process's controller was built already.
    static bool install();
    // Null when install() did not take or the link did not open.
    static ProcessDeviceRig* get();
    // Unplugs and drops the device while JUCE still runs (the controller lives until exit).
    static void release();

    SW& sw();
    SimulatedDevice& device() { return *simulated; }
    DevicePatchMemory& memory();
    // Makes slot n the editing patch the way the device's own selection does.
    bool selectOnDevice (unsigned n);
    // Turns a knob of the editing patch until the controller counts the patch as edited.
    bool makeEdited();
    // The command bytes the device received since the last clear ("64 0D", ...).
    std::vector<std::string> receivedCommands();

    ~ProcessDeviceRig();

private:
    ProcessDeviceRig() = default;
    bool open();

    std::unique_ptr<SimulatedDevice> simulated;
    RecordingDelegate delegate;
};
} // namespace strumwell::test
