/*
 * Builds the About texts from the controller and the running application, then lays them over a
 * stretched picture. The default constructor finds both sources and delegates to the second one,
 * which takes them as arguments and does the work. Each text passes through filled(), which
 * translates a template and puts the value in. The labels hold the finished strings, so painting
 * and layout do not ask the controller again.
 */
#include "ui/panels/AboutComponent.h"

#include "ui/look/AppFont.h"
#include "ui/pictures/Pictures.h"
#include "controller/core/SW.h"

namespace
{
constexpr uint32_t emulatingDeviceId = 0x6E001000;

juce::String runningVersion()
{
    // There is no instance when no JUCE application object is running; the version is then empty
    // and the label ends after its colon.
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        return app->getApplicationVersion();
    return {};
}

// Translated first, then filled in: the table's keys hold the placeholder.
juce::String filled (const char* templateText, const juce::String& value)
{
    // TRANS returns the key itself when no translation exists, so the placeholder is still there
    // to fill. A translation must keep {version} unchanged or the value is lost.
    return TRANS (templateText).replace ("{version}", value);
}
} // namespace

const char* const AboutComponent::copyright = "Copyright (C) VEXO. Licence: GNU GPL, version 3 or later.";

AboutComponent::AboutComponent() : AboutComponent (*SW::getInstance(), runningVersion())
{
}

AboutComponent::AboutComponent (const SW& controller, const juce::String& applicationVersion)
{
    // This one id shows a fixed model name in place of the name the controller reports.
    const auto model = controller.getDeviceId() == emulatingDeviceId ? std::string ("TRX-5") : controller.getModelName();
    appVersionLabel.setText (filled (NEEDS_TRANS ("Application Version: {version}"), applicationVersion), juce::dontSendNotification);
    deviceModelLabel.setText (filled (NEEDS_TRANS ("Device Model: {version}"), juce::String::fromUTF8 (model.c_str())), juce::dontSendNotification);
    firmwareVersionLabel.setText (filled (NEEDS_TRANS ("Firmware Version: {version}"),
                                          juce::String::fromUTF8 (controller.getFirmwareVersion().c_str())),
                                  juce::dontSendNotification);
    copyrightLabel.setText (copyright, juce::dontSendNotification);
    for (auto* label : { &appVersionLabel, &deviceModelLabel, &firmwareVersionLabel, &copyrightLabel })
    {
        label->setFont (getAppFont (juce::Font::plain, 14.0f));
        label->setColour (juce::Label::textColourId, juce::Colours::white);
        label->setEditable (false);
        addAndMakeVisible (label);
    }
    // Setting the size calls resized(), which places the labels.
    setSize (700, 400);
}

void AboutComponent::paint (juce::Graphics& g)
{
    // The picture's own dark foot under anything the window adds below it.
    g.fillAll (juce::Colour (16, 18, 22));
    const auto picture = Pictures::get ("about");
    g.drawImage (picture, 0, 0, 700, 400, 0, 0, picture.getWidth(), picture.getHeight());
}

void AboutComponent::resized()
{
    const int h = getHeight();
    appVersionLabel.setBounds (152, h - 140, 200, 16);
    deviceModelLabel.setBounds (152, h - 120, 200, 16);
    firmwareVersionLabel.setBounds (152, h - 100, 200, 16);
    copyrightLabel.setBounds (16, h - 32, 400, 16);
}
