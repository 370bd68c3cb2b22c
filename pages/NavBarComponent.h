#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// The bar above the pages (stand-in: page selection only, plain buttons). Tells its change
// listeners when another page is chosen.
class NavBarComponent : public juce::Component, public juce::ChangeBroadcaster
{
public:
    enum Page
    {
        Effect = 0,
        Patch = 1,
        Editor = 2,
        News = 3,
        IR = 4
    };

    NavBarComponent();

    Page getSelectedPage() const { return selected; }
    // Chooses a page as a click does: listeners hear of a change only, synchronously when asked.
    void selectPage (Page page, bool synchronous = false);

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    Page selected = Effect;
    std::array<juce::TextButton, 5> buttons;
};
