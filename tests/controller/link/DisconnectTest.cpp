#include "controller/link/ConnectFixture.h"

#include "online/ServerConnection.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>

using strumwell::test::ConnectFixture;
using strumwell::test::runMessageLoopUntil;

TEST (Disconnect, LeavesTheModesClearsTheRecordsAndIsNotRetriedUntilUnplugged)
{
    struct Case
    {
        bool inEditor;
        std::vector<std::string> expected;
    };
    for (const auto& c : { Case { false, { "Exit Async mode", "Exit Sync mode" } }, Case { true, { "Exit Sync mode" } } })
    {
        SCOPED_TRACE (c.inEditor ? "in the editor" : "outside the editor");
        ConnectFixture f (DeviceProfile::embeddedWithIr());
        f.startServer();
        ASSERT_TRUE (f.startAndWaitFor (DeviceState::Connected));
        auto& sw = f.sw();
        sw.storeUneditedPatch();
        sw.setInEditor (c.inEditor);
        f.device().clearReceived();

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
        runMessageLoopUntil ([] { return false; }, 300);
        EXPECT_EQ (f.receivedNames(), c.expected) << "a second disconnect sends nothing; the poll leaves it alone";
        EXPECT_EQ (sw.getState(), DeviceState::Disconnected);
    }
}

TEST (Disconnect, UnplugDuringAConnectEndsItAndPluggingInConnectsAgain)
{
    ConnectFixture f (DeviceProfile::embeddedWithIr());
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
    f.rig.fixtureServer().setDelay ("/archive/STRUMWELL/TRX/EmulatableModel7_1.lst", 20000);
    f.sw().start();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return f.received ("Emulation Model") == 1; }));
    const auto before = std::chrono::steady_clock::now();
    f.destroyController();
    EXPECT_LT (std::chrono::steady_clock::now() - before, std::chrono::seconds (10))
        << "the controller did not wait for the download";
    EXPECT_EQ (f.received ("Enter Sync mode"), 0);
}
