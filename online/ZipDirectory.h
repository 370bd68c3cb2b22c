#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>
#include <vector>

// The central directory of a zip archive, read the way juce::ZipFile finds it, for what
// juce::ZipFile does not expose: each entry's stored CRC-32.
class ZipDirectory
{
public:
    struct Entry
    {
        std::vector<uint8_t> name; // the stored bytes
        uint32_t crc = 0;
        uint32_t compressedSize = 0;
        uint32_t uncompressedSize = 0;
    };

    // The entries in directory order, up to a record that is cut off; nothing when there is no
    // end record.
    static std::optional<std::vector<Entry>> read (juce::InputStream& in);
    static std::optional<std::vector<Entry>> read (const juce::File& archive);

    // zlib's CRC-32 of bytes, continuing from crc (0 to start).
    static uint32_t updateCrc (uint32_t crc, const void* bytes, size_t n);
};
