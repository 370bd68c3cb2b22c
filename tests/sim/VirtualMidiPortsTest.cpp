/*
 * Checks the order in which an observer, the device callback and the program callback hear of a
 * message. All three append to one trace, so a single comparison at the end covers both the order
 * and the number of calls.
 */
#include "sim/VirtualMidiPorts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Its trace must be set before any message arrives, since the handler uses the pointer unchecked.
struct Callback : juce::MidiInputCallback
{
    std::vector<std::string>* trace = nullptr;
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override { trace->push_back ("program got"); }
};
} // namespace

TEST (VirtualMidiPorts, TheObserverSeesEachMessageAtThePortBeforeItIsHandedOn)
{
    std::vector<std::string> trace;
    VirtualMidiPorts ports;
    const auto in = ports.addInputPort ("Dev");
    ports.addOutputPort ("Dev", [&trace] (const juce::MidiMessage&) { trace.push_back ("device got"); });
    Callback callback;
    callback.trace = &trace;
    auto input = ports.openInput ("Dev", &callback);
    auto output = ports.openOutput ("Dev");
    ASSERT_TRUE (input != nullptr && output != nullptr);
    input->start();

    ports.setObserver ([&trace] (bool toHost, const juce::MidiMessage&) {
        trace.push_back (toHost ? "at input port" : "at output port");
    });
    output->sendMessageNow (juce::MidiMessage::programChange (1, 3));
    EXPECT_TRUE (ports.sendToHost (in, juce::MidiMessage::programChange (1, 4)));
    // With the observer emptied, the last send adds only "device got", the fifth entry expected
    // below.
    ports.setObserver ({});
    output->sendMessageNow (juce::MidiMessage::programChange (1, 5));

    EXPECT_EQ (trace, (std::vector<std::string> { "at output port", "device got", "at input port", "program got",
                                                   "device got" }));
}
