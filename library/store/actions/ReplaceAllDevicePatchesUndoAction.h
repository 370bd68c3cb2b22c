#pragma once

#include "library/store/actions/DeviceStamp.h"

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

class SW;

// The device's whole patch list replaced (a reorder); the moved slots are written, and undo
// writes the same slots back, on the device it was performed on only.
class ReplaceAllDevicePatchesUndoAction : public juce::UndoableAction
{
public:
    ReplaceAllDevicePatchesUndoAction (SW& sw, std::vector<DevicePatch> newList);
    bool perform() override;
    bool undo() override;

private:
    SW& sw;
    std::vector<DevicePatch> newList;
    std::vector<DevicePatch> replaced;
    DeviceStamp stamp;
};
