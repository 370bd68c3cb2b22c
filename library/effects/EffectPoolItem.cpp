/*
 * Mirrors a node of the pool's value tree as a row that creates its sub-items on opening and
 * deletes them on closing. Painting reads the name and the marks straight from the node, so no
 * copy has to be kept in step. Selecting a row passes its id to the info panel, and closing one
 * makes the panel check its effect again.
 */
#include "library/effects/EffectPoolItem.h"

#include "ui/look/AppFont.h"
#include "library/effects/EffectPoolInfoComponent.h"

EffectPoolItem::EffectPoolItem (juce::ValueTree n, juce::UndoManager* undo, EffectPoolInfoComponent* panel)
    : node (std::move (n)), undoManager (undo), infoPanel (panel)
{
    node.addListener (this);
}

EffectPoolItem::~EffectPoolItem()
{
    node.removeListener (this);
}

void EffectPoolItem::refreshSubItems()
{
    // The tree view item owns its sub-items, so this deletes the old rows; pointers to them are
    // invalid afterwards.
    clearSubItems();
    for (int i = 0; i < node.getNumChildren(); ++i)
        addSubItem (new EffectPoolItem (node.getChild (i), undoManager, infoPanel));
}

void EffectPoolItem::itemOpennessChanged (bool isNowOpen)
{
    if (isNowOpen && getNumSubItems() == 0)
    {
        refreshSubItems();
        return;
    }
    // Rows live only while their group is open; their selection goes with them.
    clearSubItems();
    // Has to follow clearSubItems(), because the panel asks the pool whether its effect is still
    // selected.
    if (infoPanel != nullptr)
        infoPanel->refresh();
}

juce::Colour EffectPoolItem::textColour() const
{
    // The first mark found wins: a node both "incompatible" and "new" gets the dark colour.
    // Presence alone counts, so a mark must be removed, not set to false.
    if (node.hasProperty ("incompatible"))
        return juce::Colour (20, 20, 20);
    if (node.hasProperty ("new"))
        return juce::Colours::white;
    if (node.hasProperty ("deleted"))
        return juce::Colour (244, 215, 90);
    return juce::Colour (169, 169, 169);
}

bool EffectPoolItem::showsNewBadge() const
{
    // Looks at child nodes, not rows, so a closed group shows the badge too, while an effect
    // without children does not.
    for (const auto& child : node)
        if (child.hasProperty ("new"))
            return true;
    return false;
}

void EffectPoolItem::paintItem (juce::Graphics& g, int width, int height)
{
    const auto font = getAppFont (juce::Font::bold, 18.0f);
    const auto name = node["name"].toString();
    g.setFont (font);
    g.setColour (textColour());
    g.drawText (name, 4, 0, width - 4, height, juce::Justification::centredLeft, true);
    if (showsNewBadge())
    {
        // The name starts at 4, so the 12 leaves a gap of 8: a name 80 wide ends at 84 and the
        // badge starts at 92.
        const auto t = font.getStringWidthFloat (name);
        g.setColour (juce::Colour (244, 215, 90));
        g.drawText ("NEW", (int) (t + 12.0f), 0, 40, height, juce::Justification::centredLeft, true);
    }
}

void EffectPoolItem::itemSelectionChanged (bool)
{
    if (infoPanel != nullptr)
        infoPanel->setEffect (node.getNumChildren() > 0 ? -1 : (int) node["id"]);
}

void EffectPoolItem::valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier&)
{
    // A value tree also reports changes in its subtrees; those belong to the rows below.
    if (changed == node)
        repaintItem();
}

void EffectPoolItem::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&)
{
    childrenChanged (parent);
}

void EffectPoolItem::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int)
{
    childrenChanged (parent);
}

void EffectPoolItem::valueTreeChildOrderChanged (juce::ValueTree& parent, int, int)
{
    childrenChanged (parent);
}

void EffectPoolItem::childrenChanged (juce::ValueTree& parent)
{
    if (parent != node)
        return;
    // Read before the rebuild, so that setOpen() can put the same state back.
    const bool open = isOpen();
    // A closed group builds its rows when it opens; rebuilding them now would keep them alive.
    if (open || getParentItem() == nullptr)
        refreshSubItems();
    setOpen (open);
    treeHasChanged();
}
