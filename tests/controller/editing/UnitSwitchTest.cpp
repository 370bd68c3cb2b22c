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

namespace
{
// A foot switch per generation: where its press goes (the window message first, then the switch).
struct Generation
{
    const char* name;
    bool embedded;
    uint32_t generationBits; // 0: the layout's own
    Bytes window, press;
};

class SwitchEcho : public UnitSwitch, public ::testing::WithParamInterface<Generation>
{
protected:
    SwitchEcho() : UnitSwitch (layoutOf (GetParam()), GetParam().generationBits)
    {
        // Slot 2 holds a plain unit here (word 6 would make it a toggling rhythm unit), and the
        // device's display shows the on state it holds, so the texts read after an echo agree.
        const auto layout = rig.memory().getLayout();
        std::vector<std::vector<uint8_t>> blocks;
        for (unsigned n = 0; n < layout.count; ++n)
        {
            EditBufferBlock block;
            EXPECT_TRUE (block.read (rig.memory().getSlot (n)));
            block.setWord (6, 0);
            blocks.push_back (block.write (layout.dataLength));
        }
        rig.memory().load (layout, blocks);
        DeviceDisplay::Slot texts;
        texts.onOffFollows = true;
        rig.device().getPatches().display.setSlot (2, texts);
    }

    static PatchMemoryRig::Layout layoutOf (const Generation& g) { return g.embedded ? embeddedLayout() : PatchMemoryRig::Layout {}; }

    bool deviceHolds()
    {
        EditBufferBlock block;
        return block.read (rig.memory().getEditBuffer()) && block.getRecordField (2, 0) != 0;
    }

    bool editingHolds()
    {
        std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
        return editing().unitParams.at (rig.sw().unitIndexOfSlot (2)).active;
    }

    // The press and release bytes, window message first each time.
    std::vector<Bytes> tap() const
    {
        auto release = GetParam().press;
        release[3] = 0;
        return { GetParam().window, GetParam().press, GetParam().window, release };
    }
};

void PrintTo (const Generation& g, std::ostream* os) { *os << g.name; }

const Generation generations[] {
    { "First", false, 0, { 0, 10, 1, 0, 0, 0, 0, 0 }, { 0, 10, 5, 1, 0, 0, 0, 0 } },
    { "LaterNotEmbedded", false, 0x5, { 0, 10, 1, 0, 0, 0, 0, 0 }, { 0, 90, 2, 1, 0, 0, 0, 0 } },
    // The marked unit (slot 1) has no window position on an embedded device.
    { "Embedded", true, 0, { 0, 100, 1, 0, 0, 0, 0, 0 }, { 0, 90, 1, 1, 0, 0, 0, 0 } },
};
} // namespace

INSTANTIATE_TEST_SUITE_P (Generations, SwitchEcho, ::testing::ValuesIn (generations),
                          [] (const auto& named) { return std::string (named.param.name); });

TEST_P (SwitchEcho, ATapBehindASlowCommandReachesTheDeviceAndTheUnitFollowsItsEcho)
{
    ASSERT_FALSE (deviceHolds());
    ASSERT_FALSE (editingHolds());

    rig.device().delayReplyTo (SimulatedDevice::makerKey ({ 0x44 }), 300);
    CommandRequest slow;
    slow.id = 0x44;
    rig.sw().enqueue (slow);
    rig.sw().switchEffect (2, 1, 0, true); // press
    rig.sw().switchEffect (2, 0, 0, true); // release, queued with it
    EXPECT_EQ (sentBytes(), tap()) << "both reached the device";
    rig.device().clearFaults(); // only now: the device looks the delay up when it answers

    // The device switched the unit on the press and echoed it: the editing patch follows, and
    // the unit's texts are read again, so its tile shows the new state.
    EXPECT_TRUE (deviceHolds());
    EXPECT_TRUE (waitForEditing ([this] (const DevicePatch& p) {
        return p.unitParams.at (rig.sw().unitIndexOfSlot (2)).active;
    }));
    EXPECT_TRUE (rig.delegate.waitFor ("display"));
    settle();
    EXPECT_TRUE (editingHolds()) << "the release changed nothing";

    rig.sw().switchEffect (2, 1, 0, true); // the next press switches it off again
    EXPECT_TRUE (waitForEditing ([this] (const DevicePatch& p) {
        return ! p.unitParams.at (rig.sw().unitIndexOfSlot (2)).active;
    }));
    EXPECT_FALSE (deviceHolds());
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
