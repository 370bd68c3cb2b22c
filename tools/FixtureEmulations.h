#pragma once

#include <juce_core/juce_core.h>

// Writes the emulation data of the fixture server from <definitions>/emulations.json: per model a
// JPEG picture, an identity file that names the model, and a single-entry zip of initial patches.
class FixtureEmulations
{
public:
    // Returns an empty text on success, else what went wrong.
    static juce::String write (const juce::File& definitions, const juce::File& output);

    // The identity file's text and the patch file of a model, as the builder writes them.
    static juce::String identityText (const juce::String& modelId, const juce::String& modelName);
    static juce::MemoryBlock patchFile (const juce::String& shortName, int count, int length);
};
