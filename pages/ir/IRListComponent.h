#pragma once

#include "ui/widgets/SWInlineEditableTableListBox.h"
#include "ui/widgets/TableColumnFitter.h"
#include "controller/core/StrumwellDeviceDelegate.h"
#include "pages/ir/IRListRow.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class IRPoolComponent;
class SW;

// The connected device's IR slots: factory slots shown, user slots renamed in place and loaded
// from IR Pool drags or ".wav" files, one import at a time on a thread the list owns.
class IRListComponent : public SWInlineEditableTableListBox,
                        public juce::TableListBoxModel,
                        public juce::DragAndDropTarget,
                        public juce::FileDragAndDropTarget,
                        public StrumwellDeviceDelegate
{
public:
    // What the list shows outside itself; tests put their own in.
    struct Dialogs
    {
        std::function<void (const juce::String& message)> showWait; // no buttons
        std::function<void()> closeAll;                              // every modal component
        std::function<void (const juce::String& message)> showError;
    };

    static constexpr uint32_t firstIrEffectId = 0x1B000010;
    static constexpr int maxNameLength = 9;

    IRListComponent();
    explicit IRListComponent (SW& sw, Dialogs dialogs = {});
    ~IRListComponent() override;

    IRPoolComponent* pool = nullptr;

    void refresh();
    int getNumRows() override;
    void paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool selected) override;
    void paintOverChildren (juce::Graphics& g) override;
    juce::Component* refreshComponentForCell (int row, int columnId, bool selected, juce::Component* existing) override;
    juce::String getCellText (int columnId, int row) override;
    void setCellText (int columnId, int row, const juce::String& text) override;
    void cellClicked (int row, int columnId, const juce::MouseEvent& e) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
    juce::var getDragSourceDescription (const juce::SparseSet<int>& rows) override;

    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragEnter (const SourceDetails& details) override;
    void itemDragMove (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    void deviceStateChanged() override;
    void irListChanged() override;

    // The name as the device takes it: name characters only, at most 9, never empty.
    static std::string deviceName (const juce::String& name, int row);
    // The row's slot number as shown: at least three digits.
    static juce::String numberText (int row) { return juce::String (row + 1).paddedLeft ('0', 3); }
    // Whether the row stands for the device slot of its index, so a load or rename reaches it.
    bool isLoadableRow (int row) const;
    bool isUserRow (int row) const;
    int insertionIndexAt (int x, int y);
    // Loads the files into consecutive slots from firstRow on; false when refused (busy, no
    // user row, nothing to load).
    bool startImport (std::vector<juce::File> files, std::vector<juce::String> names, int firstRow);

    const std::vector<IRListRow>& getRows() const { return rows; }
    int getFactoryCount() const { return factoryCount; }
    bool isImporting() const { return importing.load(); }
    bool isDragActive() const { return dragActive; }
    int getDragCount() const { return dragCount; }
    int getInsertionIndex() const { return insertionIndex; }
    int getCurrentRow() const { return currentRow; }
    // Called on the message thread when an import has finished and the list is rebuilt.
    std::function<void (bool failed)> onImportFinished;

private:
    void dragStarted (int count, int x, int y);
    void dragMoved (int x, int y);
    void endDrag();
    void clearRows();
    void finishImport (bool failed);
    void joinImport();
    void clickRow (int row);

    SW& sw;
    Dialogs dialogs;
    int currentRow = -1;
    std::vector<IRListRow> rows;
    bool dragActive = false;
    int dragCount = 0;
    int insertionIndex = -1;
    int factoryCount = 50;
    std::atomic<bool> importing { false };
    std::atomic<bool> stopImport { false };
    std::thread importThread;
    juce::Component::SafePointer<IRListComponent> self;
    TableColumnFitter columnFitter { *this };
};
