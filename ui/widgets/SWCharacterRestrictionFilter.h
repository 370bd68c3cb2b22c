#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Keeps typed text within what the device can store: only allowed characters (any, when the set
// is empty), and at most maxLength characters or, with countShiftJisBytes, Shift-JIS bytes of the
// whole text (0 or less: no limit). In byte-counting mode a character with no Shift-JIS form is
// dropped, since the device's text would otherwise convert to nothing.
class SWCharacterRestrictionFilter : public juce::TextEditor::InputFilter
{
public:
    SWCharacterRestrictionFilter (const juce::String& allowedCharacters, int maxLength, bool countShiftJisBytes);

    juce::String filterNewText (juce::TextEditor& editor, const juce::String& newInput) override;

    // The characters of names; the editable cells add the newline.
    static const juce::String nameCharacters;
    // The characters of comments in English: the name set without $, % and ~, plus the newline.
    static const juce::String commentCharacters;

    // The number of bytes of the text's Shift-JIS form; -1 when it has none.
    static int shiftJisLength (const juce::String& text);

private:
    juce::String allowedCharacters;
    int maxLength;
    bool countShiftJisBytes;
};
