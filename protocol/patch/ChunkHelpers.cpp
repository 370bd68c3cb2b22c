/*
 * Finds tagged chunks in a memory block and converts the little-endian numbers and fixed-length
 * text fields stored in such data. Both searches test positions through tagAt, one from the front
 * and one from the back. They copy nothing: the returned pointers lead into the caller's block and
 * hold only while its data stays in place. extractBracedText starts from findChunk but ignores the
 * chunk's length, so its text may run on to the end of the block.
 */
#include "protocol/patch/ChunkHelpers.h"

#include <algorithm>
#include <cstring>

uint32_t readUint32 (const void* address)
{
    const auto* b = static_cast<const uint8_t*> (address);
    // Built from single bytes, so the address needs no alignment and the host's byte order does
    // not matter.
    return (uint32_t) b[0] | ((uint32_t) b[1] << 8) | ((uint32_t) b[2] << 16) | ((uint32_t) b[3] << 24);
}

uint64_t readUint64 (const void* address)
{
    const auto* b = static_cast<const uint8_t*> (address);
    return (uint64_t) readUint32 (b) | ((uint64_t) readUint32 (b + 4) << 32);
}

void writeUint32 (uint32_t value, void* address)
{
    auto* b = static_cast<uint8_t*> (address);
    for (int i = 0; i < 4; ++i)
        b[i] = (uint8_t) (value >> (8 * i));
}

bool tagAt (const uint8_t* data, size_t size, size_t position, uint32_t tag)
{
    return position + 8 <= size && readUint32 (data + position) == tag;
}

const uint8_t* findChunk (const juce::MemoryBlock& block, int fromOffset, uint32_t tag, uint32_t& length,
                          uint32_t* dataOffset)
{
    const auto size = block.getSize();
    const auto* data = static_cast<const uint8_t*> (block.getData());
    if (data == nullptr || size < 8)
        return nullptr;

    // Steps by one byte, since a tag may start at any offset; a negative fromOffset counts as 0.
    for (size_t position = (size_t) std::max (fromOffset, 0); position + 8 <= size; ++position)
    {
        if (! tagAt (data, size, position, tag))
            continue;
        const size_t start = position + 8;
        // A stored length of 100 with 20 bytes left gives 20. Without a match, length keeps the
        // caller's value.
        length = (uint32_t) std::min<uint64_t> (readUint32 (data + position + 4), size - start);
        if (dataOffset != nullptr)
            *dataOffset = (uint32_t) start;
        return data + start;
    }
    return nullptr;
}

const uint8_t* findLastTag (const juce::MemoryBlock& block, uint32_t tag, uint32_t* lengthOffset)
{
    const auto size = block.getSize();
    const auto* data = static_cast<const uint8_t*> (block.getData());
    if (data == nullptr || size < 8)
        return nullptr;

    // The test decrements before the body runs, so the unsigned counter never indexes below zero:
    // a block of 8 bytes starts at 1 and tries position 0 alone.
    for (size_t position = size - 8 + 1; position-- > 0;)
    {
        if (tagAt (data, size, position, tag))
        {
            if (lengthOffset != nullptr)
                *lengthOffset = (uint32_t) (position + 4);
            return data + position;
        }
    }
    return nullptr;
}

std::string stringFromField (const char* chars, int maxLength)
{
    if (chars == nullptr || maxLength <= 0)
        return {};
    size_t n = 0;
    while (n < (size_t) maxLength && chars[n] != 0)
        ++n;
    return std::string (chars, n);
}

void writeField (const std::string& text, void* dst, int length)
{
    if (dst == nullptr || length <= 0)
        return;
    const auto n = std::min (text.size(), (size_t) length);
    std::memcpy (dst, text.data(), n);
    // Text that fills the field leaves no terminating zero; stringFromField copes by stopping at
    // maxLength.
    std::memset (static_cast<char*> (dst) + n, 0, (size_t) length - n);
}

juce::String extractBracedText (const juce::MemoryBlock& block, uint32_t tag)
{
    uint32_t length = 0;
    uint32_t start = 0;
    if (findChunk (block, 0, tag, length, &start) == nullptr)
        return {};

    const auto size = block.getSize();
    const auto* data = static_cast<const uint8_t*> (block.getData());
    size_t open = start;
    while (open < size && data[open] != '{')
        ++open;
    if (open == size)
        return {};

    // Braces inside JSON strings do not count: a "}" in a text must not end the object.
    int depth = 0;
    bool inString = false;
    for (size_t i = open; i < size; ++i)
    {
        if (inString)
        {
            // Skips the escaped character, so an escaped quote does not close the string.
            if (data[i] == '\\')
                ++i;
            else if (data[i] == '"')
                inString = false;
        }
        else if (data[i] == '"')
            inString = true;
        else if (data[i] == '{')
            ++depth;
        else if (data[i] == '}' && --depth == 0)
        {
            const auto* text = reinterpret_cast<const char*> (data + open);
            const auto n = i + 1 - open;
            if (juce::CharPointer_UTF8::isValidString (text, (int) n))
                return juce::String::fromUTF8 (text, (int) n);
            // Not UTF-8: one character per byte rather than a broken string.
            juce::String bytes;
            // Each byte becomes the character of the same number, so 0x83 turns into U+0083.
            for (size_t k = 0; k < n; ++k)
                bytes += (juce::juce_wchar) (uint8_t) text[k];
            return bytes;
        }
    }
    return {};
}
