/*
 * Paints the parts of a drawn pedal, namely foot switch, lamp, name plates, slot symbols, note
 * values and looper signs, together with the tuner's markers, and appends a recipe for each to the
 * caller's table. Related pictures share one painter, and the lambdas bind what differs, such as a
 * state, a kind or a colour. The monochrome tuner shapes are built as paths first, so that one
 * outline can serve both the stroked and the filled picture. Recipes run after this function has
 * returned, so whatever their lambdas need is captured by value.
 */
#include "PedalPictures.h"

#include <functional>

namespace
{
const juce::Colour dark (52, 59, 61);
const juce::Colour light (216, 247, 255);
const juce::Colour metal (150, 158, 166);

void paintFootSwitch (juce::Graphics& g, float w, float h, bool down)
{
    const auto ring = juce::Rectangle<float> (w, h).reduced (w * 0.04f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (200, 206, 212), ring.getX(), ring.getY(),
                                             juce::Colour (70, 76, 84), ring.getRight(), ring.getBottom(), false));
    g.fillEllipse (ring);
    // The pressed cap is smaller as well as darker, which makes it look sunk into the ring. At 104
    // pixels its diameter is about 62 instead of 71.
    const auto cap = ring.reduced (w * (down ? 0.16f : 0.12f));
    g.setGradientFill (juce::ColourGradient (down ? juce::Colour (110, 116, 124) : juce::Colour (225, 230, 235), cap.getX(),
                                             cap.getY(), down ? juce::Colour (60, 64, 70) : metal, cap.getRight(),
                                             cap.getBottom(), false));
    g.fillEllipse (cap);
    g.setColour (juce::Colour (30, 34, 40));
    g.drawEllipse (cap, w * 0.02f);
}

void paintLed (juce::Graphics& g, float w, float h, bool lit)
{
    const auto body = juce::Rectangle<float> (w, h).reduced (w * 0.2f);
    if (lit)
    {
        // The glow is a radial gradient: the first point is its centre and the second, on the left
        // edge, sets the radius. It fades to nothing at the picture's border and must be painted
        // before the body, which would otherwise be tinted by it.
        g.setGradientFill (juce::ColourGradient (juce::Colour (255, 60, 40).withAlpha (0.55f), w / 2, h / 2,
                                                 juce::Colour (255, 60, 40).withAlpha (0.0f), 0, h / 2, true));
        g.fillEllipse (juce::Rectangle<float> (w, h));
    }
    g.setColour (lit ? juce::Colour (255, 70, 50) : juce::Colour (90, 30, 30));
    g.fillEllipse (body);
    g.setColour (juce::Colour (20, 22, 26));
    g.drawEllipse (body, w * 0.05f);
}

// The plate under the effect's name; kind 2 carries it on the left, kinds 0 and 1 on the right.
void paintNamePlate (juce::Graphics& g, float w, float h, int kind)
{
    const float top = h * 0.06f, height = h * 0.88f, corner = h * 0.25f;
    g.setColour (dark);
    g.fillRoundedRectangle (0.0f, top, w, height, corner);
    // A two-slot unit's plates join: the first is open to the right, the second to the left.
    if (kind == 1)
        g.fillRect (w - corner * 2, top, corner * 2, height);
    // A plain rectangle over the rounded end squares it off. The strip is two corner radii wide,
    // 16 pixels at a height of 32, so it covers both curves; kind 0 gets no strip and stays
    // rounded at both ends.
    if (kind == 2)
        g.fillRect (0.0f, top, corner * 2, height);
}

void paintEmptySlot (juce::Graphics& g, float w, float h)
{
    g.setColour (dark);
    // A dash and its gap together take a twelfth of the width, about 34 pixels at 406, so the
    // pattern scales with the picture.
    const float dash = w / 24.0f;
    for (float x = 0; x < w; x += dash * 2)
    {
        g.fillRect (x, 0.0f, dash, h * 0.08f);
        g.fillRect (x, h * 0.92f, dash, h * 0.08f);
    }
    // No typeface is named here, so JUCE's default sans-serif font is used.
    g.setFont (juce::Font (h * 0.55f, juce::Font::bold));
    g.drawText ("EMPTY", juce::Rectangle<float> (w, h), juce::Justification::centred);
}

void paintMissing (juce::Graphics& g, float w, float h)
{
    g.setColour (dark);
    g.drawEllipse (juce::Rectangle<float> (w, h).reduced (w * 0.06f), w * 0.08f);
    g.setFont (juce::Font (h * 0.6f, juce::Font::bold));
    g.drawText ("?", juce::Rectangle<float> (w, h), juce::Justification::centred);
}

void paintOverflow (juce::Graphics& g, float w, float h)
{
    juce::Path triangle;
    triangle.addTriangle (w / 2, h * 0.08f, w * 0.05f, h * 0.9f, w * 0.95f, h * 0.9f);
    g.setColour (dark);
    g.strokePath (triangle, juce::PathStrokeType (w * 0.07f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.fillRoundedRectangle (w * 0.46f, h * 0.35f, w * 0.08f, h * 0.3f, w * 0.04f);
    // The dot's diameter comes from the width in both directions to keep it round in a picture
    // that is not square. Its centre, 0.455 + 0.045, falls on the middle of the width like the bar
    // above it.
    g.fillEllipse (w * 0.455f, h * 0.71f, w * 0.09f, w * 0.09f);
}

void paintSpecial (juce::Graphics& g, float w, float h)
{
    juce::Path bolt;
    bolt.startNewSubPath (w * 0.6f, 0.0f);
    bolt.lineTo (w * 0.1f, h * 0.55f);
    bolt.lineTo (w * 0.5f, h * 0.55f);
    bolt.lineTo (w * 0.35f, h);
    bolt.lineTo (w * 0.9f, h * 0.4f);
    bolt.lineTo (w * 0.5f, h * 0.4f);
    bolt.closeSubPath();
    g.setColour (dark);
    g.fillPath (bolt);
}

// A note head with a stem; flags give the shorter values, a dot the dotted ones.
void paintNote (juce::Graphics& g, float w, float h, int flags, bool dotted, bool hollow)
{
    g.setColour (dark);
    // The head spans 0.18 to 0.52 of the width, which leaves the right side free for the flags and
    // the dot.
    const juce::Rectangle<float> head (w * 0.18f, h * 0.66f, w * 0.34f, h * 0.24f);
    if (hollow)
        g.drawEllipse (head, w * 0.06f);
    else
        g.fillEllipse (head);
    // The stem is set inwards by its own thickness, so its right side is flush with the head's. It
    // ends at 0.78 of the height, the middle of the head, and so joins it without a gap.
    const float stemX = head.getRight() - w * 0.05f;
    g.fillRect (stemX, h * 0.1f, w * 0.05f, h * 0.68f);
    for (int i = 0; i < flags; ++i)
    {
        juce::Path flag;
        // Each further flag starts 0.16 of the height lower on the stem: the first at 0.10, the
        // second at 0.26.
        const float y = h * (0.1f + 0.16f * (float) i);
        flag.startNewSubPath (stemX, y);
        flag.quadraticTo (stemX + w * 0.3f, y + h * 0.1f, stemX + w * 0.22f, y + h * 0.3f);
        g.strokePath (flag, juce::PathStrokeType (w * 0.05f));
    }
    if (dotted)
        g.fillEllipse (w * 0.68f, h * 0.72f, w * 0.1f, w * 0.1f);
}

void paintLooperA (juce::Graphics& g, float w, float h)
{
    g.setColour (dark);
    g.drawRect (juce::Rectangle<float> (w, h).reduced (w * 0.1f), w * 0.08f);
    // Using the width for both diameters keeps the dot round in the tall 28 by 48 picture.
    g.fillEllipse (w * 0.3f, h * 0.4f, w * 0.4f, w * 0.4f);
}

void paintLooperB (juce::Graphics& g, float w, float h)
{
    g.setColour (dark);
    // The inset is taken from the width on all sides, so at 28 by 26 the block is about 17.9 by
    // 15.9.
    g.fillRect (juce::Rectangle<float> (w, h).reduced (w * 0.18f));
}

// The monochrome tuner: outline when off, filled when on.
void shape (juce::Graphics& g, const juce::Path& path, float w, bool on)
{
    g.setColour (dark);
    if (on)
        g.fillPath (path);
    else
        g.strokePath (path, juce::PathStrokeType (w * 0.04f));
}

// Returns the outline without painting it, as do the other marker functions, and leaves the choice
// of stroke or fill to the caller.
juce::Path segment (float w, float h)
{
    juce::Path p;
    p.addRoundedRectangle (w * 0.05f, h * 0.1f, w * 0.9f, h * 0.8f, h * 0.1f);
    return p;
}

juce::Path centreMarker (float w, float h, bool pointsRight)
{
    juce::Path p;
    // The two directions mirror each other about the middle. At a width of 60 the right-pointing
    // marker has its back at 3, shoulder at 42 and tip at 57; the left-pointing one has them at
    // 57, 18 and 3.
    const float tip = pointsRight ? w * 0.95f : w * 0.05f, back = pointsRight ? w * 0.05f : w * 0.95f;
    const float shoulder = pointsRight ? w * 0.7f : w * 0.3f;
    p.startNewSubPath (back, h * 0.1f);
    p.lineTo (shoulder, h * 0.1f);
    p.lineTo (tip, h * 0.5f);
    p.lineTo (shoulder, h * 0.9f);
    p.lineTo (back, h * 0.9f);
    p.closeSubPath();
    return p;
}

juce::Path downMarker (float w, float h)
{
    juce::Path p;
    p.addTriangle (w * 0.08f, h * 0.08f, w * 0.92f, h * 0.08f, w * 0.5f, h * 0.92f);
    return p;
}

// Serves both the monochrome pictures, through shape, and the coloured arrows, which fill it
// directly.
juce::Path triangle (float w, float h, bool pointsRight)
{
    juce::Path p;
    if (pointsRight)
        p.addTriangle (w * 0.1f, h * 0.08f, w * 0.1f, h * 0.92f, w * 0.92f, h * 0.5f);
    else
        p.addTriangle (w * 0.9f, h * 0.08f, w * 0.9f, h * 0.92f, w * 0.08f, h * 0.5f);
    return p;
}

void paintFlat (juce::Graphics& g, float w, float h, juce::Colour colour)
{
    g.setColour (colour);
    g.fillRect (w * 0.15f, 0.0f, w * 0.16f, h);
    juce::Path bowl;
    bowl.startNewSubPath (w * 0.23f, h * 0.6f);
    // The control point lies beyond the right edge, but a quadratic curve only goes half-way
    // towards it: the bowl's centre line reaches about 0.67 of the width. It starts and ends at
    // 0.23, the middle of the stem, so the joins are hidden.
    bowl.quadraticTo (w * 1.1f, h * 0.45f, w * 0.23f, h * 0.98f);
    g.strokePath (bowl, juce::PathStrokeType (w * 0.16f));
}
} // namespace

void appendPedalPictures (std::vector<PictureRecipe>& table)
{
    table.push_back ({ "pedalSwitch", 104, 104, [] (auto& g, float w, float h) { paintFootSwitch (g, w, h, false); } });
    table.push_back ({ "pedalSwitchDown", 104, 104, [] (auto& g, float w, float h) { paintFootSwitch (g, w, h, true); } });
    table.push_back ({ "pedalLedOn", 48, 48, [] (auto& g, float w, float h) { paintLed (g, w, h, true); } });
    table.push_back ({ "pedalLedOff", 48, 48, [] (auto& g, float w, float h) { paintLed (g, w, h, false); } });
    for (int kind = 0; kind < 3; ++kind)
    {
        // The names are literals, so the pointers kept in the recipes outlast this function.
        static const char* const roles[] { "pedalNamePlate0", "pedalNamePlate1", "pedalNamePlate2" };
        table.push_back ({ roles[kind], 240, 32, [kind] (auto& g, float w, float h) { paintNamePlate (g, w, h, kind); } });
    }
    table.push_back ({ "pedalEmptySlot", 406, 48, paintEmptySlot });
    table.push_back ({ "pedalMissingEffect", 58, 58, paintMissing });
    table.push_back ({ "pedalOverflow", 87, 91, paintOverflow });
    table.push_back ({ "pedalSpecialEffect", 23, 30, paintSpecial });

    // Notes A-I: quarter, eighth, sixteenth, half... as the device's codes 0x16-0x1A and the
    // dotted forms stand for them.
    struct Note
    {
        const char* role;
        int flags;
        bool dotted;
        bool hollow;
    };
    // The letters do not follow the note lengths: A has two flags, B one and C none. D and E have
    // identical settings, as do H and I, and differ only in their role.
    static const Note notes[] { { "pedalNoteA", 2, false, false }, { "pedalNoteB", 1, false, false },
                                { "pedalNoteC", 0, false, false }, { "pedalNoteD", 0, false, true },
                                { "pedalNoteE", 0, false, true },  { "pedalNoteF", 1, true, false },
                                { "pedalNoteG", 0, true, false },  { "pedalNoteH", 0, true, true },
                                { "pedalNoteI", 0, true, true } };
    for (const auto& n : notes)
        table.push_back ({ n.role, 46, 46, [n] (auto& g, float w, float h) { paintNote (g, w, h, n.flags, n.dotted, n.hollow); } });
    table.push_back ({ "pedalLooperA", 28, 48, paintLooperA });
    table.push_back ({ "pedalLooperB", 28, 26, paintLooperB });

    struct TunerShape
    {
        const char* off;
        const char* on;
        int width, height;
        // A std::function lets plain functions such as segment and lambdas that bind a direction
        // share one field.
        std::function<juce::Path (float, float)> path;
    };
    const TunerShape shapes[] {
        { "tunerSegmentOff", "tunerSegmentOn", 60, 40, segment },
        { "tunerLeftCentreOff", "tunerLeftCentreOn", 60, 40, [] (float w, float h) { return centreMarker (w, h, true); } },
        { "tunerRightCentreOff", "tunerRightCentreOn", 60, 40, [] (float w, float h) { return centreMarker (w, h, false); } },
        { "tunerCentreOff", "tunerCentreOn", 34, 42, downMarker },
        { "tunerUpOff", "tunerUpOn", 23, 34, [] (float w, float h) { return triangle (w, h, true); } },
        { "tunerDownOff", "tunerDownOn", 23, 34, [] (float w, float h) { return triangle (w, h, false); } },
    };
    for (const auto& s : shapes)
    {
        // The shapes array is gone once this function returns, so each recipe gets its own copy of
        // the path function. It is called with the picture's size at painting time.
        auto path = s.path;
        table.push_back ({ s.off, s.width, s.height, [path] (auto& g, float w, float h) { shape (g, path (w, h), w, false); } });
        table.push_back ({ s.on, s.width, s.height, [path] (auto& g, float w, float h) { shape (g, path (w, h), w, true); } });
    }
    table.push_back ({ "tunerFlat", 12, 36, [] (auto& g, float w, float h) { paintFlat (g, w, h, dark); } });

    const juce::Colour red (255, 0, 0), green (170, 242, 0);
    // Builds a painter for one colour and direction; both are captured by value because the result
    // is kept in the table.
    auto arrow = [] (juce::Colour colour, bool right) {
        return [colour, right] (juce::Graphics& g, float w, float h) {
            g.setColour (colour);
            g.fillPath (triangle (w, h, right));
        };
    };
    // As with the monochrome pair, the pictures named Up point right and those named Down point
    // left.
    table.push_back ({ "tunerColourUpRed", 22, 34, arrow (red, true) });
    table.push_back ({ "tunerColourUpGreen", 22, 34, arrow (green, true) });
    table.push_back ({ "tunerColourDownRed", 22, 34, arrow (red, false) });
    table.push_back ({ "tunerColourDownGreen", 22, 34, arrow (green, false) });
    table.push_back ({ "tunerColourFlat", 12, 36, [] (auto& g, float w, float h) { paintFlat (g, w, h, juce::Colour (225, 248, 255)); } });
}
