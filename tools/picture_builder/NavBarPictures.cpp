/*
 * Paints the navigation bar's buttons, background, logo and connection globe, and appends a recipe
 * for each to the caller's table. Buttons go through addStates, which turns one painter into four
 * recipes by adding a state name to the role and binding the state; pictures without states are
 * pushed directly. All the button painters take their ink from inkFor, so a change there recolours
 * every button. Sizes are mostly fractions of the width and height passed in, so the recipe's
 * dimensions set the scale.
 */
#include "NavBarPictures.h"

#include <cmath>

namespace
{
const juce::Colour lightText (212, 236, 243);
const juce::Colour orange (246, 171, 109);
const juce::Colour outline (54, 66, 80);

// The order must match stateNames, because addStates uses one index both to pick the name and to
// cast to this type. Swapping two entries in only one list would store pictures under the wrong
// role.
enum State
{
    normal,
    over,
    down,
    disabled
};
const char* const stateNames[] = { "Normal", "Over", "Down", "Disabled" };

// The switch covers the four states; the return after it gives a value outside the enum a colour
// too, so every path returns.
juce::Colour inkFor (State state)
{
    switch (state)
    {
        case normal: return lightText.withAlpha (0.75f);
        case over: return lightText;
        case down: return orange;
        case disabled: return juce::Colour (90, 98, 108);
    }
    return lightText;
}

juce::Font wordFont (float height)
{
    return juce::Font ("Liberation Sans", height, juce::Font::bold);
}

void paintEject (juce::Graphics& g, float w, float h, State state)
{
    g.setColour (inkFor (state));
    juce::Path triangle;
    triangle.addTriangle (w * 0.5f, h * 0.14f, w * 0.12f, h * 0.58f, w * 0.88f, h * 0.58f);
    g.fillPath (triangle);
    // The bar spans the same 12 to 88 percent of the width as the triangle's base, so their ends
    // line up.
    g.fillRoundedRectangle (w * 0.12f, h * 0.70f, w * 0.76f, h * 0.14f, h * 0.03f);
}

void paintReload (juce::Graphics& g, float w, float h, State state)
{
    g.setColour (inkFor (state));
    const float radius = w * 0.32f;
    const float cx = w * 0.5f, cy = h * 0.54f;
    juce::Path arc;
    // The arc starts 0.35 radians after the top and stops 0.25 before it, which leaves a gap of
    // 0.6 radians for the arrow head. The end angle is repeated below for the head and must change
    // together with this one.
    arc.addCentredArc (cx, cy, radius, radius, 0.0f, 0.35f, juce::MathConstants<float>::twoPi - 0.25f, true);
    g.strokePath (arc, juce::PathStrokeType (w * 0.12f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    // The arrow head at the arc's end, pointing clockwise.
    const float angle = juce::MathConstants<float>::twoPi - 0.25f;
    // With angles running clockwise from the top, x takes the sine and y subtracts the cosine. At
    // 28 by 28 the arc ends at about (11.8, 6.4), just left of the top.
    const float ex = cx + radius * std::sin (angle), ey = cy - radius * std::cos (angle);
    juce::Path head;
    // So close to the top, clockwise is nearly due right, so a head with an upright back and its
    // tip to the right fits without being rotated.
    head.addTriangle (ex - w * 0.02f, ey - h * 0.2f, ex + w * 0.2f, ey + h * 0.01f, ex - w * 0.02f, ey + h * 0.2f);
    g.fillPath (head);
}

void paintEmulation (juce::Graphics& g, float w, float h, State state)
{
    const auto box = juce::Rectangle<float> (w, h).reduced (2.0f);
    // Over and down share the lightest fill; the outline and the ink tell them apart.
    g.setColour (state == disabled ? juce::Colour (36, 41, 49) : (state == normal ? juce::Colour (41, 47, 57) : juce::Colour (54, 66, 80)));
    g.fillRoundedRectangle (box, h * 0.22f);
    g.setColour (state == down ? orange : outline.brighter (state == over ? 0.6f : 0.2f));
    g.drawRoundedRectangle (box, h * 0.22f, 2.0f);
    g.setColour (inkFor (state));
    g.setFont (wordFont (h * 0.48f));
    // The text box ends at w - 0.95h, exactly where the arrow begins, so the centred word keeps
    // clear of it. At 160 by 38 the box runs from 13.3 to 123.9.
    g.drawText ("EMULATION", juce::Rectangle<float> (h * 0.35f, 0.0f, w - h * 1.3f, h), juce::Justification::centred, false);
    juce::Path arrow;
    arrow.addTriangle (w - h * 0.95f, h * 0.40f, w - h * 0.45f, h * 0.40f, w - h * 0.70f, h * 0.66f);
    g.fillPath (arrow);
}

// The glyph of each page, drawn into the tile's upper part.
void paintPageGlyph (juce::Graphics& g, const juce::String& page, juce::Rectangle<float> area, float stroke)
{
    const juce::PathStrokeType pen (stroke, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    juce::Path p;
    if (page == "Effect")
    {
        // A pedal with its knobs and footswitch.
        const auto body = area.withSizeKeepingCentre (area.getWidth() * 0.62f, area.getHeight() * 0.95f);
        p.addRoundedRectangle (body, stroke * 1.5f);
        g.strokePath (p, pen);
        // The knobs' radius is 11 percent of the body's width. Subtracting it from a centre gives
        // the corner fillEllipse expects, and the footswitch does the same with 1.3 times the
        // radius.
        const float r = body.getWidth() * 0.11f;
        for (float fx : { 0.3f, 0.7f })
            g.fillEllipse (body.getX() + body.getWidth() * fx - r, body.getY() + body.getHeight() * 0.25f - r, 2 * r, 2 * r);
        g.fillEllipse (body.getCentreX() - r * 1.3f, body.getY() + body.getHeight() * 0.68f - r * 1.3f, 2.6f * r, 2.6f * r);
    }
    else if (page == "Patch")
    {
        // A list of patches.
        for (int i = 0; i < 4; ++i)
        {
            // The four rows sit at 0.12, 0.37, 0.62 and 0.87 of the height, and the bullets are
            // raised by half their size to centre them on the lines.
            const float y = area.getY() + area.getHeight() * (0.12f + 0.25f * (float) i);
            g.fillEllipse (area.getX() + area.getWidth() * 0.14f, y - stroke * 0.9f, stroke * 1.8f, stroke * 1.8f);
            g.drawLine (area.getX() + area.getWidth() * 0.32f, y, area.getRight() - area.getWidth() * 0.12f, y, stroke);
        }
    }
    else if (page == "IR")
    {
        // An impulse and its decaying response.
        const float base = area.getY() + area.getHeight() * 0.8f;
        // The path begins with a flat lead-in on the base line, left of the impulse, before it
        // jumps to the first sample.
        p.startNewSubPath (area.getX() + area.getWidth() * 0.08f, base);
        for (int i = 0; i <= 60; ++i)
        {
            const float t = (float) i / 60.0f;
            const float x = area.getX() + area.getWidth() * (0.2f + 0.72f * t);
            // At t = 0 both factors are 1, so the curve starts 0.7 of the height above the base;
            // at t = 1 the decay has shrunk it to about 2 percent of that. The 28 radians make
            // roughly four and a half swings, which 60 steps draw smoothly.
            const float y = base - area.getHeight() * 0.7f * std::exp (-4.0f * t) * std::cos (t * 28.0f);
            p.lineTo (x, y);
        }
        g.strokePath (p, pen);
        // The impulse stands at the x of the curve's first sample and rises slightly above it, to
        // 0.05 of the height against 0.1.
        g.drawLine (area.getX() + area.getWidth() * 0.2f, base, area.getX() + area.getWidth() * 0.2f,
                    area.getY() + area.getHeight() * 0.05f, stroke);
    }
    else if (page == "Editor")
    {
        // Three sliders.
        for (int i = 0; i < 3; ++i)
        {
            const float x = area.getX() + area.getWidth() * (0.22f + 0.28f * (float) i);
            g.drawLine (x, area.getY() + area.getHeight() * 0.05f, x, area.getBottom() - area.getHeight() * 0.05f, stroke * 0.7f);
            // Each slider gets its own knob height, 0.62, 0.28 and 0.45 from left to right, so
            // they look set rather than idle.
            const float knobY = area.getY() + area.getHeight() * (i == 1 ? 0.28f : (i == 0 ? 0.62f : 0.45f));
            g.fillRoundedRectangle (x - stroke * 2.0f, knobY - stroke * 1.2f, stroke * 4.0f, stroke * 2.4f, stroke * 0.6f);
        }
    }
    else
    {
        // A folded news sheet.
        const auto sheet = area.withSizeKeepingCentre (area.getWidth() * 0.72f, area.getHeight() * 0.9f);
        p.addRoundedRectangle (sheet, stroke);
        g.strokePath (p, pen);
        g.fillRect (sheet.getX() + stroke * 2, sheet.getY() + stroke * 2, sheet.getWidth() * 0.38f, sheet.getHeight() * 0.34f);
        for (int i = 0; i < 3; ++i)
        {
            const float y = sheet.getY() + sheet.getHeight() * (0.58f + 0.15f * (float) i);
            g.drawLine (sheet.getX() + stroke * 2, y, sheet.getRight() - stroke * 2, y, stroke * 0.6f);
        }
        const float y = sheet.getY() + sheet.getHeight() * 0.22f;
        g.drawLine (sheet.getX() + sheet.getWidth() * 0.56f, y, sheet.getRight() - stroke * 2, y, stroke * 0.6f);
    }
}

void paintPage (juce::Graphics& g, float w, float h, const juce::String& page, State state)
{
    const auto tile = juce::Rectangle<float> (w, h).reduced (w * 0.04f);
    const float corner = w * 0.1f;
    // Normal and disabled buttons draw no tile, only the glyph and the word.
    if (state != normal && state != disabled)
    {
        g.setColour (state == down ? juce::Colour (54, 66, 80) : juce::Colour (44, 52, 63));
        g.fillRoundedRectangle (tile, corner);
    }
    if (state == down)
    {
        g.setColour (orange);
        g.drawRoundedRectangle (tile, corner, w * 0.025f);
    }
    g.setColour (inkFor (state));
    // The glyph's area ends at 0.58 of the height and the word's box starts at 0.66, so they
    // cannot touch. At 144 pixels the area is about 63 by 60 and the stroke 5.8.
    paintPageGlyph (g, page, { w * 0.28f, h * 0.16f, w * 0.44f, h * 0.42f }, w * 0.04f);
    g.setFont (wordFont (h * 0.15f));
    g.drawText (page.toUpperCase(), juce::Rectangle<float> (0.0f, h * 0.66f, w, h * 0.2f), juce::Justification::centred, false);
}

void paintBackground (juce::Graphics& g, float w, float h)
{
    // Repeats across the bar: only vertical changes, so the seams do not show.
    g.setGradientFill (juce::ColourGradient (juce::Colour (40, 46, 55), 0.0f, 0.0f, juce::Colour (28, 32, 38), 0.0f, h, false));
    g.fillRect (0.0f, 0.0f, w, h);
    g.setColour (outline);
    // The line along the lower edge is a fixed 4 pixels and is painted after the gradient, which
    // would otherwise cover it.
    g.fillRect (0.0f, h - 4.0f, w, 4.0f);
}

void paintLogo (juce::Graphics& g, float w, float h)
{
    g.setColour (lightText);
    auto font = wordFont (h * 0.82f);
    // The spacing is a fraction of the font's height and has to be set before setFont hands the
    // font to the graphics context.
    font.setExtraKerningFactor (0.08f);
    g.setFont (font);
    g.drawText ("STRUMWELL", juce::Rectangle<float> (0.0f, 0.0f, w, h), juce::Justification::centredLeft, false);
}

void paintConnection (juce::Graphics& g, float w, float h, bool online)
{
    // A globe: blue while online, red with a slash otherwise.
    const auto colour = online ? juce::Colour (72, 160, 232) : juce::Colour (222, 72, 72);
    // The globe's size follows the height and it is centred in the width: at 60 by 40 it is 32
    // across with its corner at (14, 4).
    const float d = h * 0.8f;
    const juce::Rectangle<float> globe ((w - d) / 2, (h - d) / 2, d, d);
    const float stroke = h * 0.07f;
    g.setColour (colour);
    g.drawEllipse (globe, stroke);
    g.drawEllipse (globe.withSizeKeepingCentre (d * 0.45f, d), stroke * 0.8f);
    g.drawLine (globe.getX(), globe.getCentreY(), globe.getRight(), globe.getCentreY(), stroke * 0.8f);
    // The two parallels are inset by a tenth of the diameter. At this height the circle itself is
    // inset by about a twentieth, so their ends stay inside it.
    g.drawLine (globe.getX() + d * 0.1f, globe.getY() + d * 0.28f, globe.getRight() - d * 0.1f, globe.getY() + d * 0.28f, stroke * 0.6f);
    g.drawLine (globe.getX() + d * 0.1f, globe.getBottom() - d * 0.28f, globe.getRight() - d * 0.1f, globe.getBottom() - d * 0.28f, stroke * 0.6f);
    if (! online)
        g.drawLine (globe.getX() - d * 0.1f, globe.getBottom(), globe.getRight() + d * 0.1f, globe.getY(), stroke * 1.4f);
}

// Appends the four state recipes of one button. The prefix "eject" gives ejectNormal, ejectOver,
// ejectDown and ejectDisabled, all of the same size.
void addStates (std::vector<PictureRecipe>& table, const juce::String& prefix, int w, int h,
                std::function<void (juce::Graphics&, float, float, State)> painter)
{
    // The role names live as long as the table, which is static.
    static std::vector<std::unique_ptr<juce::String>> names;
    for (int s = 0; s < 4; ++s)
    {
        // Each string is held through a pointer, so it stays where it is when the vector grows,
        // and the raw text handed to the recipe on the next line remains valid.
        names.push_back (std::make_unique<juce::String> (prefix + stateNames[s]));
        table.push_back ({ names.back()->toRawUTF8(), w, h,
                           [painter, s] (juce::Graphics& g, float pw, float ph) { painter (g, pw, ph, (State) s); } });
    }
}
} // namespace

void appendNavBarPictures (std::vector<PictureRecipe>& table)
{
    addStates (table, "eject", 28, 28, paintEject);
    addStates (table, "reload", 28, 28, paintReload);
    addStates (table, "emulation", 160, 38, paintEmulation);
    // These names do double duty: they form the role, as in pageEffectNormal, and select the glyph
    // in paintPageGlyph, so both places must agree. Capturing the pointer is enough, since it
    // refers to a string literal.
    for (const char* page : { "Effect", "Patch", "IR", "Editor", "News" })
        addStates (table, juce::String ("page") + page, 144, 144,
                   [page] (juce::Graphics& g, float w, float h, State s) { paintPage (g, w, h, page, s); });
    table.push_back ({ "navBackground", 196, 196, paintBackground });
    table.push_back ({ "navLogo", 234, 34, paintLogo });
    table.push_back ({ "connectionOnline", 60, 40, [] (auto& g, float w, float h) { paintConnection (g, w, h, true); } });
    table.push_back ({ "connectionOffline", 60, 40, [] (auto& g, float w, float h) { paintConnection (g, w, h, false); } });
}
