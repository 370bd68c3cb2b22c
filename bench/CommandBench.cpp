// One command round trip through the queue, the ports and the simulated device answering at
// once, beside a direct call of the device's handler; and a run of request/reply commands over
// the modelled USB-MIDI link, beside its floor.
#include "BenchFigures.h"
#include "DeviceRig.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

double microseconds (Clock::duration d)
{
    return std::chrono::duration<double, std::micro> (d).count();
}

double percentile (std::vector<double> samples, double p)
{
    if (samples.empty())
        return 0.0;
    std::sort (samples.begin(), samples.end());
    const auto index = std::min (samples.size() - 1, (size_t) (p * (double) samples.size()));
    return samples[index];
}

void setPercentiles (benchmark::State& state, const std::vector<double>& samples)
{
    state.counters[BenchFigures::medianCounter] = percentile (samples, 0.5);
    state.counters[BenchFigures::p99Counter] = percentile (samples, 0.99);
}

void BM_RoundTrip (benchmark::State& state)
{
    DeviceRig rig ({}, 0);
    for (int i = 0; i < 200; ++i) // warm up the threads and the allocator
        rig.roundTrip();
    std::vector<double> samples;
    samples.reserve ((size_t) state.max_iterations);
    for (auto _ : state)
    {
        const auto start = Clock::now();
        rig.roundTrip();
        samples.push_back (microseconds (Clock::now() - start));
    }
    setPercentiles (state, samples);
}

void BM_DirectHandler (benchmark::State& state)
{
    DeviceRig rig ({}, 0);
    const auto& handler = rig.deviceHandler();
    const auto& request = rig.deviceRequest();
    std::vector<double> samples;
    samples.reserve ((size_t) state.max_iterations);
    for (auto _ : state)
    {
        const auto start = Clock::now();
        auto replies = handler (request);
        benchmark::DoNotOptimize (replies);
        samples.push_back (microseconds (Clock::now() - start));
    }
    setPercentiles (state, samples);
}

double linkFloorMs (const DeviceRig& rig, const SimulatedDevice::Link& link, size_t commands)
{
    const double perTripMs = 2.0 * link.latencyMs
                             + 1000.0 * (double) (rig.requestBytes() + rig.replyBytes()) / link.bytesPerSecond;
    return perTripMs * (double) commands;
}

// The caller waits for each command before it sends the next, as the controller's execute does.
void BM_ModelledLinkRun (benchmark::State& state)
{
    SimulatedDevice::Link link;
    link.modelled = true;
    DeviceRig rig (link, BenchFigures::linkReplyPayload);
    rig.roundTrip();

    std::vector<double> runs;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        for (size_t i = 0; i < BenchFigures::linkCommands; ++i)
            rig.roundTrip();
        runs.push_back (microseconds (Clock::now() - start) / 1000.0);
    }
    state.counters[BenchFigures::runCounter] = percentile (runs, 0.5);
    state.counters[BenchFigures::floorCounter] = linkFloorMs (rig, link, BenchFigures::linkCommands);
}

// The caller keeps a few requests queued ahead, so the queue goes from reply to request at once.
void BM_ModelledLinkQueuedRun (benchmark::State& state)
{
    SimulatedDevice::Link link;
    link.modelled = true;
    DeviceRig rig (link, BenchFigures::linkReplyPayload);
    rig.roundTrip();

    constexpr size_t ahead = 8;
    std::vector<double> runs;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        std::deque<std::shared_ptr<CommandOutcome>> pending;
        for (size_t i = 0; i < BenchFigures::linkCommands; ++i)
        {
            if (pending.size() >= ahead)
            {
                pending.front()->getFuture().wait();
                pending.pop_front();
            }
            pending.push_back (rig.queue());
        }
        for (auto& outcome : pending)
            if (outcome->getFuture().get() != CommandState::Completed)
                state.SkipWithError ("a queued command failed");
        runs.push_back (microseconds (Clock::now() - start) / 1000.0);
    }
    state.counters[BenchFigures::runCounter] = percentile (runs, 0.5);
    state.counters[BenchFigures::floorCounter] = linkFloorMs (rig, link, BenchFigures::linkCommands);
}
} // namespace

BENCHMARK (BM_RoundTrip)->Iterations (20000)->Repetitions (3)->Unit (benchmark::kMicrosecond)->UseRealTime();
BENCHMARK (BM_DirectHandler)->Iterations (20000)->Repetitions (3)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ModelledLinkRun)->Iterations (3)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_ModelledLinkQueuedRun)->Iterations (3)->Unit (benchmark::kMillisecond)->UseRealTime();
