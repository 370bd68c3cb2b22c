#pragma once

#include "ui/widgets/SWImageButton.h"
#include "library/effects/EffectDescriptionLabel.h"

#include <juce_gui_basics/juce_gui_basics.h>

class EffectPoolComponent;

// The panel under the Effect Pool's tree: the effect of the row selected last (name and
// category, description, version) and "Load to Device", which loads the pool's whole selection.
class EffectPoolInfoComponent : public juce::Component, public juce::Button::Listener
{
public:
    static inline const juce::Colour background { 41, 47, 57 };
    static inline const juce::Colour titleBand { 54, 66, 80 };

    explicit EffectPoolInfoComponent (EffectPoolComponent* owner);
    ~EffectPoolInfoComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    // Shows that effect of the current model, or the empty state for -1.
    void setEffect (int effectId);
    // Shows the effect again while the pool still has it selected, else the empty state.
    void refresh();

    int getEffectId() const { return effectId; }
    const juce::String& getTitle() const { return title; }
    const juce::Label& getDescription() const { return description; }
    const juce::Label& getVersion() const { return version; }
    SWImageButton& getLoadButton() { return loadButton; }

private:
    void showEmpty();

    int effectId = -1;
    EffectPoolComponent* owner;
    juce::String title;
    EffectDescriptionLabel description;
    juce::Label version;
    SWImageButton loadButton;
};
