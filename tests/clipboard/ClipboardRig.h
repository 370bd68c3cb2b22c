#pragma once

#include "library/clipboard/ClipboardComponent.h"
#include "support/PatchMemoryRig.h"

#include <memory>

namespace strumwell::test
{
// The Clipboard panel over a folder of its own beside a simulated device whose patch 0 is the
// editing patch; messages are recorded and the clock is the test's.
struct ClipboardRig
{
    ClipboardRig();
    ~ClipboardRig();

    // A new panel over the same folder (the old one goes first): what a restart reads.
    ClipboardComponent& reopen();
    // A clip file written by the controller into the folder (or elsewhere).
    juce::File writeClip (const juce::String& fileName, const std::string& name, std::vector<uint32_t> ids,
                          juce::File folder = {});
    juce::StringArray fileNames() const;

    PatchMemoryRig device;
    juce::File documents;
    juce::File folder;
    juce::StringArray messages;
    int64_t now = 1700000000000;
    std::unique_ptr<ClipboardComponent> panel;
};

// Lets the device take the test clips (generation 3, feature mask 5) and gives it room for `level` slots.
void allowTestClips (SW& sw, uint8_t level = 8);
ClipData testClip (const std::string& name, std::vector<uint32_t> ids);
} // namespace strumwell::test
