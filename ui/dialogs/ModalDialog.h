#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ModalDialog
{
// Puts the content (owned from now on) into the program's dialog window at that size and waits
// for the window's modal result. Message thread only.
int run (juce::Component* content, const juce::String& title, int width, int height);

// Ends the modal state of the dialog window holding the component, if it is in one.
void end (juce::Component& content, int result);

// Escape clicks Cancel and, when there is an OK button, Return clicks OK; true when the key was
// one of them.
bool answerKey (const juce::KeyPress& key, juce::Button::Listener& dialog, juce::Button* ok, juce::Button& cancel);

// Gives the node the name as one undoable step of the program's undo history; an unchanged name
// leaves nothing to undo.
void rename (juce::ValueTree node, const juce::String& name);

// The "language" setting ("en" when unset).
juce::String language();
} // namespace ModalDialog
