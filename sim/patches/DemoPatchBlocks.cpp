/*
 * Composes patch blocks byte by byte for the simulated patch memory. A block is a fixed header
 * with the name, the slot ids, a comment chunk and a chunk of bit-packed effect records, one per
 * slot. The set of demonstration patches cycles through eight names and four slot patterns, so the
 * same count gives the same blocks.
 */
#include "sim/patches/DemoPatchBlocks.h"

#include <array>
#include <string>

namespace
{
// The widths of an effect-table record's fields: on, id, then its 19 values.
constexpr std::array<int, 21> recordWidths { 1, 29, 12, 12, 12, 12, 12, 8, 8, 8, 12, 8, 8, 8, 12, 8, 8, 8, 1, 1, 1 };
// The widths add up to 189 bits, which need 24 bytes with 3 bits spare. Widening a field beyond
// that must raise this too, or packRecord writes past its buffer.
constexpr size_t recordBytes = 24;

// secondSlot is no effect of its own: it marks the slot taken by the second half of the effect
// before it, here chorus. An id of 0 is an empty slot.
constexpr uint32_t delay = 0x05000010, chorus = 0x04000020, secondSlot = 1;
// The compressor of the models' lists, which the device does not hold: its patch shows it missing.
constexpr uint32_t absent = 0x01000005;

void put32 (std::vector<uint8_t>& out, uint32_t value)
{
    // Lowest byte first: 0x05000010 becomes 10 00 00 05.
    for (int i = 0; i < 4; ++i)
        out.push_back ((uint8_t) (value >> (8 * i)));
}

void chunk (std::vector<uint8_t>& out, const char* tag, const std::vector<uint8_t>& data)
{
    out.insert (out.end(), tag, tag + 4);
    // The size counts the data only, not the 8 bytes of tag and size.
    put32 (out, (uint32_t) data.size());
    out.insert (out.end(), data.begin(), data.end());
}

// Fields packed from the lowest bit of the first byte upwards.
std::vector<uint8_t> packRecord (bool on, uint32_t id, uint32_t seed)
{
    std::vector<uint8_t> bytes (recordBytes, 0);
    size_t position = 0;
    for (size_t k = 0; k < recordWidths.size(); ++k)
    {
        const int width = recordWidths[k];
        // The made-up values are 0 to 7 and differ from slot to slot through the seed. The one-bit
        // fields keep just the lowest bit: seed 0 gives field 18 the value 2, stored as 0.
        uint32_t value = k == 0 ? (on ? 1u : 0u) : k == 1 ? id : (seed + (uint32_t) k) % 8;
        // The position runs on across fields, so they cross byte borders. With on set and id
        // 0x05000010, id bit 4 lands on position 5 and the first byte is 0x21.
        for (int b = 0; b < width; ++b, ++position)
            if ((value >> b) & 1u)
                bytes[position / 8] |= (uint8_t) (1u << (position % 8));
    }
    return bytes;
}
} // namespace

std::vector<uint8_t> DemoPatchBlocks::block (const char* name, const std::vector<uint32_t>& slotIds)
{
    std::vector<uint8_t> out { 'P', 'T', 'C', 'F' };
    put32 (out, 0); // total length, set below
    put32 (out, 1); // generation bits
    put32 (out, (uint32_t) slotIds.size());
    put32 (out, 0); // feature mask, both halves
    put32 (out, 0);
    out.push_back (0);
    out.push_back (0);
    std::string padded (name);
    // Pads a short name and also cuts a longer one, which keeps the slot ids at offset 36.
    padded.resize (10, ' ');
    out.insert (out.end(), padded.begin(), padded.end());
    for (const auto id : slotIds)
        put32 (out, id);

    std::vector<uint8_t> comment { 'D', 'e', 'm', 'o', ' ', 'p', 'a', 't', 'c', 'h' };
    comment.resize (12, 0);
    chunk (out, "TXE1", comment);
    std::vector<uint8_t> table;
    for (size_t i = 0; i < slotIds.size(); ++i)
    {
        // Empty slots (0) and second halves (1) are stored as off; real effects are on.
        const auto record = packRecord (slotIds[i] > secondSlot, slotIds[i], (uint32_t) i);
        table.insert (table.end(), record.begin(), record.end());
    }
    chunk (out, "EDTB", table);

    // Known only now that both chunks are in. Four slots give 36 + 16 + 20 + 104 = 176 bytes, so
    // offset 4 gets B0 00 00 00.
    const auto total = (uint32_t) out.size();
    for (size_t i = 0; i < 4; ++i)
        out[4 + i] = (uint8_t) (total >> (8 * i));
    return out;
}

std::vector<std::vector<uint8_t>> DemoPatchBlocks::make (uint16_t count)
{
    static const char* const names[] = { "Clean", "Crunch", "Lead", "Ambient", "Slapback", "Shimmer", "Rhythm", "Solo" };
    std::vector<std::vector<uint8_t>> blocks;
    for (uint16_t i = 0; i < count; ++i)
    {
        // Block 8 is "Clean 2" and block 12 "Slapback 2", which just fills the ten characters.
        const std::string name = std::string (names[i % 8]) + (i >= 8 ? " " + std::to_string (i / 8 + 1) : "");
        std::vector<uint32_t> slots;
        switch (i % 4)
        {
            case 0: slots = { delay, chorus, secondSlot, 0 }; break;
            case 1: slots = { chorus, secondSlot, delay }; break;
            case 2: slots = { delay, 0, delay }; break;
            default: slots = { 0, 0, chorus, secondSlot, delay }; break;
        }
        // These indexes fall on the pattern of case 1, so the missing effect replaces the delay at
        // the end and leaves the chorus pair whole.
        if (i % 8 == 5)
            slots.back() = absent;
        blocks.push_back (block (name.c_str(), slots));
    }
    return blocks;
}
