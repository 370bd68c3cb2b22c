/*
 * Paints a green rounded label with bold white text and appends it to the table as a single
 * recipe.
 */
#include "IRPictures.h"

namespace
{
void paintInUse (juce::Graphics& g, float w, float h)
{
    // The inset of 2 leaves room for the outer half, 1.5 pixels, of the 3-pixel outline.
    const auto label = juce::Rectangle<float> (w, h).reduced (2.0f);
    g.setColour (juce::Colour (76, 175, 80));
    g.fillRoundedRectangle (label, h * 0.2f);
    g.setColour (juce::Colour (46, 125, 50));
    g.drawRoundedRectangle (label, h * 0.2f, 3.0f);
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font ("Liberation Sans", h * 0.55f, juce::Font::bold));
    g.drawText ("IN USE", label, juce::Justification::centred, false);
}
} // namespace

void appendIRPictures (std::vector<PictureRecipe>& table)
{
    table.push_back ({ "inUse", 128, 48, paintInUse });
}
