/*
 * Feeds damaged, cut and misleading blocks to parsePatch, replaceChunkText and
 * writeNameAndComment. PatchBlockBuilder makes them, either with wrong counts and lengths or with
 * raw bytes added. A refused block must leave the DevicePatch untouched, and an accepted one may
 * not yield more data than it really has. The language mode is shared state, so the test that
 * switches to Japanese sets English again for the tests after it.
 */
#include "protocol/support/LanguageFlag.h"
#include "protocol/patch/PatchBlock.h"
#include "support/PatchBlockBuilder.h"

#include <gtest/gtest.h>

#include <cstring>

using strumwell::test::EdtbRecord;
using strumwell::test::PatchBlockBuilder;

// Blocks from files and the device are outside input: each is refused or read within its bounds.

TEST (PatchBlockHostile, RefusedBlocksLeaveTheRecordAsItWas)
{
    const auto valid = PatchBlockBuilder::standard().build();
    // The size is passed along because the block contains zero bytes, at which a plain C string
    // would end.
    const std::string validBytes (static_cast<const char*> (valid.getData()), valid.getSize());

    const struct
    {
        const char* what;
        juce::MemoryBlock block;
    } cases[] = {
        { "empty", juce::MemoryBlock() },
        { "three bytes", juce::MemoryBlock ("PTC", 3) },
        { "no PTCF tag", juce::MemoryBlock (("XXXX" + validBytes.substr (4)).data(), valid.getSize()) },
        { "PTCF not at the start", juce::MemoryBlock (("...." + validBytes).data(), valid.getSize() + 4) },
        { "shorter than the header", juce::MemoryBlock (validBytes.data(), 43) },
        { "slot count 0xFFFFFFFF", PatchBlockBuilder::standard().slotCount (0xFFFFFFFFu).build() },
        { "slot ids past the end", PatchBlockBuilder().slots ({ 0 }).slotCount (100).text ("TXE1", "abc").build() },
        { "no text chunk", PatchBlockBuilder().slots ({ 0 }).effectTable ({ {} }).build() },
        { "text tag in the last 4 bytes", PatchBlockBuilder().slots ({ 0 }).effectTable ({ {} }).raw ("TXE1").build() },
        { "text tag with a 3-byte length", PatchBlockBuilder().slots ({ 0 }).raw (std::string ("TXE1\x05\0\0", 7)).build() },
    };

    for (const auto& c : cases)
    {
        DevicePatch patch;
        // The record gets values of its own first, so a parse that writes some fields and only
        // then refuses the block is caught.
        patch.name = "Keep";
        patch.slotEffectIds = { 7 };
        patch.patchWords[0] = 9;
        EXPECT_FALSE (parsePatch (c.block, patch)) << c.what;
        EXPECT_EQ (patch.name, "Keep") << c.what;
        EXPECT_EQ (patch.slotEffectIds, std::vector<uint32_t> { 7 }) << c.what;
        EXPECT_EQ (patch.patchWords[0], 9u) << c.what;
        EXPECT_EQ (patch.rawBlock, nullptr) << c.what;
    }
}

TEST (PatchBlockHostile, StatedTotalLengthAboveTheDataIsCut)
{
    // The first value would also wrap around if a 32-bit sum added anything to it; the second is
    // simply larger than the block.
    for (uint32_t stated : { 0xFFFFFFFFu, 100000u })
    {
        const auto block = PatchBlockBuilder::standard().totalLength (stated).build();
        DevicePatch patch;
        ASSERT_TRUE (parsePatch (block, patch));
        EXPECT_EQ (patch.rawBlock->getSize(), block.getSize());
        EXPECT_EQ (*patch.rawBlock, block);
    }
}

TEST (PatchBlockHostile, LengthsThatReachPastTheEndAreBounded)
{
    // A comment chunk claiming far more data than there is, and no table.
    const auto block = PatchBlockBuilder().slots ({ 0x01000010 }).chunkWithLength ("TXE1", 0xFFFFFFF0u, "short").build();
    // In 32 bits, 0xFFFFFFF0 plus an offset of 16 wraps to 0, so a bounds check on such a sum
    // would let this length pass. The comment has to end where the block ends, after "short".
    DevicePatch patch;
    ASSERT_TRUE (parsePatch (block, patch));
    EXPECT_EQ (patch.comment, "short");

    // The table is shorter than slot count × 24: the missing bytes read as zero.
    auto record = PatchBlockBuilder::packRecord ({ true, 0x02000010, {} });
    // The stated length 0x30 is right for two slots, 2 × 24 = 48 bytes, but only 10 bytes follow.
    // The second record would start at byte 24, so all of it is missing and it reads as effect 0,
    // inactive.
    const auto truncated = PatchBlockBuilder()
                               .slots ({ 0x02000010, 0x03000010 })
                               .text ("TXE1", "t")
                               .raw ("EDTB")
                               .raw (std::string ("\x30\0\0\0", 4))
                               .raw (record.substr (0, 10))
                               .build();
    ASSERT_TRUE (parsePatch (truncated, patch));
    ASSERT_EQ (patch.unitParams.size(), 2u);
    EXPECT_EQ (patch.unitParams[1].effectId, 0);
    EXPECT_FALSE (patch.unitParams[1].active);

    // A short raw block: writing the name and comment touches nothing.
    DevicePatch shortRaw;
    shortRaw.name = "Name";
    shortRaw.rawBlock = std::make_shared<juce::MemoryBlock> ("PTCF", 4);
    shortRaw.writeNameAndComment();
    EXPECT_EQ (shortRaw.rawBlock->getSize(), 4u);
    DevicePatch noRaw;
    // With no raw block there is nothing to write into, and the call has to return without
    // touching the null pointer.
    noRaw.writeNameAndComment();
}

TEST (PatchBlockHostile, TagInsideTheCommentIsNotAChunk)
{
    const EdtbRecord real { true, 0x05000010, {} };
    const EdtbRecord fake { true, 0x06000066, {} };
    // The comment carries a complete false chunk: the tag, the length 0x18 = 24 and one packed
    // record. It stands before the real table, so a search that took the first EDTB would return
    // effect 0x06000066.
    const std::string comment = "see EDTB" + std::string ("\x18\0\0\0", 4) + PatchBlockBuilder::packRecord (fake);

    for (bool walkable : { true, false })
    {
        auto builder = PatchBlockBuilder().slots ({ 0x05000010 }).text ("TXE1", comment).effectTable ({ real });
        if (! walkable)
            builder.raw ("garbage"); // the chunks no longer add up: the block is searched
        DevicePatch patch;
        ASSERT_TRUE (parsePatch (builder.build(), patch)) << walkable;
        ASSERT_EQ (patch.unitParams.size(), 1u);
        EXPECT_EQ (patch.unitParams[0].effectId, 0x05000010) << (walkable ? "walked" : "searched");

        // A comment rewritten with a tag in it stays a comment.
        auto block = builder.build();
        std::string text = "PRM2 EDTB TXE1";
        // The 14 characters are padded to 16 in the block, and the padding does not show up in the
        // comment read back.
        ASSERT_TRUE (replaceChunkText (block, PatchBlock::englishTextTag, text));
        ASSERT_TRUE (parsePatch (block, patch));
        EXPECT_EQ (patch.comment, "PRM2 EDTB TXE1");
        EXPECT_EQ (patch.unitParams[0].effectId, 0x05000010);
    }
}

TEST (PatchBlockHostile, JapaneseCommentThatIsNotShiftJisComesBackAsItIs)
{
    LanguageFlag::setEnglish (false);
    // 0x83 opens a two-byte Shift-JIS character, but the second byte is missing, so the text
    // cannot be converted.
    const auto block = PatchBlockBuilder().slots ({ 0 }).text ("TXJ1", "ab\x83").build();
    DevicePatch patch;
    // EXPECT and not ASSERT: a failure must still reach the line that sets English again.
    EXPECT_TRUE (parsePatch (block, patch));
    EXPECT_EQ (patch.comment, "ab\x83");
    LanguageFlag::setEnglish (true);
}

TEST (PatchBlockHostile, MutatedBlocksStayInBounds)
{
    // Under the sanitizer build any read or write past a block fails this test.
    const auto original = PatchBlockBuilder::standard().build();
    // The fixed seed gives the same blocks in each run, so a failing round can be repeated.
    juce::Random random (0x5712);
    for (int round = 0; round < 3000; ++round)
    {
        juce::MemoryBlock block (original);
        auto* bytes = static_cast<uint8_t*> (block.getData());
        // The upper end of the range is excluded, so one to five bytes are overwritten.
        for (int flips = random.nextInt ({ 1, 6 }); flips > 0; --flips)
            bytes[random.nextInt ((int) block.getSize())] = (uint8_t) random.nextInt (256);
        // About half of the blocks are also cut, to anything from 0 bytes to one less than the
        // full size.
        if (random.nextBool())
            block.setSize ((size_t) random.nextInt ((int) block.getSize()));

        DevicePatch patch;
        if (parsePatch (block, patch))
        {
            EXPECT_LE (patch.rawBlock->getSize(), block.getSize());
            // A changed slot count must either be refused or be matched by as many ids.
            EXPECT_EQ (patch.slotEffectIds.size(), patch.slotCount);
            patch.name = "Mutant";
            patch.comment = "comment";
            patch.writeNameAndComment();
        }
        // Runs on refused blocks too. The result does not matter here, only that no access leaves
        // the block.
        std::string text = "abc";
        replaceChunkText (block, PatchBlock::japaneseTextTag, text);
    }
}
