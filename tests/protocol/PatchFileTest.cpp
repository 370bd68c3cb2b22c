#include "protocol/patch/PatchBlock.h"
#include "support/PatchBlockBuilder.h"

#include <gtest/gtest.h>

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

TEST (PatchFile, TruncatedEmptyAndMissingFilesAreRefused)
{
    const auto block = PatchBlockBuilder::standard().build();
    const auto file = scratchFile ("Truncated.vptc");

    ASSERT_TRUE (file.replaceWithData (block.getData(), 40));
    DevicePatch patch;
    EXPECT_FALSE (loadPatchFile (file, patch));

    ASSERT_TRUE (file.replaceWithData (block.getData(), 0));
    EXPECT_FALSE (loadPatchFile (file, patch));

    file.deleteFile();
    EXPECT_FALSE (loadPatchFile (file, patch));
    EXPECT_EQ (patch.rawBlock, nullptr);
}
