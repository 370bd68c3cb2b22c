// The controller's work for one "Patch Load" reply carrying a 1 KiB patch block: match and
// capture against the reply template, the location, the unpacking and CRC, and the parse, as the
// patch reply handler does them; beside the modelled link's time to carry that reply.
#include "BenchFigures.h"

#include "controller/patches/PatchCommandIds.h"
#include "controller/patches/PatchDataMessage.h"
#include "protocol/patch/PatchBlock.h"
#include "protocol/support/Constants.h"
#include "sim/SimulatedDevice.h"
#include "sim/patches/DevicePatchMessages.h"
#include "support/PatchBlockBuilder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace
{
constexpr uint32_t patchBlockBytes = 1024;
constexpr uint32_t patchDataFieldsStart = 4;

std::vector<uint8_t> kibiBlock()
{
    const auto base = strumwell::test::PatchBlockBuilder::standard().build();
    // A comment chunk fills the block up to its size: 8 bytes of chunk header, then the text.
    const auto fill = patchBlockBytes - (uint32_t) base.getSize() - 8;
    const auto block = strumwell::test::PatchBlockBuilder::standard().text ("CMNT", std::string (fill, 'c')).build();
    const auto* bytes = static_cast<const uint8_t*> (block.getData());
    return { bytes, bytes + block.getSize() };
}

void BM_PatchLoadReply (benchmark::State& state)
{
    const auto raw = kibiBlock();
    const auto message = DevicePatchMessages::patchData ({ 0, 1, 2 }, raw, false);
    const SysExMessage replyTemplate = sysExTemplates[PatchCommandIds::patchDataTemplate];

    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        SysExMessage reply = replyTemplate;
        if (! reply.matches (message))
        {
            state.SkipWithError ("the reply does not match its template");
            break;
        }
        uint32_t cursor = patchDataFieldsStart;
        const auto location = PatchDataMessage::readLocation (reply, cursor);
        const auto block = PatchDataMessage::readBlock (reply, cursor);
        DevicePatch patch;
        if (! block.crcMatches || ! parsePatch (block.raw, patch))
        {
            state.SkipWithError ("the block does not decode");
            break;
        }
        benchmark::DoNotOptimize (location);
        benchmark::DoNotOptimize (patch);
    }

    const auto elapsed = std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start);
    state.counters[BenchFigures::handlerUsCounter] = elapsed.count() / (double) std::max<int64_t> (1, state.iterations());
    const SimulatedDevice::Link link;
    const auto wireBytes = (double) message.getRawDataSize();
    state.counters[BenchFigures::linkFloorUsCounter] = 1000.0 * link.latencyMs + 1.0e6 * wireBytes / link.bytesPerSecond;
    state.counters["raw_bytes"] = (double) raw.size();
}
} // namespace

BENCHMARK (BM_PatchLoadReply)->Repetitions (3)->ReportAggregatesOnly (false)->Unit (benchmark::kMicrosecond);
