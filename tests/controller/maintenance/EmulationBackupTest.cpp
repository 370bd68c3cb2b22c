/*
 * Checks the backup format of EmulationBackup without a device: patches become fixed-length blocks
 * in slot order and are read back slot by slot, and effect favourites become 8-byte records
 * applied to effects found by id. The inputs include lengths that do not fit, an unread patch,
 * junk and a repeated record.
 */
#include "controller/maintenance/EmulationBackup.h"

#include "protocol/patch/PatchBlock.h"
#include "support/PatchBlockBuilder.h"

#include <gtest/gtest.h>

using strumwell::test::PatchBlockBuilder;

namespace
{
// Returns a patch whose rawBlock still says Original while its name field differs, so a test can
// tell which of the two the backup took the name from.
DevicePatch patchNamed (const std::string& name, uint32_t length)
{
    DevicePatch patch;
    const auto block = PatchBlockBuilder::standard().name ("Original").totalLength (length).build();
    EXPECT_TRUE (parsePatch (block, patch));
    patch.name = name; // edited since: the backup carries the edit
    return patch;
}
} // namespace

TEST (EmulationBackup, PatchBlocksCarryTheirNamesAtTheBackupLengthAndLeaveThePatchesAlone)
{
    // One block is shorter than the backup length of 256 and one is longer, so the first is padded
    // and the second cut, giving 2 x 256 = 512 bytes.
    const std::vector<DevicePatch> patches { patchNamed ("First", 200), patchNamed ("Second", 300) };
    const auto originalBlock = *patches[0].rawBlock;
    const auto file = EmulationBackup::patchBlocks (patches, 256);
    ASSERT_EQ (file.getSize(), 512u) << "the second block cut to the length";

    const auto blocks = EmulationBackup::cutBlocks (file, 256);
    ASSERT_EQ (blocks.size(), 2u);
    std::vector<std::string> names;
    for (const auto& block : blocks)
    {
        DevicePatch read;
        ASSERT_TRUE (parsePatch (block, read));
        names.push_back (read.name);
    }
    EXPECT_EQ (names, (std::vector<std::string> { "First", "Second" }));
    EXPECT_EQ (*patches[0].rawBlock, originalBlock) << "the patch's own block is untouched";
    EXPECT_EQ (static_cast<const uint8_t*> (blocks[0].getData())[255], 0) << "filled up with zeros";
}

TEST (EmulationBackup, APatchNotReadIsAZeroBlockAndEachBlockIsReadForItsOwnSlot)
{
    DevicePatch unread; // listed, its block never read from the device
    unread.number = 1;
    const auto file = EmulationBackup::patchBlocks ({ patchNamed ("First", 200), unread, patchNamed ("Third", 200) }, 256);
    ASSERT_EQ (file.getSize(), 768u);
    juce::MemoryBlock withJunk (file);
    // 768 + 4 bytes cut into four blocks, the last holding 4 bytes of text and 252 zeros. As it is
    // not all zero, it has to come out as unreadable and not as notBackedUp.
    withJunk.append ("JUNK", 4); // a fourth block, padded: not a patch

    const auto slots = EmulationBackup::readPatches (withJunk, 256);
    using State = EmulationBackup::Slot::State;
    ASSERT_EQ (slots.size(), 4u);
    const std::vector<std::pair<State, std::string>> expected {
        { State::restored, "First" }, { State::notBackedUp, "" }, { State::restored, "Third" }, { State::unreadable, "" }
    };
    for (size_t i = 0; i < slots.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (slots[i].state, expected[i].first);
        EXPECT_EQ (slots[i].patch.name, expected[i].second);
        EXPECT_EQ (slots[i].patch.number, (int) i) << "numbered with its slot";
    }
    EXPECT_TRUE (EmulationBackup::readPatches (file, 0).empty());
}

TEST (EmulationBackup, CuttingPadsTheLastBlockAndAZeroLengthGivesNone)
{
    // Ten bytes at length 4 give abcd, efgh, and ij followed by two zeros.
    const juce::MemoryBlock file ("abcdefghij", 10);
    const auto blocks = EmulationBackup::cutBlocks (file, 4);
    ASSERT_EQ (blocks.size(), 3u);
    EXPECT_EQ (blocks[2], juce::MemoryBlock ("ij\0\0", 4));
    EXPECT_TRUE (EmulationBackup::cutBlocks (file, 0).empty());
    EXPECT_TRUE (EmulationBackup::cutBlocks ({}, 4).empty());
}

TEST (EmulationBackup, FavouritesRoundTripAndAPartialRecordIsIgnored)
{
    VdlEffect a, b;
    a.id = 0x01000020;
    a.favorite = true;
    b.id = 0x04000005;
    auto file = EmulationBackup::favourites ({ &a, &b });
    ASSERT_EQ (file.getSize(), 16u);
    EXPECT_EQ (static_cast<const uint8_t*> (file.getData())[0], 0x20) << "little-endian";

    const uint8_t tail[5] { 1, 2, 3, 4, 1 };
    // 16 + 5 = 21 bytes: two whole records, and 5 bytes that cannot fill a third.
    file.append (tail, sizeof (tail));
    const auto records = EmulationBackup::parseFavourites (file);
    ASSERT_EQ (records.size(), 2u);
    EXPECT_EQ (records[0].id, a.id);
    EXPECT_EQ (records[0].value, 1u);
    EXPECT_EQ (records[1].id, b.id);
    EXPECT_EQ (records[1].value, 0u);
}

TEST (EmulationBackup, OnlyFavouritesThatDifferAreSetAndReportedAndUnknownIdsAreIgnored)
{
    VdlEffect on, off, same;
    on.id = 1;
    off.id = 2;
    off.favorite = true;
    same.id = 3;
    same.favorite = true;
    const auto find = [&] (uint32_t id) -> VdlEffect* {
        for (auto* e : { &on, &off, &same })
            if (e->id == id)
                return e;
        return nullptr;
    };
    // In order: 1 is switched on, 2 is switched off, 3 is on already, 99 finds no effect. The last
    // record asks for 1 again with 7, which counts as on, so it is no change and 1 is reported
    // once.
    const std::vector<EmulationBackup::Favourite> records { { 1, 1 }, { 2, 0 }, { 3, 1 }, { 99, 1 }, { 1, 7 } };
    const auto changed = EmulationBackup::applyFavourites (records, find);
    EXPECT_EQ (changed, (std::vector<VdlEffect*> { &on, &off }));
    EXPECT_TRUE (on.favorite);
    EXPECT_FALSE (off.favorite);
    EXPECT_TRUE (same.favorite);
}
