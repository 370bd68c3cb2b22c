#pragma once

#include "library/store/PoolTraits.h"

#include <juce_data_structures/juce_data_structures.h>

// What a crash leaves in a pool folder, taken care of at load: leftover temporary copies are
// removed; files of the pool's kind that no entry names (an add or an undo cut short, an index
// kept aside as damaged) come back in a group "Recovered" at the end of the root when they read
// back whole, and go into the sub-folder "Damaged" when they do not. Nothing is deleted but the
// writer's own temporaries.
namespace PoolRecovery
{
struct Outcome
{
    int leftovers = 0;
    int recovered = 0;
    int damaged = 0;
};

inline const char* const recoveredGroupName = "Recovered";
inline const char* const damagedFolderName = "Damaged";

// Changes root without the undo manager; the caller saves when something was recovered.
Outcome run (const PoolTraits& traits, const juce::File& folder, juce::ValueTree root);

// Removes the writer's temporaries whose writer is gone, and the index copies older versions
// left ("." + index name + ".writing-" + digits). Returns how many.
int removeLeftovers (const juce::File& folder, const juce::String& indexName);

// An entry's name for a copy: its file name without the extension and without the "-<ms>" (and
// "_<n>") that the pool added.
juce::String nameForCopy (const juce::File& file);
} // namespace PoolRecovery
