/*
 * Sets its own size, 535 by 350, which its window adopts.
 */
#include "app/panels/SettingsComponent.h"

SettingsComponent::SettingsComponent()
{
    setSize (535, 350);
}

void SettingsComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (28, 32, 38));
}
