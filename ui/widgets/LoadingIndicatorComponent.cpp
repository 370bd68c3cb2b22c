/*
 * Animates an arc with a timer tied to the component's visibility: a tick advances the angle and
 * asks for a repaint, and paint() draws the arc from there.
 */
#include "ui/widgets/LoadingIndicatorComponent.h"

LoadingIndicatorComponent::LoadingIndicatorComponent() = default;

void LoadingIndicatorComponent::paint (juce::Graphics& g)
{
    juce::Path arc;
    const auto centre = getLocalBounds().toFloat().getCentre();
    // The 10 px inset makes room for the 8 px stroke: at width 50 the radius is 20 and the stroke
    // reaches 24, 1 px inside the edge.
    arc.addCentredArc (centre.x, centre.y, (float) (getWidth() - 10) / 2.0f, (float) (getHeight() - 10) / 2.0f, 0.0f,
                       angle, angle + 0.1f, true);
    g.setColour (juce::Colour (0xFF808080));
    g.strokePath (arc, juce::PathStrokeType (8.0f));
}

void LoadingIndicatorComponent::visibilityChanged()
{
    if (isVisible())
    {
        if (! isTimerRunning())
            startTimer (25);
    }
    else
    {
        stopTimer();
    }
}

void LoadingIndicatorComponent::timerCallback()
{
    angle += 0.1f;
    repaint();
}
