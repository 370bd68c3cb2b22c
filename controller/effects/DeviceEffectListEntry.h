#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// One 26-byte record of the device's effect-list file: the module's device file name (13 bytes),
// its version text (4), the favourite and installed bytes, the little-endian effect id and three
// bytes nobody here reads.
struct DeviceEffectListEntry
{
    static constexpr size_t size = 26;
    static constexpr size_t favoriteByte = 17;
    static constexpr size_t installedByte = 18;
    static constexpr size_t idByte = 19;
    static constexpr size_t reservedByte = 23;
    static constexpr uint8_t freeSlot = 0xFF;

    std::array<uint8_t, size> bytes {};

    uint32_t effectId() const;
    void setEffectId (uint32_t id);
    bool favorite() const { return bytes[favoriteByte] != 0; }
    uint8_t installed() const { return bytes[installedByte]; }
    bool isFreeSlot() const { return bytes[0] == freeSlot; }
};

// The records of an effect-list file, in file order, without empty records (id 0) and free
// slots (first byte 0xFF). Bytes outside the sections are not looked at; a record cut off by the
// end of the file is not read.
std::vector<DeviceEffectListEntry> parseEffectListFile (const juce::MemoryBlock& file);
