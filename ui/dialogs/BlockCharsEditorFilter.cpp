/*
 * Removes nine characters from typed or pasted text before the editor inserts it.
 */
#include "ui/dialogs/BlockCharsEditorFilter.h"

juce::String BlockCharsEditorFilter::filterNewText (juce::TextEditor&, const juce::String& newInput)
{
    return newInput.removeCharacters ("\\/:*?\"<>|");
}
