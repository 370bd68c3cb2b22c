/*
 * Declares a button that paints its caption with a stored justification and repaints when its
 * colours change.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A text-only button: no background, no frame.
class SWTransparentButton : public juce::Button
{
public:
    SWTransparentButton();

    // Shows from the next paint on.
    void setJustification (juce::Justification j) { justification = j; }
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    void colourChanged() override;

private:
    juce::Justification justification { juce::Justification::centred };
};
