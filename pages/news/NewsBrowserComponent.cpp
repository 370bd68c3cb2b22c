/*
 * Shows the news site in a web view and decides what each link may do. The view passes page loads
 * and new windows to this component, which asks NewsLinkPolicy and then shows the page, opens it
 * in the browser, refuses it or imports it as a patch archive. An import blocks the message thread
 * and reports through one message box, whose text is changed when the outcome is known.
 */
#include "pages/news/NewsBrowserComponent.h"

#include "ui/DocumentLauncher.h"
#include "ui/widgets/SWDialogComponent.h"
#include "library/PatchPoolComponent.h"
#include "online/ServerConnection.h"
#include "pages/news/NewsArchiveImporter.h"
#include "protocol/support/AppUtils.h"
#include "protocol/support/ApplicationProperties.h"
#include "protocol/support/DebugLog.h"

class NewsBrowserComponent::View : public juce::WebBrowserComponent
{
public:
    explicit View (NewsBrowserComponent& news) : juce::WebBrowserComponent (Options {}), owner (news) {}

    // Returning false cancels the load, which is how an archive link is kept from becoming a page.
    bool pageAboutToLoad (const juce::String& url) override { return owner.pageAboutToLoad (url); }
    void newWindowAttemptingToLoad (const juce::String& url) override { owner.newWindowAttemptingToLoad (url); }
    void pageFinishedLoading (const juce::String& url) override { owner.finishedUrl = url; }

private:
    NewsBrowserComponent& owner;
};

namespace
{
NewsBrowserComponent::Dialogs messageBox()
{
    // Both callbacks share this pointer, so change reaches the box that show opened last. It turns
    // null when the box is deleted, and change then does nothing.
    auto shown = std::make_shared<juce::Component::SafePointer<SWDialogComponent>>();
    NewsBrowserComponent::Dialogs d;
    d.show = [shown] (const juce::String& text) {
        auto* box = new SWDialogComponent (text, true, false);
        *shown = box;
        SWDialogComponent::launch (box, TRANS ("VEXO Strumwell"), 352, 124);
    };
    d.change = [shown] (const juce::String& text) {
        if (auto* box = shown->getComponent())
            box->setMessage (text);
    };
    return d;
}

juce::String languageSetting()
{
    // English is used when there are no settings as well as when none is stored.
    if (auto* settings = getApplicationProperties().getUserSettings())
        return settings->getValue ("language", "en");
    return "en";
}
} // namespace

NewsBrowserComponent::NewsBrowserComponent (PatchPoolComponent* pool, NewsHosts siteHosts)
    : NewsBrowserComponent (pool, std::move (siteHosts), ServerConnection::getInstance())
{
}

NewsBrowserComponent::NewsBrowserComponent (PatchPoolComponent* pool, NewsHosts siteHosts, ServerConnection& connection)
    : patchPool (pool), hosts (std::move (siteHosts)), server (connection), dialogs (messageBox())
{
    setOpaque (true);
    // WebKit runs in a child process that needs an X display; without one there is no view.
    if (! juce::Desktop::getInstance().getDisplays().displays.isEmpty())
    {
        view = std::make_unique<View> (*this);
        addAndMakeVisible (*view);
    }
    // Comes after the view is made; without a view the address is only recorded in requestedUrl.
    goToURL (newsPageFor (languageSetting(), hosts));
}

// Defined here, where View is a complete type, as the owning pointer needs that to delete it.
NewsBrowserComponent::~NewsBrowserComponent() = default;

juce::String NewsBrowserComponent::newsPageFor (const juce::String& language, const NewsHosts& siteHosts)
{
    // Any language other than "en" gets the Japanese page, so "de" does too.
    return juce::String (siteHosts.site) + (language == "en" ? "/en/strumwell-news/" : "/ja/strumwell-news/");
}

juce::WebBrowserComponent* NewsBrowserComponent::getWebView()
{
    return view.get();
}

PatchPoolComponent* NewsBrowserComponent::getPatchPool() const
{
    // The lookup runs at each call and its result is not stored, so a pool that appears later is
    // still found.
    if (patchPool == nullptr && poolLookup)
        return poolLookup();
    return patchPool;
}

void NewsBrowserComponent::goToURL (const juce::String& url)
{
    requestedUrl = url;
    if (view != nullptr)
        view->goToURL (url);
}

bool NewsBrowserComponent::pageAboutToLoad (const juce::String& url)
{
    // Archives are tested first and return false whether fetched or refused, so the page on
    // display stays where it is.
    if (NewsLinkPolicy::isArchiveLink (url))
    {
        if (NewsLinkPolicy::mayFetchArchive (url, hosts))
            addArchive (url);
        else
            debugLog ("Refused the archive %s: not from the web site or the archive host\n", url.toRawUTF8());
        return false;
    }
    if (NewsLinkPolicy::mayShow (url, hosts))
        return true;
    debugLog ("Refused the page %s: not on the web site or a player host\n", url.toRawUTF8());
    return false;
}

void NewsBrowserComponent::newWindowAttemptingToLoad (const juce::String& url)
{
    switch (NewsLinkPolicy::forNewWindow (url, hosts))
    {
        case NewsLinkPolicy::NewWindow::loadHere:
            goToURL (url);
            break;
        case NewsLinkPolicy::NewWindow::openInBrowser:
            DocumentLauncher::open (url);
            break;
        case NewsLinkPolicy::NewWindow::ignore:
            break;
    }
}

// Runs the import even without a pool, which then adds nothing and ends in the failure text.
void NewsBrowserComponent::addArchive (const juce::String& url)
{
    auto* pool = getPatchPool();
    const auto documents = pool != nullptr ? pool->getDocuments() : AppUtils::GetDocumentsFolder();
    if (dialogs.show)
        dialogs.show (TRANS ("Adding Patches to the Patch Pool..."));
    juce::StringArray skipped;
    const int added = NewsArchiveImporter::import (server, url, pool, documents.getChildFile ("Temp"), &skipped);
    const auto skippedText = NewsArchiveImporter::skippedText (skipped.size());
    // With nothing added the failure text replaces the first message, and trimEnd removes the
    // space left when no entry was skipped. With 5 patches added and 2 entries skipped, the first
    // message stays and the skipped count is appended. A complete import changes nothing.
    if (added == 0 && dialogs.change)
        dialogs.change ((TRANS ("The patches could not be added to the Patch Pool.") + " " + skippedText).trimEnd());
    else if (skippedText.isNotEmpty() && dialogs.change)
        dialogs.change (TRANS ("Adding Patches to the Patch Pool...") + " " + skippedText);
}

void NewsBrowserComponent::paint (juce::Graphics& g)
{
    // The component is declared opaque, so it has to fill its whole area; this is also what shows
    // when there is no view.
    g.fillAll (juce::Colours::white);
}

void NewsBrowserComponent::resized()
{
    if (view != nullptr)
        view->setBounds (getLocalBounds());
}
