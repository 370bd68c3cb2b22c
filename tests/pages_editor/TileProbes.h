#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>

namespace strumwell::test
{
// Pixels of the area (in the tile's design units, scaled by s) within a small distance of the colour.
inline int pixelsNear (const juce::Image& image, juce::Rectangle<float> designArea, float s, juce::Colour colour,
                       int tolerance = 40)
{
    const auto area = juce::Rectangle<float> (designArea.getX() * s, designArea.getY() * s, designArea.getWidth() * s,
                                              designArea.getHeight() * s)
                          .toNearestInt()
                          .getIntersection (image.getBounds());
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            if (std::abs (p.getRed() - colour.getRed()) + std::abs (p.getGreen() - colour.getGreen())
                    + std::abs (p.getBlue() - colour.getBlue())
                <= tolerance)
                ++count;
        }
    return count;
}
} // namespace strumwell::test
