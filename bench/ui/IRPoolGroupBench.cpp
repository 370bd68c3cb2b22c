// Opening a 90-IR group of the IR Pool panel (its rows built from the group's nodes) beside
// adding as many plain TreeViewItems under a plain group of a plain tree.
#include "bench/BenchFigures.h"
#include "bench/PerRun.h"
#include "bench/PoolIndexBench.h"

#include "controller/core/SW.h"
#include "library/ir/IRPoolComponent.h"
#include "sim/VirtualMidiPorts.h"

#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace
{
using BenchFigures::setPerRun;
// Together these make a pool of 10 * 90 + 100 = 1000 IRs. groupSize is also the number of items
// the plain tree adds, so both benchmarks bring in 90 rows per iteration.
constexpr int groups = 10, groupSize = 90, loose = 100;

// The panel over a pool of 10 groups of 90 IRs and 100 loose ones; no device is connected.
struct IrPanelRig
{
    IrPanelRig()
    {
        // The index has to be on disk before the panel is built on the same folder, because the
        // benchmark takes the first row straight after construction.
        PoolIndexBench::writeIndex (PoolTraits::irPool(), documents.getChildFile (PoolTraits::irPool().folderName),
                                    groups, groupSize, loose);
        SW::Options options;
        options.ports = ports;
        sw = std::make_unique<SW> (options);
        panel = std::make_unique<IRPoolComponent> (
            *sw, documents, undo, [] (juce::Component* content, const juce::String&, int, int) {
                // The callback is handed the content as a raw pointer, so it must delete it;
                // nothing is shown.
                delete content;
                return 0;
            },
            PoolClock::system(), [] (const juce::String&) {});
        panel->setSize (400, 800);
    }
    ~IrPanelRig()
    {
        // The panel was given a reference to *sw, so it goes first, and the folder both were
        // working over goes last.
        panel.reset();
        sw.reset();
        documents.deleteRecursively();
    }

    const juce::ScopedJuceInitialiser_GUI gui; // this thread is the message thread; outlives the panel
    // createTempFile only picks an unused name and creates nothing, so the path can serve as a
    // folder.
    juce::File documents = juce::File::createTempFile ("ir-panel-bench");
    std::shared_ptr<VirtualMidiPorts> ports = std::make_shared<VirtualMidiPorts>();
    std::unique_ptr<SW> sw;
    juce::UndoManager undo;
    std::unique_ptr<IRPoolComponent> panel;
};

struct PlainItem : juce::TreeViewItem
{
    explicit PlainItem (bool isGroup) : group (isGroup) {}
    bool mightContainSubItems() override { return group; }
    bool group;
};

void BM_IrPoolOpenGroup (benchmark::State& state)
{
    IrPanelRig rig;
    auto* group = rig.panel->getRootItem()->getSubItem (0);
    if (group == nullptr || ! group->mightContainSubItems())
    {
        state.SkipWithError ("the pool's first row is no group");
        return;
    }
    for (auto _ : state)
    {
        // setOpen acts only on a change of state. The untimed close below is what makes the next
        // iteration open the group again instead of timing a call that does nothing.
        group->setOpen (true);
        benchmark::DoNotOptimize (group->getNumSubItems());
        state.PauseTiming();
        group->setOpen (false);
        state.ResumeTiming();
    }
    setPerRun (state);
}

void BM_PlainTreeItems (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    juce::TreeView tree;
    tree.setSize (400, 800);
    PlainItem root (true);
    // A TreeView does not own its root item. The root lives on the stack and is destroyed before
    // the tree, so it is detached at the end of the function.
    tree.setRootItem (&root);
    tree.setRootItemVisible (false);
    auto* group = new PlainItem (true);
    root.addSubItem (group);
    for (auto _ : state)
    {
        for (int i = 0; i < groupSize; ++i)
            group->addSubItem (new PlainItem (false));
        benchmark::DoNotOptimize (group->getNumSubItems());
        state.PauseTiming();
        // Deletes the 90 items outside the timing. Without this the group would grow with each
        // iteration: 90, 180, 270 items.
        group->clearSubItems();
        state.ResumeTiming();
    }
    tree.setRootItem (nullptr);
    setPerRun (state);
}
} // namespace

BENCHMARK (BM_IrPoolOpenGroup)->Repetitions (5);
BENCHMARK (BM_PlainTreeItems)->Repetitions (5);
