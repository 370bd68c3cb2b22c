#pragma once

#include "controller/core/StrumwellDeviceDelegate.h"

#include <juce_gui_basics/juce_gui_basics.h>

class SW;

// The firmware update's progress: a status line, a bar while the file goes to the device, and
// OK once the update has finished or failed. OK disconnects the device so it can restart.
class SWUpdaterProgressComponent : public juce::Component, public StrumwellDeviceDelegate, public juce::Button::Listener
{
public:
    // Listens to the process's controller.
    SWUpdaterProgressComponent();
    explicit SWUpdaterProgressComponent (SW& controller);
    ~SWUpdaterProgressComponent() override;

    // Puts the component into the program's modal dialog window, which owns it from then on.
    // Message thread only.
    static juce::DialogWindow* launch (SWUpdaterProgressComponent* component);

    // Any thread: the change is posted to the message thread.
    void firmwareUpdateProgress (int stage, float fraction) override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    const juce::String& getStatus() const { return status; }
    float getProgress() const { return progress; }
    juce::TextButton& getOkButton() { return okButton; }

    static constexpr float noBar = -1.0f;
    static constexpr float finished = 2.0f;

private:
    void applyProgress (int stage, float fraction);

    SW& controller;
    juce::TextButton okButton;
    juce::String status;
    float progress = noBar;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SWUpdaterProgressComponent)
};
