#pragma once

#include <juce_graphics/juce_graphics.h>

// Draws a JPEG picture of each model of the server's effect-module list at its jpegImage address
// (those on the fixture origin), so that the program shows a picture of the connected device.
class FixtureModelPictures
{
public:
    // Reads the list already copied into output. Returns an empty text on success, else what went wrong.
    static juce::String write (const juce::File& output);
    // A unit of that body colour with the name on its display, 510 x 174 times the scale, as JPEG.
    static juce::MemoryBlock draw (const juce::String& name, juce::Colour colour, float scale);
};
