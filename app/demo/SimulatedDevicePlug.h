#pragma once

#include <cstdint>
#include <memory>
#include <string>

class SimulatedDevice;
class VirtualMidiPorts;

// A simulated device of one known model on in-process MIDI ports, for demo runs and tests.
// install() hands the controller the ports; it must run before the controller is first used.
class SimulatedDevicePlug
{
public:
    // Null for a device id without a known model. A byte rate above 0 models a link that slow.
    static std::unique_ptr<SimulatedDevicePlug> create (uint32_t deviceId, double linkBytesPerSecond = 0.0);
    ~SimulatedDevicePlug();

    // Configures the process's controller with these ports and link waits; false once the
    // controller exists.
    bool install (int connectSettleMs, int pollIntervalMs);
    // The settle time for demo runs: STRUMWELL_CONNECT_SETTLE_MS, else 1500 ms.
    static int demoSettleMs();
    void plug();
    void unplug();
    // The firmware version the device reports (at most four characters), before it is plugged.
    void setFirmware (const std::string& version);

    SimulatedDevice& getDevice() { return *device; }
    const std::shared_ptr<VirtualMidiPorts>& getPorts() const { return ports; }

private:
    SimulatedDevicePlug() = default;

    std::shared_ptr<VirtualMidiPorts> ports;
    std::unique_ptr<SimulatedDevice> device;
};
