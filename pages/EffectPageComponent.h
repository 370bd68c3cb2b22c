#pragma once

#include "controller/core/StrumwellDeviceDelegate.h"
#include "library/effects/EffectPoolComponent.h"
#include "pages/effect/EffectListComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

class SW;

// The Effect page: the device's effect list and the Effect Pool side by side with a bar between
// them, and below them how much of the device's storage is in use.
class EffectPageComponent : public juce::Component, public juce::DragAndDropContainer, public StrumwellDeviceDelegate
{
public:
    EffectPageComponent();
    explicit EffectPageComponent (SW& sw);
    ~EffectPageComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void deviceStateChanged() override;

    // The used share of the storage, 0..1; none when the figures tell nothing (total 0).
    static std::optional<float> usedFraction (bool connected, uint32_t freeSpace, uint32_t totalSpace);

    EffectPoolComponent& getPool() { return pool; }
    EffectListComponent& getList() { return list; }
    juce::StretchableLayoutResizerBar& getResizerBar() { return *resizerBar; }
    const juce::Label& getUsageLabel() const { return usageLabel; }
    // The used part of the bar as last painted (0 before the first bar).
    int getUsedBarWidth() const { return usedBarWidth; }

private:
    SW& sw;
    EffectPoolComponent pool;
    EffectListComponent list;
    juce::StretchableLayoutManager layout;
    std::unique_ptr<juce::StretchableLayoutResizerBar> resizerBar;
    juce::Label usageLabel;
    int usedBarWidth = 0;
    juce::Component::SafePointer<EffectPageComponent> self { this };
};
