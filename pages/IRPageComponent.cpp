/*
 * Lets one layout manager share the width between the IR list and the IR pool, which the
 * constructor links so that the list can reach the pool.
 */
#include "pages/IRPageComponent.h"

IRPageComponent::IRPageComponent()
    : IRPageComponent (std::make_unique<IRListComponent>(), std::make_unique<IRPoolComponent>())
{
}

IRPageComponent::IRPageComponent (std::unique_ptr<IRListComponent> irList, std::unique_ptr<IRPoolComponent> irPool)
    : list (std::move (irList)), pool (std::move (irPool))
{
    addAndMakeVisible (*list);
    addAndMakeVisible (*pool);
    list->pool = pool.get();
    layout.setItemLayout (0, -0.5, -0.9, -0.75);
    layout.setItemLayout (1, 4, 4, 4);
    layout.setItemLayout (2, 256, 360, 256);
    resizerBar = std::make_unique<juce::StretchableLayoutResizerBar> (&layout, 1, true);
    addAndMakeVisible (*resizerBar);
}

// The bar goes first, as it refers to the layout. The list's plain pointer is cleared before the
// pool is destroyed, so the list never holds a dangling one.
IRPageComponent::~IRPageComponent()
{
    resizerBar.reset();
    list->pool = nullptr;
    pool.reset();
    list.reset();
}

void IRPageComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (26, 30, 36));
}

void IRPageComponent::resized()
{
    juce::Component* items[] = { list.get(), resizerBar.get(), pool.get() };
    layout.layOutComponents (items, 3, 0, 0, getWidth(), getHeight() - 40, false, true);
}
