#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ClipboardComponent;

// The in-place name editor of a Clipboard row: opened by a double click, committed when it
// loses the focus; mouse events go on to the row beneath.
class ClipboardLabelCellComponent : public juce::Label
{
public:
    explicit ClipboardLabelCellComponent (ClipboardComponent* owner);

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void textWasEdited() override;
    void editorShown (juce::TextEditor* editor) override;
    void editorAboutToBeHidden (juce::TextEditor* editor) override;

    ClipboardComponent* owner;
    int row = -1;
    int columnId = 0;
    int maxLength = 10;

private:
    void passOn (const juce::MouseEvent& e, void (juce::Component::*handler) (const juce::MouseEvent&));
};
