#include "library/store/actions/DeletePoolItemUndoAction.h"

#include "library/store/PoolFileNames.h"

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
        if (source.moveFileTo (holdingFolder.getChildFile (name)))
            moved.push_back (name);
    }
    return true;
}

bool DeletePoolItemUndoAction::undo()
{
    for (const auto& name : moved)
        holdingFolder.getChildFile (name).moveFileTo (poolFolder.getChildFile (name));
    moved.clear();
    return true;
}
