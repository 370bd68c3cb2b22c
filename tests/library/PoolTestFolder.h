#pragma once

#include "library/store/PoolStore.h"
#include "support/PatchBlockBuilder.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <string>

namespace strumwell::test
{
// A documents folder of its own with a Patch Pool store over it, a fixed clock and an undo
// manager with the program's limits (10 units, at least one transaction).
struct PoolTestFolder
{
    PoolTestFolder();
    ~PoolTestFolder();

    juce::File patches() const { return documents.getChildFile ("Patches"); }
    juce::File holding() const { return documents.getChildFile ("Temp"); }
    // A fresh store over the same folders, loaded.
    std::unique_ptr<PoolStore> reopen();

    static DevicePatch patchNamed (const std::string& name);
    // The selection of these nodes, none of whose parents is selected.
    static PoolStore::Selection select (std::initializer_list<juce::ValueTree> nodes);

    juce::File documents;
    int64_t millis = 1715955900000;
    juce::Time localTime { 2024, 4, 17, 14, 5, 9, 0, true };
    juce::UndoManager undo { 10, 1 };
    std::unique_ptr<PoolStore> store;
    juce::StringArray problems;
};
} // namespace strumwell::test
