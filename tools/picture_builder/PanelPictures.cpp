/*
 * Paints the check box and the About picture and appends their recipes to the caller's table. The
 * check box's two variants share a painter and differ in the outline colour and the tick. The
 * About picture is built from back to front: gradient, name, rule and subtitle, then a drawing of
 * the device, which paintDevice fits into the rectangle it is given.
 */
#include "PanelPictures.h"

namespace
{
const juce::Colour lightText (212, 236, 243);
const juce::Colour orange (246, 171, 109);

void paintCheckBox (juce::Graphics& g, float w, float h, bool ticked)
{
    // The inset of 0.09 of the width exceeds half of the 0.07 outline, so the stroke is not cut
    // off at the picture's edge.
    const auto box = juce::Rectangle<float> (w, h).reduced (w * 0.09f);
    g.setColour (juce::Colour (22, 25, 30));
    g.fillRoundedRectangle (box, w * 0.08f);
    g.setColour (ticked ? orange : juce::Colour (143, 159, 167));
    g.drawRoundedRectangle (box, w * 0.08f, w * 0.07f);
    if (ticked)
    {
        juce::Path tick;
        // At 32 by 32 the tick runs from (8.3, 16) down to (14.1, 22.4) and up to (24.3, 9.6).
        tick.startNewSubPath (w * 0.26f, h * 0.50f);
        tick.lineTo (w * 0.44f, h * 0.70f);
        tick.lineTo (w * 0.76f, h * 0.30f);
        g.strokePath (tick, juce::PathStrokeType (w * 0.12f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

// A floor unit seen from above: screen, knobs and foot switches.
void paintDevice (juce::Graphics& g, juce::Rectangle<float> body)
{
    // One unit is a hundredth of the body's width and is used in both directions, which keeps
    // knobs and switches round whatever the body's height. In the About picture the body is 532 by
    // 416, so a unit is 5.32 pixels and the height about 78 units.
    const float unit = body.getWidth() / 100.0f;
    g.setColour (juce::Colour (36, 42, 51));
    g.fillRoundedRectangle (body, unit * 4.0f);
    g.setColour (lightText.withAlpha (0.85f));
    g.drawRoundedRectangle (body, unit * 4.0f, unit * 0.9f);

    const juce::Rectangle<float> screen (body.getX() + unit * 8, body.getY() + unit * 8, unit * 36, unit * 18);
    g.setColour (juce::Colour (33, 145, 175));
    g.fillRoundedRectangle (screen, unit * 1.5f);
    g.setColour (lightText.withAlpha (0.7f));
    // The text lines shorten from 24 to 18 to 12 units.
    for (int i = 0; i < 3; ++i)
        g.fillRect (screen.getX() + unit * 3, screen.getY() + unit * (4.0f + 4.5f * (float) i), unit * (24.0f - 6.0f * (float) i), unit * 1.6f);

    for (int i = 0; i < 4; ++i)
    {
        // The knobs' centres lie at 56, 67, 78 and 89 units, level with the middle of the screen,
        // which spans 8 to 26.
        const float cx = body.getX() + unit * (56.0f + 11.0f * (float) i), cy = body.getY() + unit * 17.0f;
        g.setColour (juce::Colour (22, 25, 30));
        g.fillEllipse (cx - unit * 4, cy - unit * 4, unit * 8, unit * 8);
        g.setColour (lightText.withAlpha (0.8f));
        g.drawEllipse (cx - unit * 4, cy - unit * 4, unit * 8, unit * 8, unit * 0.6f);
        g.drawLine (cx, cy, cx + unit * 2.2f, cy - unit * 2.8f, unit * 0.8f);
    }

    for (int i = 0; i < 5; ++i)
    {
        // The switches are placed from the bottom edge, so a taller body widens the gap below the
        // screen and leaves this row intact.
        const float cx = body.getX() + unit * (14.0f + 18.0f * (float) i), cy = body.getBottom() - unit * 14.0f;
        g.setColour (juce::Colour (120, 130, 140));
        g.fillEllipse (cx - unit * 5, cy - unit * 5, unit * 10, unit * 10);
        g.setColour (juce::Colour (60, 68, 78));
        g.fillEllipse (cx - unit * 3, cy - unit * 3, unit * 6, unit * 6);
        // Only the middle switch's lamp is lit.
        g.setColour (i == 2 ? orange : juce::Colour (90, 40, 40));
        g.fillEllipse (cx - unit * 1, body.getBottom() - unit * 25.5f, unit * 2, unit * 2);
    }
}

void paintAbout (juce::Graphics& g, float w, float h)
{
    // The gradient's end point is shifted right by 0.3 of the width, which tilts the shading.
    g.setGradientFill (juce::ColourGradient (juce::Colour (44, 52, 63), 0.0f, 0.0f, juce::Colour (16, 18, 22), w * 0.3f, h, false));
    g.fillRect (0.0f, 0.0f, w, h);

    // The name across the top left; the lower left stays plain for the version texts.
    auto font = juce::Font ("Liberation Sans", h * 0.13f, juce::Font::bold);
    font.setExtraKerningFactor (0.06f);
    g.setFont (font);
    g.setColour (lightText);
    g.drawText ("STRUMWELL", juce::Rectangle<float> (w * 0.05f, h * 0.12f, w * 0.55f, h * 0.16f), juce::Justification::centredLeft, false);
    g.setColour (orange);
    g.fillRect (w * 0.05f, h * 0.31f, w * 0.2f, h * 0.012f);
    g.setFont (juce::Font ("Liberation Sans", h * 0.045f, juce::Font::plain));
    g.setColour (lightText.withAlpha (0.75f));
    g.drawText ("Editor and librarian", juce::Rectangle<float> (w * 0.05f, h * 0.34f, w * 0.5f, h * 0.07f), juce::Justification::centredLeft, false);

    paintDevice (g, { w * 0.56f, h * 0.18f, w * 0.38f, h * 0.52f });
}
} // namespace

void appendPanelPictures (std::vector<PictureRecipe>& table)
{
    table.push_back ({ "checkOff", 32, 32, [] (auto& g, float w, float h) { paintCheckBox (g, w, h, false); } });
    table.push_back ({ "checkOn", 32, 32, [] (auto& g, float w, float h) { paintCheckBox (g, w, h, true); } });
    table.push_back ({ "about", 1400, 800, paintAbout });
}
