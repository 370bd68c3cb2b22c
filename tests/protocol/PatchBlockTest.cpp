/*
 * Checks that patch blocks are read and written correctly. parsePatch fills a DevicePatch from a
 * block, writeNameAndComment puts its texts back into rawBlock, and replaceChunkText swaps one
 * text chunk and corrects the lengths around it; most writes are checked by parsing the result
 * again. The later tests take the bit field packer and the chunk helpers on their own. The
 * language mode is shared state that selects the comment chunk, TXE1 for English and TXJ1 for
 * Japanese, so tests that change it return to English at their end.
 */
#include "protocol/patch/BitFields.h"
#include "protocol/support/Constants.h"
#include "protocol/support/LanguageFlag.h"
#include "protocol/patch/PatchBlock.h"
#include "support/PatchBlockBuilder.h"

#include <gtest/gtest.h>

#include <cstring>

using strumwell::test::EdtbRecord;
using strumwell::test::PatchBlockBuilder;

namespace
{
std::string bytesOf (const juce::MemoryBlock& block)
{
    // Takes the size from the block, so zero bytes are kept and compared like the others.
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

uint32_t u32At (const juce::MemoryBlock& block, size_t offset)
{
    // The offset is not checked here: four bytes of the block must follow it.
    return readUint32 (static_cast<const uint8_t*> (block.getData()) + offset);
}

// Japanese mode for one test.
struct ScopedJapanese
{
    ScopedJapanese() { LanguageFlag::setEnglish (false); }
    // As a destructor this also runs when a failed ASSERT leaves the test early, so the next test
    // does not start in Japanese mode.
    ~ScopedJapanese() { LanguageFlag::setEnglish (true); }
};
} // namespace

TEST (PatchBlock, ParsesTheStandardBlock)
{
    const auto block = PatchBlockBuilder::standard().build();
    DevicePatch patch;
    ASSERT_TRUE (parsePatch (block, patch));

    EXPECT_EQ (patch.name, "Crunch");
    EXPECT_EQ (patch.comment, "Warm drive");
    EXPECT_EQ (patch.slotCount, 3u);
    EXPECT_EQ (patch.slotEffectIds, (std::vector<uint32_t> { 0x01000020, 1, 0 }));
    EXPECT_EQ (patch.capabilities.generationBits, 3u);
    EXPECT_EQ (patch.capabilities.level, 3);
    EXPECT_EQ (patch.capabilities.featureMask, 0x0000000100000005ull);

    // The two-slot effect is one unit that spans the next slot; the empty slot is an inactive unit.
    ASSERT_EQ (patch.unitParams.size(), 2u);
    EXPECT_EQ (patch.unitParams[0].effectId, 0x01000020);
    EXPECT_TRUE (patch.unitParams[0].active);
    EXPECT_TRUE (patch.unitParams[0].spansNextSlot);
    ASSERT_EQ (patch.unitParams[0].params.size(), 19u);
    EXPECT_EQ (patch.unitParams[0].params[0], 1);
    // 19 is 10011 in binary, so its low bit is 1.
    EXPECT_EQ (patch.unitParams[0].params[18], 1) << "a 1-bit field keeps the low bit of 19";
    EXPECT_EQ (patch.unitParams[1].effectId, 0);
    EXPECT_FALSE (patch.unitParams[1].active);

    EXPECT_EQ (patch.patchWords[7], 120u);
    EXPECT_EQ (patch.patchWords[18], 2u);
    ASSERT_NE (patch.rawBlock, nullptr);
    EXPECT_EQ (bytesOf (*patch.rawBlock), bytesOf (block));
}

TEST (PatchBlock, GenerationBitsChooseThePatchWords)
{
    // The results follow the highest set bit. 3 and 2 have bit 1 on top and take PRM2, with 0x111
    // as its first word; 1 has bit 0 on top and takes PPRM with 0x22, and so does 0. For 4 and
    // 0x80000000 the top bits are 2 and 31, and neither chunk is read.
    const struct
    {
        uint32_t bits;
        uint32_t word0; // 0xBEEF: left as it was
    } cases[] = { { 3, 0x111 }, { 2, 0x111 }, { 1, 0x22 }, { 0, 0x22 }, { 4, 0xBEEF }, { 0x80000000u, 0xBEEF } };

    for (const auto& c : cases)
    {
        const auto block = PatchBlockBuilder()
                               .generation (c.bits)
                               .slots ({ 0 })
                               .text ("TXE1", "x")
                               .effectTable ({ EdtbRecord {} })
                               .patchWords ("PPRM", { 0x22, 0, 0, 0, 0, 0, 0, 7 })
                               .patchWords ("PRM2", { 0x111, 0, 0, 0, 0, 0, 0, 200 })
                               .build();
        DevicePatch patch;
        // Neither chunk contains 0xBEEF, so a word that still holds it was not written by the
        // parse.
        patch.patchWords.fill (0xBEEF);
        ASSERT_TRUE (parsePatch (block, patch)) << c.bits;
        EXPECT_EQ (patch.patchWords[0], c.word0) << c.bits;
        if (c.word0 == 0x22)
        {
            EXPECT_EQ (patch.patchWords[12], 0xBEEFu) << "PPRM fills words 0 to 11 only";
        }
    }
}

TEST (PatchBlock, UnitStates)
{
    // The records say active, inactive, active. The first still reads as inactive, because the top
    // byte of its id is 0x1E.
    const auto block = PatchBlockBuilder()
                           .slots ({ 0x1E000011, 0x02000010, 0x03000010 })
                           .text ("TXE1", "")
                           .effectTable ({ { true, 0x1E000011, {} }, { false, 0x02000010, {} }, { true, 0x03000010, {} } })
                           .build();
    DevicePatch patch;
    patch.unitParams.resize (6); // an earlier, longer patch
    // Set before the parse, which must leave this one flag standing in an entry it otherwise fills
    // anew.
    patch.unitParams[0].secondSlotActive = true;
    ASSERT_TRUE (parsePatch (block, patch));
    ASSERT_EQ (patch.unitParams.size(), 3u) << "stale entries go";
    EXPECT_FALSE (patch.unitParams[0].active) << "category 0x1E is never active";
    EXPECT_TRUE (patch.unitParams[0].secondSlotActive) << "the reader leaves the device's report alone";
    EXPECT_FALSE (patch.unitParams[1].active);
    EXPECT_TRUE (patch.unitParams[2].active);
    EXPECT_EQ (patch.comment, "");
}

TEST (PatchBlock, JapaneseModeReadsTheShiftJisComment)
{
    ScopedJapanese japanese;
    DevicePatch patch;
    ASSERT_TRUE (parsePatch (PatchBlockBuilder::standard().build(), patch));
    // The block holds Shift-JIS and the record UTF-8: these six bytes are two katakana of three
    // bytes each.
    EXPECT_EQ (patch.comment, "\xE3\x82\xAB\xE3\x82\xBF");

    // Japanese mode does not fall back to the English comment. Without a TXJ1 chunk the block is
    // refused and the record stays as it was.
    const auto englishOnly = PatchBlockBuilder().slots ({ 0 }).text ("TXE1", "hello").effectTable ({ {} }).build();
    DevicePatch untouched;
    untouched.name = "Before";
    EXPECT_FALSE (parsePatch (englishOnly, untouched));
    EXPECT_EQ (untouched.name, "Before");
    EXPECT_EQ (untouched.rawBlock, nullptr);
}

TEST (PatchBlock, NameField)
{
    // The field has ten bytes. "Twelve chars" loses its last two, "TenLetters" fills the field
    // with no room for a closing zero, and an empty name gives ten zeros.
    const struct
    {
        std::string written;
        std::string read;
    } cases[] = { { "Twelve chars", "Twelve cha" }, { "TenLetters", "TenLetters" }, { "", "" } };
    for (const auto& c : cases)
    {
        DevicePatch patch;
        ASSERT_TRUE (parsePatch (PatchBlockBuilder::standard().build(), patch));
        patch.name = c.written;
        patch.writeNameAndComment();
        const auto* field = static_cast<const char*> (patch.rawBlock->getData()) + PatchBlock::nameOffset;
        // Compares the whole field, so a remainder of the earlier name "Crunch" behind a shorter
        // one would show.
        EXPECT_EQ (std::string (field, 10), c.read + std::string (10 - c.read.size(), '\0'));
        DevicePatch reread;
        ASSERT_TRUE (parsePatch (*patch.rawBlock, reread));
        EXPECT_EQ (reread.name, c.read);
    }
}

TEST (PatchBlock, ReplaceChunkTextPadsAndUpdatesLengths)
{
    // The data length is the text length rounded up to a multiple of four: 5 becomes 8, 26 becomes
    // 28, while 4 and 0 stay.
    const struct
    {
        std::string text;
        uint32_t dataLength;
    } cases[] = { { "Hello", 8 }, { "Four", 4 }, { "", 0 }, { "A much longer comment text", 28 } };

    for (const auto& c : cases)
    {
        auto block = PatchBlockBuilder::standard().build();
        const auto before = block.getSize();
        uint32_t oldLength = 0;
        uint32_t dataOffset = 0;
        // Looked up before the change: the chunk keeps its place, and only its length and what
        // comes after it move. The search starts at 40, behind the name field.
        ASSERT_NE (findChunk (block, 40, PatchBlock::englishTextTag, oldLength, &dataOffset), nullptr);

        // replaceChunkText pads the string it is given, so it gets a copy and c.text keeps the
        // unpadded text for the comparison below.
        auto text = c.text;
        ASSERT_TRUE (replaceChunkText (block, PatchBlock::englishTextTag, text));
        EXPECT_EQ (text.size(), c.dataLength);
        EXPECT_EQ (u32At (block, dataOffset - 4), c.dataLength);
        // Adding before subtracting keeps the unsigned sum from going below zero when the new text
        // is shorter.
        EXPECT_EQ (block.getSize(), before + c.dataLength - oldLength);
        // The word at offset 4 is the block's total length and has to follow the new size.
        EXPECT_EQ (u32At (block, 4), block.getSize());
        EXPECT_EQ (std::string (static_cast<const char*> (block.getData()) + dataOffset, c.dataLength), text);

        DevicePatch patch;
        ASSERT_TRUE (parsePatch (block, patch)) << c.text;
        EXPECT_EQ (patch.comment, c.text);
        EXPECT_EQ (patch.unitParams.size(), 2u) << "the chunks after it still read";
        EXPECT_EQ (patch.patchWords[7], 120u);
    }

    auto noSuchChunk = PatchBlockBuilder().slots ({ 0 }).text ("TXJ1", "x").build();
    std::string text = "x";
    EXPECT_FALSE (replaceChunkText (noSuchChunk, PatchBlock::englishTextTag, text));
}

TEST (PatchBlock, UnchangedRecordWritesBackTheSameBytes)
{
    const auto original = PatchBlockBuilder::standard().build();
    for (bool english : { true, false })
    {
        LanguageFlag::setEnglish (english);
        DevicePatch patch;
        ASSERT_TRUE (parsePatch (original, patch));
        patch.writeNameAndComment();
        // Equal bytes mean that the padding was restored too and, in Japanese mode, that the
        // comment survived the way from Shift-JIS to UTF-8 and back.
        EXPECT_EQ (bytesOf (*patch.rawBlock), bytesOf (original)) << (english ? "English" : "Japanese");
    }
    LanguageFlag::setEnglish (true);
}

TEST (PatchBlock, EditedCommentReachesEveryCopy)
{
    DevicePatch patch;
    ASSERT_TRUE (parsePatch (PatchBlockBuilder::standard().build(), patch));
    // Copies the pointer to the raw block, not the block itself, so both records share the same
    // bytes.
    const DevicePatch copy = patch;
    patch.name = "Lead";
    patch.comment = "Solo boost";
    patch.writeNameAndComment();
    // The write has to change the shared block in place; if it put in a new one, the copy would
    // keep the old texts.
    EXPECT_EQ (copy.rawBlock, patch.rawBlock);

    DevicePatch reread;
    ASSERT_TRUE (parsePatch (*copy.rawBlock, reread));
    EXPECT_EQ (reread.name, "Lead");
    EXPECT_EQ (reread.comment, "Solo boost");
    EXPECT_EQ (reread.unitParams.size(), 2u);

    // From here to the end of the test, writing and parsing both use the Japanese comment chunk.
    ScopedJapanese japanese;
    patch.comment = "\xE3\x82\xAB"; // katakana "ka"
    patch.writeNameAndComment();
    ASSERT_TRUE (parsePatch (*patch.rawBlock, reread));
    EXPECT_EQ (reread.comment, "\xE3\x82\xAB");
}

TEST (PatchBlock, NameThatLooksLikeATagIsNotTakenForTheChunk)
{
    // The ten name bytes look like a chunk: the tag TXE1, the length 4 and the start of its data.
    // They stand before the real chunk, so a search from the start of the block would overwrite
    // the name.
    auto block = PatchBlockBuilder::standard().name (std::string ("TXE1\x04\0\0\0ab", 10)).build();
    const auto before = bytesOf (block);
    std::string text = "new!";
    ASSERT_TRUE (replaceChunkText (block, PatchBlock::englishTextTag, text));
    const auto after = bytesOf (block);
    // Starts at 8 because bytes 4 to 7 hold the total length, which may change with the text.
    EXPECT_EQ (after.substr (8, 40), before.substr (8, 40)) << "header and slot ids unchanged but the total length";

    DevicePatch patch;
    ASSERT_TRUE (parsePatch (block, patch));
    EXPECT_EQ (patch.comment, "new!");
}

TEST (PatchBlock, BitFieldsRoundTripOverEveryWidthTable)
{
    for (const auto* widths : { &edtbFieldWidths, &prm2FieldWidths, &pprmFieldWidths })
    {
        int bits = 0;
        for (int w : *widths)
            bits += w;
        // Rounds up to whole bytes: 17 bits, for example, need (17 + 7) / 8 = 3.
        const auto size = (size_t) (bits + 7) / 8;

        for (uint32_t pattern : { 0xFFFFFFFFu, 0xAAAAAAAAu, 0x55555555u, 0u })
        {
            std::vector<uint32_t> values;
            // Neighbouring fields get opposite patterns, so a bit that spills into the next field
            // changes its value. The mask cuts the pattern to the field's width, 3 bits giving 7;
            // it needs widths below 32, since a shift by 32 is undefined.
            for (size_t k = 0; k < widths->size(); ++k)
                values.push_back ((k % 2 == 0 ? pattern : ~pattern) & ((1u << (*widths)[k]) - 1u));

            // Guard bytes on both sides: the packer touches only the fields' own bytes.
            std::vector<uint8_t> buffer (size + 8, 0);
            std::memset (buffer.data(), 0, buffer.size());
            // The buffer is four guard bytes, then the packed fields, then four more guard bytes,
            // which is why the packer below starts at offset 4.
            buffer[0] = buffer[1] = buffer[2] = buffer[3] = 0x5A;
            for (size_t i = 4 + size; i < buffer.size(); ++i)
                buffer[i] = 0x5A;
            packBitFields (buffer.data() + 4, values.data(), (unsigned) values.size(), *widths);

            EXPECT_EQ (readBitFields (buffer.data() + 4, size, *widths), values) << widths->size() << " fields";
            for (size_t i = 0; i < 4; ++i)
                EXPECT_EQ (buffer[i], 0x5A);
            for (size_t i = 4 + size; i < buffer.size(); ++i)
                EXPECT_EQ (buffer[i], 0x5A) << "byte " << (i - 4) << " past a " << size << "-byte buffer";
        }
    }
}

TEST (PatchBlock, HighestSetBit)
{
    // 0 and 1 both give 0, so a caller cannot tell "no bit" from "bit 0" by the result.
    const std::pair<uint32_t, int> cases[] = { { 0, 0 }, { 1, 0 }, { 2, 1 }, { 3, 1 }, { 4, 2 }, { 0x80000000u, 31 }, { 0xFFFFFFFFu, 31 } };
    for (const auto& [bits, index] : cases)
        EXPECT_EQ (highestSetBit (bits), index) << bits;
}

TEST (PatchBlock, ChunkHelpers)
{
    const auto block = PatchBlockBuilder::standard().raw ("JSON").raw (std::string ("\x10\0\0\0", 4)).raw ("x{\"a\":{\"b\":1}}tail").build();
    uint32_t length = 0;
    uint32_t offset = 0;
    ASSERT_NE (findChunk (block, 0, chunkTag ("EDTB"), length, &offset), nullptr);
    // Three slots of 24 bytes each.
    EXPECT_EQ (length, 72u);
    EXPECT_EQ (u32At (block, offset - 8), chunkTag ("EDTB"));
    // The offset found above points at the data, behind the chunk's own tag, so a search from
    // there finds no second EDTB.
    EXPECT_EQ (findChunk (block, (int) offset, chunkTag ("EDTB"), length), nullptr);
    EXPECT_EQ (findChunk (block, 0, chunkTag ("NONE"), length), nullptr);

    uint32_t lengthOffset = 0;
    const auto* last = findLastTag (block, chunkTag ("TXJ1"), &lengthOffset);
    ASSERT_NE (last, nullptr);
    // findLastTag returns the tag's own position, and the length word follows its four characters.
    EXPECT_EQ (lengthOffset, (uint32_t) (last - static_cast<const uint8_t*> (block.getData())) + 4);

    // The text runs from the first brace to the one that closes it: "x" and "tail" fall away, and
    // the inner closing brace does not end it.
    EXPECT_EQ (extractBracedText (block, chunkTag ("JSON")), "{\"a\":{\"b\":1}}");
    EXPECT_EQ (extractBracedText (block, chunkTag ("NONE")), "");
    const auto unbalanced = PatchBlockBuilder().raw ("JSON").raw (std::string (4, '\0')).raw ("{{}").build();
    EXPECT_EQ (extractBracedText (unbalanced, chunkTag ("JSON")), "");

    // Reading stops at the first zero or at the given size, because a full field has no closing
    // zero.
    EXPECT_EQ (stringFromField ("abc\0def", 7), "abc");
    EXPECT_EQ (stringFromField ("abcdef", 4), "abcd");
    char field[6];
    std::memset (field, 'x', sizeof field);
    writeField ("hi", field, 5);
    // The five bytes are the two letters and three zeros; the sixth is still "x", so nothing was
    // written past the field.
    EXPECT_EQ (std::string (field, 6), std::string ("hi\0\0\0x", 6));
}
