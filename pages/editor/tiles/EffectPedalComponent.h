#pragma once

#include "ui/widgets/SWImageButton.h"
#include "ui/widgets/SWTransparentButton.h"
#include "pages/editor/tiles/PedalTileInfo.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <set>

class SW;
class DevicePatch;

// One display slot of the patch being edited, drawn as a stomp box: header, name plate, display
// with up to four parameter columns (or a status or notice), four knobs, an LED and a foot
// switch. Sends a change message when the user clicks TYPE.
class EffectPedalComponent : public juce::Component,
                             public juce::Button::Listener,
                             public juce::Slider::Listener,
                             public juce::Timer,
                             public juce::ChangeBroadcaster
{
public:
    // The patch pointer is not kept.
    EffectPedalComponent (SW& controller, DevicePatch* patch, int unitIndex, int slot, int tileKind);
    ~EffectPedalComponent() override;

    void refreshEffectInfo();
    void updateKnobs();
    // Ends a knob drag in progress with a synthetic mouse-up.
    void releaseKnobs();

    // What the tile shows; refreshEffectInfo fills it from the controller.
    void setInfo (PedalTileInfo newInfo);
    const PedalTileInfo& getInfo() const { return info; }
    juce::Slider& getKnob (int k) { return knobs[(size_t) k]; }
    SWImageButton& getFootSwitch() { return footSwitch; }
    juce::Button& getTypeButton() { return typeButton; }
    int getSlot() const { return slot; }
    int getUnitIndex() const { return unitIndex; }
    int getTileKind() const { return tileKind; }
    double getScale() const { return scale; }
    bool isStatusPaused() const { return statusPaused; }
    uint32_t getLastSwitchPress() const { return lastSwitchPress; }

    // The foot switch fired: on a press (a mouse button down over it) or a release, at `now`
    // (milliseconds, Time::getMillisecondCounter).
    void footSwitchFired (bool press, uint32_t now);
    // Sets the knob's parameter to the knob's value, as a drag step does.
    void applyKnobValue (juce::Slider* knob);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;
    void timerCallback() override;

    std::atomic<bool> highlighted { false };

private:
    int knobIndexOf (const juce::Slider* slider) const;
    bool isEmptySlot() const { return (info.flags & 1) != 0; } // flag bit 0

    SW& controller;
    int unitIndex;
    int slot;
    int tileKind;
    double scale = 1.0;
    PedalTileInfo info;
    std::array<juce::Slider, 4> knobs;
    SWImageButton footSwitch;
    SWTransparentButton typeButton;
    std::atomic<bool> knobDragging { false };
    uint32_t lastSwitchPress = 0;
    bool statusPaused = false;
    std::set<int> warnedNoteCodes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectPedalComponent)
};
