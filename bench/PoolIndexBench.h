#pragma once

#include "library/store/PoolTraits.h"

#include <benchmark/benchmark.h>

// The index figures both pools are held to, over a pool folder of the given traits: the checked
// load beside JUCE's bare stream read of the same bytes, the save beside a plain stream write.
namespace PoolIndexBench
{
// Writes the traits' index into folder: groups of groupSize entries, then the loose entries.
void writeIndex (const PoolTraits& traits, const juce::File& folder, int groups, int groupSize, int loose);

void load (benchmark::State& state, const PoolTraits& traits, const juce::File& folder);
void bareRead (benchmark::State& state, const PoolTraits& traits, const juce::File& folder);
void save (benchmark::State& state, const PoolTraits& traits, const juce::File& folder);
void plainWrite (benchmark::State& state, const PoolTraits& traits, const juce::File& folder);
} // namespace PoolIndexBench
