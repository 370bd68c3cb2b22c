/*
 * Presents one node of the news tree as a tree item and keeps it in step with that node. Sub-items
 * are built when the item opens and deleted when it closes, and a change among the node's children
 * rebuilds them. A click on a node with a url sends that url to the browser component.
 */
#include "pages/news/NewsNavItem.h"

#include "ui/look/AppFont.h"
#include "pages/news/NewsBrowserComponent.h"

NewsNavItem::NewsNavItem (juce::ValueTree treeNode, NewsBrowserComponent* view) : node (std::move (treeNode)), browser (view)
{
    node.addListener (this);
}

NewsNavItem::~NewsNavItem()
{
    node.removeListener (this);
}

bool NewsNavItem::mightContainSubItems()
{
    return node.getNumChildren() > 0;
}

juce::String NewsNavItem::getUniqueName() const
{
    return node["name"].toString();
}

void NewsNavItem::itemOpennessChanged (bool isNowOpen)
{
    // The count check avoids a second build when childrenChanged has filled the item before
    // opening it.
    if (isNowOpen && getNumSubItems() == 0)
        refreshSubItems();
    else if (! isNowOpen)
        clearSubItems();
}

bool NewsNavItem::isHeading() const
{
    return ! node.hasProperty ("url");
}

int NewsNavItem::getItemHeight() const
{
    return isHeading() ? 40 : 20;
}

void NewsNavItem::paintItem (juce::Graphics& g, int width, int height)
{
    // An empty patch group is still a heading: in the link colour it would look like an entry.
    const bool heading = isHeading();
    g.setColour (heading ? juce::Colour (169, 169, 169) : juce::Colour (77, 108, 207));
    g.setFont (getAppFont (juce::Font::bold, heading ? 18.0f : 14.0f));
    g.drawText (node["name"].toString(), 4, 0, width - 4, height, juce::Justification::centredLeft, true);
}

void NewsNavItem::itemClicked (const juce::MouseEvent&)
{
    if (node.hasProperty ("url") && browser != nullptr)
        browser->goToURL (node["url"].toString());
}

void NewsNavItem::itemSelectionChanged (bool) {}

bool NewsNavItem::isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails&)
{
    return false;
}

void NewsNavItem::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&)
{
    repaintItem();
}

void NewsNavItem::childrenChanged (const juce::ValueTree& parent)
{
    // A ValueTree listener also hears of changes further down the tree; those belong to the item
    // of the node concerned.
    if (parent != node)
        return;
    refreshSubItems();
    treeHasChanged();
    // Opening comes after the refresh, so itemOpennessChanged finds the new sub-items in place.
    setOpen (true);
}

void NewsNavItem::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&)
{
    childrenChanged (parent);
}

void NewsNavItem::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int)
{
    childrenChanged (parent);
}

void NewsNavItem::valueTreeChildOrderChanged (juce::ValueTree& parent, int, int)
{
    childrenChanged (parent);
}

void NewsNavItem::valueTreeParentChanged (juce::ValueTree&) {}

void NewsNavItem::refreshSubItems()
{
    // The item owns its sub-items: clearing deletes them, together with their listeners, before
    // new ones are added.
    clearSubItems();
    for (const auto& child : node)
        addSubItem (new NewsNavItem (child, browser));
}
