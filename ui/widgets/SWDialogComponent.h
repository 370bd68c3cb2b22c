#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The message box: a dark panel with the message centred line by line and an optional OK button
// (a Cancel button exists but no opener shows it). launch() puts any content into the program's
// asynchronous modal dialog window.
class SWDialogComponent : public juce::Component, public juce::Button::Listener
{
public:
    SWDialogComponent (const juce::String& message, bool showOk, bool showCancel);

    // Takes ownership of the content; returns once the window is up, not when it closes.
    // Message thread only. Returns the window (owned by the desktop until it closes).
    static juce::DialogWindow* launch (juce::Component* content, const juce::String& title, int width, int height);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    juce::TextButton& getOkButton() { return okButton; }
    juce::TextButton& getCancelButton() { return cancelButton; }
    const juce::String& getMessage() const { return message; }
    void setMessage (const juce::String& text);

private:
    juce::TextButton okButton, cancelButton;
    juce::String message;
};
