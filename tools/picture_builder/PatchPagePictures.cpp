#include "PatchPagePictures.h"

namespace
{
const juce::Colour grey (169, 169, 169);

void paintDiamond (juce::Graphics& g, float w, float h)
{
    juce::Path diamond;
    diamond.startNewSubPath (w / 2, h * 0.06f);
    diamond.lineTo (w * 0.94f, h / 2);
    diamond.lineTo (w / 2, h * 0.94f);
    diamond.lineTo (w * 0.06f, h / 2);
    diamond.closeSubPath();
    g.setColour (juce::Colour (246, 171, 109));
    g.fillPath (diamond);
}

// A bent arrow: a bar from (x0, y0) to the corner (x1, y0... or x0, y1) and on to the head at
// the end point, the head pointing along the last leg.
void paintBentArrow (juce::Graphics& g, juce::Point<float> start, juce::Point<float> corner, juce::Point<float> end,
                     float thickness)
{
    juce::Path bar;
    bar.startNewSubPath (start);
    bar.lineTo (corner);
    const auto direction = (end - corner) / end.getDistanceFrom (corner);
    const float headLength = thickness * 2.2f;
    bar.lineTo (end - direction * headLength);
    g.setColour (grey);
    g.strokePath (bar, juce::PathStrokeType (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    juce::Path head;
    head.addArrow ({ end - direction * (headLength + 1.0f), end }, 0.0f, thickness * 3.0f, headLength);
    g.fillPath (head);
}

// Down on the left, then right (backupArrowLeft); mirrored: down on the right, then left.
void paintDownThenAcross (juce::Graphics& g, float w, float h, bool mirrored)
{
    const float t = h * 0.14f;
    const float x = mirrored ? w - t : t;
    paintBentArrow (g, { x, 0.0f }, { x, h - t * 1.5f }, { mirrored ? 0.0f : w, h - t * 1.5f }, t);
}

// From the left, then up (backupArrowRight); mirrored: from the right, then up.
void paintAcrossThenUp (juce::Graphics& g, float w, float h, bool mirrored)
{
    const float t = h * 0.16f;
    const float x = mirrored ? w * 0.3f : w * 0.7f;
    const float y = h - t;
    paintBentArrow (g, { mirrored ? w : 0.0f, y }, { x, y }, { x, 0.0f }, t);
}
} // namespace

void appendPatchPagePictures (std::vector<PictureRecipe>& table)
{
    table.push_back ({ "missingEffects", 32, 32, paintDiamond });
    table.push_back ({ "backupArrowLeft", 38, 36, [] (auto& g, float w, float h) { paintDownThenAcross (g, w, h, false); } });
    table.push_back ({ "backupArrowRight", 40, 32, [] (auto& g, float w, float h) { paintAcrossThenUp (g, w, h, false); } });
    table.push_back ({ "restoreArrowLeft", 40, 32, [] (auto& g, float w, float h) { paintAcrossThenUp (g, w, h, true); } });
    table.push_back ({ "restoreArrowRight", 38, 36, [] (auto& g, float w, float h) { paintDownThenAcross (g, w, h, true); } });
}
