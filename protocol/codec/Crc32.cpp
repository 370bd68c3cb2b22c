#include "protocol/codec/Crc32.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

uint32_t crc32 (const uint8_t* bytes, size_t n)
{
    // zlib's CRC-32 is the same register with a final inversion, and many times faster than a
    // byte-wise table: take it and undo the inversion.
    uLong crc = 0;
    while (n > 0)
    {
        const auto chunk = (uInt) std::min<size_t> (n, std::numeric_limits<uInt>::max());
        crc = ::crc32 (crc, bytes, chunk);
        bytes += chunk;
        n -= chunk;
    }
    return ~(uint32_t) crc;
}
