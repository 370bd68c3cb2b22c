// One command round trip through the queue, the ports and the simulated device answering at
// once, beside a direct call of the device's handler; and a run of request/reply commands over
// the modelled USB-MIDI link, beside its floor.
#include "BenchFigures.h"
#include "DeviceRig.h"
#include "LinkTiming.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

// Keeps fractions, so calls shorter than a microsecond do not round to 0.
double microseconds (Clock::duration d)
{
    return std::chrono::duration<double, std::micro> (d).count();
}

// Sorts its own copy and takes one actual sample without interpolating: of 3 samples the median is
// index 1, of 4 it is index 2. The clamp keeps p = 1 inside the vector.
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
    // Reserved up front so that growing the vector does not disturb the runs being timed.
    samples.reserve ((size_t) state.max_iterations);
    for (auto _ : state)
    {
        // Each trip is timed separately because percentiles need the single samples, not the
        // library's average.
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
        // The replies live to the end of the loop body, after the second clock reading, so freeing
        // them is not counted.
        auto replies = handler (request);
        benchmark::DoNotOptimize (replies);
        samples.push_back (microseconds (Clock::now() - start));
    }
    setPercentiles (state, samples);
}

// Two crossings' latency plus the bytes of both messages at the link's rate: 1 ms latency, 100,000
// bytes per second and 200 bytes give 2 + 2 = 4 ms.
double tripFloorMs (const DeviceRig& rig, const SimulatedDevice::Link& link)
{
    return 2.0 * link.latencyMs + 1000.0 * (double) (rig.requestBytes() + rig.replyBytes()) / link.bytesPerSecond;
}

// One run of commands over the modelled link, timed whole and split at the ports.
template <typename Run>
void modelledLinkRuns (benchmark::State& state, Run&& run)
{
    SimulatedDevice::Link link;
    link.modelled = true;
    // Declared before the rig and so destroyed after it, which keeps the observer's target alive
    // while the rig still has its ports.
    LinkTiming timing (4 * BenchFigures::linkCommands);
    DeviceRig rig (link, BenchFigures::linkReplyPayload);
    rig.observePorts (timing.observer());
    // One trip before the timing begins keeps start-up costs out of the first run.
    rig.roundTrip();

    const double tripFloor = tripFloorMs (rig, link);
    std::vector<double> runs, shares, shareP99s, lateness, programCpu, processCpu;
    for (auto _ : state)
    {
        timing.begin();
        const auto start = Clock::now();
        run (rig);
        runs.push_back (microseconds (Clock::now() - start) / 1000.0);
        const auto figures = timing.end();
        // The figures are per trip, so they mean something only if each command made exactly one;
        // a mismatch is reported as an error and fails the program.
        if (figures.trips != BenchFigures::linkCommands)
            state.SkipWithError ("not every command made one trip");
        shares.push_back (figures.programShareUs);
        shareP99s.push_back (figures.programShareP99Us);
        // The floor is in milliseconds and the measured trip in microseconds, hence the factor of
        // 1000.
        lateness.push_back (figures.linkTripUs - 1000.0 * tripFloor);
        programCpu.push_back (figures.programCpuCores);
        processCpu.push_back (figures.processCpuCores);
    }
    using namespace BenchFigures;
    // Medians over the iterations, so one disturbed run of the three does not set a figure. The
    // p99 is likewise the median of each run's own p99.
    state.counters[runCounter] = percentile (runs, 0.5);
    state.counters[floorCounter] = tripFloor * (double) linkCommands;
    state.counters[tripFloorCounter] = 1000.0 * tripFloor;
    state.counters[shareCounter] = percentile (shares, 0.5);
    state.counters[shareP99Counter] = percentile (shareP99s, 0.5);
    state.counters[lateCounter] = percentile (lateness, 0.5);
    state.counters[programCpuCounter] = percentile (programCpu, 0.5);
    state.counters[processCpuCounter] = percentile (processCpu, 0.5);
}

// The caller waits for each command before it sends the next, as the controller's execute does.
void BM_ModelledLinkRun (benchmark::State& state)
{
    modelledLinkRuns (state, [] (DeviceRig& rig) {
        for (size_t i = 0; i < BenchFigures::linkCommands; ++i)
            rig.roundTrip();
    });
}

// The caller keeps a few requests queued ahead, so the queue goes from reply to request at once.
void BM_ModelledLinkQueuedRun (benchmark::State& state)
{
    modelledLinkRuns (state, [&state] (DeviceRig& rig) {
        // From the ninth command on, the oldest outcome is awaited before another is queued, so at
        // most 8 are outstanding.
        constexpr size_t ahead = 8;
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
        // The last 8 are still outstanding when the loop ends; waiting for them keeps all 500
        // trips inside the timed run.
        for (auto& outcome : pending)
            if (outcome->getFuture().get() != CommandState::Completed)
                state.SkipWithError ("a queued command failed");
    });
}
} // namespace

// The trip's work happens on other threads, so wall time is used, not this thread's CPU time. With
// 20,000 samples, 200 lie at or above the p99.
BENCHMARK (BM_RoundTrip)->Iterations (20000)->Repetitions (3)->Unit (benchmark::kMicrosecond)->UseRealTime();
BENCHMARK (BM_DirectHandler)->Iterations (20000)->Repetitions (3)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ModelledLinkRun)->Iterations (3)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_ModelledLinkQueuedRun)->Iterations (3)->Unit (benchmark::kMillisecond)->UseRealTime();
