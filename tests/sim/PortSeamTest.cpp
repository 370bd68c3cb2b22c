/*
 * Checks the seam that sits between the program and a port provider. Messages pass through it both
 * ways, and a test can also inject input, watch sends through a hook or hold a send back before it
 * reaches the device. The calls run in one sequence, so each expected count includes the messages
 * before it.
 */
#include "support/PortSeam.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using strumwell::test::PortSeam;

namespace
{
struct Counter : juce::MidiInputCallback
{
    std::atomic<int> got { 0 };
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override { ++got; }
};
} // namespace

TEST (PortSeam, PassesThroughStallsAndInjects)
{
    auto ports = std::make_shared<VirtualMidiPorts>();
    const auto in = ports->addInputPort ("Dev");
    std::atomic<int> deviceGot { 0 };
    ports->addOutputPort ("Dev", [&deviceGot] (const juce::MidiMessage&) { ++deviceGot; });
    PortSeam seam (ports);
    EXPECT_EQ (seam.getInputNames(), ports->getInputNames());

    Counter program;
    auto input = seam.openInput ("Dev", &program);
    auto output = seam.openOutput ("Dev");
    ASSERT_TRUE (input != nullptr && output != nullptr);
    EXPECT_EQ (seam.openInput ("None", &program), nullptr);

    EXPECT_FALSE (seam.inject (juce::MidiMessage::programChange (1, 1))) << "not started yet";
    input->start();
    EXPECT_TRUE (ports->sendToHost (in, juce::MidiMessage::programChange (1, 2)));
    EXPECT_TRUE (seam.inject (juce::MidiMessage::programChange (1, 3)));
    // One message came through the real provider and one was injected. There is no wait, as both
    // have been delivered when the calls return.
    EXPECT_EQ (program.got.load(), 2);

    std::vector<int> hooked;
    seam.setSendHook ([&hooked] (const juce::MidiMessage& m) { hooked.push_back (m.getProgramChangeNumber()); });
    EXPECT_TRUE (output->sendMessageNow (juce::MidiMessage::programChange (1, 4)));
    EXPECT_EQ (deviceGot.load(), 1);

    seam.stallSends();
    // A stalled send blocks its caller, so it needs a thread of its own while this one checks and
    // releases it.
    std::thread sender ([&output] { output->sendMessageNow (juce::MidiMessage::programChange (1, 5)); });
    ASSERT_TRUE (seam.waitForStalledSend (2000));
    // Gives a send that wrongly slipped through time to show up in the count.
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    EXPECT_EQ (deviceGot.load(), 1) << "a stalled send has not reached the device";
    seam.releaseSends();
    // Only after the join has the send surely finished, and the hook's vector, which has no lock,
    // can be read here.
    sender.join();
    EXPECT_EQ (deviceGot.load(), 2);
    EXPECT_EQ (hooked, (std::vector<int> { 4, 5 }));
    EXPECT_EQ (seam.sentCount(), 2u);

    input->stop();
    EXPECT_FALSE (seam.inject (juce::MidiMessage::programChange (1, 6)));
    // The hook refers to a local vector that is destroyed before the seam, so it is taken out
    // first.
    seam.setSendHook ({});
}
