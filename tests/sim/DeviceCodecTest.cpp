#include "protocol/codec/Crc32.h"
#include "protocol/codec/SevenBitPacking.h"
#include "sim/DeviceCodec.h"

#include <gtest/gtest.h>

#include <random>

// The device's codec and the program's must agree on every input, so each side is checked
// against the other over random data of many lengths.
TEST (DeviceCodec, AgreesWithProgramCodec)
{
    std::mt19937 random (7);
    for (size_t n = 0; n <= 200; ++n)
    {
        std::vector<uint8_t> raw (n);
        for (auto& b : raw)
            b = (uint8_t) random();

        std::vector<uint8_t> packed (packedLength ((uint32_t) n));
        packed.resize (pack8to7 (packed.data(), raw.data(), (uint32_t) n));
        EXPECT_EQ (DeviceCodec::pack (raw), packed) << n;
        EXPECT_EQ (DeviceCodec::unpack (packed), raw) << n;
        EXPECT_EQ (DeviceCodec::crc (raw), crc32 (raw.data(), raw.size())) << n;
    }

    const std::vector<uint8_t> digits { '1', '2', '3', '4', '5', '6', '7', '8', '9' };
    EXPECT_EQ (DeviceCodec::crc (digits), 0x340BC6D9u);
    EXPECT_EQ (DeviceCodec::crc ({}), 0xFFFFFFFFu);
}

TEST (DeviceCodec, NumberGroups)
{
    for (uint32_t v : { 0u, 300u, 0x7FFFu, 0xFFFFFFFFu, 0x80000000u })
    {
        std::vector<uint8_t> program;
        appendUint32L7 (program, v);
        EXPECT_EQ (DeviceCodec::toGroups (v, 5), program);
        EXPECT_EQ (DeviceCodec::fromGroups (program.data(), 5), v);
    }
}
