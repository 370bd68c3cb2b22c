/*
 * Drives the one shared main window through real JUCE message loops, with a simulated device on
 * the other side, and compares menus, page switches, undo and dialogs with fixed expectations.
 * Window, device and the SW instance outlive a single test, so what one test leaves behind is the
 * next one's starting point; several therefore end by reconnecting, clearing or resizing. Dialogs
 * and device traffic arrive through posted messages: a check for something waits with a time
 * limit, and a check for nothing first lets the loop run for a fixed time. Which branch is
 * expected depends on the model named in the environment.
 */
#include "SharedWindow.h"
#include "UiTestEnvironment.h"

#include "app/shell/AppCommand.h"
#include "app/shell/MainWindow.h"
#include "app/demo/SimulatedDevicePlug.h"
#include "ui/widgets/SWDialogComponent.h"
#include "ui/widgets/UndoManager.h"
#include "controller/core/SW.h"
#include "sim/SimulatedDevice.h"
#include "sim/maintenance/DeviceFactoryReset.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <thread>

using strumwell::test::runMessageLoopUntil;
using strumwell::test::sharedWindow;

namespace
{
// Flattens a menu into its command ids in display order, with 0 standing for a separator, so one
// comparison covers entries, order and grouping.
std::vector<int> menuCommands (int index)
{
    std::vector<int> ids;
    auto menu = sharedWindow().getMenuForIndex (index, {});
    // The iterator walks the items of the menu it is given, so the menu has to be a named local
    // that lives as long as the loop.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        ids.push_back (it.getItem().isSeparator ? 0 : it.getItem().itemID);
    return ids;
}

int modalCount()
{
    return juce::ModalComponentManager::getInstance()->getNumModalComponents();
}

// Runs the loop for up to 3 s and returns false if something modal is still up by then.
bool noModals()
{
    return runMessageLoopUntil ([] { return modalCount() == 0; }, 3000);
}

// The message dialog shown now, if any.
SWDialogComponent* shownMessage()
{
    if (modalCount() == 0)
        return nullptr;
    // Index 0 is the frontmost modal component. With several open only that one is looked at, and
    // an AlertWindow there gives null because it is not a DialogWindow.
    auto* window = dynamic_cast<juce::DialogWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
    return window == nullptr ? nullptr : dynamic_cast<SWDialogComponent*> (window->getContentComponent());
}

void closeAll()
{
    // Cancelling ends each modal state with result 0, the same as a dismissed dialog. The outcome
    // of the wait is ignored, so a test that cares has to check noModals itself.
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    noModals();
}

MainContentComponent& content()
{
    return sharedWindow().getContent();
}

bool emulatingDevice()
{
    // The variable is read as hexadecimal and defaults to the emulating model, so a run without it
    // takes the emulating branches; 6E001900, for instance, gives false.
    return juce::SystemStats::getEnvironmentVariable ("STRUMWELL_TEST_DEVICE", "6E001000").getHexValue64() == 0x6E001000;
}

// Keeps a reference to the int it changes, so that int must outlive the undo history holding the
// action. The old value is taken on construction, not in perform, so a redo cannot overwrite it.
struct SetValue : juce::UndoableAction
{
    SetValue (int& t, int v) : target (t), value (v), old (t) {}
    bool perform() override { target = value; return true; }
    bool undo() override { target = old; return true; }
    int& target;
    int value, old;
};
} // namespace

TEST (MainWindowWindowed, WithoutADeviceTheMenusHoldTheFixedEntries)
{
    // Nothing here disconnects a device, so the expectations count on none being connected when
    // this test starts.
    auto& window = sharedWindow();
    EXPECT_EQ (window.getMenuBarNames(), juce::StringArray ({ "Edit", "Help" }));
    EXPECT_EQ (menuCommands (0), (std::vector<int> { AppCommand::undo, 0, AppCommand::preferences }));
    EXPECT_EQ (menuCommands (1), (std::vector<int> { AppCommand::manual, AppCommand::updateHistory, 0, AppCommand::about }));
    // Only indices 0 and 1 have a menu bar name; an index past them has to give an empty menu.
    EXPECT_TRUE (menuCommands (2).empty());
    EXPECT_EQ (window.getContentComponent()->getLocalBounds(), juce::Rectangle<int> (1280, 700));

    // The limits hold for the content, below our title bar and menu bar.
    window.setBoundsConstrained ({ 0, 0, 200, 200 });
    EXPECT_EQ (window.getContentComponent()->getWidth(), 1140);
    EXPECT_EQ (window.getContentComponent()->getHeight(), 640);
    EXPECT_GT (window.getHeight(), 640 + 40) << "title bar and menu bar on top";
    // Puts the shared window back to its starting size, which later tests rely on. The second call
    // passes the size the window now has, so it only moves it to the centre.
    window.setContentComponentSize (1280, 700);
    window.centreWithSize (window.getWidth(), window.getHeight());
    strumwell::test::saveSharedWindowPicture ("window-no-device");
}

TEST (MainWindowWindowed, ConnectsAndTheEditMenuFollowsTheDevice)
{
    ASSERT_TRUE (strumwell::test::connectSharedWindow());
    strumwell::test::saveSharedWindowPicture (emulatingDevice() ? "window-connected" : "window-connected-ordinary");
    if (emulatingDevice())
        EXPECT_EQ (menuCommands (0), (std::vector<int> { AppCommand::undo, AppCommand::deviceSettings,
                                                          AppCommand::allInitialize, 0, AppCommand::preferences }));
    else
        EXPECT_EQ (menuCommands (0), (std::vector<int> { AppCommand::undo, 0, AppCommand::preferences }));

    auto& commands = getApplicationCommandManager();
    for (const auto id : { AppCommand::deviceSettings, AppCommand::allInitialize })
    {
        // A new info has no flags set, which means enabled, so the command counts as disabled only
        // if the content marks it so. Asking the content directly shows that the entry is really
        // switched off and not merely left out of the menu.
        juce::ApplicationCommandInfo info (id);
        content().getCommandInfo (id, info);
        EXPECT_EQ ((info.flags & juce::ApplicationCommandInfo::isDisabled) == 0, emulatingDevice());
    }
    (void) commands;
}

TEST (MainWindowWindowedMenus, TheEditMenuOfTheConnectedModel)
{
    ASSERT_TRUE (strumwell::test::connectSharedWindow());
    const bool emulating = emulatingDevice();
    // Counting the ids instead of comparing the whole menu also catches an entry that was added
    // twice.
    const auto edit = menuCommands (0);
    EXPECT_EQ (std::count (edit.begin(), edit.end(), (int) AppCommand::deviceSettings), emulating ? 1 : 0);
    EXPECT_EQ (std::count (edit.begin(), edit.end(), (int) AppCommand::allInitialize), emulating ? 1 : 0);
}

// Also run against the embedded model (6E001900), whose screen changes are the ones sent.
TEST (MainWindowWindowedPages, PageSwitchesTellTheDeviceOnlyWhileConnected)
{
    ASSERT_TRUE (strumwell::test::connectSharedWindow());
    auto& device = strumwell::test::UiTestEnvironment::device().getDevice();
    auto& bar = content().getNavBar();
    auto& editor = content().getEditorPage();
    const bool embedded = SW::getInstance()->isEmbedded();
    // Starts away from the Editor page, so that the first measured switch is a real change.
    bar.selectPage (NavBarComponent::effectPage, true);

    // The commands the device received during one switch: Enter Async (0x52), Exit Async (0x53).
    struct Sent
    {
        int enterAsync = 0, exitAsync = 0, all = 0;
    };
    // Performs one page switch and counts what the device received because of it. The first pause
    // lets traffic from earlier steps reach the log before its length is noted; the second gives
    // the messages of this switch time to arrive. Only entries from that length on are counted.
    const auto switchTo = [&] (NavBarComponent::Page page) {
        runMessageLoopUntil ([] { return false; }, 100);
        const auto from = device.getLog().size();
        bar.selectPage (page, true);
        runMessageLoopUntil ([] { return false; }, 200);
        Sent sent;
        const auto log = device.getLog();
        for (size_t i = from; i < log.size(); ++i)
        {
            if (log[i].fromDevice)
                continue;
            // Counts every message to the device whatever its key, which lets the ejected case
            // below demand complete silence.
            ++sent.all;
            // The length test comes first because key[2] may only be read in a key of three bytes.
            if (log[i].key.size() == 3 && log[i].key[2] == 0x52)
                ++sent.enterAsync;
            if (log[i].key.size() == 3 && log[i].key[2] == 0x53)
                ++sent.exitAsync;
        }
        return sent;
    };

    // The page object is shared with earlier tests, so its call counters are compared with these
    // starting values and not with zero.
    const int selections = editor.getSelectionCalls();
    const int clears = editor.getClearCalls();
    const auto toEditor = switchTo (NavBarComponent::editorPage);
    EXPECT_EQ (content().getShownPage(), &editor);
    EXPECT_TRUE (SW::getInstance()->isInEditor());
    EXPECT_EQ (toEditor.exitAsync, 1) << "EnterEditorPage";
    EXPECT_EQ (toEditor.enterAsync, 0);
    EXPECT_EQ (editor.getSelectionCalls(), selections + 1);
    strumwell::test::saveSharedWindowPicture ("window-editor");

    // Effect, Patch and IR are screens 8, 9 and 11: an embedded device hears of them (Enter
    // Async), another one does not. Leaving the editor gives an ordinary device its async mode back.
    int expectedClears = clears;
    // Neighbours in this list differ, so each step really changes the page. Effect comes twice,
    // reached once from Patch and once from News.
    for (const auto page : { NavBarComponent::patchPage, NavBarComponent::effectPage, NavBarComponent::irPage, NavBarComponent::newsPage,
                             NavBarComponent::effectPage })
    {
        SCOPED_TRACE (page);
        const auto sent = switchTo (page);
        EXPECT_FALSE (SW::getInstance()->isInEditor());
        EXPECT_EQ (editor.getClearCalls(), ++expectedClears) << "LeaveEditorPage on every non-Editor switch";
        const bool screenChange = page != NavBarComponent::newsPage;
        // An embedded device gets one message for Patch, Effect, IR and Effect and none for News,
        // four in all. Any other device gets one for each of the five steps, News included.
        EXPECT_EQ (sent.enterAsync, embedded ? (screenChange ? 1 : 0) : 1);
        EXPECT_EQ (sent.exitAsync, 0);
    }
    EXPECT_EQ (editor.getSelectionCalls(), selections + 1);

    // Ejected, the device stays plugged and hears nothing of any switch.
    bar.getEjectButton().triggerClick();
    // triggerClick only posts the click, so the state has to be awaited; switching pages earlier
    // could still produce traffic.
    ASSERT_TRUE (runMessageLoopUntil ([] { return SW::getInstance()->getState() == DeviceState::Disconnected; }, 10000));
    for (const auto page : { NavBarComponent::editorPage, NavBarComponent::patchPage, NavBarComponent::irPage, NavBarComponent::newsPage,
                             NavBarComponent::effectPage })
    {
        SCOPED_TRACE (page);
        EXPECT_EQ (switchTo (page).all, 0);
    }
    // The Editor page was among the switches just made, yet neither counter moved: without a
    // connection the editor is not told either.
    EXPECT_EQ (editor.getSelectionCalls(), selections + 1);
    EXPECT_EQ (editor.getClearCalls(), expectedClears);
    // Reconnects and gives dialogs time to close, so that the next test finds a connected window.
    bar.getReloadButton().triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([] { return SW::getInstance()->isConnected(); }, 30000));
    runMessageLoopUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }, 3000);
}

TEST (MainWindowWindowed, UndoAndItsShortcutOnlyWhileEnabled)
{
    ASSERT_TRUE (strumwell::test::connectSharedWindow());
    auto& undo = getUndoManager();
    // With older transactions gone, the one added below is the only thing a single Ctrl+Z can
    // undo.
    undo.clearUndoHistory();
    int value = 0;
    undo.beginNewTransaction();
    // The undo manager takes ownership of the action and performs it at once, so value is 5 from
    // here on.
    undo.perform (new SetValue (value, 5));

    const juce::KeyPress ctrlZ ('z', juce::ModifierKeys::commandModifier, 0);
    auto& window = sharedWindow();
    content().getNavBar().selectPage (NavBarComponent::effectPage, true);
    // The key goes to the window and straight to the command key mappings, so neither route may
    // undo. The pause after it gives a posted command time to run; without it the value would
    // still be 5 even if Undo were enabled.
    window.keyPressed (ctrlZ);
    for (auto* listener : { (juce::KeyListener*) getApplicationCommandManager().getKeyMappings() })
        listener->keyPressed (ctrlZ, &window);
    runMessageLoopUntil ([] { return false; }, 100);
    EXPECT_EQ (value, 5) << "Undo is disabled off the Patch page";

    content().getNavBar().selectPage (NavBarComponent::patchPage, true);
    getApplicationCommandManager().getKeyMappings()->keyPressed (ctrlZ, &window);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return value == 0; }, 2000)) << "Ctrl+Z undoes on the Patch page";
    content().getNavBar().selectPage (NavBarComponent::effectPage, true);
    // Necessary before returning: the history may still hold the action that refers to the local
    // value.
    undo.clearUndoHistory();
}

TEST (MainWindowWindowed, MessagesReplaceEachOtherAndComeFromAnyThread)
{
    ASSERT_TRUE (strumwell::test::connectSharedWindow());
    // The upgrade report's heights.
    const std::pair<int, int> reports[] = { { 0, 124 }, { 1, 124 }, { 3, 164 }, { 10, 444 }, { 11, 124 } };
    for (const auto& [n, height] : reports)
    {
        std::vector<StrumwellDeviceDelegate::UpgradedEffect> effects (
            (size_t) n, StrumwellDeviceDelegate::UpgradedEffect { "Drive", "1.00", "1.10" });
        // The join blocks the message thread, so the call has to return without waiting for that
        // thread or the test would hang. It also keeps the captured vector alive for the whole
        // call.
        std::thread notifier ([&] { content().effectsUpgraded (effects); });
        notifier.join();
        const auto expected = MainContentComponent::upgradeReport (effects).first;
        // Waits for the exact text and not just for a dialog, because the message of the previous
        // round is still open when the new one is posted.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return shownMessage() != nullptr && shownMessage()->getMessage() == expected; }, 3000)) << n;
        EXPECT_TRUE (runMessageLoopUntil ([] { return modalCount() == 1; }, 3000)) << "the previous one was dismissed";
        EXPECT_EQ (shownMessage()->getHeight(), height) << n;
        EXPECT_EQ (shownMessage()->getWidth(), 352);
        if (n == 3)
            strumwell::test::saveSharedWindowPicture ("message-upgrade-3");
    }
    closeAll();

    content().storageFull (1);
    // An unwanted dialog would only come up through the loop, so it gets 200 ms to appear before
    // the count is checked.
    runMessageLoopUntil ([] { return false; }, 200);
    EXPECT_EQ (modalCount(), 0) << "only the effect storage is reported";
    std::thread full ([] { content().storageFull (0); });
    full.join();
    ASSERT_TRUE (runMessageLoopUntil ([] {
        return shownMessage() != nullptr && shownMessage()->getMessage().startsWith ("The effect storage space on the device is full.");
    }, 3000));
    strumwell::test::saveSharedWindowPicture ("message-storage-full");
    closeAll();

    // The patch memory kept before an emulation change without backup, or not kept.
    const std::string kept = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                                 .getChildFile ("VEXO Strumwell/TRX-5PatchBackup/cache/_Emulation_Backup_VX-20IR_before_20261227_09_30")
                                 .getFullPathName()
                                 .toStdString();
    for (const bool saved : { true, false })
    {
        std::thread notifier ([&] { content().patchMemoryKept (kept, saved); });
        notifier.join();
        ASSERT_TRUE (runMessageLoopUntil ([&] {
            // For saved = true the phrase must be absent, for false it must be present. The second
            // round therefore cannot be satisfied by the first round's message, which contains the
            // same path.
            return shownMessage() != nullptr && shownMessage()->getMessage().contains (juce::String (kept))
                   && shownMessage()->getMessage().contains ("not replaced") != saved;
        }, 3000)) << saved;
        EXPECT_EQ (shownMessage()->getHeight(), 184);
        strumwell::test::saveSharedWindowPicture (saved ? "message-memory-kept" : "message-memory-not-kept");
    }
    closeAll();

    // What the user hears of a lost effect list, one message per outcome.
    for (const int outcome : { 0, 1, 2 })
    {
        std::thread told ([outcome] { content().effectListRecovered (outcome); });
        told.join();
        ASSERT_TRUE (runMessageLoopUntil ([] { return shownMessage() != nullptr && shownMessage()->getMessage().contains ("effect list"); }, 3000)) << outcome;
        EXPECT_EQ (shownMessage()->getWidth(), 352);
        if (outcome == 1)
            strumwell::test::saveSharedWindowPicture ("message-effect-list-not-restored");
        // Closed in every round because the wait only looks for "effect list", which the previous
        // outcome's message would satisfy too.
        closeAll();
    }
    content().effectListRecovered (7);
    runMessageLoopUntil ([] { return false; }, 200);
    EXPECT_EQ (modalCount(), 0) << "an outcome it does not know is not shown";

    // The wait dialog of an effect upgrade goes when the link settles, whatever ends it.
    auto* sw = SW::getInstance();
    for (const auto end : { DeviceState::Connected, DeviceState::Error })
    {
        // The state is set by hand and no upgrade runs, so the dialog can only be following the
        // state changes.
        sw->setState (DeviceState::UpgradingFx);
        ASSERT_TRUE (runMessageLoopUntil ([] { return shownMessage() != nullptr && shownMessage()->getMessage() == "Updating Effects..."; }, 3000));
        EXPECT_EQ (shownMessage()->getNumChildComponents(), 0) << "no buttons";
        if (end == DeviceState::Connected)
            strumwell::test::saveSharedWindowPicture ("updating-effects");
        sw->setState (end);
        EXPECT_TRUE (noModals()) << (int) end;
    }
    // The last round left the state at Error although the device never went away. This puts it
    // back, and the pause lets the reactions finish before the next test.
    sw->setState (DeviceState::Connected);
    runMessageLoopUntil ([] { return false; }, 200);
}

TEST (MainWindowWindowed, UnplugClosesPreferencesAndAnAlert)
{
    ASSERT_TRUE (strumwell::test::connectSharedWindow());
    content().invoke (juce::ApplicationCommandTarget::InvocationInfo (AppCommand::preferences), false);
    EXPECT_TRUE (runMessageLoopUntil ([] { return modalCount() == 1; }, 3000)) << "Preferences " << modalCount();
    // Opens a second modal window of another kind on top of Preferences, so the unplug has to
    // close both a dialog and a plain alert.
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::NoIcon, "Alert", "An alert");
    ASSERT_TRUE (runMessageLoopUntil ([] { return modalCount() == 2; }, 3000)) << modalCount();
    strumwell::test::saveSharedWindowPicture ("preferences-and-alert");

    ASSERT_TRUE (strumwell::test::disconnectSharedWindow());
    EXPECT_TRUE (noModals()) << "the Disconnected reaction dismisses every dialog";
    strumwell::test::saveSharedWindowPicture ("window-unplugged");
    EXPECT_EQ (menuCommands (0), (std::vector<int> { AppCommand::undo, 0, AppCommand::preferences }));
    // Leaves the shared window connected again.
    ASSERT_TRUE (strumwell::test::connectSharedWindow());
}

TEST (MainWindowWindowed, AllInitializeAsksFirstAndOnlyOkReachesTheDevice)
{
    if (! emulatingDevice())
        GTEST_SKIP() << "only the emulating device offers it";
    ASSERT_TRUE (strumwell::test::connectSharedWindow());
    auto& device = strumwell::test::UiTestEnvironment::device().getDevice();
    // The device is shared, so resets are compared with this count and not with zero.
    const int resets = device.getFactoryReset().resets();

    // The question is a synchronous alert: answer it from inside its own modal loop.
    const auto answer = [] (int result) {
        juce::Timer::callAfterDelay (300, [result] {
            if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0)))
                alert->exitModalState (result);
        });
    };
    answer (0);
    content().invoke (juce::ApplicationCommandTarget::InvocationInfo (AppCommand::allInitialize), false);
    // Gives a reset sent by mistake time to reach the device before the count is compared.
    runMessageLoopUntil ([] { return false; }, 500);
    EXPECT_EQ (device.getFactoryReset().resets(), resets) << "Cancel sends nothing";
    EXPECT_TRUE (SW::getInstance()->isConnected());

    answer (1);
    content().invoke (juce::ApplicationCommandTarget::InvocationInfo (AppCommand::allInitialize), false);
    // The reset is awaited before the connection, since the link may still count as connected
    // before the reset has begun and the second wait would then end at once.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return device.getFactoryReset().resets() == resets + 1; }, 10000));
    EXPECT_TRUE (runMessageLoopUntil ([] { return SW::getInstance()->isConnected(); }, 30000)) << "back after the reset";
}
