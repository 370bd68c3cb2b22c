/*
 * Drives the chain strip with hand-made mouse and drag events and compares its state, its drawing
 * and the calls a recording listener receives. Each test builds a controller first, then a strip
 * of fixed size, then a chain from a string of unit kinds. The expected pixel positions follow
 * from the strip's width of 495 and the item widths, the chain being centred, so a change to
 * either shifts the numbers in nearly all the tests. Change notices come through the message loop,
 * which has to run before they can be counted.
 */
#include "ClipboardRig.h"

#include "controller/core/SW.h"
#include "pages/editor/chain/EffectOverviewComponent.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace strumwell::test
{
namespace
{
// The strip's only listener, as the editor page is: it records what it hears.
struct Host : EffectOverviewComponent::Listener
{
    void chainChanged (EffectOverviewComponent*) override { ++chainChanges; }
    void itemClicked (int target) override { calls.push_back ("clicked " + std::to_string (target)); }
    void clipRangeSelected (int first, int end) override
    {
        calls.push_back ("range " + std::to_string (first) + " " + std::to_string (end));
    }
    void clipDropped (int after) override { calls.push_back ("dropped " + std::to_string (after)); }
    void unitDragStarted (EffectOverviewComponent*, int index) override { calls.push_back ("started " + std::to_string (index)); }
    void unitMoved (EffectOverviewComponent*, int from, int to) override
    {
        calls.push_back ("moved " + std::to_string (from) + " " + std::to_string (to));
    }
    std::string last() const { return calls.empty() ? "" : calls.back(); }
    int chainChanges = 0;
    std::vector<std::string> calls;
};

// A picture that the strip halves to 30 pixels: items 42 wide.
juce::Image picture()
{
    // The widths expected below build on the halved picture: 30 plus 12 for an ordinary unit, 30
    // plus 6 for a compact one.
    juce::Image image (juce::Image::ARGB, 60, 80, true);
    image.clear (image.getBounds(), juce::Colours::white);
    return image;
}

struct Strip
{
    explicit Strip (SW& controller) : strip (controller)
    {
        strip.setSize (495, 56);
        // Registering the host twice feeds the count of three calls in the first test: if the
        // strip kept both entries, its three clicks would give six.
        strip.addListener (&host);
        strip.addListener (&host);
    }
    // Units in chain order: 'a' one slot, 'b' two slots, 'c' compact, 'e' empty; ids 1..n.
    void chain (const std::string& kinds)
    {
        strip.clearUnits();
        int id = 1;
        for (char kind : kinds)
            strip.addUnit (id++, kind == 'e' ? juce::Image() : picture(), kind == 'b', kind == 'c', false,
                           kind == 'e' ? 1 : 0, -1);
        // The predicate is never true, so this runs for the full 20 ms and lets the pending notice
        // through; the counter is then zeroed so that later counts leave out building the chain.
        runMessageLoopUntil ([] { return false; }, 20); // the coalesced change arrives
        host.chainChanges = 0;
    }
    juce::MouseEvent event (int x, int y, bool dragged) const
    {
        // The down position keeps the x of the last press and y 20, whatever the current position,
        // so press() has to store downX before it makes its event. The casts are needed because
        // this const method must pass non-const components.
        const juce::Point<float> at ((float) x, (float) y), down ((float) downX, 20.0f);
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), at, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                 const_cast<EffectOverviewComponent*> (&strip), const_cast<EffectOverviewComponent*> (&strip), now,
                 down, now, 1, dragged };
    }
    void move (int x) { strip.mouseMove (event (x, 20, false)); }
    void press (int x)
    {
        downX = x;
        strip.mouseDown (event (x, 20, false));
    }
    void dragTo (int x, int y = 20) { strip.mouseDrag (event (x, y, true)); }
    void release (int x, int y = 20, bool dragged = true) { strip.mouseUp (event (x, y, dragged)); }
    void click (int x)
    {
        move (x);
        press (x);
        release (x, 20, false);
    }
    std::string ids() const
    {
        std::string out;
        for (const auto& unit : strip.getUnits())
            out += std::to_string (unit.id);
        return out;
    }
    bool redAt (int x)
    {
        // Searches one pixel column at scale 1, so x is a strip coordinate; the low green limit
        // keeps the white pictures from counting as red.
        auto image = strip.createComponentSnapshot (strip.getLocalBounds(), false, 1.0f);
        for (int y = 0; y < 56; ++y)
            if (image.getPixelAt (x, y).getRed() > 200 && image.getPixelAt (x, y).getGreen() < 60)
                return true;
        return false;
    }

    EffectOverviewComponent strip;
    Host host;
    int downX = 0;
};
} // namespace

TEST (ChainStrip, TargetsFollowTheEdgeAndItemRules)
{
    PatchMemoryRig device;
    allowTestClips (device.sw());
    Strip s (device.sw());
    s.chain ("aaa"); // 126 wide: the chain runs from 184, with edges at 226, 268 and 310
    ASSERT_EQ (s.strip.getChainLeft(), 184);
    // An edge catches 8 pixels on both sides: the one at 226 answers from 218 to 234. An item owns
    // its left boundary but not its right, so 225 is unit 1 and 226 is unit 2. Inside the strip,
    // the space left of the chain counts as unit 1 and the space right of it as none. Edges count
    // from 0, items from 1.
    const struct
    {
        int x, edge, item;
    } cases[] {
        { -1, -1, 0 },  { 0, -1, 1 },   { 176, 0, 1 },  { 192, 0, 1 },   { 193, -1, 1 }, { 218, 1, 1 },
        { 225, 1, 1 },  { 226, 1, 2 },  { 234, 1, 2 },  { 235, -1, 2 },  { 309, 3, 3 },  { 310, 3, 0 },
        { 318, 3, 0 },  { 319, -1, 0 }, { 494, -1, 0 }, { 495, -1, 0 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (s.strip.edgeTarget (c.x), c.edge) << "edge rule at " << c.x;
        EXPECT_EQ (s.strip.itemTarget (c.x), c.item) << "item rule at " << c.x;
    }

    // Add mode aims at edges and marks them; 9 pixels away there is no target and no mark.
    s.strip.setMode (EffectOverviewComponent::addMode);
    s.move (192);
    EXPECT_EQ (s.strip.getTarget(), 0);
    EXPECT_TRUE (s.redAt (184)) << "the marker stands at the left end";
    s.move (193);
    EXPECT_EQ (s.strip.getTarget(), -1);
    EXPECT_FALSE (s.redAt (184));
    s.click (270);
    EXPECT_EQ (s.host.last(), "clicked 2");

    // Delete mode: right of the last unit is no unit.
    s.strip.setMode (EffectOverviewComponent::deleteMode);
    s.click (400);
    EXPECT_EQ (s.host.last(), "clicked 0");
    s.click (230);
    EXPECT_EQ (s.host.last(), "clicked 2");
    EXPECT_EQ (s.host.calls.size(), 3u) << "a listener added twice hears once";

    s.chain ("ce");
    EXPECT_EQ (s.strip.getUnits()[0].width(), 36) << "compact";
    EXPECT_EQ (s.strip.getUnits()[1].width(), 48) << "no picture";
    // The last argument, 0, puts the unit in front, where the -1 that chain() passes appends.
    s.strip.addUnit (3, juce::Image (juce::Image::ARGB, 1, 40, true), false, false, false, 0, 0);
    EXPECT_EQ (s.strip.getUnits()[0].id, 3) << "inserted at its index";
    EXPECT_EQ (s.strip.getUnits()[0].width(), 48) << "a picture under 2 pixels is not rescaled";
}

TEST (ChainStrip, AddModeFallsBackOnAFullChain)
{
    PatchMemoryRig device;
    allowTestClips (device.sw(), 4);
    Strip s (device.sw());
    s.chain ("ab"); // three slots of four
    s.strip.setMode (EffectOverviewComponent::addMode);
    EXPECT_EQ (s.strip.getMode(), EffectOverviewComponent::addMode);
    EXPECT_EQ (s.strip.getCursorKind(), ChainStripCursors::Cursor::add);
    // 1 + 2 + 1 slots reach the limit of four, so the next request for add mode ends in normal
    // mode with the refusing cursor.
    s.chain ("abe"); // an empty unit takes a slot here
    s.strip.setMode (EffectOverviewComponent::addMode);
    EXPECT_EQ (s.strip.getMode(), EffectOverviewComponent::normalMode);
    EXPECT_EQ (s.strip.getCursorKind(), ChainStripCursors::Cursor::addRefused);
}

TEST (ChainStrip, ClipSelectionsHoldOneToFourSlotsAndNoCompactEnds)
{
    PatchMemoryRig device;
    allowTestClips (device.sw());
    Strip s (device.sw());
    // A 124-166, B (two slots) -208, C -250, D -292, E (compact) -328, F -370.
    s.chain ("abaaca");
    // Five items of 42 and one of 36 make 246; half of the remaining 249, rounded down, is 124.
    ASSERT_EQ (s.strip.getChainLeft(), 124);
    s.strip.setMode (EffectOverviewComponent::clipMode);
    enum Action { click, press, drag, release };
    // The steps run in order on one strip, each starting from the selection the last one left.
    // Here start is a zero-based index and count is in units, while the limit of four is in slots:
    // A, B and C make 1 + 2 + 1 = 4, so D would be the fifth. Shifted by one, B, C and D again
    // make 4; one further would end on compact E. The final click on E leaves one unit, B,
    // selected.
    const struct
    {
        const char* what;
        Action action;
        int x, start, count;
    } steps[] {
        { "a click selects one unit", click, 145, 0, 1 },
        { "the right boundary", press, 166, 0, 1 },
        { "grows over the two-slot unit", drag, 240, 0, 3 },
        { "but not to five slots", drag, 260, 0, 3 },
        { "", release, 260, 0, 3 },
        { "a click on D", click, 260, 3, 1 },
        { "D's right boundary", press, 292, 3, 1 },
        { "does not end on the compact unit", drag, 300, 3, 1 },
        { "nor past it", drag, 340, 3, 1 },
        { "", release, 340, 3, 1 },
        { "a click on C", click, 230, 2, 1 },
        { "C's left boundary", press, 208, 2, 1 },
        { "moves the start", drag, 150, 0, 3 },
        { "", release, 150, 0, 3 },
        { "inside the selection", press, 145, 0, 3 },
        { "shifts it by the units crossed", drag, 180, 1, 3 },
        { "but not onto the compact unit", drag, 230, 1, 3 },
        { "", release, 230, 1, 3 },
        { "the compact unit alone is not taken", click, 310, 1, 1 },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        switch (step.action)
        {
            case click: s.click (step.x); break;
            case press: s.move (step.x); s.press (step.x); break;
            case drag: s.dragTo (step.x); break;
            case release: s.release (step.x); break;
        }
        EXPECT_EQ (s.strip.getSelectionStart(), step.start);
        EXPECT_EQ (s.strip.getSelectionCount(), step.count);
    }

    // A click inside a selection asks for the clip.
    s.click (145);
    ASSERT_EQ (s.strip.getSelectionStart(), 0);
    s.click (150);
    // The range is the last call but one, as another call follows it. Its end is exclusive, so
    // unit 0 alone reads "0 1".
    EXPECT_EQ (s.host.calls[s.host.calls.size() - 2], "range 0 1");
    EXPECT_EQ (s.strip.getSelectionRect(), juce::Rectangle<int> (124, 0, 42, 56));
    s.strip.setMode (EffectOverviewComponent::clipMode);
    EXPECT_EQ (s.strip.getSelectionStart(), -1) << "a mode change drops the selection";
}

TEST (ChainStrip, UnitDragsReorderAndReportTheMove)
{
    PatchMemoryRig device;
    allowTestClips (device.sw());
    Strip s (device.sw());
    s.chain ("aaa");
    s.move (200);
    s.press (200); // 16 pixels into unit 1
    s.dragTo (300);
    EXPECT_EQ (s.ids(), "231") << "the list follows the overlay";
    ASSERT_NE (s.strip.getOverlay(), nullptr);
    // The pointer at 300 less the 16 pixels at which the unit was gripped.
    EXPECT_EQ (s.strip.getOverlay()->getX(), 284);
    s.release (300);
    EXPECT_EQ (s.host.calls, (std::vector<std::string> { "started 0", "moved 0 2" }));
    EXPECT_EQ (s.strip.getOverlay(), nullptr);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return s.host.chainChanges > 0; }));
    // Runs on after the first notice, so that a second one would be counted too.
    runMessageLoopUntil ([] { return false; }, 20);
    EXPECT_EQ (s.host.chainChanges, 1) << "the moves arrive as one change";

    // 51 pixels below the strip the unit goes back and the move is from its start to its start.
    s.chain ("aaa");
    s.host.calls.clear();
    s.move (200);
    s.press (200);
    s.dragTo (300);
    // The strip is 56 high, so y is 107. The move back is reported during the drag, before the
    // release; with the later case at 49 pixels, this places the limit between 49 and 51.
    s.dragTo (300, 56 + 51);
    EXPECT_EQ (s.ids(), "123");
    EXPECT_EQ (s.host.last(), "moved 0 0");
    s.release (300, 56 + 51);
    EXPECT_EQ (s.ids(), "123");
    EXPECT_EQ (s.host.last(), "moved 0 0");
    s.move (200);
    s.press (200);
    s.dragTo (300, 56 + 49);
    EXPECT_EQ (s.ids(), "231") << "49 pixels below still drags";
    s.release (300, 56 + 49);
    EXPECT_EQ (s.host.last(), "moved 0 2");
}

TEST (ChainStrip, ClipDropsNeedRoomLoadAndACompatibleClip)
{
    ClipboardRig rig;
    allowTestClips (rig.device.sw(), 4);
    ASSERT_TRUE (rig.panel->addClip (rig.writeClip ("Two_1.vpcd", "Two", { 0, 0 })));
    Strip s (rig.device.sw());
    const juce::DragAndDropTarget::SourceDetails fromClipboard { juce::var ("ClipboardItem"), rig.panel.get(), { 0, 20 } };
    // The clip's two slots are added to the chain's against a limit of four: "be" gives 2 + 2 = 4,
    // "bea" 3 + 2 = 5. Add mode counts the empty unit, but here it is left out; otherwise "be"
    // would reach 5 and be refused.
    const struct
    {
        const char* chain;
        float patchLoad;
        bool wanted;
    } cases[] {
        { "", 0.0f, true },      // an empty chain takes nothing
        { "be", 0.0f, true },    // two slots, and the empty unit counts none
        { "bea", 0.0f, false },  // five slots
        { "", 1.01f, false },    // 101 percent
        { "", 1.0f, true },      // 100 percent
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.chain);
        s.chain (c.chain);
        rig.panel->setCurrentPatchLoad (c.patchLoad);
        EXPECT_EQ (s.strip.isInterestedInDragSource (fromClipboard), c.wanted);
    }
    // Description and source component must both match; this source and the next each have one of
    // them wrong.
    EXPECT_FALSE (s.strip.isInterestedInDragSource ({ juce::var ("PatchListRows"), rig.panel.get(), {} }));
    juce::Component other;
    EXPECT_FALSE (s.strip.isInterestedInDragSource ({ juce::var ("ClipboardItem"), &other, {} }));
    rig.panel->deselectAllRows();
    // Takes the load out of the question, leaving the missing selection as the reason for the
    // refusal.
    rig.panel->setCurrentPatchLoad (0.0f);
    EXPECT_FALSE (s.strip.isInterestedInDragSource (fromClipboard)) << "no clip selected";

    // Drops name the unit they follow: none (no edge, or the left end) is -1.
    s.chain ("aa"); // edges at 205, 247, 289
    auto at = fromClipboard;
    // The number reported is the edge index less one: 250 is near edge 1 at 247, so the drop
    // follows unit 0, and 286 is near edge 2 at 289. The handlers are called directly, with no
    // clip selected, and still report the place.
    for (auto [x, expected] : { std::pair { 100, "dropped -1" }, { 205, "dropped -1" }, { 250, "dropped 0" }, { 286, "dropped 1" } })
    {
        at.localPosition = { x, 20 };
        s.strip.itemDragEnter (at);
        EXPECT_TRUE (s.strip.isDropHover());
        s.strip.itemDropped (at);
        EXPECT_EQ (s.host.last(), expected) << x;
        EXPECT_FALSE (s.strip.isDropHover());
    }
}

TEST (ChainStrip, AnEmptyChainIsOneCable)
{
    PatchMemoryRig device;
    Strip s (device.sw());
    s.chain ("");
    // With no units the width is 0, so the left end is half of 495, rounded down.
    EXPECT_EQ (s.strip.getChainLeft(), 247);
    const auto image = s.strip.createComponentSnapshot (s.strip.getLocalBounds(), false, 1.0f);
    // The cable has to keep one colour across the full width, with no gap where units would stand;
    // the row 10 check shows that nothing is painted above it.
    for (int x = 0; x < 495; ++x)
        ASSERT_EQ (image.getPixelAt (x, 27), juce::Colour (40, 47, 57)) << x;
    EXPECT_EQ (image.getPixelAt (200, 10).getAlpha(), 0);
}
} // namespace strumwell::test
