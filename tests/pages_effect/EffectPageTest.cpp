/*
 * Tests the page that puts the effect list beside the pool: how the width is shared, how used
 * storage is shown, and a drop from one side to the other. EffectPageDevice builds the page on the
 * fixture's device and waits until the pool has its tree. Storage figures travel from the device
 * through the controller to the label and bar, which are checked after a paint. The drop test
 * follows an effect from the pool's selection to the device's files and back into the list's rows.
 */
#include "EffectPageFixture.h"

#include "controller/core/SW.h"
#include "pages/EffectPageComponent.h"

#include <gtest/gtest.h>

namespace strumwell::test
{
namespace
{
// Takes the current and the pressed position apart, so a drag distance is x minus downX; the drag
// flag is set when they differ.
juce::MouseEvent at (juce::Component& on, float x, float downX)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    return juce::MouseEvent (source, { x, 5.0f }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f,
                             0.0f, 0.0f, 0.0f, &on, &on, juce::Time::getCurrentTime(), { downX, 5.0f },
                             juce::Time::getCurrentTime(), 1, x != downX);
}
} // namespace

// The fraction is what is not free: 1000 free of 4000 gives 0.75. More free than total is held at
// 0, and a missing connection gives 0 whatever the figures. A total of 0 gives no value at all,
// which differs from 0: the page then keeps what it showed.
TEST (EffectPageUsage, UsedFractionOfTheStorage)
{
    struct Case
    {
        bool connected;
        uint32_t freeSpace, total;
        std::optional<float> used;
    };
    for (const auto& c : { Case { true, 1000, 4000, 0.75f }, Case { false, 1000, 4000, 0.0f }, Case { true, 0, 0, std::nullopt },
                           Case { true, 500, 0, std::nullopt }, Case { true, 5000, 4000, 0.0f }, Case { true, 0, 4000, 1.0f },
                           Case { true, 4000, 4000, 0.0f } })
        EXPECT_EQ (EffectPageComponent::usedFraction (c.connected, c.freeSpace, c.total), c.used)
            << c.freeSpace << " free of " << c.total << (c.connected ? "" : ", not connected");
}

class EffectPageDevice : public EffectPageFixture
{
protected:
    void SetUp() override
    {
        EffectPageFixture::SetUp();
        page = std::make_unique<EffectPageComponent> (sw());
        page->setSize (1280, 700);
        // The state change is passed on by hand to both halves, and the pool's tree arrives later
        // through the message loop.
        page->getList().deviceStateChanged();
        page->getPool().deviceStateChanged();
        ASSERT_TRUE (pumpUntil ([this] { return page->getPool().getRootItem() != nullptr; }));
    }

    void TearDown() override
    {
        page.reset();
        EffectPageFixture::TearDown();
    }

    // The device reports these figures and the controller has read them; then the page paints.
    void report (std::optional<uint32_t> freeSpace, std::optional<uint32_t> total)
    {
        auto figures = files().store().figures();
        figures.reportedFree = freeSpace;
        figures.reportedTotal = total;
        // figures is a copy, so the store only learns of the change here; the command after it
        // makes the controller fetch the new values.
        files().store().setFigures (figures);
        rig.run (0x6029);
        paint();
    }

    // The picture is thrown away; taking it makes the page paint without a window on screen.
    void paint()
    {
        (void) page->createComponentSnapshot (page->getLocalBounds());
    }

    std::unique_ptr<EffectPageComponent> page;
};

TEST_F (EffectPageDevice, LayoutAndItsLimits)
{
    auto& list = page->getList();
    auto& pool = page->getPool();
    EXPECT_EQ (list.getHeight(), 660);
    EXPECT_EQ (page->getUsageLabel().getBounds(), juce::Rectangle<int> (1130, 668, 120, 13));
    auto& bar = page->getResizerBar();
    EXPECT_EQ (bar.getWidth(), 4);
    // Two drags go far past either end and one is moderate, each starting from the layout the last
    // one left. With 4 pixels for the bar, the pool's range of 256 to 360 holds the list between
    // 916 and 1020, well inside its own limits.
    for (float distance : { -2000.0f, 2000.0f, -150.0f })
    {
        bar.mouseDown (at (bar, 0.0f, 0.0f));
        bar.mouseDrag (at (bar, distance, 0.0f));
        EXPECT_GE (list.getWidth(), 640) << distance;
        EXPECT_LE (list.getWidth(), 1152) << distance;
        EXPECT_GE (pool.getWidth(), 256) << distance;
        EXPECT_LE (pool.getWidth(), 360) << distance;
        EXPECT_EQ (list.getWidth() + 4 + pool.getWidth(), 1280) << distance;
    }
}

TEST_F (EffectPageDevice, UsedMemoryLabelAndBar)
{
    report (1000, 4000);
    EXPECT_EQ (page->getUsageLabel().getText(), "Used Memory 75%");
    // The full bar is 120 pixels wide, as wide as the label, so 75% gives 90.
    EXPECT_EQ (page->getUsedBarWidth(), 90);

    // Figures that tell nothing keep the old text and bar.
    report (0, 0);
    EXPECT_EQ (page->getUsageLabel().getText(), "Used Memory 75%");
    report (500, 0);
    EXPECT_EQ (page->getUsageLabel().getText(), "Used Memory 75%");
    EXPECT_EQ (page->getUsedBarWidth(), 90);

    report (5000, 4000);
    EXPECT_EQ (page->getUsageLabel().getText(), "Used Memory 0%") << "free above total is no negative use";
    EXPECT_EQ (page->getUsedBarWidth(), 0);

    // Brings the display back to 75% first; after the 0% above, the check on the disconnected
    // state would pass without any change.
    report (1000, 4000);
    sw().setState (DeviceState::Disconnected);
    paint();
    EXPECT_EQ (page->getUsageLabel().getText(), "Used Memory 0%");
    EXPECT_EQ (page->getUsedBarWidth(), 0);
    sw().setState (DeviceState::Connected);
}

TEST_F (EffectPageDevice, DropOntoAFullDeviceReportsFullStorage)
{
    using namespace showcaseIds;
    // This is a copy as well, so each change to the faults has to be handed back with setFaults.
    auto faults = files().getFaults();
    faults.outOfSpaceAtOpen = true;
    files().setFaults (faults);
    const auto rowsBefore = page->getList().getRows().size();

    auto& pool = page->getPool();
    auto* plateRow = effectItem (pool, plate);
    ASSERT_NE (plateRow, nullptr);
    // The drag carries only the pool, not an effect, so what is dropped follows from the pool's
    // selection; plate has to be the only selected row.
    pool.getTree().clearSelectedItems();
    plateRow->setSelected (true, false);
    auto& list = page->getList();
    ASSERT_TRUE (list.isInterestedInDragSource ({ "EffectPoolItem", &pool, {} }));
    list.itemDropped ({ "EffectPoolItem", &pool, {} });

    EXPECT_TRUE (delegate.waitFor ("storageFull:0"));
    // Loading has to end before the checks, or the missing file and record might merely not have
    // been written yet.
    EXPECT_TRUE (pumpUntil ([&] { return ! pool.isLoading(); }, 20000));
    EXPECT_TRUE (deviceFile ("SHPLATE.VD2").empty());
    EXPECT_EQ (installedByte (plate), -1);
    settle();
    EXPECT_EQ (page->getList().getRows().size(), rowsBefore) << "the list shows what the device holds";

    // Room again: the same drop installs it and the list shows it.
    faults.outOfSpaceAtOpen = false;
    files().setFaults (faults);
    // Fetched anew, as the tree may have been rebuilt since the failed drop and the old pointer
    // would then dangle.
    plateRow = effectItem (pool, plate);
    pool.getTree().clearSelectedItems();
    plateRow->setSelected (true, false);
    list.itemDropped ({ "EffectPoolItem", &pool, {} });
    EXPECT_TRUE (pumpUntil ([&] { return ! pool.isLoading(); }, 20000));
    EXPECT_EQ (installedByte (plate), 1);
    // The record on the device comes first and the row follows through the message loop, so the
    // rows are polled.
    EXPECT_TRUE (pumpUntil ([&] {
        for (const auto& r : page->getList().getRows())
            if ((uint32_t) r.effectId == plate)
                return true;
        return false;
    }));
}
} // namespace strumwell::test
