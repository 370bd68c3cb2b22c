/*
 * Runs firmware updates end to end: a simulated device meets a fixture server whose version list
 * names a newer firmware, and the tests follow the connection through download, write and restart.
 * The tests shape the device and the server's answers first, then call startServer and after it
 * startAndWaitFor, since the update is decided while connecting. Progress is read from the
 * delegate's recorded strings: firmware:0:0 at the start, firmware:1: with the share written,
 * firmware:2:100 when done and firmware:3:0 on failure. Command counts and the device's stored
 * files then show how far an update really went.
 */
#include "controller/link/ConnectFixture.h"

#include "online/ServerConnection.h"
#include "sim/files/DeviceFileSystem.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>

using strumwell::test::ConnectFixture;
using strumwell::test::runMessageLoopUntil;

namespace
{
using Names = std::vector<std::string>;

const std::string fixtureRoot = std::string (STRUMWELL_FIXTURE_DIR) + "/server";
// Begins and ends with a slash because it serves twice: between fixtureRoot and a file name on
// disk, and before the archive name as the request path on the fixture server.
const std::string firmwarePath = "/archive/STRUMWELL/FirmwareUpdate/";
// The embedded fixture device (VX-20IR, firmware 1.60) is behind this list's version.
const std::string outdated = R"({"models":[{"modelId":"6E001900","modelVersion":"1.70","update":true},
 {"modelId":"6E001200","modelVersion":"1.10","update":true}]})";

// Unpacks entry 0 by position, whatever its name, to get the bytes the device should hold after an
// update. An archive without an entry gives a null stream and so an empty vector.
std::vector<uint8_t> entryOf (const std::string& archive)
{
    juce::ZipFile zip (juce::File (fixtureRoot + firmwarePath + archive));
    // The stream reads through the zip object, so it is declared after it and thus destroyed
    // before it.
    std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (0));
    juce::MemoryBlock bytes;
    if (in != nullptr)
        in->readIntoMemoryBlock (bytes);
    const auto* data = static_cast<const uint8_t*> (bytes.getData());
    return std::vector<uint8_t> (data, data + bytes.getSize());
}

std::string fileText (const std::string& relative)
{
    juce::MemoryBlock bytes;
    juce::File (fixtureRoot + firmwarePath + relative).loadFileAsData (bytes);
    // The explicit length keeps zero bytes inside the archive, where a plain C string would end at
    // the first one. A missing file gives an empty string, which the archive test asserts against.
    return bytes.toString().isEmpty() ? std::string() : std::string (static_cast<const char*> (bytes.getData()), bytes.getSize());
}

// Stage 0 and a failure right after it go out on threads of their own: in either order.
Names sorted (Names names)
{
    std::sort (names.begin(), names.end());
    return names;
}

// Keeps the firmware notifications in recorded order and drops only a stage 1 string equal to the
// one just kept. Thus 1:50, 1:50, 2:100, 2:100 becomes 1:50, 2:100, 2:100: a repeated fraction is
// harmless, but a repeated start, end or failure must stay visible to the tests.
Names firmwareEvents (const strumwell::test::RecordingDelegate& delegate)
{
    Names out;
    for (const auto& e : delegate.events())
        if (e.rfind ("firmware:", 0) == 0 && (out.empty() || out.back() != e || e.rfind ("firmware:1:", 0) != 0))
            out.push_back (e);
    return out;
}

void runLoopFor (int ms)
{
    // The condition is never true, so the loop runs for the full time. Sleeping instead would
    // block the message thread, and the poll under test would not run.
    runMessageLoopUntil ([] { return false; }, ms);
}
} // namespace

TEST (FirmwareUpdate, AnOutdatedDeviceGetsItsFirmwareAndConnectsAfterItsRestart)
{
    ConnectFixture f (DeviceProfile::embeddedWithIr());
    auto settings = f.device().getFirmware().getSettings();
    settings.restarts = true;
    settings.newFirmware = "1.70";
    settings.restartDelayMs = 400; // attached a while after the done message
    // The settings were changed in a local copy, so they count only from this call on, which has
    // to come before the update.
    f.device().getFirmware().setSettings (settings);
    f.startServer (outdated);

    ASSERT_TRUE (f.startAndWaitFor (DeviceState::UpgradingFirmware));
    ASSERT_TRUE (f.delegate.waitFor ("firmware:2:100", 1, 20000));
    // Each notification goes out on a thread of its own: the write's fractions may arrive out of order.
    const auto events = firmwareEvents (f.delegate);
    // The least a good run can give: the start, one write fraction and the end.
    ASSERT_GE (events.size(), 3u);
    EXPECT_EQ (events.front(), "firmware:0:0");
    EXPECT_GT (f.delegate.count ("firmware:1:100"), 0) << "the write reported up to its end";
    EXPECT_EQ (f.delegate.count ("firmware:2:100"), 1);
    // Starts at 1 because the front is already checked. The end message is accepted at any later
    // position, as a late fraction may be recorded after it.
    for (size_t i = 1; i < events.size(); ++i)
        EXPECT_TRUE (events[i].rfind ("firmware:1:", 0) == 0 || events[i] == "firmware:2:100") << events[i];
    EXPECT_EQ (f.delegate.count ("firmware:3:0"), 0);

    EXPECT_EQ (f.device().getFirmware().installedName(), "VX-20IR.VUF");
    EXPECT_EQ (f.device().getFirmware().installed(), entryOf ("VX-20IR.zip")) << "byte for byte";
    EXPECT_EQ (f.received ("Enable Audio"), 0) << "the connect went no further";

    // Attached while it installs: left alone, not identified and flashed again.
    runLoopFor (250);
    // The 250 ms just waited are shorter than the restart delay of 400 ms, so the device is still
    // attached and has not restarted yet.
    EXPECT_EQ (f.sw().getState(), DeviceState::UpgradingFirmware);
    EXPECT_EQ (f.received ("Identity"), 1);

    // The poll runs on the message thread: it must see the ports go and come back.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return f.device().getFirmware().restartCount() == 1; }, 10000));
    ASSERT_TRUE (f.waitForState (DeviceState::Connected));
    // One identification before the update and one after the restart. The new version 1.70 then
    // equals the list's, so the second connect finds nothing to update.
    EXPECT_EQ (f.received ("Identity"), 2);
    EXPECT_EQ (f.delegate.count ("firmware:0:0"), 1) << "no second update";
    EXPECT_EQ (f.sw().getFirmwareVersion(), "1.70");
}

TEST (FirmwareUpdate, AnArchiveThatIsNotOneGoodEntryEndsInStageThreeWithNothingWritten)
{
    struct Case
    {
        const char* what;
        std::string body; // served as the model's archive
    };
    const std::vector<Case> cases {
        { "two entries", fileText ("bad/two-entries.zip") },
        { "an empty entry", fileText ("bad/empty-entry.zip") },
        { "an HTML page", fileText ("bad/html-page.zip") },
        { "a stored CRC-32 that does not match", fileText ("bad/wrong-crc.zip") },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_FALSE (c.body.empty());
        // A new fixture for each case, so the request and command counts below start from zero.
        ConnectFixture f (DeviceProfile::embeddedWithIr());
        // Replaces the archive before the server starts, so the only download gets this body.
        f.rig.fixtureServer().setBody (firmwarePath + "VX-20IR.zip", c.body);
        f.startServer (outdated);
        ASSERT_TRUE (f.startAndWaitFor (DeviceState::UpgradingFirmware));
        ASSERT_TRUE (f.delegate.waitFor ("firmware:3:0", 1, 10000));
        // Both notifications are awaited before the comparison, since the failure may be recorded
        // ahead of the start; sorting then makes the order irrelevant.
        ASSERT_TRUE (f.delegate.waitFor ("firmware:0:0"));
        EXPECT_EQ (sorted (firmwareEvents (f.delegate)), (Names { "firmware:0:0", "firmware:3:0" }));
        EXPECT_FALSE (f.device().getFileSystem().store().contains ("VX-20IR.VUF"));
        EXPECT_EQ (f.received ("FFS Write open"), 0);
        // Gives a repeated download or a new connect the time to show up in the counts below.
        runLoopFor (150);
        EXPECT_EQ (f.sw().getState(), DeviceState::UpgradingFirmware) << "until the device goes or the dialog closes";
        EXPECT_EQ (f.rig.fixtureServer().requestCount (firmwarePath + "VX-20IR.zip"), 1) << "no download loop";
        EXPECT_EQ (f.received ("Identity"), 1);
    }
}

TEST (FirmwareUpdate, AFullDeviceEndsInStageThreeWithItsAudioBack)
{
    ConnectFixture f (DeviceProfile::embeddedWithIr());
    // Shrinks the store to what is used plus 1000. With a total of 10000 and 4000 free, the new
    // total is 7000 and 1000 stay free, too little for the firmware.
    f.device().getFileSystem().store().setTotalSpace (f.device().getFileSystem().store().totalSpace()
                                                       - f.device().getFileSystem().store().freeSpace() + 1000);
    f.startServer (outdated);
    ASSERT_TRUE (f.startAndWaitFor (DeviceState::UpgradingFirmware));
    ASSERT_TRUE (f.delegate.waitFor ("firmware:3:0", 1, 10000));
    EXPECT_TRUE (f.delegate.waitFor ("storageFull:0", 1, 2000));
    EXPECT_FALSE (f.device().getFileSystem().store().contains ("VX-20IR.VUF")) << "the partial file went";
    // The audio comes back on its own time after the failure message, so it is awaited here rather
    // than read at once.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return f.device().isAudioEnabled(); }));
    EXPECT_EQ (f.received ("Enable Audio"), 1);
}

TEST (FirmwareUpdate, AnEntryOfAnotherNameStillLandsUnderTheModelsName)
{
    ConnectFixture f (DeviceProfile::ordinary());
    f.startServer (outdated);
    ASSERT_TRUE (f.startAndWaitFor (DeviceState::UpgradingFirmware));
    ASSERT_TRUE (f.delegate.waitFor ("firmware:2:100", 1, 10000));
    // The installed name follows the model, while entryOf reads the archive's entry by position
    // and so does not depend on the name inside.
    EXPECT_EQ (f.device().getFirmware().installedName(), "VX-10.VUF");
    EXPECT_EQ (f.device().getFirmware().installed(), entryOf ("VX-10.zip"));
}

TEST (FirmwareUpdate, NoUpdateForAnEqualVersionOrWithTheFlagOff)
{
    // Each list breaks one condition alone: the first has the flag on but the device's own version
    // 1.60, the second a newer 1.70 with the flag off.
    for (const std::string& versions : { std::string (R"({"models":[{"modelId":"6E001900","modelVersion":"1.60","update":true}]})"),
                                        std::string (R"({"models":[{"modelId":"6E001900","modelVersion":"1.70","update":false}]})") })
    {
        SCOPED_TRACE (versions);
        ConnectFixture f (DeviceProfile::embeddedWithIr());
        f.startServer (versions);
        ASSERT_TRUE (f.startAndWaitFor (DeviceState::Connected));
        EXPECT_EQ (f.delegate.count ("firmware:0:0"), 0);
        EXPECT_EQ (f.rig.fixtureServer().requestCount (firmwarePath + "VX-20IR.zip"), 0);
    }
}

TEST (FirmwareUpdate, AServerInTheFailedStateRefusesTheDownload)
{
    ConnectFixture f (DeviceProfile::embeddedWithIr());
    // The lists before it arrive; the last one failing leaves the server connection Failed.
    f.rig.fixtureServer().setNotFound ("/archive/STRUMWELL/news/SW3Newsnav_e.txt");
    f.startServer (outdated);
    // The failure has to be in place before the device starts, or the download could still be
    // accepted. The version list has arrived by then, so the update state is still reached.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return f.rig.connection().getStatus() == ServerStatus::Failed; }));
    ASSERT_TRUE (f.startAndWaitFor (DeviceState::UpgradingFirmware));
    ASSERT_TRUE (f.delegate.waitFor ("firmware:3:0", 1, 10000));
    ASSERT_TRUE (f.delegate.waitFor ("firmware:0:0"));
    EXPECT_EQ (sorted (firmwareEvents (f.delegate)), (Names { "firmware:0:0", "firmware:3:0" }));
    EXPECT_EQ (f.rig.fixtureServer().requestCount (firmwarePath + "VX-20IR.zip"), 0);
    EXPECT_EQ (f.received ("FFS Write open"), 0);
    EXPECT_EQ (f.received ("Enable Audio"), 0) << "nothing was disabled";
}

TEST (FirmwareUpdate, TheDialogsDisconnectEndsTheUpdateStateAndThePollLeavesTheDeviceAlone)
{
    ConnectFixture f (DeviceProfile::embeddedWithIr());
    f.startServer (outdated);
    ASSERT_TRUE (f.startAndWaitFor (DeviceState::UpgradingFirmware));
    ASSERT_TRUE (f.delegate.waitFor ("firmware:2:100", 1, 10000));
    f.sw().disconnect();
    EXPECT_EQ (f.sw().getState(), DeviceState::Disconnected);
    // Time for the poll to find the device still attached; connecting again would show as a second
    // Identity.
    runLoopFor (250);
    EXPECT_EQ (f.sw().getState(), DeviceState::Disconnected);
    EXPECT_EQ (f.received ("Identity"), 1) << "not connected again while attached";
}

TEST (FirmwareUpdate, TheEmulatingDeviceGetsItsOwnModelsFirmwareNotTheEmulatedOnes)
{
    ConnectFixture f (DeviceProfile::emulating (false));
    f.startServer();
    ASSERT_TRUE (f.startAndWaitFor (DeviceState::Connected));
    ASSERT_EQ (f.sw().getModelName(), "VX-20IR") << "the emulated model is known from here on";

    // Plugged in again after the server has a newer version for it.
    ASSERT_TRUE (f.rig.connection().processModelVersion (
        R"({"models":[{"modelId":"6E001000","modelVersion":"2.20","update":true}]})", false, true));
    f.device().unplug();
    // The loss must be noticed before the device is plugged in again, or the poll could miss the
    // gap and keep the old connection.
    ASSERT_TRUE (f.waitForState (DeviceState::Disconnected));
    f.device().plug();
    // Waits by running the message loop, because the poll that finds the device again depends on
    // it.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return f.delegate.count ("firmware:2:100") == 1; }, 20000));
    EXPECT_EQ (f.device().getFirmware().installedName(), "TRX-5.VUF");
    EXPECT_EQ (f.device().getFirmware().installed(), entryOf ("TRX-5.zip"));
}
