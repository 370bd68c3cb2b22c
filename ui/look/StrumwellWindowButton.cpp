/*
 * Paints one of two stored paths, picked by the toggle state, into a centred square, with colour
 * and size showing whether the button is disabled, hovered or pressed.
 */
#include "ui/look/StrumwellWindowButton.h"

StrumwellWindowButton::StrumwellWindowButton (const juce::String& name, juce::Colour buttonColour, juce::Path normal,
                                              juce::Path toggled)
    : juce::Button (name), colour (buttonColour), normalShape (std::move (normal)), toggledShape (std::move (toggled))
{
}

void StrumwellWindowButton::paintButton (juce::Graphics& g, bool mouseOver, bool down)
{
    auto c = colour;
    if (! isEnabled())
        c = c.withAlpha (0.6f);
    else if (mouseOver)
        c = c.brighter (0.4f);

    // A 40 by 30 button gives r = 15 * 0.65 = 9.75 and a 17.55 square, or 9 and 16.2 while
    // pressed.
    const float r = (float) juce::jmin (getWidth(), getHeight()) / 2.0f * (down ? 0.6f : 0.65f);
    const auto box = juce::Rectangle<float> (1.8f * r, 1.8f * r).withCentre (getLocalBounds().toFloat().getCentre());
    const auto& shape = getToggleState() ? toggledShape : normalShape;
    g.setColour (c);
    g.fillPath (shape, shape.getTransformToScaleToFit (box, true));
}
