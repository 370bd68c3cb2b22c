/*
 * Keeps a library as a ValueTree index plus one file per entry, and keeps both in step on disk.
 * load() gives root its tree, so it comes before the edits. Adding, moving and deleting each open
 * one undo transaction, change the tree through undoManager and save the index. Patch files are
 * written before their nodes appear and deleted ones move after the save, so a crash leaves a
 * spare file rather than an entry without one. importLegacy() hands over to LegacyImport, which
 * calls back into this store.
 */
#include "library/store/PoolStore.h"

#include "library/store/LegacyImport.h"
#include "library/store/PoolFileNames.h"
#include "library/store/PoolFiles.h"
#include "library/store/PoolIndexReader.h"
#include "library/store/PoolRecovery.h"
#include "library/store/actions/DeletePoolItemUndoAction.h"
#include "library/store/actions/DummyFileCreateUndoAction.h"
#include "library/store/actions/SerializeAction.h"
#include "protocol/patch/PatchBlock.h"
#include "protocol/support/BoundedFileReader.h"
#include "protocol/support/CheckedFileWriter.h"
#include "protocol/support/DebugLog.h"

namespace
{
const juce::Identifier nameId ("name");
const juce::Identifier filenameId ("filename");
const juce::Identifier groupCountId ("GroupCount");
const juce::Identifier isBackupId ("isBackup");

int positionIn (const juce::ValueTree& parent, const juce::ValueTree& node)
{
    // Gives -1 when the node is not a direct child, which callers use to tell a grouped node from
    // a top-level one.
    return parent.indexOf (node);
}

// A staged copy for a drag to another application: verified, or none.
bool copyOut (const juce::File& source, const juce::File& copy)
{
    const auto copied = CheckedFileWriter::copyFile (source, copy);
    if (copied.failed())
        debugLog ("Pool: %s\n", copied.getErrorMessage().toRawUTF8());
    return copied.wasOk();
}
} // namespace

PoolStore::PoolStore (const PoolTraits& poolTraits, juce::File poolFolder, juce::File holdingFolder,
                      juce::UndoManager& undo, PoolClock poolClock)
    : traits (poolTraits),
      folder (std::move (poolFolder)),
      holding (std::move (holdingFolder)),
      undoManager (undo),
      clock (std::move (poolClock))
{
}

// Problems are logged in any case; the callback is optional and may be unset.
void PoolStore::tell (const juce::String& text)
{
    debugLog ("Pool: %s\n", text.toRawUTF8());
    if (onProblem)
        onProblem (text);
}

// Reads the index, sets an unreadable one aside, starts a new tree if there is none, then lets
// PoolRecovery add files that the tree does not name.
void PoolStore::load()
{
    const auto file = getIndexFile();
    juce::ValueTree tree;
    juce::String damage;
    saveRefused = false;
    // A dangling link does not "exist" but is still not the same as a missing index, so it goes
    // through the failing read.
    if (file.exists() || file.isSymbolicLink())
    {
        juce::MemoryBlock bytes;
        const auto read = BoundedFileReader::read (file, BoundedFileReader::indexFileLimit, bytes);
        juce::String error;
        if (read.wasOk())
            tree = PoolIndexReader (traits).read (bytes.getData(), bytes.getSize(), error);
        else
            error = read.getErrorMessage();
        if (! tree.isValid())
        {
            // The time in the name, plus a number if that name is taken, keeps index files set
            // aside earlier from being in the way.
            const auto aside = file.getSiblingFile (traits.indexName + ".damaged-" + juce::String (clock.millis()))
                                   .getNonexistentSibling (false);
            const auto moved = PoolFiles::moveTo (file, aside);
            if (moved.wasOk())
                damage = TRANS ("The library's index was damaged (%1). It has been kept as \"%2\" and a new library started.")
                             .replace ("%1", error)
                             .replace ("%2", aside.getFileName());
            else
            {
                // The damaged index is still under its own name, and a save would write over it.
                // The flag makes saveIndex() refuse until another load() resets it.
                saveRefused = true;
                damage = TRANS ("The library's index was damaged (%1) and could not be set aside; changes will not be saved.")
                             .replace ("%1", error);
            }
        }
    }
    // A missing index also arrives here, but without a damage text, so a first start reports
    // nothing. The group count begins at 1, the number of the first unnamed group.
    if (! tree.isValid())
    {
        tree = juce::ValueTree (traits.rootType);
        tree.setProperty (nameId, "root", nullptr);
        tree.setProperty (groupCountId, 1, nullptr);
    }
    root = tree;
    // Recovery runs before the message, because the message tells the user how many files came
    // back.
    const int recovered = PoolRecovery::run (traits, folder, root).recovered;
    if (damage.isNotEmpty())
        tell (damage
              + (recovered > 0 ? " " + TRANS ("The %1 files of the library are in the group \"%2\".")
                                           .replace ("%1", juce::String (recovered))
                                           .replace ("%2", PoolRecovery::recoveredGroupName)
                               : juce::String()));
    // Recovery only changed the tree in memory. An ordinary load without recovered files writes
    // nothing.
    if (recovered > 0)
        saveIndex();
}

bool PoolStore::saveIndex()
{
    if (saveRefused)
        return false;
    // The tree is serialized once into memory, so the bytes written and the bytes compared are the
    // same image.
    juce::MemoryOutputStream image;
    root.writeToStream (image);
    // The first callback writes the image, the second compares the temporary file with it. A
    // failure is reported and returned, and callers use it to decide whether files may be moved or
    // sources deleted.
    const auto written = CheckedFileWriter::write (
        getIndexFile(), [&image] (juce::OutputStream& out) { return out.write (image.getData(), image.getDataSize()); },
        [&image] (const juce::File& temporary) {
            return PoolFiles::readsBackEqual (temporary, image.getData(), image.getDataSize());
        });
    if (written.failed())
        tell (TRANS ("The library's index could not be written; the previous one was kept.") + " "
              + written.getErrorMessage());
    return written.wasOk();
}

// Returns the intended path even when writing failed, so a caller that needs to know must pass
// result.
juce::File PoolStore::writePatchFile (DevicePatch& patch, juce::File target, bool addTimeSuffix, juce::String prefix,
                                      int64_t millis, juce::Result* result)
{
    // A patch named "A/B" at 1700000000000 ms becomes "AB-1700000000000.vptc"; a name with nothing
    // legal in it becomes "Patch".
    auto name = PoolFileNames::legalComponent (prefix + juce::String::fromUTF8 (patch.name.c_str()), "Patch");
    if (addTimeSuffix)
        name << "-" << juce::String (millis);
    auto file = target.getChildFile (name + ".vptc");
    // Patches of the same name added within one millisecond would collide; the later one gets a
    // suffix such as "_2", the form PoolRecovery::nameForCopy() strips again.
    if (file.exists())
        file = file.getNonexistentSibling (false);
    auto written = juce::Result::fail ("the patch has no data");
    // The failure is preset, so a patch without a block leaves no file and still reports a reason.
    if (patch.rawBlock != nullptr && ! patch.rawBlock->isEmpty())
    {
        const auto block = patch.rawBlock;
        written = CheckedFileWriter::write (
            file, [&block] (juce::OutputStream& out) { return out.write (block->getData(), block->getSize()); },
            [&block] (const juce::File& temporary) {
                return PoolFiles::readsBackEqual (temporary, block->getData(), block->getSize());
            });
    }
    if (written.failed())
        debugLog ("Pool: %s could not be written: %s\n", file.getFullPathName().toRawUTF8(),
                  written.getErrorMessage().toRawUTF8());
    if (result != nullptr)
        *result = written;
    return file;
}

bool PoolStore::fillPatchNode (juce::File file, juce::ValueTree& node)
{
    DevicePatch patch;
    // The properties come from the file just written rather than from the patch in memory, so the
    // entry shows what a later read will find.
    if (! loadPatchFile (file, patch))
        return false;
    node.setProperty (nameId, juce::String::fromUTF8 (patch.name.c_str()), nullptr);
    node.setProperty (filenameId, file.getFileName(), nullptr);
    return true;
}

// Writes the file, records it for undo, then adds the node. An invalid tree means no entry was
// added. The caller opens the transaction and saves the index, which lets many patches share both.
juce::ValueTree PoolStore::addPatch (DevicePatch& patch, juce::ValueTree& parent, int index)
{
    auto written = juce::Result::ok();
    const auto file = writePatchFile (patch, folder, true, "", clock.millis(), &written);
    if (written.failed())
        return {};
    // Performed before the node is added: undo runs backwards, so the node leaves the tree before
    // this action is undone. The undo manager takes ownership of the action.
    undoManager.perform (new DummyFileCreateUndoAction (file));
    juce::ValueTree node (traits.itemType);
    if (! fillPatchNode (file, node))
        return {};
    parent.addChild (node, index, &undoManager);
    return node;
}

// A single patch goes straight into the tree, and groupName and isBackup have no effect on it.
// Otherwise the patches are put into one new group. insertIndex -1 means "at the selection, or at
// the end".
PoolStore::Added PoolStore::addPatchesTracked (std::vector<DevicePatch*>& patches, int insertIndex, bool isBackup,
                                               juce::String groupName, const Selection& selection,
                                               const juce::String& modelName)
{
    undoManager.beginNewTransaction();
    undoManager.perform (new SerializeAction (this));
    Added outcome;
    const auto note = [&outcome] (const juce::ValueTree& node) {
        // Failed patches are noted too, as invalid nodes, so that nodes[i] still belongs to
        // patches[i]; LegacyImport depends on this when it deletes sources.
        outcome.nodes.push_back (node);
        outcome.added += node.isValid() ? 1 : 0;
    };

    const auto first = selection.empty() ? juce::ValueTree() : selection.front().node;
    if (patches.size() == 1)
    {
        if (! first.isValid() || ! first.getParent().isValid())
            note (addPatch (*patches.front(), root, insertIndex));
        else
        {
            auto parent = first.getParent();
            // Without an explicit index the new patch takes the place of the first selected node,
            // which moves down by one, and it joins that node's group if it has one.
            const int index = insertIndex != -1 ? insertIndex : positionIn (parent, first);
            note (addPatch (*patches.front(), parent, index));
        }
    }
    else
    {
        juce::ValueTree group (traits.groupType);
        if (groupName.isEmpty())
        {
            if (isBackup)
                groupName = "Backup_" + (modelName.isEmpty() ? juce::String ("---") : modelName) + "_"
                            + clock.localTime().formatted ("%Y%m%d_%H_%M");
            else
            {
                const int n = (int) root.getProperty (groupCountId, 1);
                // With a count of 3 the group is named with 3 and 4 is stored. The count bypasses
                // the undo manager, so undoing the add does not hand the same number out twice.
                root.setProperty (groupCountId, n + 1, nullptr);
                groupName = traits.groupPrefix + juce::String (n);
            }
        }
        group.setProperty (nameId, groupName, nullptr);
        if (isBackup)
            group.setProperty (isBackupId, 1, nullptr);
        // The group is filled before it joins the root, so the root gains it in one step; index -1
        // appends and keeps the given order.
        for (auto* patch : patches)
            note (addPatch (*patch, group, -1));

        int position = insertIndex;
        if (insertIndex == -1 && first.isValid() && ! isBackup)
        {
            // A selected top-level node is found in the root directly. For a node inside a group
            // the search gives -1, and the position of its group is used, as groups stand only at
            // the top level.
            position = positionIn (root, first);
            if (position < 0)
                position = positionIn (root, first.getParent());
        }
        root.addChild (group, position, &undoManager);
    }
    // Saved once after all patches, not per patch. The result is passed on so that callers know
    // whether the new entries are on disk.
    outcome.saved = saveIndex();
    return outcome;
}

int PoolStore::addPatches (std::vector<DevicePatch*>& patches, int insertIndex, bool isBackup, juce::String groupName,
                           const Selection& selection, const juce::String& modelName)
{
    return addPatchesTracked (patches, insertIndex, isBackup, std::move (groupName), selection, modelName).added;
}

// failed counts patches that were read but not added: of 5 patch files with 1 unreadable and 1 not
// written, 4 are kept, 3 are added and failed is 1.
int PoolStore::addPatchFiles (const juce::StringArray& paths, const juce::String& groupName, bool isBackup,
                              const juce::String& modelName, int* failed)
{
    auto sorted = paths;
    sorted.sortNatural();
    std::vector<DevicePatch> kept;
    for (const auto& path : sorted)
    {
        const juce::File file (path);
        if (! file.hasFileExtension (traits.extension))
            continue;
        DevicePatch patch;
        if (loadPatchFile (file, patch))
            kept.push_back (std::move (patch));
    }
    if (failed != nullptr)
        *failed = 0;
    // Nothing readable means no transaction is opened and no empty group appears.
    if (kept.empty())
        return 0;

    // Taken after the vector has stopped growing, as growth could move the patches.
    std::vector<DevicePatch*> pointers;
    for (auto& patch : kept)
        pointers.push_back (&patch);
    const int added = addPatches (pointers, (int) root.getNumChildren(), isBackup, groupName, {}, modelName);
    if (failed != nullptr)
        *failed = (int) kept.size() - added;
    return added;
}

void PoolStore::deleteSelection (const Selection& selection)
{
    undoManager.beginNewTransaction();
    // The list is fixed before the tree changes, since removing nodes would alter the children it
    // is built from.
    const auto nodes = selectedPatchTrees (selection);
    undoManager.perform (new SerializeAction (this));
    std::vector<juce::ValueTree> removed;
    // Removing from the back leaves the positions of the earlier nodes unchanged.
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
    {
        auto node = *it;
        auto parent = node.getParent();
        // A node listed twice has no parent the second time; skipping it keeps its file from being
        // handled twice.
        if (! parent.isValid())
            continue;
        parent.removeChild (node, &undoManager);
        removed.push_back (node);
    }
    removeEmptyGroups();
    // The index that no longer names the entries is saved before their files move: a crash then
    // leaves at worst a file no entry names (recovered at the next load), never an entry without
    // its file. When it cannot be saved, the files stay in the pool folder.
    if (! saveIndex())
        return;
    // These actions join the same transaction, so one undo covers both the tree and the files.
    for (const auto& node : removed)
        undoManager.perform (new DeletePoolItemUndoAction (node, folder, holding));
}

void PoolStore::removeEmptyGroups()
{
    // Runs backwards because a removal shifts the later children, which have been visited by then.
    for (int i = root.getNumChildren(); --i >= 0;)
    {
        const auto child = root.getChild (i);
        if (child.hasType (traits.groupType) && child.getNumChildren() == 0)
            root.removeChild (i, &undoManager);
    }
}

// Moving A and B of A B C D to index 3 gives C A B D: B goes in first at 2, then A at 1, directly
// before it. Working from the back with one index keeps the nodes in their order. The caller opens
// the transaction and saves.
void PoolStore::moveItems (const std::vector<juce::ValueTree>& nodes, juce::ValueTree newParent, int insertIndex)
{
    const bool intoGroup = newParent.hasType (traits.groupType);
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
    {
        auto node = *it;
        auto parent = node.getParent();
        // A node cannot become its own child or move below itself, as that would close a loop in
        // the tree.
        if (! parent.isValid() || node == newParent || newParent.isAChildOf (node))
            continue;
        // Groups are not nested: PoolIndexReader accepts only items below a group, so an index
        // saved with a nested one would be refused at the next load.
        if (intoGroup && node.hasType (traits.groupType))
            continue;
        // Taking out a node that stands before the target shifts the target down by one, so the
        // index follows.
        if (parent == newParent && insertIndex >= 0 && parent.indexOf (node) < insertIndex)
            --insertIndex;
        parent.removeChild (node, &undoManager);
        newParent.addChild (node, insertIndex, &undoManager);
    }
}

void PoolStore::moveSelection (const std::vector<juce::ValueTree>& nodes, juce::ValueTree newParent, int insertIndex)
{
    if (nodes.empty())
        return;
    undoManager.beginNewTransaction();
    undoManager.perform (new SerializeAction (this));
    moveItems (nodes, newParent, insertIndex);
    // Comes after the move, which may have taken the last patch out of a group, and before the
    // save, so the index on disk has no empty group either.
    removeEmptyGroups();
    saveIndex();
}

std::vector<juce::ValueTree> PoolStore::selectedTrees (const Selection& selection)
{
    std::vector<juce::ValueTree> out;
    for (const auto& selected : selection)
        out.push_back (selected.node);
    return out;
}

// Replaces a group by its children. A child whose group is also selected is skipped, as the group
// delivers it: group G with a and b, plus a itself, gives a and b once each.
std::vector<juce::ValueTree> PoolStore::selectedPatchTrees (const Selection& selection)
{
    std::vector<juce::ValueTree> out;
    for (const auto& selected : selection)
    {
        if (selected.node.getNumChildren() > 0)
            for (const auto& child : selected.node)
                out.push_back (child);
        else if (! selected.parentSelected)
            out.push_back (selected.node);
    }
    return out;
}

bool PoolStore::isEntry (const juce::ValueTree& node) const
{
    // The name comes from the index file, so a value such as "../x" must not count as an entry;
    // entryFile() relies on this test before it builds a path.
    return node.hasType (traits.itemType) && PoolFileNames::isPlainName (node[filenameId].toString());
}

juce::File PoolStore::entryFile (const juce::ValueTree& node) const
{
    return isEntry (node) ? folder.getChildFile (node[filenameId].toString()) : juce::File();
}

std::vector<juce::File> PoolStore::entryFiles (const std::vector<juce::ValueTree>& nodes, size_t max) const
{
    std::vector<juce::File> files;
    // Nodes without a usable file do not count towards max.
    for (const auto& node : nodes)
        if (files.size() < max && isEntry (node))
            files.push_back (entryFile (node));
    return files;
}

// Returns the paths to drag: one file for a single entry, otherwise one folder with numbered
// copies. The staging folder is emptied on each call, so it must hold nothing else and earlier
// paths stop being valid.
juce::StringArray PoolStore::stageDragOut (const Selection& selection, const juce::File& staging) const
{
    const auto selected = selectedTrees (selection);
    const auto patches = selectedPatchTrees (selection);
    if (staging.isDirectory())
        staging.deleteRecursively();
    staging.createDirectory();

    juce::StringArray files;
    if (selected.size() == 1 && selected.front().getNumChildren() == 0)
    {
        const auto& node = selected.front();
        if (! isEntry (node))
            return files;
        const auto copy = staging.getNonexistentChildFile (
            PoolFileNames::legalComponent (node[nameId].toString(), traits.fallbackName), traits.extension, false);
        if (copyOut (entryFile (node), copy))
            files.add (copy.getFullPathName());
        return files;
    }

    const auto dated = traits.groupPrefix + clock.localTime().formatted ("%Y%m%d %H-%M-%S");
    auto groupName = dated;
    // A single selected group lends its name to the folder; a mixed selection, or a name with
    // nothing legal in it, gets the dated one.
    if (selected.size() == 1 && selected.front().getNumChildren() > 0)
        groupName = PoolFileNames::legalComponent (selected.front()[nameId].toString(), dated);
    const auto group = staging.getChildFile (groupName);
    // Stops unless the folder really lies below staging, as copies are written into it next.
    if (! group.isAChildOf (staging) || ! group.createDirectory())
        return files;
    int n = 1;
    for (const auto& node : patches)
    {
        if (! isEntry (node))
            continue;
        const auto copy = group.getNonexistentChildFile (
            PoolFileNames::legalComponent (juce::String (n) + " - " + node[nameId].toString(), traits.fallbackName),
            traits.extension, false);
        if (copyOut (entryFile (node), copy))
            ++n;
    }
    files.add (group.getFullPathName());
    return files;
}

int PoolStore::importLegacy (const juce::File& legacyFolder, const juce::String& modelName)
{
    const bool present = legacyFolder.getChildFile ("Patch").isDirectory();
    const int added = LegacyImport (*this, modelName).run (legacyFolder);
    // The whole history is cleared, earlier edits included, whenever the old folder was present,
    // even if no patch was added.
    if (present)
        undoManager.clearUndoHistory(); // an Undo would delete patches whose sources are gone
    return added;
}
