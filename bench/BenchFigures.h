#pragma once

#include <cstddef>

// Names and sizes shared by the benchmarks and the summary table.
namespace BenchFigures
{
constexpr const char* medianCounter = "median_us";
constexpr const char* p99Counter = "p99_us";
constexpr const char* runCounter = "run_ms";
constexpr const char* floorCounter = "floor_ms";
// The modelled-link runs, per trip: the program's share, the link model's own lateness, the
// floor; and CPU time per wall time outside the simulated device's thread and in all of them.
constexpr const char* shareCounter = "share_us";
constexpr const char* shareP99Counter = "share_p99_us";
constexpr const char* lateCounter = "model_late_us";
constexpr const char* tripFloorCounter = "trip_floor_us";
constexpr const char* programCpuCounter = "cpu_program";
constexpr const char* processCpuCounter = "cpu_process";

constexpr size_t linkCommands = 500;
constexpr size_t linkReplyPayload = 128; // data bytes of each reply in the modelled-link run

constexpr int patchBlocks = 1000;
constexpr int effectModules = 500;
constexpr int connectPatches = 500; // the device of the modelled-link connect
} // namespace BenchFigures
