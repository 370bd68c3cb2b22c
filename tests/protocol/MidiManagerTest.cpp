/*
 * Drives a MidiManager over virtual ports that count how often they are open, to check which ports
 * it picks, how messages pass both ways, what a failed open records and how opening, sending and
 * closing mix across threads. The tests themselves run on the message thread, so a direct open()
 * acts at once, while one from another thread waits until the message loop runs or the open is
 * cancelled. One test puts a PortSeam between manager and ports to hold a send halfway. The last
 * one asks JuceMidiPortProvider for names that match no port.
 */
#include "protocol/link/JuceMidiPortProvider.h"
#include "protocol/link/MidiManager.h"
#include "sim/VirtualMidiPorts.h"
#include "support/PortSeam.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
struct Counter : juce::MidiInputCallback
{
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override { ++count; }
    // Atomic because JUCE may deliver MIDI input on a thread other than the one that reads the
    // count.
    std::atomic<int> count { 0 };
};

struct Ports
{
    std::vector<std::string> inputs, outputs;
};
} // namespace

// The name list is tried entry by entry, and an entry matches when a port name contains it. With
// the list "B", "A" and the ports "A 1", "B 1", the entry "B" is tried first and gives "B 1",
// although "A 1" comes first in the system.
TEST (MidiManager, ChoosesThePortByNameListThenSystemOrder)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> portNames;
        Ports ports;
        // The names findPortName should give for each direction; an empty string means that no
        // port matches.
        std::string input, output;
    };
    const std::vector<Case> cases {
        { "entry order wins over system order", { "B", "A" }, { { "A 1", "B 1" }, { "A 1", "B 1" } }, "B 1", "B 1" },
        { "case-sensitive", { "dev" }, { { "DEV 1" }, { "DEV 1" } }, "", "" },
        { "input only is not present", { "Dev" }, { { "Dev 1" }, {} }, "Dev 1", "" },
        { "the default list matches nothing", { "Unknown-test" }, { { "Dev 1" }, { "Dev 1" } }, "", "" },
        { "an empty entry matches nothing", { "" }, { { "Midi Through Port-0" }, { "Midi Through Port-0" } }, "", "" },
        { "an empty entry is skipped", { "", "Dev" }, { { "Midi Through", "Dev 1" }, { "Midi Through", "Dev 1" } },
          "Dev 1", "Dev 1" },
        { "an empty port name is never the device", { "Dev" }, { { "", "My Dev" }, { "", "My Dev" } }, "My Dev", "My Dev" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto ports = std::make_shared<VirtualMidiPorts>();
        for (const auto& n : c.ports.inputs)
            ports->addInputPort (n);
        for (const auto& n : c.ports.outputs)
            ports->addOutputPort (n, nullptr);
        MidiManager manager (c.portNames, ports);
        EXPECT_EQ (manager.findPortName (true), c.input);
        EXPECT_EQ (manager.findPortName (false), c.output);
        // A device needs a matching port in both directions, so the input-only case finds "Dev 1"
        // and still counts as not present.
        EXPECT_EQ (manager.isDevicePresent(), ! c.input.empty() && ! c.output.empty());
    }
}

TEST (MidiManager, OpensTheFirstOfDuplicateNamesAndForwardsBothWays)
{
    auto ports = std::make_shared<VirtualMidiPorts>();
    std::atomic<int> firstReceived { 0 }, secondReceived { 0 };
    const auto in1 = ports->addInputPort ("Dev");
    const auto in2 = ports->addInputPort ("Dev");
    const auto out1 = ports->addOutputPort ("Dev", [&] (const juce::MidiMessage&) { ++firstReceived; });
    const auto out2 = ports->addOutputPort ("Dev", [&] (const juce::MidiMessage&) { ++secondReceived; });

    MidiManager manager ({ "Dev" }, ports);
    Counter counter;
    manager.addListener (&counter);
    manager.open(); // on the message thread: runs at once
    ASSERT_TRUE (manager.isOpen());
    EXPECT_EQ (ports->openCount (in1), 1);
    EXPECT_EQ (ports->openCount (in2), 0);
    EXPECT_EQ (ports->openCount (out1), 1);
    EXPECT_EQ (ports->openCount (out2), 0);

    manager.sendMessage (juce::MidiMessage::programChange (1, 3));
    EXPECT_EQ (firstReceived, 1);
    EXPECT_EQ (secondReceived, 0);
    // Only the first "Dev" input was opened, so the second one refuses the message and the counter
    // stops at 1.
    EXPECT_TRUE (ports->sendToHost (in1, juce::MidiMessage::programChange (1, 4)));
    EXPECT_FALSE (ports->sendToHost (in2, juce::MidiMessage::programChange (1, 4)));
    EXPECT_EQ (counter.count, 1);

    manager.close();
    EXPECT_FALSE (manager.isOpen());
    EXPECT_EQ (ports->openCount (in1), 0);
    EXPECT_EQ (ports->openCount (out1), 0);
    EXPECT_FALSE (ports->sendToHost (in1, juce::MidiMessage::programChange (1, 4)));
    manager.sendMessage (juce::MidiMessage::programChange (1, 3)); // nothing open: nothing happens
    EXPECT_EQ (firstReceived, 1);
    // The counter is declared after the manager and is destroyed before it, so it has to be taken
    // off the listener list while both still exist.
    manager.removeListener (&counter);
}

TEST (MidiManager, OpenFailuresRecordTheirTexts)
{
    {
        auto ports = std::make_shared<VirtualMidiPorts>();
        // With no output port to find, the output is the side that fails. openPorts() then both
        // records the text and throws, and leaves neither direction open.
        const auto in = ports->addInputPort ("Dev 1");
        MidiManager manager ({ "Dev" }, ports);
        EXPECT_THROW (manager.openPorts(), std::runtime_error);
        EXPECT_EQ (manager.getLastError(), "Error opening output MIDI port: ");
        EXPECT_EQ (manager.getOpenInputName(), "");
        EXPECT_EQ (ports->openCount (in), 0) << "the input is closed again";
    }
    {
        auto ports = std::make_shared<VirtualMidiPorts>();
        // The opposite case: the output opens and stays open, but isOpen() needs both directions
        // and remains false.
        ports->addOutputPort ("Dev 1", nullptr);
        MidiManager manager ({ "Dev" }, ports);
        manager.open(); // never throws: the errors tell
        EXPECT_EQ (manager.getErrors(), std::vector<std::string> { "Error opening input MIDI port: " });
        EXPECT_EQ (manager.getOpenOutputName(), "Dev 1") << "the output is left as it is";
        EXPECT_FALSE (manager.isOpen());

        manager.open();
        EXPECT_EQ (manager.getErrors().size(), 1u) << "open starts with an empty error list";
    }
}

TEST (MidiManager, OpenFromAnotherThreadRunsOnTheMessageThreadOrIsReleased)
{
    auto ports = std::make_shared<VirtualMidiPorts>();
    ports->addInputPort ("Dev");
    ports->addOutputPort ("Dev", nullptr);

    {
        MidiManager manager ({ "Dev" }, ports);
        std::atomic<bool> done { false };
        std::thread opener ([&] {
            manager.open();
            done = true;
        });
        // open() on the other thread waits for the message thread, which is this one. The loop
        // therefore has to run before the join; joining first would leave both threads waiting for
        // each other.
        EXPECT_TRUE (strumwell::test::runMessageLoopUntil ([&] { return done.load(); }, 2000));
        opener.join();
        EXPECT_TRUE (manager.isOpen());
    }
    {
        // The message thread is busy (here: in this test) and shuts the manager down.
        MidiManager manager ({ "Dev" }, ports);
        std::atomic<bool> done { false };
        std::thread opener ([&] {
            manager.open();
            done = true;
        });
        // Gives the opener time to get into its wait, so that the cancel meets an open that is
        // still pending.
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
        manager.cancelPendingOpen();
        opener.join();
        EXPECT_TRUE (done);
        EXPECT_FALSE (manager.isOpen());
        // The posted call runs later and must do nothing.
        strumwell::test::runMessageLoopUntil ([] { return false; }, 30);
        // The condition above is never true, so the loop ran for its full time and a leftover call
        // had its chance to open the ports.
        EXPECT_FALSE (manager.isOpen());
    }
}

TEST (MidiManager, SendRacingCloseAndUnplug)
{
    auto ports = std::make_shared<VirtualMidiPorts>();
    std::atomic<int> received { 0 };
    ports->addInputPort ("Dev");
    auto out = ports->addOutputPort ("Dev", [&] (const juce::MidiMessage&) { ++received; });
    MidiManager manager ({ "Dev" }, ports);

    std::atomic<bool> stop { false };
    std::vector<std::thread> senders;
    for (int i = 0; i < 4; ++i)
        senders.emplace_back ([&] {
            // Four threads send without pause while the loop below opens and closes the ports
            // under them.
            while (! stop)
                manager.sendMessage (juce::MidiMessage::controllerEvent (1, 7, 100));
        });
    for (int round = 0; round < 200; ++round)
    {
        manager.openPorts();
        std::this_thread::yield();
        // True in rounds 25, 75, 125 and 175, so the output is pulled out four times between an
        // open and its close.
        if (round % 50 == 25)
        {
            ports->removePort (out); // unplugged while open: later sends go nowhere
            // The new port has the same name, so the next openPorts() finds an output again.
            out = ports->addOutputPort ("Dev", [&] (const juce::MidiMessage&) { ++received; });
        }
        manager.close();
    }
    // All senders must have ended before received is read below, or a late send would upset the
    // exact count of before + 1.
    stop = true;
    for (auto& t : senders)
        t.join();

    // Whether a racing send got through depends on the scheduler; that the ports still work does not.
    const int before = received;
    manager.openPorts();
    manager.sendMessage (juce::MidiMessage::controllerEvent (1, 7, 100));
    EXPECT_EQ (received, before + 1);
    manager.close();
}

TEST (MidiManager, CloseReturnsAtOnceDuringAStalledSendAndThePortGoesWhenTheSendEnds)
{
    auto ports = std::make_shared<VirtualMidiPorts>();
    ports->addInputPort ("Dev");
    std::atomic<int> received { 0 };
    const auto out = ports->addOutputPort ("Dev", [&] (const juce::MidiMessage&) { ++received; });
    auto seam = std::make_shared<strumwell::test::PortSeam> (ports);
    MidiManager manager ({ "Dev" }, seam);
    manager.openPorts();
    seam->stallSends();
    std::thread sender ([&] { manager.sendMessage (juce::MidiMessage::controllerEvent (1, 7, 1)); });
    // close() must not run until the sender is really inside the send, otherwise nothing would be
    // stalled and the test would prove nothing.
    ASSERT_TRUE (seam->waitForStalledSend (2000));

    const auto before = std::chrono::steady_clock::now();
    manager.close();
    // The send is released only further down, so a close() that waited for it would not come back
    // at all.
    EXPECT_LT (std::chrono::steady_clock::now() - before, std::chrono::milliseconds (500));
    EXPECT_FALSE (manager.isOpen());
    EXPECT_EQ (ports->openCount (out), 1) << "the stalled send still holds the port";
    // The manager already counts as closed, so a new send is turned down at once and does not
    // queue behind the stalled one.
    EXPECT_FALSE (manager.sendMessage (juce::MidiMessage::controllerEvent (1, 7, 2)));

    seam->releaseSends();
    sender.join();
    // Just the stalled message arrives; the one tried after the close was dropped.
    EXPECT_EQ (received.load(), 1);
    EXPECT_EQ (ports->openCount (out), 0) << "freed when the send ended";
}

TEST (JuceMidiPortProvider, UnknownNamesOpenNothing)
{
    JuceMidiPortProvider provider;
    Counter counter;
    EXPECT_EQ (provider.openInput ("", &counter), nullptr);
    EXPECT_EQ (provider.openOutput (""), nullptr);
    // The control character makes it very unlikely that a port on the test machine has this name.
    EXPECT_EQ (provider.openInput ("no such port \x01", &counter), nullptr);
    EXPECT_EQ (provider.openOutput ("no such port \x01"), nullptr);
}
