/*
 * Checks the effect table from its static helpers up to clicks, menu answers and drags on a device
 * held by the fixture. The plain tests need no device. The others run on EffectListDevice, which
 * builds the component on the controller, swaps its menu and question hooks for recorders and
 * fills the rows. An action there is a direct call such as cellClicked or handleMenuResult. Its
 * effect on the device is checked after waitForWrites, and rows that change later through the
 * message loop are awaited with pumpUntil. Effects are looked up by id because a row index lasts
 * only until the next sort or rebuild.
 */
#include "EffectPageFixture.h"

#include "ui/widgets/TableColumnFitter.h"
#include "controller/core/SW.h"
#include "pages/effect/EffectListComparator.h"
#include "pages/effect/EffectListComponent.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace strumwell::test
{
namespace
{
// Press and current position are the same point and the drag flag is false, so handlers see a
// single plain click. The component is passed both as event target and as originator; only the
// modifiers differ between callers.
juce::MouseEvent click (juce::Component& on, juce::ModifierKeys mods)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    return juce::MouseEvent (source, { 5.0f, 5.0f }, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &on, &on, juce::Time::getCurrentTime(),
                             { 5.0f, 5.0f }, juce::Time::getCurrentTime(), 1, false);
}

const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);
const juce::ModifierKeys ctrlLeft (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);

// Sets the fields the comparator tests sort by; availability keeps its default and plays no part
// there.
EffectListRow row (int32_t category, int32_t id, const char* name, float load, int32_t usage, bool favorite)
{
    EffectListRow r;
    r.category = category;
    r.effectId = id;
    r.name = name;
    r.load = load;
    r.usage = usage;
    r.favorite = favorite;
    return r;
}

// Flattens a menu into its texts in display order, so one vector comparison covers items, order
// and ticks. The iterator is not asked to recurse, so the entries of a submenu would not appear.
std::vector<std::string> menuTexts (const juce::PopupMenu& menu)
{
    std::vector<std::string> texts;
    juce::PopupMenu::MenuItemIterator items (menu);
    while (items.next())
        texts.push_back (items.getItem().text.toStdString() + (items.getItem().isTicked ? " (ticked)" : ""));
    return texts;
}
} // namespace

// The top byte of an id is its category. 0x1A, 0x1B, 0x1E and 0x1F are hidden, while 0x1C and 0x1D
// between them are listed, so the rule is no plain range. Only an id that is zero as a whole is
// dropped: 0x01000000 has zero low bits and still gets a row.
TEST (EffectListRows, LeavesOutIdZeroAndTheHiddenCategories)
{
    struct Case
    {
        uint32_t id;
        bool listed;
    };
    for (const auto& c : { Case { 0, false }, Case { 0x1A000001, false }, Case { 0x1B000001, false }, Case { 0x1C000001, true },
                           Case { 0x1E000001, false }, Case { 0x1F000001, false }, Case { 0x1D000001, true },
                           Case { 0x01000000, true }, Case { 0x00000005, true } })
        EXPECT_EQ (EffectListComponent::isListed (c.id), c.listed) << std::hex << c.id;
}

// Ties are broken by ascending id in both directions; only the column's own key is reversed.
// Column 1 backwards therefore puts category 2 before 1 but keeps 0x02000001 ahead of 0x02000005.
// Likewise column 5 backwards starts with usage 3 and then lists the three rows of usage 1 by
// rising id. For column 6, forwards means favourites first.
TEST (EffectListRows, SortOrderOfEveryColumn)
{
    // Names by code point: upper case first.
    const std::vector<EffectListRow> rows { row (2, 0x02000005, "beta", 5, 1, false), row (1, 0x01000009, "Alpha", 9, 3, true),
                                            row (2, 0x02000001, "alpha", 1, 1, true), row (1, 0x01000002, "Beta", 7, 1, false) };
    struct Case
    {
        int column;
        bool forwards;
        std::vector<int32_t> ids;
    };
    for (const auto& c : {
             Case { 1, true, { 0x01000002, 0x01000009, 0x02000001, 0x02000005 } },
             Case { 1, false, { 0x02000001, 0x02000005, 0x01000002, 0x01000009 } },
             Case { 2, true, { 0x01000009, 0x01000002, 0x02000001, 0x02000005 } },
             Case { 2, false, { 0x02000005, 0x02000001, 0x01000002, 0x01000009 } },
             Case { 3, true, { 0x02000001, 0x02000005, 0x01000002, 0x01000009 } },
             Case { 3, false, { 0x01000009, 0x01000002, 0x02000005, 0x02000001 } },
             Case { 5, true, { 0x01000002, 0x02000001, 0x02000005, 0x01000009 } },
             Case { 5, false, { 0x01000009, 0x01000002, 0x02000001, 0x02000005 } },
             Case { 6, true, { 0x01000009, 0x02000001, 0x01000002, 0x02000005 } },
             Case { 6, false, { 0x01000002, 0x02000005, 0x01000009, 0x02000001 } },
         })
    {
        // A fresh copy for each case keeps one order from leaking into the next. std::sort is not
        // stable, so the expected order of equal keys has to come from the comparator itself.
        auto sorted = rows;
        std::sort (sorted.begin(), sorted.end(), EffectListComparator (c.column, c.forwards));
        std::vector<int32_t> ids;
        for (const auto& r : sorted)
            ids.push_back (r.effectId);
        EXPECT_EQ (ids, c.ids) << "column " << c.column << (c.forwards ? " forwards" : " backwards");
    }
    // Columns 4 and 7 have no sort key, and sorts() is how a caller finds that out.
    EXPECT_FALSE (EffectListComparator::sorts (4));
    EXPECT_FALSE (EffectListComparator::sorts (7));
}

// The fraction is load over capacity, and a capacity of 0 gives 0 instead of a division. The text
// rounds to the nearest percent: 4 of 1000 is 0.4% and shows 0%, 5 of 1000 is 0.5% and shows 1%. A
// full bar takes 84 of the cell's 96 pixels, so half load gives 42, and 0.5% gives 0.42, which is
// cut to 0.
TEST (EffectListRows, PowerAndCommentCells)
{
    struct Case
    {
        float load;
        uint16_t capacity;
        const char* text;
        int bar; // of a 96-pixel cell
    };
    for (const auto& c : { Case { 500.0f, 1000, "50%", 42 }, Case { 500.0f, 0, "0%", 0 }, Case { 0.0f, 1000, "0%", 0 },
                           Case { 1000.0f, 1000, "100%", 84 }, Case { 4.0f, 1000, "0%", 0 }, Case { 5.0f, 1000, "1%", 0 } })
    {
        const auto fraction = EffectListComponent::powerFraction (c.load, c.capacity);
        EXPECT_EQ (EffectListComponent::powerText (fraction), c.text) << c.load << " of " << c.capacity;
        EXPECT_EQ (EffectListComponent::powerBarWidth (96, fraction), c.bar) << c.load << " of " << c.capacity;
    }
    // Each line-break character becomes one space, so "\r\n" leaves two and a lone "\n" or "\r"
    // leaves one.
    EXPECT_EQ (EffectListComponent::commentText ("One\r\nTwo\nThree\rFour"), "One  Two Three Four");
    EXPECT_EQ (EffectListComponent::commentText (""), "");
}

// Stands in for the user: row menus are recorded instead of shown, and questions are answered from
// the answer field. The hooks have to be set before a test clicks or picks a menu item, or the
// component's own ones would run.
class EffectListDevice : public EffectPageFixture
{
protected:
    void SetUp() override
    {
        EffectPageFixture::SetUp();
        list = std::make_unique<EffectListComponent> (sw(), nullptr);
        list->setSize (900, 600);
        list->openRowMenu = [this] (int r) { menus.push_back (r); };
        list->confirm = [this] (const juce::String&, const juce::String& message) {
            questions.push_back (message);
            // Runs while the component is still waiting for its answer, so a test can change the
            // list underneath an open question.
            if (duringQuestion)
                duringQuestion();
            return answer;
        };
        // Filled only after it has its size, so the vertical scroll bar appears late; the
        // column-fit test depends on this order. settle() then lets the notifications and the
        // re-sort that follow a rebuild arrive.
        list->refresh();
        settle();
    }

    void TearDown() override
    {
        // The list goes first, while the controller it was built on and the application properties
        // its painting reads still exist.
        list.reset();
        EffectPageFixture::TearDown();
    }

    // Gives -1 when the id has no row, so check that before indexing with the result. Ask again
    // after anything that may sort or rebuild the list.
    int rowOf (uint32_t id) const
    {
        const auto& rows = list->getRows();
        for (size_t i = 0; i < rows.size(); ++i)
            if ((uint32_t) rows[i].effectId == id)
                return (int) i;
        return -1;
    }

    std::unique_ptr<EffectListComponent> list;
    std::vector<int> menus;
    std::vector<juce::String> questions;
    // Empty by default; a test that sets it keeps it for its later questions too, until it is
    // replaced.
    std::function<void()> duringQuestion;
    bool answer = true;
};

TEST_F (EffectListDevice, RowsOfTheDevicesEffects)
{
    using namespace showcaseIds;
    for (auto id : { system, ir, hidden, special })
        EXPECT_EQ (rowOf (id), -1) << std::hex << id;
    EXPECT_GE (rowOf (cab), 0) << "category 28 is listed";
    EXPECT_GE (rowOf (comp), 0);
    EXPECT_EQ (rowOf (plate), -1) << "not on the device";
    // The device list has 17 records with an id and one empty record. Four of the 17 are in hidden
    // categories, which leaves 13 rows.
    EXPECT_EQ (list->getRows().size(), 13u);
    const auto& gateRow = list->getRows()[(size_t) rowOf (gate)];
    // Availability 1 marks an effect whose record is still in the device's list with its installed
    // byte at 0. A delete leads to the same state.
    EXPECT_EQ (gateRow.availability, 1);
    EXPECT_TRUE (list->getRows()[(size_t) rowOf (comp)].favorite);
    EXPECT_EQ (list->getRows()[(size_t) rowOf (comp)].name, "ShowComp");
    // The re-sort after a rebuild comes asynchronously: category order, then the id's low bits.
    EXPECT_TRUE (pumpUntil ([this] { return list->getRows().front().effectId == (int32_t) comp; }));
    EXPECT_EQ (list->getRows()[1].effectId, (int32_t) limiter);
}

TEST_F (EffectListDevice, ColumnsThatFitShowNoHorizontalScrollBarBesideTheVerticalOne)
{
    // Sized before its rows came: the vertical bar showed afterwards and took part of the width.
    ASSERT_TRUE (list->getVerticalScrollBar().isVisible());
    EXPECT_FALSE (list->getHorizontalScrollBar().isVisible());
    // Each column's share is rounded down: a few pixels may stay free, none overhang.
    EXPECT_LE (list->getHeader().getTotalWidth(), list->getVisibleContentWidth());
    EXPECT_GE (list->getHeader().getTotalWidth(), list->getVisibleContentWidth() - 6);
}

// Drives the fitter with a bare table, so the outcome rests on row count and widths alone. The
// locals are declared model, table, fitter and are destroyed in reverse, so none of them outlives
// what it refers to.
TEST (TableColumnFitter, ColumnsFollowTheVerticalScrollBarAsRowsComeAndGo)
{
    struct Rows : juce::TableListBoxModel
    {
        int getNumRows() override { return count; }
        void paintRowBackground (juce::Graphics&, int, int, int, bool) override {}
        void paintCell (juce::Graphics&, int, int, int, int, bool) override {}
        int count = 0;
    } rows;
    juce::TableListBox table ({}, &rows);
    table.setRowHeight (50);
    table.getHeader().setStretchToFitActive (true);
    // The first column is fixed at 100 pixels, so stretching and shrinking falls to the second,
    // which can go down to 100 as well.
    table.getHeader().addColumn ("Fixed", 1, 100, 100, 100);
    table.getHeader().addColumn ("Wide", 2, 200, 100, 2000);
    TableColumnFitter fitter (table);
    table.setSize (600, 300);

    struct Case
    {
        int rows;
        bool vertical;
    };
    // Rows are 50 pixels high in a table of 300: 20 rows need 1000 and scroll, 2 need 100 and do
    // not. The counts alternate so that the bar both appears and disappears, ending with an empty
    // table.
    for (const auto& c : { Case { 20, true }, Case { 2, false }, Case { 40, true }, Case { 0, false } })
    {
        rows.count = c.rows;
        table.updateContent();
        EXPECT_EQ (table.getVerticalScrollBar().isVisible(), c.vertical) << c.rows;
        EXPECT_FALSE (table.getHorizontalScrollBar().isVisible()) << c.rows;
        EXPECT_LE (table.getHeader().getTotalWidth(), table.getVisibleContentWidth()) << c.rows;
        EXPECT_GE (table.getHeader().getTotalWidth(), table.getVisibleContentWidth() - 2) << c.rows;
    }

    // Columns that cannot shrink enough still scroll.
    table.setSize (150, 300);
    // The minimum widths add up to 200 pixels, more than the 150 of the table, so no fitting can
    // avoid the horizontal bar.
    rows.count = 20;
    table.updateContent();
    EXPECT_TRUE (table.getHorizontalScrollBar().isVisible());
}

TEST_F (EffectListDevice, DeleteAsksThenRemovesTheModule)
{
    using namespace showcaseIds;
    // Overwrites the counted usage, so that the number in the question is known.
    setUsage (chorus, 3);
    answer = false;
    list->handleMenuResult ((int32_t) chorus, EffectListComponent::deleteItem);
    ASSERT_EQ (questions.size(), 1u);
    EXPECT_EQ (questions[0], "Are you sure you want to delete Chorus?\nChorus Usage: 3 Patches");
    // Waiting comes before the check that nothing was sent; otherwise a write still on its way
    // would go unnoticed.
    EXPECT_TRUE (waitForWrites());
    EXPECT_TRUE (fileOperations ("unlink").empty()) << "Cancel sends nothing";
    EXPECT_EQ (installedByte (chorus), 1);

    answer = true;
    list->handleMenuResult ((int32_t) chorus, EffectListComponent::deleteItem);
    EXPECT_TRUE (waitForWrites());
    // Deleting keeps the effect's record in the device's list and clears its installed byte, so
    // this reads 0 and not -1.
    EXPECT_EQ (installedByte (chorus), 0);
    const auto unlinks = fileOperations ("unlink");
    EXPECT_NE (std::find (unlinks.begin(), unlinks.end(), "unlink SHCHO.VD2"), unlinks.end());
    EXPECT_TRUE (pumpUntil ([&] { return rowOf (chorus) >= 0 && list->getRows()[(size_t) rowOf (chorus)].availability == 1; }))
        << "the row shows the badge after the list changed";
    // Without a module on the device the menu offers to load it and has no entry for deleting it.
    EXPECT_EQ (menuTexts (list->buildRowMenu (rowOf (chorus))),
               (std::vector<std::string> { "Favorite", "Load to Device", "Properties..." }));
}

TEST_F (EffectListDevice, AnswersActOnTheEffectTheyWereOpenedFor)
{
    using namespace showcaseIds;
    ASSERT_TRUE (pumpUntil ([this] { return list->getRows().front().effectId == (int32_t) comp; }));
    // A menu opened on the first row, answered after a re-sort moved another effect there.
    list->sortOrderChanged (2, false);
    // Stops the test if the sort left the same effect in front, because the checks below would
    // then prove nothing.
    ASSERT_NE (list->getRows().front().effectId, (int32_t) comp);
    const auto nowFirst = (uint32_t) list->getRows().front().effectId;
    list->handleMenuResult ((int32_t) comp, EffectListComponent::favoriteItem);
    EXPECT_TRUE (waitForWrites());
    // The menu item toggles: comp starts as a favourite in the device's list, so its byte goes to
    // 0.
    EXPECT_EQ (favoriteByte (comp), 0);
    // Overdrive is a favourite from the start; whichever effect is now in front must keep the byte
    // it had.
    EXPECT_EQ (favoriteByte (nowFirst), nowFirst == overdrive ? 1 : 0);

    // A delete question answered after the list was rebuilt and re-sorted.
    duringQuestion = [this] {
        list->refresh();
        list->sortOrderChanged (5, true);
    };
    list->handleMenuResult ((int32_t) limiter, EffectListComponent::deleteItem);
    EXPECT_TRUE (waitForWrites());
    EXPECT_EQ (installedByte (limiter), 0);
    // Compared as a whole list, so an unlink of another effect's file would fail here as well as a
    // missing one.
    EXPECT_EQ (fileOperations ("unlink SH"), (std::vector<std::string> { "unlink SHLIMIT.VD2", "unlink SHLIMIT.VIC" }))
        << "that effect's module and companion only";

    // An effect gone from the device's list while the question was open: nothing happens.
    rig.device().clearReceived();
    duringQuestion = [this] {
        // onDevice() takes the same lock again on this thread, which works because the mutex is
        // recursive.
        std::lock_guard<std::recursive_mutex> guard (sw().getDataLock());
        sw().getDeviceEffects().remove (onDevice (eq));
    };
    list->handleMenuResult ((int32_t) eq, EffectListComponent::deleteItem);
    EXPECT_TRUE (waitForWrites());
    EXPECT_TRUE (fileOperations ("unlink").empty());
    // Only the controller's list in memory lost the effect; the list file on the device still has
    // it installed.
    EXPECT_EQ (installedByte (eq), 1);
}

// Column 2 is the name and column 6 the star. On the name, a popup click opens the menu and
// nothing else. On the star it does both: it flips the favourite and opens the menu.
TEST_F (EffectListDevice, ClicksOnNameAndStar)
{
    using namespace showcaseIds;
    // A right click (or Ctrl) on a deleted effect's name only opens the menu.
    for (const auto& mods : { right, ctrlLeft })
    {
        list->cellClicked (rowOf (gate), 2, click (*list, mods));
        EXPECT_TRUE (waitForWrites());
        EXPECT_EQ (installedByte (gate), 0);
    }
    ASSERT_EQ (menus.size(), 2u);
    EXPECT_EQ (menus[0], rowOf (gate));
    // The popup click also makes its row the current one.
    EXPECT_EQ (list->getCurrentRow(), rowOf (gate));

    list->cellClicked (rowOf (gate), 2, click (*list, left));
    EXPECT_TRUE (pumpUntil ([this] { return installedByte (gate) == 1; }));
    // The fixture puts no module file for gate on the device, so a file found here was written by
    // the click.
    EXPECT_FALSE (deviceFile ("SHGATE.VD2").empty());
    ASSERT_TRUE (waitForWrites()); // its flush and space query come after the list

    // A left click on the name of an effect on the device loads nothing.
    rig.device().clearReceived();
    list->cellClicked (rowOf (comp), 2, click (*list, left));
    EXPECT_TRUE (waitForWrites());
    EXPECT_TRUE (fileOperations().empty());

    // The star flips at once; the device's list follows. A right click there also opens the menu.
    const auto chorusRow = rowOf (chorus);
    list->cellClicked (chorusRow, 6, click (*list, left));
    // Checked before any waiting, since the row has to change without an answer from the device.
    EXPECT_TRUE (list->getRows()[(size_t) chorusRow].favorite);
    EXPECT_TRUE (waitForWrites());
    EXPECT_EQ (favoriteByte (chorus), 1);
    const auto menusBefore = menus.size();
    list->cellClicked (rowOf (chorus), 6, click (*list, right));
    EXPECT_TRUE (waitForWrites());
    EXPECT_EQ (favoriteByte (chorus), 0);
    EXPECT_EQ (menus.size(), menusBefore + 1);
}

TEST_F (EffectListDevice, DragDescriptionsAndTheDisconnectedCover)
{
    struct Case
    {
        juce::var description;
        bool accepted;
    };
    // The description has to match the whole string, including case; a longer text that starts the
    // same way is refused, and so is an empty value.
    for (const auto& c : { Case { "EffectPoolItem", true }, Case { "PatchPoolItem", false }, Case { "EffectPoolItems", false },
                           Case { "effectpoolitem", false }, Case { juce::var(), false } })
        EXPECT_EQ (list->isInterestedInDragSource ({ c.description, nullptr, {} }), c.accepted) << c.description.toString();

    list->itemDragEnter ({ "EffectPoolItem", nullptr, {} });
    EXPECT_TRUE (list->isDragHovering());
    list->itemDragExit ({ "EffectPoolItem", nullptr, {} });
    EXPECT_FALSE (list->isDragHovering());
    list->itemDropped ({ "EffectPoolItem", nullptr, {} }); // no pool: nothing
    EXPECT_TRUE (waitForWrites());

    // Taken before the state changes, as the picture to compare the covered table with.
    const auto connected = list->createComponentSnapshot (list->getLocalBounds());
    sw().setState (DeviceState::Disconnected);
    list->deviceStateChanged();
    // The rows are emptied through the message loop, not inside deviceStateChanged(), so the
    // second picture has to wait for it.
    EXPECT_TRUE (pumpUntil ([this] { return list->getRows().empty(); }));
    const auto covered = list->createComponentSnapshot (list->getLocalBounds());
    int differing = 0;
    // Samples every fourth pixel in both directions, 100 lines of 175 points, and more than 100 of
    // these 17,500 have to differ.
    for (int y = 100; y < 500; y += 4)
        for (int x = 100; x < 800; x += 4)
            differing += connected.getPixelAt (x, y) != covered.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (differing, 100) << "the device-state panel covers the table";
    // Connected again before TearDown, which still waits for writes and runs the message loop.
    sw().setState (DeviceState::Connected);
}
} // namespace strumwell::test
