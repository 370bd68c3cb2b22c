/*
 * Sets its own size, 535 by 475, which its window adopts.
 */
#include "app/panels/DeviceSettingsComponent.h"

DeviceSettingsComponent::DeviceSettingsComponent()
{
    setSize (535, 475);
}

void DeviceSettingsComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (28, 32, 38));
}
