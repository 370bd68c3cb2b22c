#pragma once

#include "pages/news/NewsLinkPolicy.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <memory>

class PatchPoolComponent;
class ServerConnection;

// The News page's web view. Navigation stays on the maker's site and the players of the audio
// and video services; ".zip" links from the site or the archive host are not shown but added to
// the Patch Pool. The web view itself (WebKit in a child process) exists only on a display.
class NewsBrowserComponent : public juce::Component
{
public:
    // The archive road's message; tests put their own in.
    struct Dialogs
    {
        std::function<void (const juce::String& text)> show;
        std::function<void (const juce::String& text)> change; // the shown dialog's new text
    };

    explicit NewsBrowserComponent (PatchPoolComponent* patchPool, NewsHosts hosts = NewsHosts::fromSettings());
    NewsBrowserComponent (PatchPoolComponent* patchPool, NewsHosts hosts, ServerConnection& server);
    ~NewsBrowserComponent() override;

    // Loads url in the web view (if there is one); it passes pageAboutToLoad first.
    void goToURL (const juce::String& url);
    // The last address handed to goToURL.
    const juce::String& getRequestedUrl() const { return requestedUrl; }
    const juce::String& getLastFinishedUrl() const { return finishedUrl; }

    // Asked before every navigation; true lets the web view load url.
    bool pageAboutToLoad (const juce::String& url);
    // A page asks for a new window.
    void newWindowAttemptingToLoad (const juce::String& url);

    void setPatchPool (PatchPoolComponent* pool) { patchPool = pool; }
    // Until the patch page hands over its pool, the pool is looked up when an archive arrives.
    void setPatchPoolLookup (std::function<PatchPoolComponent*()> lookup) { poolLookup = std::move (lookup); }
    PatchPoolComponent* getPatchPool() const;
    Dialogs& getDialogs() { return dialogs; }
    const NewsHosts& getHosts() const { return hosts; }
    juce::WebBrowserComponent* getWebView();

    // The news page of a language setting, on the web site.
    static juce::String newsPageFor (const juce::String& language, const NewsHosts& hosts);

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    class View;

    void addArchive (const juce::String& url);

    PatchPoolComponent* patchPool;
    std::function<PatchPoolComponent*()> poolLookup;
    NewsHosts hosts;
    ServerConnection& server;
    Dialogs dialogs;
    juce::String requestedUrl, finishedUrl;
    std::unique_ptr<View> view;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewsBrowserComponent)
};
