/*
 * Paints the header, buttons and IR unit of an editor page and adds them to the picture table.
 * Each button picture combines a glyph with a state: paintButton picks the colours for the state,
 * draws the body and calls paintGlyph for the symbol. The append function crosses the button kinds
 * with the states and builds each row's name from both. These names live in static storage because
 * the rows hold only pointers to them.
 */
#include "EditorPagePictures.h"

#include <deque>
#include <string>

namespace
{
enum class State { normal, over, down, disabled };
enum class Glyph { add, remove, clip, save, tap, tuner, wide };

const juce::Colour accent (247, 170, 103);

// Only the band follows w and h; the recesses and lines use fixed coordinates made for 1718 x 168,
// so a new size in the table needs new numbers here.
void paintHeader (juce::Graphics& g, float w, float h, bool colour)
{
    const auto band = juce::Rectangle<float> (w, h).reduced (2.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (44, 51, 61), 0, band.getY(), juce::Colour (30, 35, 42), 0,
                                             band.getBottom(), false));
    g.fillRoundedRectangle (band, 14.0f);
    g.setColour (juce::Colour (62, 72, 84));
    g.drawRoundedRectangle (band, 14.0f, 3.0f);
    // Recesses behind the patch texts, the chain and the LEVEL knob (page offsets doubled).
    g.setColour (juce::Colour (22, 25, 30));
    g.fillRoundedRectangle (40.0f, 16.0f, 420.0f, 136.0f, 10.0f);
    g.fillRoundedRectangle (486.0f, 20.0f, 1040.0f, 128.0f, 10.0f);
    g.fillRoundedRectangle (1552.0f, 16.0f, 132.0f, 136.0f, 10.0f);
    g.setColour (colour ? accent.withAlpha (0.8f) : juce::Colour (120, 134, 146));
    // Inset by 16 on both sides of the chain's recess: it runs from x 502 to 1510 inside 486 to
    // 1526.
    g.fillRect (486.0f + 16.0f, 140.0f, 1008.0f, 3.0f);
    // The coloured header has a second line below the patch texts, from x 56 to 444, which the
    // plain one lacks.
    if (colour)
    {
        g.setColour (juce::Colour (33, 145, 175).withAlpha (0.7f));
        g.fillRect (40.0f + 16.0f, 140.0f, 388.0f, 3.0f);
    }
}

void paintGlyph (juce::Graphics& g, Glyph glyph, juce::Rectangle<float> box, juce::Colour ink)
{
    g.setColour (ink);
    // The basic stroke thickness, 12 percent of the box's width; the glyphs derive their line
    // widths from it.
    const float t = box.getWidth() * 0.12f;
    const auto c = box.getCentre();
    switch (glyph)
    {
        case Glyph::add:
            g.fillRect (juce::Rectangle<float> (t, box.getHeight() * 0.7f).withCentre (c));
            g.fillRect (juce::Rectangle<float> (box.getWidth() * 0.7f, t).withCentre (c));
            break;
        case Glyph::remove:
            g.fillRect (juce::Rectangle<float> (box.getWidth() * 0.7f, t).withCentre (c));
            break;
        case Glyph::clip:
        {
            juce::Path p;
            // The handles are stroked as rings, and the two blades run from them to the opposite
            // upper corners.
            const auto b = box.reduced (box.getWidth() * 0.12f);
            p.addEllipse (b.getX(), b.getBottom() - b.getHeight() * 0.34f, b.getWidth() * 0.34f, b.getHeight() * 0.34f);
            p.addEllipse (b.getRight() - b.getWidth() * 0.34f, b.getBottom() - b.getHeight() * 0.34f, b.getWidth() * 0.34f,
                          b.getHeight() * 0.34f);
            g.strokePath (p, juce::PathStrokeType (t * 0.6f));
            g.drawLine (b.getX() + b.getWidth() * 0.28f, b.getBottom() - b.getHeight() * 0.32f, b.getRight() - b.getWidth() * 0.2f,
                        b.getY(), t * 0.6f);
            g.drawLine (b.getRight() - b.getWidth() * 0.28f, b.getBottom() - b.getHeight() * 0.32f, b.getX() + b.getWidth() * 0.2f,
                        b.getY(), t * 0.6f);
            break;
        }
        case Glyph::save:
        {
            const auto b = box.reduced (box.getWidth() * 0.15f);
            g.fillRoundedRectangle (b, t * 0.5f);
            // The two cut-outs have a fixed dark colour, so they look the same in each state while
            // the body follows the ink.
            g.setColour (juce::Colour (30, 35, 42));
            g.fillRect (b.getX() + b.getWidth() * 0.22f, b.getY(), b.getWidth() * 0.56f, b.getHeight() * 0.32f);
            g.fillRect (b.getX() + b.getWidth() * 0.15f, b.getY() + b.getHeight() * 0.55f, b.getWidth() * 0.7f,
                        b.getHeight() * 0.35f);
            break;
        }
        case Glyph::tap:
            g.fillEllipse (juce::Rectangle<float> (box.getWidth() * 0.55f, box.getWidth() * 0.55f).withCentre (c));
            break;
        case Glyph::tuner:
        {
            const auto b = box.reduced (box.getWidth() * 0.14f);
            // Two prongs in the upper half, a crossbar at mid-height and a stem below make up the
            // fork.
            g.drawLine (b.getX() + b.getWidth() * 0.3f, b.getY(), b.getX() + b.getWidth() * 0.3f, b.getCentreY(), t);
            g.drawLine (b.getRight() - b.getWidth() * 0.3f, b.getY(), b.getRight() - b.getWidth() * 0.3f, b.getCentreY(), t);
            g.drawLine (b.getX() + b.getWidth() * 0.3f, b.getCentreY(), b.getRight() - b.getWidth() * 0.3f, b.getCentreY(), t);
            g.drawLine (c.x, b.getCentreY(), c.x, b.getBottom(), t);
            break;
        }
        case Glyph::wide:
            // The bars start at 0.08, 0.38 and 0.68 of the width and are 0.24 wide, so the last
            // ends at 0.92 and the margins match.
            for (int k = 0; k < 3; ++k)
                g.fillRect (box.getX() + box.getWidth() * (0.08f + 0.3f * (float) k), box.getY() + box.getHeight() * 0.2f,
                            box.getWidth() * 0.24f, box.getHeight() * 0.6f);
            break;
    }
}

void paintButton (juce::Graphics& g, float w, float h, Glyph glyph, State state)
{
    // The button shows its caption above the picture, so the body takes the whole picture.
    const float side = juce::jmin (w, h);
    const auto body = juce::Rectangle<float> (w, h).reduced (side * 0.06f);
    // These are the normal state's colours; the branches below replace them for the others. In the
    // pressed state the darker tone is on top, which makes the button look sunk. For a disabled
    // one, bottom takes the top value just assigned, so the body is flat.
    juce::Colour top (70, 80, 94), bottom (40, 46, 55), ink (223, 248, 254);
    if (state == State::over)
        top = top.brighter (0.25f), bottom = bottom.brighter (0.2f), ink = juce::Colours::white;
    else if (state == State::down)
        top = juce::Colour (36, 40, 48), bottom = juce::Colour (54, 61, 72), ink = accent;
    else if (state == State::disabled)
        top = juce::Colour (40, 44, 52), bottom = top, ink = juce::Colour (66, 72, 82);
    g.setGradientFill (juce::ColourGradient (top, 0, body.getY(), bottom, 0, body.getBottom(), false));
    g.fillRoundedRectangle (body, side * 0.14f);
    g.setColour (state == State::down ? accent.withAlpha (0.8f) : juce::Colour (18, 20, 24));
    // The border grows with the button, 2.72 at a side of 68, and the lower limit of 1.5 takes
    // effect only below a side of 37.5.
    g.drawRoundedRectangle (body, side * 0.14f, juce::jmax (1.5f, side * 0.04f));
    // The glyph gets a centred square from the shorter side, so it is not stretched on the 82 x 68
    // button. At a side of 68 the square is about 38 wide.
    paintGlyph (g, glyph, juce::Rectangle<float> (side, side).withCentre (body.getCentre()).reduced (side * 0.22f), ink);
}

void paintIrUnit (juce::Graphics& g, float w, float h)
{
    const auto body = juce::Rectangle<float> (w, h).reduced (4.0f);
    g.setColour (juce::Colour (52, 59, 61));
    g.fillRoundedRectangle (body, 8.0f);
    g.setColour (juce::Colour (225, 248, 254));
    g.drawRoundedRectangle (body, 8.0f, 3.0f);
    juce::Path wave;
    wave.startNewSubPath (body.getX() + 6, body.getCentreY());
    // Draws a fading zigzag: odd points lie above the centre line and even ones below. Dividing by
    // 13 and not 12 leaves the last point 1/13 of the full swing instead of none.
    for (int i = 1; i <= 12; ++i)
    {
        const float x = body.getX() + 6 + (body.getWidth() - 12) * (float) i / 12.0f;
        const float decay = 1.0f - (float) i / 13.0f;
        wave.lineTo (x, body.getCentreY() + ((i % 2) == 0 ? 1.0f : -1.0f) * body.getHeight() * 0.3f * decay);
    }
    g.strokePath (wave, juce::PathStrokeType (3.0f));
    g.setFont (juce::Font (h * 0.2f, juce::Font::bold));
    g.drawText ("IR", body.withTop (body.getBottom() - h * 0.28f), juce::Justification::centred);
}
} // namespace

// Adds the two headers, the buttons in each state and the IR unit, behind the rows already in the
// table.
void appendEditorPagePictures (std::vector<PictureRecipe>& table)
{
    table.push_back ({ "editorHeader", 1718, 168, [] (auto& g, float w, float h) { paintHeader (g, w, h, false); } });
    table.push_back ({ "editorHeaderColour", 1718, 168, [] (auto& g, float w, float h) { paintHeader (g, w, h, true); } });
    struct Kind
    {
        const char* role;
        Glyph glyph;
        int width, height;
    };
    static const Kind kinds[] { { "editorAdd", Glyph::add, 82, 68 },     { "editorDelete", Glyph::remove, 68, 68 },
                                { "editorClip", Glyph::clip, 68, 68 },   { "editorSave", Glyph::save, 68, 68 },
                                { "editorTap", Glyph::tap, 68, 68 },     { "editorTuner", Glyph::tuner, 68, 68 },
                                { "editorWideTiles", Glyph::wide, 48, 48 } };
    // The suffix goes after the role, and the normal state has none: "editorAdd", "editorAddOver",
    // "editorAddDown", "editorAddDisabled".
    static const std::pair<const char*, State> states[] { { "", State::normal }, { "Over", State::over },
                                                          { "Down", State::down }, { "Disabled", State::disabled } };
    // The table keeps the role pointers: the names live as long as the program.
    static std::deque<std::string> names;
    for (const auto& kind : kinds)
        for (const auto& [suffix, state] : states)
        {
            // Adding at the end of a deque leaves its existing strings in place, so earlier c_str
            // pointers stay valid. A vector could move them as it grows.
            names.push_back (std::string (kind.role) + suffix);
            // Plain copies for the lambda, which outlives the loop and so must capture by value.
            // C++17 does not let a lambda capture a structured binding such as state directly.
            const auto glyph = kind.glyph;
            const auto s = state;
            table.push_back ({ names.back().c_str(), kind.width, kind.height,
                               [glyph, s] (auto& g, float w, float h) { paintButton (g, w, h, glyph, s); } });
        }
    table.push_back ({ "editorIrUnit", 68, 96, paintIrUnit });
}
