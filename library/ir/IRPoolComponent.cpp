#include "library/ir/IRPoolComponent.h"

#include "app/widgets/SWDialogComponent.h"
#include "app/widgets/UndoManager.h"
#include "controller/core/SW.h"
#include "library/ir/IRPoolFiles.h"
#include "protocol/support/AppUtils.h"

namespace
{
IRPoolComponent::RunDialog withDefault (IRPoolComponent::RunDialog run)
{
    if (run)
        return run;
    return [] (juce::Component* content, const juce::String& title, int width, int height) {
        content->setSize (width, height);
        juce::DialogWindow::LaunchOptions options;
        options.content.setOwned (content);
        options.dialogTitle = title;
        options.dialogBackgroundColour = juce::Colour (28, 32, 38);
        options.useNativeTitleBar = false;
        options.resizable = false;
        options.escapeKeyTriggersCloseButton = true;
        return options.runModal();
    };
}
} // namespace

IRPoolComponent::IRPoolComponent()
    : IRPoolComponent (*SW::getInstance(), AppUtils::GetDocumentsFolder(), getUndoManager())
{
}

IRPoolComponent::IRPoolComponent (SW& controller, juce::File documentsFolder, juce::UndoManager& undoManager,
                                  RunDialog run, PoolClock poolClock,
                                  std::function<void (const juce::String&)> showProblem)
    : tree (juce::String()),
      sw (controller),
      documents (std::move (documentsFolder)),
      undo (undoManager),
      runDialog (withDefault (std::move (run))),
      clock (std::move (poolClock)),
      store (PoolTraits::irPool(), documents.getChildFile ("ImpulseResponses"), documents.getChildFile ("Temp"),
             undoManager, clock)
{
    addAndMakeVisible (tree);
    tree.setDefaultOpenness (false);
    tree.setMultiSelectEnabled (true);
    if (! store.getFolder().isDirectory())
        store.getFolder().createDirectory();
    if (! showProblem)
        showProblem = [] (const juce::String& text) {
            SWDialogComponent::launch (new SWDialogComponent (text, true, false), TRANS ("VEXO Strumwell"), 352, 124);
        };
    store.onProblem = std::move (showProblem);
    load();
    tree.setRootItemVisible (false);
    tree.setColour (juce::TreeView::backgroundColourId, juce::Colour (41, 47, 57));
    tree.setColour (juce::TreeView::selectedItemBackgroundColourId, juce::Colour (54, 66, 80));
    tree.setColour (juce::TreeView::dragAndDropIndicatorColourId, juce::Colour (246, 171, 109));
    sw.addListener (this);
}

IRPoolComponent::~IRPoolComponent()
{
    sw.removeListener (this);
    tree.setRootItem (nullptr);
    const auto holding = documents.getChildFile ("Temp");
    if (holding.isDirectory())
        holding.deleteRecursively();
    rootItem.reset();
}

void IRPoolComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (41, 47, 57));
    g.setColour (juce::Colour (54, 66, 79));
    g.fillRect (0, 0, getWidth(), 30);
    juce::TableHeaderComponent header;
    header.addColumn (TRANS ("IR Pool"), 1, getWidth());
    getLookAndFeel().drawTableHeaderColumn (g, header, TRANS ("IR Pool"), 1, getWidth(), 35, false, false, 0);
}

bool IRPoolComponent::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress (juce::KeyPress::deleteKey))
        return true; // deleting goes through the menu only
    return juce::Component::keyPressed (key);
}

void IRPoolComponent::focusOfChildComponentChanged (FocusChangeType)
{
    sendChangeMessage();
}

void IRPoolComponent::resized()
{
    tree.setBounds (8, 48, getWidth() - 8, getHeight() - 48);
}

void IRPoolComponent::save()
{
    store.saveIndex();
}

void IRPoolComponent::load()
{
    store.load();
    auto fresh = std::make_unique<IRPoolItem> (store.getRoot(), *this, &undo);
    tree.setRootItem (fresh.get());
    rootItem = std::move (fresh);
}

void IRPoolComponent::deviceStateChanged()
{
    (void) sw.getState(); // the pool keeps no device state
}

void IRPoolComponent::addFiles (std::vector<juce::File>& files, int insertIndex, juce::String groupName)
{
    IRPoolFiles::addFiles (store, files, insertIndex, std::move (groupName), getSelection(), clock.millis());
}

bool IRPoolComponent::addFile (juce::File source, juce::ValueTree& parent, int index)
{
    return IRPoolFiles::addFile (store, source, parent, index, clock.millis());
}

juce::File IRPoolComponent::copyFileIntoPool (juce::File source, juce::File folder, bool addTimeSuffix,
                                              juce::String prefix)
{
    return IRPoolFiles::copyFileIntoPool (source, folder, addTimeSuffix, prefix, juce::Time::currentTimeMillis());
}

PoolStore::Selection IRPoolComponent::getSelection() const
{
    PoolStore::Selection selection;
    for (int i = 0; i < tree.getNumSelectedItems(); ++i)
        if (auto* item = dynamic_cast<IRPoolItem*> (tree.getSelectedItem (i)))
        {
            auto* parent = item->getParentItem();
            selection.push_back ({ item->getNode(), parent != nullptr && parent->isSelected() });
        }
    return selection;
}

void IRPoolComponent::deleteSelection()
{
    store.deleteSelection (getSelection());
}

void IRPoolComponent::removeEmptyGroups (IRPoolItem&)
{
    store.removeEmptyGroups();
}

void IRPoolComponent::getSelectedTrees (juce::TreeView& view, juce::OwnedArray<juce::ValueTree>& out)
{
    if (auto* pool = view.findParentComponentOfClass<IRPoolComponent>())
        for (const auto& node : PoolStore::selectedTrees (pool->getSelection()))
            out.add (new juce::ValueTree (node));
}

void IRPoolComponent::getSelectedIRTrees (juce::TreeView& view, juce::OwnedArray<juce::ValueTree>& out)
{
    if (auto* pool = view.findParentComponentOfClass<IRPoolComponent>())
        for (const auto& node : PoolStore::selectedPatchTrees (pool->getSelection()))
            out.add (new juce::ValueTree (node));
}

int IRPoolComponent::getNumSelectedIRs()
{
    int count = 0;
    for (const auto& node : PoolStore::selectedPatchTrees (getSelection()))
        count += store.isEntry (node) ? 1 : 0;
    return count;
}

void IRPoolComponent::getSelectedIRFiles (std::vector<juce::File>& files, std::vector<juce::String>& names, int maxCount)
{
    undo.beginNewTransaction();
    IRPoolFiles::selectedFiles (store, getSelection(), files, names, maxCount);
}

void IRPoolComponent::moveSelection (juce::ValueTree newParent, int insertIndex)
{
    const auto nodes = PoolStore::selectedTrees (getSelection());
    const auto openness = tree.getOpennessState (false);
    store.moveSelection (nodes, newParent, insertIndex);
    if (openness != nullptr)
        tree.restoreOpennessState (*openness, false);
}

bool IRPoolComponent::shouldDropFilesWhenDraggedExternally (const juce::DragAndDropTarget::SourceDetails&,
                                                            juce::StringArray& files, bool& canMoveFiles)
{
    files = store.stageDragOut (getSelection(), store.getFolder().getChildFile ("Temp"));
    canMoveFiles = true;
    return ! files.isEmpty();
}
