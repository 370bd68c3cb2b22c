/*
 * Exercises the patch list against an emulated device whose memory the tests can read back.
 * Changes made through the list reach the device on controller threads and come back by the
 * message loop, so the tests wait for the threads, pump the loop, or both before comparing. The
 * rig's flag chooses between the patch page, where a rename or drop rewrites slots, and the editor
 * page, where a row change can first ask about edits. Modal questions are answered by the rig's
 * answer callback, with 0 for Cancel, and the key throttle takes its time from the rig's now
 * value.
 */
#include "PatchListRig.h"

#include "ui/dialogs/PatchPropertiesComponent.h"
#include "ui/dialogs/SavePatchDialogComponent.h"
#include "controller/core/SW.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace strumwell::test
{
namespace
{
int countOf (const std::vector<std::string>& commands, const std::string& command)
{
    return (int) std::count (commands.begin(), commands.end(), command);
}

bool isSelection (const std::string& command)
{
    return command == "28" || command.rfind ("B0", 0) == 0 || command.rfind ("C0", 0) == 0;
}

// Patch files of the given names in a fresh folder.
juce::StringArray patchFiles (const juce::File& folder, std::initializer_list<const char*> names)
{
    folder.createDirectory();
    juce::StringArray paths;
    for (const auto* name : names)
    {
        const auto file = folder.getChildFile (juce::String (name) + ".vptc");
        // The block carries the same name as its file, so a later check of slot or row names tells
        // which file ended up where.
        const auto block = PatchMemoryRig::blockNamed (name);
        file.replaceWithData (block.getData(), block.getSize());
        paths.add (file.getFullPathName());
    }
    return paths;
}
} // namespace

TEST (PatchListDevice, SelectingARowSelectsItOnTheDeviceButTheEditingRowOnTheEditorPageSendsNothing)
{
    {
        PatchListRig rig;
        ASSERT_EQ (rig.list->getNumRows(), 5);
        // Cell arguments are column, then row. Column 2 is the name and column 3 the comment, here
        // and in setCellText.
        EXPECT_EQ (rig.list->getCellText (2, 3), "Patch 3");
        // Cleared so that the single 28 counted below can only come from this selection.
        rig.pool.device.clearLog();
        rig.list->selectRow (3);
        EXPECT_TRUE (runMessageLoopUntil ([&] { return countOf (rig.pool.device.receivedCommands(), "28") == 1; }));
        EXPECT_EQ (rig.pool.panel->selectedDeviceSlot, 3);
        EXPECT_EQ (rig.list->getLastSelectedRow(), 3);
    }
    {
        PatchListRig rig (true);
        rig.pool.device.selectOnDevice (2);
        rig.pool.device.sw().waitForControllerThreads();
        rig.pool.device.receivedCommands();
        // Despite the method's name the row is selected on return, as the next line expects.
        // Selecting a row elsewhere sends a selection to the device, which must not happen here
        // because the device already edits that patch.
        rig.list->selectEditingPatchRowAsync (true);
        EXPECT_TRUE (rig.list->isRowSelected (2));
        rig.pool.device.sw().waitForControllerThreads();
        runMessageLoopUntil ([] { return false; }, 200);
        const auto sent = rig.pool.device.receivedCommands();
        EXPECT_TRUE (std::none_of (sent.begin(), sent.end(), isSelection)) << "the editing patch is not selected again";
    }
}

TEST (PatchListDevice, ARenameRewritesThePatchOnThePatchPageAndSendsTheNameAloneOnTheEditorPage)
{
    for (const bool editorPage : { false, true })
    {
        PatchListRig rig (editorPage);
        // The device takes the name target of the generation the rig gives the controller.
        auto record = rig.pool.device.device().getRecord().get();
        record.patchSupport.generationBits = 0x3;
        rig.pool.device.device().getRecord().set (record);
        rig.pool.device.receivedCommands();
        rig.list->setCellText (2, 1, "Renamed");
        rig.pool.device.sw().waitForControllerThreads();
        // On the editor page this returns at once, as only the sent commands matter there; on the
        // patch page the rewritten slot is awaited.
        runMessageLoopUntil ([&] { return editorPage || rig.pool.deviceName (1) == "Renamed"; });
        const auto sent = rig.pool.device.receivedCommands();
        // Both command forms are added up: the name alone is 10 commands on the editor page, while
        // the patch page sends none and writes the slot instead.
        const int scrolls = countOf (sent, "64 03") + countOf (sent, "64 20");
        if (editorPage)
            EXPECT_EQ (scrolls, 10);
        else
        {
            EXPECT_EQ (scrolls, 0);
            EXPECT_EQ (rig.pool.deviceName (1), "Renamed");
        }
        EXPECT_EQ (rig.list->getCellText (2, 1), "Renamed") << "editor page " << editorPage;
        EXPECT_TRUE (rig.pool.undo.canUndo());
    }
}

TEST (PatchListDevice, AReorderRewritesTheMovedSlotsAndOneUndoRestoresThem)
{
    PatchListRig rig;
    rig.list->selectRow (1);
    // The last false keeps row 1 selected, so rows 1 and 3 are dragged together.
    rig.list->selectRow (3, false, false);
    ASSERT_TRUE (rig.list->isInterestedInDragSource (dragOf ("PatchListRows")));
    // The lower half of the last row: insertion index 5.
    const auto last = rig.list->getRowPosition (4, true);
    rig.list->itemDragEnter (dragOf ("PatchListRows", { 10, last.getBottom() - 5 }));
    ASSERT_EQ (rig.list->getInsertIndex(), 5);
    rig.pool.device.memory().getWrittenSlots();
    rig.list->itemDropped (dragOf ("PatchListRows", { 10, last.getBottom() - 5 }));
    EXPECT_FALSE (rig.list->isDragOver());
    EXPECT_EQ (rig.list->getNumSelectedRows(), 0);

    // Rows 1 and 3 are taken out, leaving 0, 2 and 4, and go in at the end in their old order.
    // Slots 1 to 4 thus hold other patches than before, and only they are written.
    const std::vector<std::string> reordered { "Patch 0", "Patch 2", "Patch 4", "Patch 1", "Patch 3" };
    ASSERT_TRUE (runMessageLoopUntil ([&] { return rig.deviceNames() == reordered; }));
    EXPECT_EQ (rig.list->getCellText (2, 3), "Patch 1");
    const auto written = rig.pool.device.memory().getWrittenSlots();
    EXPECT_EQ (written, (std::vector<unsigned> { 1, 2, 3, 4 })) << "slot 0 kept its patch";

    rig.pool.undo.undo();
    const std::vector<std::string> original { "Patch 0", "Patch 1", "Patch 2", "Patch 3", "Patch 4" };
    ASSERT_TRUE (runMessageLoopUntil ([&] { return rig.deviceNames() == original; }));
    // The list of written slots is cumulative: four from the reorder and four from the undo.
    EXPECT_EQ (rig.pool.device.memory().getWrittenSlots().size(), 8u) << "undo wrote the same four slots";

    // A row dropped right below itself changes nothing but still adds its undo step.
    rig.pool.undo.clearUndoHistory();
    rig.list->selectRow (2);
    const auto third = rig.list->getRowPosition (2, true);
    rig.list->itemDragEnter (dragOf ("PatchListRows", { 10, third.getBottom() - 5 }));
    rig.list->itemDropped (dragOf ("PatchListRows", { 10, third.getBottom() - 5 }));
    EXPECT_TRUE (rig.pool.undo.canUndo());
    // Waits so that a write wrongly caused by the drop would have reached the device before the
    // names are compared.
    rig.pool.device.sw().waitForControllerThreads();
    EXPECT_EQ (rig.deviceNames(), original);
}

// The lower half of row 97 gives insertion index 98, but the files overwrite instead of inserting
// and begin at the row above the line, index minus one. F1, F2 and F3 go to slots 97, 98 and 99;
// F4 and F5 have no slot left and are dropped without a message.
TEST (PatchListDevice, FilesDroppedBelowRow97OfAHundredWriteTheLastThreeSlots)
{
    PatchMemoryRig::Layout hundred;
    hundred.count = 100;
    PatchListRig rig (false, hundred);
    ASSERT_EQ (rig.list->getNumRows(), 100);
    const auto folder = rig.pool.documents.getChildFile ("drop");
    const auto files = patchFiles (folder, { "F1", "F2", "F3", "F4", "F5" });
    ASSERT_TRUE (rig.list->isInterestedInFileDrag (files));
    auto withText = files;
    withText.add (folder.getChildFile ("notes.txt").getFullPathName());
    EXPECT_FALSE (rig.list->isInterestedInFileDrag (withText)) << "one file of another kind refuses the set";

    // The position is relative to the visible part of the list, so the row is scrolled into view
    // before a point inside it is computed.
    rig.list->scrollToEnsureRowIsOnscreen (97);
    const auto row = rig.list->getRowPosition (97, true);
    rig.list->fileDragEnter (files, 10, row.getBottom() - 5);
    EXPECT_EQ (rig.list->getInsertIndex(), 98);
    rig.list->filesDropped (files, 10, row.getBottom() - 5);
    // Checked before the loop is pumped: the wait dialog opens and the import counts as pending
    // within filesDropped itself.
    EXPECT_EQ (rig.waitShown, 1);
    EXPECT_TRUE (rig.list->isImportPending());
    EXPECT_FALSE (rig.list->isInterestedInFileDrag (files)) << "no drop while the import runs";
    ASSERT_TRUE (runMessageLoopUntil ([&] { return rig.waitClosed == 1; }));
    EXPECT_FALSE (rig.list->isImportPending());
    EXPECT_EQ (rig.pool.device.memory().getWrittenSlots(), (std::vector<unsigned> { 97, 98, 99 }));
    EXPECT_EQ (rig.pool.deviceName (99), "F3");
    EXPECT_EQ (rig.list->getCellText (2, 97), "F1");
    EXPECT_TRUE (rig.messages.isEmpty());
}

TEST (PatchListDevice, AFailedImportClosesItsDialogSaysSoAndTheListShowsTheDevice)
{
    PatchListRig rig;
    // The 2 lets two patch writes through before the fault strikes, so F1 and F2 reach slots 0 and
    // 1 and F3 is refused for slot 2.
    rig.pool.device.device().getPatches().faults.set (StepFaults::Step::PatchData, { 8, false, false }, 2);
    const auto files = patchFiles (rig.pool.documents.getChildFile ("drop"), { "F1", "F2", "F3" });
    const auto row = rig.list->getRowPosition (0, true);
    rig.list->fileDragEnter (files, 10, row.getBottom() - 5);
    rig.list->filesDropped (files, 10, row.getBottom() - 5);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return rig.waitClosed == 1 && ! rig.messages.isEmpty(); }));
    EXPECT_EQ (rig.messages[0], "Writing patches to the device failed.");
    rig.pool.device.sw().waitForControllerThreads();
    runMessageLoopUntil ([&] { return rig.list->getCellText (2, 2) == "Patch 2"; });
    EXPECT_FALSE (rig.list->isImportPending());
    EXPECT_EQ (rig.pool.deviceName (1), "F2");
    EXPECT_EQ (rig.pool.deviceName (2), "Patch 2") << "the refused patch is not on the device";
    EXPECT_EQ (rig.list->getCellText (2, 1), "F2");
    EXPECT_EQ (rig.list->getCellText (2, 2), "Patch 2");
    // The import stopped part way with two slots already changed, so there is something to take
    // back.
    EXPECT_TRUE (rig.pool.undo.canUndo()) << "Undo stays offered";
}

TEST (PatchListDevice, DropsAreTakenOnlyWhereTheyCanWrite)
{
    struct Case
    {
        const char* what;
        bool editorPage;
        DeviceState state;
        const char* description;
        bool expected;
    };
    for (const auto& c : { Case { "rows", false, DeviceState::Connected, "PatchListRows", true },
                           Case { "a pool patch", false, DeviceState::Connected, "PatchPoolItem", true },
                           Case { "a pool group", false, DeviceState::Connected, "PatchPoolGroup", true },
                           Case { "an incompatible patch", false, DeviceState::Connected, "PatchPoolItemIncompatible", false },
                           Case { "a foreign drag", false, DeviceState::Connected, "IRPoolItem", false },
                           Case { "not connected", false, DeviceState::Disconnected, "PatchPoolItem", false },
                           Case { "the editor page", true, DeviceState::Connected, "PatchListRows", false } })
    {
        PatchListRig rig (c.editorPage);
        rig.pool.device.sw().setState (c.state);
        EXPECT_EQ (rig.list->isInterestedInDragSource (dragOf (c.description)), c.expected) << c.what;
        // File drags carry no description, so they depend on page and connection alone; the two
        // cases refused for their description still accept a file. The capital extension shows
        // that case is ignored, and the path need not exist.
        EXPECT_EQ (rig.list->isInterestedInFileDrag ({ "/tmp/a.VPTC" }), c.expected || std::string (c.what) == "a foreign drag"
                                                                             || std::string (c.what) == "an incompatible patch")
            << c.what;
        EXPECT_EQ (rig.list->getDragSourceDescription ({}).toString(), c.editorPage ? "" : "PatchListRows");
    }
}

TEST (PatchListDevice, APoolDropOutlinesTheSlotsAndCopiesIntoThem)
{
    PatchListRig rig;
    rig.pool.selectOnly ({ rig.pool.item ("Clean Sounds") });
    const int count = rig.pool.panel->getNumSelectedPatches();
    ASSERT_GE (count, 2);
    const auto row = rig.list->getRowPosition (1, true);
    rig.list->itemDragEnter (dragOf ("PatchPoolGroup", { 10, row.getBottom() - 5 }));
    // The whole group is selected in the pool, and the count comes from that selection, not from
    // the dragged description.
    EXPECT_EQ (rig.list->getDraggedCount(), count);
    EXPECT_EQ (rig.list->getInsertIndex(), 2);
    rig.list->itemDropped (dragOf ("PatchPoolGroup", { 10, row.getBottom() - 5 }));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return rig.pool.device.memory().getWrittenSlots().size() == (size_t) count; }));
    EXPECT_EQ (rig.pool.device.memory().getWrittenSlots().front(), 1u);

    // Above the first row nothing is written.
    const auto first = rig.list->getRowPosition (0, true);
    // Two pixels below the top is the upper half of row 0, giving index 0. There is no row above
    // it to start from, so the count of written slots stays as it was.
    rig.list->itemDragEnter (dragOf ("PatchPoolGroup", { 10, first.getY() + 2 }));
    EXPECT_EQ (rig.list->getInsertIndex(), 0);
    rig.list->itemDropped (dragOf ("PatchPoolGroup", { 10, first.getY() + 2 }));
    runMessageLoopUntil ([] { return false; }, 200);
    EXPECT_EQ (rig.pool.device.memory().getWrittenSlots().size(), (size_t) count);
}

TEST (PatchListDevice, TheEditorPageTakesOneKeyUntilThePatchHasLoaded)
{
    PatchListRig rig (true);
    rig.list->selectRow (0);
    rig.pool.device.sw().waitForControllerThreads();
    const juce::KeyPress down (juce::KeyPress::downKey);
    // All five keys report being handled, but only the first, at 0 ms, moves the selection; those
    // at 200 to 800 ms are swallowed while the patch loads.
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_TRUE (rig.list->keyPressed (down));
        rig.now += 200;
    }
    EXPECT_EQ (rig.list->getSelectedRow(), 1) << "five keys within a second move one row";
    rig.list->editingPatchChanged();
    runMessageLoopUntil ([] { return false; }, 100); // the notification's hop
    rig.list->keyPressed (down);
    EXPECT_EQ (rig.list->getSelectedRow(), 2) << "the load released the throttle";
    // The previous accepted key set the throttle again, and 2001 ms on the rig's clock is enough
    // to release it without a load.
    rig.now += 2001;
    rig.list->keyPressed (down);
    EXPECT_EQ (rig.list->getSelectedRow(), 3) << "and so does the time";
}

TEST (PatchListDevice, ACancelledCommentOnAnEditedPatchAddsNoUndoStep)
{
    PatchListRig rig (true);
    rig.pool.device.selectOnDevice (1);
    rig.list->selectEditingPatchRowAsync (false);
    ASSERT_TRUE (makeEdited (rig.pool.device));
    ASSERT_FALSE (rig.pool.device.sw().getGlobalSetting15());
    int asked = 0;
    rig.answer = [&] (juce::Component*) {
        ++asked;
        return 0;
    };
    rig.pool.undo.clearUndoHistory();
    rig.list->setCellText (3, 1, "new words");
    EXPECT_EQ (asked, 1);
    EXPECT_FALSE (rig.pool.undo.canUndo());
    // The cell must fall back to the comment held in the row data rather than keep the typed text.
    EXPECT_EQ (rig.list->getCellText (3, 1), juce::String::fromUTF8 (rig.list->getRows()[1].comment.c_str()));
    EXPECT_NE (rig.list->getCellText (3, 1), "new words");
}

TEST (PatchListDevice, TheListEmptiesOnDisconnectAndAReplacedListDuringAQuestionSelectsNothing)
{
    PatchListRig rig (true);
    rig.pool.device.selectOnDevice (0);
    ASSERT_TRUE (makeEdited (rig.pool.device));
    // The device goes while "Save Changes" is open: the row then selects nothing.
    rig.answer = [&] (juce::Component*) {
        rig.pool.device.sw().setState (DeviceState::Disconnected);
        return 0;
    };
    rig.pool.device.receivedCommands();
    // The question is answered inside this call and the device is gone when it returns, so the
    // list has to look at the connection again before selecting; -1 means no row was taken.
    rig.list->selectedRowsChanged (3);
    EXPECT_EQ (rig.list->getLastSelectedRow(), -1);
    rig.list->deviceStateChanged();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return rig.list->getNumRows() == 0; }));
    // Row 3 no longer exists here; each of the three calls has to notice that and return, leaving
    // the last selected row at -1.
    rig.list->selectedRowsChanged (3);
    rig.list->setCellText (2, 3, "Gone");
    rig.list->showPatchProperties();
    EXPECT_EQ (rig.list->getLastSelectedRow(), -1);
}
} // namespace strumwell::test

namespace strumwell::test
{
namespace
{
// A click on the list as the table's rows report it.
juce::MouseEvent clickOn (juce::Component& component, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), {}, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &component, &component, now, {}, now, 1, false };
}

std::vector<bool> enabledItems (const juce::PopupMenu& menu)
{
    std::vector<bool> enabled;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        enabled.push_back (it.getItem().isEnabled);
    return enabled;
}
} // namespace

TEST (PatchListDevice, TheRowMenuOffersWhatCanBeDone)
{
    PatchListRig rig;
    EXPECT_EQ (enabledItems (rig.list->createRowMenu()), (std::vector<bool> { true, false, false, true }))
        << "no pool patch selected, nothing to undo";
    rig.pool.selectOnly ({ rig.pool.item ("Heavy", "Crunch") });
    // This rename supplies an undo step and the line above a pool selection, which together turn
    // on the two middle entries.
    rig.list->setCellText (2, 0, "Renamed");
    EXPECT_EQ (enabledItems (rig.list->createRowMenu()), (std::vector<bool> { true, true, true, true }));

    // "Save to Patch Pool" with two rows selected makes a new group of both, in row order.
    rig.list->selectRow (3);
    rig.list->selectRow (1, false, false);
    const int before = rig.pool.panel->getRootItem()->getNumSubItems();
    rig.list->menuItemChosen (1, 3);
    ASSERT_EQ (rig.pool.panel->getRootItem()->getNumSubItems(), before + 1);
    EXPECT_NE (rig.pool.item ("New Patch Group 1", "Patch 1"), nullptr);
    EXPECT_NE (rig.pool.item ("New Patch Group 1", "Patch 3"), nullptr);

    // The editor page never shows a menu; a menu choice for a row that is gone does nothing.
    rig.list->menuItemChosen (4, 99);
}

TEST (PatchListDevice, PropertiesAfterARenameJoinItsUndoStep)
{
    PatchListRig rig;
    // showPatchProperties takes no row and works on the last clicked one, so the click has to come
    // first.
    rig.list->listBoxItemClicked (2, clickOn (*rig.list));
    EXPECT_EQ (rig.list->getLastClickedRow(), 2);
    rig.list->setCellText (2, 2, "Cell");
    rig.pool.device.sw().waitForControllerThreads();
    // Plays the user inside the modal dialog: it checks that the form opens with the name just
    // typed in the cell, fills both fields and presses OK. The form's own result is returned, as
    // the dialog would; any other content is cancelled with 0.
    rig.answer = [] (juce::Component* content) {
        auto* form = dynamic_cast<PatchPropertiesComponent*> (content);
        if (form == nullptr)
            return 0;
        EXPECT_EQ (form->getNameEditor().getText(), "Cell");
        form->getNameEditor().setText ("Dialog");
        form->getCommentEditor().setText ("Said so");
        form->buttonClicked (&form->getOkButton());
        return form->getChosenResult();
    };
    rig.list->showPatchProperties();
    EXPECT_EQ (rig.list->getCellText (2, 2), "Dialog");
    EXPECT_EQ (rig.list->getCellText (3, 2), "Said so");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return rig.pool.deviceName (2) == "Dialog"; }));

    rig.pool.undo.undo();
    // The next check reads the rows before the device's own change is awaited, so they are
    // refreshed by hand.
    rig.list->refreshRows();
    EXPECT_EQ (rig.list->getCellText (2, 2), "Patch 2") << "one Undo reverts both";
    ASSERT_TRUE (runMessageLoopUntil ([&] { return rig.pool.deviceName (2) == "Patch 2"; }));
    EXPECT_FALSE (rig.pool.undo.canUndo());
}

TEST (PatchListDevice, CancelInSaveChangesDiscardsTheEditsAndSelectsTheNewRow)
{
    PatchListRig rig (true);
    rig.pool.device.selectOnDevice (1);
    rig.list->selectEditingPatchRowAsync (false);
    ASSERT_TRUE (makeEdited (rig.pool.device));
    // The value -1 stands for no Save Changes dialog seen; the callback overwrites it with the
    // dialog's source.
    int source = -1;
    rig.answer = [&] (juce::Component* content) {
        if (auto* dialog = dynamic_cast<SavePatchDialogComponent*> (content))
            source = dialog->getSourceIndex();
        return 0;
    };
    rig.list->selectRow (3);
    EXPECT_EQ (source, 1) << "the patch being left";
    EXPECT_FALSE (rig.pool.device.sw().isCurrentPatchEdited());
    ASSERT_TRUE (runMessageLoopUntil ([&] { return rig.pool.device.sw().getEditingPatchIndex() == 3; }));
    EXPECT_EQ (rig.list->getLastSelectedRow(), 3);

    // With global setting 15 on nothing is asked.
    {
        // The device data is shared with the controller threads, so it is changed under the data
        // lock.
        std::lock_guard<std::recursive_mutex> guard (rig.pool.device.sw().getDataLock());
        rig.pool.device.sw().getDeviceData().autoSave = true;
    }
    rig.pool.device.sw().waitForControllerThreads();
    makeEdited (rig.pool.device);
    // Reset, as the first selection left 1 here; if it is still -1 after the next one, no dialog
    // opened.
    source = -1;
    rig.list->selectRow (0);
    EXPECT_EQ (source, -1);
}
} // namespace strumwell::test

namespace strumwell::test
{
TEST (PatchListDevice, AnUnplugDuringAnImportEndsItWithoutHarm)
{
    PatchListRig rig;
    const auto files = patchFiles (rig.pool.documents.getChildFile ("drop"), { "F1", "F2", "F3" });
    rig.pool.device.memory().holdAnswers (200); // the writes are still under way at the unplug
    rig.list->filesDropped (files, 10, 5);
    ASSERT_TRUE (rig.list->isImportPending());
    // The device is pulled out, the controller's state set and the list told, in that order, so
    // that the list finds the device disconnected when it is notified.
    rig.pool.device.device().unplug();
    rig.pool.device.sw().setState (DeviceState::Disconnected);
    rig.list->deviceStateChanged();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return rig.list->getNumRows() == 0; }));
    EXPECT_FALSE (rig.list->isImportPending());
    rig.pool.device.sw().waitForControllerThreads();
    runMessageLoopUntil ([] { return false; }, 100); // the write's end reaches a list now empty
    EXPECT_EQ (rig.list->getNumRows(), 0);
    EXPECT_FALSE (rig.list->isInterestedInFileDrag (files));
}
} // namespace strumwell::test

namespace strumwell::test
{
TEST (PatchListDevice, NumberLabelsFollowTheDevicesNumbering)
{
    PatchMemoryRig::Layout twenty;
    twenty.count = 20;
    PatchListRig rig (false, twenty);
    struct Case
    {
        uint8_t mode;
        std::array<uint8_t, 4> bank, row, column;
        uint8_t columnOffset;
        std::vector<std::pair<int, const char*>> labels;
    };
    // Mode 1 shows the index as it is and mode 2 adds one. Mode 0 builds bank, row and column:
    // index 17 is bank 1, row B and column 2 counted from zero, shown as 3 through the offset of
    // 1. Mode 3 keeps bank and row but ends with the running number, 17 plus 1.
    for (const auto& c : { Case { 1, {}, {}, {}, 0, { { 0, "0" }, { 17, "17" } } },
                           Case { 2, {}, {}, {}, 0, { { 0, "1" }, { 17, "18" } } },
                           Case { 0, { 1 }, { 2 }, { 1 }, 1, { { 0, "0-A-1" }, { 17, "1-B-3" } } },
                           Case { 3, { 1 }, { 2 }, { 1 }, 1, { { 17, "1-B-18" } } } })
    {
        auto& memory = rig.pool.device.memory();
        auto layout = memory.getLayout();
        layout.numberingMode = c.mode;
        layout.bankFormat = c.bank;
        layout.rowFormat = c.row;
        layout.columnFormat = c.column;
        layout.columnOffset = c.columnOffset;
        // The slots are copied out before load replaces the memory, so that only the numbering
        // changes and the patches stay the same.
        std::vector<std::vector<uint8_t>> blocks;
        for (unsigned i = 0; i < layout.count; ++i)
            blocks.push_back (memory.getSlot (i));
        memory.load (layout, blocks);
        // The new layout reaches the labels only after the controller has read the device again
        // and the list has refreshed its rows.
        rig.pool.device.loadPatches();
        rig.list->refreshRows();
        for (const auto& [row, label] : c.labels)
            EXPECT_EQ (rig.list->numberLabel (row), label) << "mode " << (int) c.mode << ", row " << row;
    }
}
} // namespace strumwell::test
