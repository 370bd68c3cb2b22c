/*
 * Runs maintenance jobs on a simulated device over in-memory MIDI ports: a model change, a factory
 * reset and a firmware update. Each test builds a Rig, then puts files straight into the device's
 * store or sends SysEx bodies through the Host. Replies collect under the Host's lock and are read
 * with waitFor, whose counts run on through the whole test because nothing clears the list. Device
 * state is read back only once a reply or a restart has shown that the job is over.
 */
#include "protocol/support/Constants.h"
#include "sim/SimulatedDevice.h"
#include "sim/files/DeviceFileSystem.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace
{
constexpr uint8_t M = manufacturerId;
using Body = std::vector<uint8_t>;

// The program's end of the device's ports.
struct Host : juce::MidiInputCallback
{
    explicit Host (std::shared_ptr<VirtualMidiPorts> p) : ports (std::move (p))
    {
        input = ports->openInput ("Strumwell Simulated Device", this);
        output = ports->openOutput ("Strumwell Simulated Device");
        input->start();
    }

    // Copies the bytes out, since the pointers lead into a message that belongs to the caller.
    // JUCE leaves the F0 and F7 out of this range, so bodies compare directly with the lists in
    // the tests.
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& m) override
    {
        std::lock_guard<std::mutex> guard (lock);
        replies.emplace_back (m.getSysExData(), m.getSysExData() + m.getSysExDataSize());
        changed.notify_all();
    }

    void send (const Body& body) { output->sendMessageNow (SimulatedDevice::sysEx (body)); }

    // The replies so far, once there are `count` of them (or the time is up).
    std::vector<Body> waitFor (size_t count, int ms = 2000)
    {
        std::unique_lock<std::mutex> guard (lock);
        // The condition is tested before the first wait, so replies that came earlier count too.
        // When the time is up the shorter list is returned, and the caller's comparison fails
        // instead of hanging.
        changed.wait_for (guard, std::chrono::milliseconds (ms), [&] { return replies.size() >= count; });
        return replies;
    }

    std::shared_ptr<VirtualMidiPorts> ports;
    std::unique_ptr<MidiPortProvider::InputPort> input;
    std::unique_ptr<MidiPortProvider::OutputPort> output;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Body> replies;
};

const Body status0 { M, 0x00, 0x6E, 0x00, 0x00 };

struct Rig
{
    // The ports exist only while the device is plugged in, and Host starts its input without a
    // null check, so plugging has to come first.
    Rig()
    {
        device.plug();
        host = std::make_unique<Host> (ports);
    }
    std::shared_ptr<VirtualMidiPorts> ports = std::make_shared<VirtualMidiPorts>();
    SimulatedDevice device { ports };
    // Declared last so that it is destroyed first: the port handles close before the device goes.
    std::unique_ptr<Host> host;
};

void storeModelFile (SimulatedDevice& device, const std::string& hexId)
{
    // The id is written as bare hex digits, so for 6E001900 the second line reads
    // modelId=6E001900.
    const std::string text = "fixture\nmodelId=" + hexId + "\n";
    device.getFileSystem().store().store ("MODEL.VSP", Body (text.begin(), text.end()), 0);
}
} // namespace

TEST (DeviceMaintenance, AModelChangeSwapsThePatchMemoryAndReportsItsEnd)
{
    Rig rig;
    auto& memory = rig.device.getPatches().memory;
    DevicePatchMemory::Layout layout;
    layout.count = 2;
    layout.dataLength = 16;
    memory.load (layout, { Body (16, 1), Body (16, 2) });
    auto other = layout;
    other.dataLength = 8;
    // The second model has 8-byte patches and no blocks of its own, which is why slot 0 later
    // reads as eight zeros.
    rig.device.getModelChange().setModelMemory (0x6E001900, { other, {} });
    // Kept before the change, because the way back needs this id for the next model file and for
    // the list of changes.
    const auto oldModel = rig.device.getRecord().get().emulatedModel;

    storeModelFile (rig.device, "6E001900");
    rig.host->send ({ M, 0x00, 0x6E, 0x58, 0x04 }); // Sub Ready
    rig.host->send ({ M, 0x00, 0x6E, 0x58, 0x03 }); // Send: no reply, then the status
    EXPECT_EQ (rig.host->waitFor (2), (std::vector<Body> { status0, status0 }));
    EXPECT_EQ (rig.device.getRecord().get().emulatedModel, 0x6E001900u);
    EXPECT_EQ (memory.getLayout().dataLength, 8);
    EXPECT_EQ (memory.getSlot (0), Body (8, 0));

    storeModelFile (rig.device, juce::String::toHexString ((int) oldModel).toStdString());
    rig.host->send ({ M, 0x00, 0x6E, 0x58, 0x03 });
    // Only the third reply shows that the change back is over; reading the memory earlier would
    // race with the device's thread.
    rig.host->waitFor (3);
    EXPECT_EQ (memory.getSlot (1), Body (16, 2)) << "the old model's memory comes back";
    EXPECT_EQ (rig.device.getModelChange().changes(), (std::vector<uint32_t> { 0x6E001900, oldModel }));

    // A model file that names no model: a failure status, nothing changed.
    rig.device.getFileSystem().store().store ("MODEL.VSP", Body { 'x' }, 0);
    rig.host->send ({ M, 0x00, 0x6E, 0x58, 0x03 });
    const auto replies = rig.host->waitFor (4);
    ASSERT_EQ (replies.size(), 4u);
    // Just the difference from status 0 is checked, so the failure code itself is free to change.
    EXPECT_NE (replies[3], status0);
    EXPECT_EQ (rig.device.getRecord().get().emulatedModel, oldModel);
}

TEST (DeviceMaintenance, TheFactoryResetRestoresItsSetAndAnswersAllInitDoneAsSwitched)
{
    Rig rig;
    auto& reset = rig.device.getFactoryReset();
    DeviceFactoryReset::FactorySet set;
    set.layout.count = 1;
    set.layout.dataLength = 4;
    set.blocks = { Body { 9, 9, 9, 9 } };
    reset.setFactorySet (set);
    // The memory starts with other bytes than the factory set, so finding 9, 9, 9, 9 later proves
    // that the reset replaced them.
    rig.device.getPatches().memory.load (set.layout, { Body { 1, 2, 3, 4 } });

    rig.host->send ({ M, 0x00, 0x6E, 0x5A });
    EXPECT_EQ (rig.host->waitFor (1), (std::vector<Body> { status0 }));
    EXPECT_EQ (rig.device.getPatches().memory.getSlot (0), (Body { 9, 9, 9, 9 }));

    reset.setDoneStatus (8);
    reset.setReconnectAfterDone (true);
    rig.host->send ({ M, 0x00, 0x6E, 0x64, 0x29 });
    // One reply is left from the reset; the done message adds two, the chosen status 8 and then
    // the reconnect request.
    const auto replies = rig.host->waitFor (3);
    ASSERT_EQ (replies.size(), 3u);
    EXPECT_EQ (replies[1], (Body { M, 0x00, 0x6E, 0x00, 0x08 }));
    EXPECT_EQ (replies[2], (Body { M, 0x00, 0x6E, 0x64, 0x2A })) << "Reconnect Hw";
    // The done message is no second reset, so the count stays at one.
    EXPECT_EQ (reset.resets(), 1);
}

TEST (DeviceMaintenance, AFirmwareFileIsReportedDoneAndTheDeviceRestartsWithItsNewVersion)
{
    Rig rig;
    auto& firmware = rig.device.getFirmware();
    auto settings = firmware.getSettings();
    settings.restarts = true;
    settings.restartDelayMs = 200; // the done message leaves first
    settings.unpluggedMs = 50;
    settings.newFirmware = "3.00";
    firmware.setSettings (settings);

    // This file must cause no message: the whole reply list is compared below and holds the one
    // entry for the VUF file.
    rig.device.getFileSystem().store().store ("OTHER.BIN", Body (4, 0), 0);
    rig.device.getFileSystem().store().store ("VX-10.VUF", Body (10, 7), 0);
    EXPECT_EQ (rig.host->waitFor (1), (std::vector<Body> { Body { M, 0x00, 0x6E, 0x64, 0x2F } })) << "Updater Done";
    // The restart comes after the done message, so the new version and the plugged state can be
    // relied on only after this wait.
    ASSERT_TRUE (firmware.waitForRestarts (1, 5000));
    EXPECT_TRUE (rig.device.isPlugged());
    EXPECT_EQ (firmware.installedName(), "VX-10.VUF");
    EXPECT_EQ (firmware.installed(), Body (10, 7));
    const auto identity = rig.device.identityReply();
    const auto* data = identity.getSysExData();
    // The version follows nine bytes: four of identity header, the manufacturer byte and four of
    // device id.
    EXPECT_EQ (std::string (data + 9, data + 13), "3.00");
}
