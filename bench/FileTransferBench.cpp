// Writing a 256 KiB file to the simulated device and reading it back, through the controller's
// file operations over the modelled USB-MIDI link, each beside its floor: every message's latency
// plus every byte at the link's byte rate, from the messages that crossed in that run.
#include "BenchFigures.h"
#include "ModelledLinkRig.h"

#include "support/ControllerRig.h"
#include "support/TestEnvironment.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace
{
constexpr size_t fileBytes = 256 * 1024;
const std::string deviceName = "BENCH.BIN";

// What crossed the link in one run: message count and bytes.
struct Crossings
{
    std::atomic<size_t> messages { 0 };
    std::atomic<size_t> bytes { 0 };

    void reset()
    {
        messages = 0;
        bytes = 0;
    }

    double floorMs (const SimulatedDevice::Link& link) const
    {
        return (double) messages.load() * link.latencyMs + 1000.0 * (double) bytes.load() / link.bytesPerSecond;
    }
};

std::shared_ptr<juce::MemoryBlock> benchFile()
{
    auto block = std::make_shared<juce::MemoryBlock> (fileBytes);
    auto* bytes = static_cast<uint8_t*> (block->getData());
    uint32_t x = 1;
    for (size_t i = 0; i < fileBytes; ++i)
    {
        x = x * 1103515245u + 12345u;
        bytes[i] = (uint8_t) (x >> 16);
    }
    return block;
}

template <typename Run>
void transferRuns (benchmark::State& state, bool write, Run&& run)
{
    ModelledLinkRig modelled;
    if (! modelled.open())
    {
        state.SkipWithError ("the link did not open");
        return;
    }
    auto& rig = *modelled.rig;
    auto crossings = std::make_shared<Crossings>();
    rig.ports()->setObserver ([crossings] (bool, const juce::MidiMessage& message) {
        ++crossings->messages;
        crossings->bytes += (size_t) message.getRawDataSize();
    });
    const auto file = benchFile();
    SW& sw = rig.controller();
    if (! write)
        sw.writeDeviceFile (deviceName, false, false, file, 0);

    double runMs = 0.0, floorMs = 0.0;
    for (auto _ : state)
    {
        crossings->reset();
        const auto start = std::chrono::steady_clock::now();
        bool done = false;
        try
        {
            done = run (sw, file);
        }
        catch (const std::exception& e)
        {
            // A device error is this figure's failure, not the end of the whole run.
            state.SkipWithError (e.what());
            break;
        }
        if (! done)
        {
            state.SkipWithError ("the transfer failed");
            break;
        }
        runMs = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
        floorMs = crossings->floorMs (modelled.link());
    }
    rig.ports()->setObserver ({});
    state.counters[BenchFigures::runCounter] = runMs;
    state.counters[BenchFigures::floorCounter] = floorMs;
}

void BM_FileWrite256K (benchmark::State& state)
{
    transferRuns (state, true, [] (SW& sw, const std::shared_ptr<juce::MemoryBlock>& file) {
        const auto run = sw.writeDeviceFile (deviceName, false, false, file, 0);
        return run != nullptr && run->getStatus() == CommandState::Completed;
    });
}

void BM_FileRead256K (benchmark::State& state)
{
    transferRuns (state, false, [] (SW& sw, const std::shared_ptr<juce::MemoryBlock>& file) {
        const auto run = sw.readDeviceFileData (deviceName);
        return run != nullptr && run->workData.getSize() == file->getSize()
               && std::memcmp (run->workData.getData(), file->getData(), file->getSize()) == 0;
    });
}
} // namespace

BENCHMARK (BM_FileWrite256K)->Iterations (1)->Repetitions (3)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_FileRead256K)->Iterations (1)->Repetitions (3)->Unit (benchmark::kMillisecond)->UseRealTime();
