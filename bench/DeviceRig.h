#pragma once

#include "protocol/link/CommandDelegate.h"
#include "protocol/link/CommandManager.h"
#include "protocol/link/MidiManager.h"
#include "sim/SimulatedDevice.h"
#include "sim/VirtualMidiPorts.h"

#include <memory>

// The program's command path joined to a simulated device: CommandManager sends through
// MidiManager over the virtual ports; the device answers one bench command with a reply that
// carries replyPayload data bytes.
class DeviceRig : public CommandDelegate
{
public:
    static constexpr int64_t commandId = 0x7A;

    DeviceRig (SimulatedDevice::Link link, size_t replyPayload);
    ~DeviceRig() override;

    // One request and its reply through the queue and the ports; throws unless it completed.
    void roundTrip();
    // Queues a request and returns at once, as the controller's fire-and-forget requests do.
    std::shared_ptr<CommandOutcome> queue();

    // What the device runs for the command, and the request as it sees it: for direct calls.
    const SimulatedDevice::Handler& deviceHandler() const { return handler; }
    const SimulatedDevice::Request& deviceRequest() const { return request; }

    // Sees every message at the virtual ports (see VirtualMidiPorts::setObserver).
    void observePorts (VirtualMidiPorts::Observer observer);

    // Raw bytes of one request and one reply, as they cross the link.
    size_t requestBytes() const;
    size_t replyBytes() const;

    void sendMessage (const juce::MidiMessage& message) override;

private:
    SimulatedDevice::Handler handler;
    SimulatedDevice::Request request;
    std::shared_ptr<VirtualMidiPorts> ports = std::make_shared<VirtualMidiPorts>();
    SimulatedDevice device;
    MidiManager midi;
    CommandManager commands;
};
