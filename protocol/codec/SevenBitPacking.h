#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// 8-bit data inside SysEx bodies: groups of seven bytes, each led by a header byte that carries
// the groups' top bits (bit 6 for the first byte down to bit 0 for the seventh).

// Packed size of n raw bytes: n + ceil(n / 7).
uint32_t packedLength (uint32_t n);
// Raw size that unpack7to8 writes for a packed block of the given length.
uint32_t unpackedLength (uint32_t packedLength);

// The destination holds at least packedLength(n) bytes. Returns the packed length.
uint32_t pack8to7 (uint8_t* destination, const uint8_t* source, uint32_t n);
// Driven by the packed length; the destination holds at least unpackedLength(length) bytes.
// Returns the unpacked length. Data bytes are taken as they arrive (not masked).
uint32_t unpack7to8 (uint8_t* destination, const uint8_t* packed, uint32_t length);
// Writes exactly m bytes, reading only the packed bytes those need (packedLength(m)).
void unpack7to8Exact (uint8_t* destination, const uint8_t* packed, uint32_t m);

// Packs n bytes into output and gives the CRC of the raw bytes.
void packPayload (const uint8_t* source, uint32_t n, juce::MemoryBlock& output, int& crc);
// Packs the block padded with zeros, or cut, to exactly size bytes; the CRC covers those bytes.
juce::MemoryBlock packPayload (const juce::MemoryBlock& block, uint32_t size, int& crc);

// Numbers as 7-bit groups, lowest group first.
void appendUint32L7 (std::vector<uint8_t>& out, uint32_t value);
void appendInt32L7 (std::vector<uint8_t>& out, int32_t value);
void appendUint16L7 (std::vector<uint8_t>& out, int value);
