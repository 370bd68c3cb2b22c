#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <vector>

class VdlEffect;

// A run of effect units cut out of a patch, as a clip file holds it.
struct ClipData
{
    uint32_t generationBits = 0;
    uint64_t featureMask = 0;
    std::string name; // at most 10 characters
    std::vector<juce::MemoryBlock> unitBlocks; // one effect-table record per slot
    std::vector<uint32_t> effectIds;           // one per slot; 1: the second slot of a two-slot effect
    std::vector<VdlEffect*> effects;           // resolved when the file is read; not stored
};
