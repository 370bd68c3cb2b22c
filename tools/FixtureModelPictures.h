#pragma once

#include <juce_core/juce_core.h>

// Draws a JPEG picture of each model of the server's effect-module list at its jpegImage address
// (those on the fixture origin), so that the program shows a picture of the connected device.
class FixtureModelPictures
{
public:
    // Reads the list already copied into output. Returns an empty text on success, else what went wrong.
    static juce::String write (const juce::File& output);
};
