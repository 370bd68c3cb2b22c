// Packed blocks come from the device's replies. The word-wise codec and the CRC are checked
// against the byte-by-byte definitions on every input: packing round-trips, unpacking of any
// bytes (not only packed ones) agrees, and nothing is read or written beyond the stated sizes.
#include "FuzzTarget.h"
#include "protocol/codec/Crc32.h"
#include "protocol/codec/SevenBitPacking.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
std::vector<uint8_t> referencePack (const uint8_t* source, uint32_t n)
{
    std::vector<uint8_t> out;
    for (uint32_t start = 0; start < n; start += 7)
    {
        const uint32_t k = std::min<uint32_t> (7, n - start);
        uint8_t header = 0;
        for (uint32_t j = 0; j < k; ++j)
            if ((source[start + j] & 0x80) != 0)
                header = (uint8_t) (header | (0x40u >> j));
        out.push_back (header);
        for (uint32_t j = 0; j < k; ++j)
            out.push_back ((uint8_t) (source[start + j] & 0x7F));
    }
    return out;
}

std::vector<uint8_t> referenceUnpack (const uint8_t* packed, uint32_t length)
{
    std::vector<uint8_t> out;
    for (uint32_t p = 0; p < length; p += 8)
    {
        const uint32_t k = p + 7 < length ? 7 : length - p - 1;
        for (uint32_t j = 0; j < k; ++j)
            out.push_back ((uint8_t) (packed[p + 1 + j] | ((packed[p] & (0x40u >> j)) != 0 ? 0x80 : 0)));
    }
    return out;
}

uint32_t referenceCrc (const uint8_t* bytes, size_t n)
{
    uint32_t reg = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i)
    {
        reg ^= bytes[i];
        for (int k = 0; k < 8; ++k)
            reg = (reg & 1) != 0 ? (reg >> 1) ^ 0xEDB88320u : reg >> 1;
    }
    return reg;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto n = (uint32_t) size;
    // Exactly sized copies, so that ASan sees any access past the input.
    const std::vector<uint8_t> input (data, data + size);

    std::vector<uint8_t> packed (packedLength (n));
    fuzzCheck (pack8to7 (packed.data(), input.data(), n) == packed.size(), "packed length");
    fuzzCheck (packed == referencePack (input.data(), n), "packing matches the definition");

    std::vector<uint8_t> unpacked (unpackedLength ((uint32_t) packed.size()));
    fuzzCheck (unpack7to8 (unpacked.data(), packed.data(), (uint32_t) packed.size()) == n, "unpacked length");
    fuzzCheck (unpacked == input, "packing round-trips");

    std::vector<uint8_t> exact (size);
    unpack7to8Exact (exact.data(), packed.data(), n);
    fuzzCheck (exact == input, "exact unpacking round-trips");

    std::vector<uint8_t> anyUnpacked (unpackedLength (n));
    fuzzCheck (unpack7to8 (anyUnpacked.data(), input.data(), n) == anyUnpacked.size(), "unpacked length of any bytes");
    fuzzCheck (anyUnpacked == referenceUnpack (input.data(), n), "unpacking matches the definition");

    fuzzCheck (crc32 (input.data(), size) == referenceCrc (input.data(), size), "CRC matches the definition");
    return 0;
}
