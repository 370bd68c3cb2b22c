/*
 * Checks the main content component without a device: the text and size of the upgrade report, the
 * command table, page switching, the loading spinner and the opening of documents. Most tests
 * build their own component, but the SW controller and the user settings are shared by the whole
 * process, so a test that changes them puts them back at the end. Reactions to the controller come
 * through the message loop, which the tests pump by hand. One test destroys the component while
 * other threads are still sending notifications.
 */
#include "app/shell/AppCommand.h"
#include "ui/DocumentLauncher.h"
#include "app/shell/MainContentComponent.h"
#include "controller/core/SW.h"
#include "protocol/support/ApplicationProperties.h"
#include "protocol/support/Constants.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using strumwell::test::runMessageLoopUntil;

TEST (MainContent, UpgradeReportListsUpToTenEffectsAndCountsMore)
{
    // The height is 44 + 40 for each listed effect, but at least 124: 3 effects give 164 and 10
    // give 444, while 1 would give 84 and is raised to 124. With none, or more than 10, a single
    // summary line takes the place of the list and the height stays at 124.
    const std::pair<int, int> cases[] = { { 0, 124 }, { 1, 124 }, { 2, 124 }, { 3, 164 }, { 10, 444 }, { 11, 124 } };
    for (const auto& [n, height] : cases)
    {
        std::vector<StrumwellDeviceDelegate::UpgradedEffect> effects;
        for (int i = 0; i < n; ++i)
            effects.emplace_back ("Fx" + std::to_string (i), "1.0" + std::to_string (i), "2.0");
        const auto [text, h] = MainContentComponent::upgradeReport (effects);
        EXPECT_EQ (h, height) << n;
        if (n == 0 || n > 10)
            EXPECT_EQ (text, juce::String (n) + " Effects were successfully updated.");
        else
        {
            EXPECT_TRUE (text.startsWith ("Fx0: version 1.00 to 2.0\n\n")) << text;
            EXPECT_TRUE (text.endsWith ("\n\n"));
            // Each effect ends in two line breaks, so n effects split into 2n + 1 pieces, the
            // empty ones included: 7 for 3 effects.
            EXPECT_EQ (juce::StringArray::fromTokens (text, "\n", "").size(), 2 * n + 1);
        }
    }
}

TEST (MainContent, UpdateHistoryIsOnTheArchiveOriginOverPlainHttp)
{
    // Read when the test runs, so the expected address follows the environment. The rest of the
    // path is compared letter for letter, and the language "ja" maps to the ending JP.
    const auto origin = juce::String (juce::SystemStats::getEnvironmentVariable ("STRUMWELL_ARCHIVE_URL", {}));
    EXPECT_EQ (MainContentComponent::updateHistoryAddress ("en"),
               origin + "/archive/STRUMWELL/EffectUpateHistory/Effect_Update_History_EN.pdf");
    EXPECT_EQ (MainContentComponent::updateHistoryAddress ("ja"),
               origin + "/archive/STRUMWELL/EffectUpateHistory/Effect_Update_History_JP.pdf");
}

TEST (MainContent, CommandsAndTheirStateWithoutADevice)
{
    MainContentComponent content;
    juce::Array<juce::CommandID> commands;
    content.getAllCommands (commands);
    // The extra parentheses keep the macro from splitting the list at its commas. The order of the
    // commands counts as well.
    EXPECT_EQ (commands, (juce::Array<juce::CommandID> { 0x2100, 0x2101, 0x2102, 0x2103, 0x2104, 0x2105, 0x3100 }));

    struct Expected
    {
        juce::CommandID id;
        const char* name;
        juce::juce_wchar key; // 0: none
        bool active;
    };
    const Expected table[] = {
        { 0x2100, "About", 0, true },
        { 0x2101, "Preferences...", ',', true },
        { 0x2102, "VEXO Strumwell Manual", 'h', true },
        { 0x2103, "Device Settings...", 0, false },
        { 0x2104, "Update History", 0, true },
        { 0x2105, "ALL Initialize...", 0, false },
        { 0x3100, "Undo", 'z', false },
    };
    for (const auto& e : table)
    {
        juce::ApplicationCommandInfo info (e.id);
        content.getCommandInfo (e.id, info);
        EXPECT_EQ (info.shortName, e.name);
        EXPECT_EQ (info.categoryName, "General");
        // The three commands that are inactive here, 0x2103, 0x2105 and 0x3100, are so because no
        // device is connected.
        EXPECT_EQ ((info.flags & juce::ApplicationCommandInfo::isDisabled) == 0, e.active) << e.name;
        if (e.key == 0)
            EXPECT_TRUE (info.defaultKeypresses.isEmpty()) << e.name;
        else
            EXPECT_EQ (info.defaultKeypresses[0], juce::KeyPress (e.key, juce::ModifierKeys::commandModifier, 0));
    }
    // One past the last id of the 0x21 group: an unknown command must be refused, so that JUCE can
    // offer it to another target.
    EXPECT_FALSE (content.perform (juce::ApplicationCommandTarget::InvocationInfo (0x2106)));
    EXPECT_EQ (content.getShownPage(), &content.getEffectPage());
    EXPECT_EQ (content.getLocalBounds(), juce::Rectangle<int> (1280, 700));
}

TEST (MainContent, PagesSwitchWithoutControllerCallsWhileOffline)
{
    MainContentComponent content;
    auto& bar = content.getNavBar();
    // Ends on the effect page, which is also the page shown at the start, so the last step proves
    // the way back.
    for (const auto page : { NavBarComponent::editorPage, NavBarComponent::patchPage, NavBarComponent::newsPage,
                             NavBarComponent::irPage, NavBarComponent::effectPage })
    {
        bar.selectPage (page, true);
        // The page left behind must be removed from the component, since a page that was merely
        // hidden would still be counted.
        EXPECT_EQ (content.getNumChildComponents(), 2) << "the bar and exactly one page";
    }
    EXPECT_EQ (content.getShownPage(), &content.getEffectPage());
    // The editor page was visited in the loop, yet without a device this must not have led to any
    // selection or clear call.
    EXPECT_EQ (content.getEditorPage().getSelectionCalls(), 0);
    EXPECT_EQ (content.getEditorPage().getClearCalls(), 0);
    EXPECT_FALSE (SW::getInstance()->isInEditor());
}

TEST (MainContent, LoadingPlacesTheSpinnerAndOtherStatesRemoveIt)
{
    MainContentComponent content;
    content.setSize (1140, 640);
    auto* sw = SW::getInstance();
    // A controller stopped by an earlier content in this process stores states but announces
    // none: tell the content directly too (the reaction skips a state it has handled).
    sw->setState (DeviceState::Loading);
    content.deviceStateChanged();
    // The content is never put on the desktop, so isShowing stays false here and the parent check
    // is what ends the wait.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return content.getLoadingIndicator().isShowing()
                                                   || content.getLoadingIndicator().getParentComponent() == &content; }));
    // y is (640 - 100) / 2 = 270, centred in the height; x is not centred in the 1140 px width.
    EXPECT_EQ (content.getLoadingIndicator().getBounds(), juce::Rectangle<int> (105, 270, 100, 100));
    EXPECT_TRUE (content.getLoadingIndicator().isTimerRunning());

    sw->setState (DeviceState::Offline);
    content.deviceStateChanged();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return content.getLoadingIndicator().getParentComponent() == nullptr; }));
    EXPECT_FALSE (content.getLoadingIndicator().isTimerRunning());
}

TEST (MainContent, DestroyedWhileNotificationsStream)
{
    std::atomic<bool> direct { true }, streaming { true };
    auto content = std::make_unique<MainContentComponent>();
    // The notifier thread uses this plain pointer, so it is valid only until content.reset().
    auto* raw = content.get();
    std::thread notifier ([&] {
        while (direct)
        {
            raw->effectListChanged();
            raw->storageFull (1);
            raw->deviceStateChanged();
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });
    // Through the controller, as the device does: these go on while the content goes.
    std::thread states ([&] {
        for (int i = 0; streaming; ++i)
        {
            SW::getInstance()->setState (i % 2 == 0 ? DeviceState::Loading : DeviceState::Offline);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });
    // The condition is never true, so the loop runs for the full 200 ms while both threads send.
    runMessageLoopUntil ([] { return false; }, 200);
    direct = false; // a direct caller must stop first; the controller's removal waits for its own
    notifier.join();
    content.reset();
    // Runs messages that were queued before the content went; they must not touch the destroyed
    // component.
    runMessageLoopUntil ([] { return false; }, 200);
    streaming = false;
    states.join();
    runMessageLoopUntil ([] { return false; }, 200);
    // The thread may have stopped on Loading, so the shared controller is put back to Offline for
    // later tests.
    SW::getInstance()->setState (DeviceState::Offline);
    runMessageLoopUntil ([] { return false; }, 100);
}

TEST (MainContent, UpdateHistoryOpensTheDocumentOfTheLanguageAndManualNothingWithoutAGuide)
{
    juce::StringArray opened;
    // Replaces the process-wide opener with one that only records the target, so nothing is really
    // opened. The previous one is kept and installed again after the content is gone.
    const auto previous = DocumentLauncher::install ([&] (const juce::String& target) { opened.add (target); });
    {
        MainContentComponent content;
        const juce::ApplicationCommandTarget::InvocationInfo updateHistory (AppCommand::updateHistory);
        EXPECT_TRUE (content.perform (updateHistory));
        // The language is read when the command runs, so the same component must open the other
        // document from now on. The first call relies on the setting being English at the start,
        // which is why it is set back to "en" below.
        getApplicationProperties().getUserSettings()->setValue (SettingsKeys::language, "ja");
        EXPECT_TRUE (content.perform (updateHistory));
        // Manual still returns true, meaning the command was handled, although nothing is opened.
        EXPECT_TRUE (content.perform (juce::ApplicationCommandTarget::InvocationInfo (AppCommand::manual)));
        getApplicationProperties().getUserSettings()->setValue (SettingsKeys::language, "en");
    }
    DocumentLauncher::install (previous);
    juce::StringArray expected;
    expected.add (MainContentComponent::updateHistoryAddress ("en"));
    expected.add (MainContentComponent::updateHistoryAddress ("ja"));
    // Compares the whole list in order, so an extra target from Manual would fail here.
    EXPECT_EQ (opened, expected)
        << "no reference guide ships, so Manual opens nothing";
}
