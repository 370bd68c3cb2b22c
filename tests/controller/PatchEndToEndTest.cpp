#include "controller/core/SW.h"
#include "support/PatchMemoryRig.h"

#include <gtest/gtest.h>

#include <cstring>

using strumwell::test::PatchMemoryRig;

// The controller against the simulated device: it loads the patch memory, reads the edit buffer,
// the effect descriptions, the global data and the display texts, follows knob turns and
// selections made on the device, and writes marked patches back byte for byte.
TEST (PatchEndToEnd, TheControllerKeepsInStepWithTheDevicesPatchMemory)
{
    PatchMemoryRig::Layout layout;
    layout.count = 6;
    layout.perBank = 6;
    layout.perRow = 3;
    PatchMemoryRig rig (layout);
    auto& side = rig.device().getPatches();
    DeviceEffectList::Effect delay;
    delay.fileName = "DELAY";
    delay.params = { { 1, 2, 3, 4 }, { 5, 6, 7, 8 } };
    DeviceEffectList::Effect cab;
    cab.fileName = "IR_CAB1";
    side.effects.setEffects ({ delay, cab });
    DeviceSettings::Values settings;
    settings.tempo = 98;
    settings.extended = true;
    settings.extension[22] = 1; // the tuner flag
    side.settings.set (settings);
    DeviceDisplay::Slot unit;
    unit.onOff = "0";
    unit.knobs = { { "Time", "350ms" } };
    side.display.setSlot (2, unit);

    auto& sw = rig.sw();
    rig.loadPatches();
    CommandRequest request;
    request.timeoutMs = 5000;
    for (int64_t id : { 0x6404, 0x640A, 0x33 }) // effects, global data, the device's selection
    {
        request.id = id;
        sw.execute (request);
    }
    ASSERT_TRUE (rig.delegate.waitFor ("event:7"));
    ASSERT_TRUE (rig.delegate.waitFor ("editingPatch"));

    EXPECT_EQ (sw.getDeviceEffects().size(), 2u);
    EXPECT_EQ (sw.getDeviceEffects().findByFile ("DELAY", 0)->deviceParams.size(), 2u);
    EXPECT_EQ (sw.getTempo(), 98);
    EXPECT_TRUE (sw.usesColorTuner());
    {
        std::lock_guard<std::recursive_mutex> guard (sw.getDataLock());
        ASSERT_EQ (sw.getPatchList().size(), 6u);
        ASSERT_NE (sw.getEditingPatch(), nullptr);
        EXPECT_EQ (sw.getEditingPatch()->name, "Patch 0");
        EXPECT_FALSE (sw.getEditingPatch()->unitParams[1].active) << "the display's on/off text";
        EXPECT_EQ (sw.getDisplayTable().at (2).knobs.at (0).valueText, "350ms");
    }

    // A knob turned on the device, then a patch chosen there.
    rig.turnKnob (0, 2, 4, 77);
    EXPECT_TRUE (rig.delegate.waitFor ("event:1"));
    {
        std::lock_guard<std::recursive_mutex> guard (sw.getDataLock());
        EXPECT_EQ (sw.getEditingPatch()->unitParams[1].params[2], 77);
    }
    rig.selectOnDevice (4);
    {
        std::lock_guard<std::recursive_mutex> guard (sw.getDataLock());
        EXPECT_EQ (sw.getEditingPatch()->name, "Patch 4");
        EXPECT_EQ (sw.getPatchList()[0].unitParams[1].params[2], 0) << "without auto-save the edit was dropped";
    }

    // Two patches renamed on the program's side go back to their slots.
    {
        std::lock_guard<std::recursive_mutex> guard (sw.getDataLock());
        for (int n : { 2, 5 })
        {
            auto& patch = sw.getPatchList()[(size_t) n];
            patch.name = "Renamed";
            patch.writeNameAndComment();
            patch.needsWrite = true;
        }
    }
    request.id = 0x45;
    request.callerFlag = true;
    request.callerNumber = 0;
    sw.execute (request);
    std::lock_guard<std::recursive_mutex> guard (sw.getDataLock());
    for (int n = 0; n < 6; ++n)
    {
        const auto& raw = *sw.getPatchList()[(size_t) n].rawBlock;
        const auto slot = rig.memory().getSlot ((unsigned) n);
        ASSERT_GE (slot.size(), raw.getSize());
        EXPECT_EQ (std::memcmp (slot.data(), raw.getData(), raw.getSize()), 0) << "slot " << n;
    }
    EXPECT_EQ (rig.memory().getWrittenSlots(), (std::vector<unsigned> { 2, 5 }));
}
