// The codec on 64 KiB blocks: 8-to-7 packing and unpacking beside memcpy of the same bytes, the
// device CRC beside zlib's crc32.
#include "protocol/codec/Crc32.h"
#include "protocol/codec/SevenBitPacking.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

namespace
{
// The summary's labels say 64 KiB in words, so they have to follow a change here.
constexpr uint32_t blockSize = 64 * 1024;

// The fixed seed gives each benchmark the same bytes on each run, so their rates compare. The cast
// keeps the low 8 bits of each draw.
std::vector<uint8_t> randomBytes (size_t n)
{
    std::mt19937 random (12345);
    std::vector<uint8_t> bytes (n);
    for (auto& b : bytes)
        b = (uint8_t) random();
    return bytes;
}

// Call it after the timing loop, when the iteration count is final. It produces the
// "bytes_per_second" counter that the summary reads.
void setBytes (benchmark::State& state, uint64_t perIteration)
{
    state.SetBytesProcessed (state.iterations() * (int64_t) perIteration);
}

void BM_Memcpy (benchmark::State& state)
{
    const auto source = randomBytes (blockSize);
    std::vector<uint8_t> destination (blockSize);
    for (auto _ : state)
    {
        std::memcpy (destination.data(), source.data(), blockSize);
        // Together with the clobber, this makes the copy count as used; otherwise the compiler
        // could drop it.
        benchmark::DoNotOptimize (destination.data());
        benchmark::ClobberMemory();
    }
    setBytes (state, blockSize);
}

void BM_Pack (benchmark::State& state)
{
    const auto source = randomBytes (blockSize);
    std::vector<uint8_t> packed (packedLength (blockSize));
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (pack8to7 (packed.data(), source.data(), blockSize));
        benchmark::ClobberMemory();
    }
    setBytes (state, blockSize); // raw bytes per second
}

void BM_Unpack (benchmark::State& state)
{
    const auto source = randomBytes (blockSize);
    std::vector<uint8_t> packed (packedLength (blockSize));
    // Packed once outside the timing. The rate below counts the raw block, not the longer packed
    // one, so it compares with memcpy.
    const auto length = pack8to7 (packed.data(), source.data(), blockSize);
    std::vector<uint8_t> raw (blockSize);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (unpack7to8 (raw.data(), packed.data(), length));
        benchmark::ClobberMemory();
    }
    setBytes (state, blockSize);
}

void BM_Crc32 (benchmark::State& state)
{
    const auto source = randomBytes (blockSize);
    for (auto _ : state)
        benchmark::DoNotOptimize (crc32 (source.data(), source.size()));
    setBytes (state, blockSize);
}

void BM_ZlibCrc32 (benchmark::State& state)
{
    const auto source = randomBytes (blockSize);
    // The three arguments select zlib's function; 0 starts a new checksum.
    for (auto _ : state)
        benchmark::DoNotOptimize (::crc32 (0L, source.data(), (uInt) source.size()));
    setBytes (state, blockSize);
}
} // namespace

// Repeated runs yield a median, which the summary prefers over a single run.
BENCHMARK (BM_Memcpy)->Repetitions (5);
BENCHMARK (BM_Pack)->Repetitions (5);
BENCHMARK (BM_Unpack)->Repetitions (5);
BENCHMARK (BM_Crc32)->Repetitions (5);
BENCHMARK (BM_ZlibCrc32)->Repetitions (5);
