#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The firmware updater's progress dialog (stand-in of its final size until its content is built).
class SWUpdaterProgressComponent : public juce::Component
{
public:
    SWUpdaterProgressComponent();

    // Puts this component into a modal dialog window, which owns it from then on.
    void launch();
    void paint (juce::Graphics& g) override;
};
