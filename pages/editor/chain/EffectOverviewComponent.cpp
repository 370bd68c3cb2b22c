// GCC's optimiser flags JUCE's ListenerList::call (it links a stack iterator into the list and
// unlinks it on return) as a dangling store; the iterator never outlives the call.
#if defined(__GNUC__) && ! defined(__clang__) && __GNUC__ >= 12
 #pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif

#include "pages/editor/chain/EffectOverviewComponent.h"

#include "ui/look/AppFont.h"
#include "ui/pictures/Pictures.h"
#include "controller/core/SW.h"
#include "library/clipboard/ClipboardComponent.h"
#include "protocol/patch/BitFields.h"

#include <cmath>

namespace
{
const juce::Colour cableColour (40, 47, 57);
// Distances in pixels: how near an edge the pointer counts as on it, and how far above or below
// the strip a drag is cancelled. The last constant limits a clip selection, counted in slots and
// not in units.
constexpr int edgeReach = 8;
constexpr int cancelDistance = 50;
constexpr int maxClipSlots = 4;
} // namespace

int EffectOverviewComponent::UnitItem::width() const
{
    if (isCompact())
        return 36;
    // The picture has already been halved by addUnit, and 6 pixels of cable are added on both
    // sides: a source 96 wide becomes 48 and the unit 60.
    return picture.getWidth() > 0 ? picture.getWidth() + 12 : 48;
}

EffectOverviewComponent::EffectOverviewComponent() : EffectOverviewComponent (*SW::getInstance())
{
}

EffectOverviewComponent::EffectOverviewComponent (SW& controller) : sw (controller)
{
    setMode (normalMode);
}

EffectOverviewComponent::~EffectOverviewComponent()
{
    // A queued update must not reach a strip that is being destroyed.
    cancelPendingUpdate();
}

void EffectOverviewComponent::addListener (Listener* listener)
{
    listeners.add (listener); // the list keeps no duplicates
}

int EffectOverviewComponent::capacity() const
{
    return (int) sw.getPatchSupport().level;
}

int EffectOverviewComponent::effectGeneration() const
{
    return highestSetBit (sw.getEffectSupport().generationBits);
}

// Without countEmpty, units flagged empty count as free. With a capacity of 8 and 8 slots filled,
// 2 of them by empty units, add mode is refused while a clip using 2 slots still fits.
int EffectOverviewComponent::usedSlots (bool countEmpty) const
{
    int used = 0;
    for (const auto& unit : units)
        if (countEmpty || (unit.flags & UnitItem::empty) == 0)
            used += unit.slots();
    return used;
}

// Both ends are inclusive and out-of-range ends are cut off; a last below first gives 0.
int EffectOverviewComponent::slotsOf (int first, int last) const
{
    int sum = 0;
    for (int k = std::max (0, first); k <= last && k < (int) units.size(); ++k)
        sum += units[(size_t) k].slots();
    return sum;
}

// Changing the mode drops the clip selection. Add mode on a full chain falls back to normal mode
// but keeps the refused cursor, so the mode in force can differ from the one asked for.
void EffectOverviewComponent::setMode (int m)
{
    mode = m;
    edgeDragKind = 0;
    selStart = -1;
    selCount = 0;
    using ChainStripCursors::Cursor;
    if (m == addMode)
    {
        if (usedSlots (true) >= capacity())
        {
            mode = normalMode;
            cursorKind = Cursor::addRefused;
        }
        else
            cursorKind = Cursor::add;
    }
    else
        cursorKind = m == deleteMode ? Cursor::remove : m == clipMode ? Cursor::clip : Cursor::normal;
    setMouseCursor (ChainStripCursors::cursor (cursorKind));
    repaint();
}

void EffectOverviewComponent::recomputeChainLeft()
{
    int total = 0;
    for (const auto& unit : units)
        total += unit.width();
    // The chain is centred: 240 pixels of units in a strip of 600 start at 180. A chain wider than
    // the strip starts at 0.
    chainLeft = std::max (0, (getWidth() - total) / 2);
}

// Common ending of the edits to the units. The async update merges several edits made in a row
// into one chainChanged call.
void EffectOverviewComponent::chainWasEdited()
{
    recomputeChainLeft();
    repaint();
    changed = true;
    triggerAsyncUpdate();
}

void EffectOverviewComponent::addUnit (int id, const juce::Image& picture, bool spansTwoSlots, bool compact, bool showExt,
                                       uint8_t empty, int index)
{
    UnitItem unit;
    unit.id = id;
    // Just the lowest bit of empty is used, shifted to bit 4 of the flags.
    unit.flags = (uint8_t) ((spansTwoSlots ? UnitItem::twoSlots : 0) | (compact ? UnitItem::compact : 0)
                            | (showExt ? UnitItem::ext : 0) | ((empty & 1) << 4));
    // A picture under 2 pixels would rescale to nothing.
    if (picture.isValid() && picture.getWidth() >= 2 && picture.getHeight() >= 2)
        unit.picture = picture.rescaled (picture.getWidth() / 2, picture.getHeight() / 2,
                                         juce::Graphics::mediumResamplingQuality);
    // As an unsigned number -1 becomes very large, so a negative index appends, as does one at or
    // past the end.
    if ((unsigned) index < units.size())
        units.insert (units.begin() + index, std::move (unit));
    else
        units.push_back (std::move (unit));
    chainWasEdited();
}

void EffectOverviewComponent::clearUnits()
{
    units.clear();
    units.shrink_to_fit();
    chainWasEdited();
}

void EffectOverviewComponent::itemClicked (int clicked, const juce::ModifierKeys&)
{
    listeners.call ([clicked] (Listener& l) { l.itemClicked (clicked); });
}

void EffectOverviewComponent::handleAsyncUpdate()
{
    if (! changed)
        return;
    // Cleared before the listeners run, so an edit made by one of them raises it again and gets
    // its own update.
    changed = false;
    listeners.call ([this] (Listener& l) { l.chainChanged (this); });
}

// Sums the widths before the index; an index at or past the end gives the right end of the chain.
int EffectOverviewComponent::itemLeft (int index) const
{
    int x = chainLeft;
    for (int k = 0; k < index && k < (int) units.size(); ++k)
        x += units[(size_t) k].width();
    return x;
}

int EffectOverviewComponent::indexOfId (int id) const
{
    for (size_t k = 0; k < units.size(); ++k)
        if (units[k].id == id)
            return (int) k;
    return -1;
}

// Returns 0 for the left end of the chain, the id of the unit whose right edge is near, or -1 for
// no edge. With the chain at 100 and units 60 wide, x 155 is 5 from the edge at 160 and gives the
// first unit's id, while 130 gives -1. Unit ids must therefore differ from 0 and -1.
int EffectOverviewComponent::edgeTarget (int x) const
{
    if (x < 0 || x >= getWidth())
        return -1;
    if (std::abs (x - chainLeft) <= edgeReach)
        return 0;
    int right = chainLeft;
    for (const auto& unit : units)
    {
        right += unit.width();
        if (std::abs (right - x) <= edgeReach)
            return unit.id;
    }
    return -1;
}

// Returns the first unit whose right edge lies beyond x, so a point left of the chain also gives
// the first unit. Here 0 means no unit, unlike in edgeTarget.
int EffectOverviewComponent::itemTarget (int x) const
{
    if (x < 0)
        return 0;
    int right = chainLeft;
    for (const auto& unit : units)
    {
        right += unit.width();
        if (right > x)
            return unit.id;
    }
    return 0;
}

// Holds the id under the pointer, read as an edge in add mode and as a unit in the others. Work is
// done when the id changes, so movement within one unit costs no repaint.
void EffectOverviewComponent::updateTarget (juce::Point<int> position, bool overStrip, bool withButton)
{
    lastPosition = position;
    const int found = ! overStrip ? 0 : mode == addMode ? edgeTarget (position.x) : itemTarget (position.x);
    if (found == target)
        return;
    const int previous = target;
    target = found;
    // The old target goes along because moving a selection depends on how far the pointer has
    // travelled since.
    if (mode == clipMode && withButton)
        updateClipSelection (previous);
    repaint();
}

bool EffectOverviewComponent::isOver (juce::Point<int> position)
{
    // Off the desktop (tests) nothing can cover the strip; on it, a component in front can.
    return getLocalBounds().contains (position) && (! isShowing() || reallyContains (position, true));
}

void EffectOverviewComponent::mouseMove (const juce::MouseEvent& e)
{
    updateTarget (e.getPosition(), isOver (e.getPosition()), false);
}

void EffectOverviewComponent::mouseEnter (const juce::MouseEvent& e)
{
    updateTarget (e.getPosition(), isOver (e.getPosition()), false);
}

void EffectOverviewComponent::mouseExit (const juce::MouseEvent& e)
{
    updateTarget (e.getPosition(), false, buttonDown);
}

void EffectOverviewComponent::mouseDown (const juce::MouseEvent& e)
{
    // A press without a move before it (a tap) still aims where it lands.
    updateTarget (e.getPosition(), isOver (e.getPosition()), false);
    buttonDown = true;
    if (mode == clipMode)
    {
        const int edge = edgeTarget (e.x);
        // Decides what a clip drag changes: 0 moves the selection, 1 pulls its left edge, 2 its
        // right. The edge is an id and selStart an index; they match where ids run 1, 2, 3 along
        // the chain, since the right edge of the unit before index k then has id k.
        edgeDragKind = edge == -1 ? 0 : edge == selStart ? 1 : 2;
    }
    repaint();
    draggedId = 0;
    if (target != 0)
        if (const int index = indexOfId (target); index >= 0)
            grabOffset = e.x - itemLeft (index);
}

// Units are dragged in normal mode and selections in clip mode; add and delete mode ignore the
// movement.
void EffectOverviewComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (mode == normalMode)
        unitDrag (e);
    else if (mode == clipMode)
        updateTarget (e.getPosition(), isOver (e.getPosition()), true);
}

void EffectOverviewComponent::startUnitDrag (int pressX)
{
    // The unit is found from the press position, as the pointer may already be over a neighbour
    // when the drag is recognised.
    const int index = indexOfId (itemTarget (pressX));
    if (index < 0)
        return;
    dragStartIndex = index;
    const juce::Rectangle<int> area (itemLeft (index), 0, units[(size_t) index].width(), getHeight());
    // Taken before the overlay is shown and draggedId is set, because from then on paint leaves
    // this unit out.
    auto snapshot = createComponentSnapshot (area, false, 1.0f);
    snapshot.multiplyAllAlphas (0.8f);
    overlay = std::make_unique<DragOverlayComp> (snapshot);
    overlay->setAlwaysOnTop (true);
    addAndMakeVisible (*overlay);
    overlay->setBounds (area);
    draggedId = units[(size_t) index].id;
    listeners.call ([this, index] (Listener& l) { l.unitDragStarted (this, index); });
}

// Both indexes must be valid. The target is the final position, counted after the removal: moving
// 0 to 2 in A B C gives B C A.
void EffectOverviewComponent::moveUnitItem (int from, int to)
{
    auto unit = std::move (units[(size_t) from]);
    units.erase (units.begin() + from);
    units.insert (units.begin() + to, std::move (unit));
    chainWasEdited();
}

void EffectOverviewComponent::unitDrag (const juce::MouseEvent& e)
{
    if (draggedId == 0)
    {
        // Small movements still count as a click, so no overlay is made and nothing is reported.
        if (! e.mouseWasDraggedSinceMouseDown())
            return;
        overlay.reset();
        startUnitDrag (e.getMouseDownX());
        if (draggedId == 0)
            return;
    }
    // In a strip 60 high, y at -51 or 110 cancels the drag. The unit returns to its first index,
    // and listeners get unitMoved with equal positions.
    if (e.y < -cancelDistance || e.y >= getHeight() + cancelDistance)
    {
        const int at = indexOfId (draggedId);
        if (at >= 0 && at != dragStartIndex)
            moveUnitItem (at, dragStartIndex);
        draggedId = 0;
        repaint();
        const int start = dragStartIndex;
        listeners.call ([this, start] (Listener& l) { l.unitMoved (this, start, start); });
        return;
    }
    if (overlay == nullptr)
        return;
    overlay->setVisible (true);
    // Keeps the overlay inside the strip; the inner max holds the upper limit at 0 when the
    // overlay is wider than the strip.
    const int x = juce::jlimit (0, std::max (0, getWidth() - overlay->getWidth()), e.x - grabOffset);
    overlay->setBounds (x, 0, overlay->getWidth(), getHeight());
    const int n = (int) units.size();
    // A fast drag can pass several units in one event, so single steps are repeated until no
    // neighbour fits better. The count of units bounds the loop.
    for (int step = 0; step < n; ++step)
    {
        const int i = indexOfId (draggedId);
        if (i < 0)
            break;
        const int left = overlay->getX(), right = overlay->getRight();
        int k = i;
        // A neighbour gives way at the halfway point. With two units of 60 starting at 0, the
        // second dragged to left 25 is 25 from the first place and 35 from its own, so they swap;
        // at 35 they do not.
        if (i > 0 && std::abs (left - itemLeft (i - 1)) < std::abs (right - itemRight (i)))
            k = i - 1;
        if (k < n - 1 && std::abs (right - itemRight (k + 1)) < std::abs (left - itemLeft (k)))
            k = k + 1;
        if (k == i)
            break;
        moveUnitItem (i, k);
    }
}

void EffectOverviewComponent::mouseUp (const juce::MouseEvent& e)
{
    // Applies the release position first, so the reported index includes the last movement.
    mouseDrag (e);
    repaint();
    if (draggedId != 0)
    {
        const int now = indexOfId (draggedId);
        draggedId = 0;
        repaint();
        const int start = dragStartIndex;
        listeners.call ([this, start, now] (Listener& l) { l.unitMoved (this, start, now); });
    }
    // Cleared before the target is updated, so later moves no longer count as dragging.
    buttonDown = false;
    updateTarget (e.getPosition(), isOver (e.getPosition()), false);
    if (target != -1 && ! e.mouseWasDraggedSinceMouseDown())
    {
        if (mode == clipMode)
        {
            // A click inside the selection hands it over as a range with an exclusive end: start 1
            // with 2 units is reported as 1 and 3. A click elsewhere starts a selection of one
            // unit.
            if (selStart >= 0 && selCount != 0 && selection.contains (e.getPosition()))
            {
                const int first = selStart, end = selStart + selCount;
                listeners.call ([first, end] (Listener& l) { l.clipRangeSelected (first, end); });
            }
            else
            {
                selCount = 1;
                updateClipSelection (target);
            }
        }
        itemClicked (target, e.mods);
    }
    overlay.reset();
}

// Adjusts the selection to the current target according to the kind of drag chosen in mouseDown. A
// step that breaks a rule is dropped and the previous selection stays.
void EffectOverviewComponent::updateClipSelection (int previousTarget)
{
    const int n = (int) units.size();
    const int i = indexOfId (target);
    const auto isCompactAt = [this] (int k) { return units[(size_t) k].isCompact(); };
    const auto noneCompact = [&] (int a, int b) {
        for (int k = a; k <= b; ++k)
            if (isCompactAt (k))
                return false;
        return true;
    };
    const auto moveRule = [&] {
        if (selCount <= 0)
            return;
        const int p = indexOfId (previousTarget);
        // Shifts the start by as many places as the pointer has moved: from index 2 to 3, a start
        // of 1 becomes 2. The shift is refused if the selection would run past the chain, take
        // more than 4 slots, or begin or end on a compact unit.
        const int s = std::max (0, i - p + selStart);
        if (s + selCount <= n && slotsOf (s, s + selCount - 1) <= maxClipSlots && s < n && ! isCompactAt (s)
            && ! isCompactAt (s + selCount - 1))
            selStart = s;
    };

    if (edgeDragKind == 0)
    {
        // A selection of one unit jumps to the unit under the pointer instead of keeping its
        // distance from it.
        if (selStart == -1 || selCount == 1)
        {
            if (i >= 0 && ! isCompactAt (i))
                selStart = i;
            else if (i >= 0)
                moveRule();
        }
        else if (i >= 0)
            moveRule();
    }
    else if (edgeDragKind == 1)
    {
        // The right end stays fixed while the left edge moves. With start 2 and count 2 the end is
        // 4, so index 1 gives start 1 and count 3. Reaching the end itself empties the selection.
        const int end = selStart + selCount;
        if (selStart >= 0 && i >= 0 && end <= n && i <= end && slotsOf (std::min (i, end - 1), end - 1) <= maxClipSlots)
        {
            if (i == end)
            {
                selStart = end;
                selCount = 0;
            }
            else if (noneCompact (i, end - 1))
            {
                selStart = i;
                selCount = end - i;
            }
        }
    }
    else if (selStart >= 0 && i >= 0 && i < n && i >= selStart - 1 && slotsOf (std::min (i, selStart), i) <= maxClipSlots)
    {
        // The start stays fixed while the right edge moves: with start 2, index 4 gives count 3.
        // One place before the start empties the selection, which can be pulled open again from
        // there.
        if (i == selStart - 1)
            selCount = 0;
        else if (i >= selStart && noneCompact (selStart, i))
            selCount = i - selStart + 1;
    }

    // The rectangle is left as it was for an empty selection; paint and mouseUp check the count
    // before using it.
    if (selStart >= 0 && selCount != 0 && selStart + selCount - 1 < n)
    {
        const int left = itemLeft (selStart);
        selection = { left, 0, itemRight (selStart + selCount - 1) - left, getHeight() };
    }
}

juce::MouseCursor EffectOverviewComponent::getMouseCursor()
{
    if (mode == clipMode && ! buttonDown && selStart >= 0)
    {
        // Shows the resize cursor over either edge of the selection, with the same match of edge
        // id to index as in mouseDown.
        const int edge = edgeTarget (lastPosition.x);
        if (edge != -1 && (edge == selStart || edge == selStart + selCount))
            return juce::MouseCursor::LeftRightResizeCursor;
    }
    return juce::Component::getMouseCursor();
}

void EffectOverviewComponent::paint (juce::Graphics& g)
{
    const int h = getHeight(), w = getWidth();
    const int cableY = (int) ((h - 6) * 0.5);
    g.setColour (cableColour);
    g.fillRect (0, cableY, chainLeft, 6);

    const auto clip = g.getClipBounds();
    const bool monochrome = effectGeneration() < 2;
    // While the overlay is visible, the dragged unit is left out below and its place stays as a
    // gap.
    const bool overlayShown = overlay != nullptr && overlay->isVisible();
    int lastRight = chainLeft;
    int markerX = chainLeft;
    int x = chainLeft;
    for (const auto& unit : units)
    {
        const int uw = unit.width();
        const int left = x;
        x += uw;
        // Units left of the clip region are not drawn, but their width still counts towards where
        // the cable continues.
        if (x < clip.getX())
        {
            lastRight = x;
            continue;
        }
        lastRight = x;
        // The marker goes to the right edge of the target unit and stays at the left end of the
        // chain for target 0.
        if (unit.id == target)
            markerX = x;
        if (! (overlayShown && unit.id == draggedId))
        {
            // Restores origin and clip after this unit; without it the offsets of successive units
            // would add up.
            juce::Graphics::ScopedSaveState state (g);
            g.setOrigin (left, 2);
            g.reduceClipRegion (0, 0, uw, h);
            g.setColour (cableColour);
            if (unit.isCompact())
            {
                g.fillRect (0, cableY, 10, 6);
                g.fillRect (uw - 10, cableY, 10, 6);
                g.drawImage (Pictures::get ("chainWarning"), 3, 9, 30, 32, 0, 0, 60, 64);
            }
            else if (unit.picture.isValid())
            {
                // With monochrome set, the picture's alpha acts as a mask filled with the cable
                // colour.
                g.drawImageAt (unit.picture, 6, 3, monochrome);
                if ((unit.flags & UnitItem::ext) != 0)
                {
                    g.fillRect (10, 3, uw - 20, 10);
                    g.setColour (juce::Colour (216, 247, 255));
                    g.setFont (getAppFont (juce::Font::bold, 9.0f));
                    g.drawText ("EXT", 8, 4, uw - 16, 8, juce::Justification::centred, false);
                    // The cable ends drawn next need this colour back after the label.
                    g.setColour (cableColour);
                }
                g.fillRect (0, cableY, 6, 6);
                g.fillRect (uw - 6, cableY, 6, 6);
            }
            else
                g.fillRect (0, cableY, uw, 6);
            if (mode == deleteMode && unit.id == target)
            {
                const juce::Rectangle<int> mark (2, 0, uw - 4, h - 4);
                g.setColour (juce::Colours::red.withAlpha (0.3f));
                g.fillRect (mark);
                g.setColour (juce::Colours::red);
                g.drawRect (mark, 1);
            }
        }
        // The units after this one lie right of the clip region, so drawing can stop.
        if (x >= clip.getRight())
            break;
    }

    if (mode == clipMode && selStart >= 0 && selCount != 0)
    {
        g.setColour (juce::Colour (30, 97, 134).withAlpha (0.66f));
        g.fillRect (selection);
        g.drawImage (Pictures::get ("chainScissors"), selection.getX() + selection.getWidth() / 2 - 16,
                     selection.getY() + selection.getHeight() / 2 - 16, 30, 30, 0, 0, 60, 60);
    }
    g.setColour (cableColour);
    if (lastRight < w)
        g.fillRect (lastRight, cableY, w - lastRight, 6);
    // The marker is 13 wide, so an offset of 6 centres it on the edge. A clip hovering over the
    // strip shows it in any mode.
    if ((mode == addMode || dropHover) && target != -1)
        g.drawImage (Pictures::get ("chainInsertMarker"), markerX - 6, 0, 13, 57, 0, 0, 26, 114);
}

bool EffectOverviewComponent::isInterestedInDragSource (const SourceDetails& details)
{
    if (details.description.toString() != "ClipboardItem")
        return false;
    // The source component is weakly held and may be gone; the cast then gives null and the drag
    // is refused.
    auto* clipboard = dynamic_cast<ClipboardComponent*> (details.sourceComponent.get());
    if (clipboard == nullptr)
        return false;
    // Empty units do not count as used here, so the clip may claim their slots.
    return clipboard->getSelectedClipTotalLoad() <= 100.0f && clipboard->isSelectedClipCompatible()
           && usedSlots (false) + clipboard->getSelectedClipUsage() <= capacity();
}

void EffectOverviewComponent::itemDragEnter (const SourceDetails& details)
{
    dropHover = true;
    itemDragMove (details);
}

void EffectOverviewComponent::itemDragMove (const SourceDetails& details)
{
    // A drop lands between units, so edges are sought whatever the mode.
    const int found = edgeTarget (details.localPosition.x);
    if (found == target)
        return;
    const int previous = target;
    target = found;
    if (mode == clipMode && buttonDown)
        updateClipSelection (previous);
    repaint();
}

void EffectOverviewComponent::itemDragExit (const SourceDetails&)
{
    dropHover = false;
    target = 0;
    repaint();
}

void EffectOverviewComponent::itemDropped (const SourceDetails&)
{
    // Gives the index of the unit the clip goes after; target 0, the left end of the chain,
    // becomes -1.
    const int after = target > 0 ? indexOfId (target) : -1;
    listeners.call ([after] (Listener& l) { l.clipDropped (after); });
    dropHover = false;
    target = 0;
    repaint();
}
