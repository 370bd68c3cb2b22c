/*
 * Checks how replies about effects, settings, product data, display texts and edited patches end
 * up in the controller's state. Most tests fill the simulated device, run a command by its id and
 * compare the getters, the log or the delegate's notifications; two feed the text parsers
 * directly. Effect records come from a registry shared by the whole process, so a record can
 * outlive the rig that made it and turn up again in another controller's list. Tests take the data
 * lock while they touch device data or patches directly.
 */
#include "controller/core/SW.h"
#include "controller/patches/DisplayParamReply.h"
#include "controller/patches/ParamInfoReply.h"
#include "protocol/effects/EffectRegistry.h"
#include "support/PatchMemoryRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

using strumwell::test::PatchMemoryRig;

namespace
{
constexpr int64_t productInfoId = 0x6411;
constexpr int64_t paramInfoId = 0x6404;
constexpr int64_t globalDataId = 0x640A;
constexpr int64_t editDumpId = 0x6413;

// Effect names no other test of the process has made (the registry lives as long as the process).
std::string fresh (const std::string& prefix)
{
    // Atomic, so two callers can't be given the same number. The number goes at the end, which
    // keeps a leading "IR_" in place for the code that recognises IR entries by it.
    static std::atomic<int> next { 0 };
    return prefix + std::to_string (next++);
}

DeviceEffectList::Effect effect (const std::string& name, std::vector<DeviceEffectList::Param> params = {})
{
    DeviceEffectList::Effect e;
    e.fileName = name;
    // A recognisable pattern: byte 3 holds 15, which the first test looks for in the stored
    // record.
    for (size_t i = 0; i < e.record.size(); ++i)
        e.record[i] = (uint8_t) (i * 5);
    e.byte = 0x21;
    e.params = std::move (params);
    return e;
}

// Lists the first and last slot of the display requests in the order the device got them. Both
// ends are inclusive, so { 8, 8 } asks for one slot.
std::vector<std::pair<int, int>> displayRequests (SimulatedDevice& device)
{
    std::vector<std::pair<int, int>> ranges;
    for (const auto& m : device.getReceived())
        if (strumwell::test::commandOf (m) == "64 02")
            ranges.emplace_back (m.getSysExData()[5], m.getSysExData()[6]);
    return ranges;
}

using Ranges = std::vector<std::pair<int, int>>;
} // namespace

TEST (FxParamInfo, EachEffectMessageFillsOneRecordAndIrEntriesTakeTheNextIds)
{
    PatchMemoryRig rig;
    const auto delay = fresh ("DLY"), irA = fresh ("IR_A"), irB = fresh ("IR_B"), notIr = fresh ("XIR");
    const DeviceEffectList::Param p1 { 1, 2, 3, 0x9000 }, p2 { 0x3FFF, 0, 7, 0xFFFFFFFF };
    // The IR entries sit at list positions 1 and 2, yet their ids start at the first IR id: the
    // numbering counts IR entries, not list positions.
    rig.device().getPatches().effects.setEffects (
        { effect (delay, { p1, p2 }), effect (irA), effect (irB), effect (notIr), effect (delay, { p2 }) });
    const uint32_t firstId = 0x1B000010;

    CommandRequest request;
    request.id = paramInfoId;
    rig.sw().execute (request);

    auto& list = rig.sw().getDeviceEffects();
    EXPECT_EQ (list.size(), 4u) << "a repeated name creates nothing";
    auto* d = list.findByFile (delay, 0);
    ASSERT_NE (d, nullptr);
    EXPECT_EQ (d->version, 100u);
    EXPECT_EQ (d->availability, 0);
    EXPECT_FALSE (d->isDeviceIr);
    EXPECT_EQ (d->deviceByte, 0x21);
    EXPECT_EQ (d->deviceRecord[3], 15);
    // Appending instead of replacing would leave three parameters here.
    ASSERT_EQ (d->deviceParams.size(), 1u) << "the later message replaced the parameters; the first record is dropped";
    EXPECT_EQ (d->deviceParams[0], ParamInfoReply::paramElement (0x3FFF, 0, 7, 0xFFFFFFFF));

    auto* a = list.findByFile (irA, 0);
    auto* b = list.findByFile (irB, 0);
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    EXPECT_EQ (a->id, firstId);
    EXPECT_EQ (b->id, firstId + 1);
    EXPECT_TRUE (a->isDeviceIr);
    EXPECT_EQ (a->versionText, "IR");
    EXPECT_EQ (a->capabilities.generationBits, 12u);
    // Bits 0 and 32 are set, the same two indexes whose version entries are checked below. The
    // upper one needs the full 64-bit mask.
    EXPECT_EQ (a->capabilities.featureMask, 0x100000001ull);
    EXPECT_EQ (a->capabilities.versions[0], 0x80);
    EXPECT_EQ (a->capabilities.versions[32], 0x80);
    // The file name has to begin with the IR mark; "XIR" merely contains it.
    EXPECT_FALSE (list.findByFile (notIr, 0)->isDeviceIr) << "IR inside the name is an ordinary module";
    EXPECT_TRUE (rig.logged ("Creating VDL " + irA + " [0x" + juce::String::toHexString ((int) firstId).toUpperCase().toStdString() + "] [cat: IR]"));
    for (auto* e : list.snapshot())
        EXPECT_NE (e->loadState.load(), VdlEffect::loadNew) << e->fileName << ": every new record was started";

    // Two parameter records after the leading one: both kept, in order.
    rig.device().getPatches().effects.setEffects ({ effect (delay, { p1, p2 }) });
    rig.sw().execute (request);
    // The pointer d was obtained before this run. It shows the new parameters because the known
    // record is updated in place, not made anew.
    ASSERT_EQ (d->deviceParams.size(), 2u);
    EXPECT_EQ (d->deviceParams[0], ParamInfoReply::paramElement (1, 2, 3, 0x9000));
}

TEST (FxParamInfo, NoEffectsEndsAtOnceAndAKnownRecordIsNotLoadedAgain)
{
    PatchMemoryRig rig;
    CommandRequest request;
    request.id = paramInfoId;
    request.timeoutMs = 2000;
    rig.sw().execute (request);
    EXPECT_TRUE (rig.sw().getDeviceEffects().empty());

    // A record another part of the program is loading.
    VdlEffectList elsewhere;
    const auto name = fresh ("LOADX");
    // A second list stands in for the other user of the registry. The controller has to end up
    // with this very pointer, since both lists draw on the same records.
    auto* busy = elsewhere.findOrCreate (name, 100);
    busy->loadState = VdlEffect::loading;
    rig.device().getPatches().effects.setEffects ({ effect (name, { { 1, 1, 1, 1 }, { 2, 2, 2, 2 } }) });
    rig.clearLog();
    rig.sw().execute (request);
    EXPECT_EQ (rig.sw().getDeviceEffects().findByFile (name, 0), busy);
    // Starting a second load would change this state while the first loader still relies on it.
    // The reply may fill in the device fields but has to leave loading alone.
    EXPECT_EQ (busy->loadState.load(), VdlEffect::loading);
    EXPECT_EQ (busy->deviceParams.size(), 2u) << "its device fields are still taken";
    EXPECT_FALSE (rig.logged ("Creating VDL"));
}

TEST (FxParamInfo, IrIdsFollowTheSlotInEveryRunAfterRenamesAndOnASecondDevice)
{
    // Each run numbers its IR records from 0x1B000010: a record made by an earlier run or for
    // another device takes the id of the slot it is listed at now.
    constexpr uint32_t firstId = 0x1B000010;
    const auto a = fresh ("IR_A"), b = fresh ("IR_B"), c = fresh ("IR_C"), delay = fresh ("DLY");
    struct Case
    {
        const char* what;
        std::vector<std::string> listed;
    };
    // In the last case b moves from id firstId + 1 to firstId and c from firstId to firstId + 1.
    // Records that kept their earlier ids would fail there.
    const std::vector<Case> cases {
        { "first device", { a, delay, b } },
        { "slot 0 renamed", { c, delay, b } },
        { "slots swapped", { b, c } },
    };
    auto run = [] (PatchMemoryRig& rig, const std::vector<std::string>& names) {
        std::vector<DeviceEffectList::Effect> effects;
        for (const auto& name : names)
            effects.push_back (effect (name));
        rig.device().getPatches().effects.setEffects (effects);
        CommandRequest request;
        request.id = paramInfoId;
        rig.sw().execute (request);
    };
    {
        PatchMemoryRig rig;
        for (const auto& k : cases)
        {
            SCOPED_TRACE (k.what);
            run (rig, k.listed);
            // Counts IR entries alone; the ordinary effect in the middle uses up no id. EXPECT_EQ
            // evaluates its arguments once, so the increment inside it is applied once per IR.
            uint32_t slot = 0;
            for (const auto& name : k.listed)
            {
                if (name == delay)
                    continue;
                auto* e = rig.sw().getDeviceEffects().findByFile (name, 0);
                ASSERT_NE (e, nullptr);
                EXPECT_EQ (e->id, firstId + slot++) << name;
            }
        }
        // A lookup by slot after the renames: the IR at slot 1 is the one renamed.
        ASSERT_TRUE (rig.sw().renameIr (1, "Cab"));
        // Slot 1 is c after the swap. A lookup that still used the ids of the second case would
        // have renamed b.
        EXPECT_EQ (rig.sw().getDeviceEffects().findByFile (c, 0)->name, "Cab");
    }
    // The first rig is gone by now, but its records are still in the registry. There a had the
    // first id; listed second on this device, it has to move up by one.
    PatchMemoryRig second;
    const auto own = fresh ("IR_T");
    run (second, { own, a });
    EXPECT_EQ (second.sw().getDeviceEffects().findByFile (own, 0)->id, firstId);
    EXPECT_EQ (second.sw().getDeviceEffects().findByFile (a, 0)->id, firstId + 1)
        << "a record the registry already holds takes the slot's id on this device";
}

TEST (FxGlobalData, TheBasePartAloneClearsTheTunerFlagAndLeavesTheExtendedSettings)
{
    PatchMemoryRig rig;
    {
        // Values that differ from the defaults are put in first, so the checks can tell "left
        // alone" from "never set". The inner scope releases the lock before the command runs,
        // because another thread handling the reply would otherwise have to wait for it.
        std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
        auto& data = rig.sw().getDeviceData();
        data.tuner.flag = true;
        data.settings20to25[0] = 9;
        data.setting97 = 77;
    }
    DeviceSettings::Values values;
    // 0x3FF is 1023, too large for one 7-bit byte, so both parts of the tempo must be read.
    values.tempo = 0x3FF;
    // In order: settingA, settingB, then the tuner's calibration, type and flat, autoSave, the
    // tuner's output sound, monitor balance, recording gain and loopback. Neighbouring numbers
    // mostly differ, so a shifted read shows up.
    values.base = { 1, 0, 5, 3, 2, 1, 4, 50, 60, 1 };
    rig.device().getPatches().settings.set (values);
    rig.controllerRig().run (globalDataId);
    {
        std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
        const auto& data = rig.sw().getDeviceData();
        EXPECT_EQ (data.tempo, 0x3FF);
        EXPECT_TRUE (data.settingA);
        EXPECT_FALSE (data.settingB);
        EXPECT_EQ (data.tuner.calibration, 5);
        EXPECT_EQ (data.tuner.type, 3);
        EXPECT_EQ (data.tuner.flat, 2);
        EXPECT_TRUE (data.autoSave);
        EXPECT_EQ (data.tuner.outputSound, 4);
        EXPECT_EQ (data.monitorBalance, 50);
        EXPECT_EQ (data.recordingGain, 60);
        EXPECT_TRUE (data.loopback);
        // The flag belongs to the extension. Without one it is reset, unlike the other extended
        // settings, which keep what they had.
        EXPECT_FALSE (data.tuner.flag);
        EXPECT_EQ (data.settings20to25[0], 9);
        EXPECT_EQ (data.setting97, 77);
    }

    values.extended = true;
    // Byte i holds i + 1, so a numeric field's expected value is its position counted from one:
    // setting41 is 10 because it is read from the tenth byte.
    for (size_t i = 0; i < values.extension.size(); ++i)
        values.extension[i] = (uint8_t) (i + 1);
    rig.device().getPatches().settings.set (values);
    rig.controllerRig().run (globalDataId);
    std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
    const auto& data = rig.sw().getDeviceData();
    EXPECT_EQ (data.settings20to25[0], 1);
    EXPECT_EQ (data.settings20to25[5], 6);
    EXPECT_TRUE (data.setting30);
    EXPECT_EQ (data.setting41, 10);
    EXPECT_EQ (data.setting70, 18);
    EXPECT_TRUE (data.tuner.flag) << "byte 23 of the extension";
    EXPECT_EQ (data.setting90, 24);
    EXPECT_EQ (data.setting94, 28);
    EXPECT_EQ (data.setting97, 31);
}

TEST (FxProductInfo, CapacityWindowWidthAndBass)
{
    PatchMemoryRig rig;
    // 0x2345 needs 14 bits: as 7-bit bytes it is 0x45 and 0x46, since 0x46 * 128 + 0x45 = 9029.
    // Reading one byte would give a different capacity.
    rig.device().getPatches().effects.setProduct ({ 0x2345, 9, 4, 1 });
    rig.controllerRig().run (productInfoId);
    EXPECT_EQ (rig.sw().getDspCapacity(), 0x2345);
    EXPECT_EQ (rig.sw().getProductByte(), 9);
    EXPECT_EQ (rig.sw().getDisplayWindowWidth(), 4);
    EXPECT_EQ (rig.sw().isBassDevice(), 1);
}

// A text whose first byte lies in 0x16 to 0x1A is a code. Further bytes are shifted into the code
// until an x, after which digits build the number; spaces and the zero padding add nothing. So
// 0x16, x, 1, 2 gives code 0x16 and number 12, while ordinary text such as "Drive" gives zero for
// both.
TEST (DisplayText, CodesAndNumbersFromTheFirstFiveBytes)
{
    struct Case
    {
        std::string text;
        int32_t code;
        uint8_t number;
    };
    // The second text is written as two literals because A and B are hex digits and would
    // otherwise be taken into the \x escape.
    const Case cases[] {
        { "\x16x12", 0x16, 12 },
        { "\x17" "AB", (0x17 << 16) | (0x41 << 8) | 0x42, 0 },
        { "Drive", 0, 0 },
        { "\x1A", 0x1A, 0 },
        { "\x18 A x", 0x1841, 0 },      // a space is skipped; an x as byte 4 ends the scan
        { "\x19x1234", 0x19, 123 },     // byte 4 is the last one read
        { "\x15x12", 0, 0 },            // below the code range
        { "\x1Bx12", 0, 0 },            // above it
    };
    for (const auto& c : cases)
    {
        // Zero-filled first, so a text shorter than the field is followed by zeros and not by
        // leftover memory.
        std::array<uint8_t, DisplayParamReply::textLength> bytes {};
        std::memcpy (bytes.data(), c.text.data(), std::min (c.text.size(), bytes.size()));
        const auto result = DisplayParamReply::textCodeOf (bytes);
        EXPECT_EQ (result.code, c.code) << c.text;
        EXPECT_EQ (result.number, c.number) << c.text;
    }
}

// Leading spaces and a sign are accepted and reading stops at the first character that is no
// digit. A text without leading digits, "ON" included, counts as 0 and therefore as off.
TEST (DisplayText, OnOffTextsAreReadByTheirLeadingDigits)
{
    const std::pair<std::string, int> cases[] { { "1", 1 }, { "0", 0 }, { "12ab", 12 }, { "ON", 0 }, { "", 0 }, { "-3", -3 }, { " 7", 7 } };
    for (const auto& [text, value] : cases)
        EXPECT_EQ (DisplayParamReply::onOffValueOf (text), value) << text;
}

TEST (FxDisplayParam, KnobTextsLooperStatesAndOnOffFillTheTable)
{
    PatchMemoryRig rig;
    rig.loadPatches();
    rig.selectOnDevice (1); // word 5 of the standard block marks slots 0 and 1 as looper slots

    auto& display = rig.device().getPatches().display;
    DeviceDisplay::Slot looper;
    looper.looper = true;
    looper.looperText = "REC";
    looper.knobs = { { "Level", "\x16x12" }, { "Mode", "Loop" } };
    display.setSlot (0, looper);
    DeviceDisplay::Slot plain;
    plain.onOff = "1";
    display.setSlot (2, plain);
    rig.delegate.clear();
    rig.sw().requestDisplayParams (255, false, 0);

    const auto table = rig.sw().getDisplayTableCopy();
    ASSERT_GE (table.size(), 3u);
    EXPECT_EQ (table[0].looperState, 3);
    ASSERT_EQ (table[0].knobs.size(), 2u);
    EXPECT_EQ (table[0].knobs[0].name, "Level");
    EXPECT_EQ (table[0].knobs[0].displayValue, 0x16);
    // For a coded text, flags[0] takes the number after the x and flags[1] is 1. A plain text such
    // as "Loop" stays in valueText with flags[1] at 0.
    EXPECT_EQ (table[0].knobs[0].flags[0], 12);
    EXPECT_EQ (table[0].knobs[0].flags[1], 1);
    EXPECT_EQ (table[0].knobs[1].valueText, "Loop");
    EXPECT_EQ (table[0].knobs[1].flags[1], 0);
    EXPECT_EQ (table[1].looperState, 0) << "a text that names no looper state keeps the state";
    {
        std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
        // Slots and units are numbered separately: here slot 2 of the display reply switches unit
        // 1.
        EXPECT_TRUE (rig.sw().getEditingPatch()->unitParams[1].active) << "the on/off text of slot 2";
    }
    EXPECT_TRUE (rig.logged ("Looper: unit 0, text: REC"));

    // A text that is no number switches the unit off and spoils nothing after it.
    plain.onOff = "x";
    plain.knobs = { { "Tone", "5" } };
    display.setSlot (2, plain);
    rig.sw().requestDisplayParams (255, false, 0);
    const auto again = rig.sw().getDisplayTableCopy();
    EXPECT_EQ (again[2].knobs.at (0).valueText, "5");
    std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
    EXPECT_FALSE (rig.sw().getEditingPatch()->unitParams[1].active);
    // Waits for pending notifications before counting, as one still on its way would make a count
    // of zero meaningless.
    rig.sw().waitForAsyncCalls();
    EXPECT_EQ (rig.delegate.count ("display"), 0) << "all units: nobody is told";
}

TEST (FxDisplayParam, RangesAskedForByDeviceKind)
{
    {
        PatchMemoryRig rig; // no editing patch, not embedded: pairs over nine slots
        rig.sw().requestDisplayParams (255, false, 0);
        // The ninth slot has no partner, so the last range is cut to { 8, 8 } and does not run on
        // to a slot 9.
        EXPECT_EQ (displayRequests (rig.device()), (Ranges { { 0, 1 }, { 2, 3 }, { 4, 5 }, { 6, 7 }, { 8, 8 } }));

        rig.device().clearReceived();
        rig.sw().setState (DeviceState::Loading);
        rig.sw().requestDisplayParams (255, false, 0);
        rig.sw().requestDisplayParams (255, true, 0);
        // Absence can't be waited for, so the test gives the device 50 ms and expects the wait to
        // fail.
        EXPECT_FALSE (rig.device().waitForReceived (1, 50)) << "not connected: nothing is asked";
    }
    PatchMemoryRig::Layout layout;
    layout.embedded = true;
    PatchMemoryRig embedded (layout);
    embedded.sw().requestDisplayParams (255, false, 0);
    // An embedded device is asked for slots 0 to 10 in one request instead of in pairs.
    EXPECT_EQ (displayRequests (embedded.device()), (Ranges { { 0, 10 } }));

    embedded.loadPatches();
    embedded.selectOnDevice (2);
    embedded.device().clearReceived();
    embedded.delegate.clear();
    embedded.sw().requestDisplayParams (1, false, 0); // the second slot of the two-slot unit
    embedded.sw().requestDisplayParams (0, false, 0);
    embedded.sw().requestDisplayParams (2, false, 0);
    // With a patch loaded, the ranges start at the slot asked for: 0 and 1 each take the following
    // slot along, while 2 is asked for alone.
    EXPECT_EQ (displayRequests (embedded.device()), (Ranges { { 1, 2 }, { 0, 1 }, { 2, 2 } }));
    EXPECT_TRUE (embedded.delegate.waitFor ("display", 3)) << "one unit asked: one notification per reply";
}

TEST (FxEditPatchDump, ADumpForAPatchOtherThanTheDeviceSelectedOneChangesNothing)
{
    PatchMemoryRig rig;
    rig.loadPatches();
    rig.selectOnDevice (1);
    {
        std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
        // The dump that comes back is for patch 1, but the program now edits patch 3. Storing it
        // by the editing index would overwrite patch 3 with another patch's contents, which is why
        // both names are compared afterwards.
        rig.sw().getPatchBank().editingIndex = 3; // the program moved on, the device did not
    }
    rig.delegate.clear();
    rig.controllerRig().run (editDumpId);
    rig.sw().waitForAsyncCalls();
    std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
    EXPECT_EQ (rig.sw().getPatchList()[3].name, "Patch 3");
    EXPECT_EQ (rig.sw().getPatchList()[1].name, "Patch 1");
    EXPECT_EQ (rig.delegate.count ("editingPatch"), 0);
}
