#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// One picture, centred and fitted; with tintColourId set, drawn as a silhouette in that colour.
class SWImageComponent : public juce::Component, public juce::SettableTooltipClient
{
public:
    enum ColourIds
    {
        tintColourId = 0x1004000
    };

    explicit SWImageComponent (const juce::String& name = {});

    // Repaints only for another pixel buffer; the picture already shown changes nothing.
    void setImage (const juce::Image& newImage);
    const juce::Image& getImage() const { return image; }

    void paint (juce::Graphics& g) override;
    void colourChanged() override;

private:
    juce::Image image;
    const juce::RectanglePlacement placement { juce::RectanglePlacement::centred };
};
