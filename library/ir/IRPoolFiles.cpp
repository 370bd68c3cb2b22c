/*
 * Copies ".wav" files into the pool folder and records each copy as a node in the store's tree.
 * addFiles() opens one undo transaction for the batch, places a single file near the selection or
 * several in a new group, and saves the index at the end. Each file goes through addFile(), which
 * adds no node unless the checked copy succeeded. selectedFiles() goes the other way, from
 * selected nodes to files and their shown names.
 */
#include "library/ir/IRPoolFiles.h"

#include "library/store/actions/DummyFileCreateUndoAction.h"
#include "library/store/actions/SerializeAction.h"
#include "protocol/support/CheckedFileWriter.h"
#include "protocol/support/DebugLog.h"

namespace
{
const juce::Identifier nameId ("name");
const juce::Identifier filenameId ("filename");
const juce::Identifier groupCountId ("GroupCount");
} // namespace

namespace IRPoolFiles
{
// Returns an empty File whenever nothing was copied. With no prefix, "Hall.wav" at 5000
// milliseconds becomes "Hall-5000.wav" if the suffix is asked for, else "Hall.wav".
juce::File copyFileIntoPool (const juce::File& source, const juce::File& folder, bool addTimeSuffix,
                             const juce::String& prefix, int64_t millis)
{
    if (! source.hasFileExtension (".wav") || ! source.existsAsFile())
        return {};
    auto name = prefix + source.getFileNameWithoutExtension();
    if (addTimeSuffix)
        name << "-" << juce::String (millis);
    if (! folder.isDirectory())
        folder.createDirectory();
    // Takes a free name, so an existing copy is not overwritten. Two files of the same name in one
    // batch share the time suffix, and the second gets a number added.
    const auto target = folder.getNonexistentChildFile (name, ".wav", false);
    // The checked copy compares size and bytes with the source before the copy is put in place.
    const auto copied = target.isAChildOf (folder) ? CheckedFileWriter::copyFile (source, target)
                                                   : juce::Result::fail ("the name leaves the pool folder");
    if (copied.failed())
    {
        debugLog ("IR Pool: %s could not be copied: %s\n", source.getFullPathName().toRawUTF8(),
                  copied.getErrorMessage().toRawUTF8());
        return {};
    }
    return target;
}

bool addFile (PoolStore& store, const juce::File& source, juce::ValueTree& parent, int index, int64_t millis)
{
    const auto copy = copyFileIntoPool (source, store.getFolder(), true, {}, millis);
    if (copy == juce::File())
        return false;
    auto& undo = store.getUndoManager();
    // Performed before the node is added: an Undo runs backwards and so takes the node out before
    // it gets to the file.
    undo.perform (new DummyFileCreateUndoAction (copy));
    juce::ValueTree node (store.getTraits().itemType);
    // The node is not in the tree yet, so its properties need no undo steps; undoing addChild()
    // removes it whole. The shown name stays free of the time suffix, and the file name is stored
    // without its folder.
    node.setProperty (nameId, source.getFileNameWithoutExtension(), nullptr);
    node.setProperty (filenameId, copy.getFileName(), nullptr);
    parent.addChild (node, index, &undo);
    return true;
}

int addFiles (PoolStore& store, const std::vector<juce::File>& files, int insertIndex, juce::String groupName,
              const PoolStore::Selection& selection, int64_t millis)
{
    int failed = 0;
    auto& undo = store.getUndoManager();
    undo.beginNewTransaction();
    // First, so that an Undo saves the index after everything else is reverted.
    undo.perform (new SerializeAction (&store));
    auto root = store.getRoot();
    const auto first = selection.empty() ? juce::ValueTree() : selection.front().node;

    if (files.size() == 1)
    {
        // With nothing selected, or a node without a parent, the file goes into the root; an index
        // of -1 appends it.
        if (! first.isValid() || ! first.getParent().isValid())
            failed += addFile (store, files.front(), root, insertIndex, millis) ? 0 : 1;
        else
        {
            auto parent = first.getParent();
            // Without a given index the file takes the place of the first selected node: if that
            // is at 2, the new one gets 2 and the selected one moves to 3.
            failed += addFile (store, files.front(), parent, insertIndex != -1 ? insertIndex : parent.indexOf (first), millis)
                          ? 0
                          : 1;
        }
    }
    else
    {
        if (groupName.isEmpty())
        {
            // A missing counter counts as 1, so the first group gets number 1 and 2 is stored. The
            // counter is changed outside the undo manager, so undoing a group does not free its
            // number.
            const int n = (int) root.getProperty (groupCountId, 1);
            root.setProperty (groupCountId, n + 1, nullptr);
            groupName = store.getTraits().groupPrefix + juce::String (n);
        }
        juce::ValueTree group (store.getTraits().groupType);
        group.setProperty (nameId, groupName, nullptr);
        for (const auto& file : files)
            failed += addFile (store, file, group, -1, millis) ? 0 : 1;

        int position = insertIndex;
        if (insertIndex == -1 && first.isValid())
        {
            // If the selected node is an entry inside the group at 1, the root does not find it
            // and its parent gives 1, so the new group goes in front of that one. If neither is
            // found, -1 appends.
            position = root.indexOf (first);
            if (position < 0)
                position = root.indexOf (first.getParent());
        }
        root.addChild (group, position, &undo);
    }
    // After all tree changes, so that the saved index includes them.
    store.saveIndex();
    return failed;
}

void selectedFiles (const PoolStore& store, const PoolStore::Selection& selection, std::vector<juce::File>& files,
                    std::vector<juce::String>& names, int maxCount)
{
    const auto nodes = PoolStore::selectedPatchTrees (selection);
    // A negative limit counts as 0. The limit covers the nodes looked at, not the files returned:
    // with 3 and one group among the first three, two files come back.
    const auto count = std::min ((size_t) std::max (maxCount, 0), nodes.size());
    for (size_t i = 0; i < count; ++i)
    {
        const auto& node = nodes[i];
        if (node.getNumChildren() > 0 || ! store.isEntry (node))
            continue;
        // Both lists grow together, so a file and its name share an index if the lists came in
        // equally long.
        files.push_back (store.entryFile (node));
        names.push_back (node[nameId].toString());
    }
}
} // namespace IRPoolFiles
