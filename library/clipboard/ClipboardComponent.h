#pragma once

#include "controller/core/StrumwellDeviceDelegate.h"
#include "controller/tiles/ClipData.h"
#include "library/clipboard/ClipboardHeaderComponent.h"
#include "library/clipboard/ClipboardLabelCellComponent.h"
#include "library/store/ClipStore.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class SW;

// The Clipboard panel: the clips of the Clipboard folder with their number, name, load and
// picture strip; rows are renamed in place, reordered by dragging, deleted from a menu, and
// ".vpcd" files dropped from the system are added. The chain strip and the editor page read the
// selected clip through the getters.
class ClipboardComponent : public juce::TableListBox,
                           public juce::TableListBoxModel,
                           public juce::DragAndDropTarget,
                           public juce::FileDragAndDropTarget,
                           public StrumwellDeviceDelegate
{
public:
    // How a problem is shown; tests record it.
    using ShowMessage = std::function<void (const juce::String&)>;

    ClipboardComponent();
    ClipboardComponent (SW& sw, juce::File clipboardFolder, ShowMessage showMessage = {},
                        PoolClock clock = PoolClock::system());
    ~ClipboardComponent() override;

    static juce::File getClipboardFolder();
    void load();
    void save();
    void refreshRows();
    // Appends a clip whose file lies in the Clipboard folder; false (nothing added) when the
    // file is elsewhere or does not read as a clip.
    bool addClip (const juce::File& clipFile);
    void appendItem (juce::String fileName, int usage);

    int getNumRows() override;
    juce::String getSelectedClipFileName();
    juce::String getSelectedClipName();
    int getSelectedClipUsage();
    bool isSelectedClipCompatible();
    float getSelectedClipTotalLoad();
    // The selected clip itself, or null.
    const ClipData* getSelectedClip() const;
    void setCurrentPatchLoad (float fraction) { currentPatchLoad = fraction; repaint(); }
    float getCurrentPatchLoad() const { return currentPatchLoad; }
    int getClickedRow() const { return clickedRow; }

    juce::Image makeClipIcon (const ClipData& clip);
    void showRowMenu (int row);
    // A click that opens the row menu: the right button, or any click with Ctrl held.
    static bool isRowMenuClick (const juce::ModifierKeys& mods);
    void deleteClip (int menuResult, int row);
    void renameClip (int columnId, int row, juce::String text);

    // Reads for tests and the pictures.
    const ClipStore& getStore() const { return store; }
    const std::vector<ClipData>& getClips() const { return clips; }
    const std::vector<juce::Image>& getIcons() const { return icons; }
    ClipboardLabelCellComponent& getRenameLabel() { return *renameLabel; }
    int getInsertRow() const { return insertRow; }
    static juce::String rowNumberText (int row);

    void paintOverChildren (juce::Graphics& g) override;
    void paintRowBackground (juce::Graphics&, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics&, int row, int columnId, int width, int height, bool selected) override;
    void cellClicked (int row, int columnId, const juce::MouseEvent& e) override;
    void cellDoubleClicked (int row, int columnId, const juce::MouseEvent& e) override;
    void selectedRowsChanged (int lastRow) override;
    void listWasScrolled() override {}
    juce::var getDragSourceDescription (const juce::SparseSet<int>& rows) override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    void deviceStateChanged() override;
    void effectListChanged() override;

    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragEnter (const SourceDetails& details) override;
    void itemDragMove (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;

    enum Columns { numberColumn = 1, nameColumn = 2, iconsColumn = 3 };

private:
    SW& sw;
    ShowMessage showMessage;
    ClipStore store;

    std::vector<juce::Image> icons;
    std::vector<ClipData> clips;
    int clickedRow = -1;
    bool reorderHover = false;
    bool fileHover = false;
    int insertRow = -1;
    float currentPatchLoad = 0.0f;
    std::unique_ptr<ClipboardLabelCellComponent> renameLabel;
    juce::Component::SafePointer<ClipboardComponent> self;

    bool validRow (int row) const { return row >= 0 && row < (int) clips.size() && row < store.size(); }
    void tell (const juce::String& text);
};
