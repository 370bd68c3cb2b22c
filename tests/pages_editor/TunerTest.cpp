/*
 * Checks what the tuner displays paint for a given reading and how they behave while readings
 * stream in. The painting tests write note and value bytes straight into the controller's device
 * data, paint a fresh display into an image and count the pixels of an expected colour in known
 * areas. The streaming test sends readings from a second thread while displays come and go on the
 * test's own thread, then checks that a burst of events queues a single repaint.
 */
#include "TileProbes.h"

#include "Probe.h"
#include "controller/core/SW.h"
#include "pages/editor/tuner/BWTunerComponent.h"
#include "pages/editor/tuner/ColorTunerComponent.h"
#include "support/ControllerRig.h"
#include "support/PatchMemoryRig.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

using strumwell::test::ControllerRig;
using strumwell::test::pixelsNear;

namespace
{
class Tuner : public ::testing::Test
{
protected:
    void reading (uint8_t note, uint8_t value)
    {
        auto& tuner = rig.controller().getDeviceData().tuner;
        tuner.lowByte = note;
        tuner.highByte = value;
    }

    template <typename Display>
    juce::Image paint()
    {
        Display display (rig.controller());
        display.setSize (477, 52);
        return strumwell::test::paintComponent (display, juce::Colour (200, 210, 215));
    }

    ControllerRig rig;
};

// The share of the area's pixels in the dark grey of the monochrome pictures.
float darkShare (const juce::Image& image, juce::Rectangle<float> area)
{
    return (float) pixelsNear (image, area, 1.0f, TunerComponent::darkGrey(), 60) / (area.getWidth() * area.getHeight());
}

// Areas are given at twice the display's size; halving them and trimming a pixel on each side
// keeps blurred edges out of the count: (440, 0, 34, 42) becomes (221, 1, 15, 19).
juce::Rectangle<float> halved (float x, float y, float w, float h) { return { x / 2 + 1, y / 2 + 1, w / 2 - 2, h / 2 - 2 }; }
} // namespace

TEST (TunerNames, ByTypeDeviceKindAndNote)
{
    struct Case
    {
        int type, kind, note;
        const char* name;
    };
    // Note 3 is a letter under type 0 but a plain number under type 1; 12 and the higher notes
    // tried here give the blank name.
    for (const auto& c : { Case { 0, 0, 3, "C" }, Case { 0, 1, 11, "G#" }, Case { 1, 0, 3, "3" }, Case { 1, 0, 0, "" },
                           Case { 1, 1, 1, "HC" }, Case { 1, 1, 6, "LB" }, Case { 0, 0, 12, "__" }, Case { 3, 1, 12, "__" },
                           Case { 0, 0, 13, "__" }, Case { 1, 0, 255, "__" }, Case { 1, 2, 3, "3" } })
        EXPECT_EQ (TunerComponent::noteName (c.type, c.kind, c.note), c.name) << c.type << " " << c.kind << " " << c.note;
    EXPECT_EQ (TunerComponent::referencePitch (5), "440");
}

TEST_F (Tuner, MonochromeSegmentsFollowThePosition)
{
    const auto centre = halved (440, 0, 34, 42), down = halved (516, 60, 23, 34), up = halved (376, 60, 23, 34);
    // Six segments lie left of the centre from x 10 and six right of it from 539, 61 apart: k = 8
    // starts at 539 + 61 * 2 = 661.
    auto segment = [] (int k) { return halved ((float) (k < 6 ? 10 + 61 * k : 539 + 61 * (k - 6)), 0, 60, 40); };

    reading (12, 7); // in tune, no note
    auto image = paint<BWTunerComponent>();
    EXPECT_GT (darkShare (image, centre), 0.3f);
    EXPECT_LT (darkShare (image, down), 0.2f);
    EXPECT_LT (darkShare (image, up), 0.2f);
    for (int k = 0; k < 12; ++k)
        EXPECT_LT (darkShare (image, segment (k)), 0.3f) << k;

    reading (12, 10); // the tune-down triangle does not look at the note
    image = paint<BWTunerComponent>();
    EXPECT_GT (darkShare (image, down), 0.3f);
    EXPECT_LT (darkShare (image, centre), 0.2f);
    for (int k = 0; k < 12; ++k)
        EXPECT_LT (darkShare (image, segment (k)), 0.3f) << k;

    reading (3, 3); // a note, three steps flat
    image = paint<BWTunerComponent>();
    EXPECT_GT (darkShare (image, segment (3)), 0.6f);
    // 3 lies below the centre value 7, so the up triangle lights, just as 10 lit the down one.
    EXPECT_GT (darkShare (image, up), 0.3f);
    EXPECT_LT (darkShare (image, segment (2)), 0.3f);
    EXPECT_GT (pixelsNear (image, { 208, 28, 40, 24 }, 1.0f, TunerComponent::darkGrey(), 60), 20) << "C";
}

TEST_F (Tuner, ColourBoxesFollowTheDeviation)
{
    rig.controller().getDeviceData().tuner.flag = true;
    const juce::Colour unlit (21, 33, 48), green (170, 242, 0), red (255, 0, 0);
    struct Case
    {
        uint8_t value; // the raw value the deviation comes from
        float d;
        std::map<int, juce::Colour> lit; // every other box unlit
        bool upArrow, downArrow;
    };
    // Box 4 is the middle of nine. A small deviation lights two boxes: at -3, box 3 joins with
    // opacity 0.3, which over the unlit colour gives about (91, 23, 34). The raw value 0 yields no
    // deviation at all, so neither a box nor an arrow lights.
    const Case cases[] {
        { 64, 0.0f, { { 4, green } }, true, true },
        { 48, -3.0f, { { 3, unlit.overlaidWith (red.withAlpha (0.3f)) }, { 4, green } }, true, false },
        { 80, 3.0f, { { 4, green }, { 5, unlit.overlaidWith (red.withAlpha (0.3f)) } }, false, true },
        { 87, 10.0f, { { 4, unlit.overlaidWith (green.withAlpha (0.3f)) }, { 5, red } }, false, true },
        { 1, -50.0f, { { 0, unlit.overlaidWith (red.withAlpha (0.6f)) } }, true, false },
        { 0, std::numeric_limits<float>::quiet_NaN(), {}, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.d);
        reading (3, c.value);
        // NaN compares unequal even to itself, so it needs a check of its own.
        ASSERT_TRUE (std::isnan (c.d) ? std::isnan (tunerNeedleOffset (rig.controller().getDeviceData()))
                                      : tunerNeedleOffset (rig.controller().getDeviceData()) == c.d);
        const auto image = paint<ColorTunerComponent>();
        for (int k = 0; k < 9; ++k)
        {
            const auto it = c.lit.find (k);
            const auto expected = it != c.lit.end() ? it->second : unlit;
            // All 64 pixels of an 8 by 8 patch inside the box must match; the tolerance of 6
            // allows for rounding in the blended colours.
            EXPECT_EQ (pixelsNear (image, { 52.0f * (float) k + 20, 10, 8, 8 }, 1.0f, expected, 6), 64) << "box " << k;
        }
        const auto arrowColour = c.d == 0.0f ? green : red;
        EXPECT_EQ (pixelsNear (image, { 190, 30, 11, 17 }, 1.0f, arrowColour, 60) > 10, c.upArrow);
        EXPECT_EQ (pixelsNear (image, { 264, 30, 11, 17 }, 1.0f, arrowColour, 60) > 10, c.downArrow);
    }
    // The table is centred on 50 and ends at 100: -0.5 rounds to -1 and gives 49, while 80 would
    // lead to 130 and is held at 100.
    EXPECT_EQ (ColorTunerComponent::tableIndex (-0.5f), 49) << "halves away from zero";
    EXPECT_EQ (ColorTunerComponent::tableIndex (0.5f), 51);
    EXPECT_EQ (ColorTunerComponent::tableIndex (80.0f), 100);
    EXPECT_EQ (ColorTunerComponent::boxOpacity (8, 1e30f), 0.6f);
}

TEST (TunerStream, DisplaysComeAndGoWhileTheDeviceStreams)
{
    strumwell::test::PatchMemoryRig rig;
    std::atomic<bool> streaming { true };
    // The lambda uses rig and streaming by reference, so the thread is joined before they go.
    // Nothing up to the join may return early, as an ASSERT would: destroying a thread that is
    // still joinable ends the program.
    std::thread device ([&] {
        for (int i = 0; i < 1000; ++i)
            rig.device().getTuner().sendTunerData ((uint8_t) (i % 13), (uint8_t) (i % 15));
        streaming = false;
    });
    int queued = 0;
    for (int round = 0; round < 50; ++round)
    {
        // Each display is deleted at the end of its round, when readings may still be arriving and
        // a repaint of its own may still be queued.
        std::unique_ptr<TunerComponent> tuner;
        if (round % 2 == 0)
            tuner = std::make_unique<BWTunerComponent> (rig.sw());
        else
            tuner = std::make_unique<ColorTunerComponent> (rig.sw());
        tuner->setSize (477, 52);
        strumwell::test::runMessageLoopUntil ([] { return false; }, 4);
        queued += tuner->getRepaintsQueued();
    }
    device.join();
    // What is still queued for the deleted displays runs now and finds them gone.
    strumwell::test::runMessageLoopUntil ([] { return false; }, 200);
    EXPECT_FALSE (streaming);
    EXPECT_GT (queued, 0) << "the stream reached the displays";

    BWTunerComponent last (rig.sw());
    // Readings sent can still be on their way (a slow, instrumented build): wait until none arrives.
    for (int i = 0, seen = -1; i < 40 && seen != last.getRepaintsQueued(); ++i)
    {
        seen = last.getRepaintsQueued();
        strumwell::test::runMessageLoopUntil ([] { return false; }, 300);
    }
    const int base = last.getRepaintsQueued();
    // The message loop does not run between these events, so the first repaint stays pending and
    // the other 49 add none. Once it has run, the next event queues a second one.
    for (int i = 0; i < 50; ++i)
        last.hardwareModeEvent (0);
    EXPECT_EQ (last.getRepaintsQueued(), base + 1) << "a burst queues one repaint";
    EXPECT_TRUE (strumwell::test::runMessageLoopUntil ([&] { return ! last.isRepaintPending(); }));
    last.hardwareModeEvent (0);
    EXPECT_EQ (last.getRepaintsQueued(), base + 2);
}
