#pragma once

#include "app/tour/TourStep.h"

#include <juce_gui_basics/juce_gui_basics.h>

class EffectPedalComponent;
class PatchListComponent;
class SavePatchDialogComponent;

// The Editor page: a patch chosen in the page's list ("patchList"), a tile's knob turned
// ("tileHolder"), SAVE ("saveButton") and OK in "Save Changes"; the device received "Patch Save"
// and the target slot holds the turned value.
class EditorTourStep : public TourStep
{
public:
    using TourStep::TourStep;

    juce::String getName() const override { return "editor"; }
    NavBarComponent::Page getPage() const override { return NavBarComponent::editorPage; }
    std::vector<TourStage> makeStages() override;

private:
    juce::Component& page();
    PatchListComponent* patchList();
    juce::String selectPatch();
    bool tilesShowThePatch();
    juce::String turnKnob();
    juce::String clickSave();
    bool patchSaveReceived() const;
    bool slotHoldsTheValue() const;
    static int editingValue (int unit, int paramIndex); // -1: none

    int row = -1;
    juce::Component::SafePointer<EffectPedalComponent> tile;
    int unit = -1, paramIndex = -1, valueBefore = -1, valueAfter = -1;
    juce::Component::SafePointer<SavePatchDialogComponent> dialog;
    int target = -1;
};
