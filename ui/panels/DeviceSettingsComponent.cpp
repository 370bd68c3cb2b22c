/*
 * Shows the controller's tuner and USB audio settings and sends the user's changes back as
 * numbered parameters. The constructor fills the lists, copies the current values in silently and
 * then registers the panel as listener. After that, each widget callback turns the widget's state
 * into the controller's number and passes it to send(). List ids are shifted from the controller's
 * values, because JUCE keeps id 0 for "nothing selected". The flat list depends on the tuner type,
 * so a change of type can rebuild it.
 */
#include "ui/panels/DeviceSettingsComponent.h"

#include "ui/panels/PanelStyle.h"
#include "controller/core/SW.h"

namespace
{
// Calibration is held by the controller as an offset from this frequency, while the list uses the
// frequency itself as id: 440 Hz is id 440 and is sent as 5.
constexpr int lowestCalibration = 435;

void styleBox (juce::ComboBox& box)
{
    box.setEditableText (false);
    box.setJustificationType (juce::Justification::centredLeft);
    box.setColour (juce::ComboBox::backgroundColourId, PanelStyle::background);
    box.setColour (juce::ComboBox::textColourId, PanelStyle::text);
    box.setColour (juce::ComboBox::arrowColourId, PanelStyle::text);
}

void styleSlider (juce::Slider& slider, juce::Slider::SliderStyle style, double maximum)
{
    slider.setSliderStyle (style);
    // The step of 1 keeps slider values whole, so the cast to int before sending drops nothing.
    slider.setRange (0.0, maximum, 1.0);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setColour (juce::Slider::backgroundColourId, PanelStyle::background);
    slider.setColour (juce::Slider::thumbColourId, PanelStyle::text);
}
} // namespace

// The controller instance must exist before the panel is made, as it is dereferenced here and kept
// for the panel's lifetime.
DeviceSettingsComponent::DeviceSettingsComponent() : DeviceSettingsComponent (*SW::getInstance())
{
}

DeviceSettingsComponent::DeviceSettingsComponent (SW& sw) : controller (sw)
{
    // NEEDS_TRANS just marks a literal for translation; the lookup is the TRANS call in the loop,
    // made once, so the texts keep the language in force at construction.
    const std::pair<juce::Label*, const char*> headings[] = { { &tunerHeading, NEEDS_TRANS ("TUNER") },
                                                              { &usbAudioHeading, NEEDS_TRANS ("USB AUDIO") } };
    for (const auto& [label, text] : headings)
    {
        PanelStyle::heading (*label);
        label->setText (TRANS (text), juce::dontSendNotification);
    }
    const std::pair<juce::Label*, const char*> rows[] = {
        { &outputSoundLabel, NEEDS_TRANS ("OUTPUT SOUND") },       { &calibrationLabel, NEEDS_TRANS ("CALIBRATION") },
        { &typeLabel, NEEDS_TRANS ("TYPE") },                      { &flatLabel, NEEDS_TRANS ("FLAT") },
        { &monitorBalanceLabel, NEEDS_TRANS ("MONITOR BALANCE") }, { &recordingGainLabel, NEEDS_TRANS ("RECORDING GAIN") },
        { &loopbackLabel, NEEDS_TRANS ("LOOPBACK") },
    };
    for (const auto& [label, text] : rows)
    {
        PanelStyle::label (*label, 15.0f, juce::Justification::centredRight);
        label->setText (TRANS (text), juce::dontSendNotification);
    }
    const char* const balanceTexts[] = { NEEDS_TRANS ("DIRECT"), NEEDS_TRANS ("50"), NEEDS_TRANS ("DAW") };
    const char* const gainTexts[] = { NEEDS_TRANS ("-6 dB"), NEEDS_TRANS ("0 dB"), NEEDS_TRANS ("+6 dB") };
    for (size_t i = 0; i < 3; ++i)
    {
        PanelStyle::label (balanceScale[i], 13.0f, juce::Justification::centred);
        balanceScale[i].setText (TRANS (balanceTexts[i]), juce::dontSendNotification);
        PanelStyle::label (gainScale[i], 13.0f, juce::Justification::centred);
        gainScale[i].setText (TRANS (gainTexts[i]), juce::dontSendNotification);
    }

    bypassButton.setButtonText (TRANS ("Bypass"));
    muteButton.setButtonText (TRANS ("Mute"));
    for (auto* button : { &bypassButton, &muteButton })
    {
        PanelStyle::toggle (*button);
        // Sharing a non-zero group id makes JUCE switch one button off when the other goes on.
        button->setRadioGroupId (1234, juce::dontSendNotification);
    }

    for (int hz = lowestCalibration; hz <= 445; ++hz)
        calibrationBox.addItem (juce::String (hz) + " Hz", hz);
    // The device kind decides which types exist, and the selection further down must test it the
    // same way.
    if (controller.isBassDevice() != 0)
    {
        typeBox.addItem (TRANS ("CHROMATIC"), 1);
        typeBox.addItem (TRANS ("BASS"), 2);
    }
    else
    {
        // The order is the controller's numbering: position i has id i + 1 and is sent as i, so
        // OPEN A is id 3 and goes out as 2. Inserting or moving an entry changes what is sent.
        const char* const types[] = { NEEDS_TRANS ("CHROMATIC"), NEEDS_TRANS ("GUITAR"), NEEDS_TRANS ("OPEN A"), NEEDS_TRANS ("OPEN D"), NEEDS_TRANS ("OPEN E"), NEEDS_TRANS ("OPEN G"), NEEDS_TRANS ("DADGAD") };
        for (int i = 0; i < 7; ++i)
            typeBox.addItem (TRANS (types[i]), i + 1);
    }
    for (auto* box : { &calibrationBox, &typeBox, &flatBox })
        styleBox (*box);
    styleSlider (monitorBalanceSlider, juce::Slider::LinearHorizontal, 100.0);
    // The value runs from 0 to 12 under labels reading -6 dB to +6 dB, so the middle label stands
    // at 6. The number sent is the slider's, not the decibels.
    styleSlider (recordingGainSlider, juce::Slider::LinearBar, 12.0);
    PanelStyle::checkBox (loopbackCheck);

    // The controller's values as they are now, nothing sent. A value outside a list leaves its
    // box empty.
    (controller.getOutputSound() == 1 ? muteButton : bypassButton).setToggleState (true, juce::dontSendNotification);
    calibrationBox.setSelectedId (lowestCalibration + controller.getTunerCalibration(), juce::dontSendNotification);
    const int tunerType = controller.getTunerType();
    // Any non-zero type counts as BASS here, since the list has just two entries: a stored type of
    // 4 selects id 2.
    if (controller.isBassDevice() != 0)
        typeBox.setSelectedId (tunerType != 0 ? 2 : 1, juce::dontSendNotification);
    else
        typeBox.setSelectedId (tunerType + 1, juce::dontSendNotification);
    // The list must be filled before the flat is selected, because filling it clears the box and
    // selects the first entry. A stored flat of 2 then picks id 3, "b x2".
    fillFlatList (tunerType == 0);
    flatBox.setSelectedId (controller.getTunerFlat() + 1, juce::dontSendNotification);
    monitorBalanceSlider.setValue (controller.getMonitorBalance(), juce::dontSendNotification);
    recordingGainSlider.setValue (controller.getRecordingGain(), juce::dontSendNotification);
    loopbackCheck.setToggleState (controller.getUsbLoopback() != 0, juce::dontSendNotification);

    // Listeners are added after the initial values are in place, so the callbacks start with the
    // user's changes.
    for (auto* box : { &calibrationBox, &typeBox, &flatBox })
        box->addListener (this);
    for (auto* slider : { &monitorBalanceSlider, &recordingGainSlider })
        slider->addListener (this);
    for (juce::Button* button : { (juce::Button*) &bypassButton, (juce::Button*) &muteButton, (juce::Button*) &loopbackCheck })
        button->addListener (this);

    for (juce::Component* child : std::initializer_list<juce::Component*> {
             &tunerHeading, &typeLabel, &flatLabel, &calibrationLabel, &outputSoundLabel, &bypassButton, &muteButton,
             &calibrationBox, &typeBox, &flatBox, &usbAudioHeading, &monitorBalanceLabel, &balanceScale[0],
             &balanceScale[1], &balanceScale[2], &recordingGainLabel, &gainScale[0], &gainScale[1], &gainScale[2],
             &loopbackLabel, &monitorBalanceSlider, &recordingGainSlider, &loopbackCheck })
        addAndMakeVisible (child);
    // Comes last because it triggers resized(), which positions the children.
    setSize (535, 475);
}

// The body runs while the member widgets still exist, so the panel can be taken off their listener
// lists before they are destroyed.
DeviceSettingsComponent::~DeviceSettingsComponent()
{
    for (auto* box : { &calibrationBox, &typeBox, &flatBox })
        box->removeListener (this);
    for (auto* slider : { &monitorBalanceSlider, &recordingGainSlider })
        slider->removeListener (this);
    for (juce::Button* button : { (juce::Button*) &bypassButton, (juce::Button*) &muteButton, (juce::Button*) &loopbackCheck })
        button->removeListener (this);
}

void DeviceSettingsComponent::fillFlatList (bool chromatic)
{
    flatBox.clear (juce::dontSendNotification);
    // The chromatic type gets a single placeholder entry; the others get "b x0" to "b x3" with ids
    // 1 to 4. Id 1 means a flat of 0 in both lists.
    if (chromatic)
        flatBox.addItem ("----", 1);
    else
        for (int i = 0; i < 4; ++i)
            flatBox.addItem ("b x" + juce::String (i), i + 1);
    // The selection is silent, so refilling the list does not call comboBoxChanged().
    flatBox.setSelectedId (1, juce::dontSendNotification);
}

// The callbacks all send through here. The type must fit in eight bits and the value should not be
// negative, since both are cast to unsigned types.
void DeviceSettingsComponent::send (int type, int value)
{
    controller.SetGlobalParam ((uint8_t) type, (unsigned) value);
}

void DeviceSettingsComponent::comboBoxChanged (juce::ComboBox* box)
{
    // Id 0 means that no entry is selected. Without this return, the calibration box would send 0
    // - 435 = -435, which becomes a huge unsigned number.
    const int id = box->getSelectedId();
    if (id == 0)
        return;
    if (box == &calibrationBox)
        send (12, id - lowestCalibration);
    else if (box == &typeBox)
    {
        send (13, id - 1);
        const bool chromatic = id == 1;
        // The refill is skipped when the list is already of the right kind, which keeps the flat
        // the user chose.
        if (chromatic != flatListIsChromatic())
            fillFlatList (chromatic);
    }
    else if (box == &flatBox)
        send (14, id - 1);
}

// Bypass and Mute share parameter 16 and send their number on being switched on. Loopback is
// outside their group, so it sends both its on and off states.
void DeviceSettingsComponent::buttonClicked (juce::Button* button)
{
    // The radio group's switching the other button off sends nothing.
    if (button == &bypassButton && bypassButton.getToggleState())
        send (16, 0);
    else if (button == &muteButton && muteButton.getToggleState())
        send (16, 1);
    else if (button == &loopbackCheck)
        send (19, loopbackCheck.getToggleState() ? 1 : 0);
}

void DeviceSettingsComponent::sliderValueChanged (juce::Slider* slider)
{
    // Every slider except the monitor balance is sent as 18, so a further slider registered with
    // this listener needs a case of its own.
    send (slider == &monitorBalanceSlider ? 17 : 18, (int) slider->getValue());
}

// Sends the value at release once more, even if the last change during the drag has already sent
// it.
void DeviceSettingsComponent::sliderDragEnded (juce::Slider* slider)
{
    sliderValueChanged (slider);
}

void DeviceSettingsComponent::paint (juce::Graphics& g)
{
    g.fillAll (PanelStyle::background);
}

void DeviceSettingsComponent::resized()
{
    // Positions are fixed for the 535 by 475 size set in the constructor and do not follow a
    // resize.
    tunerHeading.setBounds (44, 35, 200, 20);
    outputSoundLabel.setBounds (78, 80, 120, 20);
    bypassButton.setBounds (218, 78, 160, 22);
    muteButton.setBounds (338, 78, 160, 22);
    calibrationLabel.setBounds (78, 125, 120, 20);
    calibrationBox.setBounds (218, 125, 140, 24);
    typeLabel.setBounds (78, 170, 120, 20);
    typeBox.setBounds (218, 170, 140, 24);
    flatLabel.setBounds (78, 215, 120, 20);
    flatBox.setBounds (218, 215, 140, 24);
    usbAudioHeading.setBounds (44, 255, 200, 20);
    monitorBalanceLabel.setBounds (64, 300, 134, 18);
    monitorBalanceSlider.setBounds (218, 298, 180, 24);
    // The three scale labels are 70 + 40 + 70 = 180 wide, the slider's width, so the middle one is
    // centred at 308 like the slider. The gain row below uses the same split.
    balanceScale[0].setBounds (218, 325, 70, 16);
    balanceScale[1].setBounds (288, 325, 40, 16);
    balanceScale[2].setBounds (328, 325, 70, 16);
    recordingGainLabel.setBounds (64, 355, 134, 18);
    recordingGainSlider.setBounds (218, 353, 180, 24);
    gainScale[0].setBounds (218, 380, 70, 16);
    gainScale[1].setBounds (288, 380, 40, 16);
    gainScale[2].setBounds (328, 380, 70, 16);
    loopbackLabel.setBounds (64, 410, 134, 18);
    loopbackCheck.setBounds (218, 410, 18, 18);
}
