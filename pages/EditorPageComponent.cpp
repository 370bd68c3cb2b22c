/*
 * Builds the patch editing page: a header of buttons and labels, the chain overview or the tuner
 * in its place, a scrolling row of pedal tiles, and the patch list beside the clipboard. User
 * actions go from the child components to the controller as requests, and the page mostly redraws
 * when the controller reports back. Those notifications are posted to the message thread, where
 * updateFromPatch rebuilds the tiles for a changed chain and refreshTiles updates them in place
 * for changed values. Toggle states of the header buttons hold the current edit mode. Patch data
 * shared with the controller is read and written under its data lock.
 */
#include "pages/EditorPageComponent.h"

#include "ui/look/AppFont.h"
#include "ui/look/DeviceStatusMessage.h"
#include "ui/pictures/Pictures.h"
#include "ui/widgets/SWCharacterRestrictionFilter.h"
#include "ui/widgets/UndoManager.h"
#include "controller/core/SW.h"
#include "pages/editor/page/EditorPatchSnapshot.h"
#include "pages/editor/page/TileInfoComparison.h"
#include "pages/editor/picker/EffectPickerComponent.h"
#include "pages/editor/tuner/BWTunerComponent.h"
#include "pages/editor/tuner/ColorTunerComponent.h"
#include "protocol/patch/BitFields.h"
#include "protocol/support/CheckedFileWriter.h"

#include <mutex>

namespace
{
const juce::Colour labelText (225, 248, 254);
const juce::Colour captionNormal (223, 248, 254);
// Used for a pressed button's caption and also for the save button's caption while the patch has
// unsaved edits.
const juce::Colour captionEdited (247, 170, 103);

int highestBit (uint32_t bits)
{
    return highestSetBit (bits);
}
} // namespace

// Delegates with the shared controller, clipboard folder and undo manager. The controller instance
// is dereferenced here, so it has to exist before a page is made this way.
EditorPageComponent::EditorPageComponent()
    : EditorPageComponent (*SW::getInstance(), ClipboardComponent::getClipboardFolder(), getUndoManager())
{
}

// Children are added hidden, and applyDeviceState at the end shows them if a device is connected.
// The listeners are registered late, once the components their callbacks touch have been set up.
EditorPageComponent::EditorPageComponent (SW& controller, juce::File clipboardFolder, juce::UndoManager& undo,
                                          Options pageOptions)
    : sw (controller),
      options (std::move (pageOptions)),
      patchList (controller, undo, true, options.listDialogs),
      clipboard (controller, std::move (clipboardFolder), options.clipMessage),
      chainOverview (controller)
{
    // onTap's caller uses the clock without testing it, so an empty option is filled in here.
    // Supplying another clock makes the tap tempo independent of real time.
    if (! options.clock)
        options.clock = [] { return juce::Time::currentTimeMillis(); };

    levelSlider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    levelSlider.setTextBoxStyle (juce::Slider::TextBoxBelow, true, 30, 13);
    levelSlider.setRange (0.0, 120.0, 1.0);
    levelSlider.addListener (this);
    levelSlider.setComponentID ("levelSlider");
    addChildComponent (levelSlider);

    patchList.setComponentID ("patchList");
    clipboard.setComponentID ("clipboard");
    addChildComponent (patchList);
    addChildComponent (clipboard);
    // Negative sizes are proportions of the total width and positive ones are pixels. The patch
    // list takes 50 to 90 percent, preferably 75; the bar is 4 pixels wide and the clipboard stays
    // at 430. The item numbers must match the order of the array in resized.
    bottomLayout.setItemLayout (0, -0.5, -0.9, -0.75);
    bottomLayout.setItemLayout (1, 4, 4, 4);
    bottomLayout.setItemLayout (2, 430, 430, 430);
    resizerBar = std::make_unique<juce::StretchableLayoutResizerBar> (&bottomLayout, 1, true);
    addChildComponent (*resizerBar);

    tileHolder.setComponentID ("tileHolder");
    tileViewport.setComponentID ("tileViewport");
    // The false keeps ownership here: the holder is a member, and the viewport must not delete it.
    tileViewport.setViewedComponent (&tileHolder, false);
    tileViewport.setScrollBarsShown (false, true);
    addChildComponent (tileViewport);

    chainOverview.setComponentID ("chainOverview");
    chainOverview.addListener (this);
    addChildComponent (chainOverview);

    styleButton (addButton, TRANS ("ADD"), "editorAdd");
    styleButton (deleteButton, TRANS ("DELETE"), "editorDelete");
    styleButton (clipButton, TRANS ("CLIP"), "editorClip");
    styleButton (saveButton, TRANS ("SAVE"), "editorSave");
    styleButton (tapButton, TRANS ("TAP"), "editorTap");
    styleButton (tunerButton, TRANS ("TUNER"), "editorTuner");
    tapButton.showCaption = false;
    // The tempo is measured between presses, so the click has to fire when the mouse goes down;
    // the time a button is held would otherwise enter the interval.
    tapButton.setTriggeredOnMouseDown (true);
    addButton.setComponentID ("addButton");
    deleteButton.setComponentID ("deleteButton");
    clipButton.setComponentID ("clipButton");
    saveButton.setComponentID ("saveButton");
    tapButton.setComponentID ("tapButton");
    tunerButton.setComponentID ("tunerButton");

    wideTilesButton.setImages (Pictures::get ("editorWideTiles"), Pictures::get ("editorWideTilesOver"),
                               Pictures::get ("editorWideTilesDown"), Pictures::get ("editorWideTilesDisabled"));
    // This button flips its own state before buttonClicked runs, so the handler just lays the page
    // out again with the new value.
    wideTilesButton.setClickingTogglesState (true);
    wideTilesButton.addListener (this);
    wideTilesButton.setComponentID ("wideTilesButton");
    addChildComponent (wideTilesButton);

    const std::pair<juce::Label*, const char*> labels[] { { &bpmLabel, "bpmLabel" },
                                                          { &patchNumberLabel, "patchNumberLabel" },
                                                          { &patchNameLabel, "patchNameLabel" },
                                                          { &processorLabel, "processorLabel" } };
    for (const auto& [label, id] : labels)
    {
        label->setComponentID (id);
        label->setJustificationType (juce::Justification::topLeft);
        label->setBorderSize ({});
        label->setColour (juce::Label::textColourId, labelText);
        label->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
        addChildComponent (*label);
    }
    bpmLabel.setJustificationType (juce::Justification::centredTop);
    patchNumberLabel.setFont (getAppFont (juce::Font::bold, 24.0f));
    patchNameLabel.setFont (getAppFont (juce::Font::bold, 24.0f));
    processorLabel.setFont (getAppFont (juce::Font::plain, 14.0f));
    bpmLabel.setFont (getAppFont (juce::Font::plain, 12.0f));
    bpmLabel.setColour (juce::Label::backgroundWhenEditingColourId, juce::Colours::white);
    bpmLabel.setColour (juce::Label::textWhenEditingColourId, juce::Colour (39, 45, 47));
    bpmLabel.setColour (juce::Label::outlineWhenEditingColourId, juce::Colour (52, 59, 61));
    for (auto* label : { &patchNameLabel, &bpmLabel })
    {
        // Editing starts on a double click, not a single one. The last false means that losing the
        // focus commits the typed text instead of discarding it.
        label->setEditable (false, true, false);
        label->addListener (this);
    }

    self = this; // made here, on the message thread; the notifications copy it
    patchList.addChangeListener (this);
    sw.addListener (this);
    // The edited state is also polled twice a second, so the save button follows edits for which
    // no notification reaches updateSaveButton.
    startTimer (500);
    applyDeviceState();
}

// The controller is detached first so that it posts no more work for this page. Work already
// queued finds its copy of self empty and does nothing. The tiles are raw pointers and have to be
// deleted by hand.
EditorPageComponent::~EditorPageComponent()
{
    sw.removeListener (this);
    stopTimer();
    patchList.removeChangeListener (this);
    clearPedalTiles();
}

// The role is the stem of four picture names: "editorAdd" loads editorAdd, editorAddOver,
// editorAddDown and editorAddDisabled. Pictures under all four names are therefore needed for a
// new button.
void EditorPageComponent::styleButton (SWImageButton& button, const juce::String& caption, const char* role)
{
    const juce::String base (role);
    button.setButtonText (caption);
    button.showCaption = true;
    button.setImages (Pictures::get (base.toRawUTF8()), Pictures::get ((base + "Over").toRawUTF8()),
                      Pictures::get ((base + "Down").toRawUTF8()), Pictures::get ((base + "Disabled").toRawUTF8()));
    button.setColour (SWImageButton::captionColourId, captionNormal);
    button.setColour (SWImageButton::captionOverColourId, juce::Colours::white);
    button.setColour (SWImageButton::captionDownColourId, captionEdited);
    button.setColour (SWImageButton::captionDisabledColourId, juce::Colour (42, 46, 54));
    button.addListener (this);
    addChildComponent (button);
}

// Queues work for the message thread and returns at once, even when called from that thread. The
// lambda holds a copy of self rather than this, so work that outlives the page is dropped. State
// should be read inside the work, because it may have changed between posting and running.
void EditorPageComponent::onMessageThread (std::function<void (EditorPageComponent&)> work)
{
    juce::MessageManager::callAsync ([safe = self, work = std::move (work)] {
        if (safe != nullptr)
            work (*safe);
    });
}

//==============================================================================
void EditorPageComponent::selectEditingPatchRow (bool scrollToRow)
{
    ++selectionCalls;
    patchList.selectEditingPatchRowAsync (scrollToRow);
}

void EditorPageComponent::clearPatchSelection()
{
    ++clearCalls;
    patchList.clearSelection();
}

// Settles unsaved edits before the page is left. Nothing is asked when no device is connected,
// when the controller is embedded, when setting 15 is on, or when the patch is unedited. Otherwise
// the user saves or the edits are thrown away, and the patch is then selected afresh.
void EditorPageComponent::askBeforeLeaving()
{
    if (! sw.isConnected() || sw.isEmbedded() || sw.getGlobalSetting15() || ! sw.isCurrentPatchEdited())
        return;
    const bool saved = patchList.askToSaveChanges();
    // The question ran a modal loop: the device may be gone by now.
    if (! sw.isConnected())
        return;
    if (! saved)
        sw.ResetCurrentPatchToUnedited();
    // The patch is copied under the lock, so the selection below can run without holding it and
    // does not depend on the controller's own object staying in place.
    DevicePatch stored;
    {
        std::lock_guard<std::recursive_mutex> lock (sw.getDataLock());
        auto* editing = sw.getEditingPatch();
        if (editing == nullptr)
            return;
        stored = *editing;
    }
    // Selecting the same patch alone only notifies: marked stale, the device reloads it.
    sw.markEditingPatchStale();
    sw.SelectEditingPatch (&stored, false, false);
}

//==============================================================================
void EditorPageComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (26, 30, 36));
    if (! sw.isConnected())
    {
        // Without a connection the child components are hidden, so the status message has the
        // whole page to itself.
        drawDeviceStatusMessage (g, getWidth(), getHeight(), (int) sw.getState());
        return;
    }
    const int cx = getWidth() / 2;
    const auto header = headerPicture();
    // The header picture is drawn at half its pixel size: one 800 pixels wide covers 400 units. An
    // invalid picture is skipped, and the rest of the header is still painted.
    if (header.isValid())
        g.drawImage (header, { (float) (cx - 430), 20.0f, header.getWidth() * 0.5f, header.getHeight() * 0.5f });

    g.setColour (captionNormal);
    g.setFont (getAppFont (juce::Font::bold, 12.0f));
    g.drawText (TRANS ("LEVEL"), cx + 352, 26, 54, 14, juce::Justification::centred);

    // The load can lie outside 0 to 1, and the clamp keeps the bar within its 82 pixels. At a load
    // of 0.5 the bright part is 41 pixels wide and the dark part starts right after it with
    // another 41.
    const float load = juce::jlimit (0.0f, 1.0f, dspLoad);
    const int x = processorLabel.getRight() + 8;
    const int used = (int) (82 * load);
    g.setColour (juce::Colour (33, 145, 175));
    g.fillRect (x, 75, used, 7);
    g.setColour (juce::Colour (30, 97, 134));
    g.fillRect (x + used, 75, (int) ((1.0f - load) * 82), 7);

    if (chainOverview.isVisible())
    {
        g.setColour (juce::Colour (40, 47, 57));
        // The two arrow marks stand at cx - 188 and cx + 324, just outside the chain overview,
        // which spans cx - 176 to cx + 319. They have to move with the bounds set in resized.
        for (int m : { cx - 188, cx - 188 + 512 })
        {
            juce::Path triangle;
            triangle.addTriangle ((float) m, 56.0f, (float) m + 8.0f, 62.0f, (float) m, 70.0f);
            g.fillPath (triangle);
        }
    }
}

juce::Image EditorPageComponent::headerPicture() const
{
    return Pictures::get (highestBit (sw.getEffectSupport().generationBits) > 1 ? "editorHeaderColour" : "editorHeader");
}

// Besides size changes, updateFromPatch and the wide tiles button call this to place the tiles
// again, so it must give the same result when repeated at an unchanged size.
void EditorPageComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    const int cx = w / 2;
    juce::Component* items[] { &patchList, resizerBar.get(), &clipboard };
    // The three items are laid side by side and stretched to the full height. The height is held
    // at zero when the window is too short to reach the bottom area.
    bottomLayout.layOutComponents (items, 3, 0, EditorPageLayout::bottomTop, w,
                                   juce::jmax (0, h - EditorPageLayout::bottomTop), false, true);
    // Placed relative to the resizer bar, so the bar has to be laid out first.
    wideTilesButton.setBounds (w - 32, resizerBar->getY() - 36, 18, 18);

    addButton.setBounds (cx - 573, 36, 41, 54);
    deleteButton.setBounds (cx - 524, 36, 34, 54);
    clipButton.setBounds (cx - 477, 36, 34, 54);
    saveButton.setBounds (cx + 446, 36, 34, 54);
    tapButton.setBounds (cx + 492, 56, 34, 34);
    tunerButton.setBounds (cx + 536, 36, 34, 54);
    bpmLabel.setBounds (cx + 487, 38, 44, 14);
    chainOverview.setBounds (cx - 176, 34, 495, 56);
    // The tuner covers the chain overview's area less a margin, 477 by 52 pixels. showTuner sets
    // the same bounds, so both places must change together.
    if (tuner != nullptr)
        tuner->setBounds (chainOverview.getBounds().reduced (9, 2));
    patchNumberLabel.setBounds (cx - 406, 32, 64, 24);
    patchNameLabel.setBounds (cx - 336, 32, 128, 24);
    processorLabel.setBounds (cx - 406, 72, 76, 20);
    levelSlider.setBounds (cx + 352, 36, 54, 64);

    // Resizing the holder can move the scroll position, so it is remembered here and put back once
    // the tiles are placed.
    const auto position = tileViewport.getViewPosition();
    tileViewport.setBounds (0, EditorPageLayout::tileRowTop, w, EditorPageLayout::tileRowHeight);
    const int n = (int) pedalTiles.size();
    // The holder's width depends on the number of tiles, the page width and the wide setting. It
    // is worked out before the loop because each tile's bounds are computed from it.
    const int holder = EditorPageLayout::holderWidth (n, w, wideTilesButton.getToggleState());
    tileHolder.setSize (holder, EditorPageLayout::tileRowHeight);
    for (int i = 0; i < n; ++i)
        pedalTiles[(size_t) i]->setBounds (EditorPageLayout::tileBounds (i, n, holder));
    tileViewport.setViewPosition (position);
}

// A press on the page's own background leaves the add, delete or clip mode.
void EditorPageComponent::mouseDown (const juce::MouseEvent&)
{
    cancelEditMode();
}

//==============================================================================
void EditorPageComponent::setMode (SWImageButton* on, int mode)
{
    tunerButton.setToggleState (false, juce::dontSendNotification);
    for (auto* button : { &addButton, &deleteButton, &clipButton })
        button->setToggleState (button == on, juce::dontSendNotification);
    chainOverview.setMode (mode);
}

void EditorPageComponent::buttonClicked (juce::Button* button)
{
    // While the tuner is open, a click on one of these buttons asks the controller to leave it and
    // does nothing else. The tuner component stays until showTuner (false) runs.
    if (tuner != nullptr)
    {
        sw.switchTuner (1);
        if (button == &wideTilesButton)
            resized(); // the toggle flipped: the layout follows it
        return;
    }
    if (button == &addButton)
    {
        // The toggle state still tells the mode before the click, so its opposite is the wanted
        // one. Clicking a lit button goes back to normal mode.
        const bool on = ! addButton.getToggleState();
        setMode (on ? &addButton : nullptr, on ? EffectOverviewComponent::addMode : EffectOverviewComponent::normalMode);
    }
    else if (button == &deleteButton)
    {
        const bool on = ! deleteButton.getToggleState();
        setMode (on ? &deleteButton : nullptr, on ? EffectOverviewComponent::deleteMode : EffectOverviewComponent::normalMode);
    }
    else if (button == &clipButton)
    {
        // Here the value is the state before the click, not the wanted one as above. Entering clip
        // mode with unsaved edits asks to save first unless setting 15 is on, and a refusal leaves
        // the mode off. Leaving clip mode does not ask.
        const bool on = clipButton.getToggleState();
        if (! on && ! sw.getGlobalSetting15() && sw.isCurrentPatchEdited() && ! patchList.askToSaveChanges())
        {
            clipButton.setToggleState (false, juce::dontSendNotification);
            return;
        }
        setMode (on ? nullptr : &clipButton, on ? EffectOverviewComponent::normalMode : EffectOverviewComponent::clipMode);
    }
    else if (button == &saveButton)
    {
        patchList.askToSaveChanges();
        updateSaveButton();
    }
    else if (button == &tapButton)
    {
        onTap (options.clock());
    }
    else if (button == &tunerButton)
    {
        // This only requests the tuner. The component is made in showTuner, which
        // hardwareModeEvent calls when the device reports the change.
        if (! tunerButton.getToggleState())
            sw.switchTuner (0);
        repaint();
    }
    else if (button == &wideTilesButton)
    {
        resized();
    }
}

// Leaves the active mode by simulating a click on its button, so the change takes the same path as
// a user's click. triggerClick is asynchronous: the mode is still on when this returns. Since the
// modes exclude each other, the first lit button is enough.
void EditorPageComponent::cancelEditMode()
{
    for (auto* button : { &addButton, &deleteButton, &clipButton })
        if (button->getToggleState())
        {
            button->triggerClick();
            return;
        }
}

// Unlike cancelEditMode, this takes effect at once and sends no click, so callers can rely on
// normal mode in the next line.
void EditorPageComponent::resetEditModes()
{
    for (auto* button : { &tunerButton, &addButton, &deleteButton, &clipButton })
        button->setToggleState (false, juce::dontSendNotification);
    chainOverview.setMode (EffectOverviewComponent::normalMode);
}

//==============================================================================
void EditorPageComponent::itemClicked (int target)
{
    // The mode decides what a click means, and in normal mode it means nothing here. The mode is
    // ended before the controller is called, so the rebuild that follows the edit has no mode left
    // to cancel.
    if (deleteButton.getToggleState())
    {
        resetEditModes();
        // The overview numbers units from 1, as updateFromPatch passes unit + 1, so target 3
        // deletes unit 2. Zero stands for no unit and is ignored; without the test it would wrap
        // round to 255 in the cast.
        if (target > 0)
            sw.deleteUnit ((uint8_t) (target - 1));
    }
    else if (addButton.getToggleState())
    {
        resetEditModes();
        sw.insertUnit ((uint8_t) target);
    }
}

void EditorPageComponent::unitMoved (EffectOverviewComponent*, int from, int to)
{
    sw.moveUnit ((uint8_t) from, (uint8_t) to);
}

// Returns whether clip work may go on. An unedited patch passes at once, setting 15 saves without
// asking, and otherwise the answer to the question decides.
bool EditorPageComponent::saveBeforeClipWork()
{
    if (! sw.isCurrentPatchEdited())
        return true;
    if (sw.getGlobalSetting15())
    {
        sw.Save (SW::SaveCommand::Save, -1);
        return true;
    }
    return patchList.askToSaveChanges();
}

// Exports the chosen units to a new clip file. The mode is ended first, so it is also gone when
// the user refuses to save.
void EditorPageComponent::clipRangeSelected (int first, int end)
{
    resetEditModes();
    if (! saveBeforeClipWork())
        return;
    // The number comes from the row count, so with four clips listed the next is called "Clip 5".
    const juce::String name = "Clip " + juce::String (clipboard.getNumRows() + 1);
    const auto target = clipboard.getStore().freshFile (name);
    const auto written = sw.exportClip (target, name.toStdString(), (uint8_t) first, (uint8_t) end);
    // The export can fail, so the clip is listed only when its file is really there.
    if (written.existsAsFile())
        clipboard.addClip (written);
}

// Inserts the clip row last clicked after the given position. A missing selection, an unreadable
// file or a clip without effects ends it quietly, before the controller's settings or the chain
// are touched.
void EditorPageComponent::clipDropped (int afterIndex)
{
    if (! saveBeforeClipWork())
        return;
    const auto file = clipboard.getStore().fileOf (clipboard.getClickedRow());
    if (clipboard.getSelectedClipFileName().isEmpty() || file == juce::File())
        return;
    ClipData clip;
    if (! sw.readClipFile (file, clip) || clip.effectIds.empty())
        return;
    // Setting 15 is switched off around the insertion when it was on and the controller is
    // embedded. Remembering that it was switched here ensures that a setting the user had off is
    // not turned on afterwards.
    const bool switchedOff = sw.getGlobalSetting15() && sw.isEmbedded();
    if (switchedOff)
        sw.SetGlobalParam (15, 0);
    sw.insertClip (clip, (unsigned) (uint8_t) afterIndex);
    if (switchedOff)
    {
        // The controller outlives the page: the setting comes back even when the page is gone.
        auto* controller = &sw;
        juce::Timer::callAfterDelay (options.settingRestoreDelayMs, [controller] { controller->SetGlobalParam (15, 1); });
    }
}

//==============================================================================
void EditorPageComponent::clearPedalTiles()
{
    for (auto* tile : pedalTiles)
    {
        tile->removeChangeListener (this);
        delete tile;
    }
    pedalTiles.clear();
}

// Adds one tile and advances the counter. Kind 0 is a whole unit, 1 and 2 are the two halves of a
// unit that spans two slots. A single, a double and another single unit thus get the tile indexes
// 0, 1 and 2, and 3.
void EditorPageComponent::addPedalTile (DevicePatch& patch, int unit, int& counter, int kind, int highlightedIndex)
{
    auto* tile = new EffectPedalComponent (sw, &patch, unit, counter, kind);
    tile->addChangeListener (this);
    if (counter == highlightedIndex)
    {
        tile->highlighted = true;
        tile->repaint();
    }
    ++counter;
    pedalTiles.push_back (tile);
    tileHolder.addAndMakeVisible (tile);
}

// Rebuilds the chain overview, the tiles and the header texts from the selected patch. Existing
// tiles are deleted, so a caller must not use a tile pointer after this.
void EditorPageComponent::updateFromPatch()
{
    cancelEditMode();
    const int row = patchList.getSelectedRow();
    // The highlight belongs to a tile that is about to be deleted, so its index is kept and the
    // new tile at that place is highlighted instead. This keeps the mark while the effect picker
    // is open over a rebuild.
    int highlightedIndex = -1;
    for (size_t i = 0; i < pedalTiles.size(); ++i)
        if (pedalTiles[i]->highlighted)
            highlightedIndex = (int) i;
    chainOverview.clearUnits();
    clearPedalTiles();

    EditorPatchSnapshot snapshot;
    // A disconnected device has no tiles, whatever the list still holds or a late change says.
    if (sw.getState() == DeviceState::Disconnected || ! snapshot.read (sw, row))
    {
        patchNumberLabel.setText ({}, juce::dontSendNotification);
        patchNameLabel.setText ("---", juce::dontSendNotification);
        levelSlider.setValue (0.0, juce::dontSendNotification);
        processorLabel.setText (TRANS ("Processor") + " 0%", juce::dontSendNotification);
        dspLoad = 0.0f;
    }
    else
    {
        int counter = 0;
        for (const auto& unit : snapshot.units)
        {
            juce::Image picture;
            uint8_t empty = 0;
            // A unit with effect id 0 is shown as empty, with the special picture when it is
            // marked. For other units a missing effect or icon leaves the picture blank, but the
            // unit and its tile are still added.
            if (unit.effectId != 0)
            {
                if (auto image = unit.effect != nullptr ? unit.effect->icon.getImage() : nullptr)
                    picture = *image;
            }
            else
            {
                empty = 1;
                if (unit.marked)
                {
                    // Loaded on first use and kept, so later rebuilds need not look it up again.
                    if (! irPicture.isValid())
                        irPicture = Pictures::get ("editorIrUnit");
                    picture = irPicture;
                }
            }
            chainOverview.addUnit (unit.unit + 1, picture, unit.spansTwoSlots, unit.excluded, unit.showExt, empty, -1);
            if (unit.spansTwoSlots)
            {
                addPedalTile (snapshot.patch, unit.unit, counter, 1, highlightedIndex);
                addPedalTile (snapshot.patch, unit.unit, counter, 2, highlightedIndex);
            }
            else
            {
                addPedalTile (snapshot.patch, unit.unit, counter, 0, highlightedIndex);
            }
        }
        dspLoad = EditorPatchSnapshot::loadFraction (snapshot.loadSum, sw.getDspCapacity());
        clipboard.setCurrentPatchLoad (dspLoad);
        // Adding 0.5 before the cast rounds to the nearest percent: a load of 0.456 gives 46.1 and
        // shows as 46%.
        processorLabel.setText (TRANS ("Processor") + " " + juce::String ((int) (dspLoad * 100 + 0.5f)) + "%",
                                juce::dontSendNotification);
        patchNumberLabel.setText (juce::String::fromUTF8 (sw.patchNumberLabel (row).c_str()), juce::dontSendNotification);
        patchNameLabel.setText (juce::String::fromUTF8 (snapshot.patch.name.c_str()), juce::dontSendNotification);
        // Word 7 of the patch holds the level. It is set without notification, since
        // sliderValueChanged would otherwise send the value straight back to the device.
        levelSlider.setValue ((double) snapshot.patch.patchWords[7], juce::dontSendNotification);
        showBpm (sw.getTempo());
    }
    updateSaveButton();
    tileHolder.repaint();
    repaint();
    // New tiles have no bounds until the layout runs, so this has to come after they are all
    // added.
    resized();
}

// Updates the existing tiles without replacing them, which suits changed values. When units are
// added, removed or moved, updateFromPatch is needed instead.
void EditorPageComponent::refreshTiles()
{
    // An echo changes one or two tiles: the others keep their picture (the tempo moves the knobs
    // of every tempo parameter, so a new tempo updates them all).
    const auto tempo = sw.getTempo();
    // Compared before shownTempo is overwritten on the next line; the other way round, a new tempo
    // would go unnoticed.
    const bool tempoChanged = tempo != shownTempo;
    shownTempo = tempo;
    for (auto* tile : pedalTiles)
    {
        // A copy taken before the refresh, so there is something to compare the new information
        // with.
        const auto before = tile->getInfo();
        tile->refreshEffectInfo();
        if (tempoChanged || ! sameTileInfo (before, tile->getInfo()))
            tile->updateKnobs();
    }
}

//==============================================================================
juce::String EditorPageComponent::bpmSuffix() const
{
    return " " + TRANS ("BPM");
}

// The text is set without notification, so showing a tempo does not run labelTextChanged and send
// it again.
void EditorPageComponent::showBpm (int bpm)
{
    bpmLabel.setText (juce::String (bpm) + bpmSuffix(), juce::dontSendNotification);
}

void EditorPageComponent::onTap (juce::int64 nowMs)
{
    // Zero means that this tap gave no tempo, and then neither the label nor the device changes.
    const int bpm = tapTempo.tap (nowMs);
    if (bpm == 0)
        return;
    showBpm (bpm);
    sw.SetGlobalParam (2, (unsigned) bpm);
}

// Prepares the text editor when a label is double-clicked. The BPM suffix is removed so that "120
// BPM" is edited as "120"; its length is taken from bpmSuffix because the translated text can be
// longer or shorter.
void EditorPageComponent::editorShown (juce::Label* label, juce::TextEditor& editor)
{
    if (label == &bpmLabel)
    {
        const auto text = editor.getText();
        if (text.endsWith (bpmSuffix()))
            editor.setText (text.dropLastCharacters (bpmSuffix().length()), false);
    }
    else if (label == &patchNameLabel)
    {
        // The true hands the filter to the editor, which deletes it.
        editor.setInputFilter (new SWCharacterRestrictionFilter (SWCharacterRestrictionFilter::nameCharacters, 10, false),
                               true);
    }
}

// Runs for text the user has typed, as the page's own updates of these labels send no
// notification.
void EditorPageComponent::labelTextChanged (juce::Label* label)
{
    if (label == &bpmLabel)
    {
        const double x = TapTempo::parseTyped (bpmLabel.getText());
        // A negative result means the text was not accepted, and the label goes back to the
        // controller's tempo.
        if (x < 0.0)
        {
            showBpm (sw.getTempo());
            return;
        }
        showBpm (juce::roundToInt (x));
        sw.SetGlobalParam (2, (unsigned) x);
    }
    else if (label == &patchNameLabel)
    {
        // The row is checked again under the lock because the list can change while the name is
        // being typed. The name is stored in the list itself, and a copy is taken so that the
        // write happens after the lock is released.
        const int row = patchList.getSelectedRow();
        DevicePatch patch;
        {
            std::lock_guard<std::recursive_mutex> lock (sw.getDataLock());
            auto& list = sw.getPatchList();
            if (row < 0 || row >= (int) list.size())
                return;
            list[(size_t) row].name = patchNameLabel.getText().toStdString();
            patch = list[(size_t) row];
        }
        try
        {
            sw.WritePatch (&patch, true, true, false, true);
        }
        catch (const std::exception&)
        {
            // The queue reports its own failures; the name stays as typed.
        }
    }
}

// Sends the level while the knob is turned. Values that come from the device are set without
// notification, so they do not pass through here.
void EditorPageComponent::sliderValueChanged (juce::Slider* slider)
{
    if (slider == &levelSlider)
        sw.patchChange (0, (int) levelSlider.getValue());
}

// Sends the value once more at the end of the drag, so the last request carries the position where
// the knob was released.
void EditorPageComponent::sliderDragEnded (juce::Slider* slider)
{
    if (slider == &levelSlider)
        sw.patchChange (0, (int) levelSlider.getValue());
}

//==============================================================================
void EditorPageComponent::updateSaveButton()
{
    // Without a connection the patch counts as unedited. The timer calls this twice a second, so
    // it returns early when nothing changed and the pictures are not looked up each time.
    const bool edited = sw.isConnected() && sw.isCurrentPatchEdited();
    if (edited == shownEditedState)
        return;
    shownEditedState = edited;
    saveButton.setColour (SWImageButton::captionColourId, edited ? captionEdited : captionNormal);
    const auto disabled = Pictures::get ("editorSaveDisabled");
    // With unsaved edits the button's resting picture is its pressed one, which together with the
    // caption colour marks that there is something to save.
    saveButton.setImages (Pictures::get (edited ? "editorSaveDown" : "editorSave"), Pictures::get ("editorSaveOver"),
                          disabled, disabled);
    saveButton.repaint();
}

void EditorPageComponent::timerCallback()
{
    updateSaveButton();
}

void EditorPageComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &patchList)
    {
        updateSaveButton();
        return;
    }
    for (size_t i = 0; i < pedalTiles.size(); ++i)
        if (pedalTiles[i] == source)
        {
            // The loop must end after this call: the picker can run a modal loop in which the
            // tiles are rebuilt, and the vector may then hold other tiles.
            openEffectPicker ((int) i);
            return;
        }
}

// Opens the effect picker for tile i and highlights that tile meanwhile. The highlight is more
// than decoration: editingPatchChanged uses it to find the slot being edited and closes the picker
// when that slot is gone.
void EditorPageComponent::openEffectPicker (int i)
{
    if (i < 0 || i >= (int) pedalTiles.size())
        return;
    auto* tile = pedalTiles[(size_t) i];
    tile->highlighted = true;
    tile->repaint();
    auto* picker = new EffectPickerComponent (sw, (int) tile->getInfo().effectId, i);
    picker->setSize (409, 233);
    if (options.runPicker)
    {
        // The callback receives the raw pointer and takes over the picker, which is not deleted
        // here.
        options.runPicker (picker);
    }
    else
    {
        juce::DialogWindow::LaunchOptions launch;
        launch.dialogTitle = TRANS ("Effect Type List");
        launch.dialogBackgroundColour = juce::Colour (41, 47, 57);
        // The dialog owns the picker and deletes it with the window.
        launch.content.setOwned (picker);
        launch.useNativeTitleBar = false;
        launch.resizable = false;
        launch.escapeKeyTriggersCloseButton = true;
#if JUCE_MODAL_LOOPS_PERMITTED
        if (auto* window = launch.create())
        {
            window->setTitleBarHeight (24);
            // Messages are still handled while this waits, so device notifications can delete and
            // rebuild the tiles. The pointer in tile must not be used after it.
            window->runModalLoop();
            delete window;
        }
#else
        launch.launchAsync();
#endif
    }
    // The tiles may have been rebuilt meanwhile: only the index is still meaningful.
    if (i < (int) pedalTiles.size())
    {
        pedalTiles[(size_t) i]->highlighted = false;
        pedalTiles[(size_t) i]->repaint();
    }
}

//==============================================================================
void EditorPageComponent::showTuner (bool on)
{
    if (on)
    {
        // This also switches the tuner button off, which is why the button is lit again further
        // down and not before.
        resetEditModes();
        chainOverview.setVisible (false);
        if (sw.usesColorTuner())
            tuner = std::make_unique<ColorTunerComponent> (sw);
        else
            tuner = std::make_unique<BWTunerComponent> (sw);
        tuner->setComponentID ("tuner");
        // No layout pass follows, so the new component gets its bounds here.
        tuner->setBounds (chainOverview.getBounds().reduced (9, 2));
        addAndMakeVisible (*tuner);
        tunerButton.setToggleState (true, juce::dontSendNotification);
    }
    else
    {
        tuner.reset();
        // The overview comes back only with a connected device; this path also runs after a
        // disconnection, when the page shows just the status message.
        chainOverview.setVisible (sw.getState() == DeviceState::Connected);
        tunerButton.setToggleState (false, juce::dontSendNotification);
    }
    repaint();
}

// Offers the clicked clip to a drag that leaves the window. The receiver gets a copy in the
// clipboard's Temp folder and may move it, so the clip in the store stays where it is. Returning
// false means there is no file to offer.
bool EditorPageComponent::shouldDropFilesWhenDraggedExternally (const juce::DragAndDropTarget::SourceDetails&,
                                                                juce::StringArray& files, bool& canMoveFiles)
{
    const auto source = clipboard.getStore().fileOf (clipboard.getClickedRow());
    if (clipboard.getSelectedClipFileName().isEmpty() || source == juce::File() || ! source.existsAsFile())
        return false;
    const auto temp = clipboard.getStore().getFolder().getChildFile ("Temp");
    if (! temp.createDirectory())
        return false;
    // The clip's name becomes the file name once illegal characters are removed. If nothing usable
    // is left, or just dots, "Clip" is used.
    auto name = juce::File::createLegalFileName (clipboard.getSelectedClipName()).trim();
    if (name.isEmpty() || name == "." || name == "..")
        name = "Clip";
    // A free name is picked, so a copy from an earlier drag is not overwritten: if "Riff.vpcd"
    // exists, the next one is "Riff2.vpcd".
    const auto copy = temp.getNonexistentChildFile (name, ".vpcd", false);
    // The drag is refused when the chosen file would not lie directly in Temp or the copy fails,
    // so no incomplete file is offered.
    if (copy.getParentDirectory() != temp || CheckedFileWriter::copyFile (source, copy).failed())
        return false;
    files.add (copy.getFullPathName());
    canMoveFiles = true;
    return true;
}

//==============================================================================
void EditorPageComponent::applyDeviceState()
{
    const bool connected = sw.getState() == DeviceState::Connected;
    for (juce::Component* child : std::initializer_list<juce::Component*> {
             &patchList, &clipboard, resizerBar.get(), &addButton, &deleteButton, &clipButton, &saveButton,
             &tapButton, &tunerButton, &wideTilesButton, &tileHolder, &tileViewport, &bpmLabel, &patchNumberLabel,
             &patchNameLabel, &processorLabel, &levelSlider })
        child->setVisible (connected);
    chainOverview.setVisible (connected && tuner == nullptr);
}

void EditorPageComponent::deviceStateChanged()
{
    onMessageThread ([] (EditorPageComponent& page) {
        // The state is read when the work runs, so after several quick changes each queued call
        // acts on the newest state.
        const auto state = page.sw.getState();
        if (state == DeviceState::Disconnected)
        {
            // The tuner is removed before applyDeviceState runs, since that tests tuner to decide
            // whether the overview may show.
            page.showTuner (false);
            page.updateFromPatch();
        }
        else if (state == DeviceState::Loading)
        {
            page.repaint();
        }
        else if (state == DeviceState::Connected)
        {
            page.updateFromPatch();
        }
        page.applyDeviceState();
        page.repaint();
    });
}

void EditorPageComponent::editingPatchChanged()
{
    onMessageThread ([] (EditorPageComponent& page) {
        // A highlighted tile means that the picker is open for it. Its index is used as a slot
        // number, which fits because a unit over two slots has two tiles.
        int highlighted = -1;
        for (size_t i = 0; i < page.pedalTiles.size(); ++i)
            if (page.pedalTiles[i]->highlighted)
                highlighted = (int) i;
        if (highlighted >= 0)
        {
            bool gone = false;
            {
                std::lock_guard<std::recursive_mutex> lock (page.sw.getDataLock());
                if (const auto* editing = page.sw.getEditingPatch())
                    gone = editing->isContinuationSlot ((unsigned) highlighted)
                           || (uint32_t) highlighted >= editing->slotCount;
            }
            if (gone)
                juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        }
        // A clip range being chosen refers to the old chain, so clip mode is ended at once. The
        // other modes are left to updateFromPatch.
        if (page.chainOverview.getMode() == EffectOverviewComponent::clipMode)
            page.resetEditModes();
        page.updateFromPatch();
    });
}

// The patch argument is not used; the tiles fetch their information again when the work runs.
void EditorPageComponent::effectDisplayChanged (DevicePatch*)
{
    onMessageThread ([] (EditorPageComponent& page) { page.refreshTiles(); });
}

// Maps the device's event codes to the smallest update that covers each. Code 9 goes directly to
// the patch list and leaves the tiles alone; the others are queued, and they end clip mode before
// their own work.
void EditorPageComponent::deviceEvent (int code)
{
    if (code == 9)
    {
        patchList.patchListChanged();
        return;
    }
    onMessageThread ([code] (EditorPageComponent& page) {
        if (page.chainOverview.getMode() == EffectOverviewComponent::clipMode)
            page.resetEditModes();
        auto& controller = page.sw;
        // Tested when the work runs, as the patch may have gone since the event. The lock is held
        // just for the test, not during the refresh that follows.
        const auto hasPatch = [&controller] {
            std::lock_guard<std::recursive_mutex> lock (controller.getDataLock());
            return controller.getEditingPatch() != nullptr;
        };
        switch (code)
        {
            case 1:
                // Knobs still held by the user are released before the refresh.
                for (auto* tile : page.pedalTiles)
                    tile->releaseKnobs();
                if (hasPatch())
                    page.refreshTiles();
                break;
            case 3:
            case 16:
                if (hasPatch())
                    page.refreshTiles();
                break;
            case 2:
            {
                std::lock_guard<std::recursive_mutex> lock (controller.getDataLock());
                if (const auto* editing = controller.getEditingPatch())
                    page.levelSlider.setValue ((double) editing->patchWords[7], juce::dontSendNotification);
                break;
            }
            case 4:
                if (hasPatch())
                    page.refreshTiles();
                page.showBpm (controller.getTempo());
                break;
            case 6:
            case 11:
                // Open dialogs belong to the old patch and are told to close first.
                // editingPatchChanged queues its work again, so the rebuild happens in a later
                // message.
                juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
                page.editingPatchChanged();
                break;
            case 7:
                juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
                page.patchList.selectEditingPatchRowAsync (false);
                break;
            case 8:
            {
                std::lock_guard<std::recursive_mutex> lock (controller.getDataLock());
                if (const auto* editing = controller.getEditingPatch())
                    page.patchNameLabel.setText (juce::String::fromUTF8 (editing->name.c_str()), juce::dontSendNotification);
                break;
            }
            default:
                break;
        }
    });
}

// Refreshes the name shown in the header. The row can be -1 or past the end of a list that has
// just shrunk, and the lock is held until the label has its text because the name is read straight
// from the list.
void EditorPageComponent::patchListChanged()
{
    onMessageThread ([] (EditorPageComponent& page) {
        const int row = page.patchList.getSelectedRow();
        std::lock_guard<std::recursive_mutex> lock (page.sw.getDataLock());
        const auto& list = page.sw.getPatchList();
        if (row >= 0 && row < (int) list.size())
            page.patchNameLabel.setText (juce::String::fromUTF8 (list[(size_t) row].name.c_str()), juce::dontSendNotification);
    });
}

void EditorPageComponent::hardwareModeEvent (int code)
{
    // Code 2 opens the tuner and 3 closes it; other codes are ignored. This is where a request
    // made with switchTuner becomes visible on the page.
    if (code == 2 || code == 3)
        onMessageThread ([code] (EditorPageComponent& page) { page.showTuner (code == 2); });
}
