#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

// Moves the files of a deleted pool node (a patch, or a group's direct children) into the
// holding folder, and back on undo. Only regular files directly in the pool folder whose names
// are plain file names are moved: an empty group or a missing file moves nothing.
class DeletePoolItemUndoAction : public juce::UndoableAction
{
public:
    DeletePoolItemUndoAction (juce::ValueTree node, juce::File poolFolder, juce::File holdingFolder);
    bool perform() override;
    bool undo() override;

    const std::vector<juce::String>& getMovedNames() const { return moved; }

private:
    juce::ValueTree node;
    juce::File poolFolder;
    juce::File holdingFolder;
    std::vector<juce::String> moved;
};
