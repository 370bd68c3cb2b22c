#pragma once

#include "protocol/link/MidiPortProvider.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// In-process MIDI ports. A device side adds ports under a name and removes them again at run time
// (plug, unplug); the program lists and opens them through MidiPortProvider like system ports.
// "Input" and "output" are the program's view: the device sends on an input port and receives
// what the program sends on an output port.
class VirtualMidiPorts : public MidiPortProvider
{
public:
    using PortId = int;
    using Receiver = std::function<void (const juce::MidiMessage&)>;
    // Sees each message as it reaches a port, before it is handed on: toHost for the device's
    // sends to the program's input, otherwise the program's sends to the device. For timing.
    using Observer = std::function<void (bool toHost, const juce::MidiMessage&)>;

    VirtualMidiPorts();
    ~VirtualMidiPorts() override;

    // New ports are listed after the existing ones. Names need not be unique.
    PortId addInputPort (const std::string& name);
    // The receiver is called on the sending thread, inside the program's send.
    PortId addOutputPort (const std::string& name, Receiver receiver);
    // The port vanishes; handles the program holds on it go dead. When this returns, no call
    // into the port's receiver is running and none starts.
    void removePort (PortId id);

    // Delivers a message from the device to every started handle on the input port, on this
    // thread. False when the port is gone or nobody listens.
    bool sendToHost (PortId inputPort, const juce::MidiMessage& message);

    // Replaces the observer (none when empty). It is called on the sending thread, outside the
    // ports' locks; a send that has already begun may still reach the previous one.
    void setObserver (Observer observer);

    // How many program handles are open on a port.
    int openCount (PortId id) const;

    std::vector<std::string> getInputNames() override;
    std::vector<std::string> getOutputNames() override;
    std::unique_ptr<InputPort> openInput (const std::string& name, juce::MidiInputCallback* callback) override;
    std::unique_ptr<OutputPort> openOutput (const std::string& name) override;

    struct Registry; // shared with the open handles, so they may outlive this object

private:
    std::shared_ptr<Registry> registry;
};
