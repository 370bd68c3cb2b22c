#pragma once

#include "library/ir/IRPoolComponent.h"
#include "pages/ir/IRListComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The IR page: the device's IR slots on the left, the IR Pool on the right, a bar between them.
class IRPageComponent : public juce::Component, public juce::DragAndDropContainer
{
public:
    IRPageComponent();
    // Over a controller and documents folder of the caller's (tests).
    IRPageComponent (std::unique_ptr<IRListComponent> list, std::unique_ptr<IRPoolComponent> pool);
    ~IRPageComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    IRListComponent& getList() { return *list; }
    IRPoolComponent& getPool() { return *pool; }
    juce::StretchableLayoutResizerBar& getResizerBar() { return *resizerBar; }
    juce::StretchableLayoutManager& getLayout() { return layout; }

private:
    std::unique_ptr<IRListComponent> list;
    std::unique_ptr<IRPoolComponent> pool;
    juce::StretchableLayoutManager layout;
    std::unique_ptr<juce::StretchableLayoutResizerBar> resizerBar;
};
