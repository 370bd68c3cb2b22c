#pragma once

#include "library/store/actions/DeviceStamp.h"

#include <juce_data_structures/juce_data_structures.h>

#include <string>

class SW;

// A device patch's name and comment swapped with the stored ones (undo swaps back), on the
// device it was performed on only.
class ChangeDevicePatchNameComment : public juce::UndoableAction
{
public:
    ChangeDevicePatchNameComment (SW& sw, int slot, juce::String name, juce::String comment, bool nameOnly);
    bool perform() override;
    bool undo() override;

private:
    void swap();

    SW& sw;
    unsigned slot;
    std::string name;
    std::string comment;
    bool nameOnly;
    DeviceStamp stamp;
};
