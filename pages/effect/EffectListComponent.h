#pragma once

#include "ui/widgets/TableColumnFitter.h"
#include "controller/core/StrumwellDeviceDelegate.h"
#include "pages/effect/EffectListRow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

class EffectPoolComponent;
class SW;

// The effect modules on the device: one row each, with favourite star, power share and usage;
// deletes and restores effects, opens their properties and takes effects dropped from the pool.
class EffectListComponent : public juce::TableListBox,
                            public juce::TableListBoxModel,
                            public juce::DragAndDropTarget,
                            public StrumwellDeviceDelegate
{
public:
    enum MenuId
    {
        favoriteItem = 1,
        loadItem = 2,
        deleteItem = 3,
        propertiesItem = 4
    };

    explicit EffectListComponent (EffectPoolComponent* pool);
    EffectListComponent (SW& sw, EffectPoolComponent* pool);
    ~EffectListComponent() override;

    void refresh();

    int getNumRows() override { return (int) rows.size(); }
    void paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool selected) override;
    void paintOverChildren (juce::Graphics& g) override;
    void sortOrderChanged (int columnId, bool forwards) override;
    void cellClicked (int row, int columnId, const juce::MouseEvent& event) override;
    void cellDoubleClicked (int row, int columnId, const juce::MouseEvent& event) override;
    void selectedRowsChanged (int) override {}
    void listWasScrolled() override {}
    void listBoxItemClicked (int row, const juce::MouseEvent& event) override;

    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragEnter (const SourceDetails& details) override;
    void itemDragMove (const SourceDetails&) override {}
    void itemDragExit (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;

    void deviceStateChanged() override;
    void effectListChanged() override;

    // The row menu for a row, and its answer for the effect it was opened for.
    juce::PopupMenu buildRowMenu (int row) const;
    void handleMenuResult (int32_t effectId, int result);
    void showProperties (int32_t effectId);

    const std::vector<EffectListRow>& getRows() const { return rows; }
    int getCurrentRow() const { return currentRow; }
    bool isDragHovering() const { return dragHover; }
    SW& getController() { return sw; }

    // The power cell's fraction of the device's capacity (0 without one), its text and bar.
    static float powerFraction (float load, uint16_t capacity);
    static juce::String powerText (float fraction);
    static int powerBarWidth (int cellWidth, float fraction);
    // The comment cell's text: line breaks become blanks.
    static juce::String commentText (const std::string& description);
    // Whether a device effect gets a row: not id 0, nor categories 26, 27, 30 or 31.
    static bool isListed (uint32_t effectId);

    // The delete question (OK true); blocking by default, replaced by tests.
    std::function<bool (const juce::String& title, const juce::String& message)> confirm;
    // The line order of that question follows the server's language.
    std::function<bool()> isEnglish;
    // Opens the row menu; tests record it instead.
    std::function<void (int row)> openRowMenu;

private:
    int rowOf (int32_t effectId) const;
    void deleteEffect (int32_t effectId);
    void loadEffect (int32_t effectId);
    void toggleFavorite (int32_t effectId);
    void showRowMenu (int row);

    SW& sw;
    EffectPoolComponent* pool;
    int currentRow = -1;
    std::vector<EffectListRow> rows;
    bool dragHover = false;
    juce::Component::SafePointer<EffectListComponent> self { this };
    TableColumnFitter columnFitter { *this };
};
