/*
 * Checks the editor page from its parts up to the whole: tap tempo, tile layout and load
 * arithmetic are tested as plain functions and objects, then the assembled page is driven over a
 * simulated device. The page tests call its handlers directly, run the message loop until posted
 * work or the device's answer arrives, and compare the widgets with the changes the device
 * received. SetUp in the rig has already selected row 0 and filled the page, so each test starts
 * from a shown patch. Subclasses of the rig vary the patch words or the kind of device.
 */
#include "EditorPageRig.h"

#include "pages/editor/page/EditorPageLayout.h"
#include "pages/editor/page/EditorPatchSnapshot.h"
#include "pages/editor/page/TapTempo.h"

using strumwell::test::EditorPageRig;
using strumwell::test::runMessageLoopUntil;
using strumwell::test::sentChanges;
using strumwell::test::TileEffects;

TEST (TapTempo, EachPairOfTapsSetsTheTempoAndEveryTapBecomesTheReference)
{
    struct Step
    {
        juce::int64 gapMs;
        int bpm;
    };
    // The first tap only records its time; 200 ms (300 BPM) and 2000 ms (30 BPM) give nothing.
    const std::vector<Step> steps { { 0, 0 }, { 500, 120 }, { 200, 0 }, { 500, 120 }, { 2000, 0 }, { 250, 240 }, { 1500, 40 } };
    // One object takes all the steps, so a rejected tap has to move the reference too. The 500 ms
    // step after the rejected 200 ms gives 60000 / 500 = 120; measured from the tap before that,
    // the gap would be 700 ms and the tempo about 85.
    TapTempo tempo;
    juce::int64 now = 100000;
    for (const auto& step : steps)
    {
        now += step.gapMs;
        EXPECT_EQ (tempo.tap (now), step.bpm) << "after a gap of " << step.gapMs;
        EXPECT_EQ (tempo.getLastTapTime(), now);
    }
}

TEST (TapTempo, ATypedTempoCountsOnlyWithinItsRange)
{
    // Both ends of the range, 40 and 250, are accepted and a fraction is kept. Text that is no
    // number, empty text and values outside the range give -1.
    const std::vector<std::pair<const char*, double>> cases { { "99.6", 99.6 }, { "40", 40.0 }, { "250", 250.0 },
                                                              { "300", -1.0 }, { "39.9", -1.0 }, { "abc", -1.0 },
                                                              { "", -1.0 } };
    for (const auto& [text, expected] : cases)
        EXPECT_DOUBLE_EQ (TapTempo::parseTyped (text), expected) << text;
}

TEST (EditorPageLayout, TilesFitThePageOrScrollWhenWide)
{
    struct Case
    {
        int tiles, pageWidth;
        bool wide;
        int holder, slot, tileWidth;
    };
    // The wide holder is the larger of the page width and 244 per tile plus 16: 9 * 244 + 16 =
    // 2212. A slot is the holder divided by the tiles, cut to a whole number and limited to 260,
    // so 2212 / 9 gives 245 and 2400 / 9 stops at 260. A tile is 16 narrower than its slot.
    const std::vector<Case> cases {
        { 9, 1280, true, 2212, 245, 229 },  // wider than the page: scrolls
        { 9, 2400, true, 2400, 260, 244 },  // the page is wider still: slots stop at 260
        { 9, 1280, false, 1280, 142, 126 }, // fitted to the page
        { 3, 1280, false, 1280, 260, 244 }, // never wider than 244
        { 1, 1140, false, 1140, 260, 244 },
    };
    for (const auto& c : cases)
    {
        const int holder = EditorPageLayout::holderWidth (c.tiles, c.pageWidth, c.wide);
        EXPECT_EQ (holder, c.holder) << c.tiles << " tiles on " << c.pageWidth;
        EXPECT_EQ (EditorPageLayout::slotWidth (c.tiles, holder), c.slot);
        const auto first = EditorPageLayout::tileBounds (0, c.tiles, holder);
        const auto last = EditorPageLayout::tileBounds (c.tiles - 1, c.tiles, holder);
        EXPECT_EQ (first.getWidth(), c.tileWidth);
        EXPECT_EQ (first.getHeight(), (int) (c.tileWidth * 1.1));
        // The row of slots is centred and each tile sits 8 inside its slot. In the first case 2212
        // - 9 * 245 leaves 7, so the first tile starts at 3.5 + 8, cut to 11.
        EXPECT_EQ (first.getX(), (int) ((holder - c.tiles * c.slot) * 0.5 + 8));
        EXPECT_EQ (last.getX() - first.getX(), (c.tiles - 1) * c.slot);
        EXPECT_LE (last.getRight(), holder);
    }
    // Without tiles there is nothing to divide the width by, so the slot is 0 and the bounds are
    // empty.
    EXPECT_EQ (EditorPageLayout::slotWidth (0, 1280), 0);
    EXPECT_TRUE (EditorPageLayout::tileBounds (0, 0, 1280).isEmpty());
}

TEST (EditorPatchSnapshot, AnUnknownCapacityGivesNoLoad)
{
    // A capacity of 0 must not be divided by; the result is exactly 0, hence the exact comparison.
    EXPECT_EQ (EditorPatchSnapshot::loadFraction (300.0f, 0), 0.0f);
    EXPECT_FLOAT_EQ (EditorPatchSnapshot::loadFraction (300.0f, 600), 0.5f);
}

//==============================================================================
TEST_F (EditorPageRig, ATwoSlotUnitGivesTwoTilesButOneStripUnit)
{
    const auto& tiles = page->getPedalTiles();
    ASSERT_EQ (tiles.size(), 7u);
    // The first unit fills two slots, so its tiles have kinds 1 and 2 and share unit index 0. From
    // there on the unit index runs one behind the tile index.
    const std::vector<int> kinds { 1, 2, 0, 0, 0, 0, 0 }, units { 0, 0, 1, 2, 3, 4, 5 };
    for (size_t i = 0; i < tiles.size(); ++i)
    {
        EXPECT_EQ (tiles[i]->getTileKind(), kinds[i]) << i;
        EXPECT_EQ (tiles[i]->getUnitIndex(), units[i]) << i;
        EXPECT_EQ (tiles[i]->getSlot(), (int) i) << "the tile counter numbers the tiles";
        EXPECT_EQ (tiles[i]->getParentComponent(), &page->getTileHolder());
    }
    const auto& strip = page->getChainOverview().getUnits();
    // Seven tiles but six units, since the strip shows the two-slot unit once. Its ids count from
    // 1, while the tiles' unit indexes count from 0.
    ASSERT_EQ (strip.size(), 6u);
    EXPECT_EQ (strip[0].slots(), 2);
    for (size_t u = 0; u < strip.size(); ++u)
        EXPECT_EQ (strip[u].id, (int) u + 1);
    EXPECT_EQ (tiles[2]->getInfo().name, "Chorus");
}

TEST_F (EditorPageRig, TheHeaderShowsThePatchItsLevelTempoAndLoad)
{
    EXPECT_EQ (page->getPatchNameLabel().getText(), "Tiles");
    EXPECT_EQ (page->getPatchNumberLabel().getText(), juce::String (rig.sw().patchNumberLabel (0)));
    EXPECT_EQ (page->getLevelSlider().getValue(), 64.0) << "common word 7";
    EXPECT_EQ (page->getBpmLabel().getText(), juce::String (rig.sw().getTempo()) + " BPM");
    const auto capacity = rig.sw().getDspCapacity();
    // The load below is divided by this value, so a missing capacity stops the test here.
    ASSERT_GT (capacity, 0);
    int counted = 0;
    for (const auto& unit : page->getChainOverview().getUnits())
        counted += unit.isCompact() ? 0 : 1;
    // Each unit that is not compact costs 100 here. The result is a fraction, which the label
    // shows as a rounded percentage: 0.256 would read 26%.
    const float load = 100.0f * (float) counted / (float) capacity;
    EXPECT_FLOAT_EQ (page->getDspLoad(), load);
    EXPECT_EQ (page->getProcessorLabel().getText(), "Processor " + juce::String ((int) (load * 100 + 0.5f)) + "%");
    EXPECT_FLOAT_EQ (page->getClipboard().getCurrentPatchLoad(), load);
    // The casts give the list one element type, as the widgets are of different classes.
    for (auto* child : { (juce::Component*) &page->getPatchList(), (juce::Component*) &page->getChainOverview(),
                         (juce::Component*) &page->getTileViewport(), (juce::Component*) &page->getSaveButton() })
        EXPECT_TRUE (child->isVisible()) << child->getComponentID();
}

TEST_F (EditorPageRig, ARowOutsideThePatchListShowsAnEmptyPage)
{
    page->clearPatchSelection();
    // The row change is awaited before the page is filled again, or updateFromPatch could still
    // find row 0 selected.
    ASSERT_TRUE (runMessageLoopUntil ([this] { return page->getPatchList().getSelectedRow() < 0; }));
    page->updateFromPatch();
    EXPECT_TRUE (page->getPedalTiles().empty());
    EXPECT_TRUE (page->getChainOverview().getUnits().empty());
    EXPECT_EQ (page->getPatchNameLabel().getText(), "---");
    EXPECT_EQ (page->getPatchNumberLabel().getText(), "");
    EXPECT_EQ (page->getProcessorLabel().getText(), "Processor 0%");
    EXPECT_EQ (page->getLevelSlider().getValue(), 0.0);
}

// Word 0 marks slot 6 as beyond the processor, word 2 slot 5 as missing.
class MaskedEditorPage : public EditorPageRig
{
protected:
    // Bit n stands for slot n. The first unit takes slots 0 and 1, so slot 5 belongs to the fifth
    // unit and slot 6 to the sixth.
    std::vector<uint32_t> patchWords() const override { return { 1u << 6, 0, 1u << 5, 0, 0, 1, 8, 64 }; }
};

TEST_F (MaskedEditorPage, MaskedUnitsAddNoLoadAndAreCompact)
{
    const auto& strip = page->getChainOverview().getUnits();
    ASSERT_EQ (strip.size(), 6u);
    const std::vector<bool> compact { false, false, false, false, true, true }; // units at slots 5 and 6
    for (size_t u = 0; u < strip.size(); ++u)
        EXPECT_EQ (strip[u].isCompact(), compact[u]) << u;
    // Four of the six units still count, at 100 each.
    EXPECT_FLOAT_EQ (page->getDspLoad(), 400.0f / (float) rig.sw().getDspCapacity());
}

TEST_F (EditorPageRig, TappingAndTypingSendOnlyTemposWithinRange)
{
    juce::int64 now = 50000;
    // The first tap only sets the reference; 2000 ms would be 30 BPM and 200 ms would be 300, both
    // out of range. The 600 ms tap that follows is measured from the last rejected one and gives
    // 100.
    for (juce::int64 gap : { 0, 2000, 200 })
        page->onTap (now += gap);
    EXPECT_EQ (sentChanges (rig.device()).size(), 0u);
    page->onTap (now += 600);
    EXPECT_EQ (page->getBpmLabel().getText(), "100 BPM");
    ASSERT_TRUE (runMessageLoopUntil ([this] { return sentWithValue (2, 100) == 1; }));
    EXPECT_EQ (rig.sw().getTempo(), 100);

    // Shown rounded, sent cut: the device's echo then corrects the label.
    page->getBpmLabel().setText ("99.6", juce::sendNotificationSync);
    EXPECT_EQ (page->getBpmLabel().getText(), "100 BPM");
    ASSERT_TRUE (runMessageLoopUntil ([this] { return sentWithValue (2, 99) == 1; }));
    ASSERT_TRUE (runMessageLoopUntil ([this] { return page->getBpmLabel().getText() == "99 BPM"; }));

    // Counted after the echo has settled, so the refused entries can be compared with an unchanged
    // number of sent changes.
    const auto before = sentChanges (rig.device()).size();
    for (const char* typed : { "300", "abc" })
    {
        page->getBpmLabel().setText (typed, juce::sendNotificationSync);
        EXPECT_EQ (page->getBpmLabel().getText(), "99 BPM") << typed;
    }
    pump (100);
    EXPECT_EQ (sentChanges (rig.device()).size(), before);
}

TEST_F (EditorPageRig, TheBpmEditorHoldsTheNumberAloneAndTheNameEditorTenNameCharacters)
{
    juce::TextEditor editor;
    editor.setText ("120 BPM", false);
    // The handler gets an editor made by the test, so its effect on the text can be checked
    // without opening the label for editing.
    page->editorShown (&page->getBpmLabel(), editor);
    EXPECT_EQ (editor.getText(), "120");
    editor.setText ("120 BP", false);
    page->editorShown (&page->getBpmLabel(), editor);
    EXPECT_EQ (editor.getText(), "120 BP") << "only the whole suffix goes";

    juce::TextEditor name;
    page->editorShown (&page->getPatchNameLabel(), name);
    // Inserted at the caret because this way of adding text passes the editor's input filter,
    // which setText does not. The forbidden characters go before the text is cut to ten: cutting
    // first would leave only Abcde12.
    name.insertTextAtCaret ("Ab/c*d:e12345678");
    EXPECT_EQ (name.getText(), "Abcde12345");
}

TEST_F (EditorPageRig, ModeButtonsExcludeEachOtherAndADeviceEventEndsTheClipMode)
{
    auto& strip = page->getChainOverview();
    // The handler is called without a real click, so the toggle states checked below come from the
    // page and not from the button itself.
    page->buttonClicked (&page->getAddButton());
    EXPECT_EQ (strip.getMode(), EffectOverviewComponent::addMode);
    page->buttonClicked (&page->getDeleteButton());
    EXPECT_EQ (strip.getMode(), EffectOverviewComponent::deleteMode);
    EXPECT_FALSE (page->getAddButton().getToggleState());
    page->buttonClicked (&page->getDeleteButton());
    EXPECT_EQ (strip.getMode(), EffectOverviewComponent::normalMode);

    page->buttonClicked (&page->getClipButton());
    EXPECT_EQ (strip.getMode(), EffectOverviewComponent::clipMode);
    EXPECT_TRUE (page->getClipButton().getToggleState());
    page->deviceEvent (5);
    // The event takes effect through the message loop, so the mode is awaited and not read right
    // after the call.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return strip.getMode() == EffectOverviewComponent::normalMode; }));
    EXPECT_FALSE (page->getClipButton().getToggleState());
    EXPECT_EQ (questions, 0) << "nothing edited: no question";
}

TEST_F (EditorPageRig, TheTunerReplacesTheStripUntilTheDeviceLeavesIt)
{
    // Add mode is on first so that the tuner's arrival can be seen to end it.
    page->buttonClicked (&page->getAddButton());
    page->hardwareModeEvent (2);
    ASSERT_TRUE (runMessageLoopUntil ([this] { return page->getTuner() != nullptr; }));
    EXPECT_FALSE (page->getChainOverview().isVisible());
    EXPECT_TRUE (page->getTunerButton().getToggleState());
    EXPECT_FALSE (page->getAddButton().getToggleState());
    EXPECT_EQ (page->getTuner()->getBounds(), page->getChainOverview().getBounds().reduced (9, 2));

    // While the tuner shows, the wide-tiles toggle still lays the tiles out.
    page->getWideTilesButton().setToggleState (true, juce::dontSendNotification);
    page->buttonClicked (&page->getWideTilesButton());
    // Seven wide tiles need 7 * 244 + 16 = 1724, more than the page's 1280, so the holder becomes
    // wider than the page.
    EXPECT_EQ (page->getTileHolder().getWidth(), juce::jmax (7 * 244 + 16, page->getWidth()));

    page->hardwareModeEvent (3);
    ASSERT_TRUE (runMessageLoopUntil ([this] { return page->getTuner() == nullptr; }));
    EXPECT_TRUE (page->getChainOverview().isVisible());
    EXPECT_FALSE (page->getTunerButton().getToggleState());
}

TEST_F (EditorPageRig, AClipIsMadeFromARangeAndNamedAfterItsRow)
{
    page->clipRangeSelected (1, 3);
    ASSERT_EQ (page->getClipboard().getNumRows(), 1);
    const auto files = clipFolder.findChildFiles (juce::File::findFiles, false, "*.vpcd");
    ASSERT_EQ (files.size(), 1);
    // Only the start is compared, because the file name goes on after the underscore while the row
    // shows plain Clip 1.
    EXPECT_TRUE (files[0].getFileName().startsWith ("Clip 1_")) << files[0].getFileName();
    EXPECT_EQ (page->getClipboard().getSelectedClipName(), "Clip 1");
    page->clipRangeSelected (2, 3);
    EXPECT_EQ (page->getClipboard().getNumRows(), 2);
    EXPECT_EQ (clipFolder.findChildFiles (juce::File::findFiles, false, "*.vpcd").size(), 2);
}

TEST_F (EditorPageRig, ADropWithoutAReadableClipSendsNothing)
{
    page->clipDropped (-1); // no clip selected
    page->clipRangeSelected (1, 2);
    ASSERT_EQ (page->getClipboard().getNumRows(), 1);
    // The row stays selected while its file is gone, so the next drop has a clip to look up but
    // nothing to read.
    clipFolder.getChildFile (page->getClipboard().getSelectedClipFileName()).deleteFile();
    // Clears the traffic of loading the patch, so the check below sees only what the next drop
    // sends.
    rig.device().clearReceived();
    page->clipDropped (-1);
    pump (100);
    EXPECT_TRUE (rig.receivedCommands().empty());
}

TEST_F (EditorPageRig, ADraggedOutClipIsACopyInsideTemp)
{
    juce::StringArray files;
    bool canMove = false;
    const juce::DragAndDropTarget::SourceDetails details ("ClipboardItem", &page->getClipboard(), {});
    EXPECT_FALSE (page->shouldDropFilesWhenDraggedExternally (details, files, canMove)) << "no clip selected";

    page->clipRangeSelected (1, 2);
    // Used as a file name as it stands, this would climb two folders up. The copy must still land
    // directly in Temp.
    page->getClipboard().renameClip (ClipboardComponent::nameColumn, 0, "../../x");
    for (int copy = 0; copy < 2; ++copy)
    {
        // Emptied for each round so that the size check counts only the file added by this call.
        files.clear();
        ASSERT_TRUE (page->shouldDropFilesWhenDraggedExternally (details, files, canMove));
        ASSERT_EQ (files.size(), 1);
        const juce::File out (files[0]);
        EXPECT_EQ (out.getParentDirectory(), clipFolder.getChildFile ("Temp"));
        EXPECT_TRUE (out.existsAsFile());
        // The caller may move the file because it is a copy; the clip in the Clipboard folder
        // stays where it is.
        EXPECT_TRUE (canMove);
    }
    EXPECT_EQ (clipFolder.getChildFile ("Temp").findChildFiles (juce::File::findFiles, false).size(), 2)
        << "the second copy does not overwrite the first";
}

TEST_F (EditorPageRig, ThePageIsEmptyWhileTheDeviceIsGone)
{
    rig.sw().setState (DeviceState::Disconnected);
    // The page follows the state change through the message loop, so one widget is awaited and the
    // others are checked after it.
    ASSERT_TRUE (runMessageLoopUntil ([this] { return ! page->getPatchList().isVisible(); }));
    for (auto* child : { (juce::Component*) &page->getChainOverview(), (juce::Component*) &page->getLevelSlider(),
                         (juce::Component*) &page->getTileViewport(), (juce::Component*) &page->getBpmLabel() })
        EXPECT_FALSE (child->isVisible()) << child->getComponentID();
}

class EmbeddedEditorPage : public EditorPageRig
{
protected:
    EmbeddedEditorPage() : EditorPageRig (0, true) {}
    // Called from SetUp, when the object is complete, so this override applies and the device is
    // in its editor before the page is made.
    bool entersEditor() const override { return true; }
};

TEST_F (EmbeddedEditorPage, LeavingAsksNothingAndAClipGoesInWithSavingWithoutAskingPaused)
{
    ASSERT_TRUE (rig.sw().isEmbedded());
    page->getLevelSlider().setValue (40, juce::sendNotificationSync);
    ASSERT_TRUE (runMessageLoopUntil ([this] { return rig.sw().isCurrentPatchEdited(); }));
    // Questions are compared with this count, so one asked during the setup would not matter.
    const int asked = questions;
    page->askBeforeLeaving();
    EXPECT_EQ (questions, asked) << "an embedded device keeps its edits across pages";

    {
        // The device data is shared, so it is changed under its lock. The block ends before the
        // message loop runs again, to let other threads have the data.
        std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
        rig.sw().getDeviceData().autoSave = true;
    }
    page->clipRangeSelected (1, 2);
    ASSERT_EQ (page->getClipboard().getNumRows(), 1);
    rig.device().clearReceived();
    page->clipDropped (-1);
    // Parameter 15 carries the setting for saving without asking, and its 1 comes last. Once it
    // has arrived, the whole sequence can be examined.
    ASSERT_TRUE (runMessageLoopUntil ([this] { return sentWithValue (15, 1) == 1; }, 5000)) << "restored after the pause";
    const auto changes = sentChanges (rig.device());
    // Both start at the number of changes, meaning not seen, and the loop lowers them to the first
    // position of a 0 and of a 1. A 0 at position 0 and a 1 at position 8 give off 0 and on 8; if
    // no 0 was sent, off stays at the end and the comparison fails.
    size_t off = changes.size(), on = changes.size();
    for (size_t i = 0; i < changes.size(); ++i)
        if (changes[i].target() == rig.sw().patchPseudoUnit() && changes[i].param() == 15)
            (changes[i].value() == 0 ? off : on) = std::min (i, changes[i].value() == 0 ? off : on);
    EXPECT_LT (off, on) << "off before the insertion, on after it";
    EXPECT_EQ (questions, asked) << "saving without asking is on";
}

TEST_F (EditorPageRig, ARenameGoesToTheDeviceOnlyWithASelectedRow)
{
    page->getPatchNameLabel().setText ("Renamed", juce::sendNotificationSync);
    {
        // Held only for the comparison and released before the message loop runs below.
        std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
        EXPECT_EQ (juce::String (rig.sw().getPatchList().at (0).name).trimEnd(), "Renamed") << "padded as the device keeps it";
    }
    // Rebuilds the name from the changes sent to the name target, one character from the low seven
    // bits of each, in the order received. The padding follows the name, so the wait below
    // compares only the start.
    const auto nameSent = [this] {
        std::string sent;
        for (const auto& change : sentChanges (rig.device()))
            if (change.target() == rig.sw().nameTarget())
                sent += (char) (change.value() & 0x7F);
        return sent;
    };
    ASSERT_TRUE (runMessageLoopUntil ([&] { return nameSent().rfind ("Renamed", 0) == 0; })) << nameSent();

    rig.device().clearReceived();
    page->clearPatchSelection();
    // The rename must come after the row is really deselected, or it would still apply to row 0.
    ASSERT_TRUE (runMessageLoopUntil ([this] { return page->getPatchList().getSelectedRow() < 0; }));
    page->getPatchNameLabel().setText ("Other", juce::sendNotificationSync);
    // Time for a change to reach the device if one were sent, since an empty list right after the
    // call would prove little.
    pump (200);
    EXPECT_TRUE (sentChanges (rig.device()).empty());
    std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
    EXPECT_EQ (juce::String (rig.sw().getPatchList().at (0).name).trimEnd(), "Renamed") << "padded as the device keeps it";
}
