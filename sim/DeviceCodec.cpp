/*
 * Converts between 8-bit data and bytes whose top bit is clear, as MIDI data bytes must be, and
 * computes a CRC-32 register value over raw bytes. There are three separate layouts: blocks of
 * seven bytes behind a header of top bits, integers in 7-bit groups with the lowest first, and a
 * continuous bit stream cut into sevens.
 */
#include "sim/DeviceCodec.h"

namespace
{
uint32_t reverseBits (uint32_t value, int width)
{
    uint32_t result = 0;
    for (int i = 0; i < width; ++i)
    {
        result = (result << 1) | (value & 1u);
        value >>= 1;
    }
    return result;
}
} // namespace

std::vector<uint8_t> DeviceCodec::pack (const std::vector<uint8_t>& raw)
{
    std::vector<uint8_t> out;
    out.reserve (raw.size() + raw.size() / 7 + 1);
    size_t headerAt = 0;
    for (size_t i = 0; i < raw.size(); ++i)
    {
        const auto slot = (int) (i % 7);
        if (slot == 0)
        {
            headerAt = out.size();
            out.push_back (0);
        }
        // The first byte's top bit lands in header bit 6, the seventh's in bit 0: raw 81 02
        // becomes 40 01 02.
        out[headerAt] = (uint8_t) (out[headerAt] | ((raw[i] >> 7) << (6 - slot)));
        out.push_back ((uint8_t) (raw[i] & 0x7F));
    }
    return out;
}

std::vector<uint8_t> DeviceCodec::unpack (const std::vector<uint8_t>& packed)
{
    std::vector<uint8_t> out;
    uint8_t header = 0;
    for (size_t i = 0; i < packed.size(); ++i)
    {
        const auto slot = (int) (i % 8);
        if (slot == 0)
        {
            header = packed[i];
            continue;
        }
        // Slot 1 shifts header bit 6 up to bit 7, so 40 01 gives 81 again; a short last block
        // needs no special case.
        const auto top = (uint8_t) ((header << slot) & 0x80);
        out.push_back ((uint8_t) (packed[i] | top));
    }
    return out;
}

uint32_t DeviceCodec::crc (const std::vector<uint8_t>& raw)
{
    uint32_t reg = 0xFFFFFFFFu;
    for (auto byte : raw)
    {
        // Reversing each input byte and the final register gives the reflected CRC-32, here
        // without the usual final inversion, so empty input yields FFFFFFFF.
        reg ^= reverseBits (byte, 8) << 24;
        for (int bit = 0; bit < 8; ++bit)
            reg = (reg & 0x80000000u) != 0 ? (reg << 1) ^ 0x04C11DB7u : reg << 1;
    }
    return reverseBits (reg, 32);
}

// Bits that do not fit in the groups are dropped; 300 in two groups becomes 2C 02.
std::vector<uint8_t> DeviceCodec::toGroups (uint64_t value, int groups)
{
    std::vector<uint8_t> out;
    for (int g = 0; g < groups; ++g)
        out.push_back ((uint8_t) ((value >> (7 * g)) & 0x7F));
    return out;
}

uint64_t DeviceCodec::fromGroups (const uint8_t* bytes, int groups)
{
    uint64_t value = 0;
    for (int g = groups - 1; g >= 0; --g)
        value = (value << 7) | (bytes[g] & 0x7Fu);
    return value;
}

std::vector<uint8_t> DeviceCodec::toBitStream7 (const std::vector<uint8_t>& bytes)
{
    // One bit at a time: bit k of the stream goes to bit (k mod 7) of output byte k / 7.
    const size_t bits = bytes.size() * 8;
    // Rounds up so that leftover bits get a byte of their own: the single byte FF becomes 7F 01.
    std::vector<uint8_t> out ((bits + 6) / 7, 0);
    for (size_t k = 0; k < bits; ++k)
        if ((bytes[k / 8] >> (k % 8)) & 1)
            out[k / 7] = (uint8_t) (out[k / 7] | (1u << (k % 7)));
    return out;
}
