// The Editor page's figures on a page of 11 tiles: one knob-drag step with its echo (every tile
// reads its record and moves its knobs, then what asked to be repainted is painted) against
// painting one tile, with the area repainted per step in tiles; and a refresh from an 11-unit
// patch against one paint of the whole page at 1280 x 700.
#include "../BenchFigures.h"

#include "pages/EditorPageComponent.h"
#include "support/PatchBlockBuilder.h"
#include "support/PatchMemoryRig.h"

#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace
{
using namespace BenchFigures;
using strumwell::test::EdtbRecord;
using strumwell::test::PatchBlockBuilder;

constexpr int pageTiles = 11;

// Records what a tile asks to have repainted; painting goes on as without it.
struct RepaintRecorder : juce::CachedComponentImage
{
    explicit RepaintRecorder (juce::Component& c) : owner (c) {}
    // Paints the component directly, as JUCE would without a cached image.
    void paint (juce::Graphics& g) override { owner.paintEntireComponent (g, false); }
    // Returning true lets the request travel on to the parent, so the page's own repainting is not
    // held back. Returning false would stop it here.
    bool invalidateAll() override
    {
        dirty.add (owner.getLocalBounds());
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        // Requests from the tile's children, such as a knob, arrive here too, in the tile's
        // coordinates. The list cuts away overlaps, so an area asked for twice counts once.
        dirty.add (area.getIntersection (owner.getLocalBounds()));
        return true;
    }
    void releaseResources() override {}
    juce::Component& owner;
    juce::RectangleList<int> dirty;
};

strumwell::test::PatchMemoryRig::Layout embeddedLayout()
{
    strumwell::test::PatchMemoryRig::Layout layout;
    layout.dataLength = 2048;
    layout.embedded = true; // eleven units
    return layout;
}

// The page over an 11-unit editing patch of the simulated device.
struct PageRig
{
    // Builds the state from the device upwards: the effects on both sides, the patch in the
    // device's memory, the controller's copy of it, and the page last. Benchmarks make their rig
    // before the timed loop, so none of this is measured.
    PageRig()
    {
        for (int64_t id : { 0x48, 0x6411, 0x640A })
            memory.controllerRig().run (id);
        std::vector<uint32_t> ids;
        std::vector<EdtbRecord> records;
        std::vector<DeviceEffectList::Effect> deviceEffects;
        for (int i = 0; i < pageTiles; ++i)
        {
            // The ids run from 0x01000120 to 0x0100012A. Each appears in the slot list, in the
            // effect table and in the controller's effect list, which ties the three together.
            const uint32_t id = 0x01000120u + (uint32_t) i;
            ids.push_back (id);
            EdtbRecord record { true, id, {} };
            for (size_t k = 0; k < record.params.size(); ++k)
                record.params[k] = (uint32_t) (10 + k);
            records.push_back (record);
            auto* e = memory.sw().getDeviceEffects().findOrCreate ("Bench" + std::to_string (i), 100);
            e->name = "Bench" + std::to_string (i);
            e->id = id;
            e->versionText = "MOD";
            e->dspLoad = 50.0f;
            e->loadState = VdlEffect::loaded;
            DeviceEffectList::Effect device;
            // The device's entry carries the same name as the controller's.
            device.fileName = e->name;
            for (uint16_t k = 0; k < 8; ++k)
                device.params.push_back ({ 100, 0, 0, 0 });
            deviceEffects.push_back (device);
        }
        const auto block = PatchBlockBuilder()
                               .generation (3)
                               .name ("Bench")
                               .slots (ids)
                               .text ("TXE1", "bench")
                               .text ("TXJ1", "bench")
                               .effectTable (records)
                               .patchWords ("PRM2", { 0, 0, 0, 0, 0, 0, 0, 80 })
                               .build();
        const auto* bytes = static_cast<const uint8_t*> (block.getData());
        // Keeps the memory's layout and makes this block its only patch, which is then selected as
        // number 0.
        memory.memory().load (memory.memory().getLayout(), { std::vector<uint8_t> (bytes, bytes + block.getSize()) });
        memory.device().getPatches().effects.setEffects (deviceEffects);
        // Issued after setEffects(), so the device already has its effect list when the command
        // comes.
        CommandRequest request;
        request.id = 0x6404; // "FX Param Info"
        memory.sw().execute (request);
        memory.loadPatches();
        memory.selectOnDevice (0);

        page = std::make_unique<EditorPageComponent> (memory.sw(), folder.getChildFile ("Clipboard"), undo);
        page->setSize (1280, 700);
        page->getPatchList().refreshRows();
        page->selectEditingPatchRow (false);
        page->updateFromPatch();
        for (auto* tile : page->getPedalTiles())
        {
            // Attached after updateFromPatch(), to the tiles the page has by then. The raw
            // pointers kept here are good only as long as those tiles keep their images.
            auto* recorder = new RepaintRecorder (*tile);
            recorders.push_back (recorder);
            tile->setCachedComponentImage (recorder); // the tile owns it
        }
    }

    ~PageRig()
    {
        // The page goes before the folder, since it was given a path inside it.
        page.reset();
        folder.deleteRecursively();
    }

    void clearDirty()
    {
        for (auto* r : recorders)
            r->dirty.clear();
    }

    // Paints what asked to be repainted; returns that area in tiles.
    double paintDirty()
    {
        double area = 0;
        for (auto* r : recorders)
        {
            if (r->dirty.isEmpty())
                continue;
            // Every tile is painted in its own coordinates from the image's origin, so one image
            // serves them all.
            juce::Graphics g (tileImage);
            // Limits the painting to what was asked for, so a small change costs less than a whole
            // tile.
            g.reduceClipRegion (r->dirty);
            r->owner.paintEntireComponent (g, false);
            // Each rectangle counts as a fraction of its tile: 130 by 145 on a tile of 260 by 290
            // adds 0.25. The sum exceeds 1 when several tiles repaint much of themselves.
            for (const auto& rect : r->dirty)
                area += (double) rect.getWidth() * rect.getHeight()
                        / ((double) r->owner.getWidth() * r->owner.getHeight());
        }
        return area;
    }

    // Declared first, so JUCE is running before any component is made and until the last is gone.
    juce::ScopedJuceInitialiser_GUI gui;
    strumwell::test::PatchMemoryRig memory { embeddedLayout() };
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("editor-bench-" + juce::Uuid().toString());
    juce::UndoManager undo;
    std::unique_ptr<EditorPageComponent> page;
    std::vector<RepaintRecorder*> recorders;
    juce::Image tileImage { juce::Image::ARGB, 260, 290, true };
    juce::Image pageImage { juce::Image::ARGB, 1280, 700, true };
};

void setPerRun (benchmark::State& state)
{
    // An inverted rate is time divided by the count, here in millionths: 2000 passes in 0.5 s give
    // 250 microseconds.
    state.counters[perRunCounter] = benchmark::Counter ((double) state.iterations() * 1.0e-6,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Paints one whole tile without a clip, as the reference for the drag step.
void BM_EditorTilePaint (benchmark::State& state)
{
    PageRig rig;
    auto* tile = rig.page->getPedalTiles().at (0);
    for (auto _ : state)
    {
        juce::Graphics g (rig.tileImage);
        tile->paintEntireComponent (g, false);
    }
    setPerRun (state);
}

void BM_EditorDragStep (benchmark::State& state)
{
    PageRig rig;
    auto* tile = rig.page->getPedalTiles().at (0);
    auto& knob = tile->getKnob (0);
    // Paired with sliderDragEnded() after the loop, so all steps belong to a single drag.
    tile->sliderDragStarted (&knob);
    // Whatever this refresh asks to repaint is dropped by the first clearDirty(), so it does not
    // count towards a step.
    rig.page->refreshTiles(); // the tempo as shown
    double area = 0;
    int step = 0;
    for (auto _ : state)
    {
        rig.clearDirty();
        // Values go from 0.01 to 0.99 and then back to 0, so each differs from the one before; a
        // slider set to its current value would notify no one. The synchronous notification has
        // the listeners run before refreshTiles().
        knob.setValue ((double) (++step % 100) / 100.0, juce::sendNotificationSync);
        rig.page->refreshTiles();
        // Overwritten at each step, so the counter below shows the last step's area, not a mean.
        area = rig.paintDirty();
    }
    tile->sliderDragEnded (&knob);
    state.counters["repainted_tiles"] = area;
    setPerRun (state);
}

// The reference for BM_EditorUpdateFromPatch: the whole page, tiles included, painted into an
// image of its size.
void BM_EditorPagePaint (benchmark::State& state)
{
    PageRig rig;
    for (auto _ : state)
    {
        juce::Graphics g (rig.pageImage);
        rig.page->paintEntireComponent (g, false);
    }
    setPerRun (state);
}

void BM_EditorUpdateFromPatch (benchmark::State& state)
{
    PageRig rig;
    // Times the refresh alone; any repainting it asks for is not carried out here.
    for (auto _ : state)
        rig.page->updateFromPatch();
    // Reported so that a reader can see the refresh covered the expected number of tiles.
    state.counters["tiles"] = (double) rig.page->getPedalTiles().size();
    setPerRun (state);
}
} // namespace

BENCHMARK (BM_EditorTilePaint)->Repetitions (5);
BENCHMARK (BM_EditorDragStep)->Repetitions (5);
BENCHMARK (BM_EditorPagePaint)->Repetitions (5);
BENCHMARK (BM_EditorUpdateFromPatch)->Repetitions (5);
