/*
 * Builds a controller together with the simulated device and servers it talks to, and takes them
 * apart again. The constructor makes the ports, device and fixture server first, then the server
 * connection, and the controller last, because each step uses what came before. A test then calls
 * openLink() and sends commands through run(); both need a controller that has not been destroyed.
 */
#include "support/ControllerRig.h"

namespace strumwell::test
{
ControllerRig::ControllerRig() : ControllerRig (Settings {})
{
}

ControllerRig::ControllerRig (Settings settings)
    : virtualPorts (std::make_shared<VirtualMidiPorts>()), portSeam (std::make_shared<PortSeam> (virtualPorts)),
      simulated (std::make_unique<SimulatedDevice> (virtualPorts, settings.device)),
      fixtures (std::make_unique<FixtureServer> (std::string (STRUMWELL_FIXTURE_DIR) + "/server")),
      pollIntervalMs (settings.pollIntervalMs), fileWriteTimeoutMs (settings.fileWriteTimeoutMs), timings (settings)
{
    // The fixture server is already bound here, so its origin carries the real port. These waits
    // are fixed; Settings changes only the controller's.
    ServerConnection::Options options;
    options.addresses = ServerAddresses::forHosts (fixtures->origin() + "/", fixtures->origin());
    options.workerIntervalMs = 60000;
    options.reachabilityTimeoutMs = 2000;
    options.effectLoadWaitMs = 5000;
    server = std::make_unique<ServerConnection> (options);
    if (settings.plugged)
        simulated->plug();
    sw = std::make_unique<SW> (controllerOptions());
}

ControllerRig::~ControllerRig()
{
    // The controller holds a plain pointer to the connection, so it must be gone before the
    // connection stops and is freed.
    destroyController();
    server->Stop();
}

SW::Options ControllerRig::controllerOptions()
{
    SW::Options options;
    options.ports = portSeam;
    options.pollIntervalMs = pollIntervalMs;
    options.server = server.get();
    options.fileWriteTimeoutMs = fileWriteTimeoutMs;
    options.connectSettleMs = timings.connectSettleMs;
    options.disconnectPauseMs = timings.disconnectPauseMs;
    options.effectLoadWaitMs = timings.effectLoadWaitMs;
    options.fileRequestTimeoutMs = timings.fileRequestTimeoutMs;
    options.fxWritePauseMs = 1;
    options.maintenanceWaitMs = timings.maintenanceWaitMs;
    options.transferSilenceMs = timings.transferSilenceMs;
    return options;
}

bool ControllerRig::openLink (DeviceState state)
{
    sw->setMidiPortNames ({ simulated->getConfig().portName });
    sw->getMidiManager().addListener (&sw->getCommandManager());
    sw->getMidiManager().open();
    // A failed open returns before the state is set, but the port names and the listener stay in
    // place.
    if (! sw->getMidiManager().isOpen())
        return false;
    sw->setState (state);
    return true;
}

std::shared_ptr<const Command> ControllerRig::run (int64_t id, uint32_t timeoutMs)
{
    CommandRequest request;
    request.id = id;
    request.timeoutMs = timeoutMs;
    return sw->execute (request);
}

void ControllerRig::destroyController()
{
    // A second call does nothing, so the destructor can follow a test that already called this.
    sw.reset();
}
} // namespace strumwell::test
