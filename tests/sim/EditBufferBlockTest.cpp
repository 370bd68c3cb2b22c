/*
 * Checks that edits to a raw edit buffer block keep its slot list, effect records and remaining
 * chunks in step. The helper chain builds a padded block with three units in four slots. A test
 * reads it into an EditBufferBlock, edits it and writes it out again, and the program's own
 * parsePatch then judges the result. So an edit passes only if the parser sees the same units in
 * both places. Calls with a slot, record or field out of range must return false.
 */
#include "sim/patches/EditBufferBlock.h"
#include "support/PatchBlockBuilder.h"

#include "protocol/patch/DevicePatch.h"
#include "protocol/patch/PatchBlock.h"

#include <gtest/gtest.h>

using strumwell::test::EdtbRecord;
using strumwell::test::PatchBlockBuilder;

namespace
{
std::vector<uint8_t> bytesOf (const juce::MemoryBlock& block)
{
    const auto* data = static_cast<const uint8_t*> (block.getData());
    return std::vector<uint8_t> (data, data + block.getSize());
}

DevicePatch parsed (const std::vector<uint8_t>& raw)
{
    DevicePatch patch;
    // A fatal assertion can't be used in a function that returns a value, so a failed parse is
    // recorded and the test goes on with the patch as it stands.
    EXPECT_TRUE (parsePatch (juce::MemoryBlock (raw.data(), raw.size()), patch));
    return patch;
}

// Units with spans 0, 1, 0 and a padded tail, as the device's edit buffer holds them.
std::vector<uint8_t> chain()
{
    // The record with id 1 is the second slot of the unit before it. That makes four slots and
    // four records but three units, so slot 3 is unit 2.
    EdtbRecord a { true, 0x01000020, {} }, b { false, 0x01000030, {} }, second { true, 1, {} },
        c { true, 0x01000040, {} };
    // The first parameter marks each unit through the moves: 11 for the first, 0 for the two-slot
    // one and 33 for the last.
    a.params[0] = 11;
    c.params[0] = 33;
    auto raw = bytesOf (PatchBlockBuilder()
                            .generation (3)
                            .featureMask (1)
                            .name ("Chain")
                            .slots ({ 0x01000020, 0x01000030, 1, 0x01000040 })
                            .text ("TXE1", "note")
                            .text ("TXJ1", "")
                            .effectTable ({ a, b, second, c })
                            .patchWords ("PRM2", { 1, 2, 3, 4, 5, 6, 7, 8, 0, 1, 2, 3, 4 })
                            .build());
    // Fills the block up with zeros to a fixed 300 bytes, the size that the tests pass to write.
    raw.resize (300, 0);
    return raw;
}
} // namespace

TEST (EditBufferBlock, ReadsAndWritesABlockUnchangedButForItsPadding)
{
    const auto raw = chain();
    EditBufferBlock block;
    ASSERT_TRUE (block.read (raw));
    EXPECT_EQ (block.write (raw.size()), raw);
    // Records are counted by slot, so record 3 is the last unit. Fields 0 and 1 are the active
    // flag and the effect id, which makes field 2 the first parameter.
    EXPECT_EQ (block.getRecordField (3, 2), 33u);
    EXPECT_EQ (block.getWord (7), 8u);
    EXPECT_FALSE (block.read (std::vector<uint8_t> (raw.begin(), raw.begin() + 30))) << "shorter than a header";
    auto damaged = raw;
    // The first chunk starts at 52 and its size follows the four letters of its tag. A 0x7F in
    // this byte makes the size far larger than the 300 bytes there are.
    damaged[52 + 4 + 2] = 0x7F; // the first chunk claims more than the block holds
    EXPECT_FALSE (block.read (damaged));
}

TEST (EditBufferBlock, ChainEditsRebuildSlotsAndRecordsTogether)
{
    struct Case
    {
        const char* what;
        std::function<bool (EditBufferBlock&)> edit;
        std::vector<uint32_t> slots;
        // One entry per unit and not per slot, so the full chain of four slots has three entries
        // here.
        std::vector<int> firstParams; // of each unit
    };
    // Positions are slots. A unit moved towards the end lands behind the unit at the target, and
    // one moved towards the front lands before it. Moving slot 0 to 1 therefore passes the whole
    // two-slot unit, and moving slot 3 to 2 goes before its first slot, so the pair is never
    // split. A position of 4 means the end. An inserted slot has id 0 and parameters of 0.
    const Case cases[] {
        { "move the first unit to the end", [] (EditBufferBlock& b) { return b.moveUnit (0, 4); },
          { 0x01000030, 1, 0x01000040, 0x01000020 }, { 0, 33, 11 } },
        { "move the last unit to the front", [] (EditBufferBlock& b) { return b.moveUnit (3, 0); },
          { 0x01000040, 0x01000020, 0x01000030, 1 }, { 33, 11, 0 } },
        { "move the two-slot unit to the end", [] (EditBufferBlock& b) { return b.moveUnit (1, 4); },
          { 0x01000020, 0x01000040, 0x01000030, 1 }, { 11, 33, 0 } },
        { "move the first unit onto the last one", [] (EditBufferBlock& b) { return b.moveUnit (0, 3); },
          { 0x01000030, 1, 0x01000040, 0x01000020 }, { 0, 33, 11 } },
        { "move the first unit onto the two-slot unit", [] (EditBufferBlock& b) { return b.moveUnit (0, 1); },
          { 0x01000030, 1, 0x01000020, 0x01000040 }, { 0, 11, 33 } },
        { "move the two-slot unit onto the last one", [] (EditBufferBlock& b) { return b.moveUnit (1, 3); },
          { 0x01000020, 0x01000040, 0x01000030, 1 }, { 11, 33, 0 } },
        { "move the last unit onto the second slot of the two-slot unit", [] (EditBufferBlock& b) { return b.moveUnit (3, 2); },
          { 0x01000020, 0x01000040, 0x01000030, 1 }, { 11, 33, 0 } },
        { "delete the two-slot unit", [] (EditBufferBlock& b) { return b.deleteUnit (1); },
          { 0x01000020, 0x01000040 }, { 11, 33 } },
        { "insert before the last unit", [] (EditBufferBlock& b) { return b.insertSlot (3); },
          { 0x01000020, 0x01000030, 1, 0, 0x01000040 }, { 11, 0, 0, 33 } },
        { "insert at the end", [] (EditBufferBlock& b) { return b.insertSlot (4); },
          { 0x01000020, 0x01000030, 1, 0x01000040, 0 }, { 11, 0, 33, 0 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EditBufferBlock block;
        // Each edit starts from a new chain, so the rows don't build on one another.
        ASSERT_TRUE (block.read (chain()));
        ASSERT_TRUE (c.edit (block));
        const auto patch = parsed (block.write (300));
        EXPECT_EQ (patch.slotEffectIds, c.slots);
        EXPECT_EQ (patch.slotCount, c.slots.size());
        // Stops the test if the number of units is wrong, since the loop below indexes by the
        // expected count.
        ASSERT_EQ (patch.unitParams.size(), c.firstParams.size());
        for (size_t u = 0; u < c.firstParams.size(); ++u)
            EXPECT_EQ (patch.unitParams[u].params[0], c.firstParams[u]) << "unit " << u;
        EXPECT_EQ (patch.name, "Chain");
        EXPECT_EQ (patch.patchWords[7], 8u) << "the words after the table are kept";
    }

    EditBufferBlock block;
    ASSERT_TRUE (block.read (chain()));
    // With four slots, 0 to 3 can be deleted or moved. An insertion also accepts 4, the end, so
    // its first bad position is 5.
    EXPECT_FALSE (block.deleteUnit (4));
    EXPECT_FALSE (block.insertSlot (5));
    EXPECT_FALSE (block.moveUnit (4, 0));
    EXPECT_FALSE (block.setRecordField (4, 2, 1));
    EXPECT_FALSE (block.setRecordField (0, 21, 1)) << "a record has 21 fields";
}

TEST (EditBufferBlock, FieldsWordsAndNameCharacters)
{
    EditBufferBlock block;
    ASSERT_TRUE (block.read (chain()));
    EXPECT_TRUE (block.setRecordField (1, 0, 1));
    // Record 3 is unit 2 of the parsed patch, and field 17 is parameter 15, two places being taken
    // by the flag and the id. Of 0x1FF the low eight bits, 0xFF, remain.
    EXPECT_TRUE (block.setRecordField (3, 17, 0x1FF)); // an 8-bit value: cut to its width
    EXPECT_TRUE (block.setRecordField (0, 1, 0x01000050)); // another effect: the slot id follows
    EXPECT_TRUE (block.setWord (8, 2));
    // Replaces a character in place, which turns "Chain" into "Khain".
    block.setNameCharacter (0, 'K');
    block.setNameCharacter (10, 'X'); // past the name: nothing
    const auto patch = parsed (block.write (300));
    EXPECT_EQ (patch.name, "Khain");
    EXPECT_TRUE (patch.unitParams[1].active);
    EXPECT_EQ (patch.unitParams[2].params[15], 0xFF);
    EXPECT_EQ (patch.slotEffectIds[0], 0x01000050u);
    EXPECT_EQ (patch.unitParams[0].effectId, 0x01000050);
    EXPECT_EQ (patch.patchWords[8], 2u);
}
