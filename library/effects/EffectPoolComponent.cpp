/*
 * Lists the current model's effects as a tree, grouped by their version text, and copies the
 * selected ones to the device. refresh copies the records under the data lock, buildTree sorts and
 * groups the copies, and the finished tree is shown; later changes of the effect list only update
 * marks on the existing nodes. A load normally runs on its own thread and reports back through the
 * message thread, where loadFinished ends it. The tree view holds a plain pointer to rootItem, so
 * it has to let go before that item is replaced or destroyed.
 */
#include "library/effects/EffectPoolComponent.h"

#include "controller/core/SW.h"
#include "online/ServerModel.h"

#include <algorithm>
#include <system_error>

namespace
{
const juce::Colour panelColour (41, 47, 57);
const juce::Colour bandColour (54, 66, 80);
const juce::Colour dropColour (246, 171, 109);

const std::string unknownCategory ("<unknown>");
const juce::Identifier nameId ("name"), idId ("id"), deletedId ("deleted"), newId ("new"),
    incompatibleId ("incompatible");

void setMark (juce::ValueTree& node, const juce::Identifier& mark, bool on)
{
    // A mark that is off is absent rather than 0, as in makeEffectNode. Without an undo manager
    // the marks stay out of the undo history.
    if (on)
        node.setProperty (mark, 1, nullptr);
    else
        node.removeProperty (mark, nullptr);
}
} // namespace

EffectPoolComponent::EffectPoolComponent() : EffectPoolComponent (*SW::getInstance())
{
}

EffectPoolComponent::EffectPoolComponent (SW& controller) : sw (controller)
{
    addAndMakeVisible (tree);
    tree.setRootItemVisible (false);
    tree.setMultiSelectEnabled (true);
    tree.setDefaultOpenness (false);
    tree.setColour (juce::TreeView::backgroundColourId, panelColour);
    tree.setColour (juce::TreeView::selectedItemBackgroundColourId, bandColour);
    tree.setColour (juce::TreeView::dragAndDropIndicatorColourId, dropColour);
    addAndMakeVisible (infoPanel);
    addChildComponent (loadingIndicator);
    sw.addListener (this);
}

EffectPoolComponent::~EffectPoolComponent()
{
    sw.removeListener (this);
    // The copy ends within the controller's own limits; its report finds the pool gone.
    if (loader.joinable())
        loader.join();
    tree.setRootItem (nullptr);
    rootItem.reset(); // before the panel its rows point at
}

// Copies what the tree needs out of the record. Both callers hold the data lock around it, so that
// sorting and tree building can run on the copies without the lock.
EffectPoolComponent::Entry EffectPoolComponent::entryOf (const VdlEffect& fx) const
{
    Entry entry;
    entry.name = fx.name;
    entry.displayName = fx.getDisplayName (true);
    entry.category = fx.versionText;
    entry.id = (int) fx.id;
    entry.availability = fx.availability;
    entry.supported = SW::isSupported (fx.capabilities, sw.getEffectSupport());
    return entry;
}

void EffectPoolComponent::setMarks (juce::ValueTree& node, int availability, bool supported)
{
    if (! supported)
    {
        // What the device cannot run keeps whatever else it was marked with.
        setMark (node, incompatibleId, true);
        return;
    }
    // The values 1, 2 and 3 each set one mark and clear the others; other values clear all three,
    // so an effect that was new and is now at 0 loses its mark.
    setMark (node, deletedId, availability == 1);
    setMark (node, newId, availability == 2);
    setMark (node, incompatibleId, availability == 3);
}

namespace
{
// The node with its marks made in one go: a new node's marks need no change messages.
juce::ValueTree makeEffectNode (const juce::Identifier& type, const EffectPoolComponent::Entry& entry)
{
    const juce::var name (juce::String::fromUTF8 (entry.displayName.c_str()));
    const juce::var id (entry.id);
    // This makes the same choice as setMarks does for a node without earlier marks, so the two
    // have to stay in step.
    if (! entry.supported)
        return juce::ValueTree (type, { { nameId, name }, { idId, id }, { incompatibleId, 1 } });
    switch (entry.availability)
    {
        case 1: return juce::ValueTree (type, { { nameId, name }, { idId, id }, { deletedId, 1 } });
        case 2: return juce::ValueTree (type, { { nameId, name }, { idId, id }, { newId, 1 } });
        case 3: return juce::ValueTree (type, { { nameId, name }, { idId, id }, { incompatibleId, 1 } });
        default: return juce::ValueTree (type, { { nameId, name }, { idId, id } });
    }
}
} // namespace

juce::ValueTree EffectPoolComponent::buildTree (std::vector<Entry> entries, uint32_t deviceId)
{
    // Byte order; a shorter name before a longer one with the same beginning.
    std::sort (entries.begin(), entries.end(), [] (const Entry& a, const Entry& b) { return a.name < b.name; });

    juce::ValueTree root ("root");
    root.setProperty (nameId, juce::String (deviceId), nullptr);
    std::vector<juce::ValueTree> groups;
    std::vector<std::string> groupNames; // beside groups: the search compares plain text
    const juce::Identifier effectType ("effect");
    for (const auto& entry : entries)
    {
        // The text is the node type too, and an identifier cannot be empty.
        const auto& key = entry.category.empty() ? unknownCategory : entry.category;
        // Both lists grow together, so a position in one is the same position in the other.
        const auto found = std::find (groupNames.begin(), groupNames.end(), key);
        auto group = groups.begin() + (found - groupNames.begin());
        if (found == groupNames.end())
        {
            const auto category = juce::String::fromUTF8 (key.c_str());
            juce::ValueTree made { juce::Identifier (category) };
            made.setProperty (nameId, category, nullptr);
            // A group is ordered by the top byte of its first effect's id: 0x03000012 gives 3. The
            // unsigned shift keeps an id with the top bit set from turning negative: 0x83000001
            // gives 131.
            made.setProperty (idId, (int) ((uint32_t) entry.id >> 24), nullptr);
            groups.push_back (made);
            groupNames.push_back (key);
            // Adding may have moved the list's storage, so the iterator is taken again.
            group = groups.end() - 1;
        }
        group->appendChild (makeEffectNode (effectType, entry), nullptr);
    }
    // Only the groups are reordered; the effects inside them keep the name order from above.
    std::sort (groups.begin(), groups.end(),
               [] (const juce::ValueTree& a, const juce::ValueTree& b) { return (int) a[idId] < (int) b[idId]; });
    for (auto& group : groups)
        root.appendChild (group, nullptr);
    return root;
}

void EffectPoolComponent::refresh()
{
    tree.setRootItem (nullptr);
    const auto* model = sw.getCurrentModel();
    if (model == nullptr)
        return;

    // One copy of the model's list; the records themselves never move.
    const auto effects = model->effects.snapshot();
    std::vector<Entry> entries;
    entries.reserve (effects.size());
    {
        std::lock_guard<std::recursive_mutex> guard (sw.getDataLock());
        for (const auto* fx : effects)
            entries.push_back (entryOf (*fx));
    }
    auto made = std::make_unique<EffectPoolItem> (buildTree (std::move (entries), sw.getDeviceId()), &undoManager, &infoPanel);
    rootItem = std::move (made);
    tree.setRootItem (rootItem.get());
}

void EffectPoolComponent::updateMarks (juce::ValueTree node)
{
    // Groups only pass the call down. A group that has lost its effects has no children either and
    // is stopped by the type test below.
    if (node.getNumChildren() > 0)
    {
        for (int i = 0; i < node.getNumChildren(); ++i)
            updateMarks (node.getChild (i));
        return;
    }
    if (! node.hasType ("effect"))
        return;
    const auto* model = sw.getCurrentModel();
    // The property holds the id as a signed number, and the casts bring back the same 32 bits. An
    // effect not found in the model keeps its marks.
    const auto* fx = model != nullptr ? model->effects.findById ((uint32_t) (int) node[idId]) : nullptr;
    if (fx == nullptr)
        return;
    Entry entry;
    {
        std::lock_guard<std::recursive_mutex> guard (sw.getDataLock());
        entry = entryOf (*fx);
    }
    setMarks (node, entry.availability, entry.supported);
}

// The array owns small handles, not copies of the nodes: each still refers to the node in the
// tree, which lets deleteSelectedNodes find its parent.
void EffectPoolComponent::getSelectedTrees (juce::OwnedArray<juce::ValueTree>& out) const
{
    for (int i = 0; i < tree.getNumSelectedItems(); ++i)
        if (auto* item = dynamic_cast<EffectPoolItem*> (tree.getSelectedItem (i)))
            out.add (new juce::ValueTree (item->getNode()));
}

bool EffectPoolComponent::isEffectSelected (int effectId) const
{
    juce::OwnedArray<juce::ValueTree> nodes;
    getSelectedTrees (nodes);
    for (const auto* node : nodes)
        if ((int) (*node)[idId] == effectId)
            return true;
    return false;
}

void EffectPoolComponent::loadSelectionToDevice()
{
    if (loading.load())
        return;
    juce::OwnedArray<juce::ValueTree> nodes;
    getSelectedTrees (nodes);
    const auto* model = sw.getCurrentModel();
    std::vector<VdlEffect*> effects;
    // Running backwards puts the last selected effect first: rows 1, 2 and 3 go out as 3, 2 and 1.
    for (int i = nodes.size(); --i >= 0;)
    {
        // A selected group loads nothing by itself.
        if (nodes[i]->getNumChildren() > 0 || model == nullptr)
            continue;
        if (auto* fx = model->effects.findById ((uint32_t) (int) (*nodes[i])[idId]))
            effects.push_back (fx);
    }
    // The controller leaves out what the device cannot run or already holds; an empty list
    // returns at once.
    if (effects.empty())
    {
        sw.addEffects (effects);
        return;
    }
    if (loader.joinable())
        loader.join(); // the previous load has posted its report: the thread is ending
    // Set before the thread starts, so a second call returns at the top until loadFinished clears
    // it.
    loading = true;
    infoPanel.getLoadButton().setEnabled (false);
    loadingIndicator.setVisible (true);
    loadingIndicator.toFront (false);
    try
    {
        // The thread uses this object directly, which is why the destructor joins it; the report
        // goes through the safe pointer because it can run after the pool is gone.
        loader = std::thread ([this, effects, safe = self] {
            sw.addEffects (effects);
            juce::MessageManager::callAsync ([safe] {
                if (safe != nullptr)
                    safe->loadFinished();
            });
        });
    }
    catch (const std::system_error&)
    {
        sw.addEffects (effects); // no thread to be had: the copy waits here, as it always did
        loadFinished();
    }
}

// Runs on the message thread's report or straight after a failed thread start. The thread object
// stays joinable until the next load or the destructor joins it.
void EffectPoolComponent::loadFinished()
{
    loading = false;
    loadingIndicator.setVisible (false);
    if (rootItem != nullptr)
        updateMarks (rootItem->getNode());
    infoPanel.refresh();
    repaint();
}

void EffectPoolComponent::deleteSelectedNodes()
{
    juce::OwnedArray<juce::ValueTree> nodes;
    getSelectedTrees (nodes);
    for (int i = nodes.size(); --i >= 0;)
    {
        // A node without a parent has nothing to be removed from and is skipped. Only the tree
        // changes, with undo; the next refresh builds its nodes from the model again.
        auto parent = nodes[i]->getParent();
        if (parent.isValid())
            parent.removeChild (*nodes[i], &undoManager);
    }
}

void EffectPoolComponent::showFirstEffect()
{
    if (rootItem == nullptr)
        refresh();
    if (rootItem == nullptr || rootItem->getNumSubItems() == 0)
        return;
    auto* first = rootItem->getSubItem (0);
    first->setOpen (true);
    if (first->getNumSubItems() > 0)
        first->getSubItem (0)->setSelected (true, true);
}

bool EffectPoolComponent::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress (juce::KeyPress::deleteKey))
    {
        deleteSelectedNodes();
        return true;
    }
    return juce::Component::keyPressed (key);
}

void EffectPoolComponent::deviceStateChanged()
{
    juce::MessageManager::callAsync ([safe = self] {
        if (safe == nullptr)
            return;
        // The state is read when the message runs, not when it was sent, so the latest one counts.
        // States other than these two leave the tree as it is.
        const auto state = safe->sw.getState();
        if (state == DeviceState::Connected)
        {
            safe->refresh();
        }
        else if (state == DeviceState::Disconnected)
        {
            safe->tree.setRootItem (nullptr);
            safe->infoPanel.setEffect (-1);
        }
    });
}

void EffectPoolComponent::effectListChanged()
{
    juce::MessageManager::callAsync ([safe = self] {
        if (safe == nullptr || safe->rootItem == nullptr)
            return;
        // Updating in place keeps the open groups and the selection, which a rebuilt tree would
        // lose.
        safe->updateMarks (safe->rootItem->getNode());
        safe->infoPanel.refresh();
        safe->repaint();
    });
}

void EffectPoolComponent::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    g.setColour (panelColour);
    // With a height of 600 this fills 30 to 408, where the tree ends too; the information panel
    // starts at 412.
    g.fillRect (0, 30, w, h - 222);
    g.setColour (bandColour);
    g.fillRect (0, 0, w, 30);
    juce::TableHeaderComponent header;
    header.setSize (w, 35);
    getLookAndFeel().drawTableHeaderColumn (g, header, TRANS ("Effect Pool"), 1, w, 35, false, false, 0);
}

void EffectPoolComponent::resized()
{
    const auto w = getWidth(), h = getHeight();
    tree.setBounds (8, 48, w - 8, h - 240);
    infoPanel.setBounds (0, h - 188, w, 188);
    loadingIndicator.setBounds (tree.getBounds().withSizeKeepingCentre (100, 100));
}
