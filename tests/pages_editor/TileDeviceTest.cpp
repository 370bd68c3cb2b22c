/*
 * Drives editor tiles as a user would, by dragging knobs and firing foot switches, and checks what
 * reaches the simulated device. An edit travels from the tile through the controller's queue to
 * the device, so the tests run the message loop until the change, the edit buffer or the tile's
 * refreshed text shows it. The base fixture serves the knob tests and the first generation's foot
 * switch; two derived fixtures change the generation or make the device embedded, because the
 * switch's target depends on it.
 */
#include "TileDeviceFixture.h"

#include "pages/editor/tiles/EffectPedalComponent.h"

#include <optional>

using strumwell::test::runMessageLoopUntil;
using strumwell::test::SentChange;
using strumwell::test::sentChanges;
using strumwell::test::TileDeviceTest;
using strumwell::test::TileEffects;

namespace
{
// Turns a knob the way a drag does: start, the steps, end.
void drag (EffectPedalComponent& tile, int k, const std::vector<double>& steps, const std::function<void()>& between = {})
{
    auto& knob = tile.getKnob (k);
    tile.sliderDragStarted (&knob);
    for (double v : steps)
    {
        // Synchronous notification runs the slider's listeners inside setValue, so each step is
        // handled before between() and before the drag ends.
        knob.setValue (v, juce::sendNotificationSync);
        if (between)
            between();
    }
    tile.sliderDragEnded (&knob);
}

// unit counts the patch's units, slot the device's slots; they part after the two-slot looper,
// whose halves the tests ask for as kind 1 and kind 2.
std::unique_ptr<EffectPedalComponent> tileFor (SW& sw, int unit, int slot, int kind = 0)
{
    auto tile = std::make_unique<EffectPedalComponent> (sw, sw.getEditingPatch(), unit, slot, kind);
    tile->setBounds (0, 0, 240, 264);
    return tile;
}
} // namespace

TEST_F (TileDeviceTest, TilesShowTheEditingPatch)
{
    auto first = tileFor (rig.sw(), 0, 0, 1);
    auto second = tileFor (rig.sw(), 0, 1, 2);
    auto chorus = tileFor (rig.sw(), 1, 2);
    EXPECT_EQ (first->getInfo().name, "TwinLoop");
    EXPECT_TRUE (first->getInfo().valid);
    // The looper's second tile begins at parameter 4, in step with the fixture's display, where
    // slot 1 follows parameters 4 to 7.
    EXPECT_EQ (second->getInfo().params.at (0).paramIndex, 4);
    EXPECT_EQ (chorus->getInfo().typeName, "MOD");
    EXPECT_EQ (tileFor (rig.sw(), 3, 4)->getInfo().typeName, "DYN");
    ASSERT_EQ (chorus->getInfo().params.size(), 4u);
    EXPECT_EQ (chorus->getInfo().params[1].max, 100);
    EXPECT_EQ (chorus->getInfo().params[1].valueText, "11");
    // The slider holds the value's share of the knob's maximum: 11 of 100 is 0.11.
    EXPECT_DOUBLE_EQ (chorus->getKnob (1).getValue(), 0.11);
}

TEST_F (TileDeviceTest, DisplayRecordsBecomeNotesMultipliersAndTextOnlyValues)
{
    DeviceDisplay::Slot texts;
    // The second text is split into two literals because a hex escape takes every hex digit after
    // it; joined, the 3 would become part of the escape.
    const std::vector<std::pair<std::string, uint8_t>> knobs { { "\x19 x4", 0 }, { "\x1A" "3", 0 }, { "Hall", 4 }, { "\x17.", 0 } };
    for (size_t k = 0; k < knobs.size(); ++k)
    {
        DeviceDisplay::Knob knob;
        knob.name = "K" + std::to_string (k);
        knob.value = knobs[k].first;
        knob.nameFlags = knobs[k].second;
        texts.knobs.push_back (knob);
    }
    rig.device().getPatches().display.setSlot (2, texts);
    rig.sw().requestDisplayParams (2, false, 0);
    auto tile = tileFor (rig.sw(), 1, 2);
    ASSERT_TRUE (runMessageLoopUntil ([&] {
        tile->refreshEffectInfo();
        return tile->getInfo().params.size() == 4 && tile->getInfo().params[2].valueText == "Hall";
    }));
    const auto& p = tile->getInfo().params;
    EXPECT_EQ (p[0].noteCode, 0x19);
    EXPECT_EQ (p[0].multiplier, 4);
    // A special character with one more behind it packs both into the code: 0x1A and '3' (0x33)
    // give 0x1A33, and 0x17 and '.' (0x2E) give 0x172E. In the first text the x4 becomes the
    // multiplier, so the code stays 0x19.
    EXPECT_EQ (p[1].noteCode, 0x1A33);
    EXPECT_TRUE (p[2].textOnly);
    EXPECT_EQ (p[2].noteCode, 0);
    EXPECT_FALSE (p[0].textOnly);
    EXPECT_EQ (p[3].noteCode, 0x172E);
}

TEST_F (TileDeviceTest, KnobSendsTheParameterAndStoresItInTheEditingPatch)
{
    auto tile = tileFor (rig.sw(), 1, 2);
    drag (*tile, 1, { 0.5 });
    ASSERT_TRUE (waitForChanges (1)); // the step and the drag's end; queued together they coalesce
    rig.controllerRig().run (0x44);   // behind whatever is still queued
    auto changes = sentChanges (rig.device());
    const auto& last = changes.back();
    EXPECT_EQ (last.target(), 2);
    // In a message the target is the slot and parameters count from 2: knob 1 of slot 2 goes out
    // as parameter 3 with 0.5 * 100 = 50 and lands in field 3 of the buffer. The editing patch
    // keeps it under the plain index 1.
    EXPECT_EQ (last.param(), 1 + 2);
    EXPECT_EQ (last.value(), 50u);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return bufferField (2, 3) == 50; }));
    {
        std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
        EXPECT_EQ (rig.sw().getEditingPatch()->unitParams[1].params[1], 50);
    }

    // A unit outside the display window: the window moves first.
    rig.device().clearReceived();
    auto far = tileFor (rig.sw(), 5, 6);
    drag (*far, 0, { 0.25 });
    ASSERT_TRUE (waitForChanges (2));
    rig.controllerRig().run (0x44);
    changes = sentChanges (rig.device());
    // The window moves once; the step and the drag's end send the value (once when they coalesce).
    ASSERT_GE (changes.size(), 2u);
    ASSERT_LE (changes.size(), 3u);
    EXPECT_EQ (changes[0].target(), 10);
    EXPECT_EQ (changes[0].param(), 1);
    EXPECT_EQ (changes[0].value(), 2u) << "slot 6 is the last of a five-slot window from 2";
    for (size_t i = 1; i < changes.size(); ++i)
    {
        EXPECT_EQ (changes[i].target(), 6);
        EXPECT_EQ (changes[i].param(), 2);
        EXPECT_EQ (changes[i].value(), 25u);
    }
}

TEST_F (TileDeviceTest, DragSurvivesTheDevicesEchoesAndTheTextFollows)
{
    rig.memory().setEchoUnitEdits (true);
    auto tile = tileFor (rig.sw(), 1, 2);
    std::vector<double> steps;
    for (int i = 1; i <= 20; ++i)
        steps.push_back (i / 20.0);
    // The inner predicate never holds, so each of the 20 steps runs the message loop for its full
    // limit, and echoes of earlier steps can arrive in mid-drag.
    drag (*tile, 2, steps, [] { runMessageLoopUntil ([] { return false; }, 5); });

    EXPECT_TRUE (runMessageLoopUntil ([&] { return bufferField (2, 4) == 100; })) << bufferField (2, 4);
    for (const auto& event : rig.delegate.events())
        EXPECT_NE (event.rfind ("deviceEvent 1", 0), 0u) << "an echo of origin 2 announces nothing: " << event;
    EXPECT_TRUE (runMessageLoopUntil ([&] {
        tile->refreshEffectInfo();
        return tile->getInfo().params[2].valueText == "100";
    }));
    tile->updateKnobs();
    EXPECT_DOUBLE_EQ (tile->getKnob (2).getValue(), 1.0);
}

TEST_F (TileDeviceTest, TempoKnobSetsTheTempo)
{
    auto tile = tileFor (rig.sw(), 2, 3);
    ASSERT_TRUE (tile->getInfo().params.at (2).isTempo);
    drag (*tile, 2, { 0.5 });
    ASSERT_TRUE (waitForChanges (1));
    const auto last = sentChanges (rig.device()).back();
    // The tempo knob sends to target 10 instead of its slot 3, and its value is not a share of
    // 100: halfway is 145.
    EXPECT_EQ (last.target(), 10);
    EXPECT_EQ (last.param(), 2);
    EXPECT_EQ (last.value(), 145u);
    EXPECT_EQ (tile->getInfo().params[2].valueText, "145");
}

TEST_F (TileDeviceTest, StaleUnitIndexSkipsTheLocalStore)
{
    auto tile = tileFor (rig.sw(), 1, 2);
    // The device replaces the editing patch with one of a single unit; the tile still has unit 1.
    {
        // The lock covers the resize and ends before the drag, so that other threads can take it
        // while the edit is sent.
        std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
        auto* patch = rig.sw().getEditingPatch();
        ASSERT_NE (patch, nullptr);
        patch->unitParams.resize (1);
    }
    drag (*tile, 3, { 0.3 });
    ASSERT_TRUE (waitForChanges (1));
    EXPECT_EQ (sentChanges (rig.device()).back().value(), 30u) << "the edit still goes out";
    std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
    EXPECT_EQ (rig.sw().getEditingPatch()->unitParams.size(), 1u);
}

namespace
{
// Each row builds on the ones before it through lastSwitchPress, which a release or a double press
// leaves alone. The press at 10999 comes 500 after the double press and 999 after the stored
// 10000; it counts as single and is stored in turn.
struct Press
{
    bool press;
    uint32_t at;
    int state;       // sent
    uint32_t lastAt; // lastSwitchPress afterwards
};

// The presses of the edge cases: 499 ms after a press is a double press, 500 ms is not.
const std::vector<Press> presses { { true, 10000, 1, 10000 }, { false, 10100, 0, 10000 }, { true, 10499, 2, 10000 },
                                   { false, 10520, 0, 10000 }, { true, 10999, 1, 10999 } };

void expectPresses (TileDeviceTest& test, EffectPedalComponent& tile, SimulatedDevice& device,
                    const std::function<void (const SentChange&)>& check)
{
    (void) test;
    for (const auto& p : presses)
    {
        SCOPED_TRACE (p.at);
        // Cleared before each press, so that a change found below belongs to this row.
        device.clearReceived();
        tile.footSwitchFired (p.press, p.at);
        // A switch may move the display window first: wait for the switch itself, not that step.
        std::optional<SentChange> sent;
        // A move of the window is recognised by parameter 1 on target 10 or 100; any other change
        // is taken as the switch, the latest one if there are several.
        ASSERT_TRUE (runMessageLoopUntil ([&] {
            for (const auto& c : sentChanges (device))
                if (! (c.param() == 1 && (c.target() == 10 || c.target() == 100)))
                    sent = c;
            return sent.has_value();
        }));
        const auto change = *sent;
        EXPECT_EQ (change.value(), (uint32_t) p.state);
        EXPECT_EQ (tile.getLastSwitchPress(), p.lastAt);
        check (change);
    }
}
} // namespace

TEST_F (TileDeviceTest, FootSwitchOfAFirstGenerationDevice)
{
    auto tile = tileFor (rig.sw(), 1, 2);
    expectPresses (*this, *tile, rig.device(), [] (const SentChange& c) {
        EXPECT_EQ (c.target(), 10);
        EXPECT_EQ (c.param(), 2 + 3);
    });
    // The device toggles on each single press: off, then on again.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return bufferField (2, 0) == 1; }));
    // 30000 is far more than 500 past the press at 10999, so this is a single press and turns
    // field 0 from 1 to 0.
    tile->footSwitchFired (true, 30000);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return bufferField (2, 0) == 0; })) << "a press switched it off";
}

class TileLaterGeneration : public TileDeviceTest
{
protected:
    TileLaterGeneration() : TileDeviceTest (4) {}
};

TEST_F (TileLaterGeneration, FootSwitchTargetsByCategory)
{
    struct Case
    {
        int unit, slot;
        uint8_t target, param;
    };
    // Category 1 sends to target 90 with slot 2 as the parameter, category 30 to 91 with slot 3,
    // category 31 to 92 with slot 5. Category 4 also uses 90, but with 17 in place of its slot 4.
    for (const auto& c : { Case { 1, 2, 90, 2 }, Case { 3, 4, 90, 17 }, Case { 2, 3, 91, 3 }, Case { 4, 5, 92, 5 } })
    {
        SCOPED_TRACE (c.slot);
        // Each case gets a new tile, because the press times begin at 10000 again and must not
        // meet the 10999 stored by the case before.
        auto tile = tileFor (rig.sw(), c.unit, c.slot);
        expectPresses (*this, *tile, rig.device(), [&] (const SentChange& change) {
            EXPECT_EQ (change.target(), c.target);
            EXPECT_EQ (change.param(), c.param);
        });
    }
    EXPECT_TRUE (runMessageLoopUntil ([&] { return bufferField (2, 0) == 1; }));
}

class TileEmbedded : public TileDeviceTest
{
protected:
    TileEmbedded() : TileDeviceTest (0, true) {}
};

TEST_F (TileEmbedded, FootSwitchSetsTheBypass)
{
    auto tile = tileFor (rig.sw(), 1, 2);
    // This measures real time; the 50000 given to the switch is just the stamp of the press.
    const auto started = juce::Time::getMillisecondCounter();
    tile->footSwitchFired (true, 50000);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! sentChanges (rig.device()).empty(); }));
    const auto change = sentChanges (rig.device()).back();
    EXPECT_EQ (change.target(), 90);
    EXPECT_EQ (change.param(), 2);
    EXPECT_EQ (change.value(), 1u);
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 2000u);
}
