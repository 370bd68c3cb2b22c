#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

class VdlEffect;
class VdlEffectList;

// An information sheet about one effect of the device: picture, name, description and its
// parameters with their explanations. It keeps only the id and looks the effect up again when
// it paints, so it stays valid while the device's list changes; an id the list no longer holds
// gives an empty sheet. OK gives 1.
class EffectPropertiesComponent : public juce::Component, public juce::ListBoxModel, public juce::Button::Listener
{
public:
    // effects: the list to read (null: the controller's device effect list); it must outlive the
    // dialog.
    explicit EffectPropertiesComponent (uint32_t effectId, const VdlEffectList* effects = nullptr);
    ~EffectPropertiesComponent() override;

    // 21 px per started 75 bytes of the longest explanation, never less than one 21 px line.
    static int rowHeightFor (const VdlEffect& effect);

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    const juce::ImageComponent& getPicture() const { return picture; }
    const juce::Label& getTitleLabel() const { return titleLabel; }
    const juce::Label& getDescriptionLabel() const { return descriptionLabel; }
    juce::ListBox& getParameterList() { return parameterList; }
    juce::TextButton& getOkButton() { return okButton; }
    int getChosenResult() const { return chosenResult; }

private:
    VdlEffect* findEffect() const; // null unless on the list and fully loaded

    uint32_t effectId;
    const VdlEffectList* effects;
    juce::ImageComponent picture;
    juce::Label titleLabel, descriptionLabel;
    juce::TextButton okButton;
    juce::ListBox parameterList;
    juce::Rectangle<int> pictureBounds;
    int chosenResult = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectPropertiesComponent)
};
