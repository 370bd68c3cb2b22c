/*
 * Tests the simulated device's basic behaviour through virtual MIDI ports: replies, modes, faults,
 * logging, handler lookup, plugging and link timing. A Host plays the program, sending SysEx
 * bodies and storing replies that the device delivers from a thread of its own. Tests therefore
 * wait for a number of replies before looking at them, and that number covers everything since the
 * Host was made. Where a request has no reply, the device's log of received messages is waited for
 * instead.
 */
#include "protocol/support/Constants.h"
#include "sim/SimulatedDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{
constexpr uint8_t M = manufacturerId;

// The program's end of the device's ports, opened directly on the virtual provider.
struct Host : juce::MidiInputCallback
{
    // Plug the device in before making a Host, since a port is found by name only while its device
    // is present.
    explicit Host (std::shared_ptr<VirtualMidiPorts> p, const std::string& name = "Strumwell Simulated Device")
        : ports (std::move (p))
    {
        reopen (name);
    }

    // Replaces both handles, because those opened before an unplug stay dead after the device
    // returns. The stored replies are kept, so counts go on from where they were.
    void reopen (const std::string& name)
    {
        input = ports->openInput (name, this);
        output = ports->openOutput (name);
        if (input != nullptr)
            input->start();
    }

    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override
    {
        std::lock_guard<std::mutex> guard (lock);
        replies.push_back (message);
        // The calling thread is noted for each reply, so a test can prove that replies don't come
        // from inside send.
        threads.push_back (std::this_thread::get_id());
        changed.notify_all();
    }

    void send (const std::vector<uint8_t>& body) { output->sendMessageNow (SimulatedDevice::sysEx (body)); }

    bool waitFor (size_t count, int ms = 2000)
    {
        std::unique_lock<std::mutex> guard (lock);
        // False means the time ran out. True promises at least that many replies, and more may
        // have come.
        return changed.wait_for (guard, std::chrono::milliseconds (ms), [&] { return replies.size() >= count; });
    }

    std::vector<uint8_t> body (size_t i)
    {
        std::lock_guard<std::mutex> guard (lock);
        // The checked access throws on a missing index, so call waitFor first.
        const auto& m = replies.at (i);
        return std::vector<uint8_t> (m.getSysExData(), m.getSysExData() + m.getSysExDataSize());
    }

    size_t count()
    {
        std::lock_guard<std::mutex> guard (lock);
        return replies.size();
    }

    std::shared_ptr<VirtualMidiPorts> ports;
    std::unique_ptr<MidiPortProvider::InputPort> input;
    std::unique_ptr<MidiPortProvider::OutputPort> output;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<juce::MidiMessage> replies;
    std::vector<std::thread::id> threads;
};

const std::vector<uint8_t> ok { M, 0x00, 0x6E, 0x00, 0x00 };
} // namespace

TEST (SimulatedDevice, AnswersIdentityAndModesOnItsOwnThread)
{
    auto ports = std::make_shared<VirtualMidiPorts>();
    SimulatedDevice::Config config;
    // These four bytes and the firmware text are expected again in the identity reply, straight
    // after the manufacturer byte.
    config.deviceId = { 0x6E, 0x00, 0x12, 0x34 };
    config.firmware = "2.10";
    SimulatedDevice device (ports, config);
    device.plug();
    Host host (ports);

    host.send ({ 0x7E, 0x00, 0x06, 0x01 });
    ASSERT_TRUE (host.waitFor (1));
    auto identity = sysExTemplates[2];
    // The reply must fit the program's own template as well as the literal bytes below.
    ASSERT_TRUE (identity.matches (host.replies[0]));
    EXPECT_EQ (host.body (0), (std::vector<uint8_t> { 0x7E, 0x00, 0x06, 0x02, M, 0x6E, 0x00, 0x12, 0x34, '2', '.', '1', '0' }));
    EXPECT_NE (host.threads[0], std::this_thread::get_id()) << "never inside the send call";

    const std::vector<std::vector<uint8_t>> modes { { 0x52 }, { 0x53 }, { 0x50 }, { 0x51 },
                                                    { 0x56 }, { 0x57 }, { 0x64, 0x0E }, { 0x64, 0x0F } };
    for (size_t i = 0; i < modes.size(); ++i)
    {
        std::vector<uint8_t> body { M, 0x00, 0x6E };
        body.insert (body.end(), modes[i].begin(), modes[i].end());
        host.send (body);
    }
    // The identity reply is already in the list, so the eight modes bring the count to nine.
    ASSERT_TRUE (host.waitFor (1 + modes.size()));
    for (size_t i = 0; i < modes.size(); ++i)
        EXPECT_EQ (host.body (1 + i), ok) << i;

    // The loop ended with the second message of each pair, so the first of two pairs is sent again
    // to switch the state over. The two replies make eleven and show that the flags can be read.
    host.send ({ M, 0x00, 0x6E, 0x52 });
    host.send ({ M, 0x00, 0x6E, 0x56 });
    ASSERT_TRUE (host.waitFor (11));
    EXPECT_TRUE (device.isAsyncMode());
    EXPECT_FALSE (device.isAudioEnabled());
}

TEST (SimulatedDevice, FaultSwitchesKeepRepliesInOrder)
{
    auto ports = std::make_shared<VirtualMidiPorts>();
    SimulatedDevice device (ports);
    device.plug();
    Host host (ports);

    // Faults are set per request key and before anything is sent, so each request below meets its
    // own.
    device.dropReplyTo (SimulatedDevice::makerKey ({ 0x50 }));
    device.delayReplyTo (SimulatedDevice::makerKey ({ 0x52 }), 30);
    device.answerWithStatus (SimulatedDevice::makerKey ({ 0x64, 0x0F }), 13);

    host.send ({ M, 0x00, 0x6E, 0x50 });       // dropped
    host.send ({ M, 0x00, 0x6E, 0x52 });       // late
    host.send ({ M, 0x00, 0x6E, 0x64, 0x0F }); // status 13, after the late one
    device.sendUnsolicited (SimulatedDevice::sysEx ({ M, 0x00, 0x6E, 0x70 }));
    // Four things were asked of the device but one reply is dropped, so three arrive. The late one
    // still comes first: replies behind it wait and don't overtake.
    ASSERT_TRUE (host.waitFor (3));
    EXPECT_EQ (host.body (0), ok);
    EXPECT_EQ (host.body (1), (std::vector<uint8_t> { M, 0x00, 0x6E, 0x00, 13 }));
    EXPECT_EQ (host.body (2), (std::vector<uint8_t> { M, 0x00, 0x6E, 0x70 }));

    // Without the faults the request that was dropped before is answered again, as the fourth
    // reply.
    device.clearFaults();
    host.send ({ M, 0x00, 0x6E, 0x50 });
    ASSERT_TRUE (host.waitFor (4));
    EXPECT_EQ (host.body (3), ok);
}

TEST (SimulatedDevice, LogsRequestsButNotClock)
{
    auto ports = std::make_shared<VirtualMidiPorts>();
    SimulatedDevice device (ports);
    device.plug();
    Host host (ports);

    host.output->sendMessageNow (juce::MidiMessage::midiClock());
    host.send ({ M, 0x00, 0x6E, 0x53 });
    host.output->sendMessageNow (juce::MidiMessage::midiClock());
    host.send ({ 0x7E, 0x00, 0x06, 0x01 });
    // Four messages were sent, but the two clocks don't count, so the log reaches two only with
    // the last request.
    ASSERT_TRUE (device.waitForReceived (2, 2000));
    const auto log = device.getReceived();
    ASSERT_EQ (log.size(), 2u);
    EXPECT_EQ (SimulatedDevice::keyOf (log[0]), SimulatedDevice::makerKey ({ 0x53 }));
    // The key leaves out the channel byte: 7E 00 06 01 becomes 7E 06 01, so a handler matches on
    // any channel.
    EXPECT_EQ (SimulatedDevice::keyOf (log[1]), (std::vector<uint8_t> { 0x7E, 0x06, 0x01 }));
    ASSERT_TRUE (host.waitFor (2));
}

TEST (SimulatedDevice, HandlersAreLookedUpByLongestKey)
{
    auto ports = std::make_shared<VirtualMidiPorts>();
    SimulatedDevice device (ports);
    device.plug();
    Host host (ports);

    device.setHandler (SimulatedDevice::makerKey ({ 0x60 }), [] (const SimulatedDevice::Request&) {
        return SimulatedDevice::Replies { SimulatedDevice::statusReply (1) };
    });
    // This key extends the first one, so a body with 60 05 fits both and the longer must win. Its
    // handler returns the last byte of the request, 9, while 60 01 falls back to the short key and
    // gets 1.
    device.setHandler (SimulatedDevice::makerKey ({ 0x60, 0x05 }), [] (const SimulatedDevice::Request& r) {
        return SimulatedDevice::Replies { SimulatedDevice::statusReply (r.body.back()) };
    });
    host.send ({ M, 0x00, 0x6E, 0x60, 0x01 });
    host.send ({ M, 0x00, 0x6E, 0x60, 0x05, 0x09 });
    host.send ({ M, 0x00, 0x6E, 0x61 }); // unknown: silent
    ASSERT_TRUE (host.waitFor (2));
    EXPECT_EQ (host.body (0).back(), 1);
    EXPECT_EQ (host.body (1).back(), 9);
    // The unknown request leaves no reply to wait for, so its arrival is shown by the log.
    ASSERT_TRUE (device.waitForReceived (3, 2000));
}

TEST (SimulatedDevice, UnplugRemovesThePortsAndReplugBringsThemBack)
{
    auto ports = std::make_shared<VirtualMidiPorts>();
    SimulatedDevice::Config config;
    config.portName = "Sim A";
    SimulatedDevice device (ports, config);
    SimulatedDevice::Config second;
    second.portName = "Sim B";
    second.hasOutput = false; // input only
    // Two devices share one provider, so the name lists also show that unplugging one leaves the
    // other's ports alone.
    SimulatedDevice other (ports, second);

    device.plug();
    other.plug();
    EXPECT_EQ (ports->getInputNames(), (std::vector<std::string> { "Sim A", "Sim B" }));
    EXPECT_EQ (ports->getOutputNames(), (std::vector<std::string> { "Sim A" }));

    Host host (ports, "Sim A");
    // The Host still holds its handles here, which makes the next send go to a port that no longer
    // exists.
    device.unplug();
    EXPECT_EQ (ports->getInputNames(), (std::vector<std::string> { "Sim B" }));
    host.send ({ 0x7E, 0x00, 0x06, 0x01 }); // a dead handle: goes nowhere
    EXPECT_EQ (device.receivedCount(), 0u);

    device.plug();
    // A device plugged in again joins the end of the list, so the order of the names changes.
    EXPECT_EQ (ports->getInputNames(), (std::vector<std::string> { "Sim B", "Sim A" }));
    host.reopen ("Sim A");
    host.send ({ 0x7E, 0x00, 0x06, 0x01 });
    EXPECT_TRUE (host.waitFor (1));
}

TEST (SimulatedDevice, ModelledLinkNeverAnswersBeforeItsFloor)
{
    // Each message takes the latency plus its bytes at the byte rate, one at a time per direction.
    auto ports = std::make_shared<VirtualMidiPorts>();
    SimulatedDevice::Config config;
    config.link.modelled = true;
    config.link.latencyMs = 20.0;
    config.link.bytesPerSecond = 1000.0; // a byte a millisecond
    SimulatedDevice device (ports, config);
    device.plug();
    Host host (ports);

    // Taken before the first send, so the measured times include the whole way out and back.
    const auto start = std::chrono::steady_clock::now();
    host.send ({ M, 0x00, 0x6E, 0x52 }); // 6 bytes out, a 7-byte status back
    host.send ({ M, 0x00, 0x6E, 0x53 });
    ASSERT_TRUE (host.waitFor (1));
    const auto first = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE (host.waitFor (2));
    const auto second = std::chrono::steady_clock::now() - start;

    // Latency and six bytes out, then latency and seven bytes back, make at least 53 ms. The F0
    // and F7 count as bytes too. Only lower limits are checked, so a slow machine can't fail the
    // test.
    EXPECT_GE (first, std::chrono::milliseconds (20 + 6 + 20 + 7));
    // The second request waits for the first to leave the link: 12 ms of bytes before its latency.
    EXPECT_GE (second, std::chrono::milliseconds (12 + 20 + 7 + 20));
    EXPECT_EQ (host.body (0), ok);
}
