/*
 * Brings patches from an older folder tree into a PoolStore and deletes what is proven to be
 * stored. run() saves the index and loads the bytes of the files it names into poolContent;
 * importFolder() then walks a folder and passes each subfolder or loose file as one batch to
 * importSources(). That method drops known content, adds the rest through the store and compares
 * each copy with its source. indexSaved and poolContent are filled by run() and read by the later
 * steps, so run() is the only entry point.
 */
#include "library/store/LegacyImport.h"

#include "library/store/PoolFiles.h"
#include "library/store/PoolStore.h"
#include "protocol/patch/PatchBlock.h"
#include "protocol/support/BoundedFileReader.h"
#include "protocol/support/DebugLog.h"

namespace
{
// Goes through the whole tree, because entries sit both directly under the root and inside groups.
// A group is no entry itself, so it adds no file, but its children are still visited.
void collectEntryFiles (const PoolStore& store, const juce::ValueTree& node, juce::Array<juce::File>& out)
{
    for (const auto& child : node)
    {
        if (store.isEntry (child))
            out.add (store.entryFile (child));
        collectEntryFiles (store, child, out);
    }
}

bool isEmptyFolder (const juce::File& folder)
{
    // The directory test matters because a missing path also lists no children. Hidden files are
    // listed too, so a folder that still holds a kept dot file does not count as empty.
    return folder.isDirectory() && folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*").isEmpty();
}
} // namespace

LegacyImport::LegacyImport (PoolStore& poolStore, juce::String model) : store (poolStore), modelName (std::move (model))
{
}

int LegacyImport::run (const juce::File& legacyFolder)
{
    const auto pool = legacyFolder.getChildFile ("Patch").getChildFile ("Pool");
    const auto backups = legacyFolder.getChildFile ("Patch").getChildFile ("Backup");
    // Without either folder the store is not touched: no index is saved and no pool file is read.
    if (! pool.isDirectory() && ! backups.isDirectory())
        return 0;

    // What the pool holds on disk now (load has taken back the copies of a cut-short import):
    // only with the index saved does a match make its source safe to delete.
    indexSaved = store.saveIndex();
    juce::Array<juce::File> files;
    collectEntryFiles (store, store.getRoot(), files);
    for (const auto& file : files)
    {
        juce::MemoryBlock bytes;
        // A pool file that cannot be read is not remembered. A source equal to it is then imported
        // again instead of being deleted on the strength of a copy that may be unusable.
        if (BoundedFileReader::read (file, BoundedFileReader::patchFileLimit, bytes).wasOk())
            remember (bytes);
    }

    int added = 0;
    // The two folders differ in their rules: loose files in the pool are imported one by one and
    // its dot folders are skipped, while in the backups loose files stay and dot folders are
    // entered.
    if (pool.isDirectory())
        added += importFolder (pool, true, true, false);
    if (backups.isDirectory())
        added += importFolder (backups, false, false, true);
    return added;
}

int LegacyImport::importFolder (const juce::File& source, bool fileEntries, bool skipDotFolders, bool isBackup)
{
    auto entries = source.findChildFiles (juce::File::findFilesAndDirectories, false, "*");
    // The listing has no guaranteed order; sorting makes the groups arrive in the same order on
    // each system.
    entries.sort();
    int added = 0;
    for (const auto& entry : entries)
    {
        const bool dot = entry.getFileName().startsWith (".");
        if (entry.isDirectory())
        {
            if (dot && skipDotFolders)
            {
                keepSource (entry, "a hidden folder");
                continue;
            }
            juce::Array<juce::File> sources;
            // Only files directly inside the folder are taken. A nested subfolder is not visited,
            // and its presence keeps the folder from being deleted below.
            for (const auto& file : entry.findChildFiles (juce::File::findFiles, false, "*"))
            {
                if (file.getFileName().startsWith ("."))
                    keepSource (file, "a hidden file");
                else
                    sources.add (file);
            }
            added += importSources (sources, entry.getFileNameWithoutExtension(), isBackup);
            if (isEmptyFolder (entry))
                entry.deleteFile();
        }
        else if (fileEntries && ! dot)
            added += importSources (juce::Array<juce::File> { entry }, {}, false);
        else
            keepSource (entry, dot ? "a hidden file" : "not in a backup folder");
    }
    if (isEmptyFolder (source))
        source.deleteFile();
    return added;
}

int LegacyImport::importSources (const juce::Array<juce::File>& given, const juce::String& groupName, bool isBackup)
{
    juce::StringArray paths;
    for (const auto& file : given)
        paths.add (file.getFullPathName());
    // Natural order puts "2.vptc" before "10.vptc", and this becomes the order of the patches in
    // their group.
    paths.sortNatural();

    struct Source
    {
        juce::File file;
        juce::MemoryBlock bytes;
        DevicePatch patch;
    };
    std::vector<Source> sources;
    for (const auto& path : paths)
    {
        const juce::File file (path);
        if (! file.hasFileExtension (".vptc"))
        {
            keepSource (file, "not a patch file");
            continue;
        }
        Source source { file, {}, {} };
        const auto read = BoundedFileReader::read (file, BoundedFileReader::patchFileLimit, source.bytes);
        if (read.failed())
        {
            keepSource (file, read.getErrorMessage());
            continue;
        }
        // Content is remembered only after a batch has been added, so two equal files in one
        // folder are both imported, while an equal file in a later folder is recognised here.
        if (inPool (source.bytes))
        {
            if (indexSaved)
                removeSource (file, "already in the pool");
            else
                keepSource (file, "in the pool, but the pool's index could not be saved");
            continue;
        }
        if (! loadPatchFile (file, source.patch))
        {
            keepSource (file, "it does not read as a patch");
            continue;
        }
        sources.push_back (std::move (source));
    }
    if (sources.empty())
        return 0;

    // The pointers are taken only once the vector is complete, since a push_back could move the
    // patches and leave them dangling.
    std::vector<DevicePatch*> patches;
    for (auto& source : sources)
        patches.push_back (&source.patch);
    auto root = store.getRoot();
    // The append position doubles as the index of the new child: with 5 children before the call,
    // a new group is found at index 5 afterwards. A batch of one patch gets no group, which is why
    // the clean-up asks for more than one source.
    const int position = root.getNumChildren();
    const auto outcome = store.addPatchesTracked (patches, position, isBackup, groupName, {}, modelName);
    // A group none of whose copies could be written is not left behind empty, every start anew.
    const auto group = root.getChild (position);
    if (outcome.added == 0 && sources.size() > 1 && group.isValid() && group.getNumChildren() == 0)
    {
        root.removeChild (group, &store.getUndoManager());
        store.saveIndex();
    }
    for (size_t i = 0; i < sources.size(); ++i)
    {
        const auto& source = sources[i];
        // The store reports one node per patch in the order given, invalid where adding failed, so
        // index i links a source to its own copy.
        const auto node = i < outcome.nodes.size() ? outcome.nodes[i] : juce::ValueTree();
        if (! node.isValid() || ! node.getParent().isValid())
        {
            keepSource (source.file, "its copy could not be written");
            continue;
        }
        // The copy made from this very source, read back from the disk.
        const auto copy = store.entryFile (node);
        const auto equal = PoolFiles::readsBackEqual (copy, source.bytes.getData(), source.bytes.getSize());
        if (equal.failed())
        {
            keepSource (source.file, "its copy " + equal.getErrorMessage());
            continue;
        }
        if (outcome.saved)
        {
            // Remembering the bytes lets an equal source in a later folder be dropped without
            // another copy. This waits for a saved index, as a match permits deletion.
            remember (source.bytes);
            removeSource (source.file, "imported");
        }
        else
            keepSource (source.file, "the pool's index could not be saved");
    }
    return outcome.added;
}

bool LegacyImport::inPool (const juce::MemoryBlock& bytes) const
{
    // The size narrows the search, so only blocks of equal length are compared byte by byte.
    // Several blocks may share a size, hence the range.
    const auto range = poolContent.equal_range (bytes.getSize());
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == bytes)
            return true;
    return false;
}

void LegacyImport::remember (const juce::MemoryBlock& bytes)
{
    poolContent.emplace (bytes.getSize(), bytes);
}

void LegacyImport::removeSource (const juce::File& source, const char* why)
{
    // A failed deletion is only logged. The patch is in the pool by now, so a later run can
    // recognise the unchanged source by its bytes and try again.
    if (! source.deleteFile())
        debugLog ("Legacy import: %s (%s) could not be deleted\n", source.getFullPathName().toRawUTF8(), why);
}

void LegacyImport::keepSource (const juce::File& source, const juce::String& why)
{
    debugLog ("Legacy import: %s kept where it is (%s)\n", source.getFullPathName().toRawUTF8(), why.toRawUTF8());
}
