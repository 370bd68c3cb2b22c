#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Unsigned bit fields packed least significant bit first across bytes.

// The field of width (1 to 31) bits at bit position of data (size bytes); bytes past the end read as zero.
uint32_t readBitField (const uint8_t* data, size_t size, uint64_t bitPosition, int width);

// Reads count fields in a row, from bit 0, with the given widths.
std::vector<uint32_t> readBitFields (const uint8_t* data, size_t size, const std::vector<int>& widths);

// ORs values[k], cut to widths[k] bits, into the buffer field after field. The caller zeroes the
// buffer; only the bytes the fields cover are touched (ceil (sum of widths / 8)).
void packBitFields (uint8_t* buffer, const uint32_t* values, unsigned count, const std::vector<int>& widths);

// Index of the highest set bit (1 to 31); 0 for 0 and 1.
int highestSetBit (uint32_t bits);
