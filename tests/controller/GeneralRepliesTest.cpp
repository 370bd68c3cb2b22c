/*
 * Runs the controller's general information commands by numeric id against a simulated device and
 * checks what ends up in the controller, in the debug log and with its delegates. A test changes
 * the device's record or its reply handler, runs a command through the rig, then reads the result
 * back from the controller. Delegates are told asynchronously, so the tests drain pending calls or
 * wait for a named event before they look at the events. The tests outside the fixture cover the
 * 7-bit version stream, the shared effect generation and the two status checks, which need no
 * prepared link or none at all.
 */
#include "controller/commands/CapabilityReply.h"
#include "controller/core/SW.h"
#include "protocol/effects/DeviceEffectGeneration.h"
#include "protocol/patch/BitFields.h"
#include "protocol/support/Constants.h"
#include "protocol/support/DebugLog.h"
#include "support/ControllerRig.h"
#include "support/RecordingDelegate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <algorithm>
#include <random>

using strumwell::test::ControllerRig;
using strumwell::test::RecordingDelegate;

namespace
{
constexpr int64_t identityId = 0x6;
constexpr int64_t supportVdlId = 0x55;
constexpr int64_t supportPatchId = 0x48;
constexpr int64_t emulationModelId = 0x58;
constexpr int64_t emulationCheckId = 0x585;
constexpr int64_t versionRequestId = 0xF00006;

ControllerRig::Settings identifiedAs (std::array<uint8_t, 4> id, std::string firmware)
{
    ControllerRig::Settings settings;
    settings.device.deviceId = id;
    settings.device.firmware = std::move (firmware);
    return settings;
}

// The members are destroyed in reverse order, so the rig and its controller outlive the delegate
// and the log lines. TearDown therefore has to detach both the listener and the sink before that
// happens.
class GeneralReplies : public ::testing::Test
{
protected:
    explicit GeneralReplies (ControllerRig::Settings settings = identifiedAs ({ 0x6E, 0x00, 0x10, 0x00 }, "1.10"))
        : rig (std::move (settings))
    {
    }

    void SetUp() override
    {
        // The sink goes in before the link is opened, so lines logged while connecting are kept
        // too. They are not cleared afterwards, and a search also finds those. The lock is needed
        // because the controller may log from threads other than the test's.
        setDebugLogSink ([this] (const std::string& line) {
            std::lock_guard<std::mutex> guard (logLock);
            logLines.push_back (line);
        });
        sw().addListener (&delegate);
        ASSERT_TRUE (rig.openLink());
        // Events raised by opening the link may still be queued here. They have to be delivered
        // before the clear, or they would be counted as events of the test.
        sw().waitForAsyncCalls();
        delegate.clear();
    }

    void TearDown() override
    {
        sw().removeListener (&delegate);
        // The sink captures this fixture, so an empty one must replace it before the fixture goes.
        setDebugLogSink ({});
    }

    SW& sw() { return rig.controller(); }

    // Looks for the text anywhere within a single line, over all lines since SetUp. A false result
    // therefore means that nothing so far has logged it.
    bool logged (const std::string& text)
    {
        std::lock_guard<std::mutex> guard (logLock);
        return std::any_of (logLines.begin(), logLines.end(), [&] (const std::string& l) { return l.find (text) != std::string::npos; });
    }

    // Copies the whole record, lets the caller change some values and stores it again. Values the
    // callback leaves alone keep what an earlier call in the same test gave them.
    void setRecord (const std::function<void (DeviceRecord::Values&)>& change)
    {
        auto values = rig.device().getRecord().get();
        change (values);
        rig.device().getRecord().set (values);
    }

    ControllerRig rig;
    RecordingDelegate delegate;
    std::mutex logLock;
    std::vector<std::string> logLines;
};

// The standard fixes the sequence of mt19937, so a seed gives the same 64 bytes on every platform
// and a failure can be repeated. Different seeds serve as old and new contents.
std::array<uint8_t, 64> randomVersions (unsigned seed)
{
    std::mt19937 random (seed);
    std::array<uint8_t, 64> bytes {};
    for (auto& b : bytes)
        b = (uint8_t) (random() & 0xFF);
    return bytes;
}
} // namespace

TEST_F (GeneralReplies, IdentityStoresTheDeviceIdAndFirmwareAndTellsEveryDelegateOnce)
{
    RecordingDelegate second;
    sw().addListener (&second);
    sw().addListener (&second); // a second registration is ignored

    rig.run (identityId);
    // The first id byte is the most significant: 6E 00 10 00 becomes 0x6E001000.
    EXPECT_EQ (sw().getDeviceId(), 0x6E001000u);
    EXPECT_EQ (sw().getFirmwareVersion(), "1.10");
    sw().waitForAsyncCalls();
    EXPECT_EQ (delegate.count ("info"), 1);
    EXPECT_EQ (second.count ("info"), 1);
    EXPECT_TRUE (logged ("Firmware version: 1.10 | Device ID: 6E001000"));
    // This delegate is local to the test and is gone before TearDown runs, so it has to be
    // unregistered here.
    sw().removeListener (&second);
}

TEST_F (GeneralReplies, VersionRequestReplacesTheFirmwareTextWithTheSystemVersion)
{
    setRecord ([] (DeviceRecord::Values& v) {
        v.systemVersion = "2.1"; // three characters and a 0: the next field still starts 4 bytes on
        v.presetVersion = "1.05";
        v.panelVersion = "0.90";
    });
    rig.run (identityId);
    rig.run (versionRequestId);
    EXPECT_EQ (sw().getFirmwareVersion(), "2.1");
    EXPECT_EQ (sw().getPresetVersion(), "1.05");
    EXPECT_EQ (sw().getPanelVersion(), "0.90");
    sw().waitForAsyncCalls();
    // One event comes from the identity and one from the version request.
    EXPECT_EQ (delegate.count ("info"), 2);
    EXPECT_TRUE (logged ("System version: 2.1 | Preset version: 1.05 | Panel version: 0.90"));
}

TEST_F (GeneralReplies, AVersionReplyThatBreaksOffChangesNothing)
{
    rig.run (identityId);
    // Replaces the device's answer to 64 14 with one that carries only five text bytes. With
    // fields four bytes apart, "2.00" fills the first and a lone '1' is left for the second, so
    // reading fails after one version was already complete.
    rig.device().setHandler (SimulatedDevice::makerKey ({ 0x64, 0x14 }), [] (const SimulatedDevice::Request&) {
        return SimulatedDevice::Replies { SimulatedDevice::sysEx ({ manufacturerId, 0x00, 0x6E, 0x64, 0x15, '2', '.', '0', '0', '1' }) };
    });
    auto* registered = sw().getCommandManager().findCommand (versionRequestId);
    rig.run (versionRequestId);
    EXPECT_EQ (sw().getFirmwareVersion(), "1.10") << "not half a set of versions";
    EXPECT_EQ (sw().getPresetVersion(), "");
    EXPECT_NE (registered->getLastError().find ("STRING"), std::string::npos) << registered->getLastError();
    sw().waitForAsyncCalls();
    EXPECT_EQ (delegate.count ("info"), 1) << "only the identity was announced";
}

TEST_F (GeneralReplies, SupportVdlDecodesTheDevicesVersionBytesAndSetsTheGeneration)
{
    const auto versions = randomVersions (13);
    setRecord ([&] (DeviceRecord::Values& v) {
        // The mask constant takes 57 bits, so clearing bit 63 leaves it unchanged and the plain
        // constant can be expected below.
        v.effectSupport = { 0x24, 0x123456789ABCDEFull & 0x7FFFFFFFFFFFFFFFull, versions, 5 };
    });
    rig.run (supportVdlId);
    const auto effect = sw().getEffectSupport();
    EXPECT_EQ (effect.generationBits, 0x24u);
    EXPECT_EQ (effect.featureMask, 0x123456789ABCDEFull);
    EXPECT_EQ (effect.versions, versions);
    EXPECT_EQ (effect.level, 5);
    EXPECT_EQ (DeviceEffectGeneration::get(), 5) << "highest set bit of 0x24";

    // A longer reply: the level is still its last byte.
    setRecord ([] (DeviceRecord::Values& v) {
        v.effectSupport.level = 7;
        v.effectReplyExtra = 3;
    });
    rig.run (supportVdlId);
    EXPECT_EQ (sw().getEffectSupport().level, 7);
    // Only the level and the extra length were changed in the record, so the version bytes must
    // come out as before, with the longer reply not shifting them.
    EXPECT_EQ (sw().getEffectSupport().versions, versions);
}

TEST_F (GeneralReplies, ShortSupportVdlRepliesKeepWhatTheyDoNotCarry)
{
    const auto versions = randomVersions (7);
    setRecord ([&] (DeviceRecord::Values& v) { v.effectSupport = { 0x2, 0x3, versions, 4 }; });
    rig.run (supportVdlId);

    // Under 94 bytes: the generation and mask are new, the version bytes and level are kept.
    setRecord ([&] (DeviceRecord::Values& v) {
        v.effectSupport = { 0x8, 0x7, randomVersions (8), 9 };
        // One byte below the limit of 94. The record also holds new version bytes and level 9, so
        // taking either from this reply would show in the checks below.
        v.effectReplyLength = 93;
    });
    rig.run (supportVdlId);
    auto effect = sw().getEffectSupport();
    EXPECT_EQ (effect.generationBits, 0x8u);
    EXPECT_EQ (effect.featureMask, 0x7u);
    EXPECT_EQ (effect.versions, versions);
    EXPECT_EQ (effect.level, 4);

    // Too short for the mask: a clear error for the command, and the record stays whole.
    setRecord ([] (DeviceRecord::Values& v) {
        // A new generation value that the reply is still long enough to carry. It would show up in
        // the controller if fields were stored one by one as they are read.
        v.effectSupport.generationBits = 0x10;
        v.effectReplyLength = 12;
    });
    auto* registered = sw().getCommandManager().findCommand (supportVdlId);
    // Empties the command's error text first, so that what is found afterwards stems from this
    // run.
    registered->clearErrors();
    rig.run (supportVdlId);
    effect = sw().getEffectSupport();
    EXPECT_EQ (effect.generationBits, 0x8u) << "nothing of a reply that broke off is stored";
    EXPECT_EQ (effect.featureMask, 0x7u);
    EXPECT_NE (registered->getLastError().find ("UINT64_L7"), std::string::npos) << registered->getLastError();
}

TEST (VersionStream, DecodesTheSevenBitStream)
{
    // 64 output bytes are 512 bits. 73 groups of seven give 511, so a 74th byte is needed for the
    // last bit, and six of its bits are left over.
    const std::vector<uint8_t> ones (74, 0x7F), zeros (74, 0x00);
    std::array<uint8_t, 64> allSet;
    allSet.fill (0xFF);
    EXPECT_EQ (CapabilityReply::decodeVersionStream (ones.data(), ones.size()), allSet);
    EXPECT_EQ (CapabilityReply::decodeVersionStream (zeros.data(), zeros.size()), (std::array<uint8_t, 64> {}));

    // Bits above bit 6 of a stream byte are ignored; bit 0 of byte 7 is bit 7 of the first output.
    std::vector<uint8_t> stream (74, 0x80);
    // The groups are packed lowest bit first: stream byte 0 gives output bits 0 to 6 and byte 1
    // starts at bit 7. Its lowest bit therefore turns the first output byte into 0x80, while the
    // 0x80 in the other stream bytes adds nothing.
    stream[1] = 0x81;
    std::array<uint8_t, 64> expected {};
    expected[0] = 0x80;
    EXPECT_EQ (CapabilityReply::decodeVersionStream (stream.data(), stream.size()), expected);
}

TEST_F (GeneralReplies, SupportPatchKeepsItsVersionBytes)
{
    // Marks the first and the last byte, so that overwriting either end is noticed. The device's
    // record gets other version bytes, which the command must not take over.
    std::array<uint8_t, 64> kept {};
    kept[0] = 3;
    kept[63] = 9;
    {
        // The device data is shared with the controller's own threads, so it is written under the
        // data lock, in a block that releases it before the command runs.
        std::lock_guard<std::recursive_mutex> guard (sw().getDataLock());
        sw().getDeviceData().patchSupport.versions = kept;
    }
    setRecord ([] (DeviceRecord::Values& v) { v.patchSupport = { 0x3, 0x5, randomVersions (1), 11 }; });
    rig.run (supportPatchId);
    const auto patch = sw().getPatchSupport();
    EXPECT_EQ (patch.generationBits, 0x3u);
    EXPECT_EQ (patch.featureMask, 0x5u);
    EXPECT_EQ (patch.level, 11);
    EXPECT_EQ (patch.versions, kept);
    EXPECT_TRUE (sw().isEmbedded()) << "bit 1 of the patch generation bits";
}

TEST_F (GeneralReplies, EmulationModelAndItsCheck)
{
    // 255 is the value held before a model has been read from the device.
    EXPECT_EQ (sw().getEmulatedModelId(), 255);
    setRecord ([] (DeviceRecord::Values& v) { v.emulatedModel = 0x6E001900; });
    rig.run (emulationModelId);
    EXPECT_EQ (sw().getEmulatedModelId(), 0x6E001900);
    EXPECT_TRUE (logged ("Emulated model is 0x6E001900"));

    rig.run (emulationCheckId);
    EXPECT_TRUE (logged ("Current emulation is correctly set"));
    // This must come before the check value is changed: the log is never emptied, so a later line
    // about a change would be found as well.
    EXPECT_FALSE (logged ("Emulation change"));

    setRecord ([] (DeviceRecord::Values& v) { v.emulationCheck = 1; });
    rig.run (emulationCheckId);
    // The current model is applied again, on a thread of its own; without the server's
    // emulatable models there is nothing to apply.
    for (int i = 0; i < 200 && ! logged ("ERROR: emulation not found!"); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    // The loop above gives the other thread up to two seconds, 200 waits of 10 ms, and ends as
    // soon as the line appears.
    EXPECT_TRUE (logged ("ERROR: emulation not found!"));
}

TEST_F (GeneralReplies, TunerMessagesFromTheDevice)
{
    auto& tuner = rig.device().getTuner();
    tuner.sendTunerData (5, 64);
    ASSERT_TRUE (delegate.waitFor ("hardware:0"));
    EXPECT_EQ (sw().getTunerNote(), 5);
    EXPECT_EQ (sw().getTunerValue(), 64);

    // Controller 0x62 is the low byte of an NRPN number. The 7 is kept as the note and shows only
    // once the next tuner event arrives.
    rig.device().sendUnsolicited (juce::MidiMessage (0xB0, 0x62, 7)); // the low byte alone tells nobody
    tuner.sendEntered();
    ASSERT_TRUE (delegate.waitFor ("hardware:2"));
    EXPECT_EQ (sw().getTunerNote(), 7);
    tuner.sendLeft();
    ASSERT_TRUE (delegate.waitFor ("hardware:3"));
    sw().waitForAsyncCalls();
    // The exact list proves that the single low byte raised no event between the first and the
    // second.
    EXPECT_EQ (delegate.events(), (std::vector<std::string> { "hardware:0", "hardware:2", "hardware:3" }));
}

// The generation is read through a static function and so outlives any one controller. The inner
// scope destroys the rig within the test: bit 3 of 0x8 gives generation 3, and the destruction
// puts it back to 0.
TEST (GeneralRepliesSeams, EffectGenerationGoesBackWhenTheControllerGoes)
{
    {
        ControllerRig rig;
        ASSERT_TRUE (rig.openLink());
        auto values = rig.device().getRecord().get();
        values.effectSupport.generationBits = 0x8;
        rig.device().getRecord().set (values);
        rig.run (supportVdlId);
        EXPECT_EQ (DeviceEffectGeneration::get(), 3);
    }
    EXPECT_EQ (DeviceEffectGeneration::get(), 0);
}

//==============================================================================
namespace
{
struct StatusCase
{
    const char* what;
    std::vector<uint8_t> reply;
    bool fileSystem;   // checkFsReplyStatus, else checkReplyStatus
    bool giveVariable; // a status variable for the file-system check
    // The expected return value: whether the check recognised the reply as its own kind of status.
    bool handled;
    // Whether the command must end in the error state. A file-system error that is handed over in
    // the variable does not fail the command.
    bool failed;
    int variable; // what the status variable holds afterwards
};

constexpr uint8_t M = manufacturerId;
} // namespace

TEST (ReplyStatusChecks, JudgeTheirOwnStatusRepliesOnly)
{
    // -4 as the device sends it: a signed 32-bit value in five 7-bit groups.
    const std::vector<uint8_t> minusFour { 0x7C, 0x7F, 0x7F, 0x7F, 0x0F };
    // Puts the five code bytes behind the file-system status header. For -4, which is 0xFFFFFFFC,
    // the lowest seven bits are 7C, three full groups of 7F follow, and 0F holds the top four
    // bits.
    auto fsStatus = [&] (std::vector<uint8_t> code) {
        std::vector<uint8_t> body { M, 0x00, 0x6E, 0x60, 0x03 };
        body.insert (body.end(), code.begin(), code.end());
        return body;
    };
    // 99 is the variable's starting value, so it marks the rows where nothing may be written to
    // it, which includes a file-system status of 0.
    const std::vector<StatusCase> cases {
        { "generic 0", { M, 0x00, 0x6E, 0x00, 0x00 }, false, false, true, false, 99 },
        { "generic 8", { M, 0x00, 0x6E, 0x00, 0x08 }, false, false, true, true, 99 },
        { "not a status reply", { M, 0x00, 0x6E, 0x64, 0x15 }, false, false, false, false, 99 },
        { "file-system status to the generic check", fsStatus (minusFour), false, false, false, false, 99 },
        { "file-system 0", fsStatus ({ 0, 0, 0, 0, 0 }), true, true, true, false, 99 },
        { "file-system -4 with a variable", fsStatus (minusFour), true, true, true, false, -4 },
        { "file-system -4 without one", fsStatus (minusFour), true, false, true, true, 99 },
        { "generic status to the file-system check", { M, 0x00, 0x6E, 0x00, 0x08 }, true, true, false, false, 99 },
    };

    ControllerRig rig;
    auto& sw = rig.controller();
    for (const auto& c : cases)
    {
        // Works on a copy, so the registered command keeps its state and each row starts afresh.
        Command command = *sw.getCommandManager().findCommand (0x6411); // any command will do
        command.status = (int) CommandState::Processing;
        // The reply as a command would have captured it: the template it matched, else the bytes.
        SysExMessage reply = sysExTemplates[c.fileSystem ? 17 : 0];
        if (! reply.matchAndCapture (c.reply.data(), c.reply.size()))
            reply = SysExMessage (c.reply, false, true);
        int variable = 99;
        const bool handled = c.fileSystem ? sw.checkFsReplyStatus (reply, command, c.giveVariable ? &variable : nullptr)
                                          : sw.checkReplyStatus (reply, command);
        EXPECT_EQ (handled, c.handled) << c.what;
        EXPECT_EQ (command.getStatus() == CommandState::Error, c.failed) << c.what;
        EXPECT_EQ (variable, c.variable) << c.what;
    }
}
