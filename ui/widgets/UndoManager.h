#pragma once

#include <juce_data_structures/juce_data_structures.h>

// The one undo history of the program: at most 10 units and at least 1 transaction kept, so with
// JUCE's 10 units per action usually only the last transaction can be undone.
juce::UndoManager& getUndoManager();
