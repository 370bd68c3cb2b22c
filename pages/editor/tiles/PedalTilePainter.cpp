/*
 * Draws the tile from back to front: frame and LED, then either a notice that takes over the tile
 * or the name plate, followed by a status or up to four parameter columns. paint chooses the
 * branch from the tile's flags and returns as soon as a notice or status is drawn, so the order of
 * its tests is their priority. The helpers share one Graphics and its current colour, which is why
 * several of them put the dark ink back after drawing in the panel colour. The fraction and
 * isFader functions also serve the component's knobs, so knob and picture agree.
 */
#include "pages/editor/tiles/PedalTilePainter.h"

#include "ui/look/AppFont.h"
#include "ui/pictures/Pictures.h"

#include <cmath>
#include <cstdio>


namespace
{
// Four ones moved up by 15 cover bits 15 to 18, which is 0x78000.
constexpr uint64_t noFaderBits = 0xFull << 15;

// Turns design units into pixels for one paint pass. With s = 0.5, r (10, 36, 220, 66) becomes 5,
// 18, 110, 33. The text helpers expect an area already scaled by r but scale the font size
// themselves.
struct Canvas
{
    juce::Graphics& g;
    float s;

    juce::Rectangle<float> r (float x, float y, float w, float h) const { return { x * s, y * s, w * s, h * s }; }

    // Pictures are drawn at half their pixel size, scaled like everything else.
    void picture (const char* role, float x, float y, float factor = 0.5f) const
    {
        const auto image = Pictures::get (role);
        // A picture that cannot be had is left out and the rest of the tile is still drawn.
        if (image.isValid())
            g.drawImage (image, r (x, y, (float) image.getWidth() * factor, (float) image.getHeight() * factor),
                         juce::RectanglePlacement::stretchToFit);
    }

    void text (const juce::String& t, juce::Rectangle<float> area, juce::Justification j, int style, float size) const
    {
        g.setFont (getAppFont (style, size * s));
        g.drawText (t, area, j, false);
    }

    // Unlike text, this squeezes a string that is too wide, down to minScale of its normal width,
    // and may spread it over several lines.
    void fitted (const juce::String& t, juce::Rectangle<float> area, juce::Justification j, int lines, int style, float size,
                 float minScale = 0.7f) const
    {
        g.setFont (getAppFont (style, size * s));
        g.drawFittedText (t, area.toNearestInt(), j, lines, minScale);
    }

    // The thickness is in pixels: a caller that wants it to grow with the tile multiplies it by s.
    void box (juce::Rectangle<float> area, float thickness) const { g.drawRect (area, thickness); }
};

// Indexed by note code minus 0x16, so the order must follow the codes.
const char* const noteRoles[] { "pedalNoteA", "pedalNoteB", "pedalNoteC", "pedalNoteD", "pedalNoteE" };

void paintFrame (const Canvas& c, const PedalTileInfo& info, const PedalTilePainter::State& st)
{
    auto& g = c.g;
    const float s = c.s, w = (float) st.width;
    g.setColour (PedalTilePainter::body());
    g.fillRoundedRectangle (0.0f, 0.0f, w, 168.0f * s, 4.0f);
    // Drawn on the same condition under which updateKnobs shows the foot switch that sits on it.
    if (info.valid)
        g.fillRoundedRectangle (c.r (25, 204, 190, 48), 4.0f * s);
    g.setColour (PedalTilePainter::panel());
    g.fillRoundedRectangle (c.r (10, 36, 220, 66), 4.0f);
    g.setColour (PedalTilePainter::separator());
    g.drawLine (0.0f, 22.0f * s, w, 22.0f * s, 3.0f * s);

    g.setColour (st.highlighted ? juce::Colour (247, 170, 103) : juce::Colour (203, 218, 222));
    // Slots count from 0 and are labelled from 1.
    c.text (juce::String (st.slot + 1), c.r (8, 3, 16, 16), juce::Justification::centred, juce::Font::bold, 15);
    // The component adds no TYPE button to this kind of tile, so its caption and lines are left
    // out too.
    if (st.tileKind == 2)
        return;
    g.drawLine (32 * s, 10 * s, 92 * s, 10 * s, 1.0f);
    c.text (TRANS ("TYPE"), c.r (100, 3, 40, 16), juce::Justification::centred, juce::Font::bold, 15);
    g.drawLine (164 * s, 10 * s, 220 * s, 10 * s, 1.0f);
    for (float y : { 8.0f, 10.0f, 12.0f, 14.0f })
        g.drawLine (144 * s, y * s, 156 * s, y * s, 1.0f);
}

void paintUnavailable (const Canvas& c, const PedalTileInfo& info)
{
    auto& g = c.g;
    // An empty slot outranks a missing effect, and whatever else is in unavailableBits (bits 2, 3
    // and 9) ends at the overflow notice.
    if ((info.flags & 1) != 0)
    {
        c.picture ("pedalEmptySlot", 18, 56);
        return;
    }
    g.setColour (PedalTilePainter::darkInk());
    c.box (c.r (14, 40, 212, 58), 4.0f * c.s);
    if ((info.flags & (1 << 4)) != 0)
    {
        c.picture ("pedalMissingEffect", 26, 54);
        c.fitted (TRANS ("MISSING EFFECT\nNOT FOUND"), c.r (52, 54, 160, 30), juce::Justification::centred, 2, juce::Font::bold, 15);
        return;
    }
    c.picture ("pedalOverflow", 20, 48);
    c.text (juce::String::fromUTF8 (info.name.c_str()), c.r (52, 48, 160, 16), juce::Justification::centred, juce::Font::bold, 15);
    c.fitted (TRANS ("PROCESS OVERFLOW CHANGE EFFECT"), c.r (52, 64, 160, 30), juce::Justification::centred, 2,
              juce::Font::bold, 15);
}

void paintNoteValue (const Canvas& c, const PedalParamDisplay& p, std::set<int>& warned)
{
    const int code = p.noteCode;
    const float x = 12, y = 74;
    auto mark = [&] (const juce::String& t, float width, juce::Justification j) {
        c.text (t, c.r (28, 78, width, 16), j, juce::Font::plain, 16);
    };
    if (code >= 0x16 && code <= 0x1A)
    {
        // Code 0x18 draws entry 2, pedalNoteC. Of these five codes only 0x19 shows a multiplier,
        // so a multiplier of 3 adds "x3".
        c.picture (noteRoles[code - 0x16], x, y);
        if (code == 0x19 && p.multiplier != 0)
            mark ("x" + juce::String (p.multiplier), 30, juce::Justification::centredLeft);
        return;
    }
    switch (code)
    {
        case 0x172E: c.picture ("pedalNoteF", x, y); return;
        case 0x182E: c.picture ("pedalNoteG", x, y); return;
        case 0x192E: c.picture ("pedalNoteH", x, y); return;
        case 0x1A2E: c.picture ("pedalNoteI", x, y); return;
        case 0x1933:
            c.picture ("pedalNoteD", x, y);
            mark ("3", 16, juce::Justification::centred);
            return;
        case 0x1A33:
            mark ("3", 16, juce::Justification::centred);
            c.picture ("pedalNoteE", x, y);
            return;
        default: break;
    }
    // An unknown code draws nothing. insert tells whether the code is new, which keeps repeated
    // repaints from repeating the message.
    if (warned.insert (code).second)
    {
        std::printf ("Warning: Unknown note value (0x%X)!\n", (unsigned) code);
        std::fflush (stdout);
    }
}

void paintFader (const Canvas& c, double fraction)
{
    auto& g = c.g;
    const float s = c.s;
    g.setColour (PedalTilePainter::darkInk());
    g.fillRect (c.r (32, 62, 6, 35));
    for (int i = 0; i < 5; ++i)
    {
        // Five marks 8.75 apart run from 62 to 97, the full length of the 35-unit track.
        const float y = (62.0f + (float) i * 8.75f) * s;
        g.drawLine (31 * s, y, 39 * s, y, 2.0f * s);
    }
    // The handle is 6 units high, which leaves 29 of the 35 for travel: fraction 1 puts its top at
    // 62, fraction 0 at 91 with its lower edge on the track's end.
    const float y = 62.0f + 29.0f * (float) (1.0 - fraction);
    g.drawRect (c.r (30, y, 10, 6), 1.0f * s);
    g.setColour (PedalTilePainter::panel());
    g.drawRect (c.r (31, y + 1, 8, 4), 1.0f * s);
}

// Coordinates here start at the column's own left edge, because paint shifts the origin before
// each call.
void paintColumn (const Canvas& c, const PedalTileInfo& info, const PedalParamDisplay& p, uint16_t tempo, std::set<int>& warned)
{
    auto& g = c.g;
    const auto name = juce::String::fromUTF8 (p.name.c_str());
    const auto value = juce::String::fromUTF8 (p.valueText.c_str());
    g.setColour (PedalTilePainter::darkInk());
    if (PedalTilePainter::isFader (info, p))
    {
        // Passing false makes the fader use max, as the knob below it does, never altMax.
        paintFader (c, PedalTilePainter::fraction (p, tempo, false));
        // paintFader leaves the panel colour set.
        g.setColour (PedalTilePainter::darkInk());
        c.fitted (name, c.r (0, 61, 29, 11), juce::Justification::centredRight, 1, juce::Font::plain, 13);
        c.fitted (value, c.r (0, 88, 29, 11), juce::Justification::centredRight, 1, juce::Font::plain, 13);
        return;
    }
    // A note code wins over plain text, and the bar comes last. Only the text and bar forms print
    // the value string.
    if (p.noteCode != 0)
        paintNoteValue (c, p, warned);
    else if (p.textOnly)
        c.fitted (value, c.r (0, 88, 42, 11), juce::Justification::centred, 1, juce::Font::bold, 14, 0.6f);
    else
    {
        g.drawRect (c.r (0, 74, 42, 10), 1.0f);
        // A fraction of 0.25 fills 10.5 of the 42 units.
        g.fillRect (c.r (0, 74, (float) PedalTilePainter::fraction (p, tempo, true) * 42.0f, 10));
        c.fitted (value, c.r (0, 88, 42, 11), juce::Justification::centred, 1, juce::Font::plain, 13, 0.6f);
    }
    if (p.pMark)
    {
        g.fillRect (c.r (0, 60, 10, 11));
        g.setColour (PedalTilePainter::panel());
        c.text ("P", c.r (0, 61, 10, 11), juce::Justification::centred, juce::Font::plain, 13);
        g.setColour (PedalTilePainter::darkInk());
    }
    if (p.nameInverted)
    {
        g.fillRect (c.r (0, 60, 42, 11));
        g.setColour (PedalTilePainter::panel());
    }
    // The "P" box takes the first 10 of the column's 42 units, leaving 32 for the name.
    c.fitted (name, p.pMark ? c.r (10, 61, 32, 11) : c.r (0, 61, 42, 11), juce::Justification::centred, 1, juce::Font::plain,
              13, 0.6f);
}

void paintLooper (const Canvas& c, const PedalTileInfo& info, int kind)
{
    auto& g = c.g;
    g.setColour (PedalTilePainter::darkInk());
    auto hold = [&] (juce::Rectangle<float> area) {
        g.fillRect (area);
        g.setColour (PedalTilePainter::panel());
        c.text ("HOLD", area, juce::Justification::centred, juce::Font::plain, 10);
        g.setColour (PedalTilePainter::darkInk());
    };
    // The second tile of a two-slot unit shows fixed captions that do not depend on the looper
    // state.
    if (kind == 2)
    {
        c.text ("STOP", c.r (42, 72, 80, 20), juce::Justification::centredLeft, juce::Font::bold, 24);
        c.text ("CLEAR", c.r (146, 72, 80, 20), juce::Justification::centredLeft, juce::Font::bold, 24);
        c.picture ("pedalLooperA", 16, 74);
        c.picture ("pedalLooperB", 120, 85);
        hold (c.r (114, 68, 26, 12));
        return;
    }
    const int state = info.looperState;
    // Stays for a state without a case below, such as 3.
    const char* text = "REC";
    switch (state)
    {
        case 4: text = "PLAY"; break;
        case 5: text = "OVERDUB"; break;
        case 6: text = "FINISH"; break;
        case 7: text = "FADE OUT"; break;
        // A single tile names the stopped state; the first of two tiles offers the next action
        // instead.
        case 8: text = kind == 0 ? "STOPPED" : "PLAY"; break;
        default: break;
    }
    const auto area = kind == 0 ? c.r (16, 62, 164, 37) : c.r (40, 62, 164, 37);
    c.text (text, area, juce::Justification::centred, juce::Font::bold, 30);
    // The looper picture marks states below 3, and state 8 on the first of two tiles; otherwise
    // the text gets a frame.
    if (state < 3 || (state == 8 && kind == 1))
        c.picture ("pedalLooperA", 70, 68);
    else
        c.box (area, 4.0f * c.s);
    // With two tiles, STOP and CLEAR are on the second one. A single tile has to fit them in
    // beside the status.
    if (kind != 0)
        return;
    c.picture ("pedalLooperA", 192, 74);
    // Once stopped, the right-hand caption changes from STOP to CLEAR with its HOLD mark.
    if (state == 8)
    {
        c.text ("CLEAR", c.r (188, 62, 40, 12), juce::Justification::centred, juce::Font::plain, 13);
        hold (c.r (208, 80, 20, 12));
    }
    else
    {
        c.text ("STOP", c.r (188, 62, 40, 12), juce::Justification::centred, juce::Font::plain, 13);
        c.picture ("pedalLooperA", 212, 74);
    }
}
} // namespace

juce::String PedalTilePainter::nameShown (const std::string& name, int tileKind)
{
    const auto text = juce::String::fromUTF8 (name.c_str());
    // Rounding up gives the odd character to the first tile: five characters split into three and
    // two, and the two parts together are the whole name.
    const int half = (text.length() + 1) / 2;
    if (tileKind == 1)
        return text.substring (0, half);
    if (tileKind == 2)
        return text.substring (half);
    return text;
}

double PedalTilePainter::fraction (const PedalParamDisplay& p, uint16_t tempo, bool forBar)
{
    if (p.isTempo)
        return juce::jlimit (0.0, 1.0, ((double) tempo - 40.0) / 210.0);
    // Bar and knob can differ: a value of 30 with max 100 and altMax 60 puts the knob at 0.3 and,
    // with bit 3 set and no note code, fills half the bar.
    const int hi = (forBar && p.noteCode == 0 && (p.displayFlags & (1u << 3)) != 0) ? p.altMax : p.max;
    // An out-of-range value shows as 0 and is not held at the top: 101 of 100 gives 0. Testing hi
    // first also rules out a division by zero.
    if (hi == 0 || p.value > hi || p.value < 0)
        return 0.0;
    return (double) p.value / (double) hi;
}

bool PedalTilePainter::isFader (const PedalTileInfo& info, const PedalParamDisplay& p)
{
    return (info.flags & (1 << 6)) != 0 && (p.displayFlags & noFaderBits) == 0;
}

void PedalTilePainter::paint (juce::Graphics& g, const PedalTileInfo& info, const State& st, std::set<int>& warned)
{
    const Canvas c { g, (float) st.width / 240.0f };
    const int kind = st.tileKind;
    paintFrame (c, info, st);

    if (info.valid)
    {
        // The second tile's LED follows the unit's second state, the others its on state.
        const bool lit = kind == 2 ? info.secondState : info.isOn;
        // picture multiplies by s, so the pixel position is divided by it first; the result is 120
        // - 12 = 108 units at any width.
        c.picture (lit ? "pedalLedOn" : "pedalLedOff", ((float) st.width / 2.0f - 12.0f * c.s) / c.s, 174);
    }
    // Tested before the other notices and statuses, so an unavailable slot never shows a name
    // plate or parameters.
    if ((info.flags & unavailableBits) != 0)
    {
        paintUnavailable (c, info);
        return;
    }
    if ((info.flags & (1 << 10)) != 0)
    {
        // Factor 1 draws this picture at its full pixel size in design units, where the others use
        // half.
        c.picture ("pedalSpecialEffect", 40, 56, 1.0f);
        g.setColour (darkInk());
        c.text (juce::String::fromUTF8 (info.name.c_str()), c.r (48, 60, 164, 24), juce::Justification::centred, juce::Font::bold, 24);
        return;
    }

    if (kind == 2)
    {
        c.picture ("pedalNamePlate2", 16, 42);
        if ((info.flags & (1 << 8)) != 0)
        {
            g.setColour (darkInk());
            c.text (info.secondStateClear ? "A" : "B", c.r (190, 42, 20, 16), juce::Justification::centred, juce::Font::bold, 15);
        }
    }
    else
    {
        c.picture (kind == 0 ? "pedalNamePlate0" : "pedalNamePlate1", 104, 42);
    }
    g.setColour (panel());
    c.text (nameShown (info.name, kind), kind == 2 ? c.r (32, 42, 96, 16) : c.r (110, 42, 96, 16), juce::Justification::centred,
            juce::Font::bold, 15);
    if (kind != 2)
    {
        g.setColour (darkInk());
        c.text ("[" + juce::String::fromUTF8 (info.typeName.c_str()) + "]", c.r (10, 42, 96, 15), juce::Justification::centred,
                juce::Font::bold, 14);
    }

    g.setColour (darkInk());
    // The first tile of two shows the looper status whatever the state; the other kinds need a
    // state above 2 and otherwise go on to their columns. statusPaused skips this branch and the
    // next, so the parameters come into view.
    if ((info.flags & (1 << 7)) != 0 && ! st.statusPaused && (info.looperState > 2 || kind == 1))
    {
        paintLooper (c, info, kind);
        return;
    }
    if ((info.flags & (1 << 5)) != 0 && info.isOn && ! st.statusPaused)
    {
        c.text ("PLAY", c.r (40, 62, 164, 37), juce::Justification::centred, juce::Font::bold, 30);
        c.box (c.r (40, 62, 164, 37), 4.0f * c.s);
        return;
    }
    const float w = (float) st.width;
    // Stops at four, the number of knobs beneath the columns.
    for (size_t k = 0; k < info.params.size() && k < 4; ++k)
    {
        const auto& p = info.params[k];
        // k still counts on, so the quarter above this knob stays blank and the later columns keep
        // their places.
        if (p.name == "Dummy")
            continue;
        // Undoes the shift and any colour change after each column; without it the shifts would
        // add up.
        juce::Graphics::ScopedSaveState saved (g);
        // At width 240 the columns start at 16, 72, 128 and 184, which is (240 - 16) / 4 = 56
        // apart.
        g.addTransform (juce::AffineTransform::translation (16.0f * c.s + (float) k * (w - 16.0f * c.s) / 4.0f, 0.0f));
        paintColumn (c, info, p, st.tempo, warned);
    }
}
