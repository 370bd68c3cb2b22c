// The effect page with 300 device effects: the list's rebuild and re-sort beside copying the
// same rows and sorting them with the same comparator, painting one screen of the list beside a
// minimal table painting the same texts into the same cells, and the Effect Pool's build beside
// the same sort and grouping over plain vectors.
#include "BenchFigures.h"
#include "PerRun.h"

#include "controller/core/SW.h"
#include "library/effects/EffectPoolComponent.h"
#include "pages/effect/EffectListComparator.h"
#include "pages/effect/EffectListComponent.h"
#include "sim/VirtualMidiPorts.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>

namespace
{
using namespace BenchFigures;
constexpr int pageEffects = 300;
constexpr int screenWidth = 1280, screenHeight = 600;

// Twelve names in rotation: effects 2 and 14 both get "Category 2". The same i % 12 picks the id's
// top byte, so name and id agree on the category.
juce::String categoryOf (int i)
{
    return "Category " + juce::String (i % 12);
}

// A controller that counts as connected, holding 300 effects of twelve categories.
struct PageRig
{
    PageRig()
    {
        SW::Options options;
        options.ports = ports;
        sw = std::make_unique<SW> (options);
        sw->setState (DeviceState::Connected);
        // The effects are filled in under the controller's data lock. It is recursive, so a
        // controller call in the loop that takes it again on this thread does not block.
        std::lock_guard<std::recursive_mutex> guard (sw->getDataLock());
        for (int i = 0; i < pageEffects; ++i)
        {
            auto* effect = sw->getDeviceEffects().findOrCreate ("PAGE" + std::to_string (i) + ".VD2", 1);
            // The top byte holds the category, 1 to 12, and the low bytes keep the ids distinct:
            // effect 14 gets 3 << 24 | 0x30E, which is 0x0300030E. plainRows shifts the category
            // back out.
            effect->id = (uint32_t) (((i % 12) + 1) << 24) | (uint32_t) (0x300 + i);
            // 7919 leaves 119 modulo 300, and 119 shares no factor with 300, so each number from 0
            // to 299 comes up once but out of order: 0, 119, 238, 57. The sorts therefore get
            // shuffled, distinct names. Changing pageEffects to a multiple of 7919 would make all
            // the names equal.
            effect->name = "Effect " + std::to_string ((i * 7919) % pageEffects);
            // The category name travels in versionText; plainRows reads it from there into
            // categoryName.
            effect->versionText = categoryOf (i).toStdString();
            effect->description = "A description of effect " + std::to_string (i) + ",\nwith a second line.";
            effect->dspLoad = (float) (i % 40);
            effect->usageCount = i % 5;
            effect->favorite = i % 9 == 0;
            effect->availability = i % 17 == 0 ? 1 : 0;
            // The casts wrap at 256, so effect 100 gets 44, 244, 188.
            effect->colour = { (uint8_t) (i * 3), (uint8_t) (i * 5), (uint8_t) (i * 7) };
            effect->loadState = VdlEffect::loaded;
        }
    }

    // Builds the rows straight from the controller's effects, with no list component involved.
    // Each call takes a new snapshot and copies the strings again, which is the copying that
    // BM_EffectRowsCopySort times.
    std::vector<EffectListRow> plainRows() const
    {
        std::vector<EffectListRow> rows;
        for (auto* effect : sw->getDeviceEffects().snapshot())
        {
            EffectListRow row;
            row.category = (int32_t) (effect->id >> 24);
            row.categoryName = effect->versionText;
            row.name = effect->name;
            row.description = effect->description;
            row.load = effect->dspLoad;
            row.usage = effect->usageCount;
            row.favorite = effect->favorite;
            row.availability = effect->availability;
            row.effectId = (int32_t) effect->id;
            rows.push_back (row);
        }
        return rows;
    }

    // Declared first so that JUCE is up before the controller is built and goes down after it is
    // destroyed. Members are destroyed in reverse order, so sw also goes before ports.
    juce::ScopedJuceInitialiser_GUI juce;
    std::shared_ptr<VirtualMidiPorts> ports = std::make_shared<VirtualMidiPorts>();
    std::unique_ptr<SW> sw;
};


void BM_EffectListRefresh (benchmark::State& state)
{
    // The page is declared before the list because the list is built on its controller; the list
    // is then destroyed first.
    const auto page = std::make_unique<PageRig>();
    EffectListComponent list (*page->sw, nullptr);
    list.setSize (screenWidth, screenHeight);
    for (auto _ : state)
    {
        list.refresh();
        list.sortOrderChanged (1, true); // the header's asynchronous re-sort, run here
        benchmark::DoNotOptimize (list.getRows().data());
    }
    setPerRun (state);
}

void BM_EffectRowsCopySort (benchmark::State& state)
{
    const auto page = std::make_unique<PageRig>();
    for (auto _ : state)
    {
        // The rows are made anew in each pass, because sorting in place would hand the next pass
        // an already sorted vector.
        auto rows = page->plainRows();
        std::sort (rows.begin(), rows.end(), EffectListComparator (1, true));
        benchmark::DoNotOptimize (rows.data());
    }
    setPerRun (state);
}

void BM_EffectListPaint (benchmark::State& state)
{
    const auto page = std::make_unique<PageRig>();
    EffectListComponent list (*page->sw, nullptr);
    list.setSize (screenWidth, screenHeight);
    // Filling and sorting happen once, ahead of the loop, so the timed passes only paint. The size
    // must be set too, since a component without an area has nothing to paint.
    list.refresh();
    list.sortOrderChanged (1, true);
    // One image serves all passes, which keeps its allocation out of the timing; each pass paints
    // over the last.
    juce::Image image (juce::Image::ARGB, screenWidth, screenHeight, true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        list.paintEntireComponent (g, false);
    }
    setPerRun (state);
}

// The same texts in the same cells, nothing else.
class MinimalTable : public juce::TableListBox, public juce::TableListBoxModel
{
public:
    explicit MinimalTable (std::vector<EffectListRow> r) : rows (std::move (r))
    {
        // With a 35 pixel header, a 600 pixel screen leaves 565 pixels, which is ten full rows of
        // 56 and a sliver of the next.
        setRowHeight (56);
        setHeaderHeight (35);
        // The columns ask for 750 pixels together; stretching widens them to fill the table, in
        // proportion to what they ask for.
        getHeader().setStretchToFitActive (true);
        // JUCE column ids must not be 0. Counting from 1 in this order also ties each column to
        // its case in paintCell, so reordering the list means renumbering the cases.
        int id = 1;
        for (auto [name, width] : { std::pair { "Category", 160 }, { "Effect", 170 }, { "Power", 96 }, { "Comment", 180 },
                                    { "Use", 80 }, { "Fav", 64 } })
            getHeader().addColumn (name, id++, width);
        // The model is set last because the table may ask it for its row count at once, and by
        // then the rows and the columns are in place.
        setModel (this);
    }

    int getNumRows() override { return (int) rows.size(); }
    void paintRowBackground (juce::Graphics&, int, int, int, bool) override {}
    void paintCell (juce::Graphics& g, int row, int column, int width, int height, bool) override
    {
        const auto& r = rows[(size_t) row];
        g.setColour (juce::Colours::white);
        switch (column)
        {
            case 1: g.drawText (r.categoryName, 32, 0, width - 40, height, juce::Justification::centredLeft, false); break;
            case 2: g.drawText (r.name, 64, 0, width - 40, height, juce::Justification::centredLeft, true); break;
            case 3: g.drawText (juce::String ((int) r.load) + "%", 8, 0, width - 20, height, juce::Justification::centredRight, true); break;
            // The description contains a line break, so this cell is fitted over up to three lines
            // where the others draw a single one.
            case 4: g.drawFittedText (r.description, 24, 8, width - 32, height - 16, juce::Justification::centredLeft, 3, 0.0f); break;
            case 5: g.drawText (juce::String (r.usage), 8, 0, width - 16, height, juce::Justification::centred, true); break;
            // The sixth column, "Fav", ends here: it has a header but no text.
            default: break;
        }
    }

private:
    std::vector<EffectListRow> rows;
};

void BM_MinimalTablePaint (benchmark::State& state)
{
    const auto page = std::make_unique<PageRig>();
    auto rows = page->plainRows();
    // Sorted with the comparator settings that BM_EffectListPaint uses, so the same effects are on
    // screen in both.
    std::sort (rows.begin(), rows.end(), EffectListComparator (1, true));
    MinimalTable table (std::move (rows));
    table.setSize (screenWidth, screenHeight);
    juce::Image image (juce::Image::ARGB, screenWidth, screenHeight, true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        table.paintEntireComponent (g, false);
    }
    setPerRun (state);
}

// Makes the Effect Pool's input without a controller. Names and categories follow PageRig's
// scheme, with ids that differ only in the low bytes: entry 14 is 0x0300000E.
std::vector<EffectPoolComponent::Entry> poolEntries()
{
    std::vector<EffectPoolComponent::Entry> entries;
    for (int i = 0; i < pageEffects; ++i)
    {
        const auto name = "Effect " + std::to_string ((i * 7919) % pageEffects);
        entries.push_back ({ name, name, categoryOf (i).toStdString(), (int) ((uint32_t) (((i % 12) + 1) << 24) | (uint32_t) i),
                             i % 3, i % 11 != 0 });
    }
    return entries;
}

void BM_EffectPoolBuild (benchmark::State& state)
{
    const auto entries = poolEntries();
    for (auto _ : state)
        benchmark::DoNotOptimize (EffectPoolComponent::buildTree (entries, 1).getNumChildren());
    setPerRun (state);
}

// Sorts a copy by name, then appends each entry to the group of its category, so every group stays
// in name order without a sort of its own. The linear search is short, as there are at most twelve
// groups. The groups point into sorted, which must not be reordered or resized once they are being
// filled.
void BM_PlainGrouping (benchmark::State& state)
{
    const auto entries = poolEntries();
    for (auto _ : state)
    {
        auto sorted = entries;
        std::sort (sorted.begin(), sorted.end(), [] (const auto& a, const auto& b) { return a.name < b.name; });
        std::vector<std::pair<std::string, std::vector<const EffectPoolComponent::Entry*>>> groups;
        for (const auto& entry : sorted)
        {
            auto group = std::find_if (groups.begin(), groups.end(), [&] (const auto& g) { return g.first == entry.category; });
            if (group == groups.end())
                group = groups.insert (groups.end(), { entry.category, {} });
            group->second.push_back (&entry);
        }
        std::sort (groups.begin(), groups.end(), [] (const auto& a, const auto& b) {
            // front() is valid because a group is created only when an entry is about to go into
            // it. One entry can speak for its group, since equal category names come with equal
            // top bytes.
            return (a.second.front()->id >> 24) < (b.second.front()->id >> 24);
        });
        benchmark::DoNotOptimize (groups.data());
    }
    setPerRun (state);
}
} // namespace

BENCHMARK (BM_EffectListRefresh)->Repetitions (5);
BENCHMARK (BM_EffectRowsCopySort)->Repetitions (5);
BENCHMARK (BM_EffectListPaint)->Repetitions (5);
BENCHMARK (BM_MinimalTablePaint)->Repetitions (5);
BENCHMARK (BM_EffectPoolBuild)->Repetitions (5);
BENCHMARK (BM_PlainGrouping)->Repetitions (5);
