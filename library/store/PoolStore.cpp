#include "library/store/PoolStore.h"

#include "library/store/FileReplacer.h"
#include "library/store/PoolFileNames.h"
#include "library/store/PoolIndexReader.h"
#include "library/store/actions/DeletePoolItemUndoAction.h"
#include "library/store/actions/DummyFileCreateUndoAction.h"
#include "library/store/actions/SerializeAction.h"
#include "protocol/patch/PatchBlock.h"
#include "protocol/support/DebugLog.h"

namespace
{
const juce::Identifier nameId ("name");
const juce::Identifier filenameId ("filename");
const juce::Identifier groupCountId ("GroupCount");
const juce::Identifier isBackupId ("isBackup");

int positionIn (const juce::ValueTree& parent, const juce::ValueTree& node)
{
    return parent.indexOf (node);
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

void PoolStore::tell (const juce::String& text)
{
    debugLog ("Pool: %s\n", text.toRawUTF8());
    if (onProblem)
        onProblem (text);
}

void PoolStore::load()
{
    const auto file = getIndexFile();
    juce::ValueTree tree;
    if (file.exists())
    {
        juce::MemoryBlock bytes;
        juce::String error = TRANS ("the file cannot be read");
        if (file.existsAsFile() && file.loadFileAsData (bytes))
            tree = PoolIndexReader (traits).read (bytes.getData(), bytes.getSize(), error);
        if (! tree.isValid())
        {
            const auto aside = file.getSiblingFile (traits.indexName + ".damaged-" + juce::String (clock.millis()))
                                   .getNonexistentSibling (false);
            if (file.moveFileTo (aside))
                tell (TRANS ("The library's index was damaged (%1). It has been kept as \"%2\" and a new library started.")
                          .replace ("%1", error)
                          .replace ("%2", aside.getFileName()));
            else
            {
                saveRefused = true;
                tell (TRANS ("The library's index was damaged (%1) and could not be set aside; changes will not be saved.")
                          .replace ("%1", error));
            }
        }
    }
    if (! tree.isValid())
    {
        tree = juce::ValueTree (traits.rootType);
        tree.setProperty (nameId, "root", nullptr);
        tree.setProperty (groupCountId, 1, nullptr);
    }
    root = tree;
}

bool PoolStore::saveIndex()
{
    if (saveRefused)
        return false;
    if (! folder.isDirectory())
        folder.createDirectory();
    const bool written = replaceFileAtomically (getIndexFile(), [this] (juce::OutputStream& out) {
        root.writeToStream (out);
        return true;
    });
    if (! written)
        tell (TRANS ("The library's index could not be written; the previous one was kept."));
    return written;
}

juce::File PoolStore::writePatchFile (DevicePatch& patch, juce::File target, bool addTimeSuffix, juce::String prefix,
                                      int64_t millis)
{
    auto name = PoolFileNames::legalComponent (prefix + juce::String::fromUTF8 (patch.name.c_str()), "Patch");
    if (addTimeSuffix)
        name << "-" << juce::String (millis);
    auto file = target.getChildFile (name + ".vptc");
    if (file.exists())
        file = file.getNonexistentSibling (false);
    if (patch.rawBlock == nullptr || patch.rawBlock->isEmpty())
        return file;
    if (! target.isDirectory())
        target.createDirectory();
    if (! file.replaceWithData (patch.rawBlock->getData(), patch.rawBlock->getSize()))
        debugLog ("Pool: %s could not be written\n", file.getFullPathName().toRawUTF8());
    return file;
}

bool PoolStore::fillPatchNode (juce::File file, juce::ValueTree& node)
{
    DevicePatch patch;
    if (! loadPatchFile (file, patch))
        return false;
    node.setProperty (nameId, juce::String::fromUTF8 (patch.name.c_str()), nullptr);
    node.setProperty (filenameId, file.getFileName(), nullptr);
    return true;
}

bool PoolStore::addPatch (DevicePatch& patch, juce::ValueTree& parent, int index)
{
    const auto file = writePatchFile (patch, folder, true, "", clock.millis());
    undoManager.perform (new DummyFileCreateUndoAction (file));
    juce::ValueTree node (traits.itemType);
    if (! fillPatchNode (file, node))
        return false;
    parent.addChild (node, index, &undoManager);
    return true;
}

int PoolStore::addPatches (std::vector<DevicePatch*>& patches, int insertIndex, bool isBackup, juce::String groupName,
                           const Selection& selection, const juce::String& modelName)
{
    undoManager.beginNewTransaction();
    undoManager.perform (new SerializeAction (this));
    int added = 0;

    const auto first = selection.empty() ? juce::ValueTree() : selection.front().node;
    if (patches.size() == 1)
    {
        if (! first.isValid() || ! first.getParent().isValid())
            added += addPatch (*patches.front(), root, insertIndex) ? 1 : 0;
        else
        {
            auto parent = first.getParent();
            const int index = insertIndex != -1 ? insertIndex : positionIn (parent, first);
            added += addPatch (*patches.front(), parent, index) ? 1 : 0;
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
                root.setProperty (groupCountId, n + 1, nullptr);
                groupName = traits.groupPrefix + juce::String (n);
            }
        }
        group.setProperty (nameId, groupName, nullptr);
        if (isBackup)
            group.setProperty (isBackupId, 1, nullptr);
        for (auto* patch : patches)
            added += addPatch (*patch, group, -1) ? 1 : 0;

        int position = insertIndex;
        if (insertIndex == -1 && first.isValid() && ! isBackup)
        {
            position = positionIn (root, first);
            if (position < 0)
                position = positionIn (root, first.getParent());
        }
        root.addChild (group, position, &undoManager);
    }
    saveIndex();
    return added;
}

int PoolStore::addPatchFiles (const juce::StringArray& paths, const juce::String& groupName, bool isBackup,
                              const juce::String& modelName, juce::Array<juce::File>* imported)
{
    auto sorted = paths;
    sorted.sortNatural();
    std::vector<DevicePatch> kept;
    juce::Array<juce::File> sources;
    for (const auto& path : sorted)
    {
        const juce::File file (path);
        if (! file.hasFileExtension (traits.extension))
            continue;
        DevicePatch patch;
        if (loadPatchFile (file, patch))
        {
            kept.push_back (std::move (patch));
            sources.add (file);
        }
    }
    if (kept.empty())
        return 0;

    std::vector<DevicePatch*> pointers;
    for (auto& patch : kept)
        pointers.push_back (&patch);
    const int before = (int) root.getNumChildren();
    const int added = addPatches (pointers, before, isBackup, groupName, {}, modelName);

    if (imported != nullptr)
    {
        // What is in the pool now: the files whose node was added, in order.
        const auto parent = kept.size() == 1 ? root : root.getChild (before);
        juce::StringArray names;
        for (const auto& child : parent)
            names.add (child[nameId].toString());
        for (size_t i = 0; i < kept.size(); ++i)
        {
            const bool inPool = kept.size() == 1 ? added == 1 : names.contains (juce::String::fromUTF8 (kept[i].name.c_str()));
            if (inPool)
                imported->add (sources[(int) i]);
        }
    }
    return added;
}

void PoolStore::deleteSelection (const Selection& selection)
{
    undoManager.beginNewTransaction();
    const auto nodes = selectedPatchTrees (selection);
    undoManager.perform (new SerializeAction (this));
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
    {
        auto node = *it;
        auto parent = node.getParent();
        if (! parent.isValid())
            continue;
        parent.removeChild (node, &undoManager);
        undoManager.perform (new DeletePoolItemUndoAction (node, folder, holding));
    }
    removeEmptyGroups();
    saveIndex();
}

void PoolStore::removeEmptyGroups()
{
    for (int i = root.getNumChildren(); --i >= 0;)
    {
        const auto child = root.getChild (i);
        if (child.hasType (traits.groupType) && child.getNumChildren() == 0)
            root.removeChild (i, &undoManager);
    }
}

void PoolStore::moveItems (const std::vector<juce::ValueTree>& nodes, juce::ValueTree newParent, int insertIndex)
{
    const bool intoGroup = newParent.hasType (traits.groupType);
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
    {
        auto node = *it;
        auto parent = node.getParent();
        if (! parent.isValid() || node == newParent || newParent.isAChildOf (node))
            continue;
        if (intoGroup && node.hasType (traits.groupType))
            continue;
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
    return node.hasType (traits.itemType) && PoolFileNames::isPlainName (node[filenameId].toString());
}

juce::File PoolStore::entryFile (const juce::ValueTree& node) const
{
    return isEntry (node) ? folder.getChildFile (node[filenameId].toString()) : juce::File();
}

std::vector<juce::File> PoolStore::entryFiles (const std::vector<juce::ValueTree>& nodes, size_t max) const
{
    std::vector<juce::File> files;
    for (const auto& node : nodes)
        if (files.size() < max && isEntry (node))
            files.push_back (entryFile (node));
    return files;
}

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
        entryFile (node).copyFileTo (copy);
        files.add (copy.getFullPathName());
        return files;
    }

    const auto dated = traits.groupPrefix + clock.localTime().formatted ("%Y%m%d %H-%M-%S");
    auto groupName = dated;
    if (selected.size() == 1 && selected.front().getNumChildren() > 0)
        groupName = PoolFileNames::legalComponent (selected.front()[nameId].toString(), dated);
    const auto group = staging.getChildFile (groupName);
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
        entryFile (node).copyFileTo (copy);
        ++n;
    }
    files.add (group.getFullPathName());
    return files;
}

int PoolStore::importFolder (const juce::File& source, bool folderEntries, bool skipDotFolders, bool isBackup,
                             const juce::String& modelName)
{
    auto entries = source.findChildFiles (juce::File::findFilesAndDirectories, false);
    entries.sort();
    int added = 0;
    for (const auto& entry : entries)
    {
        const bool dot = entry.getFileName().startsWith (".");
        juce::Array<juce::File> imported;
        if (entry.isDirectory())
        {
            if (dot && skipDotFolders)
                continue;
            juce::StringArray paths;
            for (const auto& file : entry.findChildFiles (juce::File::findFiles, false))
                if (! file.getFileName().startsWith ("."))
                    paths.add (file.getFullPathName());
            if (! paths.isEmpty())
                added += addPatchFiles (paths, entry.getFileNameWithoutExtension(), isBackup, modelName, &imported);
        }
        else if (folderEntries && ! dot)
            added += addPatchFiles (juce::StringArray (entry.getFullPathName()), {}, false, modelName, &imported);

        for (const auto& file : imported)
            file.deleteFile();
        if (entry.isDirectory() && entry.findChildFiles (juce::File::findFilesAndDirectories, false).isEmpty())
            entry.deleteFile();
    }
    if (source.findChildFiles (juce::File::findFilesAndDirectories, false).isEmpty())
        source.deleteFile();
    return added;
}

int PoolStore::importLegacy (const juce::File& legacyFolder, const juce::String& modelName)
{
    int added = 0;
    const auto pool = legacyFolder.getChildFile ("Patch").getChildFile ("Pool");
    if (pool.isDirectory())
        added += importFolder (pool, true, true, false, modelName);
    const auto backups = legacyFolder.getChildFile ("Patch").getChildFile ("Backup");
    if (backups.isDirectory())
        added += importFolder (backups, false, false, true, modelName);
    if (added > 0)
        undoManager.clearUndoHistory(); // an Undo would delete patches whose sources are gone
    return added;
}
