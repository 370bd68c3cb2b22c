/*
 * Draws the caption alone, its colour chosen by hover, toggle and enabled state.
 */
#include "ui/widgets/SWTransparentButton.h"

#include "ui/look/AppFont.h"

SWTransparentButton::SWTransparentButton() : juce::Button ({}) {}

void SWTransparentButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const int w = getWidth(), h = getHeight();
    if (w <= 8)
        return;
    // Height 20 gives size 18; below 14 the minimum of 12 holds.
    g.setFont (getAppFont (juce::Font::bold, juce::jmax (0.9f * (float) h, 12.0f)));
    const auto id = (highlighted || getToggleState()) ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId;
    g.setColour (findColour (id).withMultipliedAlpha (isEnabled() ? 1.0f : 0.5f));
    // Height 10 gives inset 3, leaving 4 for the text; from 14 up the inset stays 4.
    const int inset = juce::jmin (4, (int) ((float) h * 0.3f));
    g.drawFittedText (getButtonText(), 4, inset, w - 8, h - 2 * inset, justification, 2);
}

void SWTransparentButton::colourChanged()
{
    repaint();
}
