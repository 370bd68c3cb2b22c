/*
 * Runs one controller and the simulated device through a whole editing session in which each stage
 * builds on the state the previous one left. Chain changes come back as dumps, so the test waits
 * for the new unit count and then calls settle() before it asks whether the patch counts as
 * edited. Saving moves the comparison point: the final reset returns to the saved patch, not to
 * the one first loaded.
 */
#include "controller/editing/EditingFixture.h"

#include "protocol/patch/PatchBlock.h"

using namespace strumwell::test;

// A patch is selected, edited knob by knob and in its chain, saved into its slot, edited again
// and reset to what was saved.
TEST_F (EditingTest, APatchIsSelectedEditedSavedAndResetAgainstTheDevice)
{
    auto& sw = rig.sw();
    // The display shows the empty slots off, as their blocks have them.
    DeviceDisplay::Slot off;
    off.onOff = "0";
    for (int slot = 2; slot < 6; ++slot)
        rig.device().getPatches().display.setSlot (slot, off);
    DevicePatch* target = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard (sw.getDataLock());
        target = &sw.getPatchList()[3];
    }
    sw.SelectEditingPatch (target, false, false);
    ASSERT_TRUE (rig.delegate.waitFor ("editingPatch"));
    const int shown = rig.delegate.count ("editingPatch");
    sw.EnterEditorPage();
    ASSERT_TRUE (rig.delegate.waitFor ("editingPatch", shown + 1));
    settle();
    ASSERT_EQ (sw.getEditingPatchIndex(), 3);
    ASSERT_FALSE (sw.isCurrentPatchEdited());

    // Params 0 to 4 get 10 to 14, all different, so a mixed-up index would show; the reset at the
    // end looks for the 11 of param 1.
    for (int v = 0; v < 5; ++v)
        sw.setUnitParam (0, (uint8_t) v, 10 + v);
    sw.insertUnit (1);
    ASSERT_TRUE (waitForEditing ([] (const DevicePatch& p) { return p.unitParams.size() == 3; }))
        << "the dump brought the new chain";
    settle();
    {
        std::lock_guard<std::recursive_mutex> guard (sw.getDataLock());
        for (size_t v = 0; v < 5; ++v)
            EXPECT_EQ (editing().unitParams[0].params[v], 10 + (int) v) << "every knob reached the device";
    }
    EXPECT_TRUE (sw.isCurrentPatchEdited());

    sw.Save (SW::SaveCommand::Save, -1);
    EXPECT_EQ (rig.memory().getSlot (3), rig.memory().getEditBuffer());
    DevicePatch stored;
    const auto slot = rig.memory().getSlot (3);
    // The slot's raw bytes are parsed here, so the check does not lean on what the controller's
    // own list claims was saved.
    ASSERT_TRUE (parsePatch (juce::MemoryBlock (slot.data(), slot.size()), stored));
    EXPECT_EQ (stored.unitParams.size(), 3u);
    EXPECT_EQ (stored.unitParams[0].params[4], 14);
    settle();
    EXPECT_FALSE (sw.isCurrentPatchEdited()) << "what is stored is no edit";

    sw.setUnitParam (0, 1, 99);
    sw.deleteUnit (0);
    ASSERT_TRUE (waitForEditing ([] (const DevicePatch& p) { return p.unitParams.size() == 2; }));
    settle();
    EXPECT_TRUE (sw.isCurrentPatchEdited());
    sw.ResetCurrentPatchToUnedited();
    EXPECT_FALSE (sw.isCurrentPatchEdited());
    std::lock_guard<std::recursive_mutex> guard (sw.getDataLock());
    EXPECT_EQ (editing().unitParams.size(), 3u);
    EXPECT_EQ (editing().unitParams[0].params[1], 11);
}
