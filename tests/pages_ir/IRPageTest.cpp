/*
 * Lays the IR page out at 1200 by 800 and moves the bar between list and pool, checking that list,
 * bar and pool fill the width while the pool stays within 256 to 360 pixels.
 */
#include "IrRig.h"

#include "pages/IRPageComponent.h"
#include "support/ControllerRig.h"

#include <gtest/gtest.h>

namespace strumwell::test
{
TEST (IRPage, TheBarKeepsTheListAndThePoolWithinTheirLimits)
{
    ControllerRig controller { ControllerRig::Settings {} };
    IrPoolRig poolRig (controller.controller());
    // release() hands the panel over to the page, which is declared last and so deletes it before
    // the rig removes the folder.
    auto* pool = poolRig.panel.release();
    IRPageComponent page (std::make_unique<IRListComponent> (controller.controller()), std::unique_ptr<IRPoolComponent> (pool));
    page.setSize (1200, 800);
    EXPECT_EQ (page.getList().getHeight(), 760);
    EXPECT_NEAR (page.getList().getWidth(), 900, 40) << "about the list's preferred 75 %";
    EXPECT_EQ (page.getList().pool, pool);
    EXPECT_EQ (page.getResizerBar().getWidth(), 4);
    EXPECT_EQ (page.getPool().getBottom(), 760) << "the bottom 40 pixels are background";
    struct Case
    {
        int barAt, listWidth, poolWidth;
    };
    // 4 pixels go to the bar, so list and pool share 1196: with the bar at 880 the pool gets 1200
    // - 880 - 4 = 316.
    for (const auto& c : { Case { 100, 836, 360 },  // the pool at most 360: the list at least 50 %, here more
                           Case { 700, 836, 360 },
                           Case { 1190, 940, 256 }, // the pool at least 256
                           Case { 880, 880, 316 } })
    {
        page.getLayout().setItemPosition (1, c.barAt);
        page.resized();
        EXPECT_EQ (page.getList().getWidth(), c.listWidth) << c.barAt;
        EXPECT_EQ (page.getPool().getWidth(), c.poolWidth) << c.barAt;
        EXPECT_EQ (page.getPool().getRight(), 1200);
    }
    poolRig.panel.reset();
}
} // namespace strumwell::test
