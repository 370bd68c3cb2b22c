#include "app/panels/SWUpdaterProgressComponent.h"

#include "app/look/AppFont.h"
#include "app/panels/PanelStyle.h"
#include "app/widgets/SWDialogComponent.h"
#include "controller/core/SW.h"

SWUpdaterProgressComponent::SWUpdaterProgressComponent() : SWUpdaterProgressComponent (*SW::getInstance())
{
}

SWUpdaterProgressComponent::SWUpdaterProgressComponent (SW& sw) : controller (sw), status (TRANS ("Downloading..."))
{
    okButton.setButtonText (TRANS ("OK"));
    addChildComponent (okButton);
    okButton.addListener (this);
    setSize (352, 124);
    controller.addListener (this);
}

SWUpdaterProgressComponent::~SWUpdaterProgressComponent()
{
    // First: once removed, no call to this component is running or will start.
    controller.removeListener (this);
    okButton.removeListener (this);
}

juce::DialogWindow* SWUpdaterProgressComponent::launch (SWUpdaterProgressComponent* component)
{
    return SWDialogComponent::launch (component, TRANS ("Firmware Updater"), 352, 124);
}

void SWUpdaterProgressComponent::firmwareUpdateProgress (int stage, float fraction)
{
    juce::Component::SafePointer<SWUpdaterProgressComponent> self (this);
    juce::MessageManager::callAsync ([self, stage, fraction] {
        if (self != nullptr)
            self->applyProgress (stage, fraction);
    });
}

void SWUpdaterProgressComponent::applyProgress (int stage, float fraction)
{
    // Stages come from several threads: a late transfer notice must not reopen a finished update.
    if (progress == finished)
        return;
    switch (stage)
    {
        case 1:
            status = TRANS ("Updating...");
            // The write's last fraction is a little above 1: the bar stops at 90 % until the end.
            progress = juce::jlimit (0.0f, 1.0f, fraction) * 0.9f;
            break;
        case 2:
            status = TRANS ("Complete! Please restart the device.");
            progress = finished;
            break;
        case 3:
            status = TRANS ("Error updating device firmware.");
            progress = finished;
            break;
        default:
            break;
    }
    okButton.setVisible (progress == finished);
    repaint();
}

void SWUpdaterProgressComponent::paint (juce::Graphics& g)
{
    g.fillAll (PanelStyle::background);
    g.setColour (PanelStyle::text);
    juce::GlyphArrangement text;
    text.addJustifiedText (getAppFont (juce::Font::bold, 15.0f), status, 8.0f, 32.0f, (float) getWidth() - 16.0f,
                           juce::Justification::horizontallyCentred, 0.0f);
    text.draw (g);

    if (progress >= 0.0f && progress <= 1.0f)
    {
        const float c = juce::jmin (progress, 1.0f);
        const float d = (float) (getWidth() - 64);
        const int filled = (int) (c * d);
        g.setColour (juce::Colour (33, 145, 175));
        g.fillRect (32, 75, filled, 16);
        g.setColour (juce::Colour (30, 97, 134));
        g.fillRect (32 + filled, 75, (int) ((1.0f - c) * d), 16);
    }
}

void SWUpdaterProgressComponent::resized()
{
    okButton.setBounds ((getWidth() - 44) / 2, getHeight() - 42, 44, 26);
}

void SWUpdaterProgressComponent::buttonClicked (juce::Button* button)
{
    if (button != &okButton)
        return;
    // Only an update still holding the device: after one that lost it the link has already
    // let go, and a disconnect now would keep the device from connecting when it comes back.
    if (controller.getState() == DeviceState::UpgradingFirmware)
        controller.disconnect();
    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState (1);
}
