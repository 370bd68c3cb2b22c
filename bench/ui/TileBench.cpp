// The pedal tile's figures: one knob-drag step against painting the tile alone, a refresh from
// the controller against the paint, and what a 100-step drag puts on the link.
#include "../BenchFigures.h"
#include "../PerRun.h"

#include "pages/editor/tiles/EffectPedalComponent.h"
#include "support/PatchMemoryRig.h"

#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace
{
using namespace BenchFigures;

// A tile over the editing patch of the simulated device, painted into a 240 x 264 image.
struct TileRig
{
    // The patches are loaded and one is selected before the tile is built, because the tile is
    // constructed on the editing patch.
    TileRig()
    {
        for (int64_t id : { 0x48, 0x6411, 0x640A })
            memory.controllerRig().run (id);
        memory.loadPatches();
        memory.selectOnDevice (1);
        tile = std::make_unique<EffectPedalComponent> (memory.sw(), memory.sw().getEditingPatch(), 0, 0, 0);
        tile->setBounds (0, 0, 240, 264);
        // Starts from the tile's own info, so the fields not set below keep what the tile had. The
        // name and the four knobs are then fixed, which keeps the painted content the same from
        // run to run.
        PedalTileInfo info = tile->getInfo();
        info.valid = true;
        info.name = "Chorus";
        info.typeName = "MOD";
        info.params.resize (4);
        for (size_t k = 0; k < 4; ++k)
        {
            info.params[k].name = "Knob" + std::to_string (k);
            info.params[k].valueText = "50";
            info.params[k].value = 50;
            info.params[k].max = 100;
            info.params[k].paramIndex = (uint8_t) k;
        }
        tile->setInfo (info);
    }

    void paint()
    {
        juce::Graphics g (image);
        tile->paintEntireComponent (g, false);
    }

    // Members are destroyed in reverse order: the tile goes before the rig whose controller it was
    // given, and JUCE is shut down last.
    juce::ScopedJuceInitialiser_GUI gui;
    strumwell::test::PatchMemoryRig memory;
    std::unique_ptr<EffectPedalComponent> tile;
    juce::Image image { juce::Image::ARGB, 240, 264, true };
};

void BM_TilePaint (benchmark::State& state)
{
    TileRig rig;
    for (auto _ : state)
        rig.paint();
    setPerRun (state);
}

void BM_TileDragStep (benchmark::State& state)
{
    TileRig rig;
    auto& knob = rig.tile->getKnob (0);
    // No mouse is involved, so the drag callbacks are called by hand around the value changes, as
    // a real drag would do.
    rig.tile->sliderDragStarted (&knob);
    int step = 0;
    for (auto _ : state)
    {
        // The value runs 0.01, 0.02 up to 0.99, then 0.0 and round again. It differs from the one
        // before each time, which matters because a slider does not notify for an unchanged value.
        // The synchronous notification puts the listeners' work inside the timing.
        knob.setValue ((double) (++step % 100) / 100.0, juce::sendNotificationSync); // stores, queues, updates
        rig.paint();
    }
    rig.tile->sliderDragEnded (&knob);
    setPerRun (state);
}

void BM_TileRefresh (benchmark::State& state)
{
    TileRig rig;
    for (auto _ : state)
    {
        // Nothing is painted here, so the result can be set against BM_TilePaint.
        rig.tile->refreshEffectInfo();
        rig.tile->updateKnobs();
    }
    setPerRun (state);
}

void BM_TileDrag100 (benchmark::State& state)
{
    TileRig rig;
    auto& device = rig.memory.device();
    double bytes = 0, messages = 0;
    for (auto _ : state)
    {
        device.clearReceived();
        // Entries before this position belong to the set-up and are left out of the count.
        const auto before = device.getLog().size();
        auto& knob = rig.tile->getKnob (1);
        rig.tile->sliderDragStarted (&knob);
        for (int i = 1; i <= 100; ++i)
            knob.setValue (i / 100.0, juce::sendNotificationSync);
        rig.tile->sliderDragEnded (&knob);
        rig.memory.controllerRig().run (0x44); // behind everything queued
        // Copied only after the run above has finished, so the drag's queued messages are in it.
        const auto log = device.getLog();
        // Reset on each pass, so the counters describe one drag and not a sum over iterations.
        bytes = messages = 0;
        for (size_t i = before; i < log.size(); ++i)
            if (! log[i].fromDevice)
            {
                bytes += (double) log[i].bytes;
                ++messages;
            }
    }
    state.counters["drag_bytes"] = bytes;
    state.counters["drag_messages"] = messages;
}
} // namespace

BENCHMARK (BM_TilePaint)->Repetitions (5);
BENCHMARK (BM_TileDragStep)->Repetitions (5);
BENCHMARK (BM_TileRefresh)->Repetitions (5);
BENCHMARK (BM_TileDrag100)->Iterations (1);
