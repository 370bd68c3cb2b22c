#pragma once

#include "controller/core/SW.h"
#include "online/ServerConnection.h"
#include "sim/SimulatedDevice.h"
#include "sim/VirtualMidiPorts.h"
#include "support/FixtureServer.h"
#include "support/PortSeam.h"

#include <memory>

namespace strumwell::test
{
// A controller wired to a simulated device over virtual ports and to a server connection over
// the fixture server. Until the controller connects by itself, openLink() opens the link the way
// starting and connecting do, without the presence poll, and sets the state a test needs.
class ControllerRig
{
public:
    struct Settings
    {
        SimulatedDevice::Config device;
        int pollIntervalMs = 50;
        bool plugged = true;
        int fileWriteTimeoutMs = 10000; // a device file write that names no time limit
        int connectSettleMs = 0;        // the link's waits, short for tests
        int disconnectPauseMs = 0;
        int effectLoadWaitMs = 5000;
        int fileRequestTimeoutMs = 2000;
        int maintenanceWaitMs = 3000; // the device's end of a model change or an initialisation
        int transferSilenceMs = 10000; // a file transfer without any message either way
    };

    ControllerRig();
    explicit ControllerRig (Settings settings);
    // The controller goes first, the device and the servers after it.
    ~ControllerRig();

    ControllerRig (const ControllerRig&) = delete;
    ControllerRig& operator= (const ControllerRig&) = delete;

    SW& controller() { return *sw; }
    SimulatedDevice& device() { return *simulated; }
    FixtureServer& fixtureServer() { return *fixtures; }
    ServerConnection& connection() { return *server; }
    std::shared_ptr<VirtualMidiPorts> ports() { return virtualPorts; }
    // The controller's ports go through it: slowed or stalled sends, injected input.
    PortSeam& seam() { return *portSeam; }
    SW::Options controllerOptions();

    // Names the device's port, joins the queue to the ports, opens them and sets the state.
    // False when the ports could not be opened.
    bool openLink (DeviceState state = DeviceState::Connected);
    // Runs one command of the table and waits for it; throws like VexoDevice::execute.
    std::shared_ptr<const Command> run (int64_t id, uint32_t timeoutMs = 3000);
    // Destroys the controller now (the rig's other parts stay).
    void destroyController();

private:
    std::shared_ptr<VirtualMidiPorts> virtualPorts;
    std::shared_ptr<PortSeam> portSeam;
    std::unique_ptr<SimulatedDevice> simulated;
    std::unique_ptr<FixtureServer> fixtures;
    std::unique_ptr<ServerConnection> server;
    int pollIntervalMs;
    int fileWriteTimeoutMs;
    Settings timings;
    std::unique_ptr<SW> sw;
};
} // namespace strumwell::test
