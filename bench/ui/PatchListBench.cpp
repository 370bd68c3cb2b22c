// The patch list of a 500-slot device: rebuilding its rows, updating the table and painting one
// screen (1280 x 300), beside a minimal TableListBox model painting the same texts into the same
// cells; and the cell components alive afterwards.
#include "bench/BenchFigures.h"

#include "controller/core/SW.h"
#include "pages/patch/PatchListComponent.h"
#include "support/ControllerRig.h"

#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>

namespace
{
using namespace BenchFigures;
constexpr int listSlots = 500;

// Replaces the whole patch list under the data lock, so the list holds exactly slots 0 to 499
// whatever the rig put there before.
void fillPatches (SW& sw)
{
    std::lock_guard<std::recursive_mutex> guard (sw.getDataLock());
    auto& list = sw.getPatchList();
    list.clear();
    for (int i = 0; i < listSlots; ++i)
    {
        DevicePatch patch;
        patch.number = i;
        patch.name = "Patch " + std::to_string (i);
        patch.comment = "A comment of patch " + std::to_string (i);
        list.push_back (patch);
    }
}

// The reference: the same three columns and texts, painted straight into the cells.
struct MinimalModel : juce::TableListBoxModel
{
    int getNumRows() override { return listSlots; }
    void paintRowBackground (juce::Graphics& g, int, int, int, bool) override { g.fillAll (juce::Colour (41, 47, 57)); }
    void paintCell (juce::Graphics& g, int row, int column, int width, int height, bool) override
    {
        g.setColour (juce::Colours::white);
        g.setFont (column == 3 ? 15.0f : 27.0f);
        // Column 1 counts from one and the other two from zero, as in fillPatches: row 0 reads
        // "1", "Patch 0" and "A comment of patch 0".
        const auto text = column == 1 ? juce::String (row + 1)
                                      : (column == 2 ? "Patch " : "A comment of patch ") + juce::String (row);
        g.drawText (text, 8, 0, width - 16, height, juce::Justification::centred, true);
    }
};

double microsecondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count();
}

// Counts the labels at every depth below root, root itself excluded. A label's own children are
// searched too.
int cellComponents (juce::Component& root)
{
    int count = 0;
    for (auto* child : root.getChildren())
        count += (dynamic_cast<juce::Label*> (child) != nullptr ? 1 : 0) + cellComponents (*child);
    return count;
}

void BM_PatchListScreen (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui; // this thread is the message thread; outlives the list
    strumwell::test::ControllerRig rig;
    auto& sw = rig.controller();
    sw.setState (DeviceState::Connected);
    fillPatches (sw);
    juce::UndoManager undo;
    PatchListComponent list (sw, undo, false);
    list.setBounds (0, 0, 1280, 300);
    // Allocated once, before the loop, so the timed part draws into an existing image and never
    // pays for creating it.
    juce::Image screen (juce::Image::ARGB, 1280, 300, true);
    double total = 0.0;
    for (auto _ : state)
    {
        // The span covers the row rebuild, the table update and the paint, and is summed by hand
        // so that the mean can be reported under the shared counter name.
        const auto start = std::chrono::steady_clock::now();
        list.refreshRows();
        list.updateContent();
        juce::Graphics g (screen);
        // Paints the list and its children synchronously into the image, so no window or message
        // loop is needed.
        list.paintEntireComponent (g, false);
        total += microsecondsSince (start);
    }
    // The mean in microseconds: 3000 in total over 10 iterations gives 300.
    state.counters[perRunCounter] = total / (double) state.iterations();
    // Counted after the loop, so it shows what is still alive once the rows have been refreshed
    // many times, not what a first paint creates.
    state.counters["cells_alive"] = cellComponents (list);
    // JUCE keeps a row component for each row that fits, and four more.
    state.counters["rows_kept"] = 4 + list.getViewport()->getMaximumVisibleHeight() / list.getRowHeight();
    sw.setState (DeviceState::Disconnected);
}

void BM_MinimalTableScreen (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    MinimalModel model;
    // The table keeps a plain pointer to the model, so the model is declared first and outlives
    // it.
    juce::TableListBox table ({}, &model);
    // With the 35-pixel header, 265 of the 300 pixels are left for rows: 265 / 56 is about 4.7, so
    // four full rows and part of a fifth are painted.
    table.setRowHeight (56);
    table.setHeaderHeight (35);
    // The second argument is the column id that paintCell receives as `column`; changing an id
    // here changes which text and font that cell gets. The widths add up to 1272 of the 1280
    // pixels.
    table.getHeader().addColumn ("Patch Number", 1, 128);
    table.getHeader().addColumn ("Patch Name", 2, 192);
    table.getHeader().addColumn ("Comment", 3, 952);
    table.setBounds (0, 0, 1280, 300);
    juce::Image screen (juce::Image::ARGB, 1280, 300, true);
    double total = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        table.updateContent();
        juce::Graphics g (screen);
        table.paintEntireComponent (g, false);
        total += microsecondsSince (start);
    }
    state.counters[perRunCounter] = total / (double) state.iterations();
}
} // namespace

BENCHMARK (BM_PatchListScreen)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_MinimalTableScreen)->Unit (benchmark::kMicrosecond);
