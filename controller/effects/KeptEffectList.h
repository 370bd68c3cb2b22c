#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// The device's effect list as the device last confirmed it, kept on disk per model so that a
// list the device lost can be given back, also after the program restarts. The file is the
// list behind a 16-byte header: "SWFL", the format (1), the list's length and its CRC-32 (each
// little-endian uint32). A file that does not match its header is damage and is not used.
class KeptEffectList
{
public:
    // Far above any list a device holds (26 bytes per module).
    static constexpr size_t listLimit = size_t (1) << 20;
    static constexpr size_t headerSize = 16;

    static juce::MemoryBlock encode (const juce::MemoryBlock& list);
    // The list the file holds; none, with why set, when the file is damaged.
    static std::optional<juce::MemoryBlock> decode (const juce::MemoryBlock& file, std::string& why);

    // "EffectLists/FLST_SEQ_<model id in hex>.kept" in the application data folder.
    static juce::File fileFor (uint32_t modelId);
    // Through the checked writer; false (logged) when the old file had to stay.
    static bool save (uint32_t modelId, const juce::MemoryBlock& list);
    // None when there is no kept file, or it is damaged or unreadable (logged).
    static std::optional<juce::MemoryBlock> load (uint32_t modelId);
};
