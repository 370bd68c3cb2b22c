#pragma once

#include "protocol/link/MidiPortProvider.h"
#include "sim/VirtualMidiPorts.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace strumwell::test
{
// The program's ports with faults put in between it and the simulated device: it lists and opens
// the virtual ports through this provider, whose sends can be slowed or stalled and whose input
// can be handed messages the device never sent, at any moment. The device side is untouched: it
// still speaks only the wire.
class PortSeam : public MidiPortProvider
{
public:
    // Called on the program's sending thread with each message it sends, after the device's port
    // has taken it (after the delay or stall): a test's hook to inject at an exact moment.
    using SendHook = std::function<void (const juce::MidiMessage&)>;

    explicit PortSeam (std::shared_ptr<VirtualMidiPorts> ports);
    ~PortSeam() override; // releases every stalled send

    // Each send takes perMessageMs plus its bytes at bytesPerSecond (0: no byte time), like a
    // slow link that blocks the sender. Zeros: sends go through at once.
    void slowSends (double perMessageMs, double bytesPerSecond = 0.0);
    // Sends that begin from now on block until releaseSends() (or the seam's end, or 60 s).
    void stallSends();
    void releaseSends();
    // How many sends are blocked in a stall right now.
    int stalledSends() const;
    bool waitForStalledSend (int timeoutMs) const;

    // Hands the message to every started input of the program, on this thread, one message at a
    // time with what the device sends. False when no input listens.
    bool inject (const juce::MidiMessage& message);
    void setSendHook (SendHook hook);
    // Messages the program has sent through the seam (MIDI clock excluded).
    size_t sentCount() const;

    std::vector<std::string> getInputNames() override;
    std::vector<std::string> getOutputNames() override;
    std::unique_ptr<InputPort> openInput (const std::string& name, juce::MidiInputCallback* callback) override;
    std::unique_ptr<OutputPort> openOutput (const std::string& name) override;

    struct State; // shared with the open ports, which may outlive the seam

private:
    std::shared_ptr<VirtualMidiPorts> inner;
    std::shared_ptr<State> state;
};
} // namespace strumwell::test
