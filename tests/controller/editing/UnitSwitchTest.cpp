#include "controller/editing/EditingFixture.h"

#include "protocol/patch/PatchBlock.h"
#include "sim/patches/EditBufferBlock.h"

using namespace strumwell::test;

// On/off footswitches and effect changes of units, and patch-level settings. The standard block
// marks slot 1 (word 18) and the device shows five slots from slot 0.
namespace
{
using Bytes = std::array<uint8_t, 8>;

class UnitSwitch : public EditingTest
{
protected:
    explicit UnitSwitch (PatchMemoryRig::Layout layout = {}, uint32_t generationBits = 0)
        : EditingTest (layout, generationBits)
    {
    }

    std::vector<Bytes> sentBytes()
    {
        commandsBeforeSentinel();
        std::vector<Bytes> bytes;
        for (const auto& c : sentChanges (rig.device()))
            bytes.push_back (c.bytes);
        rig.device().clearReceived();
        return bytes;
    }
};

class EmbeddedUnitSwitch : public UnitSwitch
{
protected:
    EmbeddedUnitSwitch() : UnitSwitch (embeddedLayout()) {}
};

class SecondFormUnitSwitch : public UnitSwitch
{
protected:
    SecondFormUnitSwitch() : UnitSwitch ({}, 0x5) {}
};
} // namespace

TEST_F (EmbeddedUnitSwitch, BypassAddressesTheWindowPositionOr17ForTheMarkedUnit)
{
    rig.sw().SetBypass (1, 1, 0); // the marked unit
    EXPECT_EQ (sentBytes(), (std::vector<Bytes> { { 0, 100, 1, 0, 0, 0, 0, 0 }, { 0, 90, 17, 1, 0, 0, 0, 0 } }));
    rig.sw().SetBypass (2, 0, 0); // behind the marked unit in the window: one position less
    EXPECT_EQ (sentBytes(), (std::vector<Bytes> { { 0, 100, 1, 0, 0, 0, 0, 0 }, { 0, 90, 1, 0, 0, 0, 0, 0 } }));
    rig.sw().switchEffect (0, 1, 4, true); // category 4 with a marked unit
    EXPECT_EQ (sentBytes(), (std::vector<Bytes> { { 0, 100, 1, 0, 0, 0, 0, 0 }, { 0, 90, 17, 1, 0, 0, 0, 0 } }));
}

TEST_F (UnitSwitch, TheFirstGenerationSwitchesThroughThePatchPseudoUnit)
{
    rig.sw().switchEffect (2, 1, 0, true);
    EXPECT_EQ (sentBytes(), (std::vector<Bytes> { { 0, 10, 1, 0, 0, 0, 0, 0 }, { 0, 10, 5, 1, 0, 0, 0, 0 } }));
    rig.sw().switchEffect (7, 0, 0, true); // past the window: it moves up to show slot 7
    EXPECT_EQ (sentBytes(), (std::vector<Bytes> { { 0, 10, 1, 3, 0, 0, 0, 0 }, { 0, 10, 7, 0, 0, 0, 0, 0 } }));
}

TEST_F (UnitSwitch, ATapBehindASlowCommandSendsPressAndReleaseAndTheEchoTurnsTheUnit)
{
    // The device shows the state it holds; the editing patch starts from it.
    DeviceDisplay::Slot texts;
    texts.onOffFollows = true;
    rig.device().getPatches().display.setSlot (2, texts);
    auto deviceHolds = [this] {
        EditBufferBlock block;
        return block.read (rig.memory().getEditBuffer()) && block.getRecordField (2, 0) != 0;
    };
    const auto unit = rig.sw().unitIndexOfSlot (2);
    const bool before = deviceHolds();
    rig.sw().requestDisplayParams (2, false, 0);
    ASSERT_TRUE (waitForEditing ([&] (const DevicePatch& p) { return p.unitParams.at (unit).active == before; }));
    settle();

    rig.device().delayReplyTo (SimulatedDevice::makerKey ({ 0x44 }), 300);
    CommandRequest slow;
    slow.id = 0x44;
    rig.sw().enqueue (slow);
    rig.sw().switchEffect (2, 1, 0, true); // press
    rig.sw().switchEffect (2, 0, 0, true); // release, queued with it
    rig.device().clearFaults();
    EXPECT_EQ (sentBytes(), (std::vector<Bytes> { { 0, 10, 1, 0, 0, 0, 0, 0 }, { 0, 10, 5, 1, 0, 0, 0, 0 },
                                                  { 0, 10, 1, 0, 0, 0, 0, 0 }, { 0, 10, 5, 0, 0, 0, 0, 0 } }))
        << "both reached the device";

    // The device toggled the unit on the press and echoed it: the editing patch follows, and
    // the display texts asked for then agree.
    EXPECT_EQ (deviceHolds(), ! before);
    EXPECT_TRUE (waitForEditing ([&] (const DevicePatch& p) { return p.unitParams.at (unit).active != before; }));
    settle();
    std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
    EXPECT_EQ (editing().unitParams[unit].active, ! before) << "the release changed nothing";
}

TEST_F (SecondFormUnitSwitch, CategoriesThirtyAndThirtyOneHaveTheirOwnTargets)
{
    rig.sw().switchEffect (3, 1, 30, false);
    rig.sw().switchEffect (3, 0, 31, false);
    EXPECT_EQ (sentBytes(), (std::vector<Bytes> { { 0, 91, 3, 1, 0, 0, 0, 0 }, { 0, 92, 3, 0, 0, 0, 0, 0 } }));
    rig.sw().switchEffect (2, 1, 4, true);
    EXPECT_EQ (sentBytes(), (std::vector<Bytes> { { 0, 10, 1, 0, 0, 0, 0, 0 }, { 0, 90, 17, 1, 0, 0, 0, 0 } }));
}

TEST_F (UnitSwitch, AnEffectChangeReachesTheDeviceAndItsDumpTheEditingPatch)
{
    rig.sw().changeUnitEffect (1, 0x01000050, false); // unit 1 is at slot 2
    ASSERT_TRUE (waitForEditing ([] (const DevicePatch& p) { return p.slotEffectIds.at (2) == 0x01000050u; }));
    EXPECT_EQ (sentBytes(), (std::vector<Bytes> { { 0, 10, 1, 0, 0, 0, 0, 0 }, { 0, 2, 1, 0x50, 0, 0, 0x08, 0 } }));
}

TEST_F (UnitSwitch, APatchSettingIsStoredAndSentOnce)
{
    rig.sw().patchChange (57, 7);
    rig.sw().patchChange (57, 7); // the value it has now
    EXPECT_EQ (sentBytes(), (std::vector<Bytes> { { 0, 10, 57, 7, 0, 0, 0, 0 } }));
    {
        std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
        EXPECT_EQ (editing().patchWords[20], 7u);
    }
    DevicePatch onDevice;
    const auto raw = rig.memory().getEditBuffer();
    ASSERT_TRUE (parsePatch (juce::MemoryBlock (raw.data(), raw.size()), onDevice));
    EXPECT_EQ (onDevice.patchWords[20], 7u);

    rig.sw().SetGlobalParam (2, 133);
    EXPECT_EQ (sentBytes(), (std::vector<Bytes> { { 0, 10, 2, 5, 1, 0, 0, 0 } }));
    EXPECT_TRUE (rig.delegate.waitFor ("event:4"));
    EXPECT_EQ (rig.device().getPatches().settings.get().tempo, 133);
}
