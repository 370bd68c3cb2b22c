// The IR Pool over 1,000 IRs (10 groups of 90, 100 loose): loading the checked index beside
// JUCE's bare stream read of the same bytes, saving it beside a plain stream write, and adding
// 100 dropped files of 1 MB beside copying them with juce::File::copyFileTo.
#include "BenchFigures.h"
#include "PerRun.h"
#include "PoolIndexBench.h"

#include "library/ir/IRPoolFiles.h"
#include "library/store/PoolStore.h"

#include <benchmark/benchmark.h>

namespace
{
using BenchFigures::setPerRun;
// 10 groups of 90 and 100 loose ones make the 1,000 IRs; 1 << 20 is 1,048,576 bytes per dropped
// file.
constexpr int irGroups = 10, irGroupSize = 90, irLoose = 100, droppedFiles = 100, droppedBytes = 1 << 20;

struct IrPoolFolder
{
    IrPoolFolder()
    {
        PoolIndexBench::writeIndex (PoolTraits::irPool(), folder, irGroups, irGroupSize, irLoose);
        sources.createDirectory();

        juce::MemoryBlock data ((size_t) droppedBytes);
        // The fixed seed gives the same bytes in every run. All the source files share this one
        // block, so they differ in name only.
        juce::Random (3).fillBitsRandomly (data.getData(), data.getSize());
        for (int i = 0; i < droppedFiles; ++i)
        {
            const auto file = sources.getChildFile ("Source " + juce::String (i) + ".wav");
            file.replaceWithData (data.getData(), data.getSize());
            dropped.push_back (file);
        }
    }
    ~IrPoolFolder()
    {
        folder.deleteRecursively();
        sources.deleteRecursively();
    }

    // createTempFile only picks an unused path and creates nothing, which is why the constructor
    // makes the sources directory itself.
    juce::File folder = juce::File::createTempFile ("ir-pool-bench");
    juce::File sources = juce::File::createTempFile ("ir-pool-sources");
    std::vector<juce::File> dropped;
};

// Created on first use and shared by all six benchmarks; the static's destructor deletes both
// folders when the program ends.
IrPoolFolder& irPoolFolder()
{
    static IrPoolFolder pool;
    return pool;
}

void BM_IrPoolLoad (benchmark::State& state)
{
    PoolIndexBench::load (state, PoolTraits::irPool(), irPoolFolder().folder);
}

void BM_IrPoolBareRead (benchmark::State& state)
{
    PoolIndexBench::bareRead (state, PoolTraits::irPool(), irPoolFolder().folder);
}

void BM_IrPoolSave (benchmark::State& state)
{
    PoolIndexBench::save (state, PoolTraits::irPool(), irPoolFolder().folder);
}

void BM_IrPoolPlainWrite (benchmark::State& state)
{
    PoolIndexBench::plainWrite (state, PoolTraits::irPool(), irPoolFolder().folder);
}

void BM_IrPoolAddDropped (benchmark::State& state)
{
    auto& pool = irPoolFolder();
    // A sibling folder, so that the drops leave the shared pool's index as the load and save
    // benchmarks expect it.
    const auto folder = pool.folder.getSiblingFile ("ir-pool-drop-bench");
    for (auto _ : state)
    {
        // Clearing the folder and loading an empty store are kept out of the timing. Each pass
        // must start empty, or later passes would add to a pool that already holds the earlier
        // drops.
        state.PauseTiming();
        folder.deleteRecursively();
        folder.createDirectory();
        // Declared before the store that is given it, so it is still there when the store is
        // destroyed.
        juce::UndoManager undo (10, 1);
        PoolStore store (PoolTraits::irPool(), folder, folder.getChildFile ("Temp"), undo);
        store.load();
        state.ResumeTiming();
        IRPoolFiles::addFiles (store, pool.dropped, -1, {}, {}, 1715955900000);
        benchmark::DoNotOptimize (store.getRoot().getNumChildren());
    }
    folder.deleteRecursively();
    setPerRun (state);
}

void BM_IrPoolPlainCopies (benchmark::State& state)
{
    auto& pool = irPoolFolder();
    const auto folder = pool.folder.getSiblingFile ("ir-pool-copy-bench");
    for (auto _ : state)
    {
        state.PauseTiming();
        // Emptied in each pass so that every copy creates a new file and none replaces an existing
        // one.
        folder.deleteRecursively();
        folder.createDirectory();
        state.ResumeTiming();
        // The copies' names end in the number that addFiles is given above: "Source 7.wav" becomes
        // "Source 7-" followed by that number and ".wav".
        for (const auto& file : pool.dropped)
            file.copyFileTo (folder.getChildFile (file.getFileNameWithoutExtension() + "-1715955900000.wav"));
    }
    folder.deleteRecursively();
    setPerRun (state);
}
} // namespace

BENCHMARK (BM_IrPoolLoad)->Repetitions (5);
BENCHMARK (BM_IrPoolBareRead)->Repetitions (5);
BENCHMARK (BM_IrPoolSave)->Repetitions (5);
BENCHMARK (BM_IrPoolPlainWrite)->Repetitions (5);
// One pass writes about 100 MB, so the count is fixed at three instead of letting the library
// raise it until the time is long enough; five repetitions make 1,500 files.
BENCHMARK (BM_IrPoolAddDropped)->Repetitions (5)->Iterations (3);
BENCHMARK (BM_IrPoolPlainCopies)->Repetitions (5)->Iterations (3);
