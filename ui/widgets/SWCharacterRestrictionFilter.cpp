/*
 * Filters text on its way into a text editor, in up to three steps: remove characters outside the
 * allowed set, remove those without a Shift-JIS form, then apply the limit. The limit step differs
 * by mode: byte counting accepts or refuses the input whole, while character counting cuts it to
 * fit.
 */
#include "ui/widgets/SWCharacterRestrictionFilter.h"

#include "protocol/patch/ShiftJis.h"

const juce::String SWCharacterRestrictionFilter::nameCharacters (
    " !#$%~&'()+,-0123456789;=@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^_`abcdefghijklmnopqrstuvwxyz{}.");

const juce::String SWCharacterRestrictionFilter::commentCharacters (
    " !#&'()+,-0123456789;=@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^_`abcdefghijklmnopqrstuvwxyz{}.\n");

SWCharacterRestrictionFilter::SWCharacterRestrictionFilter (const juce::String& allowed, int limit, bool countBytes)
    : allowedCharacters (allowed), maxLength (limit), countShiftJisBytes (countBytes)
{
}

int SWCharacterRestrictionFilter::shiftJisLength (const juce::String& text)
{
    // Empty text is handled first because an empty result from the conversion is read below as
    // failure.
    if (text.isEmpty())
        return 0;
    const auto converted = convertShiftJis (text.toStdString(), false);
    return converted.empty() ? -1 : (int) converted.size();
}

juce::String SWCharacterRestrictionFilter::filterNewText (juce::TextEditor& editor, const juce::String& newInput)
{
    juce::String text = allowedCharacters.isEmpty() ? newInput : newInput.retainCharacters (allowedCharacters);

    if (countShiftJisBytes)
    {
        // Drop what the device could not store; otherwise the whole text would convert to nothing.
        juce::String mappable;
        // Characters are converted one at a time, so one that cannot be mapped does not take its
        // neighbours with it.
        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const juce::String one = juce::String::charToString (*p);
            if (shiftJisLength (one) > 0)
                mappable += one;
        }
        text = mappable;
    }

    if (maxLength <= 0 || text.isEmpty())
        return text;

    if (countShiftJisBytes)
    {
        const int bytes = shiftJisLength (editor.getText() + text);
        return bytes >= 0 && bytes <= maxLength ? text : juce::String();
    }

    // Selected characters are about to be replaced, so they do not count: with a limit of 16, 14
    // characters present and 3 selected, 16 - (14 - 3) = 5 new ones fit.
    const int allowed = maxLength - (editor.getTotalNumChars() - editor.getHighlightedRegion().getLength());
    return allowed <= 0 ? juce::String() : text.substring (0, allowed);
}
