/*
 * Runs the patch page, the patch list and the save dialog on a display and checks what the user
 * would see; a test skips itself when there is none. Two tests put the whole page in a window, one
 * drives a bare list over the pool rig, and one drives a list over the process's own controller.
 * Actions mostly take effect through messages, so the tests run the message loop between an action
 * and its check. A modal dialog holds up the call that opens it, so the code that answers it is
 * queued before that call.
 */
#include "PatchListRig.h"
#include "ProcessDeviceRig.h"
#include "pages/PatchPageComponent.h"

#include "ui/dialogs/SavePatchDialogComponent.h"
#include "ui/look/StrumwellLookAndFeel.h"
#include "controller/core/SW.h"
#include "protocol/support/ApplicationProperties.h"
#include "sim/SimulatedDevice.h"
#include "sim/patches/DevicePatches.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace strumwell::test
{
namespace
{
// Tests call this before they make a component, because the hook it installs has to be in place
// when the first window opens. Calling it again stores the same function once more.
bool hasDisplay()
{
    // Counted as a program, JUCE installs its X error handlers: a bare Xvfb has no window
    // manager and refuses some window properties, which would otherwise end the process.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    // The empty default makes an unset DISPLAY and an empty one both count as no display.
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
}

// The page in a real window (under Xvfb) over the pool rig's device and library.
struct WindowedPage
{
    WindowedPage()
    {
        // The rig's own panel goes first, so the page alone works on the shared device, documents
        // folder and undo manager.
        rig.panel.reset();
        PatchPoolComponent::Dialogs dialogs;
        // Messages are collected as text. The lambda holds this object's address, so a
        // WindowedPage must stay where it was built.
        dialogs.showMessage = [this] (const juce::String& text) { messages.add (text); };
        page = std::make_unique<PatchPageComponent> (rig.device.sw(), rig.documents, rig.documents.getChildFile ("legacy"),
                                                     rig.undo, dialogs);
        window.setLookAndFeel (&look);
        window.setUsingNativeTitleBar (false); // no window manager under Xvfb
        // The window only borrows the page, which stays owned by the unique_ptr; the destructor
        // therefore has to detach it before deleting it. The false keeps the window from taking
        // the page's size, so the bounds below set the size of both.
        window.setContentNonOwned (page.get(), false);
        window.setBounds (0, 0, 1280, 700);
        window.setVisible (true);
        page->getPatchList().refreshRows();
        // A component can take the keyboard focus only while it is showing, and the tests rely on
        // focus.
        runMessageLoopUntil ([&] { return page->isShowing(); });
    }
    // Takes things down from the outside in: open modals, the controller's threads, the window's
    // hold on the page, then the page. The page goes while the rig's device and undo manager,
    // which it was given by reference, still exist.
    ~WindowedPage()
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        rig.device.sw().waitForControllerThreads();
        window.clearContentComponent();
        window.setLookAndFeel (nullptr);
        page.reset();
    }

    // Looks only at the direct children of the pool's root and returns the first backup group, or
    // null when there is none. The item still belongs to the tree.
    PatchPoolItem* backupGroup()
    {
        auto* root = page->getPatchPool().getRootItem();
        for (int i = 0; i < root->getNumSubItems(); ++i)
            if (auto* item = dynamic_cast<PatchPoolItem*> (root->getSubItem (i)); item->isBackupGroup())
                return item;
        return nullptr;
    }

    // Declared first, so it is built before and destroyed after the members that use it.
    PoolPanelRig rig;
    StrumwellLookAndFeel look;
    juce::DocumentWindow window { "Patch", juce::Colour (28, 32, 38), 0 };
    juce::StringArray messages;
    std::unique_ptr<PatchPageComponent> page;
};

} // namespace

// The restore button needs two things at once: a selected backup and the focus in the pool. The
// test gives the selection first, adds the focus, then takes each away in turn.
TEST (PatchPageWindowed, TheRestoreButtonShowsWhileABackupIsSelectedInTheFocusedPool)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";
    WindowedPage w;
    auto& page = *w.page;
    auto* backup = w.backupGroup();
    ASSERT_NE (backup, nullptr);
    backup->setSelected (true, true);
    // The condition is never met, so the loop runs its full 50 ms. That nothing changes cannot be
    // awaited, only given time to show itself.
    runMessageLoopUntil ([] { return false; }, 50);
    EXPECT_TRUE (page.getBackupAllButton().isVisible()) << "the pool has no focus yet";

    page.getPatchPool().tree.grabKeyboardFocus();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return page.getRestoreAllButton().isVisible(); }));
    EXPECT_FALSE (page.getBackupAllButton().isVisible());
    EXPECT_TRUE (page.getArrow (2).isVisible());
    EXPECT_FALSE (page.getArrow (0).isVisible());

    // A group that is no backup, in the focused pool: "Backup All" again.
    page.getPatchPool().tree.clearSelectedItems();
    // The change message is delivered by the message loop, so the button is awaited and not
    // checked at once.
    page.getPatchPool().sendChangeMessage();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return page.getBackupAllButton().isVisible(); }));

    backup->setSelected (true, true);
    page.getPatchPool().sendChangeMessage();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return page.getRestoreAllButton().isVisible(); }));
    // The backup stays selected here; the loss of focus alone brings "Backup All" back.
    page.getPatchList().grabKeyboardFocus(); // a click into the list
    ASSERT_TRUE (runMessageLoopUntil ([&] { return page.getBackupAllButton().isVisible(); }));
    EXPECT_FALSE (page.getRestoreAllButton().isVisible());
}

// Leaving an edited patch opens a modal dialog inside selectedRowsChanged. The device goes while
// that dialog is up, so the call resumes with the clicked row gone and must select nothing.
TEST (PatchPageWindowed, SaveChangesClosesCleanlyWhenTheDeviceGoesAndTheRowSelectsNothing)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";
    PoolPanelRig rig;
    PatchListComponent list (rig.device.sw(), rig.undo, true);
    list.setSize (1000, 500);
    list.refreshRows();
    rig.device.selectOnDevice (0);
    ASSERT_TRUE (makeEdited (rig.device));

    bool dialogSeen = false;
    // Queued ahead of the call below, which does not return while the dialog is open; the dialog's
    // own loop runs this.
    juce::MessageManager::callAsync ([&] {
        dialogSeen = dynamic_cast<juce::DialogWindow*> (juce::Component::getCurrentlyModalComponent()) != nullptr;
        // What the program's Disconnected reaction does: the state, then every modal closed.
        rig.device.sw().setState (DeviceState::Disconnected);
        // The list hears of the new state before the modals close, so the code waiting behind the
        // dialog resumes with the list already told.
        list.deviceStateChanged();
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    });
    list.selectedRowsChanged (3);
    EXPECT_TRUE (dialogSeen);
    EXPECT_EQ (list.getLastSelectedRow(), -1) << "the row that vanished selected nothing";
    ASSERT_TRUE (runMessageLoopUntil ([&] { return list.getNumRows() == 0; }));
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    rig.device.sw().waitForControllerThreads();
}

// Follows the edits from the dialog to the device: slot 0 is edited, the user clicks row 3, and
// the dialog is steered to store the edits in slot 2. Slot 0 must keep its old bytes.
TEST (PatchPageWindowed, SaveChangesOkSavesTheEditsIntoTheChosenSlot)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";
    // The dialog reaches the process's controller: here it runs on the simulated device.
    configureApplicationProperties ("Strumwell"); // the painters read the language setting
    // A failed ASSERT returns from the test at once; a destructor closes the properties on that
    // path too. Being declared before the list, it runs after the list is gone.
    struct Closed
    {
        ~Closed() { closeApplicationProperties(); }
    } closed;
    auto* device = ProcessDeviceRig::get();
    ASSERT_NE (device, nullptr);
    auto& memory = device->memory();
    juce::UndoManager undo;
    PatchListComponent list (device->sw(), undo, true);
    list.setSize (1000, 500);
    list.refreshRows();
    ASSERT_TRUE (device->selectOnDevice (0));
    ASSERT_TRUE (device->makeEdited());
    // The copies below are taken once the edit has settled, so they hold the bytes that the save
    // should store.
    runMessageLoopUntil ([&] { return device->sw().isEditingPatchSettled(); }, 3000);
    const auto edited = memory.getEditBuffer();
    const auto leftAlone = memory.getSlot (0);
    // If slot 2 already held these bytes, the comparison after the save would pass without any
    // save.
    ASSERT_NE (edited, memory.getSlot (2));
    // Empties the log, so that a save command found later comes from this dialog.
    device->device().clearReceived();

    ASSERT_TRUE (device->sw().isCurrentPatchEdited());

    // Once the dialog is up: Next twice (slot 2 as the target), then OK, as the user clicks them.
    int source = -1, target = -1;
    bool returned = false;
    // Looks for the dialog and, until it is up, tries again every 5 ms. It works on locals of this
    // test by reference, so no retry may run after the test has ended; the flag stops the chain
    // once the call has returned.
    std::function<void()> answer = [&] {
        if (returned)
            return;
        auto* window = dynamic_cast<juce::DialogWindow*> (juce::Component::getCurrentlyModalComponent());
        auto* dialog = window != nullptr ? dynamic_cast<SavePatchDialogComponent*> (window->getContentComponent()) : nullptr;
        if (dialog == nullptr)
            return juce::Timer::callAfterDelay (5, [&] { answer(); });
        source = dialog->getSourceIndex();
        dialog->getNextButton().triggerClick();
        dialog->getNextButton().triggerClick();
        // triggerClick only posts its click. This message is queued behind both Next clicks, so it
        // reads the target after they have been handled. The safe pointer turns null if the dialog
        // has gone by then.
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<SavePatchDialogComponent> (dialog), &target] {
            if (safe == nullptr)
                return;
            target = safe->getTargetIndex();
            safe->getOkButton().triggerClick();
        });
    };
    juce::MessageManager::callAsync ([&] { answer(); });
    list.selectedRowsChanged (3);
    returned = true;
    // A pending retry fires within about 5 ms, so 50 ms lets it see the flag while the locals
    // still exist.
    runMessageLoopUntil ([] { return false; }, 50); // a look for the dialog still on its way ends
    EXPECT_EQ (source, 0) << "the slot being left";
    EXPECT_EQ (target, 2);

    // The save reaches the device after the dialog has closed, so the slot itself is awaited, for
    // up to 5 seconds.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return memory.getSlot (2) == edited; }, 5000)) << "the edited bytes in slot 2";
    const auto commands = device->receivedCommands();
    EXPECT_NE (std::find (commands.begin(), commands.end(), "64 0D"), commands.end()) << "\"Patch Save\" reached the device";
    EXPECT_EQ (memory.getSlot (0), leftAlone) << "the slot left keeps its stored bytes";
    EXPECT_EQ (list.getLastSelectedRow(), 3) << "the row clicked becomes the editing patch";
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    device->sw().waitForControllerThreads();
}

TEST (PatchPageWindowed, DraggedRowsMakeAFaintPictureOfThemselves)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";
    WindowedPage w;
    auto& list = w.page->getPatchList();
    list.selectRow (1);
    // The last false keeps row 1 selected, which leaves row 2 as an unselected gap between the
    // two.
    list.selectRow (3, false, false);
    runMessageLoopUntil ([] { return false; }, 50);
    juce::SparseSet<int> rows;
    // Ranges exclude their end: { 1, 2 } is row 1 alone and { 3, 4 } is row 3 alone.
    rows.addRange ({ 1, 2 });
    rows.addRange ({ 3, 4 });
    int x = -1, y = -1;
    const auto picture = list.createSnapshotOfRows (rows, x, y);
    const auto second = list.getRowPosition (1, true);
    EXPECT_EQ (x, second.getX());
    EXPECT_EQ (y, second.getY());
    // The picture has two pixels per unit and runs from the top of row 1 to the bottom of row 3,
    // gap included: three row heights, so six times the row height in pixels.
    EXPECT_EQ (picture.getImage().getHeight(), 2 * (list.getRowPosition (3, true).getBottom() - second.getY()));
    // The bank colour of the name cell, at 0.3 opacity.
    const auto pixel = picture.getImage().getPixelAt (2 * 200, 2 * 20);
    // Alpha is kept in 8 bits, so 0.3 becomes 76/255 or 77/255, about 0.298 or 0.302; the
    // tolerance covers both.
    EXPECT_NEAR (pixel.getFloatAlpha(), 0.3f, 0.02f);

    // The page as the user sees it, for the record.
    const auto shot = w.page->createComponentSnapshot (w.page->getLocalBounds());
    // The environment variable wins over the folder compiled in.
    const auto folder = juce::SystemStats::getEnvironmentVariable ("STRUMWELL_SCREENSHOT_DIR", STRUMWELL_SCREENSHOT_DIR);
    const auto target = juce::File (folder).getChildFile ("patch-page.png");
    target.getParentDirectory().createDirectory();
    juce::FileOutputStream out (target);
    if (out.openedOk())
    {
        // A FileOutputStream opens an existing file at its end. Without the rewind and the cut,
        // the new picture would be appended to the old one.
        out.setPosition (0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream (shot, out);
    }
}
} // namespace strumwell::test
