/*
 * Reads and writes the effect id inside a record, and collects the used records of an effect-list
 * file. The parser goes from a section marker to its first record, steps through the records in
 * 26-byte strides up to the end byte, and looks for the next marker from there.
 */
#include "controller/effects/DeviceEffectListEntry.h"

#include "controller/effects/EffectListFile.h"

uint32_t DeviceEffectListEntry::effectId() const
{
    // Lowest byte first: 34 12 00 05 reads as 0x05001234.
    return (uint32_t) bytes[idByte] | ((uint32_t) bytes[idByte + 1] << 8) | ((uint32_t) bytes[idByte + 2] << 16)
           | ((uint32_t) bytes[idByte + 3] << 24);
}

void DeviceEffectListEntry::setEffectId (uint32_t id)
{
    for (size_t i = 0; i < 4; ++i)
        bytes[idByte + i] = (uint8_t) (id >> (8 * i));
}

std::vector<DeviceEffectListEntry> parseEffectListFile (const juce::MemoryBlock& file)
{
    const EffectListFile list (file);
    const auto* data = list.data();
    const int64_t size = (int64_t) list.size();
    std::vector<DeviceEffectListEntry> records;

    // Copies without a bounds check, so the caller must have made sure that a whole record lies at
    // this offset.
    auto take = [&] (int64_t at) {
        DeviceEffectListEntry entry;
        std::copy (data + at, data + at + (int64_t) DeviceEffectListEntry::size, entry.bytes.begin());
        if (entry.effectId() != 0 && ! entry.isFreeSlot())
            records.push_back (entry);
    };

    int64_t position = 0;
    // The sizes are signed, so a file shorter than a marker ends the loop at once instead of
    // wrapping around.
    while (position < size - 3)
    {
        const auto marker = list.findSectionMarker ((size_t) position);
        if (marker < 0)
            break;
        position = list.firstRecordOffset ((size_t) marker);
        // An empty section ends at once: its end marker is no record.
        if (size - position >= (int64_t) DeviceEffectListEntry::size && data[position] != EffectListFile::endByte)
        {
            take (position);
            position += (int64_t) DeviceEffectListEntry::size;
            while (size - position > (int64_t) DeviceEffectListEntry::size && data[position] != EffectListFile::endByte)
            {
                take (position);
                position += (int64_t) DeviceEffectListEntry::size;
            }
        }
        if (position >= size)
            break;
    }
    return records;
}
