/*
 * Drives connects against a simulated device and a local server and checks how they end when
 * something is missing, silent, outdated or slow. A test changes the device or the server's
 * answers, starts the server connection and then the controller, and runs the message loop until a
 * state or command shows up. The outcome is read from the state, the captured debug log and the
 * commands received, where "Enable Audio" marks a connect that got through its command sequence.
 */
#include "controller/link/ConnectFixture.h"

#include "online/ServerConnection.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <thread>

using strumwell::test::ConnectFixture;
using strumwell::test::ControllerRig;
using strumwell::test::runMessageLoopUntil;

namespace
{
std::string versionsWith (const std::string& record)
{
    return R"({"models":[)" + record + "]}";
}

// The condition is never true, so the loop runs for the full time, for checks that nothing more
// happens.
void runLoopFor (int ms)
{
    runMessageLoopUntil ([] { return false; }, ms);
}
} // namespace

TEST (ConnectFailures, AFailingStepRestoresTheSavedStateThenTheConnectEndsInError)
{
    // arrange runs on a new fixture before its server starts, so the first requests already meet
    // the change. logged is the text after "Connect failed: ".
    struct Case
    {
        const char* what;
        DeviceProfile profile;
        std::function<void (ConnectFixture&)> arrange;
        std::string versions;
        std::string logged;
    };
    const std::vector<Case> cases {
        { "status 8 on Enter Sync mode", DeviceProfile::ordinary(),
          [] (ConnectFixture& f) { f.device().answerWithStatus (SimulatedDevice::makerKey ({ 0x50 }), 8); },
          ConnectFixture::connectableVersions, "ERROR in command response : Enter Sync mode" },
        // The update it is handed over to cannot start without the model's record.
        { "firmware older than the server's, update flag set, no model record", DeviceProfile::ordinary(),
          [] (ConnectFixture& f) {
              // The list is valid but empty, so the request succeeds and the search for the model
              // fails. Version 1.01 against the device's 1.00, with the flag set, leads to this
              // request.
              f.rig.fixtureServer().setBody ("/archive/STRUMWELL/AllVDL7_2.lst",
                                             R"({"vdl_url":"http://127.0.0.1/archive/STRUMWELL/VDLF7_2/","models":[]})");
          },
          versionsWith (R"({"modelId":"6E001200","modelVersion":"1.01","update":true})"),
          "ERROR: no firmware update for this device" },
        { "no record for the emulated model", DeviceProfile::emulating (false),
          [] (ConnectFixture& f) {
              // values is a copy and has to be set back to take effect. Its new id is not in
              // connectableVersions.
              auto values = f.device().getRecord().get();
              values.emulatedModel = 0x6E00AB00;
              f.device().getRecord().set (values);
          },
          ConnectFixture::connectableVersions, "ERROR loading pCurrModel" },
        { "the emulated model's identity data missing", DeviceProfile::emulating (false),
          [] (ConnectFixture& f) {
              // Both steps are needed: a copy cached by an earlier test could otherwise be used
              // although the server now refuses the file.
              f.rig.fixtureServer().setNotFound ("/archive/STRUMWELL/TRX/identity/VX20IR.VSP");
              Cache::GetFile ("VX20IR.VSP", Cache::ContentType::AppData).deleteFile();
          },
          ConnectFixture::connectableVersions, "ERROR loading identity data! From: VX20IR.VSP" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ConnectFixture f (c.profile);
        if (c.arrange)
            c.arrange (f);
        f.startServer (c.versions);
        ASSERT_TRUE (f.startAndWaitFor (DeviceState::Error));
        EXPECT_TRUE (f.logged ("Connect failed: " + c.logged));
        EXPECT_FALSE (f.logged ("------------ CONNECTED -------------"));
        EXPECT_EQ (f.received ("Enable Audio"), 0);
    }
}

TEST (ConnectFailures, ADeviceThatDoesNotAnswerIdentityEndsInError)
{
    ConnectFixture f (DeviceProfile::ordinary());
    // This is the key that nameOf calls "Identity". The request still arrives but its answer is
    // lost, so the connect must give up by itself within the 15 seconds allowed below.
    f.device().dropReplyTo ({ 0x7E, 0x06, 0x01 });
    f.startServer();
    ASSERT_TRUE (f.startAndWaitFor (DeviceState::Error, 15000));
    EXPECT_TRUE (f.logged ("Connect failed: ERROR executing command : Identity"));
    EXPECT_EQ (f.received ("Enter Async mode"), 0);
}

TEST (ConnectFailures, AnUnknownDeviceIsGivenUpWithoutAResultAndNotTriedAgainUntilUnplugged)
{
    // The ordinary device is model 6E001200. The first list holds only another model; the second
    // has the right id, but an empty version counts as unknown too.
    const std::vector<std::pair<const char*, std::string>> cases {
        { "no record", versionsWith (R"({"modelId":"6E001900","modelVersion":"1.60","update":false})") },
        { "an empty version", versionsWith (R"({"modelId":"6E001200","modelVersion":"","update":false})") },
    };
    for (const auto& [what, versions] : cases)
    {
        SCOPED_TRACE (what);
        ConnectFixture f (DeviceProfile::ordinary());
        f.startServer (versions);
        ASSERT_TRUE (f.startAndWaitFor (DeviceState::Disconnected));
        runLoopFor (300); // several poll rounds
        EXPECT_EQ (f.received ("Identity"), 1) << "not retried while it stays plugged in";
        EXPECT_EQ (f.received ("Enter Async mode"), 0);
        EXPECT_EQ (f.sw().getState(), DeviceState::Disconnected) << "no result set Connected or Error";

        // Unplugged and plugged in again, it is asked once more.
        f.device().unplug();
        // Offline must be seen before plugging in again, or a poll could miss the gap and still
        // treat the device as given up. The log is not cleared, so the next request makes the
        // count 2.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return f.sw().getState() == DeviceState::Offline; }));
        f.device().plug();
        EXPECT_TRUE (runMessageLoopUntil ([&] { return f.received ("Identity") == 2; }));
    }
}

TEST (ConnectFailures, ReconnectHwLeadsToANewConnect)
{
    ConnectFixture f (DeviceProfile::ordinary());
    f.startServer();
    ASSERT_TRUE (f.startAndWaitFor (DeviceState::Connected));
    f.device().clearReceived();
    f.device().getEvents().sendReconnect();
    // The state may still be Connected from the first connect, and waiting for it now could return
    // at once. The new Identity request shows that the second connect has begun.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return f.received ("Identity") == 1; }));
    ASSERT_TRUE (f.waitForState (DeviceState::Connected));
    auto names = f.receivedNames();
    // The display texts that the first connect's selection asks for once its dump is in may
    // come at any point: they are no step of the sequence.
    names.erase (std::remove_if (names.begin(), names.end(), [] (const std::string& n) { return n.rfind ("64 02", 0) == 0; }),
                 names.end());
    ASSERT_GE (names.size(), 3u);
    EXPECT_EQ (names[0], "Exit Async mode");
    EXPECT_EQ (names[1], "Exit Sync mode");
    EXPECT_EQ (names[2], "Identity");
    std::string all;
    for (const auto& n : names)
        all += n + ", ";
    EXPECT_EQ (names.back(), "Enable Audio") << all;
}

TEST (ConnectFailures, TheWaitForEffectLoadsIsBoundedAndEndsWhenTheLinkStops)
{
    // A registry record whose load never ends, installed on the device.
    VdlEffectList holder;
    // holder stands outside both blocks, so the record outlives each controller. Nothing is really
    // loading it, so only the time limit or a stop can end the wait.
    auto* stuck = holder.findOrCreate ("STUCKLOAD.VD2", 1);
    stuck->loadState = VdlEffect::loading;
    DeviceEffectList::Effect installed;
    installed.fileName = "STUCKLOAD.VD2";
    installed.params.resize (2);

    {
        ControllerRig::Settings settings;
        settings.effectLoadWaitMs = 300;
        ConnectFixture f (DeviceProfile::ordinary(), settings);
        f.device().getPatches().effects.setEffects ({ installed });
        f.startServer();
        ASSERT_TRUE (f.startAndWaitFor (DeviceState::Connected));
        EXPECT_TRUE (f.logged ("still loading: connecting without it"));
        EXPECT_TRUE (f.sw().getDeviceEffects().contains (stuck));
    }
    {
        ControllerRig::Settings settings;
        // A quit that sat out this 60 second limit would break the 10 second bound below, so the
        // two outcomes cannot be confused.
        settings.effectLoadWaitMs = 60000;
        ConnectFixture f (DeviceProfile::ordinary(), settings);
        f.device().getPatches().effects.setEffects ({ installed });
        f.startServer();
        f.sw().start();
        // Connected is no use as a signal here, because the connect is to be caught while it still
        // waits for the effect.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return f.received ("Enable Audio") == 1; }));
        const auto before = std::chrono::steady_clock::now();
        f.destroyController();
        EXPECT_LT (std::chrono::steady_clock::now() - before, std::chrono::seconds (10)) << "quitting ended the wait";
    }
    stuck->loadState = VdlEffect::loadFailed;
}

// Each record meets just one of the two conditions: 1.00 has the flag but is not newer than the
// device's firmware, and 1.01 is newer but has no flag.
TEST (ConnectFailures, OnlyOlderFirmwareWithTheUpdateFlagStopsTheConnect)
{
    // The ordinary device runs "1.00"; the failing case is in the table above.
    for (const auto* record : { R"({"modelId":"6E001200","modelVersion":"1.00","update":true})",
                                R"({"modelId":"6E001200","modelVersion":"1.01","update":false})" })
    {
        SCOPED_TRACE (record);
        ConnectFixture f (DeviceProfile::ordinary());
        f.startServer (versionsWith (record));
        EXPECT_TRUE (f.startAndWaitFor (DeviceState::Connected));
    }
}
