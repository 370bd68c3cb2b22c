#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The simulated device's own packing, number groups and checksum. Written apart from the
// program's codec, with other algorithms (bit-serial CRC, stream-wise packing), so that a fault
// in one side is not mirrored by the other.
class DeviceCodec
{
public:
    static std::vector<uint8_t> pack (const std::vector<uint8_t>& raw);
    static std::vector<uint8_t> unpack (const std::vector<uint8_t>& packed);

    // CRC-32 as the device checks it: MSB-first register over bit-reversed bytes, result reversed.
    static uint32_t crc (const std::vector<uint8_t>& raw);

    // Numbers as 7-bit groups, lowest group first.
    static std::vector<uint8_t> toGroups (uint64_t value, int groups);
    static uint64_t fromGroups (const uint8_t* bytes, int groups);

    // Bytes as a stream of bits, lowest bit of the first byte first, 7 bits per output byte.
    static std::vector<uint8_t> toBitStream7 (const std::vector<uint8_t>& bytes);
};
