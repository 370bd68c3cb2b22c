#pragma once

#include "protocol/link/SysExMessage.h"

#include <juce_core/juce_core.h>

#include <cstdint>

// The patch block inside a patch-data or edit-buffer message: packed 8-to-7 from a cursor up to
// the message's last five bytes, which carry the CRC-32 of the raw block in 7-bit groups.
class PatchDataMessage
{
public:
    static constexpr uint32_t crcGroups = 5;

    struct Block
    {
        juce::MemoryBlock raw;
        bool present = false;    // there were packed bytes before the CRC
        bool crcMatches = false;
        uint32_t sentCrc = 0;
        uint32_t computedCrc = 0;
    };

    // Where a patch-data message says its block belongs, and the length it states.
    struct Location
    {
        unsigned bank = 0;
        unsigned row = 0;
        unsigned column = 0;
        unsigned length = 0;
    };

    // Reads the four 14-bit numbers at the cursor and moves past them; throws when they are not there.
    static Location readLocation (const SysExMessage& message, uint32_t& cursor);
    // Unpacks the block between the cursor and the CRC; never reads outside the message.
    static Block readBlock (const SysExMessage& message, uint32_t cursor);
};
