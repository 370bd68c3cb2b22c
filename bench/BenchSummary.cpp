/*
 * Turns the counters kept from the benchmark runs into table rows, each setting a figure beside a
 * reference and, where there is a goal, whether it is met. Control runs once from top to bottom,
 * so the order of the blocks is the order of the rows. Each benchmark block first asks whether its
 * results exist, then reads counters by name, where a missing counter comes back as 0. The two
 * memory probes come last and run whichever benchmarks were chosen. A change to a benchmark's name
 * or counter has to be made here too, since the two are tied by strings alone.
 */
#include "BenchSummary.h"

#include "BenchFigures.h"
#include "MemoryProbe.h"

#include <cstdio>
#include <limits>
#include <tuple>

namespace
{
// Decimal mega, so 2,500,000,000 bytes per second reads as 2500 MB/s; the goal of 1000 MB/s is in
// the same unit.
constexpr double mega = 1.0e6;

// A value of 150 beside a reference of 100 gives "1.50x". A reference of zero gives "0.00x"
// instead of a division by zero; that text does not decide the goal, which the row works out for
// itself.
std::string ratioText (double value, double reference)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%.2fx", reference > 0.0 ? value / reference : 0.0);
    return text;
}

std::string percentText (double value, double reference)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%.1f%%", reference > 0.0 ? 100.0 * value / reference : 0.0);
    return text;
}

// The goal texts for the round trip come from here as well, so the printed limit and the compared
// one are the same number.
std::string numberText (double value, const char* unit)
{
    char text[48];
    std::snprintf (text, sizeof (text), "%.1f %s", value, unit);
    return text;
}
} // namespace

// Each row is given as figure, value, unit, reference name, reference value, comparison text, goal
// text, goal met and a last flag. Rows with a goal pass its condition and true; rows for
// information alone leave the goal text empty and end in true, false. Keep the two forms apart
// when adding a row.
SummaryTable summarise (const BenchResults& results, const std::string& program)
{
    using namespace BenchFigures;
    SummaryTable table;

    // Read once for both packing rows. When memcpy was not run this is 0 and the ratio shows
    // "0.00x", but their goal is an absolute rate and still holds or fails by itself.
    const double memcpyRate = results.bytesPerSecond ("BM_Memcpy") / mega;
    for (const auto& [name, figure] : { std::pair { "BM_Pack", "pack8to7, 64 KiB (raw bytes)" },
                                        std::pair { "BM_Unpack", "unpack7to8, 64 KiB (raw bytes)" } })
    {
        if (! results.has (name))
            continue;
        const double rate = results.bytesPerSecond (name) / mega;
        table.add ({ figure, rate, "MB/s", "memcpy", memcpyRate, ratioText (rate, memcpyRate), "> 1000 MB/s",
                     rate > 1000.0, true });
    }

    if (results.has ("BM_Crc32"))
    {
        // The goal is relative: with zlib at 1000 MB/s the device CRC needs at least 800. The test
        // for zlib above 0 matters because any rate would satisfy 0.8 times nothing.
        const double rate = results.bytesPerSecond ("BM_Crc32") / mega;
        const double zlib = results.bytesPerSecond ("BM_ZlibCrc32") / mega;
        table.add ({ "crc32, 64 KiB", rate, "MB/s", "zlib crc32", zlib, ratioText (rate, zlib), ">= 0.8x zlib",
                     zlib > 0.0 && rate >= 0.8 * zlib, true });
    }

    const std::string roundTrip = "BM_RoundTrip";
    const std::string directCall = "BM_DirectHandler";
    // The overhead is a difference, so both benchmarks are needed; with the direct call absent,
    // the whole trip would be counted as overhead.
    if (results.has (roundTrip) && results.has (directCall))
    {
        for (const auto& [counterName, label, goal] :
             { std::tuple { medianCounter, "median", 20.0 }, std::tuple { p99Counter, "p99", 200.0 } })
        {
            const double trip = results.counter (roundTrip, counterName);
            const double direct = results.counter (directCall, counterName);
            // Subtracts like from like, median from median and p99 from p99, and so is not a
            // percentile of paired differences. A median trip of 18 us with a direct call of 3 us
            // leaves 15 us, inside the goal of 20.
            const double overhead = trip - direct;
            table.add ({ std::string ("command round trip overhead, ") + label, overhead, "us",
                         "direct handler call", direct, "round trip " + numberText (trip, "us"),
                         "< " + numberText (goal, "us"), overhead < goal, true });
        }
    }

    // Over the modelled link, the program is held to its own share of each trip: from a reply's
    // arrival at its port to the next request there. The link model's lateness (its trips
    // against their floor) is shown beside it, not charged to the program.
    for (const auto& [name, label, shareGoal] : { std::tuple { "BM_ModelledLinkRun", "each awaited", 0.05 },
                                                  std::tuple { "BM_ModelledLinkQueuedRun", "queued ahead", 0.02 } })
    {
        if (! results.has (name))
            continue;
        const double run = results.counter (name, runCounter);
        const double floor = results.counter (name, floorCounter);
        // The per-trip figures are in microseconds, while run and floor above are in milliseconds
        // for the whole run; only figures of the same unit may be compared.
        const double tripFloor = results.counter (name, tripFloorCounter);
        const double share = results.counter (name, shareCounter);
        const double late = results.counter (name, lateCounter);
        const std::string suffix = std::string (", ") + label;
        // The limit scales with the trip: on a floor of 4000 us, the awaited run may use 200 us
        // (5%) and the queued run 80 us (2%). A floor of 0 fails the row, as there is nothing to
        // measure the share against.
        table.add ({ "program's share of each modelled-link trip" + suffix, share, "us", "trip floor", tripFloor,
                     percentText (share, tripFloor) + ", p99 " + numberText (results.counter (name, shareP99Counter), "us"),
                     "<= " + percentText (shareGoal, 1.0) + " of floor", tripFloor > 0.0 && share <= shareGoal * tripFloor,
                     true });
        table.add ({ "link model's own lateness per trip" + suffix, late, "us", "trip floor", tripFloor,
                     percentText (late, tripFloor), "", true, false });
        // A waiter that spins through the wait shows 100% or more here.
        const double programCpu = 100.0 * results.counter (name, programCpuCounter);
        // The counters are CPU time per wall time, so 0.25 means a quarter of one core, and the
        // process as a whole can exceed 100% when several threads are busy.
        const double processCpu = 100.0 * results.counter (name, processCpuCounter);
        table.add ({ "program's CPU while commands wait" + suffix, programCpu, "% of a core",
                     "with the link model's thread", processCpu, "", "< 25% of a core", programCpu < 25.0, true });
        // Given without a goal, since the total includes the link model's lateness; the share row
        // above is what judges the program.
        table.add ({ std::to_string (linkCommands) + " commands over the modelled link" + suffix, run, "ms",
                     "floor (1 ms latency, 100 KB/s)", floor, ratioText (run, floor), "", true, false });
    }

    for (const auto& [name, label] : { std::pair { "BM_FileWrite256K", "writing a 256 KiB device file" },
                                       std::pair { "BM_FileRead256K", "reading a 256 KiB device file" } })
    {
        if (! results.has (name))
            continue;
        // A floor of 3000 ms allows up to 3300 ms, so pauses between the messages of a transfer
        // have to stay within a tenth of the link's own time.
        const double run = results.counter (name, runCounter);
        const double floor = results.counter (name, floorCounter);
        table.add ({ std::string (label) + " over the modelled link", run, "ms",
                     "floor (its messages' latency and bytes)", floor, ratioText (run, floor), "<= 1.10x",
                     floor > 0.0 && run <= 1.10 * floor, true });
    }

    if (results.has ("BM_PatchLoadReply"))
    {
        // Compares the handler's time with the time to carry the same reply: if carrying takes
        // 10,000 us, handling may take 500. Both are in microseconds.
        const double handler = results.counter ("BM_PatchLoadReply", handlerUsCounter);
        const double carry = results.counter ("BM_PatchLoadReply", linkFloorUsCounter);
        table.add ({ "handling one \"Patch Load\" reply of a 1 KiB block", handler, "us",
                     "the modelled link carrying it", carry, ratioText (handler, carry), "<= 0.05x",
                     carry > 0.0 && handler <= 0.05 * carry, true });
    }

    for (const auto& [name, patches] : { std::pair { "BM_ModelledConnect", connectPatches },
                                         std::pair { "BM_ModelledConnectLarge", connectPatchesLarge } })
    {
        if (! results.has (name))
            continue;
        // Both device sizes are held to the same 1.10 factor, so work that grows faster than the
        // number of messages shows up in the large connect.
        const double run = results.counter (name, runCounter);
        const double floor = results.counter (name, floorCounter);
        table.add ({ "connect of a " + std::to_string (patches) + "-patch device over the modelled link", run,
                     "ms", "link time of its messages", floor, ratioText (run, floor), "<= 1.10x floor",
                     floor > 0.0 && run <= 1.10 * floor, true });
    }

    // A knob burst over the modelled link with sends held for their bytes: the last value lands
    // within one link trip of its own crossing, and no awaited query is refused meanwhile.
    for (const auto& [name, label] : { std::pair { "BM_KnobBurstOneKnob", "one knob" },
                                       std::pair { "BM_KnobBurstTwoKnobs", "two knobs in turn" } })
    {
        if (! results.has (name))
            continue;
        // The limit here is a sum and not a factor: with a crossing of 2 ms and a trip of 3 ms,
        // the last change may take up to 5 ms. The worst delay is shown in the row but does not
        // decide it.
        const double delay = results.counter (name, runCounter);
        const double floor = results.counter (name, floorCounter);
        const double trip = results.counter (name, "trip_ms");
        const std::string prefix = std::string ("knob burst of 2,001 changes, ") + label;
        table.add ({ prefix + ": last change to the device holding it", delay, "ms", "its edit's crossing", floor,
                     "worst " + numberText (results.counter (name, "worst_ms"), "ms"),
                     "<= floor + one trip (" + numberText (trip, "ms") + ")", delay <= floor + trip, true });
        // The number of changes stands here as a number and in the prefix as text; both have to
        // follow the length of the burst.
        table.add ({ prefix + ": requests sent", results.counter (name, "sent"), "requests", "changes", 2001.0, "", "",
                     true, false });
        // The counter holds a whole count, so comparing it with 0.0 exactly is right: one refused
        // query fails the row.
        const double refused = results.counter (name, "refused");
        table.add ({ prefix + ": awaited queries refused", refused, "", "answered", results.counter (name, "answered"),
                     "", "0", refused == 0.0, true });
    }

    if (results.has ("BM_CountFxUsage") && results.has ("BM_UnitLookupPass"))
    {
        // The reference pass costs one lookup per unit, 500 x 11 = 5500 lookups with the shared
        // sizes, which makes the ratio a cost per unit on any machine.
        const double count = results.counter ("BM_CountFxUsage", perRunCounter);
        const double pass = results.counter ("BM_UnitLookupPass", perRunCounter);
        table.add ({ "effect usage count, " + std::to_string (usagePatches) + " patches x " + std::to_string (usageUnits)
                         + " units, " + std::to_string (usageEffects) + " effects",
                     count, "us", "one hash-map lookup per unit", pass, ratioText (count, pass), "<= 5x",
                     pass > 0.0 && count <= 5.0 * pass, true });
    }

    // Each entry names a benchmark, its reference benchmark, their two labels, the largest allowed
    // ratio and that ratio as text. The number decides and the text is just printed, so change
    // them together. The entries must all have the same type for the list to compile, so write a
    // goal as 2.0, not 2.
    for (const auto& [name, base, label, baseLabel, goal, goalText] :
         { std::tuple { "BM_PoolLoad", "BM_PoolBareRead", "loading a 10,000-patch pool index (checked)",
                        "JUCE's bare stream read", 2.0, "<= 2.0x" },
           std::tuple { "BM_PoolSave", "BM_PoolPlainWrite", "saving it (temporary file and rename)",
                        "a plain stream write", 1.5, "<= 1.5x" },
           std::tuple { "BM_PoolOpenGroupConnected", "BM_PoolGroupFilesRead",
                        "checking a 1,000-patch group opened while connected", "reading its files", 1.5, "<= 1.5x" },
           std::tuple { "BM_IrPoolLoad", "BM_IrPoolBareRead", "loading a 1,000-IR pool index (checked)",
                        "JUCE's bare stream read", 2.0, "<= 2.0x" },
           std::tuple { "BM_IrPoolSave", "BM_IrPoolPlainWrite", "saving the IR pool index (temporary file and rename)",
                        "a plain stream write", 1.5, "<= 1.5x" },
           std::tuple { "BM_IrPoolAddDropped", "BM_IrPoolPlainCopies", "adding 100 dropped 1 MB files to the IR pool",
                        "copying them with copyFileTo", 1.2, "<= 1.2x" },
           std::tuple { "BM_IrPoolOpenGroup", "BM_PlainTreeItems", "opening a 90-IR group of the IR pool panel",
                        "adding as many plain TreeViewItems", 3.0, "<= 3x" },
           std::tuple { "BM_TileDragStep", "BM_TilePaint", "one knob-drag step of a pedal tile, painted",
                        "painting the tile alone", 1.5, "<= 1.5x" },
           std::tuple { "BM_TileRefresh", "BM_TilePaint", "a tile's refresh from the controller and its knobs",
                        "painting the tile alone", 0.2, "<= 0.2x" },
           std::tuple { "BM_EffectListRefresh", "BM_EffectRowsCopySort", "effect list rebuild and re-sort, 300 effects",
                        "copying and sorting the rows", 2.0, "<= 2x" },
           std::tuple { "BM_EffectListPaint", "BM_MinimalTablePaint", "painting a 1280 x 600 screen of the effect list",
                        "a minimal table, same texts", 3.0, "<= 3x" },
           std::tuple { "BM_EffectPoolBuild", "BM_PlainGrouping", "Effect Pool build, 300 effects",
                        "the same sort and grouping, plain vectors", 3.0, "<= 3x" },
           // The Editor page: a drag step with its echo on 11 tiles, and the refresh from an 11-unit patch.
           std::tuple { "BM_EditorDragStep", "BM_EditorTilePaint",
                        "an Editor page knob-drag step with its echo (11 tiles), painted", "painting one tile", 3.0,
                        "<= 3x" },
           std::tuple { "BM_EditorUpdateFromPatch", "BM_EditorPagePaint", "the Editor page's refresh from an 11-unit patch",
                        "one paint of the page at 1280 x 700", 1.5, "<= 1.5x" } })
    {
        // Both halves of a pair must have run. A filter that picks only one of them leaves the row
        // out, where a zero reference would have made it fail.
        if (! results.has (name) || ! results.has (base))
            continue;
        // Both sides read the same counter, in microseconds. Goals below 1 work the same way: a
        // tile that paints in 500 us allows its refresh 100 us at 0.2x.
        const double run = results.counter (name, perRunCounter);
        const double floor = results.counter (base, perRunCounter);
        table.add ({ label, run, "us", baseLabel, floor, ratioText (run, floor), goalText,
                     floor > 0.0 && run <= goal * floor, true });
    }

    if (results.has ("BM_EditorDragStep"))
    {
        // Measured in areas of one tile, so the figure is its own scale and the reference stays
        // empty.
        const double tiles = results.counter ("BM_EditorDragStep", "repainted_tiles");
        table.add ({ "area repainted per Editor page drag step", tiles, "tiles", "", 0.0, "", "<= 2 tiles",
                     tiles <= 2.0, true });
    }
    if (results.has ("BM_TileDrag100"))
        table.add ({ "a 100-step knob drag on the link", results.counter ("BM_TileDrag100", "drag_bytes"), "bytes",
                     "its messages", results.counter ("BM_TileDrag100", "drag_messages"), "", "", true, false });
    if (results.has ("BM_PatchListScreen") && results.has ("BM_MinimalTableScreen"))
    {
        // Judged like the pairs above, but written out because the same benchmark also supplies
        // the cell counts of the next row.
        const double run = results.counter ("BM_PatchListScreen", perRunCounter);
        const double floor = results.counter ("BM_MinimalTableScreen", perRunCounter);
        table.add ({ "patch list of 500 slots: rows, update and one 1280 x 300 screen", run, "us",
                     "a minimal table painting the same texts", floor, ratioText (run, floor), "<= 3x",
                     floor > 0.0 && run <= 3.0 * floor, true });
        // Two cells are expected for each row component kept: with 40 kept and 83 cells alive, the
        // row reads "3.0 more".
        const double cells = results.counter ("BM_PatchListScreen", "cells_alive");
        const double kept = results.counter ("BM_PatchListScreen", "rows_kept");
        table.add ({ "patch list cell components alive afterwards", cells, "", "two per row component kept", 2.0 * kept,
                     numberText (cells - 2.0 * kept, "more"), "", true, false });
    }

    // Peak memory is a process's high-water mark and does not fall when memory is freed, so each
    // workload needs a process of its own; measured together, the first would hide in the second.
    const double built = MemoryProbe::measure (program, MemoryProbe::Work::buildBlocks);
    const double parsed = MemoryProbe::measure (program, MemoryProbe::Work::parseBlocks);
    // A probe that could not be run leaves no number: the row says so and fails the run.
    const bool probed = built > 0.0 && parsed > 0.0;
    // NaN cannot be taken for a measured size, as 0 MiB could be.
    const double none = std::numeric_limits<double>::quiet_NaN();
    // If either probe fails, both numbers are withheld, because the difference between them is
    // what the row is about. With 60 MiB parsed and 45 built it reads "+15.0 MiB".
    table.add ({ "peak RSS, " + std::to_string (patchBlocks) + " patch blocks + " + std::to_string (effectModules)
                     + " effect modules parsed",
                 probed ? parsed : none, "MiB", "same process, unparsed", probed ? built : none,
                 probed ? "+" + numberText (parsed - built, "MiB") : std::string ("-"), "", true, false });
    return table;
}
