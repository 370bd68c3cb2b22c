/*
 * Registers one picture, a ring crossed by a diagonal bar, with all measures taken from the
 * shorter side.
 */
#include "ClipboardPictures.h"

namespace
{
// A struck-through ring, drawn white: the strip uses it as a mask.
void paintMissingEffect (juce::Graphics& g, float w, float h)
{
    const float size = std::min (w, h) * 0.82f;
    const juce::Rectangle<float> ring ((w - size) / 2, (h - size) / 2, size, size);
    g.setColour (juce::Colours::white);
    // The stroke is centred on its ellipse, so shrinking by half the thickness (0.06 of 0.12)
    // keeps the outer edge on the ring's square.
    g.drawEllipse (ring.reduced (size * 0.06f), size * 0.12f);
    juce::Path bar;
    bar.addLineSegment ({ ring.getX() + size * 0.2f, ring.getBottom() - size * 0.2f, ring.getRight() - size * 0.2f,
                          ring.getY() + size * 0.2f },
                        size * 0.12f);
    g.fillPath (bar);
}
} // namespace

void appendClipboardPictures (std::vector<PictureRecipe>& table)
{
    table.push_back ({ "clipMissingEffect", 87, 91, paintMissingEffect });
}
