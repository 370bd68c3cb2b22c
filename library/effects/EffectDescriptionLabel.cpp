/*
 * Paints text with line breaks itself and leaves other text, and text being edited, to the base
 * label. The text is laid out at full height, then cut at the first line that passes the bottom.
 */
#include "library/effects/EffectDescriptionLabel.h"

juce::GlyphArrangement EffectDescriptionLabel::wholeLines (const juce::String& text, const juce::Font& font,
                                                           juce::Rectangle<float> area, juce::Justification justification)
{
    juce::GlyphArrangement glyphs;
    glyphs.addJustifiedText (font, text, area.getX(), area.getY(), area.getWidth(), justification);
    if (glyphs.getNumGlyphs() == 0)
        return glyphs;
    // The layout takes the area's top as the first baseline, so the block is moved until its box
    // begins there instead.
    glyphs.moveRangeOfGlyphs (0, -1, 0.0f, area.getY() - glyphs.getBoundingBox (0, -1, false).getY());
    // Lines run downwards in glyph order: everything from the first glyph past the bottom goes.
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        if (glyphs.getGlyph (i).getBounds().getBottom() > area.getBottom() + 0.5f)
        {
            // An area ending at 60 keeps glyphs that reach down to 60.5, so rounding alone drops
            // no line.
            glyphs.removeRangeOfGlyphs (i, -1);
            break;
        }
    return glyphs;
}

void EffectDescriptionLabel::paint (juce::Graphics& g)
{
    const auto text = getText();
    if (isBeingEdited() || ! text.containsAnyOf ("\r\n"))
    {
        juce::Label::paint (g);
        return;
    }
    auto& look = getLookAndFeel();
    g.fillAll (findColour (backgroundColourId));
    const auto labelFont = look.getLabelFont (*this);
    const auto area = look.getLabelBorderSize (*this).subtractedFrom (getLocalBounds()).toFloat();
    g.setColour (findColour (textColourId).withMultipliedAlpha (isEnabled() ? 1.0f : 0.5f));
    wholeLines (text, labelFont, area, getJustificationType()).draw (g);
}
