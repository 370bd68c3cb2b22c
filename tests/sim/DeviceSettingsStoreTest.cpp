/*
 * Sends single settings to the simulated device and reads them back through its global data reply.
 * Each row of a table gets a new device whose record makes it embedded or not, then one setting
 * message and one data request. The Host gathers replies under a lock and picks out the global
 * data answer. The row tells which of the ten reported settings must hold the value, and the other
 * ones must be zero.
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

// The program's end of the device's ports: sends requests and keeps the SysEx replies.
struct Host : juce::MidiInputCallback
{
    // The device must be plugged in already: the ports are opened by name and the input is used
    // without a null check.
    explicit Host (std::shared_ptr<VirtualMidiPorts> p) : ports (std::move (p))
    {
        input = ports->openInput ("Strumwell Simulated Device", this);
        output = ports->openOutput ("Strumwell Simulated Device");
        input->start();
    }

    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override
    {
        std::lock_guard<std::mutex> guard (lock);
        replies.push_back (std::vector<uint8_t> (message.getSysExData(), message.getSysExData() + message.getSysExDataSize()));
        changed.notify_all();
    }

    void send (const std::vector<uint8_t>& body) { output->sendMessageNow (SimulatedDevice::sysEx (body)); }

    // The first "FX Global Data" answer; the device answers in order, so it follows whatever
    // was sent before the request.
    std::vector<uint8_t> globalData()
    {
        std::unique_lock<std::mutex> guard (lock);
        std::vector<uint8_t> found;
        // The whole list is searched at each wake-up, because other replies may arrive before the
        // wanted one. The size test keeps short replies from being indexed past their end. After
        // two seconds without a match the result is empty, which the caller's size check catches.
        changed.wait_for (guard, std::chrono::seconds (2), [&] {
            for (const auto& r : replies)
                if (r.size() > 4 && r[3] == 0x64 && r[4] == 0x09)
                    found = r;
            return ! found.empty();
        });
        return found;
    }

    std::shared_ptr<VirtualMidiPorts> ports;
    std::unique_ptr<MidiPortProvider::InputPort> input;
    std::unique_ptr<MidiPortProvider::OutputPort> output;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::vector<uint8_t>> replies;
};

// Builds one setting message: a fixed head, the form, a zero, the target and the type, then the
// value in five groups of 7 bits. Five groups hold 35 bits, enough for any 32-bit value.
std::vector<uint8_t> setting (uint8_t form, uint8_t target, uint8_t type, uint32_t value)
{
    std::vector<uint8_t> body { M, 0x00, 0x6E, 0x64, form, 0x00, target, type };
    for (auto b : DeviceCodec::toGroups (value, 5))
        body.push_back (b);
    return body;
}
} // namespace

TEST (SimulatedDeviceSettings, SettingsSentToThePseudoUnitAreReportedByGlobalData)
{
    struct Case
    {
        const char* what;
        bool embedded;
        uint8_t form, target, type;
        uint32_t value;
        // For a stored setting this is the type minus 10, so type 17 belongs at index 7. No loop
        // index equals -1, so such a row demands ten zeros.
        int storedAt; // index in settings 10..19; -1: nothing stored
    };
    const Case cases[] = {
        { "balance, first form", false, 0x03, 10, 17, 77, 7 },
        { "loopback, second form", false, 0x20, 10, 19, 1, 9 },
        { "calibration on an embedded device", true, 0x03, 100, 12, 5, 2 },
        { "unit 10 on an embedded device is an effect unit", true, 0x03, 10, 12, 5, -1 },
        { "a type past the settings", false, 0x03, 10, 20, 3, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // New ports and a new device for each row, so a value stored by one row can't satisfy or
        // spoil the next.
        auto ports = std::make_shared<VirtualMidiPorts>();
        SimulatedDevice device (ports);
        auto record = device.getRecord().get();
        // The record has to say whether the device is embedded before the setting arrives, as that
        // decides which target is the pseudo unit: 100 on an embedded device, 10 on the other.
        record.patchSupport.generationBits = c.embedded ? 0x3u : 0x1u;
        device.getRecord().set (record);
        device.plug();
        Host host (ports);

        host.send (setting (c.form, c.target, c.type, c.value));
        host.send ({ M, 0x00, 0x6E, 0x64, 0x0A });
        const auto reply = host.globalData();
        // Five bytes of head, two of tempo and ten settings make 17. Stopping here keeps the loop
        // below inside the reply.
        ASSERT_GE (reply.size(), 17u);
        // M ch 6E 64 09, the tempo in two groups, then settings 10 to 19.
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ (reply[7 + (size_t) i], i == c.storedAt ? c.value : 0u) << "setting " << 10 + i;
    }
}
