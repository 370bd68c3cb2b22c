/*
 * Exercises a pool store against a real temporary folder: adding, deleting, moving, importing and
 * dragging out patches. Each test builds a PoolTestFolder, acts through its store, then compares
 * the tree in memory, the files on disk and often a second store that reopen() loads from the same
 * folder. ValueTree handles share their data, so a root fetched before an operation shows the
 * result afterwards, while a state to compare with has to be taken by createCopy(). Expected names
 * with dates or milliseconds in them rely on the folder's fixed clock.
 */
#include "library/PoolTestFolder.h"
#include "library/store/PoolFileNames.h"
#include "library/store/PoolIndexReader.h"
#include "support/FileSizeLimit.h"

#include <gtest/gtest.h>

namespace strumwell::test
{
namespace
{
// The pointers lead into the caller's vector, which must outlive them and must not grow while they
// are in use.
std::vector<DevicePatch*> pointersTo (std::vector<DevicePatch>& patches)
{
    std::vector<DevicePatch*> out;
    for (auto& patch : patches)
        out.push_back (&patch);
    return out;
}

// Builds one patch per name and returns the number of patches added. With the default arguments
// one name gives a loose patch and two or more give a group; insertIndex -1 means that no position
// is asked for.
int addNamed (PoolStore& store, std::initializer_list<std::string> names, int insertIndex = -1, bool backup = false,
              const PoolStore::Selection& selection = {}, const juce::String& model = {})
{
    std::vector<DevicePatch> patches;
    for (const auto& name : names)
        patches.push_back (PoolTestFolder::patchNamed (name));
    // Taken only after the last push_back, since a growing vector moves its elements and would
    // leave earlier pointers dangling.
    auto pointers = pointersTo (patches);
    return store.addPatches (pointers, insertIndex, backup, {}, selection, model);
}

// Only builds the path. A missing fixture shows up where the caller loads or copies it, which is
// why those calls are asserted.
juce::File libraryFixture (const char* name)
{
    return juce::File (STRUMWELL_FIXTURE_DIR).getChildFile ("library").getChildFile (name);
}

// Reads the direct children in tree order and does not descend, so it serves for the patches of a
// group as well as for the root.
juce::StringArray topLevelNames (const juce::ValueTree& root)
{
    juce::StringArray names;
    for (const auto& child : root)
        names.add (child["name"].toString());
    return names;
}

// The binary form of a ValueTree, used both to compare with the index file and to make index data
// for the reader. The block is a copy and outlives the stream.
juce::MemoryBlock streamOf (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}
} // namespace

// Covers the three kinds of entry at once: a plain group, a backup group and a loose patch.
TEST (PoolStore, SavedIndexIsTheTreesStreamAndLoadsBackEqual)
{
    PoolTestFolder pool;
    addNamed (*pool.store, { "One", "Two" });
    addNamed (*pool.store, { "B1", "B2" }, -1, true);
    addNamed (*pool.store, { "Loose" });

    juce::MemoryBlock onDisk;
    ASSERT_TRUE (pool.store->getIndexFile().loadFileAsData (onDisk));
    // Byte equality means that the index has no header or wrapping of its own around the tree's
    // stream.
    EXPECT_EQ (onDisk, streamOf (pool.store->getRoot()));
    // The stream records the type of each value, so a bool here would change the bytes on disk
    // even though it converts to the same number.
    EXPECT_TRUE (pool.store->getRoot().getChild (1)["isBackup"].isInt());
    EXPECT_TRUE (pool.store->getRoot()["GroupCount"].isInt());

    auto reopened = pool.reopen();
    EXPECT_TRUE (reopened->getRoot().isEquivalentTo (pool.store->getRoot()));
    // Both stores report into the same list, so this also covers the very first load, when the
    // folder had no index yet.
    EXPECT_TRUE (pool.problems.isEmpty());
    // Nothing but the index and the patch files.
    EXPECT_EQ (pool.patches().findChildFiles (juce::File::findFiles, false, "*.vptc").size(), 5);
    // Five patch files and the index make six. Folders count as well, so a leftover temporary file
    // or a stray folder fails here.
    EXPECT_EQ (pool.patches().findChildFiles (juce::File::findFilesAndDirectories, false).size(), 6);
}

// A group number is never handed out twice: the second group takes 2, Undo removes that group, and
// the next one is still called 3.
TEST (PoolStore, NamesGroupsAndFilesFromTheClock)
{
    PoolTestFolder pool;
    addNamed (*pool.store, { "A", "B" });
    addNamed (*pool.store, { "C", "D" });
    EXPECT_EQ (topLevelNames (pool.store->getRoot()), juce::StringArray ("New Patch Group 1", "New Patch Group 2"));

    // Undo takes the group away but not its number.
    pool.undo.undo();
    addNamed (*pool.store, { "E", "F" });
    EXPECT_EQ (topLevelNames (pool.store->getRoot()), juce::StringArray ("New Patch Group 1", "New Patch Group 3"));

    addNamed (*pool.store, { "G", "H" }, -1, true);
    addNamed (*pool.store, { "I", "J" }, -1, true, {}, "TRX-5");
    // An empty model is written as three dashes. The time is the folder's local time, down to the
    // minute.
    EXPECT_EQ (pool.store->getRoot().getChild (2)["name"].toString(), "Backup_---_20240517_14_05");
    EXPECT_EQ (pool.store->getRoot().getChild (3)["name"].toString(), "Backup_TRX-5_20240517_14_05");

    // Same name in the same millisecond: the second file gets "_2".
    addNamed (*pool.store, { "Twin", "Twin" });
    // Index 4 because New Patch Group 1, New Patch Group 3 and the two backups come first.
    const auto group = pool.store->getRoot().getChild (4);
    EXPECT_EQ (group.getChild (0)["filename"].toString(), "Twin-1715955900000.vptc");
    EXPECT_EQ (group.getChild (1)["filename"].toString(), "Twin-1715955900000_2.vptc");
}

// A patch name is free text, so it may hold separators or be a relative path. The node keeps it
// unchanged while the file name is built from a reduced form.
TEST (PoolStore, NamesFromOutsideStayInsideThePoolFolder)
{
    struct Case
    {
        std::string name;
        juce::String filename;
    };
    // Separators are dropped, not replaced: "../../x" loses its two slashes and becomes "....x",
    // which can no longer climb. A name with nothing usable left turns into "Patch".
    for (const auto& c : { Case { "a/b", "ab-1715955900000.vptc" }, Case { "..", "Patch-1715955900000.vptc" },
                           Case { "", "Patch-1715955900000.vptc" }, Case { "../../x", "....x-1715955900000.vptc" } })
    {
        PoolTestFolder pool;
        ASSERT_EQ (addNamed (*pool.store, { c.name }), 1) << c.name;
        const auto node = pool.store->getRoot().getChild (0);
        EXPECT_EQ (node["name"].toString(), juce::String (c.name)) << "the name keeps the text";
        EXPECT_EQ (node["filename"].toString(), c.filename) << c.name;
        EXPECT_TRUE (pool.patches().getChildFile (node["filename"].toString()).existsAsFile()) << c.name;
        // The one entry is the pool's own folder; a file that had climbed out of it would be a
        // second.
        EXPECT_EQ (pool.documents.findChildFiles (juce::File::findFilesAndDirectories, false).size(), 1) << c.name;
    }
    // Names that are nothing but dots or separators become the fallback.
    EXPECT_EQ (PoolFileNames::legalComponent ("..", "Patch"), "Patch");
    EXPECT_EQ (PoolFileNames::legalComponent ("/", "Patch"), "Patch");
    EXPECT_EQ (PoolFileNames::legalComponent ("", "Patch"), "Patch");
}

// An explicit index comes first. Without one, a backup group goes to the end, and other additions
// go before the selected item. A group cannot go inside a group, so with a patch in a group
// selected it lands before that patch's group, while a single patch goes in beside the selected
// one.
TEST (PoolStore, InsertsWhereTheSelectionSays)
{
    // A pool of: G1 {g1a, g1b}, L1, G2 {g2a, g2b}.
    struct Case
    {
        const char* what;
        int selectTop;   // -1 none
        int selectChild; // a patch inside the selected top-level group, -1 the group itself
        // 1 adds a bare patch; 0 and 2 both make a group.
        int count;
        // Position at the top level, or -1 to let the selection or the end decide.
        int insertIndex;
        bool backup;
        juce::StringArray expectTop;
        juce::StringArray expectInG2; // empty: G2 unchanged
    };
    // selectTop counts in this list: 2 with selectChild 1 is g2b, so a single patch lands between
    // g2a and g2b and the top level stays as it is here.
    const juce::StringArray base { "G1", "L1", "G2" };
    const std::vector<Case> cases {
        { "one patch, no selection: end", -1, -1, 1, -1, false, { "G1", "L1", "G2", "P0" }, {} },
        { "one patch, no selection, index 1", -1, -1, 1, 1, false, { "G1", "P0", "L1", "G2" }, {} },
        { "one patch before a top-level item", 1, -1, 1, -1, false, { "G1", "P0", "L1", "G2" }, {} },
        { "one patch before a patch in a group", 2, 1, 1, -1, false, base, { "g2a", "P0", "g2b" } },
        { "one backup patch never makes a group", 2, -1, 1, -1, true, { "G1", "L1", "P0", "G2" }, {} },
        { "a group before a top-level item", 1, -1, 2, -1, false, { "G1", "New Patch Group 1", "L1", "G2" }, {} },
        { "a group before the group of a selected patch", 2, 0, 2, -1, false,
          { "G1", "L1", "New Patch Group 1", "G2" }, {} },
        { "a group without a selection: end", -1, -1, 2, -1, false, { "G1", "L1", "G2", "New Patch Group 1" }, {} },
        { "a backup goes to the end despite a selection", 0, -1, 2, -1, true,
          { "G1", "L1", "G2", "Backup_---_20240517_14_05" }, {} },
        { "an explicit index wins", 2, -1, 2, 0, false, { "New Patch Group 1", "G1", "L1", "G2" }, {} },
        { "no patch makes an empty group", -1, -1, 0, -1, false, { "G1", "L1", "G2", "New Patch Group 1" }, {} },
    };
    for (const auto& c : cases)
    {
        PoolTestFolder pool;
        // This handle shares the store's tree, so the nodes appended below are the store's
        // content. They bypass the undo manager and have no patch files, which inserting does not
        // need.
        auto root = pool.store->getRoot();
        auto makeGroup = [&] (const juce::String& name, std::initializer_list<std::string> children) {
            juce::ValueTree group ("PatchGroup");
            group.setProperty ("name", name, nullptr);
            for (const auto& child : children)
                group.appendChild (juce::ValueTree ("Patch", { { "name", juce::String (child) } }), nullptr);
            root.appendChild (group, nullptr);
        };
        makeGroup ("G1", { "g1a", "g1b" });
        root.appendChild (juce::ValueTree ("Patch", { { "name", "L1" } }), nullptr);
        makeGroup ("G2", { "g2a", "g2b" });

        PoolStore::Selection selection;
        if (c.selectTop >= 0)
        {
            auto top = root.getChild (c.selectTop);
            selection.push_back ({ c.selectChild >= 0 ? top.getChild (c.selectChild) : top, false });
        }
        std::vector<DevicePatch> patches;
        for (int i = 0; i < c.count; ++i)
            patches.push_back (PoolTestFolder::patchNamed ("P" + std::to_string (i)));
        auto pointers = pointersTo (patches);
        // The return value counts patches, not nodes, so the new empty group gives 0.
        EXPECT_EQ (pool.store->addPatches (pointers, c.insertIndex, c.backup, {}, selection, {}), c.count) << c.what;

        EXPECT_EQ (topLevelNames (root), c.expectTop) << c.what;
        if (! c.expectInG2.isEmpty())
        {
            // Looked up by name, because an insertion ahead of G2 shifts its index.
            EXPECT_EQ (topLevelNames (root.getChildWithProperty ("name", "G2")), c.expectInG2) << c.what;
        }
    }
}

// For each damaged index the store must start empty, report one problem and move the file aside
// unchanged. The next add must then write an index that loads again.
TEST (PoolStore, DamagedIndexesAreKeptAsideAndANewPoolPersists)
{
    // A good index to damage.
    juce::ValueTree good ("PoolRoot", { { "name", "root" }, { "GroupCount", 3 } });
    good.appendChild (juce::ValueTree ("Patch", { { "name", "X" }, { "filename", "X-1.vptc" } }), nullptr);
    // Read back unharmed at the end, to show that the reader's checks let a sound index through.
    const auto bytes = streamOf (good);
    struct Case
    {
        juce::String what;
        juce::MemoryBlock data;
    };
    // The two trees built here are well-formed streams with a forbidden structure: an unknown node
    // type, and a group inside a group. Decoding the bytes is therefore not enough; the reader has
    // to check the shape too.
    std::vector<Case> cases {
        { "empty", {} },
        { "unknown node", [] {
              juce::ValueTree tree ("PoolRoot");
              tree.appendChild (juce::ValueTree ("Folder"), nullptr);
              return streamOf (tree);
          }() },
        { "nested group", [] {
              juce::ValueTree tree ("PoolRoot");
              juce::ValueTree group ("PatchGroup");
              group.appendChild (juce::ValueTree ("PatchGroup"), nullptr);
              tree.appendChild (group, nullptr);
              return streamOf (tree);
          }() },
    };
    for (const auto& kind : { "truncated", "random", "huge_property_count", "huge_child_count", "wrong_root" })
    {
        juce::MemoryBlock data;
        // Asserted, because a fixture that failed to load would otherwise run as a second "empty"
        // case and pass.
        ASSERT_TRUE (libraryFixture ("damaged").getChildFile (juce::String (kind) + ".db").loadFileAsData (data)) << kind;
        cases.push_back ({ kind, data });
    }
    for (const auto& c : cases)
    {
        PoolTestFolder pool;
        ASSERT_TRUE (pool.store->getIndexFile().replaceWithData (c.data.getData(), c.data.getSize())
                     || c.data.isEmpty());
        // JUCE deletes the file when told to replace it with zero bytes, so it is created again
        // here: the case is an index of length zero, not a missing one.
        if (c.data.isEmpty())
            pool.store->getIndexFile().create();
        auto store = pool.reopen();
        EXPECT_EQ (store->getRoot().getType().toString(), "PoolRoot") << c.what;
        EXPECT_EQ (store->getRoot().getNumChildren(), 0) << c.what;
        EXPECT_EQ (pool.problems.size(), 1) << c.what;
        // The damaged file is moved, not copied, which leaves its old path free for a new index.
        EXPECT_FALSE (store->getIndexFile().exists()) << c.what;

        const auto aside = pool.patches().findChildFiles (juce::File::findFiles, false, "PatchPool.db.damaged-*");
        ASSERT_EQ (aside.size(), 1) << c.what;
        juce::MemoryBlock kept;
        aside[0].loadFileAsData (kept);
        EXPECT_EQ (kept, c.data) << c.what;

        addNamed (*store, { "Later" });
        // One child, read from disk by yet another store, proves that the pool is usable again
        // after the damage.
        EXPECT_EQ (pool.reopen()->getRoot().getNumChildren(), 1) << c.what;
    }
    // The good one reads as it is.
    juce::String error;
    // Calls the reader directly, without a folder or a store.
    EXPECT_TRUE (PoolIndexReader (PoolTraits::patchPool()).read (bytes.getData(), bytes.getSize(), error)
                     .isEquivalentTo (good));
}

// Saves once normally and once under a limit that the index cannot fit into, then compares the
// file's bytes.
TEST (PoolStore, AFailedIndexWriteKeepsTheOldOne)
{
    PoolTestFolder pool;
    addNamed (*pool.store, { "Kept" });
    juce::MemoryBlock before;
    pool.store->getIndexFile().loadFileAsData (before);

    {
        // Tests may run as root, for whom no folder is read-only: a file size limit fails the writes.
        const FileSizeLimit limit (16);
        addNamed (*pool.store, { "Lost" });
    }

    juce::MemoryBlock after;
    pool.store->getIndexFile().loadFileAsData (after);
    // Writing straight into the index would have cut it short at the limit; equal bytes show that
    // the old contents were not touched.
    EXPECT_EQ (after, before);
    // The count is left open, as the patch file is written under the same limit and may be
    // reported too.
    EXPECT_FALSE (pool.problems.isEmpty());
}

TEST (PoolStore, DeleteAndUndoRestoreNodesFilesAndTheIndexOnDisk)
{
    PoolTestFolder pool;
    addNamed (*pool.store, { "A", "B" });
    addNamed (*pool.store, { "Loose" });
    // A deep copy, since root itself changes with the deletion.
    const auto before = pool.store->getRoot().createCopy();
    auto root = pool.store->getRoot();
    const auto group = root.getChild (0);
    const auto loose = root.getChild (1);

    // The group is selected together with one of its own patches, so A is named twice. It must
    // still be moved just once, which the three files in holding confirm.
    pool.store->deleteSelection ({ { group, false }, { group.getChild (0), true }, { loose, false } });
    EXPECT_EQ (root.getNumChildren(), 0) << "the emptied group goes too";
    EXPECT_EQ (pool.patches().findChildFiles (juce::File::findFiles, false, "*.vptc").size(), 0);
    // Deleted files are moved to the holding folder, and that is where Undo gets them back from.
    EXPECT_EQ (pool.holding().findChildFiles (juce::File::findFiles, false, "*.vptc").size(), 3);
    EXPECT_EQ (pool.reopen()->getRoot().getNumChildren(), 0);

    pool.undo.undo();
    EXPECT_TRUE (root.isEquivalentTo (before));
    EXPECT_EQ (pool.patches().findChildFiles (juce::File::findFiles, false, "*.vptc").size(), 3);
    EXPECT_TRUE (pool.reopen()->getRoot().isEquivalentTo (before)) << "the index on disk is restored";
}

// Deletes nodes that have no file of their own to move: a group without patches, a patch whose
// file is absent and one whose file name points out of the pool.
TEST (PoolStore, EmptyGroupsAndMissingFilesMoveNothing)
{
    PoolTestFolder pool;
    auto root = pool.store->getRoot();
    juce::ValueTree emptyGroup ("PatchGroup", { { "name", "Empty" } });
    juce::ValueTree missing ("Patch", { { "name", "Gone" }, { "filename", "Gone-1.vptc" } });
    juce::ValueTree climbing ("Patch", { { "name", "Up" }, { "filename", "../Outside.vptc" } });
    root.appendChild (emptyGroup, nullptr);
    root.appendChild (missing, nullptr);
    root.appendChild (climbing, nullptr);
    // This is the file that "../Outside.vptc" would reach if the path were followed.
    pool.documents.getChildFile ("Outside.vptc").replaceWithText ("outside");
    addNamed (*pool.store, { "Stays" });

    pool.store->deleteSelection (PoolTestFolder::select ({ emptyGroup, missing, climbing }));
    // All three nodes go although no file moved for them; only Stays is left.
    EXPECT_EQ (root.getNumChildren(), 1);
    // An empty file name resolves to the pool folder itself, so handling the group like a patch
    // would take the whole folder away.
    EXPECT_TRUE (pool.patches().isDirectory());
    EXPECT_TRUE (pool.patches().getChildFile (root.getChild (0)["filename"].toString()).existsAsFile());
    EXPECT_TRUE (pool.documents.getChildFile ("Outside.vptc").existsAsFile());
    EXPECT_TRUE (pool.holding().findChildFiles (juce::File::findFilesAndDirectories, false).isEmpty());

    pool.undo.undo();
    EXPECT_EQ (root.getNumChildren(), 4);
}

// Undoing an add has to take back files and saved index together. Of three patches the two in the
// group go, which leaves one file and one node.
TEST (PoolStore, UndoOfAnAddLeavesTheIndexInStepWithTheFiles)
{
    PoolTestFolder pool;
    addNamed (*pool.store, { "First" });
    addNamed (*pool.store, { "A", "B" });
    pool.undo.undo();
    EXPECT_EQ (pool.patches().findChildFiles (juce::File::findFiles, false, "*.vptc").size(), 1);
    EXPECT_EQ (pool.reopen()->getRoot().getNumChildren(), 1);
}

TEST (PoolStore, LegacyImportTakesOverOnceAndLosesNothing)
{
    PoolTestFolder pool;
    const auto legacy = pool.documents.getChildFile ("legacy");
    // Works on a copy, because the import removes what it takes over from the source folder.
    ASSERT_TRUE (libraryFixture ("legacy").copyDirectoryTo (legacy));
    const auto poolFolder = legacy.getChildFile ("Patch/Pool");
    addNamed (*pool.store, { "Mine" });
    // The import also leaves the undo history empty: even the step recorded for Mine can no longer
    // be undone, as checked below.
    EXPECT_EQ (pool.store->importLegacy (legacy, {}), 7);
    // Imported entries come after what the pool already held.
    EXPECT_EQ (topLevelNames (pool.store->getRoot()), juce::StringArray ("Mine", "Only", "Three", "Loose", "Old Backup"));
    EXPECT_EQ (topLevelNames (pool.store->getRoot().getChild (2)), juce::StringArray ("A", "B", "C"));
    EXPECT_EQ ((int) pool.store->getRoot().getChild (4)["isBackup"], 1);

    // Not imported: still there; imported: gone.
    EXPECT_TRUE (poolFolder.getChildFile ("Three/broken.vptc").existsAsFile());
    // Files that are not taken over keep their folder alive, so Three stays although a.vptc has
    // left it. Solo, with nothing left inside, is removed.
    EXPECT_TRUE (poolFolder.getChildFile ("Three/notes.txt").existsAsFile());
    EXPECT_TRUE (poolFolder.getChildFile (".hidden.vptc").existsAsFile());
    EXPECT_FALSE (poolFolder.getChildFile ("Three/a.vptc").exists());
    EXPECT_FALSE (poolFolder.getChildFile ("Solo").exists());
    EXPECT_FALSE (legacy.getChildFile ("Patch/Backup").exists());

    // Undo right after deletes nothing; a second run adds nothing.
    EXPECT_FALSE (pool.undo.canUndo());
    EXPECT_EQ (pool.store->importLegacy (legacy, {}), 0);
    EXPECT_EQ (pool.reopen()->getRoot().getNumChildren(), 5);
}

// Groups in the selection are left out when the target is a group, and a group that loses its last
// patch is removed. Each case checks the tree, the saved index and a single Undo.
TEST (PoolStore, MovesKeepOrderAndNeverNestGroups)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<int, int>> selected; // (top index, child index or -1)
        int target;                                // top index of the target group, -1 the root
        // Counted before the moved nodes are taken out: L1 moved from 1 to 3 ends up right before
        // G2, which is index 2 once its old place has closed.
        int insertIndex;
        juce::StringArray expectTop;
        juce::StringArray expectG2;
    };
    // G1 {a, b}, L1, L2, G2 {c}
    const std::vector<Case> cases {
        { "two loose patches into a group keep their order", { { 1, -1 }, { 2, -1 } }, 3, 0, { "G1", "G2" },
          { "L1", "L2", "c" } },
        { "a group and a patch onto a group: only the patch", { { 0, -1 }, { 1, -1 } }, 3, 1, { "G1", "L2", "G2" },
          { "c", "L1" } },
        { "the last patch out of a group removes it", { { 3, 0 } }, -1, 0, { "c", "G1", "L1", "L2" }, {} },
        { "down within the root", { { 1, -1 } }, -1, 3, { "G1", "L2", "L1", "G2" }, { "c" } },
        { "a group into itself does nothing", { { 3, -1 } }, 3, 0, { "G1", "L1", "L2", "G2" }, { "c" } },
    };
    for (const auto& c : cases)
    {
        PoolTestFolder pool;
        auto root = pool.store->getRoot();
        juce::ValueTree g1 ("PatchGroup", { { "name", "G1" } });
        g1.appendChild (juce::ValueTree ("Patch", { { "name", "a" } }), nullptr);
        g1.appendChild (juce::ValueTree ("Patch", { { "name", "b" } }), nullptr);
        root.appendChild (g1, nullptr);
        root.appendChild (juce::ValueTree ("Patch", { { "name", "L1" } }), nullptr);
        root.appendChild (juce::ValueTree ("Patch", { { "name", "L2" } }), nullptr);
        juce::ValueTree g2 ("PatchGroup", { { "name", "G2" } });
        g2.appendChild (juce::ValueTree ("Patch", { { "name", "c" } }), nullptr);
        root.appendChild (g2, nullptr);
        // The nodes were put straight into the tree, so the index is written by hand. The case
        // that moves nothing relies on this when it compares the disk with the tree.
        pool.store->saveIndex();
        const auto before = root.createCopy();

        // Nodes are collected before anything moves, because the indexes in the table hold only
        // for the starting layout.
        std::vector<juce::ValueTree> nodes;
        for (auto [top, child] : c.selected)
            nodes.push_back (child < 0 ? root.getChild (top) : root.getChild (top).getChild (child));
        const auto target = c.target < 0 ? root : root.getChild (c.target);
        pool.store->moveSelection (nodes, target, c.insertIndex);

        EXPECT_EQ (topLevelNames (root), c.expectTop) << c.what;
        if (! c.expectG2.isEmpty())
        {
            EXPECT_EQ (topLevelNames (root.getChildWithProperty ("name", "G2")), c.expectG2) << c.what;
        }
        EXPECT_TRUE (pool.reopen()->getRoot().isEquivalentTo (root)) << c.what << ": saved";

        // The setup left no undo steps, so in the case that moves nothing this call has nothing to
        // take back.
        pool.undo.undo();
        EXPECT_TRUE (root.isEquivalentTo (before)) << c.what << ": one Undo restores all";
        EXPECT_TRUE (pool.reopen()->getRoot().isEquivalentTo (before)) << c.what << ": and saves";
    }
}

// A single patch is handed out as one file; several patches or a group become one folder whose
// files are numbered to keep their order.
TEST (PoolStore, DragOutStagesCopiesInsideTheStagingFolder)
{
    PoolTestFolder pool;
    addNamed (*pool.store, { "A", "B" });
    addNamed (*pool.store, { "C", "D" });
    addNamed (*pool.store, { "Solo" });
    auto root = pool.store->getRoot();
    // Used as a folder name, ".." would lead from the staging folder to the pool folder, so the
    // time-based name has to replace it.
    root.getChild (1).setProperty ("name", "..", nullptr);
    const auto staging = pool.patches().getChildFile ("Temp");

    struct Case
    {
        const char* what;
        PoolStore::Selection selection;
        juce::String expectFolder; // empty: one file
        juce::StringArray expectFiles;
    };
    const auto g1 = root.getChild (0), g2 = root.getChild (1), solo = root.getChild (2);
    const std::vector<Case> cases {
        { "one patch", { { solo, false } }, {}, { "Solo.vptc" } },
        { "two patches of two groups", { { g1.getChild (1), false }, { g2.getChild (0), false } },
          "New Patch Group 20240517 14-05-09", { "1 - B.vptc", "2 - C.vptc" } },
        { "one group", { { g1, false } }, "New Patch Group 1", { "1 - A.vptc", "2 - B.vptc" } },
        { "a group named ..", { { g2, false } }, "New Patch Group 20240517 14-05-09", { "1 - C.vptc", "2 - D.vptc" } },
    };
    // The cases share one staging folder, and the second and fourth get the same folder name. The
    // fourth expects only C and D, so nothing staged earlier may remain in it.
    for (const auto& c : cases)
    {
        const auto paths = pool.store->stageDragOut (c.selection, staging);
        ASSERT_EQ (paths.size(), 1) << c.what;
        const juce::File handed (paths[0]);
        EXPECT_TRUE (handed.isAChildOf (staging)) << c.what;
        if (c.expectFolder.isEmpty())
        {
            EXPECT_EQ (handed.getFileName(), c.expectFiles[0]) << c.what;
            continue;
        }
        EXPECT_EQ (handed.getFileName(), c.expectFolder) << c.what;
        juce::StringArray names;
        for (const auto& file : handed.findChildFiles (juce::File::findFiles, false))
            names.add (file.getFileName());
        // The order in which files are found is not fixed, so the names are sorted before
        // comparing.
        names.sort (false);
        EXPECT_EQ (names, c.expectFiles) << c.what;
    }
    // Staging must not have cleared or moved the pool folder around it, and the index would be the
    // first loss.
    EXPECT_TRUE (pool.patches().findChildFiles (juce::File::findFiles, false, "PatchPool.db").size() == 1);
}
} // namespace strumwell::test
