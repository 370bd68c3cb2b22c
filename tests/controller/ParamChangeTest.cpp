/*
 * Turns knobs on the simulated device, then checks what each turn changes in the editing patch and
 * the global data and which events the delegate hears. A turn carries an origin, a target, a
 * parameter and a value; the target is a unit slot or a special number, such as 10 for the patch
 * pseudo-unit. The fixture starts with patch 1 selected and empty records, so counts begin at
 * zero. The tests then wait for events, logs or threads and read the result under the data lock.
 */
#include "controller/core/SW.h"
#include "support/PatchMemoryRig.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

using strumwell::test::PatchMemoryRig;

namespace
{
// GoogleTest builds a new fixture for each test, so a tempo or patch word changed in one does not
// reach the next.
class ParamChange : public ::testing::Test
{
protected:
    explicit ParamChange (PatchMemoryRig::Layout layout = {}) : rig (layout) {}

    void SetUp() override
    {
        // The records are cleared last, because loading and selecting leave entries of their own
        // that would upset the counts.
        rig.loadPatches();
        rig.selectOnDevice (1);
        rig.delegate.clear();
        rig.device().clearReceived();
    }

    // Needs a selected patch, which SetUp provides, and the data lock for as long as the reference
    // is used.
    DevicePatch& editing() { return *rig.sw().getEditingPatch(); }

    PatchMemoryRig rig;
};

class EmbeddedParamChange : public ParamChange
{
protected:
    // Static, because it runs as the base constructor's argument, before this class's own part of
    // the object exists.
    static PatchMemoryRig::Layout embedded()
    {
        PatchMemoryRig::Layout layout;
        layout.embedded = true;
        return layout;
    }
    EmbeddedParamChange() : ParamChange (embedded()) {}
};
} // namespace

TEST_F (ParamChange, PseudoUnitParametersChangeTheirFieldAndAnnounceOnlyTheEditorsOwnOrigin)
{
    // One turn and its expected outcome. The rows run in order on the same rig, so one can rest on
    // another: tempo 90 from origin 1 must leave the 140 that the row before it stored.
    struct Case
    {
        int param;
        uint32_t value;
        int origin;
        int code; // 0: none
        std::function<bool (SW&, const DevicePatch&)> changed;
    };
    const Case cases[] {
        { 0, 33, 0, 2, [] (SW&, const DevicePatch& p) { return p.patchWords[7] == 33; } },
        { 0, 34, 1, 0, [] (SW&, const DevicePatch& p) { return p.patchWords[7] == 34; } },
        { 1, 3, 0, 10, [] (SW&, const DevicePatch& p) {
              // The value fills the words from 8 on, rising by one: 3 in word 8, 4 in word 9, 7 in
              // word 12. The next row shows that each word is kept to a byte: 0xFE, 0xFF, then 0.
              return p.patchWords[8] == 3 && p.patchWords[9] == 4 && p.patchWords[12] == 7;
          } },
        { 1, 0x1FE, 0, 10, [] (SW&, const DevicePatch& p) { return p.patchWords[8] == 0xFE && p.patchWords[9] == 0xFF && p.patchWords[10] == 0; } },
        { 2, 140, 0, 4, [] (SW& sw, const DevicePatch&) { return sw.getTempo() == 140; } },
        { 2, 90, 1, 0, [] (SW& sw, const DevicePatch&) { return sw.getTempo() == 140; } },
        { 10, 1, 0, 6, [] (SW& sw, const DevicePatch&) { return sw.getDeviceData().settingA; } },
        { 11, 2, 1, 0, [] (SW& sw, const DevicePatch&) { return sw.getDeviceData().settingB; } },
        { 15, 1, 0, 5, [] (SW& sw, const DevicePatch&) { return sw.getDeviceData().autoSave; } },
        { 13, 0x105, 0, 0, [] (SW& sw, const DevicePatch&) { return sw.getTunerType() == 5; } },
        { 22, 0x1FF, 0, 0, [] (SW& sw, const DevicePatch&) { return sw.getDeviceData().settings20to25[2] == 0xFF; } },
        { 53, 4, 0, 0, [] (SW& sw, const DevicePatch&) { return sw.getDeviceData().setting53; } },
        { 59, 19, 0, 0, [] (SW&, const DevicePatch& p) { return p.patchWords[22] == 19; } },
        { 80, 7, 0, 6, [] (SW&, const DevicePatch&) { return true; } },
        { 91, 0x1A2, 0, 13, [] (SW& sw, const DevicePatch&) { return sw.getDeviceData().setting91 == 0xA2; } },
        { 92, 1, 0, 13, [] (SW& sw, const DevicePatch&) { return sw.getDeviceData().setting92; } },
        { 94, 0x12345678, 0, 14, [] (SW& sw, const DevicePatch&) { return sw.getDeviceData().setting94 == 0x12345678; } },
        { 96, 1, 1, 0, [] (SW& sw, const DevicePatch&) { return sw.getDeviceData().setting96; } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("parameter " + std::to_string (c.param) + ", origin " + std::to_string (c.origin));
        const std::string event = "event:" + std::to_string (c.code);
        // Some codes occur in several rows, so the wait is for one more than the count so far:
        // both rows of parameter 1 announce event:10, and the second waits for a count of 2.
        const int before = rig.delegate.count (event);
        rig.turnKnob ((uint8_t) c.origin, 10, (uint8_t) c.param, c.value);
        if (c.code != 0)
        {
            EXPECT_TRUE (rig.delegate.waitFor (event, before + 1));
        }
        // A row with code 0 has waited for nothing, so its change has to be in place once turnKnob
        // returns.
        std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
        EXPECT_TRUE (c.changed (rig.sw(), editing()));
    }
    // A surplus event could still be on its way, so the exact counts are read only after the
    // pending calls have run.
    rig.sw().waitForAsyncCalls();
    EXPECT_EQ (rig.delegate.count ("event:4"), 1) << "the tempo echo announced nothing";
    EXPECT_EQ (rig.delegate.count ("event:2"), 1);
    EXPECT_EQ (rig.delegate.count ("hardware:0"), 1) << "a setting of the device's screen, whatever the origin";
}

TEST_F (ParamChange, AParameterOutsideTheTableChangesNothing)
{
    // 3 to 7 are a first-generation foot switch's echo (UnitSwitchTest); 26 to 29 are not listed.
    rig.turnKnob (0, 10, 99, 1);
    rig.turnKnob (0, 10, 27, 1);
    EXPECT_TRUE (rig.logged ("Warning: PrmChange::Other case not handled!"));
    rig.sw().waitForAsyncCalls();
    EXPECT_TRUE (rig.delegate.events().empty());
}

TEST_F (ParamChange, AUnitParameterIsStoredOnlyFromTheEditorButItsTextsAreAskedForEither)
{
    // Slot 0 holds the two-slot unit 0, whose third value is 4.
    rig.turnKnob (2, 0, 5, 99);
    ASSERT_TRUE (rig.device().waitForReceived (1, 5000));
    EXPECT_EQ (strumwell::test::commandOf (rig.device().getReceived()[0]), "64 02");
    {
        std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
        EXPECT_EQ (editing().unitParams[0].params[3], 4);
    }

    rig.turnKnob (0, 1, 5, 99); // the unit's second slot
    EXPECT_TRUE (rig.delegate.waitFor ("event:1"));
    rig.sw().waitForAsyncCalls();
    EXPECT_EQ (rig.delegate.count ("event:1"), 1) << "origin 2 announced nothing";
    std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
    EXPECT_EQ (editing().unitParams[0].params[3], 99);
}

TEST_F (ParamChange, AParameterPastTheUnitsValuesOnlyWarns)
{
    // Slot 2 is unit 1, because unit 0 takes slots 0 and 1. The values are numbered 0 to 18, so 19
    // is the first index past the end.
    rig.turnKnob (0, 2, 2 + 19, 5); // unit 1 has 19 values
    rig.turnKnob (0, 7, 2, 5);      // no unit at slot 7
    EXPECT_TRUE (rig.logged ("Warning: PrmChange received for invalid index (mod: 2, param: 19)!"));
    EXPECT_TRUE (rig.logged ("Warning: PrmChange received for invalid index (mod: 7, param: 0)!"));
    EXPECT_TRUE (rig.delegate.waitFor ("event:1", 2));
}

TEST_F (ParamChange, ANameCharacterPastTheNamesEndIsAppended)
{
    // "Patch 1" has seven characters, so position 12 lies past its end and the Z goes straight
    // after the 1, without padding. Position 0 exists and is replaced.
    rig.turnKnob (0, 9, 12, 'Z');
    rig.turnKnob (0, 9, 0, 'Q');
    EXPECT_TRUE (rig.delegate.waitFor ("event:8", 2));
    EXPECT_TRUE (rig.delegate.waitFor ("patchList", 2));
    std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
    EXPECT_EQ (editing().name, "Qatch 1Z");
}

TEST_F (ParamChange, OnOffOfASlotSwitchesItsUnitAndTarget90IsAnOrdinarySlotHere)
{
    // Word 6 of the standard block marks slots 0 and 2: their units toggle, whatever the value.
    rig.turnKnob (0, 2, 0, 0);
    rig.turnKnob (0, 1, 0, 1); // slot 1: the second slot of unit 0 reports its own state
    EXPECT_TRUE (rig.delegate.waitFor ("event:16"));
    // This layout is not embedded, so 90 is looked up as a slot, where no unit is found.
    rig.turnKnob (0, 90, 0, 1);
    EXPECT_TRUE (rig.logged ("invalid index (mod: 90"));

    // The display texts each turn asks for set on/off too: let them all arrive first.
    rig.sw().waitForControllerThreads();
    rig.sw().waitForAsyncCalls();
    EXPECT_EQ (rig.delegate.count ("event:16"), 1) << "a toggled unit is not announced";
    std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
    EXPECT_TRUE (editing().unitParams[1].active);
    EXPECT_TRUE (editing().unitParams[0].secondSlotActive);
    EXPECT_TRUE (editing().unitParams[0].active);
}

TEST_F (EmbeddedParamChange, Target90SwitchesTheUnitOrItsSecondSlotAndAnnouncesNothing)
{
    // The device's display shows the states it reports: the texts read afterwards agree.
    for (const auto& [slot, text] : { std::pair { 0, "0" }, std::pair { 1, "1" } })
    {
        DeviceDisplay::Slot texts;
        texts.onOff = text;
        rig.device().getPatches().display.setSlot (slot, texts);
    }
    // With target 90 the parameter is the slot and the value is the state. In an ordinary turn the
    // target is the slot, and parameter 0 stands for on/off.
    rig.turnKnob (0, 90, 1, 1); // slot 1: the second slot of unit 0
    rig.turnKnob (0, 90, 0, 0); // slot 0: unit 0 itself
    rig.turnKnob (0, 100, 2, 133); // embedded devices put the patch pseudo-unit at 100
    EXPECT_TRUE (rig.delegate.waitFor ("event:4"));
    EXPECT_TRUE (rig.delegate.waitFor ("display")) << "the unit's texts are read: its tile shows the new state";
    rig.sw().waitForControllerThreads();
    rig.sw().waitForAsyncCalls();
    std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
    EXPECT_TRUE (editing().unitParams[0].secondSlotActive);
    EXPECT_FALSE (editing().unitParams[0].active);
    EXPECT_EQ (rig.sw().getTempo(), 133);
    EXPECT_EQ (rig.delegate.count ("event:16"), 0);
}

TEST_F (ParamChange, TheDevicesOwnEditBufferReplacesTheEditingPatch)
{
    rig.memory().setEditBufferFlag (0);
    rig.memory().setEditBuffer ([] {
        const auto block = PatchMemoryRig::blockNamed ("On HW");
        const auto* data = static_cast<const uint8_t*> (block.getData());
        return std::vector<uint8_t> (data, data + block.getSize());
    }());
    rig.memory().sendEditBuffer();
    EXPECT_TRUE (rig.delegate.waitFor ("event:11"));
    // The copy's lock comes before the data lock.
    EXPECT_EQ (rig.sw().getUneditedCopy().name, "Patch 1") << "an edited buffer is not the unedited copy";
    std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
    EXPECT_EQ (editing().name, "On HW");
    EXPECT_TRUE (rig.sw().isEditingPatchSettled());
}
