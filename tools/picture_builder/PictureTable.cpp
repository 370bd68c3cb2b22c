/*
 * Builds the list of pictures once, on the first call to pictureTable(), and hands out a reference
 * to it afterwards. The general pictures painted here come first, then the append functions of the
 * other picture groups add theirs in a fixed order. A recipe is inert until someone calls its
 * paint function with a graphics context and a size. The painters here keep no state and derive
 * their shapes from that size, so one painter can serve several recipes.
 */
#include "PictureTable.h"

#include "NavBarPictures.h"
#include "SaveDialogPictures.h"
#include "PanelPictures.h"
#include "IRPictures.h"
#include "PedalPictures.h"
#include "PatchPagePictures.h"
#include "ClipboardPictures.h"
#include "ChainStripPictures.h"
#include "EffectPictures.h"
#include "EditorPagePictures.h"

#include <cmath>

namespace
{
const juce::Colour lightText (212, 236, 243);
const juce::Colour orange (246, 171, 109);

// The centre sits 1 px below the middle because a five-pointed star reaches further up than down.
// At 32 px the outer radius is 14.7, so the star spans about y 2.3 to 28.9.
void paintStar (juce::Graphics& g, float w, float h)
{
    juce::Path star;
    star.addStar ({ w / 2, h / 2 + 1 }, 5, w * 0.19f, w * 0.46f, 0.0f);
    g.setColour (orange);
    g.fillPath (star);
}

void paintTickBox (juce::Graphics& g, float w, float h, bool on)
{
    // The outline is stroked centred on the box's edge, so 1.25 px of it falls outside; the 3 px
    // inset keeps that part inside the picture.
    const auto box = juce::Rectangle<float> (w, h).reduced (3.0f);
    g.setColour (juce::Colour (40, 47, 57));
    g.fillRoundedRectangle (box, 4.0f);
    g.setColour (juce::Colour (143, 159, 167));
    g.drawRoundedRectangle (box, 4.0f, 2.5f);
    if (on)
    {
        juce::Path tick;
        tick.startNewSubPath (w * 0.25f, h * 0.52f);
        tick.lineTo (w * 0.43f, h * 0.70f);
        tick.lineTo (w * 0.76f, h * 0.30f);
        g.setColour (orange);
        g.strokePath (tick, juce::PathStrokeType (w * 0.11f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

// Paints the body first and the scale around it. At 108 px the body's radius is 45.4 and the marks
// end at radius 53, one pixel inside the picture's edge.
void paintKnob (juce::Graphics& g, float w, float h, bool symmetric)
{
    const auto body = juce::Rectangle<float> (w, h).reduced (w * 0.08f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (78, 88, 100), body.getCentreX(), body.getY(),
                                             juce::Colour (30, 34, 40), body.getCentreX(), body.getBottom(), false));
    g.fillEllipse (body);
    g.setColour (juce::Colour (18, 20, 24));
    g.drawEllipse (body, w * 0.03f);
    // Scale marks: the symmetric knob marks its centre position.
    g.setColour (lightText.withAlpha (0.6f));
    const auto centre = body.getCentre();
    const float outer = w * 0.5f - 1.0f;
    for (int i = 0; i <= 10; ++i)
    {
        // Angles run clockwise from straight up. The eleven marks go from 1.2 pi (lower left) to
        // 2.8 pi (lower right), leaving a gap at the bottom; i = 5 gives 2 pi, the top.
        const float angle = juce::MathConstants<float>::pi * (1.2f + 1.6f * (float) i / 10.0f);
        // At 108 px an ordinary mark starts at radius 47.6, outside the body, while the longer
        // centre mark starts at 43.3 and so overlaps the body's rim. Marks must therefore be drawn
        // after the body.
        const float inner = outer - ((symmetric && i == 5) ? w * 0.09f : w * 0.05f);
        g.drawLine (centre.x + inner * std::sin (angle), centre.y - inner * std::cos (angle),
                    centre.x + outer * std::sin (angle), centre.y - outer * std::cos (angle), w * 0.015f);
    }
}

// Stroke widths and radii are fractions of the size as well, since this painter serves both the
// 198 px and the 32 px picture: the outline is about 11.9 px wide in one and 1.9 px in the other.
void paintWarning (juce::Graphics& g, float w, float h)
{
    juce::Path triangle;
    triangle.addTriangle (w / 2, h * 0.08f, w * 0.04f, h * 0.9f, w * 0.96f, h * 0.9f);
    g.setColour (juce::Colour (166, 166, 166));
    g.strokePath (triangle, juce::PathStrokeType (w * 0.06f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.fillRoundedRectangle (w * 0.46f, h * 0.33f, w * 0.08f, h * 0.32f, w * 0.04f);
    g.fillEllipse (w * 0.455f, h * 0.71f, w * 0.09f, w * 0.09f);
}
} // namespace

const std::vector<PictureRecipe>& pictureTable()
{
    // A function-local static is initialised once, even if several threads make the first call
    // together, and the returned reference stays valid until the program's static objects are
    // destroyed.
    static const std::vector<PictureRecipe> table = [] {
        std::vector<PictureRecipe> all {
        { "star", 32, 32, paintStar },
        { "tickOn", 32, 32, [] (auto& g, float w, float h) { paintTickBox (g, w, h, true); } },
        { "tickOff", 32, 32, [] (auto& g, float w, float h) { paintTickBox (g, w, h, false); } },
        { "knobSymmetric", 108, 108, [] (auto& g, float w, float h) { paintKnob (g, w, h, true); } },
        { "knob", 108, 108, [] (auto& g, float w, float h) { paintKnob (g, w, h, false); } },
        { "warning", 198, 198, paintWarning },
        { "warningMark", 32, 32, paintWarning },
    };
        appendNavBarPictures (all);
        appendSaveDialogPictures (all);
        appendPanelPictures (all);
        appendIRPictures (all);
        appendPedalPictures (all);
        appendPatchPagePictures (all);
        appendClipboardPictures (all);
        appendChainStripPictures (all);
        appendEffectPictures (all);
        appendEditorPagePictures (all);
        return all;
    }();
    return table;
}
