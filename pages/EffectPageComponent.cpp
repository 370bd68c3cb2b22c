/*
 * Sets the device's effect list and the pool side by side and paints the storage use beneath them.
 * Painting asks the controller for the connection and space figures afresh, so a change of device
 * state needs no more than a repaint. usedFraction turns those figures into one share, which sets
 * both the label's percentage and the split of the bar.
 */
#include "pages/EffectPageComponent.h"

#include "ui/look/AppFont.h"
#include "controller/core/SW.h"

#include <cmath>

EffectPageComponent::EffectPageComponent() : EffectPageComponent (*SW::getInstance())
{
}

// The list is given the pool's address, so pool has to stay declared before list: it is then built
// first and destroyed last.
EffectPageComponent::EffectPageComponent (SW& controller) : sw (controller), pool (controller), list (controller, &pool)
{
    // Negative sizes are shares of the width, positive ones pixels: the list may take 50 to 90
    // percent, the bar 4 pixels, the pool 256 to 360.
    layout.setItemLayout (0, -0.5, -0.9, -0.75);
    layout.setItemLayout (1, 4, 4, 4);
    layout.setItemLayout (2, 256, 360, 256);
    resizerBar = std::make_unique<juce::StretchableLayoutResizerBar> (&layout, 1, true);

    usageLabel.setJustificationType (juce::Justification::topLeft);
    usageLabel.setEditable (false);
    usageLabel.setColour (juce::Label::textColourId, juce::Colour (225, 248, 254));
    usageLabel.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    usageLabel.setFont (getAppFont (juce::Font::plain, 13.0f));

    addAndMakeVisible (list);
    addAndMakeVisible (pool);
    addAndMakeVisible (*resizerBar);
    addAndMakeVisible (usageLabel);
    sw.addListener (this);
}

EffectPageComponent::~EffectPageComponent()
{
    sw.removeListener (this);
}

std::optional<float> EffectPageComponent::usedFraction (bool connected, uint32_t freeSpace, uint32_t totalSpace)
{
    if (! connected)
        return 0.0f;
    // Total 0 tells nothing (both 0 included); free above total is no negative use.
    if (totalSpace == 0)
        return std::nullopt;
    return juce::jlimit (0.0f, 1.0f, 1.0f - (float) freeSpace / (float) totalSpace);
}

void EffectPageComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (26, 30, 36));
    const auto used = usedFraction (sw.isConnected(), sw.getFreeSpace(), sw.getTotalSpace());
    if (! used)
        return;
    const auto u = *used;
    // With 25 free of 100, u is 0.75: the label reads 75% and the bar splits into 90 and 30
    // pixels.
    usageLabel.setText (TRANS ("Used Memory") + " " + juce::String (juce::roundToInt (u * 100.0f)) + "%",
                        juce::dontSendNotification);
    const int x = usageLabel.getX(), y = usageLabel.getBottom() + 4;
    usedBarWidth = (int) (120.0f * u);
    g.setColour (juce::Colour (33, 145, 175));
    g.fillRect (x, y, usedBarWidth, 7);
    g.setColour (juce::Colour (30, 97, 134));
    g.fillRect (x + usedBarWidth, y, (int) ((1.0f - u) * 120.0f), 7);
}

void EffectPageComponent::resized()
{
    const auto w = getWidth(), h = getHeight();
    juce::Component* parts[] = { &list, resizerBar.get(), &pool };
    layout.layOutComponents (parts, 3, 0, 0, w, h - 40, false, true);
    usageLabel.setBounds (w - 150, h - 32, 120, 13);
}

void EffectPageComponent::deviceStateChanged()
{
    const auto state = sw.getState();
    if (state != DeviceState::Connected && state != DeviceState::Disconnected)
        return;
    // Components belong to the message thread, so the repaint is posted; the safe pointer drops it
    // if the page has gone by then.
    juce::MessageManager::callAsync ([safe = self] {
        if (safe != nullptr)
            safe->repaint();
    });
}
