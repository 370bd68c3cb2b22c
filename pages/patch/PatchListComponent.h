#pragma once

#include "ui/dialogs/PanelDialogs.h"
#include "ui/widgets/SWInlineEditableTableListBox.h"
#include "controller/core/StrumwellDeviceDelegate.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

class SW;
class PatchPoolComponent;
class DevicePatch;

// One cached row of the device's patch list.
struct PatchListRow
{
    std::string name;
    std::string comment;
    bool missingEffects = false;
};

// The device's patches as a table (number, name, comment). On the Patch page selecting a row
// selects the patch on the device, cells are edited in place, rows are reordered, dragged out
// and filled from the Patch Pool or from files. On the Editor page selecting a row makes it the
// editing patch, after asking to save the one being left. Row r is device slot r; every change
// goes through the undo history.
class PatchListComponent : public SWInlineEditableTableListBox,
                           public juce::TableListBoxModel,
                           public juce::DragAndDropTarget,
                           public juce::FileDragAndDropTarget,
                           public StrumwellDeviceDelegate,
                           public juce::ChangeBroadcaster
{
public:
    // What the list shows outside itself; tests put their own in.
    using Dialogs = PanelDialogs;

    explicit PatchListComponent (bool onEditorPage);
    PatchListComponent (SW& sw, juce::UndoManager& undo, bool onEditorPage, Dialogs dialogs = {},
                        std::function<uint32_t()> clock = {});
    ~PatchListComponent() override;

    void refreshRows();
    // The modal "Save Changes" for the patch being left; true when the user saved.
    bool askToSaveChanges();
    // Editor page: selects the row of the controller's editing patch. Any thread: runs at once
    // on the message thread, else posts there.
    void selectEditingPatchRowAsync (bool notify);
    // Editor page: deselects every row. Any thread.
    void clearSelection();

    juce::String getCellText (int columnId, int row) override;
    void setCellText (int columnId, int row, const juce::String& text) override;

    void showPopupMenu (int row);
    // The row menu's items, enabled as they are now.
    juce::PopupMenu createRowMenu();
    void menuItemChosen (int result, int row);
    void showPatchProperties();

    // juce::Component / juce::ListBox
    void paintOverChildren (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    juce::ScaledImage createSnapshotOfRows (const juce::SparseSet<int>& rows, int& x, int& y) override;

    // juce::TableListBoxModel
    int getNumRows() override;
    void paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool selected) override;
    juce::Component* refreshComponentForCell (int row, int columnId, bool selected, juce::Component* existing) override;
    void cellClicked (int row, int columnId, const juce::MouseEvent& event) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void listWasScrolled() override {}
    juce::var getDragSourceDescription (const juce::SparseSet<int>& rows) override;

    // juce::ListBoxModel
    void listBoxItemClicked (int row, const juce::MouseEvent& event) override;

    // juce::DragAndDropTarget
    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragEnter (const SourceDetails& details) override;
    void itemDragMove (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;

    // juce::FileDragAndDropTarget
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    // StrumwellDeviceDelegate
    void deviceStateChanged() override;
    void effectListChanged() override;
    void editingPatchChanged() override;
    void patchListChanged() override;
    void editorPageLeft() override;

    // The rows a drag would carry, ascending.
    std::vector<int> getSelectedRowsAscending() const;
    // A write this list, the pool or the controller runs: drops and reorders wait for its end.
    bool isWriteRunning() const;
    // The number label painted in row's first cell.
    juce::String numberLabel (int row) const;

    const std::vector<PatchListRow>& getRows() const { return rows; }
    bool isOnEditorPage() const { return onEditorPage; }
    bool isImportPending() const { return importPending; }
    int getInsertIndex() const { return insertIndex; }
    int getDraggedCount() const { return draggedCount; }
    bool isDragOver() const { return dragOver; }
    int getLastSelectedRow() const { return lastSelectedRow; }
    int getLastClickedRow() const { return lastClickedRow; }
    SW& getController() { return sw; }
    Dialogs& getDialogs() { return dialogs; }

    PatchPoolComponent* patchPool = nullptr;

private:
    // The controller's patch at the row, copied under its data lock; false when the device is
    // not Connected or the row is not in its list.
    bool takePatch (int row, DevicePatch& out) const;
    bool rowOnDevice (int row) const;
    void dragEntered (int count, bool files, juce::Point<int> position);
    void dragMoved (juce::Point<int> position);
    void endDrag();
    void reorderSelection();
    void listWriteStarted (bool pending);
    void selectEditingRowNow (bool notify);
    void clearCache();
    void reloadFromDevice();
    template <typename Work>
    void onMessageThread (Work&& work);

    SW& sw;
    juce::UndoManager& undo;
    Dialogs dialogs;
    std::function<uint32_t()> clock;

    std::atomic<uint32_t> lastKeyTime { 0 };
    int lastSelectedRow = -1;
    int lastClickedRow = -1;
    std::vector<PatchListRow> rows;
    bool dragOver = false;
    bool dragIsFiles = false;
    int draggedCount = 0;
    int insertIndex = -1;
    const bool onEditorPage;
    bool importPending = false;
    bool reorderPending = false; // a reorder's write not yet reported as ended
    juce::Component::SafePointer<PatchListComponent> self;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatchListComponent)
};
