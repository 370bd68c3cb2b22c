#pragma once

#include "pages/editor/chain/ChainStripCursors.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class SW;

// The strip of the editing patch's units joined by a cable. It picks insertion points (add
// mode), units to delete (delete mode) and runs of units to keep as a clip (clip mode), reorders
// units by dragging (normal mode) and takes clips dropped from the Clipboard. It never talks to
// the device: its owner hears every decision through the listener and refills it.
class EffectOverviewComponent : public juce::Component, public juce::AsyncUpdater, public juce::DragAndDropTarget
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void chainChanged (EffectOverviewComponent*) = 0;
        virtual void itemClicked (int /*target*/) {}
        virtual void clipRangeSelected (int /*first*/, int /*end*/) {}
        virtual void clipDropped (int /*afterIndex*/) {}
        virtual void unitDragStarted (EffectOverviewComponent*, int /*index*/) {}
        virtual void unitMoved (EffectOverviewComponent*, int /*from*/, int /*to*/) {}
    };

    struct UnitItem
    {
        enum Flags : uint8_t { twoSlots = 2, compact = 4, ext = 8, empty = 16 };
        int32_t id = 0;
        uint8_t flags = 0;
        juce::Image picture;
        int width() const;
        int slots() const { return (flags & twoSlots) != 0 ? 2 : 1; }
        bool isCompact() const { return (flags & compact) != 0; }
    };

    class DragOverlayComp : public juce::Component
    {
    public:
        explicit DragOverlayComp (juce::Image snapshot) : image (std::move (snapshot)) {}
        void paint (juce::Graphics& g) override { g.drawImageAt (image, 0, 0); }
        juce::Image image;
    };

    enum Mode { normalMode = 0, addMode = 1, deleteMode = 2, clipMode = 3 };

    EffectOverviewComponent();
    explicit EffectOverviewComponent (SW& sw);
    ~EffectOverviewComponent() override;

    void addListener (Listener* listener);
    void setMode (int mode);
    void addUnit (int id, const juce::Image& picture, bool spansTwoSlots, bool compact, bool showExt, uint8_t empty,
                  int index);
    void clearUnits();

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    juce::MouseCursor getMouseCursor() override;
    void paint (juce::Graphics& g) override;
    void resized() override {}

    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragEnter (const SourceDetails& details) override;
    void itemDragMove (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;
    bool shouldDrawDragImageWhenOver() override { return false; }

    virtual void itemClicked (int target, const juce::ModifierKeys& mods);
    void handleAsyncUpdate() override;

    // The target rules (strip coordinates).
    int edgeTarget (int x) const;
    int itemTarget (int x) const;
    int itemLeft (int index) const;
    int itemRight (int index) const { return itemLeft (index) + units[(size_t) index].width(); }
    int indexOfId (int id) const;
    // Slots the chain takes: in add mode and clip selections every unit counts; in the clip-drop
    // fit test empty units count 0.
    int usedSlots (bool countEmpty) const;

    int getMode() const { return mode; }
    int getTarget() const { return target; }
    int getChainLeft() const { return chainLeft; }
    int getSelectionStart() const { return selStart; }
    int getSelectionCount() const { return selCount; }
    juce::Rectangle<int> getSelectionRect() const { return selection; }
    const std::vector<UnitItem>& getUnits() const { return units; }
    ChainStripCursors::Cursor getCursorKind() const { return cursorKind; }
    bool isDropHover() const { return dropHover; }
    DragOverlayComp* getOverlay() const { return overlay.get(); }

private:
    SW& sw;
    int mode = normalMode;
    std::vector<UnitItem> units;
    juce::ListenerList<Listener> listeners;
    std::unique_ptr<DragOverlayComp> overlay;
    bool changed = false;
    int draggedId = 0;
    int target = -1;
    int grabOffset = 0;
    int dragStartIndex = -1;
    int chainLeft = 4;
    int edgeDragKind = 0;
    int selStart = -1;
    int selCount = 0;
    juce::Rectangle<int> selection;
    bool dropHover = false;

    // The pointer as the events left it: the cursor and the drags read these, not the mouse.
    bool buttonDown = false;
    juce::Point<int> lastPosition { -1, -1 };
    ChainStripCursors::Cursor cursorKind = ChainStripCursors::Cursor::normal;

    bool isOver (juce::Point<int> position);
    void updateTarget (juce::Point<int> position, bool overStrip, bool withButton);
    void updateClipSelection (int previousTarget);
    void unitDrag (const juce::MouseEvent& e);
    void startUnitDrag (int pressX);
    void moveUnitItem (int from, int to);
    void chainWasEdited();
    void recomputeChainLeft();
    int slotsOf (int first, int last) const;
    int capacity() const;
    int effectGeneration() const;
};
