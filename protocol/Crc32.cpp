/*
 * Computes a CRC-32 a byte at a time, with a table built at compile time.
 */
#include "protocol/Crc32.h"

#include <array>

namespace
{
constexpr std::array<uint32_t, 256> makeTable()
{
    std::array<uint32_t, 256> table {};
    for (uint32_t i = 0; i < 256; ++i)
    {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr auto table = makeTable();
} // namespace

uint32_t crc32 (const uint8_t* bytes, size_t n)
{
    uint32_t reg = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i)
        reg = (reg >> 8) ^ table[(reg ^ bytes[i]) & 0xFF];
    // Returned without the final inversion of the common CRC-32, so zlib's result is the
    // complement; n of 0 gives 0xFFFFFFFF.
    return reg;
}
