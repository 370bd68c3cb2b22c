/*
 * Carries 8-bit data in bytes whose top bit is clear. Each group of up to seven source bytes
 * becomes a header byte with their top bits, followed by their low seven bits. packPayload takes
 * the CRC of the raw bytes and then packs them, while the unpack functions reverse the grouping.
 * The append functions write integers as 7-bit digits, lowest first.
 */
#include "protocol/SevenBitPacking.h"

#include "protocol/Crc32.h"

#include <algorithm>
#include <cmath>
#include <cstring>

uint32_t packedLength (uint32_t n)
{
    // One header for each started group of seven: 7 bytes take 8, and 8 bytes take 10.
    return n + (n + 6) / 7;
}

uint32_t unpackedLength (uint32_t length)
{
    const uint32_t rest = length % 8;
    // A rest of 1 is a header with no data behind it and adds nothing; 10 packed bytes give 7 + 1
    // = 8.
    return (length / 8) * 7 + (rest > 0 ? rest - 1 : 0);
}

uint32_t pack8to7 (uint8_t* destination, const uint8_t* source, uint32_t n)
{
    uint32_t written = 0;
    for (uint32_t start = 0; start < n; start += 7)
    {
        const uint32_t k = std::min<uint32_t> (7, n - start);
        uint8_t& header = destination[written++];
        header = 0;
        for (uint32_t j = 0; j < k; ++j)
        {
            const uint8_t b = source[start + j];
            // The first byte's top bit goes to 0x40 and the seventh's to 0x01, so the header's own
            // top bit stays clear. The bytes 81 02 (hex) pack to 40 01 02.
            if ((b & 0x80) != 0)
                header = (uint8_t) (header | (0x40u >> j));
            destination[written++] = (uint8_t) (b & 0x7F);
        }
    }
    return written;
}

uint32_t unpack7to8 (uint8_t* destination, const uint8_t* packed, uint32_t length)
{
    uint32_t written = 0;
    for (uint32_t p = 0; p < length; p += 8)
    {
        // The last group may be short: with length 10, the group at 8 has k = 1.
        const uint32_t k = p + 7 < length ? 7 : length - p - 1;
        const uint8_t header = packed[p];
        for (uint32_t j = 0; j < k; ++j)
        {
            uint8_t b = packed[p + 1 + j];
            if ((header & (0x40u >> j)) != 0)
                b = (uint8_t) (b | 0x80);
            destination[written++] = b;
        }
    }
    return written;
}

void unpack7to8Exact (uint8_t* destination, const uint8_t* packed, uint32_t m)
{
    // Here m counts unpacked bytes, so packed must hold packedLength (m) bytes and exactly m are
    // written.
    for (uint32_t o = 0; o < m; o += 7)
    {
        const uint8_t* group = packed + (o / 7) * 8;
        const uint32_t k = std::min<uint32_t> (7, m - o);
        for (uint32_t j = 0; j < k; ++j)
        {
            uint8_t b = group[1 + j];
            if ((group[0] & (0x40u >> j)) != 0)
                b = (uint8_t) (b | 0x80);
            destination[o + j] = b;
        }
    }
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
    // pack8to7 checks no bounds, so the room must be there first: 100 bytes reserve 125 and pack
    // into 115.
    output.setSize (packBufferSize (n), true);
    output.fillWith (0);
    const uint32_t packed = pack8to7 (static_cast<uint8_t*> (output.getData()), source, n);
    output.setSize (packed);
}

juce::MemoryBlock packPayload (const juce::MemoryBlock& block, uint32_t size, int& crc)
{
    std::vector<uint8_t> raw (size, 0);
    // A block shorter than size leaves zeros at the end, which are packed and counted in the CRC;
    // a longer one is cut.
    std::memcpy (raw.data(), block.getData(), std::min<size_t> (block.getSize(), size));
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
    // Only four bits remain, so this byte is at most 0x0F.
    out.push_back ((uint8_t) (value >> 28));
}

void appendInt32L7 (std::vector<uint8_t>& out, int32_t value)
{
    const auto bits = (uint32_t) value;
    out.push_back ((uint8_t) (bits & 0x7F));
    out.push_back ((uint8_t) ((bits >> 7) & 0x7F));
    out.push_back ((uint8_t) ((bits >> 14) & 0x7F));
    out.push_back ((uint8_t) ((bits >> 21) & 0x7F));
    // -1 gives 7F five times, where the unsigned form of the same bits ends in 0F.
    out.push_back ((uint8_t) ((value >> 28) & 0x7F)); // arithmetic: carries the sign
}

// Keeps only the low 14 bits: 300 becomes 2C 02 (hex), and 16384 becomes 00 00.
void appendUint16L7 (std::vector<uint8_t>& out, int value)
{
    out.push_back ((uint8_t) (value & 0x7F));
    out.push_back ((uint8_t) ((value >> 7) & 0x7F));
}
