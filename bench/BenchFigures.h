#pragma once

#include <cstddef>

// Names and sizes shared by the benchmarks and the summary table.
namespace BenchFigures
{
constexpr const char* medianCounter = "median_us";
constexpr const char* p99Counter = "p99_us";
constexpr const char* runCounter = "run_ms";
constexpr const char* floorCounter = "floor_ms";

constexpr size_t linkCommands = 500;
constexpr size_t linkReplyPayload = 128; // data bytes of each reply in the modelled-link run

constexpr int patchBlocks = 1000;
constexpr int effectModules = 500;
} // namespace BenchFigures
