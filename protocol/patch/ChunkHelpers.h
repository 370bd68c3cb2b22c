#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <string>

// Helpers for the chunked formats (patch blocks, clip files, effect-module files): a chunk is a
// 4-byte ASCII tag, a 4-byte little-endian length and the data. A tag is only accepted where its
// length field lies inside the data, and a chunk's length never reaches past the end.

// A tag as the number that reading its four bytes little-endian gives, e.g. chunkTag ("EDTB").
constexpr uint32_t chunkTag (const char (&text)[5])
{
    return (uint32_t) (uint8_t) text[0] | ((uint32_t) (uint8_t) text[1] << 8) | ((uint32_t) (uint8_t) text[2] << 16)
           | ((uint32_t) (uint8_t) text[3] << 24);
}

uint32_t readUint32 (const void* address);
uint64_t readUint64 (const void* address);
void writeUint32 (uint32_t value, void* address);

// Whether the tag's four bytes stand at `position` of data (size bytes).
bool tagAt (const uint8_t* data, size_t size, size_t position, uint32_t tag);

// The first tag at or after fromOffset; returns the chunk data, its length (cut to the end of the
// block) and, when asked, the data's offset. nullptr when there is none.
const uint8_t* findChunk (const juce::MemoryBlock& block, int fromOffset, uint32_t tag, uint32_t& length,
                          uint32_t* dataOffset = nullptr);
// The last occurrence of the tag; lengthOffset receives the position of its length field.
const uint8_t* findLastTag (const juce::MemoryBlock& block, uint32_t tag, uint32_t* lengthOffset = nullptr);

// The characters before the first zero byte, at most maxLength.
std::string stringFromField (const char* chars, int maxLength);
// Copies up to length bytes of text to dst and fills the rest of the length bytes with zeros.
void writeField (const std::string& text, void* dst, int length);

// After the first occurrence of the tag and its length field: the text from the next "{" to
// the "}" that balances it, inclusive, braces inside JSON strings not counted; empty when there
// is none or the braces never balance.
juce::String extractBracedText (const juce::MemoryBlock& block, uint32_t tag);
