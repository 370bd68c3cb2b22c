#pragma once

#include <juce_data_structures/juce_data_structures.h>

// The caller made the file; undo removes it again.
class DummyFileCreateUndoAction : public juce::UndoableAction
{
public:
    explicit DummyFileCreateUndoAction (juce::File created) : file (std::move (created)) {}
    bool perform() override { return true; }
    bool undo() override
    {
        if (file.existsAsFile())
            file.deleteFile();
        return true;
    }

private:
    juce::File file;
};
