#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class NewsBrowserComponent;
class NewsNavItem;

// The "Updates" tree beside the web view, built from the online services' news tree.
class NewsNavComponent : public juce::Component
{
public:
    explicit NewsNavComponent (NewsBrowserComponent* browser);
    ~NewsNavComponent() override;

    // Installs a news tree on the message thread, from any thread, without waiting; then runs
    // installed (there). A later tree replaces it.
    void setNewsTree (juce::ValueTree tree, std::function<void()> installed = {});

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::TreeView& getTree() { return tree; }
    NewsNavItem* getRootItem() { return rootItem.get(); }

private:
    void install (juce::ValueTree news);

    juce::TreeView tree;
    std::unique_ptr<NewsNavItem> rootItem;
    NewsBrowserComponent* browser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewsNavComponent)
};
