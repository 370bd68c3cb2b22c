#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A title-bar button drawn as a filled shape in its colour; no background.
class StrumwellWindowButton : public juce::Button
{
public:
    StrumwellWindowButton (const juce::String& name, juce::Colour colour, juce::Path normalShape, juce::Path toggledShape);

    void paintButton (juce::Graphics& g, bool mouseOver, bool down) override;

private:
    juce::Colour colour;
    juce::Path normalShape, toggledShape;
};
