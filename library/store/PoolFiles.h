#pragma once

#include "library/store/PoolTraits.h"

#include <juce_core/juce_core.h>

// File steps the pools share: renames that never delete a file first, and the checks that a
// pool's file is whole.
namespace PoolFiles
{
// rename(2) to a name that does not exist yet; never replaces a file, never deletes first.
juce::Result moveTo (const juce::File& from, const juce::File& to);

// A file of the pool reads back whole: a patch file reads as a patch; an IR copy has its RIFF
// "WAVE" header and holds at least the bytes its header states.
juce::Result readsBackWhole (const PoolTraits& traits, const juce::File& file);

// The file holds exactly these bytes (read back through the bounded reader).
juce::Result readsBackEqual (const juce::File& file, const void* data, size_t size);

// The file's bytes, bounded by what a pool file can hold; false when it cannot be read.
bool readBytes (const juce::File& file, juce::MemoryBlock& out);

// A plain, regular file directly in its folder (no link, no folder).
bool isRegularFile (const juce::File& file);
} // namespace PoolFiles
