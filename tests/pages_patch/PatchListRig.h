#pragma once

#include "library_ui/PoolPanelRig.h"
#include "pages/patch/PatchListComponent.h"

#include <functional>
#include <memory>

namespace strumwell::test
{
// A patch list beside the Patch Pool panel over the simulated device of PoolPanelRig; its
// dialogs are recorded, and answered by `answer` (none: Cancel).
struct PatchListRig
{
    explicit PatchListRig (bool editorPage = false, PatchMemoryRig::Layout layout = {});
    ~PatchListRig();

    PatchListComponent::Dialogs recordingDialogs();
    // The device's slot names, read from its memory.
    std::vector<std::string> deviceNames();

    PoolPanelRig pool;
    uint32_t now = 100000; // the list's millisecond clock
    juce::StringArray messages;
    int waitShown = 0, waitClosed = 0;
    std::function<int (juce::Component*)> answer;
    std::unique_ptr<PatchListComponent> list;
};

// Turns a knob of the device's editing patch until the controller counts the patch as edited.
bool makeEdited (PatchMemoryRig& device);

// The drag of a description from no particular source.
juce::DragAndDropTarget::SourceDetails dragOf (const char* description, juce::Point<int> at = {});
} // namespace strumwell::test
