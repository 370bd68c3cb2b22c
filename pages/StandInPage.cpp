/*
 * Paints a plain page holding either the device status panel or the page's name, choosing by the
 * device state read at each paint.
 */
#include "pages/StandInPage.h"

#include "ui/look/AppFont.h"
#include "ui/look/DeviceStatusMessage.h"
#include "controller/core/SW.h"

StandInPage::StandInPage (const juce::String& pageName, bool pageNeedsDevice)
    : juce::Component (pageName), needsDevice (pageNeedsDevice)
{
    // An opaque component must cover its whole area, which the fill at the start of paint does.
    setOpaque (true);
}

void StandInPage::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (26, 30, 36));
    const auto state = SW::getInstance()->getState();
    if (needsDevice && state != DeviceState::Connected)
    {
        drawDeviceStatusMessage (g, getWidth(), getHeight(), (int) state);
        return;
    }
    g.setColour (juce::Colour (212, 236, 243).withAlpha (0.5f));
    g.setFont (getAppFont (juce::Font::bold, 24.0f));
    g.drawText (getName(), getLocalBounds(), juce::Justification::centred, true);
}
