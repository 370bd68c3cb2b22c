#pragma once

#include <cstddef>
#include <cstdint>

// The device's checksum of raw (unpacked) data: reflected CRC-32, polynomial 0x04C11DB7,
// register starting at 0xFFFFFFFF and no final inversion (the complement of zlib's crc32).
uint32_t crc32 (const uint8_t* bytes, size_t n);
