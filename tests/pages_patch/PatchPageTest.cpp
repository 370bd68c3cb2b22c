/*
 * Drives the whole patch page, list and pool together, over a simulated device and a library on
 * disk. Tests press the backup and restore buttons or ask for the files of a drag, then compare
 * the recorded dialogs with what reached the index, the staging folder or the device memory.
 * Backup finishes inside the click, whereas restore and the message of a failed drag need the
 * message loop to run before their results can be read.
 */
#include "library_ui/PoolPanelRig.h"
#include "pages/PatchPageComponent.h"

#include "controller/core/SW.h"
#include "library/store/PoolStore.h"
#include "library/store/PoolTraits.h"
#include "protocol/support/CheckedFileWriter.h"
#include "protocol/patch/PatchBlock.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace strumwell::test
{
namespace
{
// The page over the pool rig's device and library (its own panel gives way to the page's).
struct PageRig
{
    PageRig()
    {
        // The rig's own panel goes before the page is built, so that just one pool panel works on
        // these documents and this undo history.
        rig.panel.reset();
        PatchPoolComponent::Dialogs dialogs;
        dialogs.run = [] (juce::Component* content, const juce::String&, int, int) {
            // Running a dialog hands over its content, so it is deleted here; returning 0 means no
            // dialog is ever confirmed.
            delete content;
            return 0;
        };
        dialogs.showMessage = [this] (const juce::String& text) { messages.add (text); };
        dialogs.showWait = [this] (const juce::String& text) { waits.add (text); };
        dialogs.closeWait = [this] { ++closed; };
        page = std::make_unique<PatchPageComponent> (rig.device.sw(), rig.documents, rig.documents.getChildFile ("legacy"),
                                                     rig.undo, dialogs);
        page->setSize (1280, 700);
        page->getPatchList().refreshRows();
    }
    ~PageRig()
    {
        // Controller threads have to finish before the page goes. The page in turn goes before the
        // device, the documents and the recording members that its callbacks write to.
        rig.device.sw().waitForControllerThreads();
        page.reset();
    }

    juce::File temp() { return rig.documents.getChildFile ("Patches").getChildFile ("Temp"); }

    PoolPanelRig rig;
    juce::StringArray messages, waits;
    int closed = 0;
    std::unique_ptr<PatchPageComponent> page;
};

// The pool's backup group ("Backup_Pool_..."), read afresh from its index file.
juce::ValueTree loadBackupGroup (PoolStore& index)
{
    // Loading again is what makes a group visible that the page has written through its own store.
    // If several groups match, the last one in the index wins; if none does, the returned tree is
    // invalid, which callers must test before reading children.
    index.load();
    juce::ValueTree backup;
    for (const auto& child : index.getRoot())
        if (child["name"].toString().startsWith ("Backup_Pool_"))
            backup = child;
    return backup;
}
} // namespace

TEST (PatchPage, ButtonsFollowTheDeviceStateAndSitUnderTheBar)
{
    PageRig r;
    auto& page = *r.page;
    EXPECT_TRUE (page.getBackupAllButton().isEnabled()) << "built while Connected";
    EXPECT_TRUE (page.getBackupAllButton().isVisible());
    EXPECT_FALSE (page.getRestoreAllButton().isVisible());
    EXPECT_TRUE (page.getRestoreAllButton().getTriggeredOnMouseDown());

    struct Case
    {
        DeviceState state;
        bool enabled;
    };
    // Offline counts as usable just like Connected; the two buttons are disabled in the states
    // where the device is absent or still being read or set up.
    for (const auto& c : { Case { DeviceState::Disconnected, false }, Case { DeviceState::Loading, false },
                           Case { DeviceState::Connected, true }, Case { DeviceState::Offline, true },
                           Case { DeviceState::Initializing, false } })
    {
        r.rig.device.sw().setState (c.state);
        page.deviceStateChanged();
        // The condition is never true, so this simply runs the message loop for 30 ms and gives
        // any posted update time to arrive before the buttons are read.
        runMessageLoopUntil ([] { return false; }, 30);
        EXPECT_EQ (page.getBackupAllButton().isEnabled(), c.enabled) << (int) c.state;
        EXPECT_EQ (page.getRestoreAllButton().isEnabled(), c.enabled) << (int) c.state;
    }

    // Wide or narrow, the pool keeps 256..360 pixels and the buttons stay centred under the bar.
    for (const int width : { 900, 1280, 2400 })
    {
        page.setSize (width, 700);
        const auto pool = page.getPatchPool().getWidth();
        EXPECT_GE (pool, 256);
        EXPECT_LE (pool, 360);
        EXPECT_GE (page.getPatchList().getWidth(), width / 2 - 1);
        const auto bar = page.getResizerBar().getBounds();
        EXPECT_EQ (bar.getWidth(), 4);
        // The button is 114 wide and starts 57 left of the bar's x, so it is centred on the bar's
        // left edge. With the bar ending at 660 it covers 668 to 691 of the 700 pixels. The arrows
        // stand 64 from the same edge, which leaves a gap of 7 on both sides.
        EXPECT_EQ (page.getBackupAllButton().getBounds(), juce::Rectangle<int> (bar.getX() - 57, bar.getBottom() + 8, 114, 23));
        EXPECT_EQ (page.getArrow (1).getX(), bar.getX() + 64);
        EXPECT_EQ (page.getArrow (0).getRight(), bar.getX() - 64);
        EXPECT_EQ (bar.getBottom(), 660);
    }
}

TEST (PatchPage, BackupAllMakesABackupGroupWithOneFilePerSlot)
{
    PageRig r;
    r.page->buttonClicked (&r.page->getBackupAllButton());
    EXPECT_EQ (r.waits, juce::StringArray ("Creating Backup"));
    EXPECT_EQ (r.closed, 1);
    EXPECT_TRUE (r.messages.isEmpty());

    // A second store over the same folder reads the backup from disk, so the test sees what was
    // really saved and not the state held by the page.
    PoolStore index (PoolTraits::patchPool(), r.rig.documents.getChildFile ("Patches"), {}, r.rig.undo);
    const auto backup = loadBackupGroup (index);
    ASSERT_TRUE (backup.isValid());
    EXPECT_TRUE (backup["name"].toString().matchesWildcard ("Backup_Pool_*_*_*", false)) << backup["name"].toString();
    ASSERT_EQ (backup.getNumChildren(), 5);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (backup.getChild (i)["name"].toString(), "Patch " + juce::String (i));
        DevicePatch patch;
        // An index entry alone would not prove a backup; each entry's file must also load as a
        // patch.
        EXPECT_TRUE (loadPatchFile (index.entryFile (backup.getChild (i)), patch));
    }
}

TEST (PatchPage, BackupAllOfASlotWithoutAReadablePatchSaysHowManyWereSaved)
{
    PageRig r;
    // Slot 3 of the device holds bytes that are no patch: the list keeps its row, no file can be made of it.
    auto& device = r.rig.device;
    // The blocks are copied out first because load replaces the device's whole memory; only slot 3
    // is then changed, and the other four go back as they were.
    std::vector<std::vector<uint8_t>> blocks;
    for (unsigned n = 0; n < 5; ++n)
    {
        const auto* data = static_cast<const uint8_t*> (device.block (n).getData());
        blocks.emplace_back (data, data + device.block (n).getSize());
    }
    blocks[3].assign (16, 0x5A);
    device.memory().load (device.memory().getLayout(), blocks);
    device.sw().loadAllPatches();
    {
        // The list is shared with the controller's threads, so it is read under the data lock. The
        // inner scope releases the lock before the button starts the backup.
        std::lock_guard<std::recursive_mutex> guard (device.sw().getDataLock());
        ASSERT_EQ (device.sw().getPatchList().size(), 5u);
        ASSERT_EQ (device.sw().getPatchList()[3].rawBlock, nullptr);
    }

    r.page->buttonClicked (&r.page->getBackupAllButton());
    EXPECT_EQ (r.waits, juce::StringArray ("Creating Backup"));
    EXPECT_EQ (r.closed, 1) << "the wait closes before the shortfall shows";
    EXPECT_EQ (r.messages, juce::StringArray ("Only 4 of 5 patches could be saved in the backup."));

    // What could be saved is kept, in slot order.
    PoolStore index (PoolTraits::patchPool(), r.rig.documents.getChildFile ("Patches"), {}, r.rig.undo);
    const auto backup = loadBackupGroup (index);
    ASSERT_TRUE (backup.isValid());
    ASSERT_EQ (backup.getNumChildren(), 4);
    // The unreadable slot leaves no gap: child 3 of the group is slot 4, so a child's index equals
    // its slot only up to the damaged one.
    for (const auto& [child, name] : { std::pair (0, "Patch 0"), std::pair (1, "Patch 1"), std::pair (2, "Patch 2"),
                                       std::pair (3, "Patch 4") })
        EXPECT_EQ (backup.getChild (child)["name"].toString(), name);
}

TEST (PatchPage, RowsDraggedOutBecomeAPatchFileOrAFolderOfNumberedFiles)
{
    PageRig r;
    auto& list = r.page->getPatchList();
    const juce::DragAndDropTarget::SourceDetails noDetails (juce::var ("PatchListRows"), nullptr, {});
    juce::StringArray files;
    bool canMove = false;
    // An empty selection is still accepted as a drag and returns true; only the empty file list
    // shows that there is nothing to drop. A failed write, by contrast, returns false.
    EXPECT_TRUE (r.page->shouldDropFilesWhenDraggedExternally (noDetails, files, canMove));
    EXPECT_TRUE (files.isEmpty()) << "no row selected, no file";

    list.selectRow (2);
    files.clear();
    r.page->shouldDropFilesWhenDraggedExternally (noDetails, files, canMove);
    EXPECT_TRUE (canMove);
    ASSERT_EQ (files.size(), 1);
    EXPECT_EQ (juce::File (files[0]).getFileName(), "Patch 2.vptc");
    EXPECT_EQ (juce::File (files[0]).getParentDirectory(), r.temp());

    list.selectRow (4);
    list.selectRow (0, false, false);
    // Passing false as the last argument adds the row to the selection. Rows are picked as 4, 0, 3
    // on purpose: the numbers in the file names must follow list order, giving 1 for row 0, 2 for
    // row 3 and 3 for row 4.
    list.selectRow (3, false, false);
    files.clear();
    r.page->shouldDropFilesWhenDraggedExternally (noDetails, files, canMove);
    ASSERT_EQ (files.size(), 1);
    const juce::File folder (files[0]);
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (folder.getParentDirectory(), r.temp());
    EXPECT_TRUE (folder.getFileName().matchesWildcard ("New Patch Group * *-*-*", false)) << folder.getFileName();
    auto inside = folder.findChildFiles (juce::File::findFiles, false);
    // The directory search promises no order, so the names are sorted before they are compared by
    // position.
    inside.sort();
    ASSERT_EQ (inside.size(), 3);
    EXPECT_EQ (inside[0].getFileName(), "1 - Patch 0.vptc");
    EXPECT_EQ (inside[1].getFileName(), "2 - Patch 3.vptc");
    EXPECT_EQ (inside[2].getFileName(), "3 - Patch 4.vptc");

    // A name from the device's block never leads out of the staging folder.
    {
        auto& sw = r.rig.device.sw();
        std::lock_guard<std::recursive_mutex> guard (sw.getDataLock());
        sw.getPatchList()[1].name = "../../Out";
    }
    list.selectRow (1);
    files.clear();
    r.page->shouldDropFilesWhenDraggedExternally (noDetails, files, canMove);
    ASSERT_EQ (files.size(), 1);
    EXPECT_EQ (juce::File (files[0]).getParentDirectory(), r.temp()) << files[0];
}

TEST (PatchPage, ADragOutWhosePatchFileCannotBeWrittenDragsNothingAndSaysSo)
{
    PageRig r;
    auto& list = r.page->getPatchList();
    const juce::DragAndDropTarget::SourceDetails noDetails (juce::var ("PatchListRows"), nullptr, {});
    struct Case
    {
        std::vector<int> rows;
        int failingRename; // the n-th file's rename fails
        const char* message;
    } cases[] = { { { 2 }, 1, "1 of 1 patches could not be written for the drag; nothing was dragged." },
                  { { 0, 3, 4 }, 2, "1 of 3 patches could not be written for the drag; nothing was dragged." } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rows.size());
        list.deselectAllRows();
        for (const int row : c.rows)
            list.selectRow (row, false, false);
        int renames = 0;
        CheckedFileWriter::setFaultHook ([&] (CheckedFileWriter::Step step) {
            // Returning false makes a step fail. The counter sits behind the ||, so it rises on
            // renames only: with failingRename 2, the first file is completed, the second fails,
            // and the message must count one failure out of three.
            return step != CheckedFileWriter::Step::rename || ++renames != c.failingRename;
        });
        juce::StringArray files;
        bool canMove = false;
        const bool dragged = r.page->shouldDropFilesWhenDraggedExternally (noDetails, files, canMove);
        // The hook holds references to this pass's locals and applies to every checked write, so
        // it is removed before anything else happens.
        CheckedFileWriter::setFaultHook ({});
        EXPECT_FALSE (dragged);
        EXPECT_TRUE (files.isEmpty());
        // In the second case one file was already finished when the next failed, so it and its
        // folder must be removed too.
        EXPECT_TRUE (r.temp().findChildFiles (juce::File::findFilesAndDirectories, true).isEmpty())
            << "nothing half-written is left in the staging folder";
        // Clearing here means that only a message delivered later, from the message loop,
        // satisfies the wait below.
        r.messages.clear();
        ASSERT_TRUE (runMessageLoopUntil ([&] { return ! r.messages.isEmpty(); }));
        EXPECT_EQ (r.messages[0], c.message);
    }
}
} // namespace strumwell::test

namespace strumwell::test
{
TEST (PatchPage, RestoreAllWritesTheSelectedBackupFromTheFirstSlot)
{
    PageRig r;
    auto& pool = r.page->getPatchPool();
    auto* root = pool.getRootItem();
    PatchPoolItem* backup = nullptr;
    for (int i = 0; i < root->getNumSubItems(); ++i)
        if (auto* item = dynamic_cast<PatchPoolItem*> (root->getSubItem (i)); item->isBackupGroup())
            backup = item;
    ASSERT_NE (backup, nullptr);
    // Restore works on the pool's selection, so the backup group is selected alone before the
    // button is pressed.
    backup->setSelected (true, true);
    r.page->buttonClicked (&r.page->getRestoreAllButton());
    EXPECT_EQ (r.waits, juce::StringArray ("Restoring backup..."));
    // The click only starts the restore. The slots written are read after the wait has closed,
    // when they must be 0, 1 and 2, in that order, with the other two of the device's five
    // untouched.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return r.closed == 1; }));
    EXPECT_EQ (r.rig.device.memory().getWrittenSlots(), (std::vector<unsigned> { 0, 1, 2 }));
    // The list may catch up later than the wait closes, so its new text is awaited separately.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return r.page->getPatchList().getCellText (2, 0) == "Slot 1"; }));
}
} // namespace strumwell::test
