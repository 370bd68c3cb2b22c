#include "pages/NavBarComponent.h"

NavBarComponent::NavBarComponent()
{
    const char* names[] = { "EFFECT", "PATCH", "EDITOR", "NEWS", "IR" };
    for (int i = 0; i < (int) buttons.size(); ++i)
    {
        auto& button = buttons[(size_t) i];
        button.setButtonText (TRANS (names[i]));
        button.setClickingTogglesState (false);
        button.setColour (juce::TextButton::textColourOnId, juce::Colour (246, 171, 109));
        button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (246, 171, 109));
        button.onClick = [this, i] { selectPage ((Page) i); };
        addAndMakeVisible (button);
    }
    buttons[0].setToggleState (true, juce::dontSendNotification);
}

void NavBarComponent::selectPage (Page page, bool synchronous)
{
    if (page == selected)
        return;
    selected = page;
    for (int i = 0; i < (int) buttons.size(); ++i)
        buttons[(size_t) i].setToggleState (i == (int) page, juce::dontSendNotification);
    if (synchronous)
        sendSynchronousChangeMessage();
    else
        sendChangeMessage();
}

void NavBarComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (28, 32, 38));
    g.setColour (juce::Colour (54, 66, 80));
    g.fillRect (0, getHeight() - 2, getWidth(), 2);
}

void NavBarComponent::resized()
{
    // The page buttons centred as a group, 112 px apart.
    const int count = (int) buttons.size();
    int x = (getWidth() - count * 112) / 2 + 6;
    for (auto& button : buttons)
    {
        button.setBounds (x, 36, 100, 30);
        x += 112;
    }
}
