/*
 * Joins the IR pool's store to the shared pool panel and leaves the file work to IRPoolFiles,
 * supplying the current selection and the time. The constructor installs the problem callback,
 * loads the pool and then listens to the controller, in that order. Failed additions are reported
 * through the same callback as the store's own problems.
 */
#include "library/ir/IRPoolComponent.h"

#include "ui/dialogs/MessageQueue.h"
#include "ui/dialogs/PanelDialogs.h"
#include "ui/widgets/UndoManager.h"
#include "controller/core/SW.h"
#include "library/ir/IRPoolFiles.h"
#include "protocol/support/AppUtils.h"

IRPoolComponent::IRPoolComponent()
    : IRPoolComponent (*SW::getInstance(), AppUtils::GetDocumentsFolder(), getUndoManager())
{
}

// The base is constructed before the members, so it is given poolClock first and the member may
// then take it by move. An empty run falls back to the panel's own modal dialog.
IRPoolComponent::IRPoolComponent (SW& controller, juce::File documentsFolder, juce::UndoManager& undoManager,
                                  RunDialog run, PoolClock poolClock,
                                  std::function<void (const juce::String&)> showProblem)
    : PoolPanelComponent (PoolTraits::irPool(), std::move (documentsFolder), undoManager, poolClock),
      sw (controller),
      runDialog (run ? std::move (run) : RunDialog (&PoolPanelComponent::runPoolDialog)),
      clock (std::move (poolClock))
{
    if (! showProblem)
        showProblem = [] (const juce::String& text) { MessageQueue::post (text); };
    // Set before load(), so that a problem met while loading already has a receiver.
    store.onProblem = std::move (showProblem);
    load();
    // Last, so that no controller callback reaches a panel that is still loading.
    sw.addListener (this);
}

IRPoolComponent::~IRPoolComponent()
{
    sw.removeListener (this);
}

juce::String IRPoolComponent::getTitle() const
{
    return TRANS ("IR Pool");
}

std::unique_ptr<PoolPanelItem> IRPoolComponent::createRootItem()
{
    return std::make_unique<IRPoolItem> (store.getRoot(), *this, &undo);
}

void IRPoolComponent::deviceStateChanged()
{
    (void) sw.getState(); // the pool keeps no device state
}

void IRPoolComponent::addFiles (std::vector<juce::File>& files, int insertIndex, juce::String groupName)
{
    // The time is read once, so all files of a batch share it. Failures are summed into one
    // message: with one bad file among three it says "1 of 3 files".
    const int failed = IRPoolFiles::addFiles (store, files, insertIndex, std::move (groupName), getSelection(), clock.millis());
    if (failed > 0 && store.onProblem)
        store.onProblem (TRANS ("%1 of %2 files could not be added to the IR Pool.")
                             .replace ("%1", juce::String (failed))
                             .replace ("%2", juce::String ((int) files.size())));
}

bool IRPoolComponent::addFile (juce::File source, juce::ValueTree& parent, int index)
{
    // Unlike addFiles(), this neither begins an undo transaction nor saves the index; both are
    // left to the caller.
    return IRPoolFiles::addFile (store, source, parent, index, clock.millis());
}

juce::File IRPoolComponent::copyFileIntoPool (juce::File source, juce::File folder, bool addTimeSuffix,
                                              juce::String prefix)
{
    // Static, so the panel's own clock is out of reach and the system time is used.
    return IRPoolFiles::copyFileIntoPool (source, folder, addTimeSuffix, prefix, juce::Time::currentTimeMillis());
}

void IRPoolComponent::removeEmptyGroups (IRPoolItem&)
{
    store.removeEmptyGroups();
}

void IRPoolComponent::getSelectedTrees (juce::TreeView& view, juce::OwnedArray<juce::ValueTree>& out)
{
    // A view outside an IR pool leaves the output as it was.
    if (auto* pool = view.findParentComponentOfClass<IRPoolComponent>())
        pool->appendSelectedTrees (out);
}

void IRPoolComponent::getSelectedIRTrees (juce::TreeView& view, juce::OwnedArray<juce::ValueTree>& out)
{
    if (auto* pool = view.findParentComponentOfClass<IRPoolComponent>())
        pool->appendSelectedEntryTrees (out);
}

int IRPoolComponent::getNumSelectedIRs()
{
    int count = 0;
    // Selected nodes that the store does not take for entries are skipped, so the count can be
    // lower than the number of selected trees.
    for (const auto& node : PoolStore::selectedPatchTrees (getSelection()))
        count += store.isEntry (node) ? 1 : 0;
    return count;
}

void IRPoolComponent::getSelectedIRFiles (std::vector<juce::File>& files, std::vector<juce::String>& names, int maxCount)
{
    // Nothing in the tree changes here, but edits made after this call can be undone apart from
    // those before it.
    undo.beginNewTransaction();
    IRPoolFiles::selectedFiles (store, getSelection(), files, names, maxCount);
}
