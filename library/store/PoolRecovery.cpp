/*
 * Brings a pool folder and its tree back into agreement after loading. run() first clears
 * temporaries, then collects the file names the tree mentions and tests each remaining file of the
 * pool's kind. A whole file stays where it is and gets an entry in the recovered group; a damaged
 * one is moved to a subfolder. The tree is changed in place and not saved, so the counts in
 * Outcome tell the caller whether a save is due.
 */
#include "library/store/PoolRecovery.h"

#include "library/store/PoolFiles.h"
#include "protocol/patch/PatchBlock.h"
#include "protocol/support/CheckedFileWriter.h"
#include "protocol/support/DebugLog.h"

#include <set>

namespace
{
const juce::Identifier nameId ("name");
const juce::Identifier filenameId ("filename");
const juce::Identifier isBackupId ("isBackup");

// Gathers file names at each level, so a file used by an entry inside a group is not taken for a
// stray.
void collectNames (const juce::ValueTree& node, std::set<juce::String>& names)
{
    for (const auto& child : node)
    {
        if (child.hasProperty (filenameId))
            names.insert (child[filenameId].toString());
        collectNames (child, names);
    }
}

bool isDigits (const juce::String& text)
{
    // containsOnly is also true for empty text, so emptiness is ruled out first.
    return text.isNotEmpty() && text.containsOnly ("0123456789");
}

juce::ValueTree recoveredGroup (const PoolTraits& traits, juce::ValueTree root)
{
    // Only the last child is considered, so files found in later loads join the same group as long
    // as it is still at the end. With an empty root the index is -1, which gives an invalid tree
    // that matches no type.
    const auto last = root.getChild (root.getNumChildren() - 1);
    if (last.hasType (traits.groupType) && last[nameId].toString() == PoolRecovery::recoveredGroupName
        && ! last.hasProperty (isBackupId))
        return last;
    juce::ValueTree group (traits.groupType);
    group.setProperty (nameId, PoolRecovery::recoveredGroupName, nullptr);
    root.appendChild (group, nullptr);
    return group;
}
} // namespace

namespace PoolRecovery
{
int removeLeftovers (const juce::File& folder, const juce::String& indexName)
{
    int removed = CheckedFileWriter::removeLeftovers (folder);
    const auto oldPrefix = "." + indexName + ".writing-";
    // The wildcard alone would match too much, so the rest of the name must be digits: for an
    // index "x", ".x.writing-123" goes and ".x.writing-12a" stays.
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, oldPrefix + "*"))
        if (isDigits (file.getFileName().substring (oldPrefix.length())) && file.deleteFile())
            ++removed;
    return removed;
}

// "Lead-1700000000000_2" first loses "_2", because digits between a dash and the underscore
// precede it, then loses the long number and becomes "Lead". "Take_2" has no dash and stays whole.
juce::String nameForCopy (const juce::File& file)
{
    auto name = file.getFileNameWithoutExtension();
    const int underscore = name.lastIndexOfChar ('_');
    if (underscore > 0 && isDigits (name.substring (underscore + 1)))
    {
        const int dash = name.lastIndexOfChar ('-');
        if (dash > 0 && dash < underscore && isDigits (name.substring (dash + 1, underscore)))
            name = name.substring (0, underscore);
    }
    const int dash = name.lastIndexOfChar ('-');
    // A time in milliseconds has many digits; asking for at least 10 keeps a number the user
    // typed, as in "Lead-5".
    if (dash > 0 && name.length() - dash - 1 >= 10 && isDigits (name.substring (dash + 1)))
        name = name.substring (0, dash);
    return name;
}

Outcome run (const PoolTraits& traits, const juce::File& folder, juce::ValueTree root)
{
    Outcome outcome;
    if (! folder.isDirectory())
        return outcome;
    outcome.leftovers = removeLeftovers (folder, traits.indexName);
    if (outcome.leftovers > 0)
        debugLog ("Pool: %d leftover temporary files removed from %s\n", outcome.leftovers,
                  folder.getFullPathName().toRawUTF8());

    std::set<juce::String> named;
    // The names must be collected after the index was read into root; with an empty new tree each
    // whole file of the folder counts as unnamed and comes back.
    collectNames (root, named);
    auto files = folder.findChildFiles (juce::File::findFiles, false, "*");
    files.sort();

    juce::ValueTree group;
    for (const auto& file : files)
    {
        const auto name = file.getFileName();
        // Cheap tests on the name come first, so only unnamed candidates are opened and read.
        // Links and folders are left alone.
        if (name.startsWithChar ('.') || ! file.hasFileExtension (traits.extension) || named.count (name) > 0
            || ! PoolFiles::isRegularFile (file))
            continue;
        const auto whole = PoolFiles::readsBackWhole (traits, file);
        if (whole.wasOk())
        {
            juce::ValueTree node (traits.itemType);
            DevicePatch patch;
            // A patch carries its own name inside the file; for other pools, or if the patch
            // cannot be loaded, the name is derived from the file name.
            const auto entryName = traits.writesBlocks && loadPatchFile (file, patch)
                                       ? juce::String::fromUTF8 (patch.name.c_str())
                                       : nameForCopy (file);
            node.setProperty (nameId, entryName, nullptr);
            node.setProperty (filenameId, name, nullptr);
            // The group is looked up or made at the first recovered file, so a folder without
            // strays gains no empty group.
            if (! group.isValid())
                group = recoveredGroup (traits, root);
            group.appendChild (node, nullptr);
            ++outcome.recovered;
            debugLog ("Pool: %s is named by no entry; recovered into \"%s\"\n", file.getFullPathName().toRawUTF8(),
                      recoveredGroupName);
            continue;
        }
        const auto damaged = folder.getChildFile (damagedFolderName);
        if (! damaged.isDirectory())
            damaged.createDirectory();
        // A name already taken in the subfolder gets a number, so damaged files from earlier loads
        // are not replaced.
        const auto moved = PoolFiles::moveTo (file, damaged.getNonexistentChildFile (file.getFileNameWithoutExtension(),
                                                                                   file.getFileExtension(), false));
        // Only a completed move is counted. Otherwise the file stays in the pool folder and is
        // tested again at the next load.
        if (moved.wasOk())
            ++outcome.damaged;
        debugLog ("Pool: %s is named by no entry and %s; %s\n", file.getFullPathName().toRawUTF8(),
                  whole.getErrorMessage().toRawUTF8(),
                  moved.wasOk() ? "moved into \"Damaged\"" : moved.getErrorMessage().toRawUTF8());
    }
    return outcome;
}
} // namespace PoolRecovery
