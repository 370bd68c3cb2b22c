#pragma once

#include "library/store/actions/DeviceStamp.h"

#include <juce_data_structures/juce_data_structures.h>

class SW;

// One pool patch file written to one device slot; undo writes the slot's earlier patch back.
// A slot past the device's list is refused; a negative one means slot 0.
class WritePatchToDeviceUndoAction : public juce::UndoableAction
{
public:
    WritePatchToDeviceUndoAction (SW& sw, juce::File file, int slot);
    bool perform() override;
    bool undo() override;

private:
    SW& sw;
    juce::File file;
    unsigned slot;
    DevicePatch saved;
    DeviceStamp stamp;
};
