#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The About panel (stand-in of its final size until its content is built).
class AboutComponent : public juce::Component
{
public:
    AboutComponent();

    void paint (juce::Graphics& g) override;
};
