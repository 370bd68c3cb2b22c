/*
 * Shows the device's IR slots as table rows and passes renames and WAV imports to the controller.
 * Device notifications are posted to the message thread, where refresh rebuilds the rows or
 * clearRows empties them. A drop from the pool or from outside becomes a first target row and a
 * list of files for startImport, which copies the work into jobs for a background thread. That
 * thread posts finishImport, which rebuilds the rows and ends the import. The importing flag stays
 * set throughout, and renames, new drags and further imports are refused meanwhile.
 */
#include "pages/ir/IRListComponent.h"

#include "ui/look/AppFont.h"
#include "ui/look/DeviceStatusMessage.h"
#include "ui/pictures/Pictures.h"
#include "ui/widgets/SWCharacterRestrictionFilter.h"
#include "ui/widgets/SWDialogComponent.h"
#include "ui/widgets/SWEditableLabelCellComponent.h"
#include "controller/core/SW.h"
#include "library/ir/IRPoolComponent.h"
#include "protocol/support/DebugLog.h"

namespace
{
const juce::Colour factoryFill (66, 92, 113);
const juce::Colour userFill (96, 128, 154);
const juce::Colour frameColour (246, 171, 109);
// 27 is 0x1B, the top byte of firstIrEffectId, 0x1B000010.
constexpr int irCategory = 27;

// Fills in just the callbacks the caller left empty, so one dialog can be replaced without
// supplying the others, and the class can call all three without a null test.
IRListComponent::Dialogs withDefaults (IRListComponent::Dialogs dialogs)
{
    if (! dialogs.showWait)
        dialogs.showWait = [] (const juce::String& message) {
            SWDialogComponent::launch (new SWDialogComponent (message, false, false), TRANS ("VEXO Strumwell"), 352, 124);
        };
    if (! dialogs.closeAll)
        dialogs.closeAll = [] { juce::ModalComponentManager::getInstance()->cancelAllModalComponents(); };
    if (! dialogs.showError)
        dialogs.showError = [] (const juce::String& message) {
            SWDialogComponent::launch (new SWDialogComponent (message, true, false), TRANS ("Error"), 352, 124);
        };
    return dialogs;
}

// The extension test ignores case. One file of another type rejects the whole drag; an empty list
// passes here and is turned away by startImport.
bool allWav (const juce::StringArray& files)
{
    for (const auto& file : files)
        if (! juce::File (file).hasFileExtension (".wav"))
            return false;
    return true;
}
} // namespace

IRListComponent::IRListComponent() : IRListComponent (*SW::getInstance()) {}

// The base gets a null model because the TableListBoxModel part of this object is not constructed
// yet when the base constructor runs; setModel hands it over in the body. Columns carry the ids 1
// to 3 that the cell methods test, while getColumnPosition counts the same columns from 0.
IRListComponent::IRListComponent (SW& controller, Dialogs shown)
    : SWInlineEditableTableListBox ({}, nullptr), sw (controller), dialogs (withDefaults (std::move (shown)))
{
    setModel (this);
    setRowHeight (56);
    setHeaderHeight (35);
    setMultipleSelectionEnabled (false);
    auto& columns = getHeader();
    columns.setStretchToFitActive (true);
    columns.addColumn (TRANS ("IR Number"), 1, 128, 128, 128, juce::TableHeaderComponent::visible);
    columns.addColumn (TRANS ("IR Category"), 2, 192, 192, 192, juce::TableHeaderComponent::visible);
    columns.addColumn (TRANS ("IR Name"), 3, 400, 200, 4000,
                      juce::TableHeaderComponent::visible | juce::TableHeaderComponent::resizable);
    // Posted callbacks copy this pointer and test it on the message thread, because it turns null
    // once the list is deleted. It is set before the listener is added, so a notification finds it
    // ready.
    self = this;
    sw.addListener (this);
}

// The order matters: notifications stop first, then the thread is told to stop and joined while
// the members it uses still exist. The join waits for the file being loaded, since the stop flag
// is read between files.
IRListComponent::~IRListComponent()
{
    sw.removeListener (this);
    stopImport = true;
    joinImport();
    if (importing.exchange (false))
        dialogs.closeAll(); // the finish message will find no list
    rows.clear();
}

// Destroying or assigning over a joinable std::thread ends the program, so this runs before both.
// The test covers a list that never imported, where join would throw.
void IRListComponent::joinImport()
{
    if (importThread.joinable())
        importThread.join();
}

// Rebuilds the rows by walking the device's effects and pairing the k-th IR entry with the k-th
// slot. The slot's name replaces the effect's display name even when it is empty, which is what
// makes paintRowBackground write <EMPTY>; entries beyond the last slot keep the display name.
void IRListComponent::refresh()
{
    rows.clear();
    {
        // Held over the whole walk so that slots, effects and factory count belong to one state of
        // the device. The component is updated after the lock is released.
        std::lock_guard<std::recursive_mutex> guard (sw.getDataLock());
        const auto slots = sw.getIrSlots();
        const auto& data = sw.getDeviceData();
        size_t k = 0;
        for (auto* entry : sw.getDeviceEffects().snapshot())
        {
            if ((entry->id >> 24) != irCategory)
                continue;
            IRListRow row;
            row.name = entry->getDisplayName (true);
            row.effectId = entry->id;
            if (k < slots.size())
                row.name = slots[k].name;
            // The device's own usage bits count too: usage counts come from the model's effect
            // list, which holds no device IRs, so the count alone would never mark a slot.
            row.inUse = entry->usageCount != 0 || data.isIrSlotUsed ((unsigned) rows.size());
            ++k;
            rows.push_back (row);
        }
        factoryCount = sw.getFactoryIrCount();
    }
    updateContent();
    repaint();
}

void IRListComponent::clearRows()
{
    rows.clear();
    updateContent();
    repaint();
}

int IRListComponent::getNumRows()
{
    return (int) rows.size();
}

// Factory slots come first, so with a factory count of 50 the user rows start at index 50, shown
// as 051.
bool IRListComponent::isUserRow (int row) const
{
    return row >= 0 && row >= factoryCount && row < (int) rows.size();
}

// Effect ids must run on without a gap from firstIrEffectId: row 50 has to carry 0x1B000010 + 50 =
// 0x1B000042. The slot list is checked as well, because refresh also makes rows for effects that
// have no slot.
bool IRListComponent::isLoadableRow (int row) const
{
    if (row < 0 || row >= (int) rows.size())
        return false;
    if (rows[(size_t) row].effectId != firstIrEffectId + (uint32_t) row)
        return false;
    std::lock_guard<std::recursive_mutex> guard (sw.getDataLock());
    return (size_t) row < sw.getIrSlots().size();
}

// Characters outside the allowed set are dropped before the length is counted, so they use up none
// of the 9 places. When nothing is left, row 50 becomes "IR051".
std::string IRListComponent::deviceName (const juce::String& name, int row)
{
    juce::String kept;
    for (auto c : name)
        if (kept.length() < maxNameLength && SWCharacterRestrictionFilter::nameCharacters.containsChar (c))
            kept << juce::String::charToString (c);
    if (kept.isEmpty())
        kept = "IR" + numberText (row);
    return kept.toStdString();
}

// Paints what spans the row or lies beneath the name cell; paintCell adds the number and category
// texts. The 4 pixels left off each column's width and height form the gaps between the cells.
void IRListComponent::paintRowBackground (juce::Graphics& g, int row, int width, int height, bool)
{
    if (row < 0 || row >= (int) rows.size())
        return;
    const auto& shown = rows[(size_t) row];
    auto& columns = getHeader();
    g.setColour (row < factoryCount ? factoryFill : userFill);
    for (int i = 0; i < 3; ++i)
    {
        const auto column = columns.getColumnPosition (i);
        g.fillRect (column.getX(), 0, column.getWidth() - 4, height - 4);
    }
    const auto nameColumn = columns.getColumnPosition (2);
    if (shown.inUse)
        g.drawImageTransformed (Pictures::get ("inUse"),
                                juce::AffineTransform::scale (0.5f).translated ((float) nameColumn.getX() + 256.0f, 15.0f));
    if (shown.name.empty())
    {
        g.setColour (juce::Colours::white);
        g.setFont (getAppFont (juce::Font::bold, 27.0f));
        g.drawText (TRANS ("<EMPTY>"), nameColumn.getX() + 32, 0, nameColumn.getWidth() - 48, height,
                    juce::Justification::centredLeft, false);
    }
    // The insertion index names a gap between rows, and the target is the row above it. With index
    // 53 and 3 dragged files, rows 52 to 54 get the frame. Over factory rows no frame appears,
    // matching the drop methods, which ignore such a target.
    const int firstTarget = insertionIndex - 1;
    if (dragActive && isUserRow (firstTarget) && row >= firstTarget && row < firstTarget + dragCount)
    {
        g.setColour (frameColour);
        g.drawRect (0, 0, width - 1, height - 4, 2);
    }
}

// Column 3 is left out because its text belongs to the label made in refreshComponentForCell.
void IRListComponent::paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool)
{
    if (row < 0 || row >= (int) rows.size() || columnId == 3)
        return;
    g.setColour (juce::Colours::white);
    g.setFont (getAppFont (juce::Font::bold, 27.0f));
    if (columnId == 1)
        g.drawText (numberText (row), 8, 0, width - 16, height, juce::Justification::centred,
                    false);
    else if (columnId == 2)
        g.drawText (row < factoryCount ? TRANS ("FACTORY") : TRANS ("USER"), 16, 0, width - 32, height,
                    juce::Justification::centredLeft, false);
}

// Drawn after the children so that the status also covers the name labels, which are child
// components.
void IRListComponent::paintOverChildren (juce::Graphics& g)
{
    SWInlineEditableTableListBox::paintOverChildren (g);
    const auto state = sw.getState();
    if (state != DeviceState::Connected)
        drawDeviceStatusMessage (g, getWidth(), getHeight(), (int) state);
}

// The list hands over ownership of the existing component: it must be returned again or deleted
// here. A component of another type fails the cast and is replaced, and deleting null does
// nothing.
juce::Component* IRListComponent::refreshComponentForCell (int row, int columnId, bool, juce::Component* existing)
{
    if (columnId != 3)
    {
        delete existing;
        return nullptr;
    }
    auto* cell = dynamic_cast<SWEditableLabelCellComponent*> (existing);
    if (cell == nullptr)
    {
        delete existing;
        cell = new SWEditableLabelCellComponent (*this);
    }
    cell->setRowAndColumn (row, columnId);
    cell->setFont (getAppFont (juce::Font::bold, 27.0f));
    cell->setColour (juce::Label::textColourId, juce::Colours::white);
    cell->setMaxLength (maxNameLength);
    // Only a double click opens the editor, and only on user rows; setCellText checks the row
    // again before it writes.
    cell->setEditable (false, isUserRow (row), false);
    cell->setBorderSize ({ 10, 32, 10, 32 });
    return cell;
}

juce::String IRListComponent::getCellText (int columnId, int row)
{
    if (columnId != 3 || row < 0 || row >= (int) rows.size())
        return {};
    return juce::String::fromUTF8 (rows[(size_t) row].name.c_str());
}

// Sends an edited name to the device, then shows the name the slot holds afterwards instead of the
// typed text.
void IRListComponent::setCellText (int columnId, int row, const juce::String& text)
{
    if (columnId != 3 || ! isUserRow (row))
        return;
    if (importing)
    {
        // A rename is an analysis too: it would take the file the import has just uploaded.
        debugLog ("IR list: no rename while IRs are imported\n");
        updateContent();
        return;
    }
    if (! isLoadableRow (row))
    {
        debugLog ("IR list: row %d is not device slot %d; not renamed\n", row, row);
        return;
    }
    sw.renameIr ((unsigned) row, text.toStdString()); // waits for the device
    // Locked only after the rename, so the data is not held during the wait. Both sizes are tested
    // again because the earlier row checks date from before it.
    std::lock_guard<std::recursive_mutex> guard (sw.getDataLock());
    const auto slots = sw.getIrSlots();
    if ((size_t) row < slots.size() && (size_t) row < rows.size())
        rows[(size_t) row].name = slots[(size_t) row].name;
    repaintRow (row);
}

void IRListComponent::clickRow (int row)
{
    const int previous = currentRow;
    currentRow = row;
    repaintRow (previous);
    repaintRow (row);
}

void IRListComponent::cellClicked (int row, int, const juce::MouseEvent&)
{
    clickRow (row);
}

void IRListComponent::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    clickRow (row);
}

// An empty description keeps JUCE from starting a drag of the list's own rows.
juce::var IRListComponent::getDragSourceDescription (const juce::SparseSet<int>&)
{
    return {};
}

int IRListComponent::insertionIndexAt (int x, int y)
{
    return getInsertionIndexForPosition (x, y);
}

void IRListComponent::dragStarted (int count, int x, int y)
{
    dragActive = true;
    dragCount = count;
    insertionIndex = insertionIndexAt (x, y);
    repaint();
}

void IRListComponent::dragMoved (int x, int y)
{
    // autoScroll expects a position relative to the viewport. Scrolling comes before the index is
    // computed, so the index fits the rows now under the pointer.
    if (auto* view = getViewport())
        view->autoScroll (x - view->getX(), y - view->getY(), 20, 10);
    const int index = insertionIndexAt (x, y);
    if (index != insertionIndex)
    {
        insertionIndex = index;
        repaint();
    }
}

// Also called after a drop that was refused, since otherwise the target frame would stay on
// screen.
void IRListComponent::endDrag()
{
    deselectAllRows();
    dragActive = false;
    dragCount = 0;
    insertionIndex = -1;
    repaint();
}

bool IRListComponent::isInterestedInDragSource (const SourceDetails& details)
{
    const auto description = details.description.toString();
    return sw.getState() == DeviceState::Connected && ! importing
           && (description == "IRPoolItem" || description == "IRPoolGroup");
}

void IRListComponent::itemDragEnter (const SourceDetails& details)
{
    // Without a pool the count is 0, so no row is framed.
    dragStarted (pool != nullptr ? pool->getNumSelectedIRs() : 0, details.localPosition.x, details.localPosition.y);
}

void IRListComponent::itemDragMove (const SourceDetails& details)
{
    dragMoved (details.localPosition.x, details.localPosition.y);
}

void IRListComponent::itemDragExit (const SourceDetails&)
{
    endDrag();
}

void IRListComponent::itemDropped (const SourceDetails& details)
{
    const auto description = details.description.toString();
    const int firstRow = insertionIndexAt (details.localPosition.x, details.localPosition.y) - 1;
    if (pool != nullptr && isUserRow (firstRow) && ! importing
        && (description == "IRPoolItem" || description == "IRPoolGroup"))
    {
        std::vector<juce::File> files;
        std::vector<juce::String> names;
        // The last argument limits the files to the rows left: with 128 rows and a first row of
        // 126, at most 2 are asked for.
        pool->getSelectedIRFiles (files, names, (int) rows.size() - firstRow);
        startImport (std::move (files), std::move (names), firstRow);
    }
    endDrag();
}

bool IRListComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    return sw.getState() == DeviceState::Connected && ! importing && allWav (files);
}

void IRListComponent::fileDragEnter (const juce::StringArray& files, int x, int y)
{
    dragStarted (files.size(), x, y);
}

void IRListComponent::fileDragMove (const juce::StringArray&, int x, int y)
{
    dragMoved (x, y);
}

void IRListComponent::fileDragExit (const juce::StringArray&)
{
    endDrag();
}

void IRListComponent::filesDropped (const juce::StringArray& files, int x, int y)
{
    const int firstRow = insertionIndexAt (x, y) - 1;
    if (isUserRow (firstRow) && ! importing)
    {
        // Files beyond the last row are dropped here, before the names are collected, so both
        // vectors stay the same length.
        const int n = std::min ((int) rows.size() - firstRow, files.size());
        std::vector<juce::File> kept;
        std::vector<juce::String> names;
        for (int i = 0; i < n; ++i)
        {
            const juce::File file (files[i]);
            if (! file.hasFileExtension (".wav"))
                continue;
            kept.push_back (file);
            names.push_back (file.getFileNameWithoutExtension());
        }
        startImport (std::move (kept), std::move (names), firstRow);
    }
    endDrag();
}

bool IRListComponent::startImport (std::vector<juce::File> files, std::vector<juce::String> names, int firstRow)
{
    // The exchange stands last so that a call refused for its arguments leaves the flag alone. Of
    // two calls, just the one that finds it false goes on.
    if (files.empty() || ! isUserRow (firstRow) || importing.exchange (true))
        return false;
    // Holds all that the thread needs for one file, so the thread never reads rows, which the
    // message thread may rebuild meanwhile.
    struct Job
    {
        unsigned slot;
        juce::File file;
        std::string name;
    };
    std::vector<Job> jobs;
    // A mismatched row ends the list but not the import: if the third of three files meets one,
    // the first two are still loaded and the finish reports a failure. Even with no job at all the
    // thread runs, so the wait dialog is closed and the error shown in the usual way.
    bool refused = false;
    for (size_t k = 0; k < files.size(); ++k)
    {
        const int row = firstRow + (int) k;
        if (row >= (int) rows.size())
            break;
        // A row that is not the slot of its index would overwrite another slot's IR.
        if (! isLoadableRow (row))
        {
            debugLog ("IR list: row %d is not device slot %d; the import stops there\n", row, row);
            refused = true;
            break;
        }
        jobs.push_back ({ (unsigned) row, files[k], deviceName (k < names.size() ? names[k] : juce::String(), row) });
    }

    joinImport(); // the previous import has ended: it reset the flag on this thread
    stopImport = false;
    dialogs.showWait (TRANS ("Importing IRs..."));
    importThread = std::thread ([this, jobs = std::move (jobs), refused] {
        bool failed = false;
        for (const auto& job : jobs)
        {
            if (stopImport)
                break;
            // The first failure ends the import; slots already loaded keep their new IRs.
            if (! sw.loadIrFile ((int) job.slot, job.file, job.name))
            {
                failed = true;
                break;
            }
        }
        failed = failed || refused;
        juce::MessageManager::callAsync ([safe = self, failed] {
            if (safe != nullptr)
                safe->finishImport (failed);
        });
    });
    return true;
}

// Runs on the message thread. The wait dialog is closed before the error is shown, because
// closeAll would take the error dialog with it. The flag is cleared before onImportFinished, so
// that callback can start another import.
void IRListComponent::finishImport (bool failed)
{
    dialogs.closeAll();
    importing = false;
    if (sw.getState() == DeviceState::Connected)
        refresh();
    if (failed)
        dialogs.showError (TRANS ("Invalid IR data."));
    if (onImportFinished)
        onImportFinished (failed);
}

// The state is read at the time of the notification and carried in the message, so each change is
// handled as it was reported even if the device has moved on.
void IRListComponent::deviceStateChanged()
{
    const auto state = sw.getState();
    juce::MessageManager::callAsync ([safe = self, state] {
        if (safe == nullptr)
            return;
        switch (state)
        {
            case DeviceState::Loading: safe->repaint(); break;
            case DeviceState::Connected: safe->refresh(); break;
            case DeviceState::Disconnected:
            case DeviceState::Unloading:
            case DeviceState::Initializing: safe->clearRows(); break;
            case DeviceState::Offline:
            case DeviceState::UpgradingFx:
            case DeviceState::Error:
            case DeviceState::UpgradingFirmware: break;
        }
    });
}

// Here the state is read when the message runs, so a change posted just before the device went
// away does not refill a cleared list.
void IRListComponent::irListChanged()
{
    juce::MessageManager::callAsync ([safe = self] {
        if (safe != nullptr && safe->sw.getState() == DeviceState::Connected)
            safe->refresh();
    });
}
