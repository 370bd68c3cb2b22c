/*
 * Draws the load button, the restore badge and the favourite star as vector shapes and appends one
 * recipe for each finished picture to the caller's table. A recipe pairs a role name and a size
 * with a painter, so nothing is drawn while the table is being filled. The variants of one picture
 * share a painter and differ only in a colour or a flag bound by a small lambda.
 */
#include "EffectPictures.h"

#include <cmath>

namespace
{
const juce::Colour orange (246, 171, 109);
const juce::Colour cyan (0, 255, 255);

void paintLoadButton (juce::Graphics& g, float w, float h, juce::Colour fill)
{
    // The outline is centred on the body's edge, so half of its 2 pixels falls outside the body;
    // the inset keeps that half within the picture.
    const auto body = juce::Rectangle<float> (w, h).reduced (2.0f);
    g.setColour (fill);
    g.fillRoundedRectangle (body, h * 0.22f);
    g.setColour (fill.brighter (0.25f));
    g.drawRoundedRectangle (body, h * 0.22f, 2.0f);
}

// A circular arrow: the module can be brought back onto the device.
void paintRestoreBadge (juce::Graphics& g, float w, float h)
{
    const auto centre = juce::Point<float> (w / 2, h / 2);
    const float radius = w * 0.34f;
    g.setColour (juce::Colour (20, 24, 30).withAlpha (0.85f));
    g.fillEllipse (juce::Rectangle<float> (w, h).reduced (w * 0.04f));
    juce::Path arc;
    // JUCE counts these angles clockwise from the top, so the arc leaves a gap of 0.9 radians,
    // from 0.3 before the top to 0.6 after it.
    arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, 0.6f, juce::MathConstants<float>::twoPi - 0.3f, true);
    g.setColour (cyan);
    g.strokePath (arc, juce::PathStrokeType (w * 0.09f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    // The arrow head at the arc's end, pointing on round the circle.
    const float end = juce::MathConstants<float>::twoPi - 0.3f;
    const auto tip = centre.getPointOnCircumference (radius, end);
    juce::Path head;
    head.addTriangle (tip.x - w * 0.13f, tip.y - w * 0.02f, tip.x + w * 0.10f, tip.y - w * 0.10f, tip.x + w * 0.02f, tip.y + w * 0.14f);
    g.fillPath (head);
}

void paintFavourite (juce::Graphics& g, float w, float h, bool on)
{
    juce::Path star;
    // The upper point reaches 0.46 of the width, the two lower ones only about 0.37, so the centre
    // moves down a pixel to look balanced.
    star.addStar ({ w / 2, h / 2 + 1 }, 5, w * 0.19f, w * 0.46f, 0.0f);
    g.setColour (orange);
    if (on)
        g.fillPath (star);
    else
        g.strokePath (star, juce::PathStrokeType (w * 0.06f, juce::PathStrokeType::mitered));
}
} // namespace

void appendEffectPictures (std::vector<PictureRecipe>& table)
{
    table.push_back ({ "effectLoadNormal", 254, 46, [] (auto& g, float w, float h) { paintLoadButton (g, w, h, orange); } });
    table.push_back ({ "effectLoadOver", 254, 46, [] (auto& g, float w, float h) { paintLoadButton (g, w, h, orange.brighter (0.2f)); } });
    table.push_back ({ "effectLoadDown", 254, 46, [] (auto& g, float w, float h) { paintLoadButton (g, w, h, orange.darker (0.3f)); } });
    table.push_back ({ "effectLoadDisabled", 254, 46, [] (auto& g, float w, float h) { paintLoadButton (g, w, h, juce::Colour (96, 104, 112)); } });
    table.push_back ({ "effectDeletedBadge", 72, 72, paintRestoreBadge });
    table.push_back ({ "favoriteOff", 32, 32, [] (auto& g, float w, float h) { paintFavourite (g, w, h, false); } });
    table.push_back ({ "favoriteOn", 32, 32, [] (auto& g, float w, float h) { paintFavourite (g, w, h, true); } });
}
