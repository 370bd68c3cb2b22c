/*
 * Checks the 7-bit packing used for SysEx data, the checksum sent with it, and the encoding of
 * numbers as 7-bit groups. Packing puts a header byte in front of each group of up to seven bytes;
 * the header holds their top bits, so every packed byte stays below 0x80. The pack and unpack
 * helpers wrap the library calls with spare bytes of 0xEE behind the output, so a write past the
 * end shows up in each test that uses them.
 */
#include "protocol/codec/Crc32.h"
#include "protocol/codec/SevenBitPacking.h"
#include "protocol/link/SysExMessage.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using Bytes = std::vector<uint8_t>;

Bytes pack (const Bytes& raw)
{
    Bytes out (packedLength ((uint32_t) raw.size()) + 4, 0xEE); // sentinel tail catches overruns
    const auto n = pack8to7 (out.data(), raw.data(), (uint32_t) raw.size());
    EXPECT_EQ (out[n], 0xEE);
    out.resize (n);
    return out;
}

Bytes unpack (const Bytes& packed)
{
    Bytes out (unpackedLength ((uint32_t) packed.size()) + 4, 0xEE);
    const auto n = unpack7to8 (out.data(), packed.data(), (uint32_t) packed.size());
    EXPECT_EQ (n, unpackedLength ((uint32_t) packed.size()));
    EXPECT_EQ (out[n], 0xEE);
    out.resize (n);
    return out;
}

// The bytes run 0x81, 0xA6, 0xCB, 0xF0 and then wrap to 0x15, the first one with a clear top bit.
Bytes ramp (size_t n)
{
    Bytes b (n);
    for (size_t i = 0; i < n; ++i)
        b[i] = (uint8_t) (i * 37 + 0x81); // mixes set and clear top bits
    return b;
}
} // namespace

TEST (SevenBitPacking, PackVectors)
{
    struct Case
    {
        Bytes raw, packed;
    };
    // Header bit 6 belongs to the first byte of a group and bit 0 to the seventh. So 0x80, 0x01
    // gives header 0x40, and 0x87 in seventh place gives header 0x01. The eighth byte, 0x88,
    // starts a second group with its own header, 0x40.
    const std::vector<Case> cases {
        { {}, {} },
        { Bytes (7, 0xFF), { 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F } },
        { { 0x80, 0x01 }, { 0x40, 0x00, 0x01 } },
        { { 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x87, 0x88 }, { 0x01, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x40, 0x08 } },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (pack (c.raw), c.packed);
        EXPECT_EQ (unpack (c.packed), c.raw);
    }
}

TEST (SevenBitPacking, UnpackEdgeCases)
{
    // A full group and a lone header: the header alone gives no byte.
    EXPECT_EQ (unpack ({ 0x00, 1, 2, 3, 4, 5, 6, 7, 0x40 }), (Bytes { 1, 2, 3, 4, 5, 6, 7 }));
    // Data bytes that arrive with bit 7 set keep it.
    EXPECT_EQ (unpack ({ 0x00, 0x90 }), (Bytes { 0x90 }));

    const Bytes packed { 0x01, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x40, 0x08 };
    Bytes out (10, 0xEE);
    // The length here counts unpacked bytes, not packed ones: 8 are written and the last two keep
    // their 0xEE.
    unpack7to8Exact (out.data(), packed.data(), 8);
    EXPECT_EQ (out, (Bytes { 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x87, 0x88, 0xEE, 0xEE }));
}

TEST (SevenBitPacking, RoundTripSweep)
{
    for (size_t n = 0; n <= 64; ++n)
    {
        const auto raw = ramp (n);
        const auto packed = pack (raw);
        // One header per started group of seven: 7 bytes pack to 8, and 8 bytes pack to 10.
        ASSERT_EQ (packed.size(), n + (n + 6) / 7) << n;
        for (auto b : packed)
            ASSERT_LT (b, 0x80) << n;
        EXPECT_EQ (unpack (packed), raw) << n;

        // The extra byte gives even n = 0 a sentinel to check.
        Bytes exact (n + 1, 0xEE);
        unpack7to8Exact (exact.data(), packed.data(), (uint32_t) n);
        EXPECT_EQ (Bytes (exact.begin(), exact.begin() + (long) n), raw) << n;
        EXPECT_EQ (exact[n], 0xEE) << n;
    }
}

TEST (SevenBitPacking, Crc32)
{
    EXPECT_EQ (crc32 (nullptr, 0), 0xFFFFFFFFu);
    const std::string digits = "123456789";
    // The common CRC-32 of these digits is 0xCBF43926; this is its complement, so the final
    // inversion is not applied. That is also why empty input gives all ones.
    EXPECT_EQ (crc32 (reinterpret_cast<const uint8_t*> (digits.data()), digits.size()), 0x340BC6D9u);
}

TEST (SevenBitPacking, PackPayloadSizesAndChecksum)
{
    const Bytes one { 0xAB };
    juce::MemoryBlock out;
    int crc = 0;
    packPayload (one.data(), 1, out, crc);
    EXPECT_EQ (out.getSize(), 2u);
    // The checksum covers the raw bytes, not the packed ones.
    EXPECT_EQ ((uint32_t) crc, crc32 (one.data(), 1));

    const auto hundred = ramp (100);
    packPayload (hundred.data(), 100, out, crc);
    // 100 bytes need 15 headers, since 14 full groups leave 2 bytes over.
    EXPECT_EQ (out.getSize(), 115u);
    EXPECT_EQ (unpack (Bytes (out.begin(), out.end())), hundred);

    // The block form pads (or cuts) to the device's block size and checksums what it packed.
    const juce::MemoryBlock block (hundred.data(), 10);
    const auto padded = packPayload (block, 16, crc);
    Bytes raw (hundred.begin(), hundred.begin() + 10);
    // The checksum includes the six zeros of padding, so it differs from one taken over the ten
    // source bytes.
    raw.resize (16, 0);
    EXPECT_EQ ((uint32_t) crc, crc32 (raw.data(), raw.size()));
    EXPECT_EQ (unpack (Bytes (padded.begin(), padded.end())), raw);
    EXPECT_EQ (block.getSize(), 10u);

    const auto cut = packPayload (block, 4, crc);
    EXPECT_EQ (unpack (Bytes (cut.begin(), cut.end())), Bytes (hundred.begin(), hundred.begin() + 4));

    // Empty blocks and empty sizes (no storage behind them: nothing may be copied from null).
    const juce::MemoryBlock empty;
    EXPECT_EQ (packPayload (empty, 0, crc).getSize(), 0u);
    EXPECT_EQ ((uint32_t) crc, 0xFFFFFFFFu);
    const auto zeros = packPayload (empty, 3, crc);
    EXPECT_EQ (unpack (Bytes (zeros.begin(), zeros.end())), Bytes (3, 0));
    EXPECT_EQ (packPayload (block, 0, crc).getSize(), 0u);
    // The output still held 115 bytes from the earlier call; packing nothing must empty it.
    packPayload (nullptr, 0, out, crc);
    EXPECT_EQ (out.getSize(), 0u);
    EXPECT_EQ (unpack7to8 (nullptr, nullptr, 0), 0u);
    unpack7to8Exact (nullptr, nullptr, 0);
}

TEST (SevenBitPacking, NumberGroups)
{
    Bytes out;
    appendUint16L7 (out, 300);
    // 300 is 2 * 128 + 44, and the low group comes first: 0x2C, then 0x02.
    EXPECT_EQ (out, (Bytes { 0x2C, 0x02 }));

    out.clear();
    // Five groups hold 35 bits. The signed form fills the three spare bits with the sign, giving
    // 0x7F as the last byte, while the unsigned form below leaves them 0, giving 0x0F.
    appendInt32L7 (out, -1);
    EXPECT_EQ (out, Bytes (5, 0x7F));

    out.clear();
    appendUint32L7 (out, 0xFFFFFFFFu);
    EXPECT_EQ (out, (Bytes { 0x7F, 0x7F, 0x7F, 0x7F, 0x0F }));

    // Both forms read back as the same 32 bits.
    for (int32_t v : { 0, 1, 127, 128, -1, -100, 0x12345678, (int32_t) 0x80000001 })
    {
        Bytes s, u;
        appendInt32L7 (s, v);
        appendUint32L7 (u, (uint32_t) v);
        for (const auto& groups : { s, u })
        {
            // A leading byte takes index 0, so the groups start at the cursor's value of 1. The
            // reader has to drop the spare sign bits for both forms to agree.
            Bytes body { 0x7D };
            body.insert (body.end(), groups.begin(), groups.end());
            SysExMessage reader (body, false, true);
            uint32_t cursor = 1;
            EXPECT_EQ (reader.readUint32L7 (cursor), (uint32_t) v);
        }
    }
}
