#pragma once

#include "ui/widgets/SWImageButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class SW;

// The Device Settings panel: the device's tuner and USB audio settings as the controller holds
// them when the panel is made. Every change goes to the device at once; there is nothing to
// confirm or cancel.
class DeviceSettingsComponent : public juce::Component,
                                public juce::ComboBox::Listener,
                                public juce::Slider::Listener,
                                public juce::Button::Listener,
                                public juce::TextEditor::Listener
{
public:
    // The process's controller.
    DeviceSettingsComponent();
    explicit DeviceSettingsComponent (SW& controller);
    ~DeviceSettingsComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void comboBoxChanged (juce::ComboBox* box) override;
    void buttonClicked (juce::Button* button) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;

    void textEditorTextChanged (juce::TextEditor&) override {}
    void textEditorReturnKeyPressed (juce::TextEditor&) override {}
    void textEditorEscapeKeyPressed (juce::TextEditor&) override {}
    void textEditorFocusLost (juce::TextEditor&) override {}

    juce::Label tunerHeading, typeLabel, flatLabel, calibrationLabel, outputSoundLabel;
    juce::ToggleButton bypassButton, muteButton;
    juce::ComboBox calibrationBox { "Calibration Dropdown" }, typeBox { "Type Dropdown" }, flatBox { "Flat Dropdown" };
    juce::Label usbAudioHeading, monitorBalanceLabel;
    std::array<juce::Label, 3> balanceScale;
    juce::Label recordingGainLabel;
    std::array<juce::Label, 3> gainScale;
    juce::Label loopbackLabel;
    juce::Slider monitorBalanceSlider, recordingGainSlider;
    SWImageButton loopbackCheck;

private:
    // "----" alone for the chromatic tuner, "b x0" to "b x3" otherwise; the first item selected.
    void fillFlatList (bool chromatic);
    bool flatListIsChromatic() const { return flatBox.getNumItems() == 1; }
    void send (int type, int value);

    SW& controller;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceSettingsComponent)
};
