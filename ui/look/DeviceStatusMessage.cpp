/*
 * Paints a headline for the device state and, when no device is there, two hints and a warning
 * picture. The state is first turned into a headline; states without one return before anything is
 * drawn, so the caller's page stays untouched.
 */
#include "ui/look/DeviceStatusMessage.h"

#include "ui/look/AppFont.h"
#include "ui/pictures/Pictures.h"
#include "protocol/link/DeviceState.h"

void drawDeviceStatusMessage (juce::Graphics& g, int width, int height, int deviceState)
{
    const auto state = (DeviceState) deviceState;
    juce::String mainLine;
    switch (state)
    {
        case DeviceState::Offline:
        case DeviceState::Disconnected: mainLine = TRANS ("No Device Found"); break;
        case DeviceState::Loading: mainLine = TRANS ("Device Found, Loading..."); break;
        case DeviceState::Error: mainLine = TRANS ("Error"); break;
        case DeviceState::Initializing: mainLine = TRANS ("ALL Initialize, Processing..."); break;
        case DeviceState::UpgradingFx:
        case DeviceState::Connected:
        case DeviceState::Unloading:
        case DeviceState::UpgradingFirmware: return;
    }

    // At width 1000, m is 140, the text starts at 260 and its width of 740 takes it to the right
    // edge. Below 720 the margin is 0 and the text just gets narrower.
    const int m = width < 720 ? 0 : (width - 720) / 2; // a 720 px block centred in the width
    const int x = m + 120;
    const int textWidth = width - m - 120;
    g.setColour (juce::Colour (166, 166, 166));
    g.setFont (getAppFont (juce::Font::bold, 32.0f));
    g.drawText (mainLine, x, height / 2 - 40, textWidth, 60, juce::Justification::topLeft, true);

    if (state == DeviceState::Offline || state == DeviceState::Disconnected)
    {
        g.setFont (getAppFont (juce::Font::bold, 16.0f));
        g.drawText (TRANS ("1. Please check that a compatible VEXO device is connected to this computer via USB cable."),
                    x, height / 2, textWidth, 20, juce::Justification::topLeft, true);
        g.drawText (TRANS ("2. Please turn the VEXO device OFF and then ON"), x, height / 2 + 25, textWidth, 20,
                    juce::Justification::topLeft, true);
        // Drawn at half its pixel size, the picture covers m to m + 99 and leaves 21 px before the
        // text.
        g.drawImage (Pictures::get ("warning"), m, height / 2 - 50, 99, 99, 0, 0, 198, 198);
    }
}
