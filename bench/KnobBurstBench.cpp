// A knob burst over the modelled USB-MIDI link: 2,001 changes of one knob (or of two knobs in
// turn) as fast as the user interface can make them, while another caller keeps waiting for
// queries. Each send holds its sender for its bytes on the wire, as a slow port does. Measured:
// the requests that went out, the time from the last change until the device holds it, the
// awaited queries refused, and (for the record) the burst's own time and the queries' time.
#include "BenchFigures.h"
#include "ModelledLinkRig.h"

#include "controller/core/SW.h"
#include "support/ControllerRig.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr int changes = 2001;
constexpr int64_t patchInfoId = 0x44;

struct Edit
{
    int target = 0, param = 0;
    uint32_t value = 0;
    Clock::time_point at {};
};

// The parameter edits the device received since the last clear, with their arrival times.
std::vector<Edit> receivedEdits (SimulatedDevice& device)
{
    const auto received = device.getReceived();
    std::vector<SimulatedDevice::LogEntry> toDevice;
    for (const auto& entry : device.getLog())
        if (! entry.fromDevice)
            toDevice.push_back (entry);
    // The log holds every message since the plug; the received list since the clear: its tail.
    const size_t offset = toDevice.size() >= received.size() ? toDevice.size() - received.size() : 0;
    std::vector<Edit> edits;
    for (size_t i = 0; i < received.size() && offset + i < toDevice.size(); ++i)
    {
        const auto& m = received[i];
        if (! m.isSysEx() || m.getSysExDataSize() < 13)
            continue;
        const auto* b = m.getSysExData();
        if (b[3] != 0x64 || (b[4] != 0x03 && b[4] != 0x20))
            continue;
        Edit e;
        e.target = b[6];
        e.param = b[7];
        for (int g = 0; g < 5; ++g)
            e.value |= (uint32_t) (b[8 + g] & 0x7F) << (7 * g);
        e.at = toDevice[offset + i].at;
        edits.push_back (e);
    }
    return edits;
}

void knobBurst (benchmark::State& state, bool twoKnobs)
{
    ModelledLinkRig modelled;
    if (! modelled.open())
    {
        state.SkipWithError ("the link did not open");
        return;
    }
    auto& rig = *modelled.rig;
    const auto& link = modelled.link();
    rig.seam().slowSends (0.0, link.bytesPerSecond);
    SW& sw = rig.controller();

    std::atomic<bool> stop { false };
    std::atomic<int> refused { 0 }, answered { 0 };
    std::atomic<long> queryUs { 0 };
    std::thread waiter ([&] {
        CommandRequest query;
        query.id = patchInfoId;
        query.timeoutMs = 5000;
        while (! stop)
        {
            try
            {
                const auto t0 = Clock::now();
                sw.execute (query);
                queryUs += (long) std::chrono::duration_cast<std::chrono::microseconds> (Clock::now() - t0).count();
                ++answered;
            }
            catch (const std::exception&)
            {
                ++refused;
            }
        }
    });

    const double editBytes = 15.0; // M 00 6E 64 03, 0, target, parameter, five value groups, framed
    const double crossingMs = link.latencyMs + 1000.0 * editBytes / link.bytesPerSecond;
    std::vector<double> delays, sentCounts, burstMs;
    for (auto _ : state)
    {
        rig.device().clearReceived();
        uint32_t lastA = 0, lastB = 0;
        const auto burstStart = Clock::now();
        for (int i = 0; i < changes; ++i)
        {
            const auto value = (uint32_t) ((i * 37) % 1000);
            if (twoKnobs && i % 2 == 1)
            {
                sw.setUnitParam (2, 1, (int) value);
                lastB = value;
            }
            else
            {
                sw.setUnitParam (1, 0, (int) value);
                lastA = value;
            }
        }
        const auto lastChange = Clock::now();
        burstMs.push_back (std::chrono::duration<double, std::milli> (lastChange - burstStart).count());

        // The device holds a knob's value once its last edit of that knob carries it.
        const auto holds = [&] (const std::vector<Edit>& edits, int target, int param, uint32_t value) {
            for (auto it = edits.rbegin(); it != edits.rend(); ++it)
                if (it->target == target && it->param == param)
                    return it->value == value ? it->at : Clock::time_point {};
            return Clock::time_point {};
        };
        Clock::time_point heldAt {};
        std::vector<Edit> edits;
        const auto deadline = lastChange + std::chrono::seconds (10);
        while (Clock::now() < deadline)
        {
            edits = receivedEdits (rig.device());
            const auto a = holds (edits, 1, 2, lastA);
            const auto b = twoKnobs ? holds (edits, 2, 3, lastB) : a;
            if (a != Clock::time_point {} && b != Clock::time_point {})
            {
                heldAt = std::max (a, b);
                break;
            }
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
        if (heldAt == Clock::time_point {})
        {
            state.SkipWithError ("the device does not hold the last values");
            break;
        }
        // The log notes an edit when the program hands it to the link; the device holds it one
        // crossing later (a small query ahead of it on the link may add to that; not counted).
        delays.push_back (std::chrono::duration<double, std::milli> (heldAt - lastChange).count() + crossingMs);
        sentCounts.push_back ((double) edits.size());
    }
    stop = true;
    waiter.join();
    if (delays.empty())
        return;
    std::sort (delays.begin(), delays.end());
    std::sort (sentCounts.begin(), sentCounts.end());

    // An edit's own crossing is the floor; one link trip is a query and its answer, as they crossed.
    const auto log = rig.device().getLog();
    const auto queryKey = SimulatedDevice::makerKey ({ 0x44 });
    double tripBytes = 0.0;
    for (size_t i = 0; i + 1 < log.size(); ++i)
        if (! log[i].fromDevice && log[i].key == queryKey && log[i + 1].fromDevice)
        {
            tripBytes = (double) (log[i].bytes + log[i + 1].bytes);
            break;
        }
    const double floor = crossingMs;
    const double trip = 2.0 * link.latencyMs + 1000.0 * tripBytes / link.bytesPerSecond;
    state.counters[BenchFigures::runCounter] = delays[delays.size() / 2];
    state.counters["worst_ms"] = delays.back();
    state.counters[BenchFigures::floorCounter] = floor;
    state.counters["trip_ms"] = trip;
    state.counters["sent"] = sentCounts[sentCounts.size() / 2];
    state.counters["refused"] = refused.load();
    state.counters["answered"] = answered.load();
    state.counters["query_ms"] = answered > 0 ? (double) queryUs.load() / 1000.0 / answered.load() : 0.0;
    std::sort (burstMs.begin(), burstMs.end());
    state.counters["burst_ms"] = burstMs[burstMs.size() / 2];
}

void BM_KnobBurstOneKnob (benchmark::State& state)
{
    knobBurst (state, false);
}

void BM_KnobBurstTwoKnobs (benchmark::State& state)
{
    knobBurst (state, true);
}
} // namespace

BENCHMARK (BM_KnobBurstOneKnob)->Iterations (10)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_KnobBurstTwoKnobs)->Iterations (10)->Unit (benchmark::kMillisecond)->UseRealTime();
