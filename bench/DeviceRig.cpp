/*
 * Sets up one command with a fixed reply and runs it through the real command path. The
 * constructor builds request and reply from the same command bytes, gives the device a handler
 * that returns the reply, then connects commands, midi and device over one set of virtual ports. A
 * request goes out from commands through sendMessage and midi, and the reply comes back through
 * midi to commands as its listener. The destructor takes these links apart before the members go.
 */
#include "DeviceRig.h"

#include "protocol/support/Constants.h"

#include <stdexcept>

namespace
{
constexpr uint8_t M = manufacturerId;
const std::vector<uint8_t> commandBytes { M, 0x00, 0x6E, (uint8_t) DeviceRig::commandId };

SimulatedDevice::Config configWith (SimulatedDevice::Link link)
{
    SimulatedDevice::Config config;
    config.portName = "Bench Device";
    config.link = link;
    return config;
}
} // namespace

// device and midi can take ports here because the class declares ports ahead of both; members are
// built in declaration order, not in the order of this list.
DeviceRig::DeviceRig (SimulatedDevice::Link link, size_t replyPayload)
    : device (ports, configWith (link)), midi ({ "Bench Device" }, ports)
{
    std::vector<uint8_t> replyBody = commandBytes;
    // SysEx data bytes must stay below 0x80, so the counter wraps: a payload of 130 ends in 126,
    // 127, 0, 1.
    for (size_t i = 0; i < replyPayload; ++i)
        replyBody.push_back ((uint8_t) (i & 0x7F));
    const auto reply = SimulatedDevice::sysEx (replyBody);
    handler = [reply] (const SimulatedDevice::Request&) { return SimulatedDevice::Replies { reply }; };

    const auto requestMessage = SimulatedDevice::sysEx (commandBytes);
    request = { requestMessage, commandBytes, SimulatedDevice::keyOf (requestMessage) };

    device.setHandler (SimulatedDevice::makerKey ({ (uint8_t) commandId }), handler);
    device.plug();

    commands.registerCommand (Command ("Bench", (uint64_t) commandId, SysExMessage (commandBytes, false, true),
                                       SysExMessage (commandBytes, true, true),
                                       [] (Command&, bool) { return false; }));
    commands.addListener (this);
    // Listening starts before the ports open, so a message that arrives at once already has its
    // receiver.
    midi.addListener (&commands);
    midi.openPorts();
}

DeviceRig::~DeviceRig()
{
    ports->setObserver ({});
    midi.removeListener (&commands);
    midi.close();
    commands.removeListener (this);
    device.unplug();
}

namespace
{
CommandRequest benchRequest()
{
    CommandRequest r;
    r.id = DeviceRig::commandId;
    r.noCoalesce = true; // every request is its own round trip
    return r;
}
} // namespace

void DeviceRig::roundTrip()
{
    commands.enqueueAndWait (benchRequest());
}

std::shared_ptr<CommandOutcome> DeviceRig::queue()
{
    return commands.enqueue (benchRequest());
}

void DeviceRig::observePorts (VirtualMidiPorts::Observer observer)
{
    ports->setObserver (std::move (observer));
}

size_t DeviceRig::requestBytes() const
{
    return (size_t) request.message.getRawDataSize();
}

size_t DeviceRig::replyBytes() const
{
    return (size_t) handler (request).front().getRawDataSize();
}

void DeviceRig::sendMessage (const juce::MidiMessage& message)
{
    midi.sendMessage (message);
}
