#pragma once

#include "protocol/patch/DevicePatch.h"

#include <juce_data_structures/juce_data_structures.h>

// A pool patch file's bytes swapped with the edited patch's block; undo swaps them back. The
// bytes are swapped as they are, so a file the patch reader refuses round-trips too; an empty
// block is never written.
class WritePatchToFileUndoAction : public juce::UndoableAction
{
public:
    WritePatchToFileUndoAction (juce::File file, const DevicePatch& patch);
    bool perform() override { return swap(); }
    bool undo() override { return swap(); }

private:
    bool swap();

    juce::File file;
    juce::MemoryBlock bytes;
};
