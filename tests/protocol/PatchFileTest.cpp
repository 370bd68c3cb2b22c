/*
 * Round-trips patch blocks through loadPatchFile on real files and checks which files it refuses.
 * Blocks come from PatchBlockBuilder, go to disk as raw bytes in a scratch folder under the temp
 * directory, and are read back into a fresh DevicePatch. A refusal has two parts in the table
 * test: the call returns false and rawBlock stays null.
 */
#include "protocol/patch/PatchBlock.h"
#include "support/PatchBlockBuilder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using strumwell::test::PatchBlockBuilder;

namespace
{
juce::File scratchFile (const juce::String& name)
{
    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("strumwell-patch-files");
    folder.createDirectory();
    return folder.getChildFile (name);
}
} // namespace

TEST (PatchFile, WrittenPatchLoadsBackByteForByte)
{
    DevicePatch patch;
    ASSERT_TRUE (parsePatch (PatchBlockBuilder::standard().build(), patch));
    patch.name = "Saved";
    patch.comment = "From the pool";
    // The file gets the raw block alone, so the new name and comment must be in that block before
    // it is written.
    patch.writeNameAndComment();

    // A ".vptc" file is the bare raw block, as the pool writes it.
    const auto file = scratchFile ("Saved.vptc");
    ASSERT_TRUE (file.replaceWithData (patch.rawBlock->getData(), patch.rawBlock->getSize()));

    DevicePatch loaded;
    ASSERT_TRUE (loadPatchFile (file, loaded));
    EXPECT_EQ (loaded.name, "Saved");
    EXPECT_EQ (loaded.comment, "From the pool");
    EXPECT_EQ (loaded.slotEffectIds, patch.slotEffectIds);
    EXPECT_EQ (loaded.patchWords, patch.patchWords);
    EXPECT_EQ (*loaded.rawBlock, *patch.rawBlock);
    file.deleteFile();
}

TEST (PatchFile, CutPaddedOddAndMissingFilesAreRefused)
{
    const auto block = PatchBlockBuilder::standard().build();
    const auto size = block.getSize();

    const auto bytes = [] (const juce::MemoryBlock& b) { return std::string (static_cast<const char*> (b.getData()), b.getSize()); };
    const std::string full = bytes (block);
    // A block whose last chunk says it holds more than the block: the stated total length equals
    // the file's size, but falls short of the chunk.
    const auto overrun = PatchBlockBuilder::standard().chunkWithLength ("PPRM", 400, std::string (8, '\0')).build();
    // The whole block is the one row that loads. The overrun row has a matching file size, so a
    // check of the stated length alone would let it through.
    const struct
    {
        const char* name;
        std::string content;
        bool loads;
    } cases[] = {
        { "whole", full, true },
        { "cut to the header", full.substr (0, 40), false },
        { "cut in its last chunk", full.substr (0, size - 6), false },
        { "padded with zeros", full + std::string (16, '\0'), false },
        { "padded with bytes", full + "tail", false },
        { "a chunk past the stated length", bytes (overrun), false },
        { "empty", std::string(), false },
    };
    const auto file = scratchFile ("Truncated.vptc");
    for (const auto& c : cases)
    {
        ASSERT_TRUE (file.deleteFile());
        ASSERT_TRUE (file.create().wasOk());
        // JUCE's replaceWithData deletes the file when given zero bytes. The empty row therefore
        // stops after create(), which leaves an existing file of length 0 instead of a missing
        // one.
        ASSERT_TRUE (c.content.empty() || file.replaceWithData (c.content.data(), c.content.size()));
        DevicePatch patch;
        EXPECT_EQ (loadPatchFile (file, patch), c.loads) << c.name;
        EXPECT_EQ (patch.rawBlock != nullptr, c.loads) << c.name;
    }

    file.deleteFile();
    DevicePatch patch;
    EXPECT_FALSE (loadPatchFile (file, patch));
    EXPECT_EQ (patch.rawBlock, nullptr);
}

TEST (PatchFile, OnlyARegularFileOfAtMostAMebibyteIsRead)
{
    const auto fifo = scratchFile ("fifo.vptc");
    fifo.deleteFile();
    // mkfifo and symlink fail when the path already exists, so leftovers of an earlier run are
    // deleted first. Opening a FIFO without a writer blocks, and /dev/zero never ends: a loader
    // that simply read them would hang the test.
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto device = scratchFile ("device.vptc");
    device.deleteFile();
    ASSERT_EQ (symlink ("/dev/zero", device.getFullPathName().toRawUTF8()), 0);
    // A block stating a size of 2 MiB, and that size.
    auto big = PatchBlockBuilder::standard().raw (std::string (2 << 20, '\0')).build();
    const auto large = scratchFile ("large.vptc");
    ASSERT_TRUE (large.replaceWithData (big.getData(), big.getSize()));

    for (const auto& file : { fifo, device, large })
    {
        DevicePatch patch;
        EXPECT_FALSE (loadPatchFile (file, patch)) << file.getFileName();
        file.deleteFile();
    }
}
