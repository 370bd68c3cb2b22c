#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The information panel's description. A text with line breaks is drawn as whole lines only:
// the plain label lays such a text out line by line past its height, and the first line that
// does not fit would show cut in half over the version line below.
class EffectDescriptionLabel : public juce::Label
{
public:
    void paint (juce::Graphics& g) override;

    // The text laid out in the area (top-left at the area's top), without the lines that reach
    // below its bottom.
    static juce::GlyphArrangement wholeLines (const juce::String& text, const juce::Font& font,
                                              juce::Rectangle<float> area, juce::Justification justification);
};
