/*
 * Creates the shared undo manager on the first call, then returns it.
 */
#include "ui/widgets/UndoManager.h"

juce::UndoManager& getUndoManager()
{
    static juce::UndoManager manager (10, 1);
    return manager;
}
