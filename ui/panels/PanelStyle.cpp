/*
 * Sets fonts, colours and pictures on widgets that the caller owns, so the panels look alike;
 * heading() is label() with a fixed size and alignment.
 */
#include "ui/panels/PanelStyle.h"

#include "ui/look/AppFont.h"
#include "ui/pictures/Pictures.h"

namespace PanelStyle
{
void label (juce::Label& l, float height, juce::Justification justification)
{
    l.setFont (getAppFont (juce::Font::plain, height));
    l.setJustificationType (justification);
    l.setColour (juce::Label::textColourId, text);
    l.setEditable (false);
}

void heading (juce::Label& l)
{
    label (l, 17.0f, juce::Justification::centredLeft);
}

void toggle (juce::ToggleButton& button)
{
    button.setColour (juce::ToggleButton::textColourId, text);
    button.setColour (juce::ToggleButton::tickColourId, tick);
}

void checkBox (SWImageButton& button)
{
    const auto off = Pictures::get ("checkOff");
    const auto on = Pictures::get ("checkOn");
    // A ticked button is drawn as down, and using one picture for normal and over keeps the box
    // unchanged under the mouse.
    button.setImages (off, off, on, on);
    button.setClickingTogglesState (true);
}
} // namespace PanelStyle
