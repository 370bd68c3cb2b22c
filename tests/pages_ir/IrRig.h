#pragma once

#include "controller/link/ConnectFixture.h"
#include "library/ir/IRPoolComponent.h"
#include "pages/ir/IRListComponent.h"

#include <memory>

namespace strumwell::test
{
juce::File irFixture (const juce::String& path);

// A documents folder of its own (optionally holding the fixture IR Pool) with an IR Pool panel
// over a controller; its rename dialog is answered by renameTo (empty: Cancel).
struct IrPoolRig
{
    explicit IrPoolRig (SW& sw, bool withFixturePool = false);
    ~IrPoolRig();

    juce::File pool() const { return documents.getChildFile ("ImpulseResponses"); }
    IRPoolItem* item (const juce::String& name); // top level, opened when a group
    IRPoolItem* item (const juce::String& group, const juce::String& name);
    void selectOnly (std::initializer_list<IRPoolItem*> items);
    // The index as a fresh store reads it from disk.
    juce::ValueTree reread() const;

    juce::File documents;
    juce::UndoManager undo { 10, 1 };
    int64_t millis = 1716000000000;
    juce::String renameTo;
    // What the pool told; a test failure unless problemsExpected.
    juce::StringArray told;
    bool problemsExpected = false;
    std::unique_ptr<IRPoolComponent> panel;
};

// The 6E001900 profile's device (50 factory and 50 user IR slots) connected, with the IR list
// and an IR Pool beside it; the list's dialogs are recorded.
struct IrDeviceRig
{
    IrDeviceRig();
    ~IrDeviceRig();

    bool waitForImport();
    std::string slotName (unsigned slot);
    // A point of the list in the upper or lower half of the row.
    juce::Point<int> at (int row, bool lowerHalf) const;

    ConnectFixture f;
    std::unique_ptr<IrPoolRig> poolRig;
    std::unique_ptr<IRListComponent> list;
    int waits = 0, closes = 0, finished = 0;
    juce::StringArray errors;
};
} // namespace strumwell::test
