/*
 * Sets its own size, 700 by 400, which its window adopts.
 */
#include "app/panels/AboutComponent.h"

AboutComponent::AboutComponent()
{
    setSize (700, 400);
}

void AboutComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (28, 32, 38));
}
