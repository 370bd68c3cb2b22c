/*
 * Asks the simulated device for its own record over virtual MIDI ports and checks the exact bytes
 * that come back. The fixture plugs the device in, opens both directions and keeps every incoming
 * message in the Listener, in order of arrival. A test changes the record first and then calls
 * ask, which pairs a request with the next message to arrive. Messages the device sends by itself
 * are fetched by their index instead. One test needs no device and checks the 7-bit stream coding
 * alone.
 */
#include "protocol/support/Constants.h"
#include "sim/DeviceCodec.h"
#include "sim/SimulatedDevice.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace
{
constexpr uint8_t M = manufacturerId;

// The program's end of the device's ports.
struct Listener : juce::MidiInputCallback
{
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override
    {
        std::lock_guard<std::mutex> guard (lock);
        received.push_back (message);
        changed.notify_all();
    }

    juce::MidiMessage waitForMessage (size_t index)
    {
        std::unique_lock<std::mutex> guard (lock);
        changed.wait_for (guard, std::chrono::seconds (5), [&] { return received.size() > index; });
        // On a timeout this gives JUCE's empty SysEx message, which bodyOf turns into an empty
        // vector, so a missing reply shows up as a failed comparison.
        return index < received.size() ? received[index] : juce::MidiMessage();
    }

    size_t count()
    {
        std::lock_guard<std::mutex> guard (lock);
        return received.size();
    }

    std::mutex lock;
    std::condition_variable changed;
    std::vector<juce::MidiMessage> received;
};

std::vector<uint8_t> bodyOf (const juce::MidiMessage& m)
{
    // Short messages keep their status byte, as in B0 62 03, while SysEx loses its F0 and F7.
    if (! m.isSysEx())
        return std::vector<uint8_t> (m.getRawData(), m.getRawData() + m.getRawDataSize());
    return std::vector<uint8_t> (m.getSysExData(), m.getSysExData() + m.getSysExDataSize());
}

struct DeviceRecordTest : ::testing::Test
{
    void SetUp() override
    {
        // The ports are opened by name, so the device must be plugged in before they can be found.
        device.plug();
        input = ports->openInput (device.getConfig().portName, &host);
        output = ports->openOutput (device.getConfig().portName);
        ASSERT_NE (input, nullptr);
        ASSERT_NE (output, nullptr);
        input->start();
    }

    std::vector<uint8_t> ask (const std::vector<uint8_t>& request)
    {
        // The index is taken before sending, or a fast reply could be counted already and the wait
        // would look for one too many. Any message still on its way from earlier would be taken
        // for the answer.
        const size_t index = host.count();
        output->sendMessageNow (SimulatedDevice::sysEx (request));
        return bodyOf (host.waitForMessage (index));
    }

    std::shared_ptr<VirtualMidiPorts> ports = std::make_shared<VirtualMidiPorts>();
    SimulatedDevice device { ports };
    // Declared before the input port, so the port is closed before the listener it calls is
    // destroyed.
    Listener host;
    std::unique_ptr<MidiPortProvider::InputPort> input;
    std::unique_ptr<MidiPortProvider::OutputPort> output;
};
} // namespace

TEST (DeviceCodecBitStream, CarriesBytesSevenBitsAtATimeLowBitFirst)
{
    // The first seven bits of 0x80 are zero and give 0x00. Its top bit and the low bit of 0x01
    // then form 0x03, and the two bits left of the sixteen give the last 0x00.
    EXPECT_EQ (DeviceCodec::toBitStream7 ({ 0x80, 0x01 }), (std::vector<uint8_t> { 0x00, 0x03, 0x00 }));
    const auto ones = DeviceCodec::toBitStream7 (std::vector<uint8_t> (64, 0xFF));
    // 64 bytes are 512 bits, which is 73 full groups of seven and one bit over.
    ASSERT_EQ (ones.size(), 74u);
    EXPECT_EQ (std::count (ones.begin(), ones.end() - 1, 0x7F), 73);
    EXPECT_EQ (ones.back(), 0x01) << "the last byte carries one bit";
}

TEST_F (DeviceRecordTest, AnswersWithItsRecord)
{
    auto values = device.getRecord().get();
    values.systemVersion = "2.1";
    values.patchSupport = { 0x3, 0x5, {}, 11 };
    values.emulatedModel = 0x6E001200;
    values.emulationCheck = 1;
    device.getRecord().set (values);

    // The 3 and the 5 each fill five bytes, low one first; the empty field gives five zeros and
    // the 11 ends the reply.
    EXPECT_EQ (ask ({ M, 0x00, 0x6E, 0x48 }),
               (std::vector<uint8_t> { M, 0, 0x6E, 0x47, 3, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 11 }));
    // The version "2.1" is filled up with a zero to four characters; the two versions after it are
    // ones the test did not set.
    EXPECT_EQ (ask ({ M, 0x00, 0x6E, 0x64, 0x14 }),
               (std::vector<uint8_t> { M, 0, 0x6E, 0x64, 0x15, '2', '.', '1', 0, '1', '.', '0', '0', '1', '.', '0', '0' }));
    // The model id goes out as four plain bytes, highest first.
    EXPECT_EQ (ask ({ M, 0x00, 0x6E, 0x58, 0x02 }), (std::vector<uint8_t> { M, 0, 0x6E, 0x58, 0x01, 0x6E, 0x00, 0x12, 0x00 }));
    EXPECT_EQ (ask ({ M, 0x00, 0x6E, 0x58, 0x05 }), (std::vector<uint8_t> { M, 0, 0x6E, 0x58, 0x06, 1 }));

    const auto effect = ask ({ M, 0x00, 0x6E, 0x55 });
    EXPECT_EQ (effect.size(), 94u);
    EXPECT_EQ (effect.back(), values.effectSupport.level);
    // The set length overrides the usual 94 bytes, so a shorter reply can be imitated.
    values.effectReplyLength = 60;
    device.getRecord().set (values);
    EXPECT_EQ (ask ({ M, 0x00, 0x6E, 0x55 }).size(), 60u);
}

TEST_F (DeviceRecordTest, SendsTunerDataAndStatusOnCue)
{
    device.getTuner().sendTunerData (3, 70);
    EXPECT_EQ (bodyOf (host.waitForMessage (0)), (std::vector<uint8_t> { 0xB0, 0x62, 3 }));
    EXPECT_EQ (bodyOf (host.waitForMessage (1)), (std::vector<uint8_t> { 0xB0, 0x63, 70 }));

    device.completeAfter (SimulatedDevice::makerKey ({ 0x5A }), 0, 20);
    EXPECT_EQ (ask ({ M, 0x00, 0x6E, 0x5A }), (std::vector<uint8_t> { M, 0, 0x6E, 0x00, 0x00 }))
        << "the status comes by itself after the request, which has no reply";

    output->sendMessageNow (SimulatedDevice::sysEx ({ M, 0x00, 0x6E, 0x64, 0x0B }));
    // The request brings no reply to wait for, so the device's log shows its arrival. It is the
    // second entry, after the 0x5A request.
    ASSERT_TRUE (device.waitForReceived (2, 5000));
    device.getTuner().sendLeft();
    // Messages 0 to 2 were the two tuner values and the status. An answer to the tuner request
    // would have taken place 3 and failed this check.
    EXPECT_EQ (bodyOf (host.waitForMessage (3)), (std::vector<uint8_t> { M, 0, 0x6E, 0x64, 0x0C }))
        << "entering the tuner on request has no reply";
}
