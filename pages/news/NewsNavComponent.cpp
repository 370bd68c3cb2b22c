/*
 * Shows the news tree and swaps it whole when another one arrives. A caller on any thread only
 * posts the tree; on the message thread a new root item is built from it, and the items below pass
 * their clicks to the browser.
 */
#include "pages/news/NewsNavComponent.h"

#include "ui/look/AppFont.h"
#include "pages/news/NewsNavItem.h"

NewsNavComponent::NewsNavComponent (NewsBrowserComponent* view) : browser (view)
{
    addAndMakeVisible (tree);
    tree.setMultiSelectEnabled (false);
    tree.setRootItemVisible (false);
    tree.setOpenCloseButtonsVisible (false);
    tree.setIndentSize (0);
    tree.setDefaultOpenness (true);
}

NewsNavComponent::~NewsNavComponent()
{
    // The view does not own its root item, and rootItem is destroyed before tree, so the view must
    // let go of it first.
    tree.setRootItem (nullptr);
}

void NewsNavComponent::setNewsTree (juce::ValueTree news, std::function<void()> installed)
{
    // Never a blocking hop: the news arrives under the connection's listener lock.
    juce::MessageManager::callAsync ([safe = SafePointer<NewsNavComponent> (this), news, installed] {
        if (safe == nullptr)
            return;
        safe->install (news);
        if (installed)
            installed();
    });
}

void NewsNavComponent::install (juce::ValueTree news)
{
    // Assigning rootItem deletes the old item, which the view must no longer point to by then.
    tree.setRootItem (nullptr);
    rootItem = std::make_unique<NewsNavItem> (news, browser);
    tree.setRootItem (rootItem.get());
}

void NewsNavComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::white);
    g.setFont (getAppFont (juce::Font::bold, 16.0f));
    g.setColour (juce::Colour (153, 153, 153));
    g.drawText (TRANS ("Updates"), 0, 8, getWidth() - 16, 24, juce::Justification::centred, true);
}

void NewsNavComponent::resized()
{
    tree.setBounds (32, 32, getWidth() - 40, getHeight() - 32);
}
