#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace strumwell::test
{
// Writes device effect-list files the way the device keeps them: per category, 22 zero bytes,
// ">>>\0", the category (32-bit little-endian), zero padding, 26-byte records, "<<<\0".
class EffectListBuilder
{
public:
    struct Record
    {
        std::string fileName; // at most 13 bytes are written
        std::string version;  // at most 4 bytes are written
        uint32_t id = 0;
        uint8_t installed = 1;
        bool favorite = false;
        std::array<uint8_t, 3> reserved {};
    };

    // Ends the section before (if any) and starts one.
    EffectListBuilder& section (uint32_t category, size_t padding = 18);
    EffectListBuilder& record (const Record& record);
    // A free slot as the controller writes it into a new section: 0xFF bytes, the id most
    // significant byte first.
    EffectListBuilder& freeSlot (uint32_t id);
    EffectListBuilder& bytes (const std::vector<uint8_t>& raw);
    // Ends the open section.
    EffectListBuilder& end();

    // The file: the open section is ended first unless open is true (a file cut short).
    juce::MemoryBlock build (bool leaveOpen = false) const;
    std::vector<uint8_t> buildBytes (bool leaveOpen = false) const;

    static std::vector<uint8_t> recordBytes (const Record& record);

private:
    std::vector<uint8_t> data;
    bool open = false;
};
} // namespace strumwell::test
