#pragma once

#include <juce_core/juce_core.h>

// Writes the effect modules, colour icons and device IR files of the fixture server from
// <definitions>/modules.json, each as a single-entry zip archive: modules as
// <moduleFolder>/<base>.zip holding <base>.VD2, icons as <iconFolder>/<name>.zip holding
// <name>.svg, IR files as <folder>/<name>.zip holding <name>.VIC. The pictures are drawn by code.
class FixtureModules
{
public:
    // Returns an empty text on success, else what went wrong.
    static juce::String write (const juce::File& definitions, const juce::File& output);

    static juce::MemoryBlock singleEntryZip (const juce::String& entryName, const juce::MemoryBlock& content);
    static juce::String svgIcon (const juce::var& definition);
};
