/*
 * Checks how a connection ends: by request, by an unplug, by destroying the controller during a
 * download, and by two calls at once. A requested disconnect leaves the device's modes in a fixed
 * order, clears the controller's records and stays Disconnected while the device is still plugged
 * in. An unplug during a connect leads to Error instead, and plugging in starts afresh. Before a
 * disconnect the tests empty the record of received commands, so that the names compared belong to
 * it.
 */
#include "controller/link/ConnectFixture.h"

#include "online/ServerConnection.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

using strumwell::test::ConnectFixture;
using strumwell::test::runMessageLoopUntil;

TEST (Disconnect, LeavesTheModesClearsTheRecordsAndIsNotRetriedUntilUnplugged)
{
    struct Case
    {
        bool inEditor;
        std::vector<std::string> expected;
    };
    // In the editor Exit Async mode is not sent, which leaves Exit Sync mode as the one command
    // expected.
    for (const auto& c : { Case { false, { "Exit Async mode", "Exit Sync mode" } }, Case { true, { "Exit Sync mode" } } })
    {
        SCOPED_TRACE (c.inEditor ? "in the editor" : "outside the editor");
        ConnectFixture f (DeviceProfile::embeddedWithIr());
        f.startServer();
        ASSERT_TRUE (f.startAndWaitFor (DeviceState::Connected));
        auto& sw = f.sw();
        // Stored beforehand, so that the slotCount of 0 checked below means a cleared copy and not
        // one that was never taken.
        sw.storeUneditedPatch();
        sw.setInEditor (c.inEditor);
        f.device().clearReceived();

        // The work is done by the time this call returns, which is why the checks follow without a
        // wait.
        sw.disconnect();
        EXPECT_EQ (sw.getState(), DeviceState::Disconnected);
        EXPECT_EQ (f.receivedNames(), c.expected);
        EXPECT_EQ (sw.getDeviceId(), 0u);
        EXPECT_EQ (sw.getFirmwareVersion(), "");
        EXPECT_EQ (sw.getUneditedCopy().slotCount, 0u);
        EXPECT_TRUE (sw.getDeviceEffects().empty());
        {
            std::lock_guard<std::recursive_mutex> guard (sw.getDataLock());
            EXPECT_TRUE (sw.getPatchList().empty());
        }

        sw.disconnect();
        // The condition never holds, so the loop runs its full 300 ms and leaves room for a
        // reconnect to show up.
        runMessageLoopUntil ([] { return false; }, 300);
        EXPECT_EQ (f.receivedNames(), c.expected) << "a second disconnect sends nothing; the poll leaves it alone";
        EXPECT_EQ (sw.getState(), DeviceState::Disconnected);
    }
}

TEST (Disconnect, AFailedExitOfAsyncModeStillLeavesSyncMode)
{
    struct Case
    {
        const char* what;
        std::function<void (SimulatedDevice&)> arm;
    };
    const auto exitAsync = SimulatedDevice::makerKey ({ 0x53 });
    const std::vector<Case> cases {
        { "an error status", [&] (SimulatedDevice& d) { d.answerWithStatus (exitAsync, 8); } },
        { "no answer", [&] (SimulatedDevice& d) { d.dropReplyTo (exitAsync); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ConnectFixture f (DeviceProfile::ordinary());
        f.startServer();
        ASSERT_TRUE (f.startAndWaitFor (DeviceState::Connected));
        // Armed after the connect, so that the fault meets the disconnect.
        c.arm (f.device());
        f.device().clearReceived();

        f.sw().disconnect();
        EXPECT_EQ (f.received ("Exit Async mode"), 1);
        // Has to go out although the step before it failed, or the device would be left in sync
        // mode.
        EXPECT_EQ (f.received ("Exit Sync mode"), 1);
        EXPECT_FALSE (f.device().isSyncMode()) << "the device left sync mode";
        EXPECT_TRUE (f.logged ("Leaving Async mode failed"));
        EXPECT_EQ (f.sw().getState(), DeviceState::Disconnected);
    }
}

TEST (Disconnect, UnplugDuringAConnectEndsItAndPluggingInConnectsAgain)
{
    ConnectFixture f (DeviceProfile::embeddedWithIr());
    // With 20 ms for each of the 20 patches the load takes at least 400 ms, so it is still running
    // when the third request is seen.
    f.device().delayReplyTo (SimulatedDevice::makerKey ({ 0x46 }), 20);
    f.startServer();
    f.sw().start();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return f.received ("Patch Load") >= 3; }));
    f.device().unplug();
    // The commands fail at once on the closed port: the connect ends with a failure.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return f.sw().getState() == DeviceState::Error; }, 20000));
    EXPECT_FALSE (f.logged ("------------ CONNECTED -------------"));

    f.device().clearFaults();
    f.device().clearReceived();
    f.device().plug();
    ASSERT_TRUE (f.waitForState (DeviceState::Connected));
    EXPECT_EQ (f.receivedNames().front(), "Identity");
}

TEST (Disconnect, QuittingDuringTheEmulationDownloadEndsTheConnectAtOnce)
{
    ConnectFixture f (DeviceProfile::emulating (false));
    f.startServer();
    // Set before the start, so that the download of this list hangs for 20 seconds. Finishing
    // within 10 then means that it was given up and not waited out.
    f.rig.fixtureServer().setDelay ("/archive/STRUMWELL/TRX/EmulatableModel7_1.lst", 20000);
    f.sw().start();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return f.received ("Emulation Model") == 1; }));
    const auto before = std::chrono::steady_clock::now();
    f.destroyController();
    EXPECT_LT (std::chrono::steady_clock::now() - before, std::chrono::seconds (10))
        << "the controller did not wait for the download";
    // The broken-off connect did not go on to the loading phase.
    EXPECT_EQ (f.received ("Enter Sync mode"), 0);
}

TEST (Disconnect, TwoAtOnceLeaveTheModesOnce)
{
    ConnectFixture f (DeviceProfile::ordinary());
    f.startServer();
    ASSERT_TRUE (f.startAndWaitFor (DeviceState::Connected));
    f.device().clearReceived();
    // The second call runs on its own thread. The join has to come before the checks, so that both
    // calls are finished and one pair of exits is the total for the two.
    std::thread other ([&] { f.sw().disconnect(); });
    f.sw().disconnect();
    other.join();
    EXPECT_EQ (f.receivedNames(), (std::vector<std::string> { "Exit Async mode", "Exit Sync mode" }));
    EXPECT_EQ (f.sw().getState(), DeviceState::Disconnected);
}
