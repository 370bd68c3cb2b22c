#pragma once

#include "library/PatchPoolComponent.h"
#include "support/PatchMemoryRig.h"

#include <memory>

namespace strumwell::test
{
// The Patch Pool panel over a copy of the library fixture's pool, beside a simulated device of
// five patches that runs the standard test patch; dialogs are recorded instead of shown.
struct PoolPanelRig
{
    PoolPanelRig();
    explicit PoolPanelRig (PatchMemoryRig::Layout layout);
    ~PoolPanelRig();

    // The top-level item of that name, opened when it is a group.
    PatchPoolItem* item (const juce::String& name);
    // The item of the patch of that name inside the group.
    PatchPoolItem* item (const juce::String& group, const juce::String& name);
    void selectOnly (std::initializer_list<PatchPoolItem*> items);
    std::string deviceName (unsigned slot);

    PatchMemoryRig device;
    juce::File documents;
    juce::UndoManager undo { 10, 1 };
    juce::StringArray messages;
    int waitShown = 0, waitClosed = 0;
    std::function<int (juce::Component*)> dialogAnswer; // null: Cancel
    std::unique_ptr<PatchPoolComponent> panel;
};

void allowStandardPatches (SW& sw);
constexpr uint32_t missingEffectId = 0x01000099;
} // namespace strumwell::test
