/*
 * Tests a pedal tile without a device's data: each test hands the tile a made-up PedalTileInfo and
 * then looks at its child components or at the pixels it paints. The helpers build knobs and
 * infos, the fixture turns them into a tile or an image, and pixelsNear and inkOn count colours in
 * areas given in the coordinates of a tile 240 wide. Painting tests run at widths 240 and 216, so
 * that positions are checked at scale 1 and at 0.9. Expected counts grow with the scale for lines
 * and with its square for areas.
 */
#include "TileProbes.h"

#include "Probe.h"
#include "controller/core/SW.h"
#include "pages/editor/tiles/EffectPedalComponent.h"
#include "pages/editor/tiles/PedalTilePainter.h"
#include "support/ControllerRig.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using strumwell::test::ControllerRig;
using strumwell::test::pixelsNear;

namespace
{
// Pixels of the display panel's area that are not the panel's colour: text, at any weight.
int inkOn (const juce::Image& image, juce::Rectangle<float> area, float s)
{
    // The size is rounded side by side: 140 by 6 at scale 0.9 becomes 126 by 5, or 630 pixels.
    // pixelsNear may round the area differently and count more than that, hence the floor at 0.
    const int all = (int) (area.getWidth() * s + 0.5f) * (int) (area.getHeight() * s + 0.5f);
    return std::max (0, all - pixelsNear (image, area, s, PedalTilePainter::panel(), 30));
}
} // namespace

namespace
{
const juce::Colour dark = PedalTilePainter::darkInk();
const juce::Colour panel = PedalTilePainter::panel();

// Display flags, note code and marks keep their defaults; tests that need them set them on the
// returned copy.
PedalParamDisplay knob (const std::string& name, int value, uint16_t max)
{
    PedalParamDisplay p;
    p.name = name;
    p.valueText = std::to_string (value);
    p.value = value;
    p.max = max;
    return p;
}

// A valid unit that is switched on. The flags choose between parameters, notices and status texts,
// and without params the tile has no records for its knobs.
PedalTileInfo tileWith (int flags, std::vector<PedalParamDisplay> params = {})
{
    PedalTileInfo info;
    info.name = "Phaser";
    info.typeName = "MOD";
    info.valid = true;
    info.isOn = true;
    info.flags = flags;
    info.params = std::move (params);
    return info;
}

// A controller with no device: GetEffect refuses, so the tiles show what the tests give them.
class PedalTile : public ::testing::Test
{
protected:
    // The bounds are set before the info, and the height follows the editor's ratio of 1.1, so a
    // width of 240 gives 264.
    std::unique_ptr<EffectPedalComponent> tile (int kind, const PedalTileInfo& info, int width = 240)
    {
        auto t = std::make_unique<EffectPedalComponent> (rig.controller(), nullptr, 0, 0, kind);
        t->setBounds (0, 0, width, (int) (width * 1.1));
        t->setInfo (info);
        return t;
    }

    juce::Image paint (int kind, const PedalTileInfo& info, int width)
    {
        auto t = tile (kind, info, width);
        return strumwell::test::paintComponent (*t, juce::Colours::black);
    }

    ControllerRig rig;
};
} // namespace

TEST_F (PedalTile, KnobsTakeTheirRangeFromTheParameter)
{
    // The tempo knob has a max of 0, so its range cannot come from the parameter and has to be a
    // fixed one.
    auto tempo = knob ("BPM", 145, 0);
    tempo.isTempo = true;
    auto above = knob ("Over", 120, 100);
    auto faderless = knob ("Rate", 30, 100);
    faderless.displayFlags = 1u << 16;
    auto t = tile (0, tileWith (1 << 6, { knob ("Gain", 50, 100), knob ("Mode", 1, 3), tempo, above }));

    struct Row
    {
        int knob;
        double interval;
        int dragPixels;
        bool symmetric;
    };
    // The interval is one step of the range: 1/100 for Gain, 1/3 for Mode and 1/210 for the tempo,
    // whose own max is 0. Mode's short range also takes a shorter drag, 30 pixels instead of 125.
    for (const auto& r : { Row { 0, 0.01, 125, true }, Row { 1, 1.0 / 3, 30, true }, Row { 2, 1.0 / 210, 125, true } })
    {
        SCOPED_TRACE (r.knob);
        auto& k = t->getKnob (r.knob);
        EXPECT_NEAR (k.getInterval(), r.interval, 1e-12);
        EXPECT_EQ (k.getMouseDragSensitivity(), r.dragPixels);
        EXPECT_EQ (k.isSymmetricSkew(), r.symmetric);
        EXPECT_TRUE (k.isVisible());
    }
    // Knobs run from 0 to 1, so 50 of 100 is 0.5 and 1 of 3 is a third.
    EXPECT_DOUBLE_EQ (t->getKnob (0).getValue(), 0.5);
    EXPECT_NEAR (t->getKnob (1).getValue(), 1.0 / 3, 1e-9);
    // The tempo knob reads the controller's tempo (unknown here: 0, below the range).
    EXPECT_DOUBLE_EQ (t->getKnob (3).getValue(), 0.0) << "a value above max puts the knob at 0";

    // Display flags 15-18 make a knob ordinary; without flag bit 6 none is a fader; "Dummy" hides.
    t->setInfo (tileWith (1 << 6, { faderless, knob ("Dummy", 0, 0) }));
    // Bit 6 is set for this tile, so it is the knob's own display flag 16 that takes the fader
    // behaviour away.
    EXPECT_FALSE (t->getKnob (0).isSymmetricSkew());
    EXPECT_FALSE (t->getKnob (1).isVisible());
    EXPECT_TRUE (t->getKnob (2).isVisible()) << "no record: shown, but turning it changes nothing";
    t->setInfo (tileWith (0, { knob ("Gain", 50, 100) }));
    EXPECT_FALSE (t->getKnob (0).isSymmetricSkew());
    EXPECT_TRUE (t->getFootSwitch().isVisible());
    // A default info describes no valid unit, and the foot switch must go with it.
    t->setInfo ({});
    EXPECT_FALSE (t->getFootSwitch().isVisible());
}

TEST_F (PedalTile, AnEmptySlotShowsFourKnobsThatChangeNothing)
{
    // As the controller fills an empty slot: four records without a parameter behind them.
    auto t = tile (0, tileWith (1 << 0, { knob ("Dummy", 0, 0), knob ("Dummy", 0, 0), knob ("Dummy", 0, 0),
                                          knob ("Dummy", 0, 0) }));
    // Drops what was received so far, so that the check below sees only what the knobs cause.
    rig.device().clearReceived();
    for (int k = 0; k < 4; ++k)
    {
        auto& knob = t->getKnob (k);
        EXPECT_TRUE (knob.isVisible()) << k;
        // JUCE notifies only when the value changes. With two different values at least one call
        // gets through, wherever the knob stood.
        knob.setValue (0.7, juce::sendNotificationSync);
        knob.setValue (0.2, juce::sendNotificationSync);
    }
    // Waits out the full 200 ms, so that a message sent late would be seen too.
    strumwell::test::runMessageLoopUntil ([] { return false; }, 200);
    EXPECT_TRUE (rig.device().getReceived().empty()) << "an inert knob sends nothing";
    t->setInfo (tileWith (1 << 0));
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE (t->getKnob (k).isVisible()) << "no records at all: " << k;
}

TEST_F (PedalTile, LayoutScalesWithTheWidth)
{
    // 216 / 240 gives the scale of 0.9. The foot switch is 46 wide and centred on 108, half the
    // tile's width, while the knobs follow each other every 52 pixels.
    auto t = tile (0, tileWith (0), 216);
    EXPECT_DOUBLE_EQ (t->getScale(), 0.9);
    EXPECT_EQ (t->getKnob (0).getBounds(), juce::Rectangle<int> (7, 93, 48, 48));
    EXPECT_EQ (t->getKnob (1).getX(), 7 + 52);
    EXPECT_EQ (t->getFootSwitch().getBounds(), juce::Rectangle<int> (108 - 23, 185, 46, 46));
    EXPECT_EQ (t->getTypeButton().getBounds(), juce::Rectangle<int> (90, 2, 54, 14));
    EXPECT_FALSE (tile (2, tileWith (0))->getTypeButton().isVisible());
}

TEST_F (PedalTile, NoticesReplaceTheDisplay)
{
    for (int width : { 240, 216 })
    {
        const float s = (float) width / 240.0f;
        SCOPED_TRACE (width);
        const auto columns = juce::Rectangle<float> (16, 74, 42, 10); // column 0's value bar
        const std::vector<PedalParamDisplay> params { knob ("Gain", 100, 100) };

        const auto normal = paint (0, tileWith (0, params), width);
        const float fullBar = 42 * 10 * s * s; // the notices' own ink stays well below a full bar
        // The value 100 of 100 fills the whole bar. At width 216 that is 42 * 10 * 0.81, about 340
        // pixels, so the parameters need more than 272 and a notice has to stay below 136.
        EXPECT_GT (pixelsNear (normal, columns, s, dark), 0.8f * fullBar);

        const auto empty = paint (0, tileWith (1 << 0, params), width);
        EXPECT_LT (pixelsNear (empty, columns, s, dark), 0.4f * fullBar);
        EXPECT_GT (pixelsNear (empty, { 18, 56, 203, 24 }, s, dark), 50);
        // The strip lies on the left edge of the frame that the missing and overflow notices draw,
        // so the same place tells the notices apart.
        EXPECT_EQ (pixelsNear (empty, { 14, 40, 3, 58 }, s, dark), 0) << "no frame around the empty slot";

        const auto missing = paint (0, tileWith (1 << 4, params), width);
        EXPECT_LT (pixelsNear (missing, columns, s, dark), 0.4f * fullBar);
        EXPECT_GT (pixelsNear (missing, { 14, 50, 3, 40 }, s, dark), 60 * s) << "the frame";
        EXPECT_GT (pixelsNear (missing, { 26, 54, 29, 29 }, s, dark), 50) << "the missing-effect picture";
        EXPECT_EQ (inkOn (missing, { 60, 47, 140, 6 }, s), 0) << "no name line";

        // These three flags lead to the same kind of notice: framed like the missing one, but with
        // the name above it.
        for (int bit : { 2, 3, 9 })
        {
            SCOPED_TRACE (bit);
            const auto overflow = paint (0, tileWith (1 << bit, params), width);
            EXPECT_LT (pixelsNear (overflow, columns, s, dark), 0.4f * fullBar);
            EXPECT_GT (pixelsNear (overflow, { 14, 50, 3, 40 }, s, dark), 60 * s);
            EXPECT_GT (inkOn (overflow, { 60, 47, 140, 6 }, s), 5) << "the effect's name above the notice";
        }

        const auto special = paint (0, tileWith (1 << 10, params), width);
        EXPECT_LT (pixelsNear (special, columns, s, dark), 0.4f * fullBar);
        EXPECT_GT (pixelsNear (special, { 40, 56, 23, 30 }, s, dark), 60 * s * s) << "the special picture, full size";
        EXPECT_EQ (pixelsNear (special, { 150, 43, 50, 13 }, s, dark), 0) << "no name plate";
        // Counterpart of the check before it: a normal tile does have dark pixels there, so the
        // zero really means that the plate is gone.
        EXPECT_GT (pixelsNear (normal, { 150, 43, 50, 13 }, s, dark), 200 * s * s);
    }
}

TEST_F (PedalTile, StatusTextsOfLooperAndRhythmUnits)
{
    struct Case
    {
        const char* what;
        int kind, flags, looperState;
        bool paused;
        juce::Rectangle<float> frameEdge; // a box outline's left edge; empty: none expected there
        juce::Rectangle<float> blank;     // left without a box
    };
    // The right edges of the status boxes: columns 1-3 have no records here, so nothing else is drawn there.
    const juce::Rectangle<float> edge0 { 176.5f, 66, 3, 30 }, edge1 { 200.5f, 66, 3, 30 };
    // Each case fills either frameEdge or blank and leaves the other empty, which skips that
    // check. The box's right edge lies further left for a looper of kind 0 (edge0) than for kind 1
    // or a rhythm unit (edge1).
    const Case cases[] {
        { "looper playing, kind 0", 0, 1 << 7, 4, false, edge0, {} },
        { "looper waiting, kind 0: the parameters", 0, 1 << 7, 1, false, {}, edge0 },
        { "looper waiting, kind 1: REC and the symbol, no box", 1, 1 << 7, 1, false, {}, edge1 },
        { "looper stopped, kind 1 shows PLAY and the symbol", 1, 1 << 7, 8, false, {}, edge1 },
        { "looper recording, kind 1", 1, 1 << 7, 3, false, edge1, {} },
        { "rhythm on", 0, 1 << 5, 0, false, edge1, {} },
        { "rhythm off", 0, 1 << 5, 0, false, {}, edge1 },
        { "rhythm on, paused after a knob turn", 0, 1 << 5, 0, true, {}, edge1 },
    };
    for (int width : { 240, 216 })
    {
        const float s = (float) width / 240.0f;
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (c.what) + " at " + std::to_string (width));
            auto info = tileWith (c.flags, { knob ("Gain", 0, 100) });
            info.looperState = c.looperState;
            // The title also serves as the switch here: if "rhythm off" is renamed, the unit
            // counts as on and the case fails.
            info.isOn = std::string (c.what) != "rhythm off";
            auto t = tile (c.kind, info, width);
            if (c.paused)
            {
                // Applying a knob value pauses the status text, so the tile has to go back to the
                // parameters and draw no box although the rhythm is on.
                t->applyKnobValue (&t->getKnob (0));
                EXPECT_TRUE (t->isStatusPaused());
            }
            const auto image = strumwell::test::paintComponent (*t);
            if (! c.frameEdge.isEmpty())
            {
                // The strip is 3 by 30 units, so at most 90 * s * s pixels can match; 40 leaves
                // room for antialiasing and for a line thinner than the strip.
                EXPECT_GT (pixelsNear (image, c.frameEdge, s, dark), 40 * s * s);
            }
            if (! c.blank.isEmpty())
            {
                EXPECT_EQ (pixelsNear (image, c.blank, s, dark), 0);
            }
        }
        // Kind 2 of a looper: STOP, CLEAR and the HOLD box.
        auto info = tileWith (1 << 7);
        info.looperState = 4;
        const auto second = paint (2, info, width);
        EXPECT_GT (pixelsNear (second, { 114, 68, 26, 2 }, s, dark), 20 * s);
        EXPECT_GT (inkOn (second, { 146, 72, 60, 20 }, s), 40 * s * s) << "CLEAR";
    }
}

TEST_F (PedalTile, ColumnsShowFadersBarsAndMarks)
{
    for (int width : { 240, 216 })
    {
        const float s = (float) width / 240.0f;
        SCOPED_TRACE (width);
        // Column 0 starts at 16s. The handle's light inner box sits at 62 + 29 (1 - fraction).
        auto handleRow = [&] (int value) {
            const auto image = paint (0, tileWith (1 << 6, { knob ("Lvl", value, 100) }), width);
            // Value 100 puts the probe at y = 62 and value 0 at y = 91.
            const float y = 62.0f + 29.0f * (1.0f - (float) value / 100.0f);
            return pixelsNear (image, { 16 + 32, y, 6, 6 }, s, panel, 150);
        };
        EXPECT_GT (handleRow (100), 0);
        EXPECT_GT (handleRow (0), 0);
        // With the handle at the top, the place it takes for value 0 must be dark. Without this, a
        // track that is light all over would pass both checks above.
        const auto top = paint (0, tileWith (1 << 6, { knob ("Lvl", 100, 100) }), width);
        EXPECT_EQ (pixelsNear (top, { 16 + 32, 88, 6, 6 }, s, panel, 150), 0) << "the track where the handle is not";

        // The bar: 50 of 100 fills half; with display flag 3 it is measured against altMax.
        auto barPixels = [&] (PedalParamDisplay p) {
            const auto image = paint (0, tileWith (0, { p }), width);
            // The strip is one unit high, so the number of dark pixels is the length of the bar.
            return pixelsNear (image, { 16, 79, 42, 1 }, s, dark);
        };
        auto half = knob ("Gain", 50, 100);
        // Half of the 42 units is 21. Measured against an altMax of 200, the same value 50 fills
        // only a quarter, 10.5 units. The tolerance covers rounding and soft edges.
        EXPECT_NEAR (barPixels (half), 21 * s, 2.5);
        half.altMax = 200;
        half.displayFlags = 1u << 3;
        EXPECT_NEAR (barPixels (half), 10.5 * s, 2.5);
        EXPECT_LE (barPixels (knob ("Over", 150, 100)), 2) << "a value above max shows an empty bar";

        // "P" box and the inverted name's dark box; "Dummy" draws nothing.
        auto marked = knob ("Exp", 0, 100);
        marked.pMark = true;
        auto inverted = knob ("Inv", 0, 100);
        inverted.nameInverted = true;
        const auto image = paint (0, tileWith (0, { marked, inverted, knob ("Dummy", 50, 100) }), width);
        // The four columns are 56 units apart, so column 1 starts at 72 and column 2 at 128.
        const float x1 = 16 + (240 - 16) / 4.0f, x2 = 16 + 2 * (240 - 16) / 4.0f;
        EXPECT_GT (pixelsNear (image, { 16, 60, 10, 1 }, s, dark), 5);
        // The "P" box covers only the left end of the column. A dark row reaching further would
        // mean that the name was inverted instead.
        EXPECT_EQ (pixelsNear (image, { 16 + 12, 60, 28, 1 }, s, dark), 0);
        EXPECT_GT (pixelsNear (image, { x1, 60, 42, 1 }, s, dark), 30 * s);
        EXPECT_EQ (pixelsNear (image, { x2, 58, 42, 40 }, s, dark), 0);
    }
}

TEST_F (PedalTile, NotesAreDrawnOnceWarnedOnce)
{
    // The warning goes to standard output. The tile is painted three times, so one made on every
    // paint would appear three times.
    testing::internal::CaptureStdout();
    auto note = knob ("Time", 0, 100);
    note.noteCode = 0x4242;
    auto t = tile (0, tileWith (0, { note }));
    for (int i = 0; i < 3; ++i)
        strumwell::test::paintComponent (*t);
    const auto out = testing::internal::GetCapturedStdout();
    const juce::String text (out);
    const int first = text.indexOf ("Warning: Unknown note value (0x4242)!\n");
    EXPECT_GE (first, 0) << out;
    // The words "Unknown note" begin 9 characters into the warning, so a search from 20 characters
    // on skips the first one and finds only a repetition.
    EXPECT_EQ (text.indexOf (first + 20, "Unknown note"), -1) << "written once per code and tile";

    for (int code : { 0x16, 0x17, 0x18, 0x19, 0x1A, 0x172E, 0x182E, 0x192E, 0x1933, 0x1A2E, 0x1A33 })
    {
        SCOPED_TRACE (code);
        note.noteCode = code;
        note.multiplier = 2;
        const auto image = paint (0, tileWith (0, { note }), 240);
        // The area right of the column's first 12 units is where the note is drawn; a code the
        // painter does not know how to draw would leave it without enough ink.
        EXPECT_GT (pixelsNear (image, { 16 + 12, 74, 23, 23 }, 1.0f, dark), 20);
        EXPECT_EQ (pixelsNear (image, { 16, 79, 10, 1 }, 1.0f, dark), 0) << "no value bar";
    }
}

TEST (PedalTileName, SplitsByCharactersOverTwoTiles)
{
    // Kind 1 shows the first three of five characters, kind 2 the remaining two, and kind 0 the
    // whole name.
    EXPECT_EQ (PedalTilePainter::nameShown ("ABCDE", 1), "ABC");
    EXPECT_EQ (PedalTilePainter::nameShown ("ABCDE", 2), "DE");
    EXPECT_EQ (PedalTilePainter::nameShown ("ABCDE", 0), "ABCDE");
    // Five characters of three bytes each. Halving the 15 bytes into 8 and 7 would cut through the
    // third character, so the split has to count characters.
    const std::string japanese = juce::String (juce::CharPointer_UTF8 ("\xe3\x82\xa8\xe3\x83\x95\xe3\x82\xa7\xe3\x82\xaf\xe3\x83\x88")).toStdString();
    EXPECT_EQ (PedalTilePainter::nameShown (japanese, 1), juce::String (juce::CharPointer_UTF8 ("\xe3\x82\xa8\xe3\x83\x95\xe3\x82\xa7")));
    EXPECT_EQ (PedalTilePainter::nameShown (japanese, 2), juce::String (juce::CharPointer_UTF8 ("\xe3\x82\xaf\xe3\x83\x88")));
}
