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

// One reply's handling beside the modelled link's time to carry it.
constexpr const char* handlerUsCounter = "handler_us";
constexpr const char* linkFloorUsCounter = "link_floor_us";

constexpr size_t linkCommands = 500;
constexpr size_t linkReplyPayload = 128; // data bytes of each reply in the modelled-link run

constexpr int patchBlocks = 1000;
constexpr int effectModules = 500;
constexpr int connectPatches = 500; // the device of the modelled-link connect
constexpr int connectPatchesLarge = 16383; // and the largest patch list

// The effect usage count: patches of units over a model's effect list the device holds whole.
constexpr const char* perRunCounter = "run_us";
constexpr int usagePatches = 500;
constexpr int usageUnits = 11;
constexpr int usageEffects = 300;

// The Patch Pool: groups of patches and loose patches in the index, and one group opened.
constexpr int poolGroups = 100;
constexpr int poolGroupSize = 90;
constexpr int poolLoose = 1000;
constexpr int openedGroupSize = 1000;
} // namespace BenchFigures
