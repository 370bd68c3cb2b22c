/*
 * Inserts clips into a patch through a controller connected to a simulated device, then checks the
 * messages sent, the device's edit buffer and the controller's own copies. loadNineSlots builds a
 * patch, sets how much the device takes, starts the controller and selects the patch; clipOf makes
 * the clip. The recorded messages are cleared after this setup, so whatever arrives later comes
 * from insertClip. A refused insertion must send nothing, while an accepted one first deletes
 * empty units to make room and then puts the spliced patch into the edit buffer.
 */
#include "controller/core/SW.h"
#include "controller/tiles/ClipSplice.h"
#include "protocol/patch/PatchBlock.h"
#include "support/PatchBlockBuilder.h"
#include "support/PatchMemoryRig.h"

#include <gtest/gtest.h>

using strumwell::test::EdtbRecord;
using strumwell::test::PatchBlockBuilder;
using strumwell::test::PatchMemoryRig;

namespace
{
constexpr int64_t supportPatchId = 0x48;
constexpr uint32_t A = 0x01000001, B = 0x01000002, C = 0x01000003, D = 0x01000004, E = 0x01000005, F = 0x01000006;
constexpr uint32_t X = 0x02000001, Y = 0x02000002, Z = 0x02000003;

// Patch 0 of the device: nine single slots (level 9) with empty units at the given slots.
size_t loadNineSlots (PatchMemoryRig& rig, const std::vector<uint32_t>& ids, int spareBytes = 300)
{
    std::vector<EdtbRecord> records;
    // An id of 0 stands for an empty unit, and its record's first field is then false.
    for (auto id : ids)
        records.push_back ({ id != 0, id, {} });
    const auto block = PatchBlockBuilder()
                           .generation (3)
                           .name ("Nine")
                           .slots (ids)
                           .text ("TXE1", "x")
                           .text ("TXJ1", "x")
                           .effectTable (records)
                           .patchWords ("PRM2", { 0b111111111 })
                           .build();
    const auto* bytes = static_cast<const uint8_t*> (block.getData());
    auto layout = rig.memory().getLayout();
    // The spare bytes limit how far the patch may grow: at 28 bytes a slot, 300 leave room for ten
    // more and 27 for none. The sum has to fit 16 bits.
    layout.dataLength = (uint16_t) (block.getSize() + (size_t) spareBytes);
    rig.memory().load (layout, { std::vector<uint8_t> (bytes, bytes + block.getSize()) });
    rig.controllerRig().run (supportPatchId);
    rig.loadPatches();
    rig.selectOnDevice (0);
    return block.getSize();
}

// Both vectors grow together, so entry i of each describes the same unit.
ClipData clipOf (const std::vector<uint32_t>& ids)
{
    ClipData clip;
    for (auto id : ids)
    {
        const auto bytes = PatchBlockBuilder::packRecord ({ true, id, {} });
        clip.unitBlocks.emplace_back (bytes.data(), bytes.size());
        clip.effectIds.push_back (id);
    }
    return clip;
}

// Picks the deletions out of all received messages in order of arrival. Each result holds the
// target above bit 16 and the slot below: target 10 and slot 5 give 10 << 16 | 5.
std::vector<uint32_t> deletedSlots (SimulatedDevice& device)
{
    std::vector<uint32_t> slots;
    for (const auto& m : device.getReceived())
    {
        const auto* body = m.getSysExData();
        // The type and size tests come first, so body is read only when it reaches index 8.
        if (m.isSysEx() && m.getSysExDataSize() >= 9 && body[3] == 0x64 && (body[4] == 0x03 || body[4] == 0x20)
            && body[7] == 8)
            slots.push_back ((uint32_t) body[6] << 16 | body[8]); // the target, and the slot
    }
    return slots;
}
} // namespace

TEST (ClipInsertion, TooFewEmptyUnitsSendsNothing)
{
    PatchMemoryRig rig;
    // Two empty units cannot make room for three new ones, and not even those two may be deleted
    // before the refusal.
    loadNineSlots (rig, { A, 0, B, C, D, 0, E, F, A });
    rig.device().clearReceived();
    EXPECT_FALSE (rig.sw().insertClip (clipOf ({ X, Y, Z }), 2));
    EXPECT_FALSE (rig.device().waitForReceived (1, 100));

    EXPECT_FALSE (rig.sw().insertClip (ClipData {}, 2)) << "a clip without units";
    auto odd = clipOf ({ X });
    odd.unitBlocks[0].setSize (30);
    EXPECT_FALSE (rig.sw().insertClip (odd, 2)) << "records of another size";
    EXPECT_EQ (rig.device().receivedCount(), 0u);
}

TEST (ClipInsertion, APatchThatWouldOutgrowWhatTheDeviceTakesSendsNothing)
{
    PatchMemoryRig rig;
    loadNineSlots (rig, { A, B, C, D, E }, 27); // one slot more takes 28 bytes
    rig.device().clearReceived();
    EXPECT_FALSE (rig.sw().insertClip (clipOf ({ X }), 0));
    // The log text tells this refusal from others, which return false as well.
    EXPECT_TRUE (rig.logged ("the device takes"));
    EXPECT_FALSE (rig.device().waitForReceived (1, 100));
}

class ClipInsertionOn : public ::testing::TestWithParam<bool>
{
};

INSTANTIATE_TEST_SUITE_P (Devices, ClipInsertionOn, ::testing::Values (false, true),
                          [] (const auto& p) { return p.param ? std::string ("Embedded") : std::string ("Other"); });

TEST_P (ClipInsertionOn, TheHighestEmptyUnitsGoFirstThenTheSplicedPatchReachesTheEditBuffer)
{
    PatchMemoryRig::Layout layout;
    layout.embedded = GetParam();
    PatchMemoryRig rig (layout);
    loadNineSlots (rig, { A, 0, B, 0, C, 0, D, E, F });
    const uint32_t target = GetParam() ? 100u << 16 : 10u << 16;
    rig.device().clearReceived();
    // Waiting for shown + 1 later skips the notifications left over from loading.
    const int shown = rig.delegate.count ("editingPatch");
    const auto unedited = rig.sw().getUneditedCopy();
    ASSERT_NE (unedited.rawBlock, nullptr);
    // Copies the bytes, because a write into the shared block would otherwise change both sides of
    // the later comparison.
    const juce::MemoryBlock uneditedBlock (*unedited.rawBlock);

    // After unit 6 (D): the three deletions before it move the insertion down to slot 4.
    ASSERT_TRUE (rig.sw().insertClip (clipOf ({ X, Y, Z }), 6));
    // Going from the highest down keeps the remaining numbers valid: deleting slot 5 leaves 3 and
    // 1 in place.
    EXPECT_EQ (deletedSlots (rig.device()), (std::vector<uint32_t> { target | 5, target | 3, target | 1 }));
    ASSERT_TRUE (rig.delegate.waitFor ("editingPatch", shown + 1));
    rig.sw().waitForAsyncCalls();

    DevicePatch onDevice;
    const auto buffer = rig.memory().getEditBuffer();
    ASSERT_TRUE (parsePatch (juce::MemoryBlock (buffer.data(), buffer.size()), onDevice));
    const std::vector<uint32_t> expected { A, B, C, D, X, Y, Z, E, F };
    EXPECT_EQ (onDevice.slotEffectIds, expected);

    // The device's later dumps may store a new unedited copy; the block the old one shared with
    // the editing patch was never spliced into.
    EXPECT_EQ (*unedited.rawBlock, uneditedBlock);

    // The pointer leads into the controller's own data, so the lock is held as long as it is used.
    std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
    const auto* editing = rig.sw().getEditingPatch();
    ASSERT_NE (editing, nullptr);
    EXPECT_EQ (editing->slotEffectIds, expected);
    ASSERT_NE (editing->rawBlock, nullptr);
    ASSERT_GE (buffer.size(), editing->rawBlock->getSize());
    EXPECT_EQ (juce::MemoryBlock (buffer.data(), editing->rawBlock->getSize()), *editing->rawBlock)
        << "the device holds the block the controller spliced";
}
