#pragma once

#include "protocol/patch/DevicePatch.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

// A pool patch file's bytes swapped with the edited patch's block; undo swaps them back. The
// bytes are swapped as they are, so a file the patch reader refuses round-trips too. The pool
// node's "name", when a node is given, follows the file: it changes only after a write that
// worked. A swap that cannot read the old bytes or write the new ones changes nothing, is
// reported, and fails (a failed perform adds no undo step; a failed undo ends the history).
class WritePatchToFileUndoAction : public juce::UndoableAction
{
public:
    using Report = std::function<void (const juce::String& message)>;

    WritePatchToFileUndoAction (juce::File file, const DevicePatch& patch, juce::ValueTree node = {},
                                Report onFailure = {});
    bool perform() override { return swap(); }
    bool undo() override { return swap(); }

private:
    bool swap();
    bool fail (const juce::String& why);

    juce::File file;
    juce::MemoryBlock bytes;
    juce::ValueTree node;
    juce::String name; // the node's name that goes with bytes
    Report onFailure;
};
