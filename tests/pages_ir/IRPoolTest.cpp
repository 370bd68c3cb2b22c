/*
 * Drives the IR Pool panel the way drag and drop, menus and dialogs do, and checks the results in
 * the panel's tree, in the files of the pool folder and in the index read again from disk. Apart
 * from the damaged-index test, the tests build an IrPoolRig over the fixture's controller, act on
 * an item or the panel, then look at the outcome. The rig's clock stands still, so the names of
 * copies can be predicted. The damaged-index test builds its panel by hand, since its index must
 * be on disk before the panel exists.
 */
#include "IrRig.h"

#include "controller/core/SW.h"
#include "support/ControllerRig.h"
#include "support/FileSizeLimit.h"

#include <gtest/gtest.h>

namespace strumwell::test
{
namespace
{
juce::DragAndDropTarget::SourceDetails drag (const char* description)
{
    return { juce::var (description), nullptr, {} };
}

// Takes the direct children alone: a group gives its own name, not those of its entries.
juce::StringArray namesOf (const juce::ValueTree& parent)
{
    juce::StringArray names;
    for (const auto& child : parent)
        names.add (child["name"].toString());
    return names;
}

juce::String source (const char* name)
{
    return irFixture ("sources").getChildFile (name).getFullPathName();
}

// Each test gets a fresh controller, and as a fixture member it outlives the rigs, whose panels
// are built on it.
struct PoolTest : ::testing::Test
{
    ControllerRig controller { ControllerRig::Settings {} };
};
} // namespace

TEST_F (PoolTest, OneDroppedWavIsNamedAfterItsFileAndCopiedBesideAnUntouchedSource)
{
    // The second file shows that an upper-case extension is taken and that the copy's is written
    // in lower case: x.WAV becomes x-1716000000000.wav.
    for (const char* file : { "Room.wav", "x.WAV" })
    {
        SCOPED_TRACE (file);
        // A new rig for each file: with a shared pool the root would have two children in the
        // second round.
        IrPoolRig rig (controller.controller());
        const juce::File dropped (source (file));
        // Read before the drop, so that both the copy and the source can be compared with the
        // original bytes.
        juce::MemoryBlock before;
        ASSERT_TRUE (dropped.loadFileAsData (before));
        ASSERT_TRUE (rig.panel->getRootItem()->isInterestedInFileDrag ({ dropped.getFullPathName() }));
        rig.panel->getRootItem()->filesDropped ({ dropped.getFullPathName() }, 0);

        const auto root = rig.panel->getStore().getRoot();
        ASSERT_EQ (root.getNumChildren(), 1);
        const auto node = root.getChild (0);
        EXPECT_EQ (node.getType().toString(), "IR");
        EXPECT_EQ (node["name"].toString(), dropped.getFileNameWithoutExtension());
        EXPECT_EQ (node["filename"].toString(), dropped.getFileNameWithoutExtension() + "-1716000000000.wav");
        juce::MemoryBlock copy, after;
        ASSERT_TRUE (rig.pool().getChildFile (node["filename"].toString()).loadFileAsData (copy));
        ASSERT_TRUE (dropped.loadFileAsData (after));
        EXPECT_EQ (copy, before);
        EXPECT_EQ (after, before) << "the source is never changed";
        EXPECT_EQ (namesOf (rig.reread()), juce::StringArray (node["name"].toString())) << "saved at once";
    }
}

TEST_F (PoolTest, SeveralFilesOntoTheEmptyPoolMakeANumberedGroupInDropOrder)
{
    IrPoolRig rig (controller.controller());
    // The order is not alphabetical, so a pool that sorted the names would fail the check below.
    rig.panel->getRootItem()->filesDropped ({ source ("Plate.wav"), source ("Room.wav"), source ("Hall.wav") }, 0);
    const auto root = rig.panel->getStore().getRoot();
    ASSERT_EQ (root.getNumChildren(), 1);
    EXPECT_EQ (root.getChild (0)["name"].toString(), "New IR Group 1");
    EXPECT_EQ (namesOf (root.getChild (0)), juce::StringArray ("Plate", "Room", "Hall"));
    // GroupCount holds the number for the next group: the first took 1 and left 2, which the
    // second drop uses.
    EXPECT_EQ ((int) root["GroupCount"], 2);
    EXPECT_EQ (rig.pool().findChildFiles (juce::File::findFiles, false, "*.wav").size(), 3);

    // A second drop of files with the same names and time: the copies never overwrite.
    rig.panel->getRootItem()->filesDropped ({ source ("Plate.wav"), source ("Room.wav") }, 1);
    EXPECT_EQ (root.getChild (1)["name"].toString(), "New IR Group 2");
    // The clock has not moved, so Plate and Room ask for names already in use; 3 + 2 = 5 files
    // means both got new ones.
    EXPECT_EQ (rig.pool().findChildFiles (juce::File::findFiles, false, "*.wav").size(), 5);
}

TEST_F (PoolTest, CopiesThatDoNotFitAreCountedToTheUserAndLeaveNothingBehind)
{
    IrPoolRig rig (controller.controller());
    // Without this the rig would turn the message into a test failure.
    rig.problemsExpected = true;
    {
        // The disk fills up after 2050 bytes of a file: Room (2000) fits, Hall and Plate do not.
        const FileSizeLimit full (2050);
        rig.panel->getRootItem()->filesDropped ({ source ("Room.wav"), source ("Hall.wav"), source ("Plate.wav") }, 0);
    }
    // Two copies failed, yet the user gets a single message for the whole drop.
    ASSERT_EQ (rig.told.size(), 1);
    EXPECT_EQ (rig.told[0], "2 of 3 files could not be added to the IR Pool.");
    const auto root = rig.panel->getStore().getRoot();
    ASSERT_EQ (root.getNumChildren(), 1);
    // Three files were dropped, so there is a group even though one entry is left in it.
    EXPECT_EQ (namesOf (root.getChild (0)), juce::StringArray ("Room"));
    EXPECT_EQ (rig.pool().findChildFiles (juce::File::findFiles, false, "*").size(), 2) << "the index and one copy";
    EXPECT_TRUE (namesOf (rig.reread().getChild (0)) == juce::StringArray ("Room"));
}

// The answer is given for the whole set: one file of another kind refuses the wav beside it, and
// an empty set is refused as well.
TEST_F (PoolTest, OnlySetsOfWavFilesAreTaken)
{
    IrPoolRig rig (controller.controller());
    struct Case
    {
        const char* what;
        juce::StringArray files;
        bool taken;
    };
    for (const auto& c : { Case { "one .wav", { source ("Room.wav") }, true },
                           Case { "upper-case extension", { source ("x.WAV") }, true },
                           Case { "a .txt among them", { source ("Room.wav"), source ("notes.txt") }, false },
                           Case { "nothing", {}, false } })
        EXPECT_EQ (rig.panel->getRootItem()->isInterestedInFileDrag (c.files), c.taken) << c.what;
}

TEST_F (PoolTest, FilesDroppedOnAGroupWithNothingSelectedLandAtTheTopInFrontOfIt)
{
    IrPoolRig rig (controller.controller(), true);
    const auto root = rig.panel->getStore().getRoot();
    ASSERT_EQ (namesOf (root), juce::StringArray ("Rooms", "4x12 Vintage", "Empty", "2x10 Open"));
    // Neither the group dropped on nor the index 3 decides here: with nothing selected the file
    // goes to the root at the place of Rooms, which moves down by one.
    rig.item ("Rooms")->filesDropped ({ source ("Room.wav") }, 3);
    EXPECT_EQ (namesOf (root), juce::StringArray ("Room", "Rooms", "4x12 Vintage", "Empty", "2x10 Open"));
    EXPECT_EQ (rig.item ("Rooms")->getNode().getNumChildren(), 5) << "not into the group";

    rig.item ("4x12 Vintage"); // no group: the drop target stays the root
    auto* empty = rig.item ("Empty");
    // Two files make a group, placed at the position of Empty. It gets number 2 although this test
    // made no group before, so with the fixture pool the count does not start at 1.
    empty->filesDropped ({ source ("Hall.wav"), source ("Plate.wav") }, 0);
    EXPECT_EQ (namesOf (root), juce::StringArray ("Room", "Rooms", "4x12 Vintage", "New IR Group 2", "Empty", "2x10 Open"));
}

TEST_F (PoolTest, AGroupIsNeverPutIntoAGroup)
{
    IrPoolRig rig (controller.controller(), true);
    // item() opens the group as well, which the checks below rely on: closed, it would refuse IR
    // items too.
    auto* rooms = rig.item ("Rooms");
    EXPECT_FALSE (rooms->isInterestedInDragSource (drag ("IRPoolGroup")));
    EXPECT_TRUE (rooms->isInterestedInDragSource (drag ("IRPoolItem")));
    EXPECT_TRUE (rig.panel->getRootItem()->isInterestedInDragSource (drag ("IRPoolGroup")));
    EXPECT_FALSE (rig.item ("4x12 Vintage")->isInterestedInDragSource (drag ("IRPoolItem")));
    EXPECT_FALSE (rooms->isInterestedInDragSource (drag ("PatchPoolItem")));
    // Closed, the group takes nothing: what is dropped on it goes beside it.
    rooms->setOpen (false);
    // Makes sure the refusals below come from the group being closed and not from it being empty.
    ASSERT_GT (rooms->getNode().getNumChildren(), 0);
    EXPECT_FALSE (rooms->isInterestedInDragSource (drag ("IRPoolItem")));
    EXPECT_FALSE (rooms->isInterestedInDragSource (drag ("IRPoolGroup")));
    rooms->setOpen (true);
    rooms = rig.item ("Rooms");

    // A mixed selection moved into a group: the IR goes in, the group stays at the top.
    rig.selectOnly ({ rig.item ("2x10 Open"), rig.item ("Empty") });
    // Rooms held five entries and gets the IR at index 0, making six. Empty is not taken in, and
    // as an empty group it is then removed, so two entries are left at the top.
    rig.panel->moveSelection (rig.item ("Rooms")->getNode(), 0);
    const auto root = rig.panel->getStore().getRoot();
    EXPECT_EQ (namesOf (root.getChild (0)).joinIntoString (","), "2x10 Open,Small Room,Studio,Booth,Chapel,Attic");
    EXPECT_EQ (namesOf (root), juce::StringArray ("Rooms", "4x12 Vintage")) << "groups left empty go after a move";
    EXPECT_EQ (namesOf (rig.reread()), namesOf (root));
}

TEST_F (PoolTest, SelectedIrFilesAreTheEntriesOfTheSelectionUpToTheCount)
{
    IrPoolRig rig (controller.controller(), true);
    struct Case
    {
        const char* what;
        std::vector<juce::String> selected;
        int maxCount;
        juce::StringArray names;
    };
    // A selected group stands for its entries, and maxCount cuts the list at its end: Rooms with a
    // limit of 2 gives the first two of its five. The fourth case selects in reverse to show that
    // the order comes from the tree, not from the selection.
    for (const auto& c : { Case { "a group of five, two rows", { "Rooms" }, 2, { "Small Room", "Studio" } },
                           Case { "a group of five, room for all", { "Rooms" }, 10, { "Small Room", "Studio", "Booth", "Chapel", "Attic" } },
                           Case { "an empty group hands over nothing", { "Empty" }, 5, {} },
                           Case { "loose IRs in display order", { "2x10 Open", "4x12 Vintage" }, 5, { "4x12 Vintage", "2x10 Open" } },
                           Case { "no room", { "4x12 Vintage" }, 0, {} } })
    {
        SCOPED_TRACE (c.what);
        // The rig is shared by the cases and selecting adds to the selection, so the rows of the
        // previous case must go first.
        rig.panel->getTree().clearSelectedItems();
        for (const auto& name : c.selected)
            rig.item (name)->setSelected (true, false);
        std::vector<juce::File> files;
        std::vector<juce::String> names;
        rig.panel->getSelectedIRFiles (files, names, c.maxCount);
        EXPECT_EQ (juce::StringArray (names.data(), (int) names.size()), c.names);
        ASSERT_EQ (files.size(), names.size());
        for (const auto& file : files)
        {
            EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();
            EXPECT_TRUE (file.isAChildOf (rig.pool()));
        }
    }
    rig.selectOnly ({ rig.item ("Empty") });
    EXPECT_EQ (rig.panel->getNumSelectedIRs(), 0) << "no frame for an IR that is not there";
    rig.selectOnly ({ rig.item ("Rooms") });
    EXPECT_EQ (rig.panel->getNumSelectedIRs(), 5);
}

TEST_F (PoolTest, DeleteMovesTheCopyAsideAndTheMenusUndoBringsItBackAndSaves)
{
    IrPoolRig rig (controller.controller(), true);
    auto* vintage = rig.item ("4x12 Vintage");
    // Taken before the delete, because the entry that holds the file name is gone afterwards.
    const auto file = rig.pool().getChildFile (vintage->getNode()["filename"].toString());
    ASSERT_TRUE (file.existsAsFile());
    rig.selectOnly ({ vintage });
    rig.panel->deleteSelection();
    EXPECT_FALSE (file.exists());
    // A deleted copy waits under its own name in the Temp folder beside the pool folder; the Temp
    // used for dragging out lies inside the pool folder.
    EXPECT_TRUE (rig.documents.getChildFile ("Temp").getChildFile (file.getFileName()).existsAsFile());
    EXPECT_EQ (namesOf (rig.reread()), juce::StringArray ("Rooms", "2x10 Open")) << "with the groups left empty";

    // One undo brings back the file, its entry and the group Empty, which the delete had removed
    // along with it, and the index is saved again.
    rig.panel->getRootItem()->handleMenuResult (IRPoolItem::undoId);
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (namesOf (rig.reread()), juce::StringArray ("Rooms", "4x12 Vintage", "Empty", "2x10 Open"));

    // A dropped file's Undo removes its copy and the entry again.
    rig.panel->getTree().clearSelectedItems();
    rig.panel->getRootItem()->filesDropped ({ source ("Room.wav") }, 0);
    const auto copy = rig.pool().getChildFile ("Room-1716000000000.wav");
    ASSERT_TRUE (copy.existsAsFile());
    rig.panel->getRootItem()->handleMenuResult (IRPoolItem::undoId);
    EXPECT_FALSE (copy.exists());
    EXPECT_EQ (namesOf (rig.reread()), juce::StringArray ("Rooms", "4x12 Vintage", "Empty", "2x10 Open"));
}

TEST_F (PoolTest, ARenameSavesAtOnceAndItsNameNeverLeavesTheStagingFolder)
{
    IrPoolRig rig (controller.controller(), true);
    // Both names mean something in a path: a slash starts a folder, and two dots lead to the
    // parent.
    for (const char* name : { "a/b", ".." })
    {
        SCOPED_TRACE (name);
        // Looked up through index 1 by its current name, since the second round finds it already
        // renamed to a/b.
        auto* vintage = rig.item (rig.panel->getStore().getRoot().getChild (1)["name"].toString());
        rig.renameTo = name;
        vintage->showRenameDialog();
        EXPECT_EQ (rig.reread().getChild (1)["name"].toString(), name);

        rig.selectOnly ({ rig.item (name) });
        juce::StringArray files;
        bool canMove = false;
        ASSERT_TRUE (rig.panel->shouldDropFilesWhenDraggedExternally (drag ("IRPoolItem"), files, canMove));
        ASSERT_EQ (files.size(), 1);
        // The name may shape the file name but must not move the file out of the pool's Temp
        // folder.
        EXPECT_TRUE (juce::File (files[0]).isAChildOf (rig.pool().getChildFile ("Temp"))) << files[0];
        EXPECT_TRUE (juce::File (files[0]).existsAsFile());
    }
    rig.renameTo = {};
    rig.item ("..")->showRenameDialog();
    EXPECT_EQ (rig.reread().getChild (1)["name"].toString(), "..") << "Cancel changes nothing";

    // An empty group never hands over the pool folder.
    rig.selectOnly ({ rig.item ("Empty") });
    juce::StringArray files;
    bool canMove = false;
    // The returned value does not matter here: no path at all is fine, and each path that is given
    // must lie in the staging folder.
    rig.panel->shouldDropFilesWhenDraggedExternally (drag ("IRPoolItem"), files, canMove);
    for (const auto& path : files)
        EXPECT_TRUE (juce::File (path).isAChildOf (rig.pool().getChildFile ("Temp"))) << path;
}

TEST_F (PoolTest, ADamagedIndexIsKeptAsideAndLosesNothing)
{
    for (const char* kind : { "truncated", "random", "huge_property_count", "huge_child_count", "wrong_root", "ir_patch_nodes" })
    {
        SCOPED_TRACE (kind);
        const auto damaged = juce::File (STRUMWELL_FIXTURE_DIR).getChildFile ("library/damaged").getChildFile (juce::String (kind) + ".db");
        juce::MemoryBlock bytes;
        ASSERT_TRUE (damaged.loadFileAsData (bytes));
        // createTempFile just picks an unused name; createDirectory then makes the folder together
        // with its parent.
        auto documents = juce::File::createTempFile ("ir-damaged");
        documents.getChildFile ("ImpulseResponses").createDirectory();
        // The index must be in place first, because the panel loads it while it is being
        // constructed.
        documents.getChildFile ("ImpulseResponses/IRPool.db").replaceWithData (bytes.getData(), bytes.getSize());
        juce::UndoManager undo;
        juce::StringArray told;
        {
            IRPoolComponent panel (
                controller.controller(), documents, undo,
                [] (juce::Component* c, const juce::String&, int, int) {
                    // The callback owns the content it is given, so it deletes it, and answers 0
                    // as for Cancel.
                    delete c;
                    return 0;
                },
                PoolClock::system(), [&] (const juce::String& text) { told.add (text); });
            EXPECT_EQ (panel.getStore().getRoot().getNumChildren(), 0);
            EXPECT_EQ (panel.getStore().getRoot().getType().toString(), "PoolRoot");
        }
        // By now the panel is destroyed, so the message and the files also reflect whatever its
        // destructor did.
        ASSERT_EQ (told.size(), 1);
        EXPECT_TRUE (told[0].contains ("IRPool.db.damaged-")) << told[0];
        const auto aside = documents.getChildFile ("ImpulseResponses").findChildFiles (juce::File::findFiles, false, "IRPool.db.damaged-*");
        ASSERT_EQ (aside.size(), 1);
        juce::MemoryBlock kept;
        aside[0].loadFileAsData (kept);
        // Byte for byte the same: the damaged index is put aside as it was, not written anew.
        EXPECT_EQ (kept, bytes);
        documents.deleteRecursively();
    }
}
} // namespace strumwell::test
