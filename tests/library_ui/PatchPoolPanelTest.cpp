/*
 * Drives the pool panel through the rig: a test looks up tree items by name, calls the handler
 * that a menu, drag or device change would call, and reads the outcome from the tree, the pool
 * folder or the simulated device's memory. Work on the device goes on after the call returns, so
 * such tests run the message loop until a condition holds before they check. Each test builds its
 * own rig, so changes to the pool or the device do not carry over. The dialogs are the rig's
 * recorders, which lets the tests count and answer them.
 */
#include "PoolPanelRig.h"

#include "ui/dialogs/PatchPropertiesComponent.h"
#include "controller/core/SW.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace strumwell::test
{
namespace
{
// Only the description is filled in; the source component is null and the position is the origin.
// What a target answers in these tests therefore rests on the description string and on the
// target's own state.
juce::DragAndDropTarget::SourceDetails drag (const char* description)
{
    return { juce::var (description), nullptr, {} };
}
} // namespace

TEST (PatchPoolPanel, MarksFollowTheDeviceState)
{
    PoolPanelRig rig;
    auto* oldAmp = rig.item ("Heavy", "OldAmp");
    auto* crunch = rig.item ("Heavy", "Crunch");
    // The checks below go through this pointer, so a missing fixture entry has to end the test
    // here.
    ASSERT_NE (oldAmp, nullptr);
    EXPECT_FALSE (oldAmp->isCompatible()) << "a later patch generation than the device runs";
    EXPECT_TRUE (crunch->isCompatible());
    EXPECT_TRUE (rig.item ("Heavy", "Fuzz Wall")->hasMissingEffects()) << "its model's effect is not on the device";
    EXPECT_FALSE (crunch->hasMissingEffects());
    EXPECT_EQ (oldAmp->getDragSourceDescription().toString(), "PatchPoolItemIncompatible");
    EXPECT_EQ (crunch->getDragSourceDescription().toString(), "PatchPoolItem");
    EXPECT_EQ (rig.item ("Heavy")->getDragSourceDescription().toString(), "PatchPoolGroup");

    // The controller's state changes first and the panel is told second. The new marks are awaited
    // because they need not be there when deviceStateChanged() returns. oldAmp is kept across both
    // changes, so a refresh has to update the item in place: a rebuilt tree would leave this
    // pointer dangling.
    rig.device.sw().setState (DeviceState::Disconnected);
    rig.panel->deviceStateChanged();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return oldAmp->isCompatible(); }));
    EXPECT_FALSE (rig.item ("Heavy", "Fuzz Wall")->hasMissingEffects()) << "no marks without a device";

    rig.device.sw().setState (DeviceState::Connected);
    rig.panel->deviceStateChanged();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! oldAmp->isCompatible(); }));
}

TEST (PatchPoolPanel, CopyToDeviceIsOfferedOnlyWhereItCanWrite)
{
    PoolPanelRig rig;
    auto* crunch = rig.item ("Heavy", "Crunch");
    auto* oldAmp = rig.item ("Heavy", "OldAmp");
    auto* backup = rig.item ("Backup_TRX-5_20240517_14_05");
    auto* group = rig.item ("Clean Sounds");
    // Slots count from zero: of the rig's five patches, 4 is the last row and 5 the first past the
    // end, while -1 means that no row is selected. A backup group needs no row, since a restore
    // starts at slot 0, but it still needs a connection.
    struct Case
    {
        const char* what;
        PatchPoolItem* item;
        int slot;
        bool connected;
        bool expect;
    };
    for (const auto& c : { Case { "no device row yet", crunch, -1, true, false },
                           Case { "a row of the device", crunch, 4, true, true },
                           Case { "a row past a smaller device", crunch, 5, true, false },
                           Case { "an incompatible patch", oldAmp, 2, true, false },
                           Case { "a backup group without a row", backup, -1, true, true },
                           Case { "an ordinary group", group, 2, true, false },
                           Case { "no device", crunch, 2, false, false },
                           Case { "a backup group, no device", backup, 2, false, false } })
    {
        rig.panel->selectedDeviceSlot = c.slot;
        rig.device.sw().setState (c.connected ? DeviceState::Connected : DeviceState::Disconnected);
        EXPECT_EQ (rig.panel->canCopyToDevice (*c.item), c.expect) << c.what;
        // The first menu entry has to agree with canCopyToDevice(), so each case checks both. The
        // menu is a named local because the iterator refers to it and does not keep a copy.
        const auto menu = c.item->buildMenu();
        juce::PopupMenu::MenuItemIterator items (menu);
        ASSERT_TRUE (items.next());
        EXPECT_EQ (items.getItem().isEnabled, c.expect) << c.what;
    }
    // The last case left the device disconnected. With it connected again but no row selected, the
    // copy entry is off for want of a row alone.
    rig.device.sw().setState (DeviceState::Connected);
    rig.panel->selectedDeviceSlot = -1;
    const auto menu = crunch->buildMenu();
    juce::PopupMenu::MenuItemIterator items (menu);
    std::vector<bool> enabled;
    while (items.next())
        enabled.push_back (items.getItem().isEnabled);
    // The first entry is the copy, off without a row, and the third is Undo. The iterator hands
    // out separators as well as commands, so adding one to the menu also changes this list.
    EXPECT_EQ (enabled, (std::vector<bool> { false, true, false, true })) << "Undo waits for something to undo";
}

TEST (PatchPoolPanel, DropTargetsRefuseNestingAndPatchesTakeNothing)
{
    PoolPanelRig rig;
    auto* root = rig.panel->getRootItem();
    auto* group = rig.item ("Clean Sounds");
    auto* patch = rig.item ("Clean Sounds", "Glass");
    struct Case
    {
        PatchPoolItem* target;
        const char* description;
        bool expect;
    };
    // A group accepts an incompatible patch like any other: the mark bars a write to the device,
    // not sorting within the pool. The last case has a description from another pool, which even
    // the root refuses.
    for (const auto& c : { Case { root, "PatchPoolGroup", true }, Case { group, "PatchPoolGroup", false },
                           Case { group, "PatchPoolItem", true }, Case { group, "PatchPoolItemIncompatible", true },
                           Case { group, "PatchListRows", true }, Case { patch, "PatchListRows", false },
                           Case { patch, "PatchPoolItem", false }, Case { root, "EffectPoolItem", false } })
        EXPECT_EQ (c.target->isInterestedInDragSource (drag (c.description)), c.expect)
            << c.target->getNode()["name"].toString() << " / " << c.description;
    // The extension is matched without regard to case, and a single file of another kind turns
    // down the whole drag.
    EXPECT_TRUE (group->isInterestedInFileDrag ({ "/x/a.vptc", "/x/B.VPTC" }));
    EXPECT_FALSE (group->isInterestedInFileDrag ({ "/x/a.vptc", "/x/b.wav" }));
}

TEST (PatchPoolPanel, AClosedGroupTakesOnlyDeviceRowsAndPoolEntriesGoBesideIt)
{
    PoolPanelRig rig;
    auto* group = rig.item ("Clean Sounds");
    ASSERT_TRUE (group->isInterestedInDragSource (drag ("PatchPoolItem"))) << "open, it shows its patches";
    group->setOpen (false);
    // Shows that the group really holds patches, so the refusals below come from its being closed
    // and not from its being empty.
    ASSERT_GT (group->getNode().getNumChildren(), 0);
    for (const char* description : { "PatchPoolItem", "PatchPoolItemIncompatible", "PatchPoolGroup" })
        EXPECT_FALSE (group->isInterestedInDragSource (drag (description))) << description;
    EXPECT_TRUE (group->isInterestedInDragSource (drag ("PatchListRows")));

    // The tree then offers the drop to the root, at the group's place: beside it, not into it.
    const auto root = rig.panel->getStore().getRoot();
    const int groupIndex = root.indexOf (group->getNode());
    const int inside = group->getNode().getNumChildren();
    // The drag description names no nodes: what moves is the panel's current selection, so it has
    // to be set before the drop.
    rig.selectOnly ({ rig.item ("Heavy") });
    rig.panel->getRootItem()->itemDropped (drag ("PatchPoolGroup"), groupIndex);
    EXPECT_EQ (root.getChildWithProperty ("name", "Clean Sounds").getNumChildren(), inside);
    // The drop index counts positions before the move. With Heavy at 0 and the group at 2, taking
    // Heavy out shifts the group to 1; put in front of it, Heavy ends at 1 and the group at 2
    // again. Comparing neighbours holds whichever of the two came first.
    EXPECT_EQ (root.indexOf (root.getChildWithProperty ("name", "Heavy")) + 1,
               root.indexOf (root.getChildWithProperty ("name", "Clean Sounds"))) << "in front of the group";
}

TEST (PatchPoolPanel, AMoveOntoAGroupMovesPatchesOnlyAndOneUndoRestoresIt)
{
    PoolPanelRig rig;
    // A deep copy, because a plain ValueTree is a handle on the live nodes and would change along
    // with the moves below.
    const auto before = rig.panel->getStore().getRoot().createCopy();
    auto* clean = rig.item ("Clean Sounds");
    // A mixed selection of one group and one patch. The drop handler is called directly, past
    // isInterestedInDragSource(), which would refuse this description, so the handler itself has
    // to leave the group out and move only Lead.
    rig.selectOnly ({ rig.item ("Heavy"), rig.item ("Lead") });
    clean->itemDropped (drag ("PatchPoolGroup"), 0);
    const auto root = rig.panel->getStore().getRoot();
    EXPECT_EQ (root.getChildWithProperty ("name", "Clean Sounds").getChild (0)["name"].toString(), "Lead");
    EXPECT_TRUE (root.getChildWithProperty ("name", "Heavy").isValid()) << "a group never goes into a group";
    EXPECT_TRUE (rig.item ("Clean Sounds")->isOpen()) << "the openness is kept";

    rig.selectOnly ({ rig.item ("Backup_TRX-5_20240517_14_05", "Slot 1"), rig.item ("Backup_TRX-5_20240517_14_05", "Slot 2"),
                      rig.item ("Backup_TRX-5_20240517_14_05", "Slot 3") });
    // All three patches of the backup go to the root, which leaves their group empty, and the same
    // move removes it.
    rig.panel->getRootItem()->itemDropped (drag ("PatchPoolItem"), 0);
    EXPECT_FALSE (root.getChildWithProperty ("name", "Backup_TRX-5_20240517_14_05").isValid()) << "emptied, so gone";
    EXPECT_EQ (root.getChild (0)["name"].toString(), "Slot 1");

    // Removing the emptied group has to share a transaction with the move, or one undo would not
    // bring back both. The earlier move of Lead is a transaction of its own and stays done, which
    // is why the tree still differs from the first copy.
    rig.undo.undo();
    EXPECT_TRUE (root.getChildWithProperty ("name", "Backup_TRX-5_20240517_14_05").isValid());
    // A second store over the same folder reads the index from disk, so the comparison covers what
    // was saved and not just what is in memory.
    PoolStore reread (PoolTraits::patchPool(), rig.documents.getChildFile ("Patches"), {}, rig.undo);
    reread.load();
    EXPECT_TRUE (reread.getRoot().isEquivalentTo (root)) << "the undo saved the index";
    EXPECT_FALSE (root.isEquivalentTo (before)) << "only the latest move is undone";
}

TEST (PatchPoolPanel, DragOutHandsOverCopiesFromTheStagingFolder)
{
    PoolPanelRig rig;
    rig.item ("Heavy")->getNode(); // opened
    // Patches from two different groups: they are handed over together as one folder with two
    // files in it, so the list has one entry and not two.
    rig.selectOnly ({ rig.item ("Heavy", "Crunch"), rig.item ("Clean Sounds", "Chime") });
    juce::StringArray files;
    bool canMove = false;
    EXPECT_TRUE (rig.panel->shouldDropFilesWhenDraggedExternally ({ juce::var ("PatchPoolItem"), nullptr, {} }, files,
                                                                 canMove));
    ASSERT_EQ (files.size(), 1);
    const juce::File folder (files[0]);
    EXPECT_TRUE (folder.isAChildOf (rig.documents.getChildFile ("Patches/Temp")));
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false).size(), 2);
    // The receiver may move what it is given. That takes away the staged copies and leaves the
    // pool's own files in place.
    EXPECT_TRUE (canMove);

    // An empty group alone stands for no file.
    rig.panel->getStore().getRoot().appendChild (juce::ValueTree ("PatchGroup", { { "name", "Empty" } }), nullptr);
    // The node was added behind the panel's back, yet its item has to exist by now, as
    // selectOnly() dereferences what item() returns.
    rig.selectOnly ({ rig.item ("Empty") });
    // Emptied so that the folder from the first call cannot be mistaken for a result of the
    // second.
    files.clear();
    EXPECT_FALSE (rig.panel->shouldDropFilesWhenDraggedExternally ({ juce::var ("PatchPoolGroup"), nullptr, {} },
                                                                  files, canMove));
    EXPECT_TRUE (files.isEmpty());
}

TEST (PatchPoolPanel, ARestoreWritesTheBackupClosesItsDialogAndOneUndoPutsTheDeviceBack)
{
    PoolPanelRig rig;
    rig.selectOnly ({ rig.item ("Backup_TRX-5_20240517_14_05") });
    ASSERT_TRUE (rig.panel->isBackupGroupSelected());
    // Goes in by the menu command with no device row selected, which a backup group allows. The
    // wait dialog is up by the time the handler returns; its closing marks the end of the writes
    // and has to be awaited.
    rig.item ("Backup_TRX-5_20240517_14_05")->handleMenuResult (PatchPoolItem::copyToDeviceId);
    EXPECT_EQ (rig.waitShown, 1);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return rig.waitClosed == 1; }));
    // Three patches fill slots 0 to 2 in order; the device's other two slots are not written.
    EXPECT_EQ (rig.device.memory().getWrittenSlots(), (std::vector<unsigned> { 0, 1, 2 }));
    EXPECT_EQ (rig.deviceName (2), "Slot 3");
    EXPECT_TRUE (rig.messages.isEmpty());
    EXPECT_FALSE (rig.panel->isRestoringBackup());

    rig.undo.undo();
    // The undo writes to the device too and may still be at it when undo() returns, so the names
    // are read only after this notice.
    ASSERT_TRUE (rig.device.delegate.waitFor ("patchList", 2));
    EXPECT_EQ (rig.deviceName (0), "Patch 0");
    EXPECT_EQ (rig.deviceName (2), "Patch 2");
}

TEST (PatchPoolPanel, AFailedRestoreClosesItsDialogAndSaysSo)
{
    PoolPanelRig rig;
    // Makes a patch write fail part way through the restore. Slot 0 is written before that and the
    // restore then stops: the list of writes shows neither a further slot nor a second write that
    // would put slot 0 back.
    rig.device.device().getPatches().faults.set (StepFaults::Step::PatchData, { 8, false, false }, 1);
    rig.selectOnly ({ rig.item ("Backup_TRX-5_20240517_14_05") });
    rig.panel->restoreBackup();
    // Waits for both the closed dialog and the message, so the test does not depend on which comes
    // first.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return rig.waitClosed == 1 && ! rig.messages.isEmpty(); }));
    EXPECT_EQ (rig.device.memory().getWrittenSlots(), (std::vector<unsigned> { 0 }));

    // Not connected: nothing happens at all.
    rig.device.sw().setState (DeviceState::Disconnected);
    rig.panel->restoreBackup();
    // Still the one wait dialog of the failed restore: without a device, a restore returns before
    // it shows anything.
    EXPECT_EQ (rig.waitShown, 1);
}

TEST (PatchPoolPanel, ARestoreOntoASmallerDeviceWritesOnlyItsSlots)
{
    PatchMemoryRig::Layout two;
    // Two slots against a backup of three patches, so the third has nowhere to go and is left out
    // without an error.
    two.count = 2;
    two.perBank = 2;
    two.perRow = 2;
    PoolPanelRig rig (two);
    rig.selectOnly ({ rig.item ("Backup_TRX-5_20240517_14_05") });
    rig.panel->restoreBackup();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return rig.waitClosed == 1; }));
    EXPECT_EQ (rig.device.memory().getWrittenSlots(), (std::vector<unsigned> { 0, 1 }));
    EXPECT_EQ (rig.deviceName (1), "Slot 2");

    // A copy of the selection from the last slot on writes one patch.
    rig.selectOnly ({ rig.item ("Clean Sounds") });
    rig.panel->copySelectionToDevice (1);
    // The device records each write, even to a slot it has written before: 0 and 1 from the
    // restore and 1 once more from this copy make three. The group holds more patches, but only
    // its first fits from slot 1 on.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return rig.device.memory().getWrittenSlots().size() == 3; }));
    EXPECT_EQ (rig.deviceName (1), "Glass");
    rig.panel->copySelectionToDevice (2); // past the end: nothing
    // The condition never holds, so this runs the loop for the full 100 ms and gives an unwanted
    // write time to show up.
    runMessageLoopUntil ([] { return false; }, 100);
    EXPECT_EQ (rig.device.memory().getWrittenSlots().size(), 3u);
}

TEST (PatchPoolPanel, CopyOnePatchToTheRowLastSelected)
{
    PoolPanelRig rig;
    // For a single patch the menu command takes its target from this field, so only slot 3 is
    // written.
    rig.panel->selectedDeviceSlot = 3;
    rig.item ("Lead")->handleMenuResult (PatchPoolItem::copyToDeviceId);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return rig.device.memory().getWrittenSlots().size() == 1; }));
    EXPECT_EQ (rig.deviceName (3), "Lead");
}

TEST (PatchPoolPanel, PropertiesOfAnUnreadableFileShowAMessage)
{
    PoolPanelRig rig;
    auto* lead = rig.item ("Lead");
    // The file is spoilt after the panel has loaded its index, so the item is still in the tree
    // and the damage is found only when the properties are asked for.
    rig.panel->getStore().entryFile (lead->getNode()).replaceWithText ("garbage");
    bool opened = false;
    // Runs only if a dialog is put up, so the flag tells whether the form was opened despite the
    // bad file.
    rig.dialogAnswer = [&] (juce::Component*) {
        opened = true;
        return 1;
    };
    lead->showProperties();
    EXPECT_FALSE (opened);
    EXPECT_EQ (rig.messages.size(), 1);
}
} // namespace strumwell::test
