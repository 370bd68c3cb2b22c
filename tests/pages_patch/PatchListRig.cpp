/*
 * Builds a patch list over the simulated device and lets a test drive it without real dialogs or
 * real time. The list gets callbacks that record into the rig's members, and a clock that reads
 * `now`, so a test moves time by changing that field. Two free helpers put the device's patch into
 * the edited state and make up a drag.
 */
#include "PatchListRig.h"

#include "controller/core/SW.h"
#include "support/TestEnvironment.h"

namespace strumwell::test
{
PatchListRig::PatchListRig (bool editorPage, PatchMemoryRig::Layout layout) : pool (layout)
{
    list = std::make_unique<PatchListComponent> (pool.device.sw(), pool.undo, editorPage, recordingDialogs(),
                                                 [this] { return now; });
    list->patchPool = editorPage ? nullptr : pool.panel.get();
    list->setSize (1280, 600);
    list->refreshRows();
}

PatchListRig::~PatchListRig()
{
    // The threads are waited for first, and the list goes while the pool and the members its
    // callbacks capture still exist.
    pool.device.sw().waitForControllerThreads();
    list.reset();
}

PatchListComponent::Dialogs PatchListRig::recordingDialogs()
{
    PatchListComponent::Dialogs dialogs;
    dialogs.run = [this] (juce::Component* content, const juce::String&, int width, int height) {
        // The callback owns the content, so the pointer given to `answer` is valid only during
        // that call.
        std::unique_ptr<juce::Component> owned (content);
        owned->setSize (width, height);
        return answer ? answer (owned.get()) : 0;
    };
    dialogs.showMessage = [this] (const juce::String& text) { messages.add (text); };
    dialogs.showWait = [this] (const juce::String&) { ++waitShown; };
    dialogs.closeWait = [this] { ++waitClosed; };
    return dialogs;
}

std::vector<std::string> PatchListRig::deviceNames()
{
    std::vector<std::string> names;
    for (unsigned i = 0; i < pool.device.memory().getLayout().count; ++i)
        names.push_back (pool.deviceName (i));
    return names;
}

bool makeEdited (PatchMemoryRig& device)
{
    auto& sw = device.sw();
    sw.waitForControllerThreads();
    runMessageLoopUntil ([&] { return sw.isEditingPatchSettled(); }, 3000);
    // The knob's stored value is unknown here: one of two different values changes it.
    for (const uint32_t value : { 3u, 6u })
    {
        // If the knob already stood at 3, this turn changes nothing, the wait runs out after 1500
        // ms, and 6 makes the edit.
        device.turnKnob (1, 0, 0, value);
        if (runMessageLoopUntil ([&] { return sw.isCurrentPatchEdited(); }, 1500))
            return true;
    }
    return false;
}

juce::DragAndDropTarget::SourceDetails dragOf (const char* description, juce::Point<int> at)
{
    return { juce::var (description), nullptr, at };
}
} // namespace strumwell::test
