/*
 * Moves a deleted node's files out of the pool folder and records, for each move that worked, the
 * pool name and where the file went. Undo works from that record, not from the node, so files that
 * were skipped or failed to move are not touched by it. A full undo empties the record, and a redo
 * then fills it afresh.
 */
#include "library/store/actions/DeletePoolItemUndoAction.h"

#include "library/store/PoolFileNames.h"
#include "library/store/PoolFiles.h"
#include "protocol/support/DebugLog.h"

DeletePoolItemUndoAction::DeletePoolItemUndoAction (juce::ValueTree deleted, juce::File pool, juce::File holding)
    : node (std::move (deleted)), poolFolder (std::move (pool)), holdingFolder (std::move (holding))
{
}

bool DeletePoolItemUndoAction::perform()
{
    if (! holdingFolder.isDirectory())
        holdingFolder.createDirectory();

    std::vector<juce::String> names;
    if (node.getNumChildren() == 0)
        names.push_back (node["filename"].toString());
    else
        for (const auto& child : node)
            names.push_back (child["filename"].toString());

    for (const auto& name : names)
    {
        const auto source = PoolFileNames::childIfPlain (poolFolder, name);
        if (source == juce::File() || ! source.existsAsFile() || source.isSymbolicLink())
            continue;
        auto held = holdingFolder.getChildFile (name);
        // With a.vptc already held, the file goes in as a2.vptc; recording both names lets undo
        // restore a.vptc.
        if (held.exists())
            held = held.getNonexistentSibling (false);
        const auto result = PoolFiles::moveTo (source, held);
        if (result.wasOk())
            moved.push_back ({ name, held });
        else
            debugLog ("Pool: %s\n", result.getErrorMessage().toRawUTF8());
    }
    return true;
}

bool DeletePoolItemUndoAction::undo()
{
    // A file that cannot go back fails the undo, so the node it belongs to stays deleted too.
    bool allBack = true;
    std::vector<Moved> stayed;
    for (const auto& entry : moved)
    {
        const auto result = PoolFiles::moveTo (entry.held, poolFolder.getChildFile (entry.poolName));
        if (result.failed())
        {
            debugLog ("Pool: %s\n", result.getErrorMessage().toRawUTF8());
            stayed.push_back (entry);
            allBack = false;
        }
    }
    // Files that went back leave the record, so it lists just those still in the holding folder.
    moved = std::move (stayed);
    return allBack;
}
