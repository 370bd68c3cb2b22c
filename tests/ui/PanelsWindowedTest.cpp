/*
 * Opens the dialogs as real windows, checks their content, size and texts, saves a picture of each
 * and closes them again. What is open is found through JUCE's modal manager, one stack shared by
 * the whole process, so a test has to leave it empty or the next one could pick up the wrong
 * window. The three panels are opened from the shared window, while the update tests build their
 * own controller in Update. There the order is startServer, launch, start, so the dialog already
 * exists when the update begins to report to it.
 */
#include "SharedWindow.h"

#include "ui/panels/AboutComponent.h"
#include "ui/panels/DeviceSettingsComponent.h"
#include "ui/panels/SWUpdaterProgressComponent.h"
#include "ui/panels/SettingsComponent.h"
#include "app/shell/MainWindow.h"
#include "app/demo/ScreenshotTaker.h"
#include "UiTestEnvironment.h"
#include "controller/link/ConnectFixture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <set>

using strumwell::test::ConnectFixture;
using strumwell::test::runMessageLoopUntil;

namespace
{
juce::ModalComponentManager& modals()
{
    return *juce::ModalComponentManager::getInstance();
}

// Gives false if a modal component is still open after 3 seconds. A cancelled component leaves the
// count at once but is deleted from a later message, so a test that depends on the deletion has to
// wait for it separately.
bool noModals()
{
    return runMessageLoopUntil ([] { return modals().getNumModalComponents() == 0; }, 3000);
}

// Takes the frontmost modal component, index 0, and returns the content inside its dialog window.
// The result is null after 3 seconds without a modal component, for another kind of window or for
// content of another type, so callers assert on it before use. The window keeps the content, and
// the pointer is stale once the panel is closed.
template <typename Content>
Content* shownPanel()
{
    if (! runMessageLoopUntil ([] { return modals().getNumModalComponents() > 0; }, 3000))
        return nullptr;
    auto* window = dynamic_cast<juce::DialogWindow*> (modals().getModalComponent (0));
    return window == nullptr ? nullptr : dynamic_cast<Content*> (window->getContentComponent());
}

void savePicture (juce::Component& component, const char* name)
{
    // The condition is never true, so this runs the message loop for the full 300 ms and lets
    // pending layout and repaints finish first.
    runMessageLoopUntil ([] { return false; }, 300);
    ScreenshotTaker::writePng (component.createComponentSnapshot (component.getLocalBounds()),
                               juce::File (strumwell::test::UiTestEnvironment::screenshotFolder())
                                   .getChildFile (juce::String (name) + ".png"));
}

const std::string firmwarePath = "/archive/STRUMWELL/FirmwareUpdate/";
// The embedded fixture device (VX-20IR, firmware 1.60) is behind this list's version.
const std::string outdated = R"({"models":[{"modelId":"6E001900","modelVersion":"1.70","update":true}]})";

// The dialog on a controller of its own whose device is due for an update, over a link slow
// enough for the bar to be seen moving.
struct Update
{
    // Static because the constructor calls it while f is still being initialised.
    static strumwell::test::ControllerRig::Settings slowLink()
    {
        strumwell::test::ControllerRig::Settings settings;
        settings.device.link.modelled = true;
        // At this rate 100,000 bytes take 5 seconds, long enough for the polling loop to catch
        // several positions of the bar.
        settings.device.link.bytesPerSecond = 20000.0;
        return settings;
    }

    Update() : f (DeviceProfile::embeddedWithIr(), slowLink()) {}

    // The window deletes the dialog when it closes, so the returned pointer is good only until
    // then. Tests that wait across the closing hold a SafePointer instead.
    SWUpdaterProgressComponent* launch()
    {
        auto* dialog = new SWUpdaterProgressComponent (f.sw());
        window = SWUpdaterProgressComponent::launch (dialog);
        return dialog;
    }

    ConnectFixture f;
    // Becomes null when the window is deleted, which is how a test sees that OK closed it.
    juce::Component::SafePointer<juce::DialogWindow> window;
};
} // namespace

TEST (PanelsWindowed, TheRestartNoticeIsAnOpenInformationAlert)
{
    SettingsComponent::showRestartMessage();
    ASSERT_TRUE (runMessageLoopUntil ([] { return modals().getNumModalComponents() == 1; }, 3000));
    // A native message box would not be an AlertWindow, so the cast also proves that JUCE draws
    // this notice itself.
    auto* alert = dynamic_cast<juce::AlertWindow*> (modals().getModalComponent (0));
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), "Language");
    EXPECT_EQ (alert->getAlertType(), juce::MessageBoxIconType::InfoIcon);
    EXPECT_EQ (alert->getNumButtons(), 1);
    EXPECT_TRUE (alert->isShowing());
    savePicture (*alert, "restart-notice");
    modals().cancelAllModalComponents();
    EXPECT_TRUE (noModals());
}

TEST (PanelsWindowed, TheThreePanelsOpenFromTheMainContentAtTheirSizes)
{
    ASSERT_TRUE (strumwell::test::connectSharedWindow());
    auto& content = strumwell::test::sharedWindow().getContent();

    content.showPreferences();
    auto* preferences = shownPanel<SettingsComponent>();
    ASSERT_NE (preferences, nullptr);
    EXPECT_EQ (preferences->getBounds().getWidth(), 535);
    EXPECT_EQ (preferences->getBounds().getHeight(), 350);
    savePicture (*preferences->getTopLevelComponent(), "preferences");
    modals().cancelAllModalComponents();
    // Asserted, not just expected: a panel still open here could be taken for the next one by
    // shownPanel.
    ASSERT_TRUE (noModals());

    content.showAbout();
    auto* about = shownPanel<AboutComponent>();
    ASSERT_NE (about, nullptr);
    EXPECT_GE (about->getWidth(), 700);
    // Without a window manager the native frame's size is unknown and the content may be taller.
    EXPECT_GE (about->getHeight(), 400);
    // Measured from the bottom edge, so it holds for a taller content too: at height 400 the label
    // ends at 384.
    EXPECT_EQ (about->copyrightLabel.getBottom(), about->getHeight() - 16);
    EXPECT_TRUE (about->firmwareVersionLabel.getText().endsWith (SW::getInstance()->getFirmwareVersion()));
    savePicture (*about->getTopLevelComponent(), "about");
    modals().cancelAllModalComponents();
    ASSERT_TRUE (noModals());

    if (SW::getInstance()->getDeviceId() == 0x6E001000)
    {
        content.showDeviceSettings();
        auto* settings = shownPanel<DeviceSettingsComponent>();
        ASSERT_NE (settings, nullptr);
        EXPECT_EQ (settings->getWidth(), 535);
        EXPECT_EQ (settings->getHeight(), 475);
        savePicture (*settings->getTopLevelComponent(), "device-settings");
        modals().cancelAllModalComponents();
        ASSERT_TRUE (noModals());
    }
}

TEST (PanelsWindowed, AnUpdateRunsThroughTheDialogAndOkDisconnects)
{
    Update u;
    u.f.startServer (outdated);
    auto* dialog = u.launch();
    ASSERT_NE (u.window, nullptr);
    EXPECT_EQ (u.window->getName(), "Firmware Updater");
    EXPECT_EQ (dialog->getStatus(), "Downloading...");

    // Holds the distinct whole percentages seen while polling, so 0.456 is kept as 45 and a bar
    // that stands still adds nothing new.
    std::set<int> barSeen; // in percent
    juce::Component::SafePointer<SWUpdaterProgressComponent> watched (dialog);
    u.f.sw().start();
    // The SafePointer keeps the condition valid if the dialog goes away early: it then stays false
    // and the wait fails after 30 seconds.
    ASSERT_TRUE (runMessageLoopUntil (
        [&] {
            if (watched != nullptr && watched->getProgress() >= 0.0f && watched->getProgress() <= 1.0f)
                barSeen.insert ((int) (watched->getProgress() * 100.0f));
            return watched != nullptr && watched->getOkButton().isVisible();
        },
        30000));
    EXPECT_EQ (u.f.sw().getState(), DeviceState::UpgradingFirmware);
    EXPECT_EQ (dialog->getStatus(), "Complete! Please restart the device.");
    EXPECT_GE (barSeen.size(), 2u) << "the bar moved";
    // The set is sorted, so rbegin is the highest percentage seen.
    EXPECT_LE (*barSeen.rbegin(), 90);
    savePicture (*u.window, "updater-complete");

    // The device is not Connected while it updates, so the disconnect leaves its modes alone
    // and only closes the link.
    dialog->getOkButton().triggerClick();
    // triggerClick only posts the click, so the message loop has to run before the dialog can
    // close.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return u.window == nullptr; }, 5000)) << "OK closes the dialog";
    EXPECT_EQ (u.f.sw().getState(), DeviceState::Disconnected);
    EXPECT_FALSE (u.f.sw().isConnected());
    EXPECT_TRUE (noModals());
}

TEST (PanelsWindowed, AMissingFirmwareArchiveEndsInTheErrorText)
{
    Update u;
    u.f.rig.fixtureServer().setNotFound (firmwarePath + "VX-20IR.zip");
    u.f.startServer (outdated);
    auto* dialog = u.launch();
    juce::Component::SafePointer<SWUpdaterProgressComponent> watched (dialog);
    u.f.sw().start();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return watched != nullptr && watched->getOkButton().isVisible(); }, 20000));
    EXPECT_EQ (dialog->getStatus(), "Error updating device firmware.");
    savePicture (*u.window, "updater-error");
    modals().cancelAllModalComponents(); // Escape's way: the device stays attached
    EXPECT_TRUE (noModals());
    EXPECT_TRUE (runMessageLoopUntil ([&] { return watched == nullptr; }, 3000)) << "the window deleted the dialog";
    // Cancelling differs from pressing OK, which leaves the controller Disconnected in the test
    // above.
    EXPECT_EQ (u.f.sw().getState(), DeviceState::UpgradingFirmware);
}
