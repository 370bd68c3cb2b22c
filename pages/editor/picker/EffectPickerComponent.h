#pragma once

#include "pages/editor/picker/EffectCategoryModel.h"
#include "pages/editor/picker/EffectTypeModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class SW;

// Chooses the effect of one slot of the editing patch: categories on the left, their effects on
// the right. Choosing an enabled effect sends it to the device at once; the picker dismisses its
// modal dialog when its slot stops existing.
class EffectPickerComponent : public juce::Component,
                              public juce::ChangeListener,
                              public juce::ChangeBroadcaster,
                              public juce::Timer
{
public:
    EffectPickerComponent (SW& controller, int effectId, int slot);
    ~EffectPickerComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void timerCallback() override;

    juce::ListBox& getCategoryList() { return categoryList; }
    juce::ListBox& getTypeList() { return typeList; }
    EffectCategoryModel& getCategoryModel() { return *categoryModel; }
    EffectTypeModel& getTypeModel() { return *typeModel; }

private:
    SW& controller;
    int slot;
    juce::ListBox categoryList, typeList;
    std::unique_ptr<EffectTypeModel> typeModel;
    std::unique_ptr<EffectCategoryModel> categoryModel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectPickerComponent)
};
