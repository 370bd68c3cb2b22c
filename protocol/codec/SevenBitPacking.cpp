#include "protocol/codec/SevenBitPacking.h"

#include "protocol/codec/Crc32.h"

#include <algorithm>
#include <cmath>
#include <cstring>

uint32_t packedLength (uint32_t n)
{
    return n + (n + 6) / 7;
}

uint32_t unpackedLength (uint32_t length)
{
    const uint32_t rest = length % 8;
    return (length / 8) * 7 + (rest > 0 ? rest - 1 : 0);
}

namespace
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr bool wordWise = true;
#else
constexpr bool wordWise = false;
#endif

// Bit 7 of the low seven bytes of a word, gathered into a header (first byte to bit 6). Each
// product term lands on a bit of its own, so no carries mix them.
uint8_t gatherTopBits (uint64_t word)
{
    constexpr uint64_t gather = (1ull << 62) | (1ull << 53) | (1ull << 44) | (1ull << 35) | (1ull << 26)
                                | (1ull << 17) | (1ull << 8);
    return (uint8_t) (((((word >> 7) & 0x0001010101010101ull) * gather) >> 56) & 0x7F);
}

// For each header, its seven bits spread to bit 7 of the seven bytes of a word.
struct SpreadTable
{
    constexpr SpreadTable()
    {
        for (uint32_t header = 0; header < 128; ++header)
            for (uint32_t j = 0; j < 7; ++j)
                if ((header & (0x40u >> j)) != 0)
                    words[header] |= (uint64_t) 0x80 << (8 * j);
    }
    uint64_t words[128] {};
};
constexpr SpreadTable spread;

// One group of k (1 to 7) bytes, byte by byte.
void packGroup (uint8_t* destination, const uint8_t* source, uint32_t k)
{
    uint8_t header = 0;
    for (uint32_t j = 0; j < k; ++j)
    {
        if ((source[j] & 0x80) != 0)
            header = (uint8_t) (header | (0x40u >> j));
        destination[1 + j] = (uint8_t) (source[j] & 0x7F);
    }
    destination[0] = header;
}

void unpackGroup (uint8_t* destination, const uint8_t* packed, uint32_t k)
{
    for (uint32_t j = 0; j < k; ++j)
    {
        uint8_t b = packed[1 + j];
        if ((packed[0] & (0x40u >> j)) != 0)
            b = (uint8_t) (b | 0x80);
        destination[j] = b;
    }
}
} // namespace

uint32_t pack8to7 (uint8_t* destination, const uint8_t* source, uint32_t n)
{
    // Whole groups a word at a time (several gigabytes a second); the short last group by bytes.
    const uint32_t fullGroups = n / 7;
    for (uint32_t g = 0; g < fullGroups; ++g)
    {
        const uint8_t* s = source + 7 * (size_t) g;
        uint8_t* d = destination + 8 * (size_t) g;
        if (! wordWise)
        {
            packGroup (d, s, 7);
            continue;
        }
        uint64_t word = 0;
        if (7 * (size_t) g + 8 <= n)
            std::memcpy (&word, s, 8); // the eighth byte is the next group's, masked off below
        else
            std::memcpy (&word, s, 7);
        const uint64_t out = ((word & 0x007F7F7F7F7F7F7Full) << 8) | gatherTopBits (word);
        std::memcpy (d, &out, 8);
    }

    const uint32_t rest = n - 7 * fullGroups;
    if (rest == 0)
        return 8 * fullGroups;
    packGroup (destination + 8 * (size_t) fullGroups, source + 7 * (size_t) fullGroups, rest);
    return 8 * fullGroups + rest + 1;
}

uint32_t unpack7to8 (uint8_t* destination, const uint8_t* packed, uint32_t length)
{
    const uint32_t fullGroups = length / 8;
    for (uint32_t g = 0; g < fullGroups; ++g)
    {
        const uint8_t* p = packed + 8 * (size_t) g;
        uint8_t* d = destination + 7 * (size_t) g;
        if (! wordWise)
        {
            unpackGroup (d, p, 7);
            continue;
        }
        uint64_t word = 0;
        std::memcpy (&word, p, 8);
        word = (word >> 8) | spread.words[p[0] & 0x7F]; // data bytes unmasked, as they arrived
        std::memcpy (d, &word, 7);
    }

    // A short last group: its header and the bytes after it (none for a lone header).
    const uint32_t rest = length - 8 * fullGroups;
    if (rest <= 1)
        return 7 * fullGroups;
    unpackGroup (destination + 7 * (size_t) fullGroups, packed + 8 * (size_t) fullGroups, rest - 1);
    return 7 * fullGroups + rest - 1;
}

void unpack7to8Exact (uint8_t* destination, const uint8_t* packed, uint32_t m)
{
    for (uint32_t o = 0; o < m; o += 7)
        unpackGroup (destination + o, packed + (o / 7) * 8, std::min<uint32_t> (7, m - o));
}

namespace
{
size_t packBufferSize (uint32_t n)
{
    // Never less than the packed length; the output is shrunk to fit afterwards.
    return std::max<size_t> ((size_t) n + 1, (size_t) std::lround (1.25 * (double) n));
}
} // namespace

void packPayload (const uint8_t* source, uint32_t n, juce::MemoryBlock& output, int& crc)
{
    crc = (int) crc32 (source, n);
    output.setSize (packBufferSize (n), true);
    output.fillWith (0);
    const uint32_t packed = pack8to7 (static_cast<uint8_t*> (output.getData()), source, n);
    output.setSize (packed);
}

juce::MemoryBlock packPayload (const juce::MemoryBlock& block, uint32_t size, int& crc)
{
    std::vector<uint8_t> raw (size, 0);
    const auto copied = std::min<size_t> (block.getSize(), size);
    if (copied > 0) // an empty block or vector may have no storage: memcpy takes no null pointer
        std::memcpy (raw.data(), block.getData(), copied);
    juce::MemoryBlock output;
    packPayload (raw.data(), size, output, crc);
    return output;
}

void appendUint32L7 (std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back ((uint8_t) (value & 0x7F));
    out.push_back ((uint8_t) ((value >> 7) & 0x7F));
    out.push_back ((uint8_t) ((value >> 14) & 0x7F));
    out.push_back ((uint8_t) ((value >> 21) & 0x7F));
    out.push_back ((uint8_t) (value >> 28));
}

void appendInt32L7 (std::vector<uint8_t>& out, int32_t value)
{
    const auto bits = (uint32_t) value;
    out.push_back ((uint8_t) (bits & 0x7F));
    out.push_back ((uint8_t) ((bits >> 7) & 0x7F));
    out.push_back ((uint8_t) ((bits >> 14) & 0x7F));
    out.push_back ((uint8_t) ((bits >> 21) & 0x7F));
    out.push_back ((uint8_t) ((value >> 28) & 0x7F)); // arithmetic: carries the sign
}

void appendUint16L7 (std::vector<uint8_t>& out, int value)
{
    out.push_back ((uint8_t) (value & 0x7F));
    out.push_back ((uint8_t) ((value >> 7) & 0x7F));
}
