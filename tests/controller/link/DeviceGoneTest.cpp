/*
 * Checks how the controller reacts when a device vanishes, falls silent or answers unexpectedly at
 * a chosen moment. In the unplug tests a fault or completion switch set beforehand holds one
 * request open; the test waits until the device has received it, unplugs, and times the reaction
 * against a limit. Plugging in again with the faults cleared has to start a new connect. The other
 * tests leave the device plugged in and use a silent chunk, an error status or a patch dump out of
 * turn.
 */
#include "controller/link/ConnectFixture.h"

#include "sim/files/DeviceFileSystem.h"
#include "sim/patches/DevicePatchMessages.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>

using strumwell::test::ConnectFixture;
using strumwell::test::ControllerRig;
using strumwell::test::runMessageLoopUntil;

namespace
{
using Clock = std::chrono::steady_clock;

// The rig polls every 50 ms: an unplug must be acted on within that and a second.
const auto withinAPoll = std::chrono::milliseconds (50 + 1000);

// The embedded fixture device (VX-20IR, firmware 1.60) is behind this list's version.
const std::string outdated = R"({"models":[{"modelId":"6E001900","modelVersion":"1.70","update":true}]})";

// The bytes given here are just the command and its parameters; the Identity request has a
// different head, so the case table spells out its key in full.
std::vector<uint8_t> maker (std::initializer_list<uint8_t> command)
{
    return SimulatedDevice::makerKey (command);
}

// Requests the device received that start with these command bytes (for those without a name).
int sent (SimulatedDevice& device, const std::vector<uint8_t>& command)
{
    // An empty command gives the common head, and the wanted bytes behind it complete the prefix.
    // For { 0x58, 0x03 } a longer key that starts this way still counts. The size test comes first
    // so that the comparison does not read past the end of a shorter key.
    const auto prefix = maker ({});
    auto wanted = prefix;
    wanted.insert (wanted.end(), command.begin(), command.end());
    int n = 0;
    for (const auto& m : device.getReceived())
    {
        const auto key = SimulatedDevice::keyOf (m);
        n += key.size() >= wanted.size() && std::equal (wanted.begin(), wanted.end(), key.begin()) ? 1 : 0;
    }
    return n;
}

// Unplugs the device now and gives how long it took until `ended` held (or the limit passed).
Clock::duration unplugUntil (ConnectFixture& f, std::function<bool()> ended, int limitMs = 8000)
{
    // Taken before the unplug, so the time the unplug itself needs counts too. The loop's result
    // is dropped: after a time-out the returned time is simply about limitMs, so callers check the
    // state themselves.
    const auto at = Clock::now();
    f.device().unplug();
    runMessageLoopUntil (ended, limitMs);
    return Clock::now() - at;
}

// The faults go first, or the dropped reply would stall the new connect at the same step. The
// record is emptied before the plug, so that its first entry belongs to the new connect.
void plugBackIn (ConnectFixture& f)
{
    f.device().clearFaults();
    f.device().clearReceived();
    f.device().plug();
}

int64_t ms (Clock::duration d)
{
    return std::chrono::duration_cast<std::chrono::milliseconds> (d).count();
}
} // namespace

TEST (DeviceGone, AnUnplugAtEachConnectStepEndsTheConnectWithinAPollAndAReplugConnects)
{
    struct Case
    {
        const char* step; // as the fixture names what the device received
        std::vector<uint8_t> key;
    };
    // Follows the order of the connect. The name is what the test waits for and the key is what
    // the device leaves unanswered, so both have to mean the same request.
    const std::vector<Case> cases {
        { "Identity", { 0x7E, 0x06, 0x01 } },
        { "Enter Async mode", maker ({ 0x52 }) },
        { "Enter Sync mode", maker ({ 0x50 }) },
        { "Patch Info", maker ({ 0x44 }) },
        { "Patch Load", maker ({ 0x46 }) },
        { "FFS InfoRead", maker ({ 0x60, 0x11 }) },
        { "FFS Read chunk", maker ({ 0x60, 0x22 }) }, // the device's effect list
        { "FX Param Info", maker ({ 0x64, 0x04 }) },
        { "FX Global Data", maker ({ 0x64, 0x0A }) },
        { "Patch Get Selected", maker ({ 0x33 }) },
        { "Enable Audio", maker ({ 0x57 }) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.step);
        ConnectFixture f (DeviceProfile::ordinary());
        f.device().dropReplyTo (c.key); // the step waits for its answer when the device goes
        f.startServer();
        f.sw().start();
        // Without this wait the unplug could hit an earlier step than the one the case names.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return f.received (c.step) >= 1; }, 20000));

        const auto took = unplugUntil (f, [&] { return f.sw().getState() == DeviceState::Error; });
        ASSERT_EQ (f.sw().getState(), DeviceState::Error);
        // The bound of 1050 ms is far below the 8000 ms the helper would wait, so a connect that
        // ended by a late time-out fails here.
        EXPECT_LT (took, withinAPoll) << ms (took) << " ms";
        EXPECT_TRUE (f.logged ("Connect failed"));
        EXPECT_FALSE (f.logged ("------------ CONNECTED -------------"));

        plugBackIn (f);
        ASSERT_TRUE (f.waitForState (DeviceState::Connected));
        EXPECT_EQ (f.receivedNames().front(), "Identity");
    }
}

TEST (DeviceGone, AnUnplugDuringTheFirmwareWriteEndsTheUpdateAtOnceAndItsReturnConnectsIt)
{
    ConnectFixture f (DeviceProfile::embeddedWithIr());
    // Leaves the written chunk unanswered, so the update is still under way when the device is
    // unplugged.
    f.device().dropReplyTo (maker ({ 0x60, 0x23 }));
    f.startServer (outdated);
    f.sw().start();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return f.received ("FFS Write chunk") >= 1; }, 20000));
    ASSERT_EQ (f.sw().getState(), DeviceState::UpgradingFirmware);

    // Both signs are awaited together, the Error state and the failure notice to the delegate, in
    // whichever order they come.
    const auto took = unplugUntil (f, [&] {
        return f.sw().getState() == DeviceState::Error && f.delegate.count ("firmware:3:0") == 1;
    });
    EXPECT_LT (took, withinAPoll) << ms (took) << " ms";
    EXPECT_EQ (f.sw().getState(), DeviceState::Error);
    EXPECT_EQ (f.delegate.count ("firmware:3:0"), 1) << "the updater dialog hears of the failure";

    // One replug is enough: the link was not left disconnected on request.
    plugBackIn (f);
    // The test makes no call to reconnect, so this request shows that the controller found the
    // device again by itself.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return f.received ("Identity") == 1; }, 10000));
    ASSERT_TRUE (f.waitForState (DeviceState::UpgradingFirmware));
    EXPECT_TRUE (f.delegate.waitFor ("firmware:2:100", 1, 20000)) << "the update runs again to its end";
}

TEST (DeviceGone, AnUnplugDuringAModelChangeOrAnInitialisationEndsItWithinAPoll)
{
    ControllerRig::Settings settings;
    settings.maintenanceWaitMs = 20000; // far beyond the poll: only the unplug can end the wait
    // With this mode the device takes the request but does not report its end, so the maintenance
    // would sit out its 20 seconds. The lambdas below capture a copy.
    CompletionSwitch never;
    never.mode = CompletionSwitch::Mode::Never;

    struct Case
    {
        const char* what;
        DeviceProfile profile;
        std::vector<uint8_t> awaited; // the request whose end the device reports later
        std::function<void (ConnectFixture&)> begin;
    };
    const std::vector<Case> cases {
        { "emulation change", DeviceProfile::emulating (false), { 0x58, 0x03 },
          [never] (ConnectFixture& f) {
              f.device().getModelChange().setCompletion (never);
              f.sw().changeEmulation (0x6E001200, false);
          } },
        { "ALL Initialize", DeviceProfile::ordinary(), { 0x5A },
          [never] (ConnectFixture& f) {
              f.device().getFactoryReset().setCompletion (never);
              f.sw().AllInitialize();
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ConnectFixture f (c.profile, settings);
        f.startServer();
        ASSERT_TRUE (f.startAndWaitFor (DeviceState::Connected));
        // Maintenance left from the connect has to be over first, or its requests could mix with
        // those of the action under test.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return ! f.sw().isMaintenanceRunning(); }));
        f.device().clearReceived();
        c.begin (f);
        // The unplug has to wait for this request, so that it falls into the wait for completion
        // and not before it.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return sent (f.device(), c.awaited) == 1; }, 20000));

        // The Error state alone is not enough: the maintenance has to be wound up as well, since
        // it could outlast the change of state.
        const auto took = unplugUntil (f, [&] {
            return f.sw().getState() == DeviceState::Error && ! f.sw().isMaintenanceRunning();
        });
        EXPECT_LT (took, withinAPoll) << ms (took) << " ms";
        EXPECT_EQ (f.sw().getState(), DeviceState::Error);
        EXPECT_TRUE (f.sw().isEnabled()) << "the notifications are on again";

        plugBackIn (f);
        EXPECT_TRUE (f.waitForState (DeviceState::Connected));
    }
}

TEST (SilentDevice, ATransferThatStopsBeingAnsweredEndsWithinItsStepLimitAndClosesItsFile)
{
    ControllerRig::Settings settings;
    settings.transferSilenceMs = 300;
    // The limit, the close's own wait (as long), and what the failure path sends after it.
    const auto withinTheStepLimit = std::chrono::milliseconds (300 + 300 + 1500);

    struct Case
    {
        const char* what;
        DeviceProfile profile;
        std::string versions;
        const char* transfer;
        // Counts from 1: with 2 the first chunk is answered and the second is not, so the write
        // breaks off midway. The same number tells the test how many chunks to wait for.
        int silentChunk;
        std::function<bool (ConnectFixture&)> ended;
    };
    const std::vector<Case> cases {
        { "firmware write", DeviceProfile::embeddedWithIr(), outdated, "FFS Write chunk", 2,
          [] (ConnectFixture& f) { return f.delegate.count ("firmware:3:0") == 1; } },
        { "effect-list read at connect", DeviceProfile::ordinary(), ConnectFixture::connectableVersions,
          "FFS Read chunk", 1, [] (ConnectFixture& f) { return f.logged ("Connect failed"); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ConnectFixture f (c.profile, settings);
        // Changes one field and keeps the other faults as they are. It is set before the start, so
        // that it is in place when the transfer begins.
        auto faults = f.device().getFileSystem().getFaults();
        faults.silentChunk = c.silentChunk;
        f.device().getFileSystem().setFaults (faults);
        f.startServer (c.versions);
        f.sw().start();
        ASSERT_TRUE (runMessageLoopUntil ([&] { return f.received (c.transfer) >= c.silentChunk; }, 20000));

        const auto at = Clock::now();
        ASSERT_TRUE (runMessageLoopUntil ([&] { return c.ended (f); }, 20000));
        const auto took = Clock::now() - at;
        EXPECT_LT (took, withinTheStepLimit) << ms (took) << " ms";
        // Checked from both sides: the controller sent the close although the transfer had failed,
        // and the device has no open file afterwards.
        EXPECT_GE (f.received ("FFS Close"), 1) << "the transfer's close step went out";
        EXPECT_EQ (f.device().getFileSystem().transfers().openCount(), 0u) << "no file left open on the device";
    }
}

TEST (ConnectChecks, AnErrorStatusOnFxParamInfoOrEnableAudioFailsTheConnectAtOnce)
{
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases {
        { "FX Param Info", maker ({ 0x64, 0x04 }) },
        { "Enable Audio", maker ({ 0x57 }) },
    };
    for (const auto& c : cases)
    {
        const std::string step = c.first;
        const auto& key = c.second;
        SCOPED_TRACE (step);
        ConnectFixture f (DeviceProfile::ordinary());
        // The device does answer, but with status 8, so the failure has to come from reading that
        // status.
        f.device().answerWithStatus (key, 8);
        f.startServer();
        f.sw().start();
        ASSERT_TRUE (runMessageLoopUntil ([&] { return f.received (step) >= 1; }, 20000));
        const auto at = Clock::now();
        ASSERT_TRUE (runMessageLoopUntil ([&] { return f.logged ("Connect failed"); }, 20000));
        EXPECT_LT (Clock::now() - at, std::chrono::seconds (2)) << "the status is the answer, not a time-out";
        // The log has to name the failed step, as in "Connect failed: ERROR in command response :
        // Enable Audio - "; the text after the dash is left open.
        EXPECT_TRUE (f.logged ("Connect failed: ERROR in command response : " + step + " - "));
        EXPECT_FALSE (f.logged ("------------ CONNECTED -------------"));
        EXPECT_NE (f.sw().getState(), DeviceState::Connected);
    }
}

TEST (PatchLoad, ADumpOfAnotherSlotDuringTheLoadIsNeverFiled)
{
    ConnectFixture f (DeviceProfile::ordinary());
    // Slots count from 0, so slot 4, whose dump is used below, needs at least five patches.
    ASSERT_GE (f.profile.patchCount, 5);
    f.device().delayReplyTo (maker ({ 0x46 }), 100); // slot 2's answer is still out when the dump comes
    f.startServer();
    f.sw().start();
    // Three requests mean that slots 0 and 1 are done and slot 2's is out. The 100 ms delay holds
    // its answer back so that the dump can arrive first.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return f.received ("Patch Load") >= 3; }, 20000));

    // Slot 4's dump, at the program's input while slot 2 is asked for.
    const auto& memory = f.device().getPatches().memory;
    // Calls the input handler directly, with no MIDI source, as if the dump had come unasked. A
    // load that took whatever patch data came next as its answer would file slot 4's content under
    // slot 2.
    f.sw().getCommandManager().handleIncomingMidiMessage (
        nullptr, DevicePatchMessages::patchData (memory.locationOf (4), memory.getSlot (4), false));

    ASSERT_TRUE (f.waitForState (DeviceState::Connected));
    std::lock_guard<std::recursive_mutex> guard (f.sw().getDataLock());
    const auto& patches = f.sw().getPatchList();
    ASSERT_EQ (patches.size(), (size_t) f.profile.patchCount);
    for (size_t i = 0; i < patches.size(); ++i)
    {
        EXPECT_EQ (patches[i].number, (int) i) << "slot by slot, as the device holds them";
        // Seven characters cover "Patch " and one digit, which suits slots 0 to 9; the rest of the
        // name does not matter.
        EXPECT_EQ (patches[i].name.substr (0, 7), "Patch " + std::to_string (i));
    }
}
