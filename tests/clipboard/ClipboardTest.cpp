/*
 * Drives the clipboard panel through its public calls and compares the rows, the clip and icon
 * vectors and the index on disk. Tests write clip files with the rig, add or drop them, and where
 * saving matters reopen the panel, so that a new one has to rebuild its rows from the folder
 * alone. The rig's clock stands still unless a test moves it, which makes the names of copied and
 * set-aside files predictable. The last test notifies the panel from other threads and has to run
 * the message loop before it can see the result.
 */
#include "ClipboardRig.h"

#include "controller/core/SW.h"
#include "library/store/ClipStore.h"
#include "support/FileSizeLimit.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <thread>

namespace strumwell::test
{
namespace
{
// Parses the index with the store's own reader. A file that cannot be read gives no bytes and the
// error text is dropped, so a caller has to judge the result by the tree.
juce::ValueTree readIndex (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    juce::String error;
    return ClipStore::readIndex (bytes.getData(), bytes.getSize(), error);
}

// The 2 near the end is the click count that makes this a double click. The position is arbitrary,
// since cellDoubleClicked is told the row and column separately.
juce::MouseEvent doubleClickOn (juce::Component& component)
{
    const juce::Point<float> at (5.0f, 5.0f);
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), at, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &component, &component, now, at, now, 2, false };
}

// Carries the same description the panel gives for a drag of its own row. The position starts at
// the origin and is set by the caller.
juce::DragAndDropTarget::SourceDetails reorderDrag (ClipboardComponent& panel)
{
    return { juce::var ("ClipboardItem"), &panel, {} };
}

// The rows' clip names, the index on disk and the vectors, which must agree.
juce::StringArray rowNames (ClipboardComponent& panel)
{
    juce::StringArray names;
    // ASSERT cannot be used in a function that returns a value, so a mismatch is recorded and the
    // names are still returned.
    EXPECT_EQ (panel.getClips().size(), (size_t) panel.getNumRows());
    EXPECT_EQ (panel.getIcons().size(), (size_t) panel.getNumRows());
    for (const auto& clip : panel.getClips())
        names.add (clip.name);
    return names;
}
} // namespace

TEST (Clipboard, FirstStartWritesAnEmptyRoot)
{
    ClipboardRig rig;
    const auto index = rig.folder.getChildFile ("Clips.db");
    ASSERT_TRUE (index.existsAsFile());
    const auto tree = readIndex (index);
    EXPECT_TRUE (tree.hasType ("root"));
    EXPECT_EQ (tree.getNumChildren(), 0);
    // JUCE writes an empty tree here to give the expected bytes, so a header or trailer around the
    // stream would fail the comparison.
    juce::MemoryOutputStream expected;
    juce::ValueTree ("root").writeToStream (expected);
    juce::MemoryBlock bytes;
    index.loadFileAsData (bytes);
    EXPECT_EQ (bytes, expected.getMemoryBlock()) << "JUCE's stream form, nothing else";
    EXPECT_TRUE (rig.messages.isEmpty());
}

TEST (Clipboard, AddDeleteAndReorderPersist)
{
    ClipboardRig rig;
    for (auto name : { "A", "B", "C", "D" })
        ASSERT_TRUE (rig.panel->addClip (rig.writeClip (juce::String (name) + "_1.vpcd", name, { 0, 0x01000020, 1 })));
    // Clip A holds the ids 0, 0x01000020 and 1, and the count of 3 shows that neither 0 nor 1 is
    // left out.
    EXPECT_EQ (rig.panel->getStore().usageOf (0), 3) << "every slot's id counts";
    // This file lies in the parent of the Clipboard folder. The refusal must not leave a row
    // behind, which the count of 4 below shows.
    EXPECT_FALSE (rig.panel->addClip (rig.writeClip ("E_1.vpcd", "E", { 0 }, rig.documents))) << "not in the folder";
    EXPECT_EQ (rig.reopen().getNumRows(), 4);
    EXPECT_EQ (rowNames (*rig.panel), juce::StringArray ({ "A", "B", "C", "D" }));

    // (dragged row, insertion index) -> order; the index is saved and read back the same.
    const struct
    {
        // insertAt counts the gaps of the list before the move, so taking out a row above the gap
        // shifts the target by one: in C, A, B, D, row 0 to gap 4 leaves C at row 3. Each case
        // starts from the order the previous one left.
        int row, insertAt;
        juce::StringArray order;
    } moves[] {
        { 1, 2, { "A", "B", "C", "D" } },  // just below itself
        { 2, 0, { "C", "A", "B", "D" } },  // to the top
        { 0, 4, { "A", "B", "D", "C" } },  // to the end
        { 1, -1, { "A", "B", "D", "C" } }, // off the list
        { -1, 1, { "A", "B", "D", "C" } }, // nothing selected
    };
    for (const auto& move : moves)
    {
        SCOPED_TRACE (juce::String (move.row) + " at " + juce::String (move.insertAt));
        // Taken anew in each pass, because the reopen at the end of the pass destroys the panel
        // this refers to.
        auto& panel = *rig.panel;
        // The drag description does not say which row moves, so the selection has to name it. With
        // no selection a drop must change nothing.
        if (move.row >= 0)
            panel.selectRow (move.row);
        else
            panel.deselectAllRows();
        // The drop point stands for a gap: 2 pixels below a row's top means the gap above it, and
        // 60 pixels down the last row the gap after it. For insertAt 4 with four rows the point is
        // therefore measured from row 3.
        auto drag = reorderDrag (panel);
        panel.itemDragEnter (drag);
        // The insertion index under the pointer, then the drop.
        drag.localPosition = move.insertAt < 0 ? juce::Point<int> (-50, -50)
                                               : panel.getRowPosition (std::min (move.insertAt, panel.getNumRows() - 1), true)
                                                     .getPosition()
                                                     .translated (10, move.insertAt >= panel.getNumRows() ? 60 : 2);
        panel.itemDragMove (drag);
        panel.itemDropped (drag);
        EXPECT_EQ (rowNames (panel), move.order);
        // A drop clears the selection even when it moves nothing.
        EXPECT_EQ (panel.getSelectedRow(), -1);
        EXPECT_EQ (rowNames (rig.reopen()), move.order) << "as saved";
    }

    // The first argument is the menu item and the second the row. The moves left A, B, D, C, so
    // row 1 is B.
    rig.panel->deleteClip (1, 1);
    EXPECT_FALSE (rig.folder.getChildFile ("B_1.vpcd").exists()) << "its file goes";
    rig.panel->deleteClip (2, 0);
    EXPECT_EQ (rowNames (*rig.panel), juce::StringArray ({ "A", "D", "C" })) << "only menu item 1 deletes";
    EXPECT_EQ (rowNames (rig.reopen()), juce::StringArray ({ "A", "D", "C" }));
}

TEST (Clipboard, DroppedFilesAreCopiedUnderFreshNamesOrRefused)
{
    ClipboardRig rig;
    auto& panel = *rig.panel;
    const auto outside = rig.documents.getChildFile ("in");
    const auto good = rig.writeClip ("My Clip.vpcd", "Mine", { 0x01000020 }, outside);
    const auto text = outside.getChildFile ("notes.txt");
    text.replaceWithText ("x");
    EXPECT_TRUE (panel.isInterestedInFileDrag ({ good.getFullPathName() }));
    // The same good clip twice is refused, so here the number of files decides and not their kind.
    EXPECT_FALSE (panel.isInterestedInFileDrag ({ good.getFullPathName(), good.getFullPathName() }));
    EXPECT_FALSE (panel.isInterestedInFileDrag ({ text.getFullPathName() }));

    panel.fileDragEnter ({ good.getFullPathName() }, 5, 5);
    panel.filesDropped ({ good.getFullPathName() }, 5, 5);
    panel.filesDropped ({ good.getFullPathName() }, 5, 5); // within the same millisecond
    // A copy is named after the file's stem, an underscore and the clock in milliseconds. The
    // clock has not moved between the drops, so the second copy needs the suffix _2 to keep from
    // replacing the first.
    EXPECT_EQ (rig.fileNames(), juce::StringArray ({ "My Clip_1700000000000.vpcd", "My Clip_1700000000000_2.vpcd" }));
    EXPECT_TRUE (good.existsAsFile()) << "the dropped file stays where it was";
    EXPECT_EQ (panel.getSelectedRow(), -1);
    // Rows show the name stored inside the clip, not the file name, so both copies read Mine.
    EXPECT_EQ (rowNames (rig.reopen()), juce::StringArray ({ "Mine", "Mine" }));

    const auto broken = outside.getChildFile ("broken.vpcd");
    broken.replaceWithText ("not a clip");
    // Moving the clock gives the failing copy a name of its own, ending in 1700000000005, whose
    // absence can then be checked.
    rig.now += 5;
    // The local panel reference ended with the reopen above, so the rig's pointer is used from
    // here on.
    rig.panel->filesDropped ({ broken.getFullPathName() }, 5, 5);
    EXPECT_EQ (rig.panel->getNumRows(), 2);
    EXPECT_EQ (rig.messages.size(), 1) << "the user is told";
    EXPECT_FALSE (rig.folder.getChildFile ("broken_1700000000005.vpcd").exists()) << "its copy goes";
    // A file of another kind is ignored without a message: of the two messages counted at the end,
    // one is for broken.vpcd and one for the full disk.
    rig.panel->filesDropped ({ text.getFullPathName() }, 5, 5);
    EXPECT_EQ (rig.panel->getNumRows(), 2);

    // A full disk: the copy is refused whole, nothing is added or left behind, the user is told.
    rig.now += 5;
    {
        // The limit lasts as long as this object, so the braces confine it to the one drop and the
        // checks run without it.
        const FileSizeLimit full (8);
        rig.panel->filesDropped ({ good.getFullPathName() }, 5, 5);
    }
    EXPECT_EQ (rig.panel->getNumRows(), 2);
    ASSERT_EQ (rig.messages.size(), 2);
    EXPECT_EQ (rig.messages[1], "The clip file could not be copied into the Clipboard.");
    EXPECT_EQ (rig.folder.findChildFiles (juce::File::findFiles, false, "*").size(), 3) << "the index and two clips";
}

TEST (Clipboard, DamagedIndexesAreSetAsideAndANewOneWorks)
{
    for (auto kind : { "truncated", "random", "wrong_root" })
    {
        SCOPED_TRACE (kind);
        // Each kind gets a rig of its own, so the folder starts fresh and the message count starts
        // at zero.
        ClipboardRig rig;
        // The running panel goes before the index is replaced, so that only the panel opened below
        // deals with the damaged file.
        rig.panel.reset();
        const auto index = rig.folder.getChildFile ("Clips.db");
        ASSERT_TRUE (juce::File (STRUMWELL_FIXTURE_DIR).getChildFile ("library/clipboard/damaged").getChildFile (juce::String (kind) + ".db")
                         .copyFileTo (index));
        // The bytes are taken now, because reopening puts the file aside under a name made of its
        // old one and the clock.
        juce::MemoryBlock damaged;
        index.loadFileAsData (damaged);
        auto& panel = rig.reopen();
        EXPECT_EQ (panel.getNumRows(), 0);
        ASSERT_EQ (rig.messages.size(), 1);
        EXPECT_TRUE (rig.messages[0].contains ("Clips.db.damaged-1700000000000"));
        juce::MemoryBlock aside;
        rig.folder.getChildFile ("Clips.db.damaged-1700000000000").loadFileAsData (aside);
        EXPECT_EQ (aside, damaged) << "kept as it was";
        EXPECT_TRUE (panel.addClip (rig.writeClip ("A_1.vpcd", "A", { 0 })));
        EXPECT_EQ (rowNames (rig.reopen()), juce::StringArray ({ "A" })) << "tree and rows stayed in step";
    }
}

TEST (Clipboard, HostileIndexNamesTouchNothingOutsideTheFolder)
{
    ClipboardRig rig;
    rig.panel.reset();
    // The index the rig wrote at its start must not mix with the fixture's, so the whole folder is
    // replaced.
    rig.folder.deleteRecursively();
    const auto fixture = juce::File (STRUMWELL_FIXTURE_DIR).getChildFile ("library/clipboard");
    ASSERT_TRUE (fixture.getChildFile ("Clipboard").copyDirectoryTo (rig.folder));
    // This is where ../outside leads from the Clipboard folder. With a real file there, a name
    // that was followed would show up as a clip read or a file deleted.
    ASSERT_TRUE (fixture.getChildFile ("outside.vpcd").copyFileTo (rig.documents.getChildFile ("outside.vpcd")));
    const auto victim = fixture.getChildFile ("victim.vpcd");
    ASSERT_TRUE (victim.existsAsFile());

    auto& panel = rig.reopen();
    ASSERT_EQ (panel.getNumRows(), 7);
    // Drive, Gone (missing), ../outside, the absolute name, Lacking, Later, Broken.
    const juce::StringArray expected { "Drive", "", "", "", "Lacking", "Later", "" };
    // A clip that cannot be read keeps its row with an empty name, so the row numbers still match
    // the index and Later is row 5.
    EXPECT_EQ (rowNames (panel), expected) << "names that are not plain count as missing";
    EXPECT_FALSE (panel.getIcons()[0].isNull()) << "a clip read gets its strip";
    EXPECT_FALSE (rig.device.sw().isClipUnsupported (panel.getClips()[0]));
    EXPECT_TRUE (rig.device.sw().isClipUnsupported (panel.getClips()[5])) << "a generation the device lacks";

    // Paints the number cell into a clear image and returns the highest alpha in it, so the result
    // does not depend on where the digits fall.
    const auto strongestInk = [&panel] (int row) {
        juce::Image picture (juce::Image::ARGB, 124, 67, true);
        {
            // The graphics context ends with this block, so that its drawing is complete before
            // the pixels are read.
            juce::Graphics g (picture);
            panel.paintCell (g, row, ClipboardComponent::numberColumn, 50, 67, false);
        }
        float alpha = 0.0f;
        for (int y = 0; y < picture.getHeight(); ++y)
            for (int x = 0; x < picture.getWidth(); ++x)
                alpha = std::max (alpha, picture.getPixelAt (x, y).getFloatAlpha());
        return alpha;
    };
    EXPECT_GT (strongestInk (0), 0.9f);
    EXPECT_LT (strongestInk (5), 0.35f) << "a clip the device cannot run is drawn faint";

    // Deleting from the last row upwards keeps the numbers of the remaining rows valid. Rows with
    // names that are not plain are deleted too, which is where a path out of the folder would do
    // harm.
    for (int row = panel.getNumRows() - 1; row >= 0; --row)
        panel.deleteClip (1, row);
    EXPECT_EQ (panel.getNumRows(), 0);
    EXPECT_TRUE (rig.documents.getChildFile ("outside.vpcd").existsAsFile());
    EXPECT_TRUE (victim.existsAsFile());
    EXPECT_FALSE (rig.folder.getChildFile ("Drive_1000.vpcd").exists());
}

TEST (Clipboard, TheGettersFollowTheSelection)
{
    ClipboardRig rig;
    auto& panel = *rig.panel;
    // With no row selected the getters fall back to empty, zero and false.
    EXPECT_EQ (panel.getSelectedClipFileName(), "");
    EXPECT_EQ (panel.getSelectedClipUsage(), 0);
    EXPECT_FALSE (panel.isSelectedClipCompatible());
    EXPECT_EQ (panel.getSelectedClipTotalLoad(), 0.0f);

    ASSERT_TRUE (panel.addClip (rig.writeClip ("A_1.vpcd", "A", { 0 })));
    ASSERT_TRUE (panel.addClip (rig.writeClip ("B_1.vpcd", "B", { 0, 0 })));
    // The row just added is selected, and what a drag of it carries is that clip.
    EXPECT_EQ (panel.getSelectedRow(), 1);
    EXPECT_EQ (panel.getDragSourceDescription (panel.getSelectedRows()).toString(), "ClipboardItem");
    EXPECT_EQ (panel.getSelectedClipFileName(), "B_1.vpcd");
    EXPECT_EQ (panel.getSelectedClipName(), "B");
    // Both slots of B hold id 0, and each counts.
    EXPECT_EQ (panel.getSelectedClipUsage(), 2);
    EXPECT_TRUE (panel.isSelectedClipCompatible());
    // The patch load is given as a fraction while the total is in percent, so 0.25 adds 25 to the
    // clip's own load.
    panel.setCurrentPatchLoad (0.25f);
    EXPECT_FLOAT_EQ (panel.getSelectedClipTotalLoad(), rig.device.sw().getClipDspLoad (*panel.getSelectedClip()) + 25.0f);

    panel.selectRow (0);
    EXPECT_EQ (panel.getSelectedClipName(), "A");
    panel.deleteClip (1, 1);
    EXPECT_EQ (panel.getSelectedClipName(), "A") << "a row below the deleted one keeps its clip";
    // Deleting the selected row also clears the clicked row, and the getters return to their
    // values for no selection.
    panel.deleteClip (1, 0);
    EXPECT_EQ (panel.getClickedRow(), -1);
    EXPECT_EQ (panel.getSelectedClipFileName(), "");
    EXPECT_EQ (panel.getSelectedClipName(), "");
    EXPECT_FALSE (panel.isSelectedClipCompatible());
}

TEST (Clipboard, ARightClickOrACtrlClickOpensTheRowMenu)
{
    using M = juce::ModifierKeys;
    // Ctrl opens the menu with or without the left button flag, while shift makes no difference to
    // a left click.
    const std::pair<int, bool> cases[] = {
        { M::rightButtonModifier, true },
        { M::leftButtonModifier | M::ctrlModifier, true },
        { M::ctrlModifier, true },
        { M::leftButtonModifier, false },
        { M::leftButtonModifier | M::shiftModifier, false },
    };
    for (const auto& [flags, menu] : cases)
        EXPECT_EQ (ClipboardComponent::isRowMenuClick (M (flags)), menu) << flags;
}

TEST (Clipboard, RenamingRewritesTheFileUnderItsOldName)
{
    ClipboardRig rig;
    auto& panel = *rig.panel;
    ASSERT_TRUE (panel.addClip (rig.writeClip ("A_1.vpcd", "A", { 0 })));
    panel.cellDoubleClicked (0, ClipboardComponent::numberColumn, doubleClickOn (panel));
    EXPECT_FALSE (panel.getRenameLabel().isVisible()) << "only the name column edits";
    panel.cellDoubleClicked (0, ClipboardComponent::nameColumn, doubleClickOn (panel));
    auto& label = panel.getRenameLabel();
    ASSERT_TRUE (label.isVisible());
    EXPECT_EQ (label.getText(), "A");
    // Off the desktop the label's own editor cannot take the focus: one of the test's stands in.
    juce::TextEditor editor;
    label.editorShown (&editor);
    // The slash, colon and star go first, leaving CleanToneExtraLong, and the cut to ten gives
    // CleanToneE. Cutting first would end in CleanTone, one character short.
    editor.insertTextAtCaret ("Clean/Tone:Extra*Long");
    EXPECT_EQ (editor.getText(), "CleanToneE") << "ten characters of the allowed set";
    label.setText (editor.getText(), juce::dontSendNotification);
    label.textWasEdited();
    label.editorAboutToBeHidden (&editor);
    EXPECT_FALSE (label.isVisible());
    EXPECT_EQ (panel.getClips()[0].name, "CleanToneE");
    EXPECT_EQ (rig.fileNames(), juce::StringArray ({ "A_1.vpcd" }));
    EXPECT_EQ (rowNames (rig.reopen()), juce::StringArray ({ "CleanToneE" })) << "the file was rewritten";

}

TEST (Clipboard, RowNumbersHaveAtLeastThreeDigits)
{
    // Rows count from 0 and their numbers from 1. Three digits are a minimum width and not a
    // limit, so row 999 shows all of 1000.
    EXPECT_EQ (ClipboardComponent::rowNumberText (0), "001");
    EXPECT_EQ (ClipboardComponent::rowNumberText (11), "012");
    EXPECT_EQ (ClipboardComponent::rowNumberText (999), "1000");
}
} // namespace strumwell::test

namespace strumwell::test
{
// The controller's notifications come on its threads; the rows are read again on the message
// thread, and only while connected.
TEST (Clipboard, RowsAreReadAgainWhenTheDeviceConnectsOrItsEffectsChange)
{
    ClipboardRig rig;
    ASSERT_TRUE (rig.panel->addClip (rig.writeClip ("A_1.vpcd", "Before", { 0 })));
    // The file changes without the panel being told, so its row keeps the old name until something
    // makes it read again.
    rig.writeClip ("A_1.vpcd", "After", { 0 });
    // Joining the thread means the notification itself has returned, while the work it passed to
    // the message thread still waits for the loop to run. The raw pointer is needed because
    // unique_ptr has no ->* operator.
    const auto notifyFromAThread = [&] (void (ClipboardComponent::*notification)()) {
        std::thread notifier ([&] { (rig.panel.get()->*notification)(); });
        notifier.join();
    };
    rig.device.sw().setState (DeviceState::Disconnected);
    notifyFromAThread (&ClipboardComponent::deviceStateChanged);
    // The condition never holds, so the loop runs for the whole 50 ms and gives an unwanted reread
    // time to show.
    runMessageLoopUntil ([] { return false; }, 50);
    EXPECT_EQ (rig.panel->getClips()[0].name, "Before");
    rig.device.sw().setState (DeviceState::Connected);
    notifyFromAThread (&ClipboardComponent::deviceStateChanged);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return rig.panel->getClips()[0].name == "After"; }));

    rig.writeClip ("A_1.vpcd", "Again", { 0 });
    notifyFromAThread (&ClipboardComponent::effectListChanged);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return rig.panel->getClips()[0].name == "Again"; }));
    // A hop that arrives after the panel has gone does nothing.
    notifyFromAThread (&ClipboardComponent::effectListChanged);
    // Nothing has run the message loop since the notification, so the panel goes while the hop is
    // still waiting, and the loop below delivers it.
    rig.panel.reset();
    runMessageLoopUntil ([] { return false; }, 50);
}
} // namespace strumwell::test
