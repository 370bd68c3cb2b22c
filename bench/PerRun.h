#pragma once

#include "BenchFigures.h"

#include <benchmark/benchmark.h>

namespace BenchFigures
{
// The microseconds one pass of the loop took, under the counter the summary table reads.
inline void setPerRun (benchmark::State& state)
{
    state.counters[perRunCounter] = benchmark::Counter ((double) state.iterations() * 1.0e-6,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace BenchFigures
