#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace strumwell::test
{
// Paints into an opaque image of a known background, for probing pixels at given coordinates.
inline juce::Image paintInto (int width, int height, const std::function<void (juce::Graphics&)>& painter,
                              juce::Colour background = juce::Colours::black)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (background);
    painter (g);
    return image;
}

inline juce::Image paintComponent (juce::Component& component, juce::Colour background = juce::Colours::black)
{
    return paintInto (component.getWidth(), component.getHeight(),
                      [&] (juce::Graphics& g) { component.paintEntireComponent (g, false); }, background);
}

// How many pixels of the area differ from the colour.
inline int inkIn (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
{
    int count = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y) != background)
                ++count;
    return count;
}
} // namespace strumwell::test
