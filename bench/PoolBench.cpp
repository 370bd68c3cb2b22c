// The Patch Pool over 10,000 patches (100 groups of 90, 1,000 loose): loading the checked index
// beside JUCE's bare stream read of the same bytes, saving it beside a plain stream write, and
// the compatibility check of a 1,000-patch group opened while connected beside reading its files.
#include "BenchFigures.h"
#include "PerRun.h"
#include "PoolIndexBench.h"

#include "controller/core/SW.h"
#include "protocol/patch/PatchBlock.h"
#include "sim/SimulatedDevice.h"
#include "sim/VirtualMidiPorts.h"
#include "support/PatchBlockBuilder.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace BenchFigures;

// The pool folder with its index and, for one group, 1,000 patch files.
struct PoolFolder
{
    // The index goes first because writeIndex() creates the folder. The patch files all hold the
    // same block and are reached through the opened list; the index does not name them.
    PoolFolder()
    {
        PoolIndexBench::writeIndex (PoolTraits::patchPool(), folder, poolGroups, poolGroupSize, poolLoose);

        const auto block = strumwell::test::PatchBlockBuilder::standard().build();
        for (int i = 0; i < openedGroupSize; ++i)
        {
            const auto file = folder.getChildFile ("open-" + juce::String (i) + ".vptc");
            file.replaceWithData (block.getData(), block.getSize());
            opened.push_back (file);
        }
    }
    ~PoolFolder() { folder.deleteRecursively(); }

    // createTempFile() only picks an unused name and creates nothing on disk.
    juce::File folder = juce::File::createTempFile ("pool-bench");
    std::vector<juce::File> opened;
};

// Built at the first call and shared by every benchmark here. The callers ask for it before their
// timed loops, so writing the files is not measured; the folder is deleted when the program exits.
PoolFolder& poolFolder()
{
    static PoolFolder pool;
    return pool;
}

// A controller that counts as connected to a simulated device running the test patch.
struct ConnectedController
{
    ConnectedController()
    {
        device = std::make_unique<SimulatedDevice> (ports, SimulatedDevice::Config {});
        SW::Options options;
        options.ports = ports;
        sw = std::make_unique<SW> (options);
        // The state is set directly and the patch support filled in by hand, so no connection has
        // to be made first. The support fields are written under the data lock, held to the end of
        // the constructor.
        sw->setState (DeviceState::Connected);
        std::lock_guard<std::recursive_mutex> guard (sw->getDataLock());
        auto& support = sw->getDeviceData().patchSupport;
        support.generationBits = 0x3;
        support.featureMask = 0x5;
        support.versions.fill (0xff);
        support.level = 11;
    }
    // Takes down the controller before the device; the ports, declared first, go last.
    ~ConnectedController()
    {
        sw.reset();
        device.reset();
    }
    std::shared_ptr<VirtualMidiPorts> ports = std::make_shared<VirtualMidiPorts>();
    std::unique_ptr<SimulatedDevice> device;
    std::unique_ptr<SW> sw;
};

void BM_PoolLoad (benchmark::State& state)
{
    PoolIndexBench::load (state, PoolTraits::patchPool(), poolFolder().folder);
}

void BM_PoolBareRead (benchmark::State& state)
{
    PoolIndexBench::bareRead (state, PoolTraits::patchPool(), poolFolder().folder);
}

void BM_PoolSave (benchmark::State& state)
{
    PoolIndexBench::save (state, PoolTraits::patchPool(), poolFolder().folder);
}

void BM_PoolPlainWrite (benchmark::State& state)
{
    PoolIndexBench::plainWrite (state, PoolTraits::patchPool(), poolFolder().folder);
}

void BM_PoolOpenGroupConnected (benchmark::State& state)
{
    auto& pool = poolFolder();
    // Static, so the repetitions share one controller, and set up before timing starts.
    static ConnectedController controller;
    for (auto _ : state)
    {
        int compatible = 0;
        // Reads and parses every file, then counts those that are supported and lack no effect. A
        // file that fails to load adds nothing, and an unsupported patch skips the effect check.
        for (const auto& file : pool.opened)
        {
            DevicePatch patch;
            if (loadPatchFile (file, patch))
                compatible += controller.sw->isPatchSupported (patch) && ! controller.sw->hasUnavailableEffects (patch);
        }
        benchmark::DoNotOptimize (compatible);
    }
    setPerRun (state);
}

// The reference for BM_PoolOpenGroupConnected: the same files read whole, with neither parsing nor
// checks, so the difference between the two is the work on top of the file access.
void BM_PoolGroupFilesRead (benchmark::State& state)
{
    auto& pool = poolFolder();
    for (auto _ : state)
    {
        size_t bytes = 0;
        for (const auto& file : pool.opened)
        {
            juce::MemoryBlock block;
            file.loadFileAsData (block);
            bytes += block.getSize();
        }
        // Uses the total, so that the compiler cannot drop the work that produced it.
        benchmark::DoNotOptimize (bytes);
    }
    setPerRun (state);
}
} // namespace

BENCHMARK (BM_PoolLoad)->Repetitions (5);
BENCHMARK (BM_PoolBareRead)->Repetitions (5);
BENCHMARK (BM_PoolSave)->Repetitions (5);
BENCHMARK (BM_PoolPlainWrite)->Repetitions (5);
BENCHMARK (BM_PoolOpenGroupConnected)->Repetitions (5);
BENCHMARK (BM_PoolGroupFilesRead)->Repetitions (5);
