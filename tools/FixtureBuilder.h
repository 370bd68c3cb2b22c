#pragma once

#include <juce_core/juce_core.h>

// Writes the fixture server's tree from the definitions kept in the repository: the static files
// of <definitions>/server copied as they are, and the zip archives that <definitions>/archives.json
// describes (good ones and deliberately broken ones), the effect modules of modules.json and the
// emulation data of emulations.json.
class FixtureBuilder
{
public:
    FixtureBuilder (juce::File definitionsFolder, juce::File outputFolder);

    // Returns an empty text on success, else what went wrong.
    juce::String build();

private:
    juce::String copyStaticFiles();
    juce::String buildArchive (const juce::var& definition);
    static juce::MemoryBlock entryContent (const juce::var& entry);
    static juce::MemoryBlock zipOf (const juce::Array<juce::var>& entries);
    static bool patchDeclaredSizes (juce::MemoryBlock& zip, int delta);
    static bool damageCompressedData (juce::MemoryBlock& zip);
    static bool damageStoredCrc (juce::MemoryBlock& zip);

    juce::File definitions;
    juce::File output;
};
