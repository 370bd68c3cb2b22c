// The pools against the ways disks and processes fail: writes cut short, index saves refused,
// the process killed in the middle, and the debris such failures leave behind.
#include "library/PoolTestFolder.h"
#include "library/store/PoolIndexReader.h"
#include "library/store/PoolRecovery.h"
#include "library/store/actions/WritePatchToFileUndoAction.h"
#include "protocol/support/CheckedFileWriter.h"
#include "support/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace strumwell::test
{
namespace
{
// A file that is missing or cannot be read gives an empty block, so an index entry without its
// file does not match a source.
juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

juce::File fixture (const char* path)
{
    return juce::File (STRUMWELL_FIXTURE_DIR).getChildFile ("library").getChildFile (path);
}

// Walks the tree depth first. A node with a filename is an entry, and one without is a group to
// descend into. Results are appended and duplicates kept, because the callers count how often the
// same bytes occur.
void collectFiles (const juce::File& folder, const juce::ValueTree& node, std::vector<juce::MemoryBlock>& out)
{
    for (const auto& child : node)
    {
        if (child.hasProperty ("filename"))
            out.push_back (bytesOf (folder.getChildFile (child["filename"].toString())));
        collectFiles (folder, child, out);
    }
}

// The bytes of every file that the index on disk names (none without an index).
std::vector<juce::MemoryBlock> savedPoolFiles (const juce::File& patches)
{
    std::vector<juce::MemoryBlock> out;
    // Read from disk and not from an open store, whose tree may be ahead of what was saved. This
    // is what a restart would find.
    const auto index = bytesOf (patches.getChildFile ("PatchPool.db"));
    juce::String error;
    const auto tree = PoolIndexReader (PoolTraits::patchPool()).read (index.getData(), index.getSize(), error);
    if (tree.isValid())
        collectFiles (patches, tree, out);
    return out;
}

// Compares whole contents, so a copy that was cut short does not count as the file.
int countOf (const std::vector<juce::MemoryBlock>& files, const juce::MemoryBlock& bytes)
{
    return (int) std::count (files.begin(), files.end(), bytes);
}

// The older application's folder: the fixture's tree plus a group "Same" of two patches that
// share a name, the first too large for a disk that fills up at 2000 bytes.
struct Legacy
{
    explicit Legacy (const juce::File& documents) : folder (documents.getChildFile ("legacy"))
    {
        fixture ("legacy").copyDirectoryTo (folder);
        const auto same = folder.getChildFile ("Patch/Pool/Same");
        same.createDirectory();
        // The two patches share a name but differ in their bytes. The checks recognise a source by
        // its bytes alone, so two equal sources would each be counted twice.
        const auto big = PatchBlockBuilder::standard().name ("Same").chunk ("XTRA", std::string (3000, 'x')).build();
        const auto small = PatchBlockBuilder::standard().name ("Same").slots ({ 0, 0, 0 }).build();
        same.getChildFile ("1.vptc").replaceWithData (big.getData(), big.getSize());
        same.getChildFile ("2.vptc").replaceWithData (small.getData(), small.getSize());
        // The order matters: the import test collects the kept files by walking this list and
        // compares them with names written out in the same order.
        for (const auto* path : { "Patch/Pool/Solo/only.vptc", "Patch/Pool/Three/a.vptc", "Patch/Pool/Three/b.VPTC",
                                  "Patch/Pool/Three/c.vptc", "Patch/Pool/loose.vptc", "Patch/Pool/Same/1.vptc",
                                  "Patch/Pool/Same/2.vptc", "Patch/Backup/Old Backup/x.vptc",
                                  "Patch/Backup/Old Backup/y.vptc" })
            sources.push_back ({ folder.getChildFile (path), bytesOf (folder.getChildFile (path)) });
        // Files an import must leave where they are: a patch that cannot be read, a text file and
        // a hidden file.
        for (const auto* path : { "Patch/Pool/Three/broken.vptc", "Patch/Pool/Three/notes.txt", "Patch/Pool/.hidden.vptc" })
            others.push_back (folder.getChildFile (path));
    }

    // No source is gone that the index on disk does not name, byte for byte; the rest stays.
    void expectNothingLost (const juce::File& patches, const std::string& what) const
    {
        // Can be called after a failed or killed run. A source that is still in place passes
        // without a look at the pool, and one that is gone needs at least one identical file named
        // by the saved index.
        const auto saved = savedPoolFiles (patches);
        for (const auto& source : sources)
        {
            if (! source.file.existsAsFile())
            {
                EXPECT_GE (countOf (saved, source.bytes), 1) << what << ": " << source.file.getFileName();
            }
        }
        for (const auto& other : others)
            EXPECT_TRUE (other.existsAsFile()) << what << ": " << other.getFileName();
    }

    // After a start without faults: every source in the pool exactly once, and gone here.
    void expectAllImportedOnce (PoolStore& store, const std::string& what) const
    {
        std::vector<juce::MemoryBlock> files;
        collectFiles (store.getFolder(), store.getRoot(), files);
        for (const auto& source : sources)
        {
            EXPECT_EQ (countOf (files, source.bytes), 1) << what << ": " << source.file.getFileName();
            EXPECT_FALSE (source.file.exists()) << what << ": " << source.file.getFileName();
        }
        // Each source was found once above; equal totals also rule out entries that match no
        // source, such as a cut copy. The call below then repeats the check against the saved
        // index, since all sources are gone by now.
        EXPECT_EQ (files.size(), sources.size()) << what;
        expectNothingLost (store.getFolder(), what);
    }

    struct Source
    {
        juce::File file;
        juce::MemoryBlock bytes;
    };
    juce::File folder;
    std::vector<Source> sources;
    std::vector<juce::File> others;
};
} // namespace

TEST (LegacyImportFaults, NoSourceIsDeletedThatIsNotSafeInThePool)
{
    // Each case spoils one import in its own way and lists the sources that must survive it. The
    // checks after it are shared: nothing lost, the right files kept, and a clean restart that
    // completes the import.
    struct Case
    {
        std::string what;
        std::function<void (PoolTestFolder&, const Legacy&)> import;
        std::vector<const char*> keptSources; // in the legacy folder after the faulty run
    };
    const auto importWith = [] (PoolTestFolder& pool, const Legacy& legacy) { pool.store->importLegacy (legacy.folder, {}); };
    const std::vector<Case> cases {
        { "the index cannot be saved",
          [&] (PoolTestFolder& pool, const Legacy& legacy) {
              const auto index = pool.patches().getChildFile ("PatchPool.db");
              index.createDirectory(); // the writer refuses to put a file there
              importWith (pool, legacy);
              // The obstacle goes away here, so that the restart can save its index.
              index.deleteRecursively();
          },
          { "only.vptc", "a.vptc", "b.VPTC", "c.vptc", "loose.vptc", "1.vptc", "2.vptc", "x.vptc", "y.vptc" } },
        { "every copy is cut short",
          [&] (PoolTestFolder& pool, const Legacy& legacy) {
              // The limit lasts as long as this object, so it covers the import and is lifted
              // before the checks and the restart.
              const FileSizeLimit limit (150);
              importWith (pool, legacy);
          },
          { "only.vptc", "a.vptc", "b.VPTC", "c.vptc", "loose.vptc", "1.vptc", "2.vptc", "x.vptc", "y.vptc" } },
        { "one of two sources of the same name does not fit",
          [&] (PoolTestFolder& pool, const Legacy& legacy) {
              // Just the patch with the 3000 byte chunk exceeds this limit. Its small namesake
              // gets through, so the import must tell the two apart when it deletes sources.
              const FileSizeLimit limit (2000);
              importWith (pool, legacy);
          },
          { "1.vptc" } },
        { "a restart finds sources it had imported before the kill",
          [&] (PoolTestFolder& pool, const Legacy& legacy) {
              importWith (pool, legacy);
              // Puts the sources back after a complete import, as if the process had died before
              // deleting them. Their folders may have gone with them and are created first. The
              // restart must see that these bytes are already in the pool and not add them again.
              for (const auto& source : legacy.sources)
              {
                  source.file.getParentDirectory().createDirectory();
                  source.file.replaceWithData (source.bytes.getData(), source.bytes.getSize());
              }
          },
          { "only.vptc", "a.vptc", "b.VPTC", "c.vptc", "loose.vptc", "1.vptc", "2.vptc", "x.vptc", "y.vptc" } },
    };
    for (const auto& c : cases)
    {
        PoolTestFolder pool;
        const Legacy legacy (pool.documents);
        c.import (pool, legacy);
        legacy.expectNothingLost (pool.patches(), c.what);
        juce::StringArray kept;
        for (const auto& source : legacy.sources)
        {
            if (source.file.existsAsFile())
                kept.add (source.file.getFileName());
        }
        EXPECT_EQ (kept, juce::StringArray (c.keptSources.data(), (int) c.keptSources.size())) << c.what;

        // The next start takes back what the failed run wrote and imports the rest, once.
        auto restarted = pool.reopen();
        restarted->importLegacy (legacy.folder, {});
        legacy.expectAllImportedOnce (*restarted, c.what);
        // Importing again must change nothing. The check runs on a store opened afresh, so it
        // covers what was saved and not just the tree in memory.
        restarted->importLegacy (legacy.folder, {});
        legacy.expectAllImportedOnce (*pool.reopen(), c.what + ", a third start");
    }
}

// The process killed at every step of the file writes an import makes, in a forked child.
TEST (LegacyImportFaults, AKillAtAnyStepLosesNothingAndTheRestartImportsOnce)
{
    int steps = 0;
    {
        PoolTestFolder pool;
        const Legacy legacy (pool.documents);
        // A first run without faults counts the write steps; returning true lets a step go on.
        CheckedFileWriter::setFaultHook ([&steps] (CheckedFileWriter::Step) {
            ++steps;
            return true;
        });
        // The child below makes the same calls, reopen included, so that its steps match the
        // numbers counted here.
        pool.reopen()->importLegacy (legacy.folder, {});
        // The hook refers to a local counter and must not stay in place for the runs that follow.
        CheckedFileWriter::setFaultHook ({});
    }
    // Without this floor, a hook that was not called would leave the loop below with nothing to
    // do, and the test would pass without a single kill.
    ASSERT_GT (steps, 40);

    for (int killAt = 1; killAt <= steps; killAt += 1)
    {
        const auto what = "killed at step " + std::to_string (killAt);
        PoolTestFolder pool;
        const Legacy legacy (pool.documents);
        // The child has its own copy of the memory but works on the same folder, so the parent can
        // inspect what a real kill leaves on disk.
        const auto child = fork();
        ASSERT_GE (child, 0);
        if (child == 0)
        {
            int left = killAt;
            CheckedFileWriter::setFaultHook ([&left] (CheckedFileWriter::Step) {
                // With killAt 3, the counter goes to 2 and 1 on the first two calls and reaches 0
                // on the third, where the process dies with no chance to clean up.
                if (--left == 0)
                    raise (SIGKILL);
                return true;
            });
            pool.reopen()->importLegacy (legacy.folder, {});
            // Reached when the import ends before the chosen step. _exit keeps the child out of
            // the rest of the test and its exit handlers; the parent then fails on the missing
            // signal.
            _exit (0);
        }
        int status = 0;
        ASSERT_EQ (waitpid (child, &status, 0), child);
        ASSERT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == SIGKILL) << what;

        // Checked before the restart, because reopening the pool already begins to repair it.
        legacy.expectNothingLost (pool.patches(), what);
        auto restarted = pool.reopen();
        restarted->importLegacy (legacy.folder, {});
        legacy.expectAllImportedOnce (*restarted, what);
        // Half-written copies have names that start with a dot, so none may be left in the pool
        // folder after the restart.
        EXPECT_TRUE (pool.patches().findChildFiles (juce::File::findFiles, false, ".*").isEmpty()) << what;
    }
}

TEST (PoolRecovery, UnnamedFilesComeBackAndLeftoversGo)
{
    PoolTestFolder pool;
    std::vector<DevicePatch> kept { PoolTestFolder::patchNamed ("Kept") };
    // The pointers lead into the vector, which must not grow while they are in use.
    std::vector<DevicePatch*> pointers { &kept.front() };
    pool.store->addPatches (pointers, -1, false, {}, {}, {});

    // What kills leave: a whole patch no entry names, one cut short, index copies of this
    // version (a gone writer) and of older ones; beside them a file of another kind.
    const auto whole = PatchBlockBuilder::standard().name ("Orphan").build();
    pool.patches().getChildFile ("Orphan-1715955900001.vptc").replaceWithData (whole.getData(), whole.getSize());
    pool.patches().getChildFile ("Cut-1715955900002.vptc").replaceWithData (whole.getData(), whole.getSize() / 2);
    // Makes a process id that belongs to no running process: the child exits at once and waitpid
    // reaps it. The leftover's name carries this id, which marks its writer as gone.
    const auto gone = fork();
    if (gone == 0)
        _exit (0);
    waitpid (gone, nullptr, 0);
    const auto leftover = ".PatchPool.db.writing-" + juce::String ((int) gone) + "-3";
    pool.patches().getChildFile (leftover).replaceWithText ("half an index");
    pool.patches().getChildFile (".PatchPool.db.writing-1715955900000").replaceWithText ("an older copy");
    pool.patches().getChildFile ("notes.txt").replaceWithText ("mine");
    pool.holding().createDirectory();
    pool.holding().getChildFile ("Deleted-1.vptc").replaceWithData (whole.getData(), whole.getSize());

    auto store = pool.reopen();
    const auto root = store->getRoot();
    // The entry for the added patch comes first, followed by one new group for what was recovered.
    ASSERT_EQ (root.getNumChildren(), 2);
    const auto recovered = root.getChild (1);
    EXPECT_EQ (recovered.getType().toString(), "PatchGroup");
    EXPECT_EQ (recovered["name"].toString(), "Recovered");
    ASSERT_EQ (recovered.getNumChildren(), 1);
    EXPECT_EQ (recovered.getChild (0)["name"].toString(), "Orphan");
    EXPECT_EQ (recovered.getChild (0)["filename"].toString(), "Orphan-1715955900001.vptc");
    // The cut file is moved and not deleted: it lies in Damaged with the same half length.
    EXPECT_EQ (bytesOf (pool.patches().getChildFile ("Damaged/Cut-1715955900002.vptc")).getSize(), whole.getSize() / 2);
    EXPECT_FALSE (pool.patches().getChildFile ("Cut-1715955900002.vptc").exists());
    EXPECT_TRUE (pool.patches().findChildFiles (juce::File::findFiles, false, ".*").isEmpty()) << "the copies go";
    EXPECT_TRUE (pool.patches().getChildFile ("notes.txt").existsAsFile());
    EXPECT_TRUE (pool.holding().getChildFile ("Deleted-1.vptc").existsAsFile()) << "the holding folder is left alone";
    // Opening the pool once more gives the same tree, so the recovery was written to the index and
    // does not run into a second group.
    EXPECT_TRUE (pool.reopen()->getRoot().isEquivalentTo (root)) << "what came back is saved";

    // A damaged index is kept aside; every file it named comes back.
    pool.store->getIndexFile().replaceWithText ("not an index");
    store = pool.reopen();
    EXPECT_EQ (pool.problems.size(), 1);
    ASSERT_EQ (store->getRoot().getNumChildren(), 1);
    // With no usable index, no file is named any more, so both whole patches, Kept and Orphan,
    // come back in one group. The cut file stays in Damaged and is not counted.
    EXPECT_EQ (store->getRoot().getChild (0).getNumChildren(), 2);
    EXPECT_EQ (pool.patches().findChildFiles (juce::File::findFiles, false, "PatchPool.db.damaged-*").size(), 1);
}

TEST (PoolRecovery, IrCopiesComeBackUnderTheirSourcesNames)
{
    const auto documents = juce::File::createTempFile ("ir-recovery");
    const auto folder = documents.getChildFile ("ImpulseResponses");
    folder.createDirectory();
    fixture ("ir/sources/Room.wav").copyFileTo (folder.getChildFile ("Room-1716000000000.wav"));
    // The entry's name is the part before the dash and number. The ending _2 goes with the number,
    // while the 2 in "Hall 2" belongs to the name and stays.
    fixture ("ir/sources/Hall.wav").copyFileTo (folder.getChildFile ("Hall 2-1716000000000_2.wav"));
    const auto hall = bytesOf (fixture ("ir/sources/Hall.wav"));
    // The first 100 bytes of a sound file are not a whole one, so this copy goes to Damaged and
    // two entries remain.
    folder.getChildFile ("Plate-1716000000000.wav").replaceWithData (hall.getData(), 100);

    juce::UndoManager undo;
    PoolStore store (PoolTraits::irPool(), folder, documents.getChildFile ("Temp"), undo);
    store.load();
    const auto group = store.getRoot().getChild (0);
    EXPECT_EQ (group["name"].toString(), "Recovered");
    ASSERT_EQ (group.getNumChildren(), 2);
    // Hall 2 comes before Room although it was copied later: the recovered entries are in order of
    // their names.
    EXPECT_EQ (group.getChild (0)["name"].toString(), "Hall 2");
    EXPECT_EQ (group.getChild (1)["name"].toString(), "Room");
    EXPECT_TRUE (folder.getChildFile ("Damaged/Plate-1716000000000.wav").existsAsFile());
    documents.deleteRecursively();
}

TEST (PoolDelete, TheIndexIsSavedBeforeTheFilesMove)
{
    PoolTestFolder pool;
    std::vector<DevicePatch> patches { PoolTestFolder::patchNamed ("A"), PoolTestFolder::patchNamed ("B") };
    std::vector<DevicePatch*> pointers { &patches[0], &patches[1] };
    pool.store->addPatches (pointers, -1, false, {}, {}, {});
    const auto group = pool.store->getRoot().getChild (0);

    // The index cannot be saved: the entries go from the tree, their files stay in the pool.
    const auto index = pool.store->getIndexFile();
    // The file has to go before a folder of the same name can take its place and block the save.
    index.deleteFile();
    index.createDirectory();
    pool.store->deleteSelection (PoolTestFolder::select ({ group }));
    // Removed before the pool is opened again, so that the store finds no index at all and can
    // write a new one.
    index.deleteRecursively();
    EXPECT_EQ (pool.patches().findChildFiles (juce::File::findFiles, false, "*.vptc").size(), 2);
    // Had the files moved first, a failed save would leave an old index naming files that are no
    // longer there. The holding folder must therefore not even have been created.
    EXPECT_FALSE (pool.holding().exists());
    // Without an index the two files are unnamed, so the restart brings them back as recovered
    // patches.
    EXPECT_EQ (pool.reopen()->getRoot().getChild (0)["name"].toString(), "Recovered") << "nothing is hidden";
}

TEST (PatchFileSwap, AFailedWriteChangesNeitherFileNorNodeAndIsTold)
{
    PoolTestFolder pool;
    auto original = PoolTestFolder::patchNamed ("Before");
    std::vector<DevicePatch*> pointers { &original };
    pool.store->addPatches (pointers, -1, false, {}, {}, {});
    auto node = pool.store->getRoot().getChild (0);
    const auto file = pool.store->entryFile (node);
    const auto before = bytesOf (file);

    auto edited = PoolTestFolder::patchNamed ("After");
    juce::StringArray told;
    const auto report = [&told] (const juce::String& why) { told.add (why); };
    pool.undo.beginNewTransaction();
    {
        // A limit of 16 bytes is too small for a patch. It ends with the block, so the checks
        // below run without it.
        const FileSizeLimit full (16);
        EXPECT_FALSE (pool.undo.perform (new WritePatchToFileUndoAction (file, edited, node, report)));
    }
    EXPECT_EQ (bytesOf (file), before);
    EXPECT_EQ (node["name"].toString(), "Before");
    EXPECT_EQ (pool.undo.getNumActionsInCurrentTransaction(), 0) << "no step to undo";
    // One message for one failure. The list is not emptied, so later counts include this entry.
    EXPECT_EQ (told.size(), 1);

    pool.undo.beginNewTransaction();
    ASSERT_TRUE (pool.undo.perform (new WritePatchToFileUndoAction (file, edited, node, report)));
    EXPECT_EQ (bytesOf (file), *edited.rawBlock);
    EXPECT_EQ (node["name"].toString(), "After");
    {
        // An undo that cannot write leaves the edited file and its name together.
        const FileSizeLimit full (16);
        // JUCE clears its history when an undo fails, so the steps further down start a new one.
        pool.undo.undo();
    }
    EXPECT_EQ (bytesOf (file), *edited.rawBlock);
    EXPECT_EQ (node["name"].toString(), "After");
    EXPECT_EQ (told.size(), 2);

    pool.undo.beginNewTransaction();
    // Brings the original bytes and name back first, so that the edit after it has a known state
    // for its undo to return to. Each write has its own transaction, which makes the undo take
    // back the edit alone.
    ASSERT_TRUE (pool.undo.perform (new WritePatchToFileUndoAction (file, original, node, report)));
    pool.undo.beginNewTransaction();
    ASSERT_TRUE (pool.undo.perform (new WritePatchToFileUndoAction (file, edited, node, report)));
    pool.undo.undo();
    EXPECT_EQ (bytesOf (file), before) << "undo puts the old bytes back";
    EXPECT_EQ (node["name"].toString(), "Before");
    // The writes and the undo that succeeded reported nothing, so the count is still that of the
    // two failures.
    EXPECT_EQ (told.size(), 2);
}
} // namespace strumwell::test
