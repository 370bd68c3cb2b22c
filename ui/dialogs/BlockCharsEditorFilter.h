#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Drops the characters that file names may not hold: \ / : * ? " < > |. No length limit.
class BlockCharsEditorFilter : public juce::TextEditor::InputFilter
{
public:
    juce::String filterNewText (juce::TextEditor& editor, const juce::String& newInput) override;
};
