/*
 * Places a news browser beside a navigation tree and steers the browser to the page of the
 * connected device. Trees from the server go to the navigation component, whose callback raises a
 * flag; a change of device state queues a check on the message thread. If that check finds a
 * connected device and the flag set, the device id is matched against the models in the tree. The
 * patch pool is given at construction or searched for when the browser asks.
 */
#include "pages/NewsPageComponent.h"

#include "controller/core/SW.h"
#include "library/PatchPoolComponent.h"
#include "online/ServerConnection.h"
#include "pages/news/NewsNavItem.h"

namespace
{
// Depth-first search: a component is tested before its children, and the first pool found ends the
// search.
PatchPoolComponent* findPool (juce::Component* within)
{
    if (within == nullptr)
        return nullptr;
    if (auto* pool = dynamic_cast<PatchPoolComponent*> (within))
        return pool;
    for (auto* child : within->getChildren())
        if (auto* pool = findPool (child))
            return pool;
    return nullptr;
}
} // namespace

NewsPageComponent::NewsPageComponent (PatchPoolComponent* patchPool)
    : NewsPageComponent (patchPool, *SW::getInstance(), ServerConnection::getInstance())
{
}

// The cast picks the pool overload; a bare nullptr would fit both pointer constructors.
NewsPageComponent::NewsPageComponent (juce::Component* patchPage) : NewsPageComponent ((PatchPoolComponent*) nullptr)
{
    // SafePointer turns null when the patch page is deleted, and findPool answers null with null.
    browser.setPatchPoolLookup ([page = SafePointer<juce::Component> (patchPage)] { return findPool (page.getComponent()); });
}

NewsPageComponent::NewsPageComponent (PatchPoolComponent* patchPool, SW& controller, ServerConnection& connection,
                                      NewsHosts hosts)
    : browser (patchPool, std::move (hosts), connection), nav (&browser), sw (controller), server (connection)
{
    addAndMakeVisible (browser);
    addAndMakeVisible (nav);
    // Negative sizes are fractions of the total: at width 1000 the browser may take 500 to 900
    // pixels.
    layout.setItemLayout (0, -0.5, -0.9, -0.75);
    layout.setItemLayout (1, 4, 4, 4);
    layout.setItemLayout (2, 240, 320, 256);
    resizerBar = std::make_unique<juce::StretchableLayoutResizerBar> (&layout, 1, true);
    addAndMakeVisible (*resizerBar);

    server.addListener (this);
    sw.addListener (this);
}

NewsPageComponent::~NewsPageComponent()
{
    server.removeListener (this);
    sw.removeListener (this);
}

void NewsPageComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (26, 30, 36));
}

void NewsPageComponent::resized()
{
    juce::Component* items[] = { &browser, resizerBar.get(), &nav };
    layout.layOutComponents (items, 3, 0, 0, getWidth(), getHeight(), false, true);
}

void NewsPageComponent::newsReceived (juce::ValueTree tree)
{
    // Under the connection's listener lock: the tree is installed later, on the message thread.
    nav.setNewsTree (tree, [this] { newsLoaded = true; });
}

void NewsPageComponent::deviceStateChanged()
{
    // The state is read when the message runs, so a device that has dropped out by then opens
    // nothing.
    juce::MessageManager::callAsync ([safe = SafePointer<NewsPageComponent> (this)] {
        if (safe != nullptr && safe->sw.getState() == DeviceState::Connected && safe->newsLoaded)
            safe->openDefaultUrl();
    });
}

void NewsPageComponent::openDefaultUrl()
{
    auto* root = nav.getRootItem();
    if (root == nullptr)
        return;
    const auto deviceId = sw.getDeviceId();
    // The first matching model ends the search; without a match the browser stays where it is.
    for (const auto& model : root->getNode())
        if ((uint32_t) (int) model["modelid"] == deviceId)
        {
            // A model without a latest update has no page of its own.
            if (const auto url = model["defaultUrl"].toString(); url.isNotEmpty())
                browser.goToURL (url);
            return;
        }
}
