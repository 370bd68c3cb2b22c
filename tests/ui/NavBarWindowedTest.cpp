/*
 * Tests the navigation bar inside the shared main window, connected to a simulated device and a
 * fixture server. Tests change what the device or the server offers, reconnect or fetch again, and
 * then look at buttons, dialogs and the device's message log. Device, server, settings and window
 * are shared, so a test that alters them puts them back before it ends. The last test turns the
 * device into another model and must stay last. Reactions arrive through the message loop, hence
 * the waits between a step and its check.
 */
#include "SharedWindow.h"
#include "UiTestEnvironment.h"

#include "ui/pictures/Pictures.h"
#include "app/shell/MainWindow.h"
#include "app/demo/SimulatedDevicePlug.h"
#include "ui/widgets/SWDialogComponent.h"
#include "controller/core/SW.h"
#include "online/Cache.h"
#include "online/ServerConnection.h"
#include "protocol/support/AppUtils.h"
#include "protocol/support/ApplicationProperties.h"
#include "protocol/support/Constants.h"
#include "sim/SimulatedDevice.h"
#include "sim/files/DeviceFileStore.h"
#include "sim/files/DeviceFileSystem.h"
#include "sim/maintenance/DeviceModelChange.h"
#include "sim/patches/DemoEffectList.h"
#include "support/EffectListBuilder.h"
#include "support/FixtureServer.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using strumwell::test::runMessageLoopUntil;
using strumwell::test::sharedWindow;

namespace
{
const char* const appNotice = "A new version of Strumwell is available on our web site.";
const char* const firmwareNotice = "New firmware is available for your device.";
const char* const noConnection = "Please connect to the internet to see new patches and effects, receive updates and news.";

NavBarComponent& bar()
{
    return sharedWindow().getContent().getNavBar();
}

// The environment decides which model is tested; without the variable it is 6E001000, the
// emulating device.
uint32_t testDeviceId()
{
    return (uint32_t) juce::SystemStats::getEnvironmentVariable ("STRUMWELL_TEST_DEVICE", "6E001000").getHexValue64();
}

SimulatedDevice& device()
{
    return strumwell::test::UiTestEnvironment::device().getDevice();
}

// The condition is never true, so the loop runs for the whole time. Used where the point is that
// nothing more happens, or where there is no single state to wait for.
void pump (int ms)
{
    runMessageLoopUntil ([] { return false; }, ms);
}

void closeAll()
{
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    runMessageLoopUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }, 3000);
}

// The open message dialogs with this text, or alerts of the program's notices (the alert keeps
// its text to itself), after the posted ones have come up.
int shownWithText (const juce::String& text)
{
    pump (300);
    int count = 0;
    auto* modals = juce::ModalComponentManager::getInstance();
    for (int i = 0; i < modals->getNumModalComponents(); ++i)
    {
        auto* modal = modals->getModalComponent (i);
        // An alert matches by its title alone, so it counts for either notice whichever one it
        // shows. A test has to close old alerts before it counts a different notice. The
        // connection message is left out because it is a message dialog, compared by its text
        // below.
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (modal); alert != nullptr && alert->getName() == "VEXO Strumwell"
                                                                       && text != noConnection)
            ++count;
        if (auto* window = dynamic_cast<juce::DialogWindow*> (modal))
            if (auto* message = dynamic_cast<SWDialogComponent*> (window->getContentComponent()); message != nullptr && message->getMessage() == text)
                ++count;
    }
    return count;
}

// Looks only at log entries from the given position on, so a caller notes the log's length before
// the action it wants to observe.
bool sentSince (size_t from, uint8_t key)
{
    const auto log = device().getLog();
    for (size_t i = from; i < log.size(); ++i)
        if (! log[i].fromDevice && log[i].key.size() == 3 && log[i].key[2] == key)
            return true;
    return false;
}

const std::string appVersionPath = "/archive/STRUMWELL/AppVersion.lst";
const std::string modelVersionPath = "/archive/STRUMWELL/ModelVersion7_2.lst";

// The program fetches the server's lists again, as when the server comes back, and has read them
// all (or failed) when it returns true.
bool fetchAgain()
{
    auto& fixture = strumwell::test::UiTestEnvironment::server();
    auto& connection = ServerConnection::getInstance();
    // The order matters: the connection is stopped before the request log is cleared, so that the
    // requests counted afterwards belong to the new start.
    connection.Stop();
    fixture.clearRequestLog();
    connection.Start();
    return runMessageLoopUntil ([&] {
        // Both conditions are needed. Right after Start the status may still be that of the
        // previous fetch, and the logged request shows that the new one is under way.
        return fixture.requestCount (appVersionPath) > 0 && connection.getStatus() != ServerStatus::Fetching;
    }, 15000);
}

void setSetting (const juce::String& key, bool value)
{
    // The change stays in the user settings after the test, so a test that turns a notice off has
    // to turn it on again.
    getApplicationProperties().getUserSettings()->setValue (key, value);
}

} // namespace

TEST (NavBarWindowedModel, ThePageButtonsFollowTheConnectedModel)
{
    // Connecting while the Patch page is shown.
    if (SW::getInstance()->isConnected())
    {
        // The device has to be unplugged first, otherwise connecting below would change nothing
        // and the bar's reaction could not be seen.
        ASSERT_TRUE (strumwell::test::disconnectSharedWindow());
    }
    sharedWindow();
    runMessageLoopUntil ([] { return ServerConnection::getInstance().getStatus() == ServerStatus::Online; }, 10000);
    // Taken before connecting, since a firmware update started by the connection would restart the
    // device and raise this count.
    const int restarts = device().getFirmware().restartCount();
    // Patch is selected in advance so that the two outcomes can be told apart: a model without
    // patches must be moved to Effect, while the emulating one stays on Patch.
    bar().selectPage (NavBarComponent::patchPage, true);
    ASSERT_TRUE (strumwell::test::connectSharedWindow());
    auto& patch = bar().getButton (NavBarComponent::patchPage);
    auto& ir = bar().getButton (NavBarComponent::irPage);
    // The fixed x positions below hold only for this width.
    ASSERT_EQ (bar().getWidth(), 1280);
    // One run covers one case, chosen by the environment. Any id not listed is expected to behave
    // like the emulating device.
    switch (testDeviceId())
    {
        case 0x6E001200: // the fixture model with the patch flag off
            EXPECT_TRUE (runMessageLoopUntil ([] { return bar().getEjectButton().isVisible(); }, 3000));
            EXPECT_TRUE (runMessageLoopUntil ([] { return bar().getSelectedPage() == NavBarComponent::effectPage; }, 3000));
            EXPECT_FALSE (patch.isEnabled());
            EXPECT_FALSE (ir.isVisible());
            strumwell::test::saveSharedWindowPicture ("navbar-patch-flag-off");
            break;
        case 0x6E001900: // effect generation 2
            EXPECT_TRUE (runMessageLoopUntil ([&] { return ir.isVisible(); }, 3000));
            // Five buttons at steps of 112 pixels: 380, 492, 604, 716 and 828, which shows that IR
            // got its own place in the row.
            EXPECT_EQ (bar().getButton (NavBarComponent::effectPage).getX(), 380);
            EXPECT_EQ (patch.getX(), 492);
            EXPECT_EQ (ir.getX(), 604);
            EXPECT_EQ (bar().getButton (NavBarComponent::editorPage).getX(), 716);
            EXPECT_EQ (bar().getButton (NavBarComponent::newsPage).getX(), 828);
            EXPECT_TRUE (patch.isEnabled());
            EXPECT_TRUE (bar().getDevicePicture().isVisible());
            // The button becoming visible does not mean the picture is there; it arrives with a
            // separate download and gets a longer limit.
            EXPECT_TRUE (runMessageLoopUntil ([] { return bar().getDevicePicture().getImage().isValid(); }, 5000))
                << "downloaded from the server";
            EXPECT_TRUE (Cache::Exists ("VX20IR.jpg", Cache::ContentType::AppData));
            EXPECT_FALSE (bar().getEmulationButton().isVisible());
            strumwell::test::saveSharedWindowPicture ("navbar-ir");
            break;
        default:
            EXPECT_TRUE (runMessageLoopUntil ([] { return bar().getEmulationButton().isVisible(); }, 3000));
            EXPECT_TRUE (patch.isEnabled());
            EXPECT_EQ (bar().getSelectedPage(), NavBarComponent::patchPage);
            EXPECT_TRUE (ir.isVisible()) << "it emulates a model with impulse responses";
            break;
    }
    EXPECT_EQ (device().getFirmware().restartCount(), restarts) << "the fixture lists do not mark the model's firmware for update";
    EXPECT_NE (SW::getInstance()->getState(), DeviceState::UpgradingFirmware);
    bar().selectPage (NavBarComponent::effectPage, true);
}

TEST (NavBarWindowed, EjectDropsTheDeviceUntilReload)
{
    ASSERT_TRUE (strumwell::test::connectSharedWindow());
    ASSERT_TRUE (runMessageLoopUntil ([] { return bar().getEjectButton().isVisible(); }, 3000));
    EXPECT_FALSE (bar().getReloadButton().isVisible());
    EXPECT_TRUE (bar().getDevicePicture().isVisible());
    EXPECT_TRUE (bar().getDevicePicture().getImage().isValid()) << "the emulated model's cached picture";
    // Comparing juce::Image objects tells whether they share the same pixel data, not whether they
    // look alike, so the bar has to use the very image that Pictures hands out.
    EXPECT_EQ (bar().getConnectionPicture().getImage(), Pictures::get ("connectionOnline"));
    strumwell::test::saveSharedWindowPicture ("navbar-connected");

    // Marks the end of the log, so the two exit messages looked for below can only come from this
    // eject.
    const auto logStart = device().getLog().size();
    bar().getEjectButton().triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([] { return SW::getInstance()->getState() == DeviceState::Disconnected; }, 10000));
    EXPECT_TRUE (sentSince (logStart, 0x53)) << "Exit Async";
    EXPECT_TRUE (sentSince (logStart, 0x51)) << "Exit Sync";
    EXPECT_TRUE (runMessageLoopUntil ([] { return bar().getReloadButton().isVisible(); }, 3000));
    EXPECT_FALSE (bar().getEjectButton().isVisible());
    EXPECT_FALSE (bar().getDevicePicture().isVisible());
    // Running into the time limit is the success here: the device is still plugged in, and for a
    // whole second nothing may connect to it again.
    EXPECT_FALSE (runMessageLoopUntil ([] { return SW::getInstance()->isConnected(); }, 1000)) << "no poll reconnects";
    strumwell::test::saveSharedWindowPicture ("navbar-ejected");

    bar().getReloadButton().triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([] { return SW::getInstance()->isConnected(); }, 30000));
    // Eject and Reload share one place in the bar, so both conditions are checked together: one
    // has to be gone when the other is back.
    EXPECT_TRUE (runMessageLoopUntil ([] { return bar().getEjectButton().isVisible() && ! bar().getReloadButton().isVisible(); }, 3000));
    EXPECT_TRUE (bar().getEjectButton().isEnabled());
    closeAll();
}

TEST (NavBarWindowed, AnUnplugShowsNoReload)
{
    ASSERT_TRUE (strumwell::test::connectSharedWindow());
    // Unlike an eject this takes the device away, so there is nothing to reload and both buttons
    // have to be hidden.
    ASSERT_TRUE (strumwell::test::disconnectSharedWindow());
    pump (800); // every state the unplug goes through
    EXPECT_FALSE (bar().getReloadButton().isVisible());
    EXPECT_FALSE (bar().getEjectButton().isVisible());
    ASSERT_TRUE (strumwell::test::connectSharedWindow());
}

TEST (NavBarWindowed, NoConnectionMessageWhereTheUserNeedsIt)
{
    struct Case
    {
        const char* name;
        bool connected, news;
        ServerStatus status;
        bool shown;
    };
    // The message depends on three things. Offline without a device shows it on either page,
    // offline with a device only on News. Online and Failed never show it, even on News.
    const Case cases[] = {
        { "offline, no device", false, false, ServerStatus::Offline, true },
        { "offline, no device, News", false, true, ServerStatus::Offline, true },
        { "online, no device", false, false, ServerStatus::Online, false },
        { "failed, no device", false, false, ServerStatus::Failed, false },
        { "offline, connected", true, false, ServerStatus::Offline, false },
        { "offline, connected, News", true, true, ServerStatus::Offline, true },
        { "online, connected, News", true, true, ServerStatus::Online, false },
        { "failed, connected, News", true, true, ServerStatus::Failed, false },
    };
    // The rows are run in two groups, so the device changes its connection once per group and not
    // once per row.
    for (const bool connected : { false, true })
    {
        ASSERT_TRUE (connected ? strumwell::test::connectSharedWindow() : strumwell::test::disconnectSharedWindow());
        pump (800); // the state reactions, which close dialogs, are over
        for (const auto& c : cases)
        {
            if (c.connected != connected)
                continue;
            SCOPED_TRACE (c.name);
            bar().selectPage (c.news ? NavBarComponent::newsPage : NavBarComponent::effectPage, true);
            // Closed after the page switch, so that the count below contains only what
            // showNoConnection opens.
            closeAll();
            bar().showNoConnection (c.status);
            EXPECT_EQ (shownWithText (noConnection), c.shown ? 1 : 0);
            // Only Online gives the online picture. A failed fetch therefore shows the offline
            // picture although no message appears.
            EXPECT_EQ (bar().getConnectionPicture().getImage(),
                       Pictures::get (c.status == ServerStatus::Online ? "connectionOnline" : "connectionOffline"));
            if (c.shown && ! connected && ! c.news)
                strumwell::test::saveSharedWindowPicture ("navbar-no-connection");
        }
    }
    closeAll();
    bar().selectPage (NavBarComponent::effectPage, true);
    bar().showNoConnection();
}

TEST (NavBarWindowed, ApplicationNoticeOncePerNewerServerVersion)
{
    auto& fixture = strumwell::test::UiTestEnvironment::server();
    // Puts one version into the server's application list and makes the program read it. The
    // version is pasted into the JSON as it stands, so it must not contain quotes.
    const auto serve = [&] (const std::string& version) {
        fixture.setBody (appVersionPath, R"({"apps":[{"appName":"Quenlark","appVersionMac":")" + version
                                             + R"(","appVersionWin":"0"}]})");
        return fetchAgain();
    };
    // Fixes the program's own version, so that the table does not depend on the build being
    // tested.
    bar().setApplicationVersion ("7.3.0.130");
    closeAll();

    setSetting (SettingsKeys::notifyNewApp, false);
    ASSERT_TRUE (serve ("9.0.0"));
    EXPECT_EQ (shownWithText (appNotice), 0) << "notifyNewApp off";
    setSetting (SettingsKeys::notifyNewApp, true);

    const std::pair<const char*, int> cases[] = {
        { "7.3.0.130", 0 }, { "7.3.0.99", 0 }, { "", 0 }, // the same, older, none
        { "7.3.1.0", 1 },   { "7.3.1.0", 0 },             // a second fetch does not repeat it
        { "7.4.0", 1 },
    };
    for (const auto& [version, shown] : cases)
    {
        SCOPED_TRACE (version);
        ASSERT_TRUE (serve (version));
        EXPECT_EQ (shownWithText (appNotice), shown);
        if (shown == 1)
            strumwell::test::saveSharedWindowPicture ("navbar-app-notice");
        // Needed between rows, because an alert left open would be counted for the next version
        // too.
        closeAll();
    }
    fixture.clearSwitches();
    // One more fetch, so that the program goes back to the fixture's own lists and later tests do
    // not see the versions served here.
    EXPECT_TRUE (fetchAgain());
    closeAll();
}

TEST (NavBarWindowed, FirmwareNoticeOncePerConnection)
{
    auto& fixture = strumwell::test::UiTestEnvironment::server();
    ASSERT_TRUE (strumwell::test::connectSharedWindow());
    closeAll();
    const auto firmware = SW::getInstance()->getFirmwareVersion();
    const auto deviceId = juce::String::toHexString ((juce::int64) SW::getInstance()->getDeviceId()).toUpperCase().toStdString();
    // The server lists a firmware one part newer than the device's.
    const auto serve = [&] (bool update) {
        // Appending ".1" to the device's own version always gives a newer one: 1.0 would become
        // 1.0.1. The test thus keeps working when the simulated firmware changes.
        fixture.setBody (modelVersionPath, R"({"models":[{"modelId":")" + deviceId + R"(","modelVersion":")" + firmware
                                               + R"(.1","update":)" + (update ? "true" : "false") + "}]}");
        return fetchAgain();
    };

    ASSERT_TRUE (serve (true));
    EXPECT_EQ (shownWithText (firmwareNotice), 0) << "the controller updates it itself";
    setSetting (SettingsKeys::notifyNewFirmware, false);
    ASSERT_TRUE (serve (false));
    EXPECT_EQ (shownWithText (firmwareNotice), 0) << "notifyNewFirmware off";
    setSetting (SettingsKeys::notifyNewFirmware, true);

    // The two fetches before this one showed nothing and must not have used up the one notice of
    // this connection.
    ASSERT_TRUE (serve (false));
    EXPECT_EQ (shownWithText (firmwareNotice), 1);
    strumwell::test::saveSharedWindowPicture ("navbar-firmware-notice");
    ASSERT_TRUE (serve (false));
    // The first alert is deliberately still open. A repeated notice would bring the count to 2, so
    // 1 means that the second fetch added nothing.
    EXPECT_EQ (shownWithText (firmwareNotice), 1) << "once per connection";
    closeAll();

    // The next connection tells again, once, though the device reports its versions twice.
    ASSERT_TRUE (strumwell::test::disconnectSharedWindow());
    strumwell::test::UiTestEnvironment::device().plug();
    ASSERT_TRUE (runMessageLoopUntil ([] { return SW::getInstance()->isConnected(); }, 30000));
    // Gives the second version report time to arrive; a notice for each report would then show as
    // 2.
    pump (500);
    EXPECT_EQ (shownWithText (firmwareNotice), 1);
    closeAll();
    fixture.clearSwitches();
    EXPECT_TRUE (fetchAgain());
    closeAll();
}

TEST (NavBarWindowed, TheEditorWaitsForEveryDeviceEffect)
{
    // The device lists a module of its own that it cannot send: the program lacks that effect.
    using strumwell::test::EffectListBuilder;
    auto& files = device().getFileSystem().store();
    // LOST.VD2 is listed in section 5 with the delay, but no module is stored for it here, so one
    // listed effect stays unavailable.
    const auto withMissing = EffectListBuilder()
                                 .section (4).record ({ "CHORUS.VD2", "2.0", 0x04000020 })
                                 .section (5).record ({ "DELAY.VD2", "1.01", 0x05000010 })
                                 .record ({ "LOST.VD2", "1.0", 0x050000F6 })
                                 .buildBytes();
    // Swaps the device's effect list between two connections. The list is replaced only after the
    // unplug, so the program reads the new one from the start when it connects; a failed unplug
    // returns false and leaves the list alone.
    const auto reconnectWith = [&] (const std::vector<uint8_t>& list) {
        if (SW::getInstance()->isConnected() && ! strumwell::test::disconnectSharedWindow())
            return false;
        files.store ("FLST_SEQ.VT2", list, 0);
        return strumwell::test::connectSharedWindow();
    };

    ASSERT_TRUE (strumwell::test::connectSharedWindow());
    // The Editor page is open before the list gets its gap, so the test sees both effects: the
    // page is left and its button is disabled.
    bar().selectPage (NavBarComponent::editorPage, true);
    ASSERT_TRUE (reconnectWith (withMissing));
    EXPECT_FALSE (SW::getInstance()->allDeviceEffectsAvailable());
    EXPECT_TRUE (runMessageLoopUntil ([] { return bar().getSelectedPage() == NavBarComponent::effectPage; }, 3000))
        << "the Editor page is left";
    EXPECT_FALSE (bar().getButton (NavBarComponent::editorPage).isEnabled());
    EXPECT_TRUE (bar().getButton (NavBarComponent::patchPage).isEnabled());
    strumwell::test::saveSharedWindowPicture ("navbar-effect-missing");

    // Checks that a complete list enables the button again, and at the same time restores the list
    // for the tests that follow.
    ASSERT_TRUE (reconnectWith (DemoEffectList::make()));
    EXPECT_TRUE (SW::getInstance()->allDeviceEffectsAvailable());
    EXPECT_TRUE (runMessageLoopUntil ([] { return bar().getButton (NavBarComponent::editorPage).isEnabled(); }, 3000));
    closeAll();
}

// Last: it turns the device into another model.
TEST (NavBarWindowed, EmulationMenuItemsKeepTheirModel)
{
    if (testDeviceId() != 0x6E001000)
        GTEST_SKIP() << "the emulating device only";
    ASSERT_TRUE (strumwell::test::connectSharedWindow());
    auto& server = ServerConnection::getInstance();
    const auto models = server.GetAvailableEmulations();
    // One model loses its picture below and drops out of the menu, so at least two are needed for
    // an item to remain.
    ASSERT_GE (models.size(), 2u);
    const auto* current = SW::getInstance()->findEmulatableModel (255);
    ASSERT_NE (current, nullptr);

    // The first model's picture is not cached: it gets no item, and the positions shift.
    const auto missing = Cache::GetFile (fileNameFromPath (models[0]->jpegImage), Cache::ContentType::AppData);
    juce::MemoryBlock kept;
    // The picture is held in memory and written back directly after the menu is built, with no
    // assertion in between that could end the test while the file is missing.
    ASSERT_TRUE (missing.loadFileAsData (kept));
    ASSERT_TRUE (missing.deleteFile());
    const auto built = NavBarComponent::buildEmulationMenu();
    missing.replaceWithData (kept.getData(), kept.getSize());
    std::vector<uint32_t> expected;
    // Starts at 1 because the first model has no item. From here on menu positions and positions
    // in the server's list differ by one.
    for (size_t i = 1; i < models.size(); ++i)
        expected.push_back (models[i]->modelId);
    EXPECT_EQ (built.modelIds, expected);
    int items = 0, ticked = 0;
    for (juce::PopupMenu::MenuItemIterator it (built.menu); it.next();)
    {
        ++items;
        const auto& item = it.getItem();
        // Items are numbered from 1 without gaps, since JUCE reports 0 for a dismissed menu. Item
        // n therefore belongs to modelIds[n - 1].
        EXPECT_EQ (item.itemID, items);
        EXPECT_TRUE (item.text.isEmpty());
        EXPECT_NE (item.image, nullptr);
        if (item.isTicked)
        {
            ++ticked;
            EXPECT_EQ (built.modelIds[(size_t) item.itemID - 1], current->modelId);
        }
    }
    EXPECT_EQ (items, (int) expected.size());
    // No tick at all is allowed too: the current model may be the one left out of the menu.
    EXPECT_LE (ticked, 1);

    // The menu as the user sees it, every picture cached.
    bar().getEmulationButton().triggerClick();
    pump (500);
    strumwell::test::saveSharedWindowPicture ("navbar-emulation-menu");
    // Returns true only if a menu was open, so this also proves that the click brought it up.
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    pump (200);

    // A model the server no longer offers: nothing happens. A dismissed menu neither.
    const auto changesBefore = device().getModelChange().changes().size();
    // The first call names a model id that is not in the server's list, the second passes 0, the
    // result of a dismissed menu.
    bar().emulationChosen (1, { 0x6E00ABCDu });
    bar().emulationChosen (0, built.modelIds);
    pump (300);
    EXPECT_EQ (device().getModelChange().changes().size(), changesBefore);

    // Item 1 is the second model of the list: the device becomes that very model.
    const auto chosen = built.modelIds[0];
    // Opens News first, so that the return to the Effect page, checked right after the choice and
    // before any loop runs, is a visible change.
    bar().selectPage (NavBarComponent::newsPage, true);
    bar().emulationChosen (1, built.modelIds);
    EXPECT_EQ (bar().getSelectedPage(), NavBarComponent::effectPage);
    // Must hold before back() is read, and it shows that the last entry was added by this choice.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return device().getModelChange().changes().size() > changesBefore; }, 60000));
    EXPECT_EQ (device().getModelChange().changes().back(), chosen);
    // The change is recorded before the device is ready again. Waiting for the maintenance to end
    // and the link to return keeps the test from finishing in the middle of it.
    runMessageLoopUntil ([] { return ! SW::getInstance()->isMaintenanceRunning() && SW::getInstance()->isConnected(); }, 60000);
    closeAll();
}
