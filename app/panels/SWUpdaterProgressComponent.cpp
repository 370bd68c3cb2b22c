#include "app/panels/SWUpdaterProgressComponent.h"

#include "app/widgets/SWDialogComponent.h"

SWUpdaterProgressComponent::SWUpdaterProgressComponent()
{
    setSize (352, 124);
}

void SWUpdaterProgressComponent::launch()
{
    SWDialogComponent::launch (this, TRANS ("Firmware Update"), getWidth(), getHeight());
}

void SWUpdaterProgressComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (28, 32, 38));
}
