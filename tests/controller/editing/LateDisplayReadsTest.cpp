#include "controller/editing/EditingFixture.h"

#include "support/PatchBlockBuilder.h"


using namespace strumwell::test;

namespace
{
// Patches with two units the blocks have on (a two-slot drive and a chorus, no looper), in the
// editor on patch 1; the device's display shows every slot off, and its texts come late.
class LateDisplayReads : public EditingTest
{
protected:
    LateDisplayReads()
    {
        EdtbRecord drive { true, 0x01000020, {} };
        const EdtbRecord second { true, 1, {} };
        const EdtbRecord chorus { true, 0x02000010, {} };
        std::vector<std::vector<uint8_t>> blocks;
        for (int n = 0; n < 5; ++n)
        {
            const auto block = PatchBlockBuilder()
                                   .generation (3)
                                   .featureMask (0x0000000100000005ull)
                                   .name ("Patch " + std::to_string (n))
                                   .slots ({ 0x01000020, 1, 0x02000010 })
                                   .text ("TXE1", "Warm drive")
                                   .effectTable ({ drive, second, chorus })
                                   .patchWords ("PRM2", { 1, 2, 4, 0, 0, 0, 0, 120, 0, 1, 2, 3, 4, 0, 0, 0, 0, 0, 2 })
                                   .build();
            const auto* data = static_cast<const uint8_t*> (block.getData());
            blocks.emplace_back (data, data + block.getSize());
        }
        rig.memory().load (rig.memory().getLayout(), blocks);
    }

    void SetUp() override
    {
        EditingTest::SetUp();
        DeviceDisplay::Slot off;
        off.onOff = "0";
        for (int slot = 0; slot < 3; ++slot)
            rig.device().getPatches().display.setSlot (slot, off);
        const int shown = rig.delegate.count ("editingPatch");
        rig.sw().EnterEditorPage();
        ASSERT_TRUE (rig.delegate.waitFor ("editingPatch", shown + 1));
        settle();
        ASSERT_FALSE (rig.sw().isCurrentPatchEdited());
        rig.device().delayReplyTo (SimulatedDevice::makerKey ({ 0x64, 0x02 }), 150);
    }

    // Waits until the display's texts turned every unit of the editing patch off (the last slot's
    // comes last), and every request queued meanwhile has been answered.
    bool displayShownOff()
    {
        const bool shown = waitForEditing (
            [] (const DevicePatch& p) {
                return p.unitParams.size() == 2 && ! p.unitParams[0].active && ! p.unitParams[0].secondSlotActive
                       && ! p.unitParams[1].active;
            },
            10000);
        sentinel();
        return shown;
    }

    // The display's states reached the unedited copy too.
    void expectCopyShownOff()
    {
        const auto copy = rig.sw().getUneditedCopy();
        ASSERT_EQ (copy.unitParams.size(), 2u);
        EXPECT_FALSE (copy.unitParams[0].active);
        EXPECT_FALSE (copy.unitParams[0].secondSlotActive);
        EXPECT_FALSE (copy.unitParams[1].active);
    }
};
} // namespace

TEST_F (LateDisplayReads, AnUntouchedPatchIsNotEditedAfterAReselect)
{
    DevicePatch other;
    {
        std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
        other = rig.sw().getPatchList().at (2);
        ASSERT_TRUE (other.unitParams.at (1).active) << "the block has the chorus on";
    }
    rig.sw().SelectEditingPatch (&other, false, false);
    ASSERT_TRUE (waitForEditing ([] (const DevicePatch& p) { return p.number == 2; }));
    ASSERT_TRUE (displayShownOff());
    expectCopyShownOff();
    EXPECT_FALSE (rig.sw().isCurrentPatchEdited()) << "what the display shows is the patch as loaded";
}

TEST_F (LateDisplayReads, AnEditMadeWhileTheyAreUnderWayStillCounts)
{
    // The device selects patch 3; once its dump is in, its display texts are still on their way.
    const int dumps = rig.delegate.count ("event:7");
    rig.memory().selectOnDevice (3);
    ASSERT_TRUE (rig.delegate.waitFor ("event:7", dumps + 1));
    int kept = 0;
    {
        std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
        ASSERT_EQ (editing().number, 3);
        ASSERT_TRUE (editing().unitParams.at (1).active) << "the display texts are not in yet";
        kept = editing().unitParams[0].params.at (2);
        editing().unitParams[0].params[2] = kept + 5; // a knob, as the tile stores it
    }
    ASSERT_TRUE (displayShownOff());
    expectCopyShownOff();
    EXPECT_TRUE (rig.sw().isCurrentPatchEdited());

    // And the knob alone made it so.
    {
        std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
        editing().unitParams[0].params[2] = kept;
    }
    EXPECT_FALSE (rig.sw().isCurrentPatchEdited());
}

TEST_F (LateDisplayReads, AStateTheDeviceTurnedKeepsCountingAsAnEdit)
{
    // The device turns the chorus on again and its display says so: an edit, not the patch as
    // loaded, though a display read brings that state in.
    DeviceDisplay::Slot on;
    on.onOff = "1";
    rig.device().getPatches().display.setSlot (2, on);
    rig.turnKnob (0, 2, 0, 1);
    ASSERT_TRUE (waitUntil ([&] {
        for (const auto& m : rig.device().getReceived())
            if (commandOf (m) == "64 02")
                return true;
        return false;
    }));
    sentinel(); // answered after the display read
    EXPECT_TRUE (rig.sw().getEditingPatch()->unitParams.at (1).active);
    EXPECT_FALSE (rig.sw().getUneditedCopy().unitParams.at (1).active);
    EXPECT_TRUE (rig.sw().isCurrentPatchEdited());
}
