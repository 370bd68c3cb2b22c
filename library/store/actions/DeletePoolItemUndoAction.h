#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

// Moves the files of a deleted pool node (a patch, or a group's direct children) into the
// holding folder, and back on undo. Only regular files directly in the pool folder whose names
// are plain file names are moved: an empty group or a missing file moves nothing. Files are
// moved with rename(2), which never deletes a file first: a name already taken in the holding
// folder gets a fresh one there; undo never replaces a file in the pool folder, and fails when a
// file cannot go back (the undo then stops, leaving that node deleted).
class DeletePoolItemUndoAction : public juce::UndoableAction
{
public:
    DeletePoolItemUndoAction (juce::ValueTree node, juce::File poolFolder, juce::File holdingFolder);
    bool perform() override;
    bool undo() override;

private:
    struct Moved
    {
        juce::String poolName;
        juce::File held;
    };

    juce::ValueTree node;
    juce::File poolFolder;
    juce::File holdingFolder;
    std::vector<Moved> moved;
};
