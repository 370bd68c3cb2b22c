/*
 * Draws the mark on first use and hands out the same image afterwards.
 */
#include "library/clipboard/ClipboardPictures.h"

namespace ClipboardPictures
{
const juce::Image& missingEffect()
{
    static const juce::Image image = [] {
        juce::Image picture (juce::Image::ARGB, 87, 91, true);
        juce::Graphics g (picture);
        g.setColour (juce::Colours::white);
        // With its stroke of 9 the ring spans 3.5 to 83.5 across and 5.5 to 85.5 down, inside the
        // image.
        const juce::Rectangle<float> ring (8.0f, 10.0f, 71.0f, 71.0f);
        g.drawEllipse (ring, 9.0f);
        juce::Path bar;
        bar.addLineSegment ({ ring.getX() + 12.0f, ring.getBottom() - 12.0f, ring.getRight() - 12.0f, ring.getY() + 12.0f }, 9.0f);
        g.fillPath (bar);
        return picture;
    }();
    return image;
}
} // namespace ClipboardPictures
