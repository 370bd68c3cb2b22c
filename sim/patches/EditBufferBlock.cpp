/*
 * Parses a raw patch block into a header, slot ids, tagged chunks and one 24-byte record per slot,
 * lets callers edit these parts, and writes them back as a block. read must have returned true
 * before edits or write make sense. slotIds and records run in parallel, so an edit of the slot
 * order changes both and then rebuilds the EDTB chunk, from which write takes the records. Record
 * fields and parameter words are packed bit by bit, and the width tables fix their positions.
 */
#include "sim/patches/EditBufferBlock.h"

#include <algorithm>

namespace
{
constexpr size_t slotCountAt = 12, nameAt = 26, nameLength = 10, slotIdsAt = 36, minimumChunkStart = 40;
constexpr size_t recordBytes = 24;
// Widths in bits, in field order. They add up to 189, which fits the 192 bits of a record.
// Changing one width moves the fields after it, and none may exceed 32, the size of the value they
// are read into.
const std::vector<int> recordWidths { 1, 29, 12, 12, 12, 12, 12, 8, 8, 8, 12, 8, 8, 8, 12, 8, 8, 8, 1, 1, 1 };
const std::vector<int> firstWordWidths { 9, 9, 9, 9, 9, 9, 9, 7, 4, 4, 4, 4 };
const std::vector<int> secondWordWidths { 11, 11, 11, 11, 11, 11, 11, 8, 4, 4, 4, 4, 4,
                                          12, 11, 11, 11, 11, 11, 22, 5, 5, 8, 8, 8, 28 };

// Lowest byte first. Bytes past the end count as 0.
uint32_t get32 (const std::vector<uint8_t>& b, size_t at)
{
    uint32_t v = 0;
    for (size_t i = 0; i < 4 && at + i < b.size(); ++i)
        v |= (uint32_t) b[at + i] << (8 * i);
    return v;
}

void put32 (std::vector<uint8_t>& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back ((uint8_t) (v >> (8 * i)));
}

// Overwrites four bytes without a bounds check; write relies on the 36-byte header that read
// stored.
void set32 (std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (size_t i = 0; i < 4; ++i)
        b[at + i] = (uint8_t) (v >> (8 * i));
}

// Bit by bit, lowest bit of the first byte first.
size_t positionOf (const std::vector<int>& widths, unsigned field)
{
    // Field 2 of a record starts at bit 1 + 29 = 30, which is bit 6 of byte 3.
    size_t position = 0;
    for (unsigned k = 0; k < field && k < widths.size(); ++k)
        position += (size_t) widths[k];
    return position;
}

uint32_t readField (const std::vector<uint8_t>& bytes, const std::vector<int>& widths, unsigned field)
{
    if (field >= widths.size())
        return 0;
    const auto start = positionOf (widths, field);
    uint32_t value = 0;
    for (int bit = 0; bit < widths[field]; ++bit)
    {
        // Bits beyond the end of the data read as 0.
        const auto p = start + (size_t) bit;
        if (p / 8 < bytes.size() && ((bytes[p / 8] >> (p % 8)) & 1) != 0)
            value |= 1u << bit;
    }
    return value;
}

bool writeField (std::vector<uint8_t>& bytes, const std::vector<int>& widths, unsigned field, uint32_t value)
{
    if (field >= widths.size())
        return false;
    const auto start = positionOf (widths, field);
    // Value bits above the field's width are dropped, and neighbouring fields in the same byte
    // keep theirs.
    for (int bit = 0; bit < widths[field]; ++bit)
    {
        const auto p = start + (size_t) bit;
        if (p / 8 >= bytes.size())
            return false;
        const auto mask = (uint8_t) (1u << (p % 8));
        bytes[p / 8] = (uint8_t) (((value >> bit) & 1u) != 0 ? (bytes[p / 8] | mask) : (bytes[p / 8] & ~mask));
    }
    return true;
}
} // namespace

bool EditBufferBlock::read (const std::vector<uint8_t>& raw)
{
    if (raw.size() < minimumChunkStart || std::string (raw.begin(), raw.begin() + 4) != "PTCF")
        return false;
    // The stated length is capped at the real size, so the later checks against total also keep
    // reads inside raw.
    const auto total = std::min<size_t> (get32 (raw, 4), raw.size());
    const auto count = get32 (raw, slotCountAt);
    // With 10 slots the ids end at 36 + 4 * 10 = 76.
    const auto idsEnd = slotIdsAt + 4 * (size_t) count;
    if (count > 64 || idsEnd > total)
        return false;

    header.assign (raw.begin(), raw.begin() + (long) slotIdsAt);
    slotIds.clear();
    for (size_t i = 0; i < count; ++i)
        slotIds.push_back (get32 (raw, slotIdsAt + 4 * i));
    chunks.clear();
    // Chunks never start before byte 40, so a block without slots skips four bytes; write pads the
    // same gap. Fewer than 8 bytes left cannot hold a tag and a length, which ends the loop.
    for (size_t at = std::max (minimumChunkStart, idsEnd); at + 8 <= total;)
    {
        Chunk chunk;
        chunk.tag.assign (raw.begin() + (long) at, raw.begin() + (long) at + 4);
        const auto length = get32 (raw, at + 4);
        // A chunk that runs past total rejects the whole block. The parts read so far stay in the
        // object.
        if (at + 8 + length > total)
            return false;
        chunk.data.assign (raw.begin() + (long) at + 8, raw.begin() + (long) (at + 8 + length));
        chunks.push_back (std::move (chunk));
        at += 8 + length;
    }
    // Each slot gets a record even when the EDTB chunk is missing or short; what it does not cover
    // stays zero.
    records.assign (slotIds.size(), std::vector<uint8_t> (recordBytes, 0));
    if (const auto* table = find ("EDTB"))
        for (size_t s = 0; s < records.size(); ++s)
            for (size_t i = 0; i < recordBytes && s * recordBytes + i < table->data.size(); ++i)
                records[s][i] = table->data[s * recordBytes + i];
    return true;
}

std::vector<uint8_t> EditBufferBlock::write (size_t length) const
{
    auto out = header;
    // Count and total length are computed afresh, since inserted or deleted slots make the
    // header's values stale.
    set32 (out, slotCountAt, (uint32_t) slotIds.size());
    for (auto id : slotIds)
        put32 (out, id);
    while (out.size() < minimumChunkStart)
        out.push_back (0);
    for (const auto& chunk : chunks)
    {
        out.insert (out.end(), chunk.tag.begin(), chunk.tag.end());
        put32 (out, (uint32_t) chunk.data.size());
        out.insert (out.end(), chunk.data.begin(), chunk.data.end());
    }
    // Set before the padding, so the stated length ends with the last chunk.
    set32 (out, 4, (uint32_t) out.size());
    // Pads up to length but never cuts: a longer block comes back whole.
    out.resize (std::max (length, out.size()), 0);
    return out;
}

EditBufferBlock::Chunk* EditBufferBlock::find (const std::string& tag)
{
    for (auto& chunk : chunks)
        if (chunk.tag == tag)
            return &chunk;
    return nullptr;
}

const EditBufferBlock::Chunk* EditBufferBlock::find (const std::string& tag) const
{
    for (const auto& chunk : chunks)
        if (chunk.tag == tag)
            return &chunk;
    return nullptr;
}

void EditBufferBlock::setNameCharacter (unsigned index, uint8_t character)
{
    if (index < nameLength && nameAt + index < header.size())
        header[nameAt + index] = character;
}

bool EditBufferBlock::setRecordField (unsigned slot, unsigned field, uint32_t value)
{
    if (slot >= records.size() || ! writeField (records[slot], recordWidths, field, value))
        return false;
    // Field 1 is the slot's id, which slotIds holds as well. Both must change together, as
    // unitSpan and write read slotIds.
    if (field == 1)
        slotIds[slot] = value;
    rebuildTable();
    return true;
}

uint32_t EditBufferBlock::getRecordField (unsigned slot, unsigned field) const
{
    return slot < records.size() ? readField (records[slot], recordWidths, field) : 0;
}

std::vector<int> EditBufferBlock::wordWidths() const
{
    return find ("PRM2") != nullptr ? secondWordWidths : firstWordWidths;
}

bool EditBufferBlock::setWord (unsigned word, uint32_t value)
{
    // PRM2 wins over PPRM when both are present. wordWidths makes the same choice, so the data and
    // the width table match.
    auto* words = find ("PRM2");
    if (words == nullptr)
        words = find ("PPRM");
    return words != nullptr && writeField (words->data, wordWidths(), word, value);
}

uint32_t EditBufferBlock::getWord (unsigned word) const
{
    const auto* words = find ("PRM2");
    if (words == nullptr)
        words = find ("PPRM");
    return words != nullptr ? readField (words->data, wordWidths(), word) : 0;
}

// A unit covers its own slot and the following slots with id 1: for ids 50, 1, 1, 70 the span at
// slot 0 is 3.
unsigned EditBufferBlock::unitSpan (unsigned slot) const
{
    unsigned span = 1;
    while (slot + span < slotIds.size() && slotIds[slot + span] == 1)
        ++span;
    return span;
}

void EditBufferBlock::rebuildTable()
{
    // A block that came without an EDTB chunk gets none added.
    if (auto* table = find ("EDTB"))
    {
        table->data.clear();
        for (const auto& record : records)
            table->data.insert (table->data.end(), record.begin(), record.end());
    }
}

bool EditBufferBlock::insertSlot (unsigned slot)
{
    if (slot > slotIds.size())
        return false;
    // A slot equal to the size appends at the end. The new slot has id 0 and a zeroed record.
    slotIds.insert (slotIds.begin() + slot, 0u);
    records.insert (records.begin() + slot, std::vector<uint8_t> (recordBytes, 0));
    rebuildTable();
    return true;
}

bool EditBufferBlock::deleteUnit (unsigned slot)
{
    if (slot >= slotIds.size())
        return false;
    // The whole span goes, so no slot with id 1 is left behind without its unit. The slot count
    // shrinks by the span.
    const auto span = unitSpan (slot);
    slotIds.erase (slotIds.begin() + slot, slotIds.begin() + slot + span);
    records.erase (records.begin() + slot, records.begin() + slot + span);
    rebuildTable();
    return true;
}

bool EditBufferBlock::moveUnit (unsigned from, unsigned to)
{
    if (from >= slotIds.size() || to > slotIds.size())
        return false;
    const auto span = unitSpan (from);
    if (to >= from && to < from + span)
        return true; // onto itself
    // In list terms: the unit takes the place of the unit the to-slot lies in, the units between
    // shift by one; the slot past the last unit means the end.
    unsigned at = (unsigned) slotIds.size() - span;
    if (to < slotIds.size())
    {
        unsigned start = to;
        while (start > 0 && slotIds[start] == 1)
            --start;
        // The index is meant for the list after the unit is taken out, so a move to the right
        // subtracts its span. For ids 5, 6, 1, 7, moving slot 0 to 2 finds start 1 and gives 1 + 2
        // - 1 = 2, so the result is 6, 1, 5, 7.
        at = start < from ? start : start + unitSpan (start) - span;
    }
    // The unit is copied out first because the erase below destroys its entries.
    std::vector<uint32_t> ids (slotIds.begin() + from, slotIds.begin() + from + span);
    std::vector<std::vector<uint8_t>> moved (records.begin() + from, records.begin() + from + span);
    slotIds.erase (slotIds.begin() + from, slotIds.begin() + from + span);
    records.erase (records.begin() + from, records.begin() + from + span);
    slotIds.insert (slotIds.begin() + at, ids.begin(), ids.end());
    records.insert (records.begin() + at, moved.begin(), moved.end());
    rebuildTable();
    return true;
}
