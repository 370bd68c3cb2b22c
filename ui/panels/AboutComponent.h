#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class SW;

// The About panel: the About picture with the program's version, the connected device's model
// and firmware and the copyright line. The texts are built once, when the panel is made.
class AboutComponent : public juce::Component, public juce::Button::Listener
{
public:
    // The process's controller and the running program's version.
    AboutComponent();
    AboutComponent (const SW& controller, const juce::String& applicationVersion);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button*) override {}

    // The copyright line: fixed, not translated.
    static const char* const copyright;

    juce::Label appVersionLabel, deviceModelLabel, firmwareVersionLabel, copyrightLabel;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutComponent)
};
