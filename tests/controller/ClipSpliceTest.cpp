/*
 * Exercises ClipSplice on patches built in memory, with no controller or device. patchOf and
 * clipOf build the inputs, splice writes the enlarged patch to a separate block, and parsing that
 * block again shows whether ids, effect records, lengths and patch words still agree. Patch units
 * carry the low byte of their id as first parameter and clip units carry 0x5A, so a record's
 * origin can be read from the result. insertionSlot turns a unit index into the slot that splice
 * expects.
 */
#include "controller/tiles/ClipSplice.h"
#include "protocol/patch/ChunkHelpers.h"
#include "protocol/patch/PatchBlock.h"
#include "support/PatchBlockBuilder.h"

#include <gtest/gtest.h>

using strumwell::test::EdtbRecord;
using strumwell::test::PatchBlockBuilder;

namespace
{
EdtbRecord unit (uint32_t id, uint32_t first = 0)
{
    EdtbRecord r { true, id, {} };
    r.params[0] = first;
    return r;
}

// An empty wordsTag leaves out the words chunk, which one of the refusal cases needs.
DevicePatch patchOf (const std::string& wordsTag, uint32_t generation, const std::vector<uint32_t>& ids,
                     const std::vector<uint32_t>& words)
{
    std::vector<EdtbRecord> records;
    for (auto id : ids)
        records.push_back (unit (id, id & 0xFF));
    auto builder = PatchBlockBuilder().generation (generation).name ("Splice").slots (ids).text ("TXE1", "x").text ("TXJ1", "x");
    builder.effectTable (records);
    if (! wordsTag.empty())
        builder.patchWords (wordsTag, words);
    DevicePatch patch;
    // A fatal assertion works only in a function returning void, so a failed parse is recorded
    // here and the patch is returned anyway.
    EXPECT_TRUE (parsePatch (builder.build(), patch));
    return patch;
}

ClipData clipOf (const std::vector<uint32_t>& ids)
{
    ClipData clip;
    for (auto id : ids)
    {
        const auto bytes = PatchBlockBuilder::packRecord (unit (id, 0x5A));
        clip.unitBlocks.emplace_back (bytes.data(), bytes.size());
        clip.effectIds.push_back (id);
    }
    return clip;
}

// For cases that must succeed: a refusal fails the test with splice's own reason. The result is
// parsed from the new block, so it shows what was really written.
DevicePatch spliced (const DevicePatch& patch, const ClipData& clip, unsigned slot)
{
    juce::MemoryBlock block;
    std::string reason;
    EXPECT_TRUE (ClipSplice::splice (patch, clip, slot, block, reason)) << reason;
    DevicePatch result;
    EXPECT_TRUE (parsePatch (block, result));
    return result;
}

// The ids as the effect records hold them. slotEffectIds comes from the separate slot list, and
// the two must match after a splice.
std::vector<uint32_t> unitIds (const DevicePatch& patch)
{
    std::vector<uint32_t> ids;
    for (const auto& u : patch.unitParams)
        ids.push_back ((uint32_t) u.effectId);
    return ids;
}
} // namespace

TEST (ClipSplice, RecordsIdsLengthsAndShiftedWordsInBothGenerations)
{
    // Generation 3 keeps its words under PRM2 and generation 1 under PPRM; the same results are
    // expected from both.
    for (const auto& [tag, generation] : std::vector<std::pair<std::string, uint32_t>> { { "PRM2", 3 }, { "PPRM", 1 } })
    {
        SCOPED_TRACE (tag);
        const auto patch = patchOf (tag, generation, { 0x01000001, 0x01000002, 0x01000003 }, { 0b101, 0b100, 0, 0, 0, 0, 0, 7 });
        const auto clip = clipOf ({ 0x02000001, 0x02000002 });
        const auto before = juce::MemoryBlock (*patch.rawBlock);
        DevicePatch sharing = patch; // shares the block, as the unedited copy does

        juce::MemoryBlock block;
        std::string reason;
        ASSERT_TRUE (ClipSplice::splice (patch, clip, 2, block, reason)) << reason;
        EXPECT_EQ (*patch.rawBlock, before) << "the patch's own block is not touched";
        EXPECT_EQ (*sharing.rawBlock, before);

        const auto* data = static_cast<const uint8_t*> (block.getData());
        // Two units add two 24-byte records and two 4-byte ids, 56 bytes in all, to the length
        // stored in the header as well as to the block.
        EXPECT_EQ (readUint32 (data + PatchBlock::totalLengthOffset), before.getSize() + 48 + 8);
        EXPECT_EQ (block.getSize(), before.getSize() + 48 + 8);
        EXPECT_EQ (readUint32 (data + PatchBlock::slotCountOffset), 5u);
        size_t offset = 0, length = 0;
        ASSERT_TRUE (locatePatchChunk (block, PatchBlock::effectTableTag, offset, length));
        EXPECT_EQ (length, 5u * 24u);

        DevicePatch result;
        ASSERT_TRUE (parsePatch (block, result));
        EXPECT_EQ (result.slotEffectIds, (std::vector<uint32_t> { 0x01000001, 0x01000002, 0x02000001, 0x02000002, 0x01000003 }));
        EXPECT_EQ (unitIds (result), result.slotEffectIds);
        EXPECT_EQ (result.unitParams[2].params[0], 0x5Au);
        EXPECT_EQ (result.unitParams[4].params[0], 0x03u) << "the record after the clip is the patch's own";
        // Bit n stands for slot n. Two units inserted at slot 2 move bit 2 to bit 4 and leave bit
        // 0 alone, so 0b101 becomes 0b10001.
        EXPECT_EQ (result.patchWords[0], 0b10001u);
        EXPECT_EQ (result.patchWords[1], 0b10000u);
        EXPECT_EQ (result.patchWords[7], 7u) << "a word that is no slot mask is kept";
    }
}

TEST (ClipSplice, InsertedEffectsSetTheirCategoriesBits)
{
    // The top byte is the category, such as 0x0B for 11. Inserted at slot 0, the seven units take
    // bits 0 to 6 in this order.
    const std::vector<uint32_t> ids { 0x0B000001, 0x0B000002, 0x1E000001, 0x1F000001, 0x1A000010, 0x1A000011, 0x04000001 };
    std::vector<uint32_t> words (19, 0);
    words[18] = 1; // the one slot is marked
    const auto later = spliced (patchOf ("PRM2", 3, { 0x01000001 }, words), clipOf (ids), 0);
    const auto& w = later.patchWords;
    EXPECT_EQ (w[3], 1u << 0) << "the first category-11 unit";
    EXPECT_EQ (w[4], 1u << 1) << "the next one";
    EXPECT_EQ (w[6], 1u << 2);
    EXPECT_EQ (w[5], 1u << 3);
    // 0x1A000010 marks words 14 and 16 with bit 4, and 0x1A000011 marks words 15 and 17 with bit
    // 5. Testing for equality also shows that neither unit marks the other's words.
    EXPECT_EQ (w[14], 1u << 4) << "o = 0";
    EXPECT_EQ (w[16], 1u << 4) << "o = 0";
    EXPECT_EQ (w[15], 1u << 5) << "o = 1; o = 0 sets no bit: o - 1 wraps";
    EXPECT_EQ (w[17], 1u << 5);
    // Seven new slots carry the old mark from bit 0 to bit 7, where it is then cleared, so bit 6
    // alone is left.
    EXPECT_EQ (w[18], 1u << 6) << "the marked slot moved up, then the category-4 unit took the mark";

    words.assign (12, 0);
    // Slot 1 of a one-slot patch is its end, which is a valid place. The category bits are now one
    // higher than above.
    const auto first = spliced (patchOf ("PPRM", 1, { 0x01000001 }, words), clipOf (ids), 1);
    EXPECT_EQ (first.patchWords[3], 1u << 1);
    EXPECT_EQ (first.patchWords[4], 1u << 2);
    EXPECT_EQ (first.patchWords[6], 1u << 3);
    EXPECT_EQ (first.patchWords[5], 1u << 4);
    // The clip's last three units, which set words 14 to 18 in generation 3, must leave no mark
    // here.
    for (size_t i = 12; i < first.patchWords.size(); ++i)
        EXPECT_EQ (first.patchWords[i], 0u) << "word " << i;
}

TEST (ClipSplice, InsertionSlotKeepsTwoSlotUnitsWhole)
{
    // Id 1 in slot 1 is the second half of the unit before it. The patch therefore has three units
    // in four slots, and unit 1 sits in slot 2.
    const auto patch = patchOf ("PRM2", 3, { 0x01000001, 1, 0x01000002, 0 }, {});
    EXPECT_EQ (ClipSplice::insertionSlot (patch, 255), 0u) << "255: before the first unit";
    EXPECT_EQ (ClipSplice::insertionSlot (patch, 0), 2u) << "after the two-slot unit, not inside it";
    EXPECT_EQ (ClipSplice::insertionSlot (patch, 1), 3u);
    EXPECT_EQ (ClipSplice::insertionSlot (patch, 2), 4u);
    EXPECT_EQ (ClipSplice::insertionSlot (patch, 40), 4u) << "past the units: the end";

    const auto result = spliced (patch, clipOf ({ 0x03000001 }), ClipSplice::insertionSlot (patch, 255));
    EXPECT_EQ (result.slotEffectIds, (std::vector<uint32_t> { 0x03000001, 0x01000001, 1, 0x01000002, 0 }));
    // The two-slot unit's record has moved from index 0 to 1 and must still claim the slot after
    // it.
    EXPECT_TRUE (result.unitParams[1].spansNextSlot);
}

TEST (ClipSplice, RefusalsLeaveNothingToSend)
{
    const auto good = patchOf ("PRM2", 3, { 0x01000001, 0x01000002 }, {});
    auto shortRecords = clipOf ({ 0x02000001 });
    shortRecords.unitBlocks[0].setSize (20);
    auto unmatched = clipOf ({ 0x02000001, 0x02000002 });
    // Leaves two records with one id.
    unmatched.effectIds.pop_back();

    struct Case
    {
        const char* what;
        DevicePatch patch;
        ClipData clip;
        // The patch called good has two slots, so slot 2 would still be its end and 3 is the first
        // one refused.
        unsigned slot;
    };
    DevicePatch noBlock = good;
    noBlock.rawBlock = nullptr;
    std::vector<Case> cases {
        { "a clip without units", good, ClipData {}, 0 },
        { "records and ids that differ in number", good, unmatched, 0 },
        { "records not of the patch's size", good, shortRecords, 0 },
        { "a patch without a block", noBlock, clipOf ({ 0x02000001 }), 0 },
        { "a patch without PRM2", patchOf ("", 3, { 0x01000001 }, {}), clipOf ({ 0x02000001 }), 0 },
        { "a first-generation patch without PPRM", patchOf ("PRM2", 1, { 0x01000001 }, {}), clipOf ({ 0x02000001 }), 0 },
        { "a later generation", patchOf ("PRM2", 4, { 0x01000001 }, {}), clipOf ({ 0x02000001 }), 0 },
        { "a slot past the patch's slots", good, clipOf ({ 0x02000001 }), 3 },
    };
    {
        // patchOf adds an effect table to each patch, so this one is built by hand. It still
        // parses, which leaves the refusal to splice.
        auto noTable = PatchBlockBuilder().generation (3).slots ({ 0x01000001 }).text ("TXE1", "x").patchWords ("PRM2", {}).build();
        DevicePatch patch;
        ASSERT_TRUE (parsePatch (noTable, patch));
        cases.push_back ({ "a patch without an effect table", patch, clipOf ({ 0x02000001 }), 0 });
    }

    for (const auto& c : cases)
    {
        juce::MemoryBlock out;
        std::string reason;
        EXPECT_FALSE (ClipSplice::splice (c.patch, c.clip, c.slot, out, reason)) << c.what;
        EXPECT_FALSE (reason.empty()) << c.what;
        EXPECT_EQ (out.getSize(), 0u) << c.what;
    }
}
