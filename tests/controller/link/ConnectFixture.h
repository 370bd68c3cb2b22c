#pragma once

#include "sim/profiles/DeviceProfile.h"
#include "support/ControllerRig.h"
#include "support/RecordingDelegate.h"
#include "support/RecordingListener.h"

#include <string>
#include <vector>

namespace strumwell::test
{
// A controller with its presence poll on, a simulated device set up from a profile (patch
// memory of standard blocks, a stored effect-list file) and a started server connection whose
// model-version list the test may replace. The debug log is captured.
class ConnectFixture
{
public:
    static const std::string modelVersionPath;
    // Records for the three profiles' devices, none of which needs an update.
    static const std::string connectableVersions;

    explicit ConnectFixture (DeviceProfile profile, ControllerRig::Settings settings = {});
    ~ConnectFixture();

    SW& sw() { return rig.controller(); }
    // Destroys the controller now, as quitting does.
    void destroyController();
    SimulatedDevice& device() { return rig.device(); }

    // Starts the server connection with that model-version list and waits for its lists.
    void startServer (const std::string& modelVersions = connectableVersions);
    // Starts the controller's poll and runs the message loop until the state is reached.
    bool startAndWaitFor (DeviceState state, int timeoutMs = 20000);
    bool waitForState (DeviceState state, int timeoutMs = 20000);
    // The names of what the device received since the last clear, a run of one command as
    // "<name> x<n>", acknowledgements and status answers left out, and the effect
    // synchronisation's file traffic between "Support Patch" and "FX Param Info" left out.
    std::vector<std::string> receivedNames();
    int received (const std::string& name);
    bool logged (const std::string& text) const;

    static std::vector<std::vector<uint8_t>> standardBlocks (uint16_t count);
    static std::string nameOf (const SimulatedDevice::LogEntry& entry);

    DeviceProfile profile;
    ControllerRig rig;
    RecordingDelegate delegate;
    RecordingListener listener;

private:
    static ControllerRig::Settings withDevice (const DeviceProfile& profile, ControllerRig::Settings settings);

    bool controllerGone = false;
    mutable std::mutex logLock;
    std::vector<std::string> logLines;
};
} // namespace strumwell::test
