#pragma once

#include "controller/core/StrumwellDeviceDelegate.h"
#include "online/ConnectionListener.h"
#include "pages/news/NewsBrowserComponent.h"
#include "pages/news/NewsNavComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

class PatchPoolComponent;
class ServerConnection;
class SW;

// The News page: the maker's news in a web view and the "Updates" tree of the news list beside
// it. On each connect with the news loaded the view opens the connected model's latest update;
// patch archives linked from the pages go into the Patch Pool given.
class NewsPageComponent : public juce::Component, public ConnectionListener, public StrumwellDeviceDelegate
{
public:
    explicit NewsPageComponent (PatchPoolComponent* patchPool);
    NewsPageComponent (PatchPoolComponent* patchPool, SW& controller, ServerConnection& server,
                       NewsHosts hosts = NewsHosts::fromSettings());
    // Until the patch page hands its pool over: the pool is looked up among the page's children
    // when an archive arrives.
    explicit NewsPageComponent (juce::Component* patchPage);
    ~NewsPageComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void newsReceived (juce::ValueTree tree) override;
    void deviceStateChanged() override;

    void openDefaultUrl();

    NewsBrowserComponent& getBrowser() { return browser; }
    NewsNavComponent& getNav() { return nav; }
    bool isNewsLoaded() const { return newsLoaded.load(); }

private:
    NewsBrowserComponent browser;
    NewsNavComponent nav;
    juce::StretchableLayoutManager layout;
    std::unique_ptr<juce::StretchableLayoutResizerBar> resizerBar;
    std::atomic<bool> newsLoaded { false };

    SW& sw;
    ServerConnection& server;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewsPageComponent)
};
