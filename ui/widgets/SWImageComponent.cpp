/*
 * Keeps one picture and draws it fitted to the bounds; a new picture or colour only requests a
 * repaint.
 */
#include "ui/widgets/SWImageComponent.h"

SWImageComponent::SWImageComponent (const juce::String& name) : juce::Component (name) {}

void SWImageComponent::setImage (const juce::Image& newImage)
{
    if (newImage == image)
        return;
    image = newImage;
    repaint();
}

void SWImageComponent::paint (juce::Graphics& g)
{
    g.setOpacity (1.0f);
    const bool tinted = isColourSpecified (tintColourId);
    // The tint replaces the opaque brush, and the picture's alpha masks it.
    if (tinted)
        g.setColour (findColour (tintColourId));
    g.drawImage (image, getLocalBounds().toFloat(), placement, tinted);
}

void SWImageComponent::colourChanged()
{
    repaint();
}
