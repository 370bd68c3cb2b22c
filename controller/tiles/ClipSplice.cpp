/*
 * Builds a new patch block in which a clip's effect units sit at a chosen slot. insertionSlot
 * turns a unit index into that slot, and check names the reason why a clip and a patch do not fit.
 * splice works on a copy, so the patch stays unchanged and the output is set on success alone. It
 * inserts records, rewrites the lengths and slot count, inserts the ids, and last moves and marks
 * the slot-mask words.
 */
#include "controller/tiles/ClipSplice.h"

#include "protocol/patch/BitFields.h"
#include "protocol/patch/PatchBlock.h"
#include "protocol/support/Constants.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace
{
constexpr uint32_t category26Base = 0x1A000010;

struct Located
{
    size_t dataOffset = 0;
    size_t length = 0;
};

bool locate (const juce::MemoryBlock& block, uint32_t tag, Located& where)
{
    return locatePatchChunk (block, tag, where.dataOffset, where.length);
}

int generationOf (const DevicePatch& patch)
{
    return highestSetBit (patch.capabilities.generationBits);
}

// This tag and the widths from wordWidths branch on the same test and must stay a pair: reading
// one chunk with the other's widths would scramble the words.
uint32_t wordsTag (const DevicePatch& patch)
{
    return generationOf (patch) > 0 ? PatchBlock::prm2Tag : PatchBlock::pprmTag;
}

const std::vector<int>& wordWidths (const DevicePatch& patch)
{
    return generationOf (patch) > 0 ? prm2FieldWidths : pprmFieldWidths;
}

// The size comes from the patch's own table: 1000 bytes over 10 slots give 100. With no slots
// there is nothing to divide by, so the constant is used.
size_t recordSizeOf (const DevicePatch& patch, const Located& table)
{
    return patch.slotCount == 0 ? PatchBlock::edtbRecordSize : table.length / patch.slotCount;
}

// Bits from the slot up move up by `shift`; a shift of 32 or more clears them.
uint32_t shifted (uint32_t word, unsigned slot, unsigned shift)
{
    // For word 1101 (binary), slot 2 and shift 1 the low part 01 stays, 1100 becomes 11000, and
    // the result is 11001 with bit 2 free. A slot of 32 or more leaves the word as it is. Both
    // limits are tested because C++ does not define shifting a 32-bit value by 32.
    const uint32_t low = slot >= 32 ? 0xFFFFFFFFu : (1u << slot) - 1u;
    const uint32_t high = (word & ~low);
    return (word & low) | (shift >= 32 ? 0u : high << shift);
}

bool bitOf (uint32_t mask, uint32_t bit)
{
    return bit < 32 && ((mask >> bit) & 1u) != 0;
}

// The slot bits of the inserted effects, by their categories' rules.
void markInserted (std::array<uint32_t, DevicePatch::numPatchWords>& words, const std::vector<uint32_t>& ids,
                   unsigned slot, bool laterGeneration)
{
    for (size_t k = 0; k < ids.size(); ++k)
    {
        const uint32_t id = ids[k];
        if (id == 1 || slot + k >= 32)
            continue;
        const uint32_t bit = 1u << (slot + k);
        const uint32_t category = id >> 24;
        if (category == 11)
        {
            // Word 3 takes an effect only when empty, later ones go to word 4: two at slots 5 and
            // 6 give word 3 = 0x20, and word 4 gains 0x40.
            if (words[3] == 0)
                words[3] = bit;
            else
                words[4] |= bit;
        }
        else if (category == 30)
            words[6] |= bit;
        else if (category == 31)
            words[5] |= bit;

        if (! laterGeneration)
            continue;
        // A nonzero word 18 is replaced, not added to, so it ends with the single bit of the last
        // such effect inserted; zero stays zero.
        if (category == 4 && words[18] != 0)
            words[18] = bit;
        if (category == 26)
        {
            // Wrapped values fail the bounds tested before each mask. Id 0x1A000012 gives o = 2
            // and marks words 14 to 17; 0x1A000013 gives o = 3 and marks word 14 alone.
            const uint32_t o = id - category26Base; // unsigned: o - 1 wraps for o = 0
            if (o <= 19 && bitOf (0x9002D, o))
                words[14] |= bit;
            if (o - 1 < 5 && bitOf (0x1B, o - 1))
                words[15] |= bit;
            if (o % 2 == 0 && o / 2 < 12 && bitOf (0x91B, o / 2))
                words[16] |= bit;
            if (o - 1 < 8 && bitOf (0xC3, o - 1))
                words[17] |= bit;
        }
    }
}

// Packs the words into the chunk's first bytes (at most `limit`), within its length; bits of a
// last byte the fields only partly cover keep their old values.
void storeWords (uint8_t* chunk, size_t length, const std::array<uint32_t, DevicePatch::numPatchWords>& words,
                 const std::vector<int>& widths, size_t limit)
{
    std::array<uint8_t, 40> packed {};
    packBitFields (packed.data(), words.data(), (unsigned) widths.size(), widths);
    int bits = 0;
    for (int width : widths)
        bits += width;
    const size_t covered = (size_t) (bits + 7) / 8;
    const size_t count = std::min ({ covered, limit, length });
    for (size_t i = 0; i < count; ++i)
    {
        uint8_t keep = 0;
        // With 205 bits the fields cover 26 bytes and use 5 bits of the last, so keep is 0xE0 and
        // its upper three bits survive.
        if (i == covered - 1 && bits % 8 != 0)
            keep = (uint8_t) (0xFF << (bits % 8));
        chunk[i] = (uint8_t) ((packed[i] & ~keep) | (chunk[i] & keep));
    }
}
} // namespace

unsigned ClipSplice::insertionSlot (const DevicePatch& patch, unsigned unit)
{
    // The number of units that stay in front of the insertion; 255 wraps to 0 and so means before
    // the first. For unit 1, a two-slot unit 0 and a one-slot unit 1 give slot 3.
    const unsigned kept = (unit + 1) % 256;
    unsigned slot = 0;
    for (size_t i = 0; i < kept && i < patch.unitParams.size(); ++i)
        slot += patch.unitParams[i].spansNextSlot ? 2u : 1u;
    return std::min<unsigned> (slot, patch.slotCount);
}

std::string ClipSplice::check (const DevicePatch& patch, const ClipData& clip)
{
    if (clip.unitBlocks.empty())
        return "the clip has no units";
    if (clip.unitBlocks.size() != clip.effectIds.size())
        return "the clip's records and ids differ in number";
    if (patch.rawBlock == nullptr)
        return "the patch has no block";
    if (generationOf (patch) > 1)
        return "the patch's generation has no slot-mask words";
    const auto& block = *patch.rawBlock;
    Located table, words;
    if (! locate (block, PatchBlock::effectTableTag, table))
        return "the patch has no effect table";
    if (! locate (block, wordsTag (patch), words))
        return "the patch has no slot-mask words";
    if ((uint64_t) patch.slotCount * recordSizeOf (patch, table) > table.length)
        return "the patch's effect table is shorter than its slots";
    const size_t recordSize = recordSizeOf (patch, table);
    for (const auto& record : clip.unitBlocks)
        if (record.getSize() != recordSize)
            return "the clip's records are not the patch's record size";
    return {};
}

uint64_t ClipSplice::grownLength (const DevicePatch& patch, const ClipData& clip)
{
    uint64_t length = patch.rawBlock != nullptr ? patch.rawBlock->getSize() : 0;
    for (const auto& record : clip.unitBlocks)
        length += record.getSize();
    // Each id takes 4 bytes, and the rewritten fields keep their size: two 100-byte records with
    // their ids grow the block by 208.
    return length + 4 * (uint64_t) clip.effectIds.size();
}

bool ClipSplice::splice (const DevicePatch& patch, const ClipData& clip, unsigned slot, juce::MemoryBlock& out,
                         std::string& reason)
{
    reason = check (patch, clip);
    if (! reason.empty())
        return false;
    if (slot > patch.slotCount)
    {
        reason = "the slot lies past the patch's slots";
        return false;
    }

    juce::MemoryBlock block (*patch.rawBlock);
    Located table;
    locate (block, PatchBlock::effectTableTag, table);
    const size_t recordSize = recordSizeOf (patch, table);
    const size_t n = clip.unitBlocks.size();
    const size_t m = clip.effectIds.size();

    // The records first: they lie behind the id list, whose growth moves them afterwards.
    juce::MemoryBlock records;
    for (const auto& record : clip.unitBlocks)
        records.append (record.getData(), record.getSize());
    block.insert (records.getData(), records.getSize(), table.dataOffset + (size_t) slot * recordSize);

    auto* bytes = static_cast<uint8_t*> (block.getData());
    // The chunk's length field lies in the 4 bytes before its data. Ten 100-byte slots plus two
    // give table length 1200, a total 208 larger and slot count 12.
    writeUint32 ((uint32_t) (table.length + n * recordSize), bytes + table.dataOffset - 4);
    writeUint32 ((uint32_t) (readUint32 (bytes + PatchBlock::totalLengthOffset) + n * recordSize + 4 * m),
                 bytes + PatchBlock::totalLengthOffset);
    writeUint32 (patch.slotCount + (uint32_t) m, bytes + PatchBlock::slotCountOffset);

    juce::MemoryBlock ids;
    for (auto id : clip.effectIds)
    {
        uint8_t idBytes[4];
        writeUint32 (id, idBytes);
        ids.append (idBytes, sizeof (idBytes));
    }
    block.insert (ids.getData(), ids.getSize(), PatchBlock::slotIdsOffset + 4 * (size_t) slot);

    // The words as the block holds them, moved past the inserted slots.
    Located wordChunk;
    // Located again, and bytes fetched again below, because the insertions may have moved both the
    // chunk and the memory.
    if (! locate (block, wordsTag (patch), wordChunk))
    {
        reason = "the slot-mask words were lost";
        return false;
    }
    bytes = static_cast<uint8_t*> (block.getData());
    const auto& widths = wordWidths (patch);
    std::array<uint32_t, DevicePatch::numPatchWords> words {};
    const auto read = readBitFields (bytes + wordChunk.dataOffset, wordChunk.length, widths);
    std::copy (read.begin(), read.begin() + (long) std::min (read.size(), words.size()), words.begin());

    const bool later = generationOf (patch) > 0;
    // Below 32 ids both groups shift by m. At 32, m % 32 gives no shift, while words 14 to 17 get
    // the full m and lose their bits from the slot up.
    for (size_t w : { 0u, 1u, 2u, 3u, 4u, 5u, 6u })
        words[w] = shifted (words[w], slot, (unsigned) (m % 32));
    if (later)
    {
        for (size_t w : { 14u, 15u, 16u, 17u })
            words[w] = shifted (words[w], slot, (unsigned) m);
        words[18] = shifted (words[18], slot, (unsigned) (m % 32));
    }
    // Must follow the shifts, or the new bits would be moved as well.
    markInserted (words, clip.effectIds, slot, later);
    // Words 0 to 21 lie in the first 26 bytes: every word changed here, none cut.
    storeWords (bytes + wordChunk.dataOffset, wordChunk.length, words, widths, later ? 26 : 40);

    out = std::move (block);
    return true;
}
