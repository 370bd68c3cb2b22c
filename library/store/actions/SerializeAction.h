#pragma once

#include "library/store/Serializable.h"

#include <juce_data_structures/juce_data_structures.h>

// First in a pool's transaction, so that its undo, which runs last, saves the restored index.
class SerializeAction : public juce::UndoableAction
{
public:
    explicit SerializeAction (Serializable* serializable) : pool (serializable) {}
    bool perform() override { return true; }
    bool undo() override
    {
        pool->save();
        return true;
    }

private:
    Serializable* pool;
};
