/*
 * Checks the panel that describes the pool effect selected last and offers to load it. Each test
 * drives the pool's tree by selecting or closing rows and reads the result from the panel, which
 * goes back to an empty state with effect id -1 when a group is selected or the shown effect's
 * group closes. The load button acts on the whole selection, not just on the effect shown.
 */
#include "EffectPageFixture.h"

#include "controller/core/SW.h"

#include <gtest/gtest.h>

namespace strumwell::test
{
class EffectPoolInfo : public EffectPageFixture
{
protected:
    void SetUp() override
    {
        EffectPageFixture::SetUp();
        pool = std::make_unique<EffectPoolComponent> (sw());
        pool->setSize (300, 700);
        pool->refresh();
        ASSERT_NE (pool->getRootItem(), nullptr);
    }

    void TearDown() override
    {
        // The pool was built on the fixture's controller, so it has to go before the base class
        // takes that down.
        pool.reset();
        EffectPageFixture::TearDown();
    }

    EffectPoolInfoComponent& panel() { return pool->getInfoPanel(); }

    std::unique_ptr<EffectPoolComponent> pool;
};

TEST_F (EffectPoolInfo, ButtonFollowsTheShownEffectsAvailability)
{
    using namespace showcaseIds;
    EXPECT_TRUE (panel().getTitle().isEmpty()) << "nothing until the first selection";
    struct Case
    {
        uint32_t id;
        int availability;
        bool enabled;
    };
    // Availability 1 and 2 enable the button, 0 and 3 leave it visible but disabled.
    for (const auto& c : { Case { comp, 0, false }, Case { gate, 1, true }, Case { plate, 2, true }, Case { shimmer, 3, false } })
    {
        auto* row = effectItem (*pool, c.id);
        ASSERT_NE (row, nullptr);
        pool->getTree().clearSelectedItems();
        row->setSelected (true, true);
        EXPECT_EQ (panel().getEffectId(), (int) c.id);
        EXPECT_TRUE (panel().getLoadButton().isVisible());
        EXPECT_EQ (panel().getLoadButton().isEnabled(), c.enabled) << "availability " << c.availability;
    }

    auto* plateRow = effectItem (*pool, plate);
    pool->getTree().clearSelectedItems();
    plateRow->setSelected (true, true);
    EXPECT_EQ (panel().getTitle(), "Plate [Reverb]");
    EXPECT_EQ (panel().getVersion().getText(), "1.00");
    EXPECT_EQ (panel().getDescription().getText(), "Only the server has it.");

    group (*pool, "Reverb")->setSelected (true, true);
    EXPECT_EQ (panel().getEffectId(), -1) << "a group shows the empty state";
    EXPECT_EQ (panel().getTitle(), "Effect Info");
    EXPECT_FALSE (panel().getLoadButton().isVisible());
    EXPECT_FALSE (panel().getDescription().isVisible());
}

TEST_F (EffectPoolInfo, ClosingTheShownEffectsGroupEmptiesIt)
{
    using namespace showcaseIds;
    auto* reverb = group (*pool, "Reverb");
    effectItem (*pool, plate)->setSelected (true, true);
    ASSERT_EQ (panel().getEffectId(), (int) plate);
    reverb->setOpen (false);
    EXPECT_EQ (panel().getEffectId(), -1);
    EXPECT_EQ (panel().getTitle(), "Effect Info");
    EXPECT_FALSE (panel().getLoadButton().isVisible());
}

TEST_F (EffectPoolInfo, TheButtonLoadsTheWholeSelection)
{
    using namespace showcaseIds;
    auto* plateRow = effectItem (*pool, plate);
    auto* roomRow = effectItem (*pool, 0x06000212);
    pool->getTree().clearSelectedItems();
    // The false keeps the rows selected so far, so both effects are selected and the panel shows
    // the later one.
    roomRow->setSelected (true, false);
    plateRow->setSelected (true, false); // shown last
    ASSERT_EQ (panel().getEffectId(), (int) plate);
    panel().getLoadButton().triggerClick();
    // triggerClick only posts a message, so isLoading() may still be false right after it. Waiting
    // for a written file first proves that the load began; the second wait then really means its
    // end.
    EXPECT_TRUE (pumpUntil ([this] { return ! deviceFile ("SHROOM.VD2").empty(); }));
    EXPECT_TRUE (pumpUntil ([this] { return ! pool->isLoading(); }, 20000));
    EXPECT_FALSE (deviceFile ("SHPLATE.VD2").empty());
    EXPECT_EQ (installedByte (0x06000212), 1);
}
} // namespace strumwell::test
