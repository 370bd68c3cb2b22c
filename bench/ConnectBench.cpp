// A whole connect of a 500-patch (and of a 16,383-patch) device over the modelled USB-MIDI link, from the start of the
// controller's connect to its result, beside the link time of the messages that crossed.
#include "BenchFigures.h"

#include "controller/core/SW.h"
#include "online/ServerConnection.h"
#include "protocol/support/DebugLog.h"
#include "sim/files/DeviceFileSystem.h"
#include "sim/profiles/DeviceProfile.h"
#include "support/PatchBlockBuilder.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <cstdio>
#include <chrono>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

std::vector<std::vector<uint8_t>> blocks (uint16_t count)
{
    std::vector<std::vector<uint8_t>> all;
    for (uint16_t n = 0; n < count; ++n)
    {
        const auto block = strumwell::test::PatchBlockBuilder::standard().name ("P" + std::to_string (n)).build();
        const auto* data = static_cast<const uint8_t*> (block.getData());
        all.emplace_back (data, data + block.getSize());
    }
    return all;
}

// Each message's bytes at the byte rate, and one latency per run of messages in one direction.
double linkFloorMs (const std::vector<SimulatedDevice::LogEntry>& log, const SimulatedDevice::Link& link)
{
    double ms = 0.0;
    for (size_t i = 0; i < log.size(); ++i)
    {
        ms += 1000.0 * (double) log[i].bytes / link.bytesPerSecond;
        if (i == 0 || log[i].fromDevice != log[i - 1].fromDevice)
            ms += link.latencyMs;
    }
    return ms;
}

void modelledConnect (benchmark::State& state, int patchCount)
{
    setDebugLogSink ([] (const std::string& line) {
        if (line.find ("ERROR") != std::string::npos || line.find ("failed") != std::string::npos)
            std::fputs (line.c_str(), stderr);
    });
    auto profile = DeviceProfile::ordinary();
    profile.patchCount = (uint16_t) patchCount;

    SimulatedDevice::Config config;
    config.link.modelled = true;
    config = profile.config (config);
    auto ports = std::make_shared<VirtualMidiPorts>();
    SimulatedDevice device (ports, config);
    profile.apply (device, blocks (profile.patchCount));
    // The connect reads the device's effect list file: a device without one is refused.
    device.getFileSystem().store().store ("FLST_SEQ.VT2", { 1, 2, 3, 4 }, 0);
    device.plug();

    ServerConnection server (ServerConnection::Options {});
    server.processModelVersion (R"({"models":[{"modelId":"6E001200","modelVersion":"1.00","update":false}]})", false, true);

    juce::ScopedJuceInitialiser_GUI messageThread; // this thread: the ports open on it

    SW::Options options;
    options.ports = ports;
    options.server = &server;
    options.pollIntervalMs = 3600000;
    options.connectSettleMs = 0;
    options.disconnectPauseMs = 0;
    {
        SW sw (options);
        sw.setMidiPortNames ({ config.portName });
        sw.getMidiManager().addListener (&sw.getCommandManager());

        std::vector<double> runs, floors;
        for (auto _ : state)
        {
            device.clearReceived();
            bool result = false;
            std::atomic<bool> ended { false };
            Clock::time_point start, finish;
            // The connect runs on a thread of its own, as the poll's; the ports open on this one.
            std::thread link ([&] {
                start = Clock::now();
                sw.connect ([&] (bool ok) {
                    finish = Clock::now();
                    result = ok;
                });
                ended = true;
            });
            while (! ended)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
            link.join();
            const std::chrono::duration<double> took = finish - start;
            state.SetIterationTime (took.count());
            runs.push_back (1000.0 * took.count());
            floors.push_back (linkFloorMs (device.getLog(), config.link));
            if (! result || sw.getPatchList().size() != profile.patchCount)
            {
                state.SkipWithError ("the connect did not succeed");
                break;
            }
            sw.setState (DeviceState::Connected); // as the poll's result does; then leave again
            sw.disconnect();
        }
        if (runs.empty())
            return;
        std::sort (runs.begin(), runs.end());
        std::sort (floors.begin(), floors.end());
        state.counters[BenchFigures::runCounter] = runs[runs.size() / 2];
        state.counters[BenchFigures::floorCounter] = floors[floors.size() / 2];
    }
    setDebugLogSink ({});
}

void BM_ModelledConnect (benchmark::State& state)
{
    modelledConnect (state, BenchFigures::connectPatches);
}

void BM_ModelledConnectLarge (benchmark::State& state)
{
    modelledConnect (state, BenchFigures::connectPatchesLarge);
}
} // namespace

BENCHMARK (BM_ModelledConnect)->Iterations (3)->Unit (benchmark::kMillisecond)->UseManualTime();
// The largest patch list a device may hold: one run, it takes minutes on the modelled link.
BENCHMARK (BM_ModelledConnectLarge)->Iterations (1)->Unit (benchmark::kMillisecond)->UseManualTime();
