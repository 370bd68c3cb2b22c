#pragma once

#include <juce_core/juce_core.h>

// Writes the library fixtures that <definitions>/library.json describes into the output folder:
// pool/Patches (an index and its patch files), legacy/ (the older application's tree) and
// damaged/<kind>.db (broken indexes).
namespace FixtureLibrary
{
juce::String write (const juce::File& definitions, const juce::File& output);
}
