#pragma once

#include "library/store/actions/DeviceStamp.h"

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

class SW;

// Patch files written to consecutive device slots on a controller thread; undo writes the
// slots' earlier patches back. Files past the device's last slot are left out.
class WritePatchesToDeviceUndoAction : public juce::UndoableAction
{
public:
    WritePatchesToDeviceUndoAction (SW& sw, std::vector<juce::File> files, int firstSlot);
    bool perform() override;
    bool undo() override;

    // How many files perform handed to the controller.
    size_t getNumWritten() const { return saved.size(); }

private:
    SW& sw;
    std::vector<juce::File> files;
    unsigned firstSlot;
    std::vector<DevicePatch> saved;
    DeviceStamp stamp;
};
