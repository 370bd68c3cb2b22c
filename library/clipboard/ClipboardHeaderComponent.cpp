/*
 * Fills the header with one colour, keeps up to five pixels at the bottom for a dark strip and
 * draws a single title across the rest.
 */
#include "library/clipboard/ClipboardHeaderComponent.h"

void ClipboardHeaderComponent::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll (juce::Colour (54, 66, 79));
    const int b = std::min (h, 5);
    g.setColour (juce::Colour (40, 47, 57));
    g.fillRect (0, h - b, w, b);
    juce::TableHeaderComponent title;
    getLookAndFeel().drawTableHeaderColumn (g, title, TRANS ("Clipboard"), 1, w, h - b, false, false, 0);
}
