/*
 * Shows the device's patches as an editable table and turns selections, edits, menu choices and
 * drops into controller calls or undoable actions. Painting and cell texts read the rows cache,
 * which refreshRows copies under the data lock; before a patch is used, the controller's own list
 * is checked again, as the cache may lag behind. Controller notifications are posted to the
 * message thread, where they renew the cache and end a pending import. While a write is running,
 * new writes from the menu and from drops are refused.
 */
#include "pages/patch/PatchListComponent.h"

#include "ui/dialogs/PatchPropertiesComponent.h"
#include "ui/dialogs/SavePatchDialogComponent.h"
#include "ui/look/AppFont.h"
#include "ui/look/DeviceStatusMessage.h"
#include "ui/pictures/Pictures.h"
#include "ui/widgets/SWDialogComponent.h"
#include "ui/widgets/UndoManager.h"
#include "controller/core/SW.h"
#include "library/PatchPoolComponent.h"
#include "library/store/actions/ChangeDevicePatchNameComment.h"
#include "library/store/actions/DeviceStamp.h"
#include "library/store/actions/ReplaceAllDevicePatchesUndoAction.h"
#include "library/store/actions/WritePatchesToDeviceUndoAction.h"
#include "pages/patch/EditableLabelCellComponent.h"
#include "pages/patch/PatchListLogic.h"

#include <iostream>

namespace
{
const juce::Colour orange (246, 171, 109);

// The list's dialogs: a fixed window with the program's shorter title bar and no buttons on it.
int runInFixedWindow (juce::Component* content, const juce::String& title, int width, int height)
{
    juce::DialogWindow::LaunchOptions options;
    PanelDialogs::setDialogWindowOptions (options, content, title, width, height);
    std::unique_ptr<juce::DialogWindow> window (options.create());
    window->setTitleBarHeight (24);
    window->setTitleBarButtonsRequired (0, false);
    // This returns only when the dialog closes, and other messages are handled meanwhile. Callers
    // must therefore check the device and the row again afterwards.
    return window->runModalLoop();
}

bool isMenuClick (const juce::MouseEvent& event)
{
    return event.mods.isRightButtonDown() || (event.mods.isLeftButtonDown() && event.mods.isCtrlDown())
           || event.mods.isPopupMenu();
}

void menuCallback (int result, PatchListComponent* list, int row)
{
    if (list != nullptr) // null once the list is gone
        list->menuItemChosen (result, row);
}

bool isPoolDescription (const juce::var& description)
{
    return description == juce::var ("PatchPoolItem") || description == juce::var ("PatchPoolGroup");
}
} // namespace

PatchListComponent::PatchListComponent (bool editorPage)
    : PatchListComponent (*SW::getInstance(), getUndoManager(), editorPage)
{
}

// Takes its controller, undo manager, dialogs and clock from outside. Without a clock it uses
// JUCE's millisecond counter, which keyPressed needs for its waiting time.
PatchListComponent::PatchListComponent (SW& controller, juce::UndoManager& undoManager, bool editorPage,
                                        Dialogs shown, std::function<uint32_t()> millisecondClock)
    : SWInlineEditableTableListBox ({}, nullptr),
      sw (controller),
      undo (undoManager),
      dialogs (shown.withDefaults (&runInFixedWindow)),
      clock (millisecondClock ? std::move (millisecondClock) : [] { return juce::Time::getMillisecondCounter(); }),
      onEditorPage (editorPage)
{
    setRowHeight (56);
    setHeaderHeight (35);
    setMultipleSelectionEnabled (true);
    // The comment column stretches to the width: no sideways scrolling.
    getViewport()->setScrollBarsShown (true, false);
    auto& columns = getHeader();
    columns.setStretchToFitActive (true);
    const int fixed = juce::TableHeaderComponent::visible;
    // The ids 1 to 3 are compared as plain numbers wherever cells are painted, created, read or
    // edited, so they must change together.
    columns.addColumn (TRANS ("Patch Number"), 1, 128, 128, 128, fixed);
    columns.addColumn (TRANS ("Patch Name"), 2, 192, 192, 192, fixed);
    columns.addColumn (TRANS ("Comment"), 3, 400, 200, 4000, fixed | juce::TableHeaderComponent::resizable);
    setModel (this);
    self = this; // made here, on the message thread; the notifications copy it
    // Registration comes last, because a notification may arrive at once from another thread and
    // needs self to be set.
    sw.addListener (this);
}

PatchListComponent::~PatchListComponent()
{
    // Leaving the controller comes first, so that no new notification starts while the rest is
    // taken down. The list is its own model, so the base class must forget it before it is gone.
    sw.removeListener (this);
    setModel (nullptr);
    rows.clear();
}

// Posts work even when called on the message thread, and drops it if the list is gone by the time
// it runs. The work gets the list as its argument and must not capture this, which may no longer
// exist.
template <typename Work>
void PatchListComponent::onMessageThread (Work&& work)
{
    juce::MessageManager::callAsync ([safe = self, work = std::forward<Work> (work)]() mutable {
        if (safe != nullptr)
            work (*safe);
    });
}

//==============================================================================
void PatchListComponent::refreshRows()
{
    rows.clear();
    // A late notification (the end of a write cut off by a disconnect) does not bring back the
    // rows of a device that is gone.
    const auto state = sw.getState();
    if (state != DeviceState::Disconnected && state != DeviceState::Unloading && state != DeviceState::Initializing)
    {
        // Names and comments are copied under the lock, so painting and cell texts can read rows
        // without it.
        std::lock_guard<std::recursive_mutex> guard (sw.getDataLock());
        for (const auto& patch : sw.getPatchList())
            rows.push_back ({ patch.name, patch.comment, ! patch.missingEffectIds.empty() });
    }
    updateContent();
    repaint();
}

// Empties the table without asking for the controller's state, unlike refreshRows, which would
// fill it again if the device were already back.
void PatchListComponent::clearCache()
{
    rows.clear();
    updateContent();
    repaint();
}

// True only for the moment of the call, as the lock is released on return. It demands Connected,
// while refreshRows also fills the table in states such as Loading, so a visible row is not
// necessarily usable.
bool PatchListComponent::rowOnDevice (int row) const
{
    if (row < 0 || sw.getState() != DeviceState::Connected)
        return false;
    std::lock_guard<std::recursive_mutex> guard (sw.getDataLock());
    return (size_t) row < sw.getPatchList().size();
}

// Checks the row and copies the patch under one lock, so the list cannot shrink in between. The
// caller can then use the copy without the lock; on false, out is left as it was.
bool PatchListComponent::takePatch (int row, DevicePatch& out) const
{
    if (row < 0 || sw.getState() != DeviceState::Connected)
        return false;
    std::lock_guard<std::recursive_mutex> guard (sw.getDataLock());
    const auto& list = sw.getPatchList();
    if ((size_t) row >= list.size())
        return false;
    out = DeviceSide::ownCopy (list[(size_t) row]);
    return true;
}

juce::String PatchListComponent::numberLabel (int row) const
{
    return juce::String (sw.patchNumberLabel (row));
}

std::vector<int> PatchListComponent::getSelectedRowsAscending() const
{
    std::vector<int> ascending;
    const auto set = getSelectedRows();
    for (int i = 0; i < set.size(); ++i)
        ascending.push_back (set[i]);
    std::sort (ascending.begin(), ascending.end());
    return ascending;
}

// importPending covers this list's own file import from the drop until patchListChanged arrives;
// the other two cover a restore by the pool and a list write by the controller.
bool PatchListComponent::isWriteRunning() const
{
    return importPending || (patchPool != nullptr && patchPool->isRestoringBackup()) || sw.isListWriteRunning();
}

//==============================================================================
int PatchListComponent::getNumRows()
{
    return (int) rows.size();
}

void PatchListComponent::paintRowBackground (juce::Graphics& g, int row, int width, int height, bool rowSelected)
{
    if (row < 0 || row >= (int) rows.size())
        return;
    auto& columns = getHeader();
    g.setColour (PatchListLogic::bankColour (row, sw.getPatchesPerBank()));
    // The number and name cells take the colour of their bank, with a gap of 4 pixels to the right
    // and below. The comment column gets only its stripe on odd rows, further down.
    for (int column = 1; column <= 2; ++column)
    {
        const auto cell = columns.getColumnPosition (columns.getIndexOfColumnId (column, true));
        g.fillRect (cell.getX(), 0, cell.getWidth() - 4, height - 4);
    }
    if (rows[(size_t) row].missingEffects)
    {
        const auto mark = Pictures::get ("missingEffects");
        // The name column starts at 128 and its text is inset by 32, so text begins at 160. The 16
        // pixel mark at 144 just fills the space before it.
        g.drawImage (mark, 144, 20, 16, 16, 0, 0, mark.getWidth(), mark.getHeight());
    }
    if (row % 2 == 1)
    {
        const auto cell = columns.getColumnPosition (columns.getIndexOfColumnId (3, true));
        g.setColour (juce::Colour (33, 38, 45));
        g.fillRect (cell.getX(), 0, cell.getWidth() - 4, height);
    }
    g.setColour (orange);
    if (rowSelected)
        g.drawRect (0, 0, width - 1, height - 4, 2);
    if (! dragOver)
        return;
    // insertIndex is a gap between rows, not a row, so the mark for one gap may belong to the row
    // above or below it.
    switch (PatchListLogic::dropMarkFor (row, insertIndex, draggedCount, dragIsFiles))
    {
        case PatchListLogic::DropMark::outline: g.drawRect (0, 0, width - 1, height - 4, 2); break;
        case PatchListLogic::DropMark::bottomLine: g.fillRect (0, height - 3, width, 2); break;
        case PatchListLogic::DropMark::topLine: g.fillRect (0, 0, width, 2); break;
        case PatchListLogic::DropMark::none: break;
    }
}

void PatchListComponent::paintCell (juce::Graphics& g, int row, int columnId, int width, int, bool)
{
    // Only the number is painted here; the name and comment cells are components of their own.
    if (columnId != 1 || row < 0 || row >= (int) rows.size())
        return;
    g.setFont (getAppFont (juce::Font::bold, 27.0f));
    g.setColour (juce::Colours::white);
    g.drawText (numberLabel (row), 8, 0, width - 16, getRowHeight(), juce::Justification::centred, false);
}

void PatchListComponent::paintOverChildren (juce::Graphics& g)
{
    // The message is drawn after the base class, so that it lies on top of the cells.
    SWInlineEditableTableListBox::paintOverChildren (g);
    if (! sw.isConnected())
        drawDeviceStatusMessage (g, getWidth(), getHeight(), (int) sw.getState());
}

// The table passes in the component it has for the cell and owns the one returned. A component
// that is not returned must be deleted here, or it would leak.
juce::Component* PatchListComponent::refreshComponentForCell (int row, int columnId, bool, juce::Component* existing)
{
    if (columnId != 2 && columnId != 3)
    {
        delete existing;
        return nullptr;
    }
    auto* cell = dynamic_cast<EditableLabelCellComponent*> (existing);
    if (cell == nullptr)
    {
        delete existing;
        cell = new EditableLabelCellComponent (*this);
        // Fonts, colours and length limits are set only when a cell is made; a reused cell gets
        // just its new row and column.
        if (columnId == 2)
        {
            cell->setFont (getAppFont (juce::Font::bold, 27.0f));
            cell->setColour (juce::Label::textColourId, juce::Colours::white);
            cell->setMaxLength (10);
            cell->setBorderSize ({ 10, 32, 10, 32 });
        }
        else
        {
            cell->setFont (getAppFont (juce::Font::plain, 15.0f));
            cell->setColour (juce::Label::textColourId, juce::Colour (153, 153, 153));
            cell->setColour (juce::Label::backgroundWhenEditingColourId, juce::Colour (200, 210, 225));
            cell->setMaxLength (200);
            cell->setBorderSize ({ 10, 16, 10, 16 });
            cell->setJustificationType (juce::Justification::topLeft);
        }
    }
    cell->setRowAndColumn (row, columnId);
    return cell;
}

juce::String PatchListComponent::getCellText (int columnId, int row)
{
    // A cell may still ask for a row that the cache has lost since, and gets an empty text.
    if (row < 0 || row >= (int) rows.size())
        return {};
    if (columnId == 2)
        return juce::String::fromUTF8 (rows[(size_t) row].name.c_str());
    if (columnId == 3)
        return juce::String::fromUTF8 (rows[(size_t) row].comment.c_str());
    return {};
}

//==============================================================================
void PatchListComponent::selectedRowsChanged (int row)
{
    // Clearing the selection reports row -1, which ends here: nothing is sent and lastSelectedRow
    // keeps its value.
    if (! rowOnDevice (row))
        return;
    DevicePatch patch;
    if (! onEditorPage)
    {
        if (! takePatch (row, patch))
            return;
        // Outside the editor page a selection only tells the device which patch to use; there are
        // no edits to ask about.
        sw.sendPatchSelect (patch);
        sendChangeMessage();
    }
    else
    {
        // Edits to the current patch are asked about before another is loaded, unless setting 15
        // is on. A result of 0 drops the edited mark.
        if (sw.isCurrentPatchEdited() && ! sw.getGlobalSetting15())
            if (! askToSaveChanges())
                sw.ResetCurrentPatchToUnedited();
        // The question ran a modal loop: the device or its list may have changed meanwhile.
        if (! takePatch (row, patch))
            return;
        sw.SelectEditingPatch (&patch, false, row == sw.getEditingPatchIndex());
        repaint();
    }
    // Reached only when the patch was really taken, so lastSelectedRow stays a usable fallback for
    // askToSaveChanges.
    lastSelectedRow = row;
    if (patchPool != nullptr)
        patchPool->selectedDeviceSlot = row;
}

// False means that the dialog returned 0. selectedRowsChanged then resets the edited mark, and
// setCellText gives up the new comment.
bool PatchListComponent::askToSaveChanges()
{
    // An open dialog or menu would otherwise stay modal beneath the question.
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    // The slot being left is the controller's editing patch: the device may have selected
    // another one since this list last selected a row.
    const int editing = sw.getEditingPatchIndex();
    const int source = editing >= 0 ? editing : lastSelectedRow;
    return dialogs.run (new SavePatchDialogComponent (source), TRANS ("Save Changes"), 352, 124) != 0;
}

void PatchListComponent::cellClicked (int row, int, const juce::MouseEvent& event)
{
    listBoxItemClicked (row, event);
}

void PatchListComponent::listBoxItemClicked (int row, const juce::MouseEvent& event)
{
    // Both rows are repainted, the one clicked now and the one clicked before. The clicked row is
    // kept apart from the selection, as the properties dialog and editorPageLeft work on it.
    const int previous = lastClickedRow;
    lastClickedRow = row;
    repaintRow (row);
    repaintRow (previous);
    if (! onEditorPage && isMenuClick (event))
        showPopupMenu (row);
}

juce::PopupMenu PatchListComponent::createRowMenu()
{
    // The item ids are the case labels in menuItemChosen, and 0 is left free because it reports a
    // dismissed menu.
    juce::PopupMenu menu;
    menu.addItem (1, TRANS ("Save to Patch Pool"));
    menu.addItem (2, TRANS ("Read from Patch Pool"), patchPool != nullptr && patchPool->getNumSelectedPatches() > 0);
    menu.addItem (3, TRANS ("Undo"), undo.canUndo());
    menu.addItem (4, TRANS ("Properties..."));
    return menu;
}

void PatchListComponent::showPopupMenu (int row)
{
    if (onEditorPage)
        return;
    auto menu = createRowMenu();
    menu.setLookAndFeel (&getLookAndFeel());
    // The menu returns at once and its result comes later. forComponent passes null to
    // menuCallback if the list has been deleted by then.
    menu.showMenuAsync (juce::PopupMenu::Options().withMousePosition(),
                        juce::ModalCallbackFunction::forComponent (menuCallback, this, row));
}

void PatchListComponent::menuItemChosen (int result, int row)
{
    // The menu was open for a while, so the row is checked again before anything is done with it.
    if (result == 0 || onEditorPage || ! rowOnDevice (row))
        return;
    switch (result)
    {
        case 1:
        {
            if (patchPool == nullptr)
                return;
            // The pool writes files from the patches: give it copies taken under the lock.
            std::vector<DevicePatch> copies;
            for (const int chosen : getSelectedRowsAscending())
            {
                DevicePatch patch;
                if (takePatch (chosen, patch))
                    copies.push_back (std::move (patch));
            }
            // Pointers are taken only once copies is complete, since a growing vector moves its
            // elements and would leave earlier pointers dangling.
            std::vector<DevicePatch*> pointers;
            for (auto& patch : copies)
                pointers.push_back (&patch);
            patchPool->addPatches (pointers, -1, false, {});
            break;
        }
        case 2:
            if (patchPool == nullptr || isWriteRunning())
                return;
            // The clicked row is the target, whatever else is selected in this list.
            patchPool->copySelectionToDevice (row);
            refreshRows();
            break;
        case 3:
            if (isWriteRunning())
                return;
            undo.undo();
            refreshRows();
            break;
        case 4: showPatchProperties(); break;
        default: break;
    }
}

void PatchListComponent::showPatchProperties()
{
    DevicePatch patch;
    if (! takePatch (lastClickedRow, patch))
        return;
    // A click handled while the dialog is open can change lastClickedRow, so the row is held here.
    const int row = lastClickedRow;
    // The dialog works on the local copy. The name and comment are read back from it afterwards,
    // and nothing is written if the result is 0.
    const int result = dialogs.run (new PatchPropertiesComponent (&patch), TRANS ("Patch Properties"), 352, 347);
    if (result == 0 || ! rowOnDevice (row))
        return;
    // Joins the open transaction, so one Undo also reverts the edit just before.
    undo.perform (new ChangeDevicePatchNameComment (sw, row, juce::String::fromUTF8 (patch.name.c_str()),
                                                    juce::String::fromUTF8 (patch.comment.c_str()), false));
    refreshRows();
}

void PatchListComponent::setCellText (int columnId, int row, const juce::String& text)
{
    // The row must exist both on the device and in the cache, because the text that was not edited
    // is taken from the cache.
    if (! rowOnDevice (row) || row >= (int) rows.size())
        return;
    if (columnId == 2)
    {
        // Each name edit starts its own transaction, so one Undo takes back one edit. The action
        // always carries both texts, here with the cached comment.
        undo.beginNewTransaction();
        undo.perform (new ChangeDevicePatchNameComment (
            sw, row, text, juce::String::fromUTF8 (rows[(size_t) row].comment.c_str()), onEditorPage));
        refreshRows();
        return;
    }
    if (columnId != 3)
        return;
    // A comment edit on the editor page first settles unsaved edits of the current patch: with
    // setting 15 they are saved without a question, otherwise the user is asked.
    if (onEditorPage && sw.isCurrentPatchEdited())
    {
        if (sw.getGlobalSetting15())
            sw.Save (SW::SaveCommand::Save, -1);
        else if (! askToSaveChanges())
        {
            // The comment is not written, and the refresh makes the table show the device's text
            // again.
            refreshRows();
            return;
        }
        // The question ran a modal loop.
        if (! rowOnDevice (row) || row >= (int) rows.size())
            return;
    }
    undo.beginNewTransaction();
    undo.perform (
        new ChangeDevicePatchNameComment (sw, row, juce::String::fromUTF8 (rows[(size_t) row].name.c_str()), text, false));
    refreshRows();
}

bool PatchListComponent::keyPressed (const juce::KeyPress& key)
{
    if (! onEditorPage)
        return SWInlineEditableTableListBox::keyPressed (key);
    const uint32_t now = clock();
    // A key at 5000 blocks one at 7000 but not one at 7001. Blocked keys return true, so nobody
    // else handles them, and they do not extend the wait.
    if (now - lastKeyTime.load() <= 2000)
        return true; // the patch asked for last is still loading
    lastKeyTime = now;
    return SWInlineEditableTableListBox::keyPressed (key);
}

//==============================================================================
void PatchListComponent::selectEditingPatchRowAsync (bool notify)
{
    // On the message thread the row is selected before this returns; from another thread it
    // happens some time later.
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        selectEditingRowNow (notify);
        return;
    }
    onMessageThread ([notify] (PatchListComponent& list) { list.selectEditingRowNow (notify); });
}

void PatchListComponent::selectEditingRowNow (bool notify)
{
    if (! onEditorPage)
        return;
    const int editing = sw.getEditingPatchIndex();
    // The controller may name a patch that the cache does not hold yet, for example before the
    // first refresh.
    if (editing < 0 || editing >= getNumRows())
        return;
    // Selecting a row that is already selected raises no callback, so the handler is called
    // directly here.
    if (notify && lastClickedRow >= 0 && getSelectedRow (0) == lastClickedRow)
    {
        selectedRowsChanged (editing);
        return;
    }
    lastClickedRow = editing;
    // Scrolls to the row and leaves it as the only one selected. lastClickedRow is set before, as
    // the selection callback runs from here.
    selectRow (editing, false, true);
}

void PatchListComponent::clearSelection()
{
    if (! onEditorPage)
        return;
    const auto clear = [this] {
        lastClickedRow = -1;
        deselectAllRows();
    };
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        clear();
        return;
    }
    // Waits for the message thread, unlike the posted notifications. The caller must not hold the
    // data lock here, as the message thread may be waiting for it.
    const juce::MessageManagerLock lock;
    if (lock.lockWasGained())
        clear();
}

void PatchListComponent::deviceStateChanged()
{
    // The state is read when the notification arrives and travels with the message, so each change
    // is handled as it was reported, even if another follows quickly.
    const auto state = sw.getState();
    onMessageThread ([state] (PatchListComponent& list) {
        if (state == DeviceState::Loading)
            list.repaint(); // the panel shows the device loading
        else if (state == DeviceState::Connected)
            list.refreshRows();
        else if (state == DeviceState::Disconnected || state == DeviceState::Unloading
                 || state == DeviceState::Initializing)
        {
            // Left set after the device has gone, this would make isWriteRunning refuse menu
            // writes and drops from then on.
            list.importPending = false;
            list.clearCache();
        }
    });
}

void PatchListComponent::effectListChanged()
{
    // The rows hold whether a patch lacks effects, which can change with the effect list although
    // the patches stay the same.
    onMessageThread ([] (PatchListComponent& list) { list.refreshRows(); });
}

void PatchListComponent::editingPatchChanged()
{
    onMessageThread ([] (PatchListComponent& list) {
        list.refreshRows();
        // The patch has arrived, so the next key need not wait out the 2000 milliseconds.
        list.lastKeyTime = 0;
    });
}

void PatchListComponent::patchListChanged()
{
    // Read before posting, since another write could have changed the result by the time the
    // message runs.
    const bool failed = sw.lastListWriteFailed();
    onMessageThread ([failed] (PatchListComponent& list) {
        // Only an import started by this list has a wait dialog to close and a failure to report;
        // after other writes the rows are just refreshed.
        if (list.importPending)
        {
            list.importPending = false;
            list.dialogs.closeWait();
            if (failed)
            {
                list.dialogs.showMessage (TRANS ("Writing patches to the device failed."));
                // This only queues the reload. The refresh below shows the controller's present
                // list, and a second one follows when the reload is done.
                list.reloadFromDevice();
            }
        }
        list.refreshRows();
        if (list.onEditorPage)
            list.sw.markEditingPatchStale();
    });
}

void PatchListComponent::reloadFromDevice()
{
    // The controller keeps a refused patch in its list for a later write; the list shows what
    // the device holds instead.
    auto& controller = sw;
    // The controller is captured by reference and must outlive the task. The list may not, so it
    // is reached only through the safe pointer and only back on the message thread.
    sw.runOnControllerThread ([&controller, safe = self] {
        try
        {
            controller.loadAllPatches();
        }
        catch (const std::exception&)
        {
            // The error is in the controller's list; the rows show what it could read.
        }
        juce::MessageManager::callAsync ([safe] {
            if (safe != nullptr)
                safe->refreshRows();
        });
    });
}

void PatchListComponent::editorPageLeft()
{
    onMessageThread ([] (PatchListComponent& list) {
        // There is a question only for a clicked row that still exists and for edits that setting
        // 15 does not cover.
        if (! list.onEditorPage || ! list.rowOnDevice (list.lastClickedRow) || ! list.sw.isCurrentPatchEdited()
            || list.sw.getGlobalSetting15())
            return;
        list.askToSaveChanges();
        // Whatever the answer, the clicked row's patch is read afresh after the modal loop and
        // selected again.
        DevicePatch patch;
        if (list.takePatch (list.lastClickedRow, patch))
            list.sw.SelectEditingPatch (&patch, false, false);
    });
}

//==============================================================================
juce::var PatchListComponent::getDragSourceDescription (const juce::SparseSet<int>&)
{
    // An empty description keeps the table from starting a drag, so rows cannot be dragged from
    // the editor page.
    if (onEditorPage)
        return {};
    return "PatchListRows";
}

juce::ScaledImage PatchListComponent::createSnapshotOfRows (const juce::SparseSet<int>& chosen, int& imageX,
                                                            int& imageY)
{
    const int firstRow = getRowContainingPosition (0, 0);
    // The two extra rows cover those that are partly visible at the top and bottom.
    const int count = getNumRowsOnScreen() + 2;
    juce::Rectangle<int> area;
    for (int i = 0; i < count; ++i)
        if (chosen.contains (firstRow + i))
            if (auto* row = getComponentForRowNumber (firstRow + i))
                area = area.getUnion (getLocalArea (row, row->getLocalBounds()));
    // Rows that stick out of the list are cut off, and the image offset given back to the caller
    // starts at what is left.
    area = area.getIntersection (getLocalBounds());
    imageX = area.getX();
    imageY = area.getY();
    // The image is drawn at twice the screen scale and returned with a factor of 2. At scale 1 an
    // area 200 wide becomes 400 pixels and is again shown 200 wide.
    const float scale = juce::Component::getApproximateScaleFactorForComponent (this) * 2.0f;
    // An image needs at least one pixel each way, even when no chosen row is on screen.
    juce::Image snapshot (juce::Image::ARGB, juce::jmax (1, juce::roundToInt ((float) area.getWidth() * scale)),
                          juce::jmax (1, juce::roundToInt ((float) area.getHeight() * scale)), true);
    for (int i = 0; i < count; ++i)
        if (chosen.contains (firstRow + i))
            if (auto* row = getComponentForRowNumber (firstRow + i))
            {
                juce::Graphics g (snapshot);
                // The origin is in image pixels: a row at y 112 in an area starting at 56, with
                // scale 2, begins at (112 - 56) * 2 = 112.
                g.setOrigin ((getLocalPoint (row, juce::Point<int>()) - area.getPosition()) * scale);
                if (g.reduceClipRegion (row->getLocalBounds() * scale))
                {
                    g.beginTransparencyLayer (0.3f);
                    g.addTransform (juce::AffineTransform::scale (scale));
                    row->paintEntireComponent (g, false);
                    g.endTransparencyLayer();
                }
            }
    return { snapshot, 2.0f };
}

bool PatchListComponent::isInterestedInDragSource (const SourceDetails& details)
{
    if (sw.getState() != DeviceState::Connected || onEditorPage || isWriteRunning())
        return false;
    return details.description == juce::var ("PatchListRows") || isPoolDescription (details.description);
}

bool PatchListComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    if (sw.getState() != DeviceState::Connected || onEditorPage || isWriteRunning())
        return false;
    // One file of another type refuses the whole drag, not just that file.
    for (const auto& path : files)
        if (! juce::File (path).hasFileExtension (".vptc"))
            return false;
    return true;
}

void PatchListComponent::dragEntered (int count, bool files, juce::Point<int> position)
{
    dragOver = true;
    dragIsFiles = files;
    draggedCount = count;
    insertIndex = getInsertionIndexForPosition (position.x, position.y);
    repaint();
}

void PatchListComponent::dragMoved (juce::Point<int> position)
{
    if (auto* view = getViewport())
    {
        const auto inView = view->getLocalPoint (this, position);
        view->autoScroll (inView.x, inView.y, 20, 10);
    }
    // The index is worked out after scrolling, because another row may now lie under the pointer.
    // A repaint is needed only when the gap changes.
    const int index = getInsertionIndexForPosition (position.x, position.y);
    if (index != insertIndex)
    {
        insertIndex = index;
        repaint();
    }
}

void PatchListComponent::endDrag()
{
    dragOver = false;
    dragIsFiles = false;
    draggedCount = 0;
    insertIndex = -1;
    repaint();
}

void PatchListComponent::itemDragEnter (const SourceDetails& details)
{
    // Rows dragged within the list count as 0, and so does a pool drag while no pool is set.
    const int count = isPoolDescription (details.description) && patchPool != nullptr ? patchPool->getNumSelectedPatches()
                                                                                     : 0;
    dragEntered (count, false, details.localPosition);
}

void PatchListComponent::itemDragMove (const SourceDetails& details)
{
    dragMoved (details.localPosition);
}

void PatchListComponent::itemDragExit (const SourceDetails&)
{
    endDrag();
}

void PatchListComponent::itemDropped (const SourceDetails& details)
{
    // Checked again at the drop, as a write may have started or the device gone since the drag
    // began.
    if (! isWriteRunning() && sw.getState() == DeviceState::Connected)
    {
        // The list's own rows move to the gap. Pool patches are copied from the row before it on:
        // gap 3 starts at row 2, and gap 0 copies nothing.
        if (details.description == juce::var ("PatchListRows"))
            reorderSelection();
        else if (isPoolDescription (details.description) && patchPool != nullptr && insertIndex > 0)
            patchPool->copySelectionToDevice (insertIndex - 1);
    }
    // The selection and insertIndex are cleared only now, since the branches above read both.
    deselectAllRows();
    endDrag();
    refreshRows();
}

void PatchListComponent::reorderSelection()
{
    // The reordering works on a copy of the list. If it yields nothing, neither the device nor the
    // undo history is touched.
    auto list = DeviceSide::copyPatchList (sw);
    auto reordered = PatchListLogic::reorderRows (list, getSelectedRowsAscending(), insertIndex, std::cout);
    if (! reordered)
        return;
    undo.beginNewTransaction();
    undo.perform (new ReplaceAllDevicePatchesUndoAction (sw, std::move (*reordered)));
}

void PatchListComponent::fileDragEnter (const juce::StringArray& files, int x, int y)
{
    dragEntered (files.size(), true, { x, y });
}

void PatchListComponent::fileDragMove (const juce::StringArray&, int x, int y)
{
    dragMoved ({ x, y });
}

void PatchListComponent::fileDragExit (const juce::StringArray&)
{
    endDrag();
}

void PatchListComponent::filesDropped (const juce::StringArray& paths, int, int)
{
    if (isWriteRunning() || sw.getState() != DeviceState::Connected || onEditorPage)
    {
        endDrag();
        return;
    }
    // Turns the gap into the first row to write: gap 3 gives row 2, and gap 0 gives row 0.
    const int first = insertIndex > 0 ? insertIndex - 1 : 0;
    int patchCount = 0;
    {
        std::lock_guard<std::recursive_mutex> guard (sw.getDataLock());
        patchCount = (int) sw.getPatchList().size();
    }
    // Files beyond the last slot are left out: with 200 patches and first at 198, five files give
    // n = 2. The lower limit of 0 covers a list that has become shorter than first.
    const int n = juce::jmax (0, juce::jmin (patchCount - first, paths.size()));
    std::vector<juce::File> files;
    for (int i = 0; i < n; ++i)
        if (juce::File (paths[i]).hasFileExtension (".vptc"))
            files.emplace_back (paths[i]);

    if (! files.empty())
    {
        // Set before the write starts, so that other writes are refused from here on and
        // patchListChanged knows the wait dialog is this list's to close.
        importPending = true;
        dialogs.showWait (TRANS ("Importing patches..."));
        undo.beginNewTransaction();
        auto* action = new WritePatchesToDeviceUndoAction (sw, files, first);
        undo.perform (action);
        if (action->getNumWritten() == 0 && importPending)
        {
            // Nothing went to the controller, so no end of a write will close the dialog.
            importPending = false;
            dialogs.closeWait();
        }
    }
    deselectAllRows();
    endDrag();
    refreshRows();
}
