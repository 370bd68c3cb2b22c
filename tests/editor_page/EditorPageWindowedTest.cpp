/*
 * Drives the editor page in a desktop window against a simulated device and checks both ends of
 * each gesture: what the device's memory holds, and what the page shows afterwards. The tests call
 * the page's own handlers as a click or drag would, then poll with runMessageLoopUntil, because
 * changes travel to the device and back while messages are being handled. EditorPageWindowed
 * brings the page to a settled, unedited state before a test starts. Its two subclasses put their
 * own picker runner into the page's options, so that they can act while the picker is open.
 */
#include "EditorPageRig.h"

#include "ui/dialogs/SavePatchDialogComponent.h"
#include "pages/editor/picker/EffectPickerComponent.h"
#include "sim/patches/EditBufferBlock.h"

using strumwell::test::EditorPageRig;
using strumwell::test::runMessageLoopUntil;
using strumwell::test::TileEffects;

namespace
{
// Serves both the edit buffer and stored slots, which share one layout. The result is a snapshot,
// so a condition that polls has to parse the bytes again on each pass.
EditBufferBlock blockOf (const std::vector<uint8_t>& raw)
{
    EditBufferBlock block;
    block.read (raw);
    return block;
}

// The list has one entry per slot, not per unit: a two-slot unit gives its id and then 1. The
// standard chain is therefore seven entries long for six strip units.
std::vector<uint32_t> slotIdsOf (const EditBufferBlock& block)
{
    std::vector<uint32_t> ids;
    for (unsigned s = 0; s < block.slotCount(); ++s)
        ids.push_back (block.slotId (s));
    return ids;
}
} // namespace

// The page in a window of its own on the simulated device.
class EditorPageWindowed : public EditorPageRig
{
protected:
    void SetUp() override
    {
        EditorPageRig::SetUp();
        rig.sw().EnterEditorPage(); // as the window does when the page is shown
        // The edited flag is read after the load has settled, so the check below judges the
        // finished entry and not a moment in the middle of it.
        ASSERT_TRUE (runMessageLoopUntil ([this] { return rig.sw().isEditingPatchSettled(); }));
        ASSERT_FALSE (rig.sw().isCurrentPatchEdited()) << "entering edits nothing";
        // JUCE reports a component as showing when it sits in a visible window, so the isShowing
        // checks in the tests depend on this step.
        page->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        page->setVisible (true);
        pump (100);
    }

    EditBufferBlock editBuffer() { return blockOf (rig.memory().getEditBuffer()); }

    // The device's chain, and the page's strip and tiles once the page has refreshed to it.
    bool pageShows (const std::vector<uint32_t>& slots)
    {
        // Device and tiles must agree with the expected list in the same pass. The device is
        // compared first, and both are fetched anew each time because the page refreshes while the
        // loop runs. A list that does not come about in time gives false.
        return runMessageLoopUntil ([&] {
            if (slotIdsOf (editBuffer()) != slots)
                return false;
            std::vector<uint32_t> shown;
            // A tile of kind 2 stands for the second half of a two-slot unit. It is counted as 1,
            // the value the device keeps in that slot, so that both lists compare entry by entry.
            for (auto* tile : page->getPedalTiles())
                shown.push_back (tile->getTileKind() == 2 ? 1u : (uint32_t) tile->getInfo().effectId);
            return shown == slots;
        });
    }

    // Edits the patch with the LEVEL knob and waits until the controller sees it edited.
    void editLevel (int value)
    {
        // The synchronous notification runs the slider's listeners before setValue returns, but
        // the device's answer still has to be waited for. Word 7 of the block is the level: 57 on
        // the knob is read back as 57.
        page->getLevelSlider().setValue (value, juce::sendNotificationSync);
        ASSERT_TRUE (runMessageLoopUntil ([&] { return editBuffer().getWord (7) == (uint32_t) value; }));
        ASSERT_TRUE (rig.sw().isCurrentPatchEdited());
    }

    void savePicture (const juce::String& name)
    {
        const juce::File folder (STRUMWELL_PAGES_SCREENSHOT_DIR);
        folder.createDirectory();
        const auto file = folder.getChildFile (name + ".png");
        // JUCE's file stream appends to an existing file, so without this a new picture would
        // follow the bytes of the old one.
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (page->createComponentSnapshot (page->getLocalBounds()), out);
    }
};

TEST_F (EditorPageWindowed, ConnectedThePageShowsTilesStripLabelsAndLoad)
{
    EXPECT_TRUE (pageShows (TileEffects::slots()));
    // The two-slot unit counts once here, although it takes two entries in the slot list checked
    // above.
    EXPECT_EQ (page->getChainOverview().getUnits().size(), 6u);
    EXPECT_TRUE (page->getTileViewport().isShowing());
    EXPECT_TRUE (page->getClipboard().isShowing());
    EXPECT_TRUE (page->getProcessorLabel().getText().startsWith ("Processor "));
    EXPECT_GT (page->getDspLoad(), 0.0f);
    for (auto* tile : page->getPedalTiles())
        EXPECT_FALSE (tile->getBounds().isEmpty());
    savePicture ("editor-page");
}

TEST_F (EditorPageWindowed, AKnobTurnAndTheLevelReachTheEditBuffer)
{
    // Tiles are indexed by slot. Tiles 0 and 1 belong to the two-slot unit, which makes index 2
    // the second unit in the chain.
    auto* chorus = page->getPedalTiles().at (2);
    auto& knob = chorus->getKnob (1);
    chorus->sliderDragStarted (&knob);
    // The change sits between drag start and drag end, as with a real mouse. The knob's 0.5
    // arrives in slot 2 as 50 in field 3; field 1 of a slot is its effect id, as the picker test
    // reads it.
    knob.setValue (0.5, juce::sendNotificationSync);
    chorus->sliderDragEnded (&knob);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return bufferField (2, 3) == 50; }));

    editLevel (57);
    EXPECT_EQ (page->getLevelSlider().getValue(), 57.0);
}

TEST_F (EditorPageWindowed, AUnitDragLeavesTheDevicesChainInTheStripsOrder)
{
    using E = TileEffects;
    auto& strip = page->getChainOverview();
    // Positions are units, and the second is where the unit ends up: taken from 0 and put in at 2,
    // it has two single units before it, and both its slots move together.
    page->unitMoved (&strip, 0, 2); // the two-slot unit right
    EXPECT_TRUE (pageShows ({ E::plain, E::rhythm, E::twoSlot, 1, E::fourth, E::thirtyFirst, E::far }));
    EXPECT_EQ (strip.getUnits().at (2).slots(), 2);
    page->unitMoved (&strip, 2, 0); // and back left
    EXPECT_TRUE (pageShows (E::slots()));
    EXPECT_EQ (strip.getUnits().at (0).slots(), 2);

    // A move the device refuses: the strip returns to the device's order.
    rig.device().answerWithStatus (SimulatedDevice::makerKey ({ 0x64, 0x03 }), 5);
    // The refusal is set up before the move that will meet it. Carried out, this move would put
    // the plain unit behind the fourth one, so the old slot order shows that it did not last.
    page->unitMoved (&strip, 1, 3);
    EXPECT_TRUE (pageShows (E::slots()));
    EXPECT_EQ (strip.getUnits().at (1).id, 2);
}

TEST_F (EditorPageWindowed, AddAtTheLeftEdgeAndDeleteOfUnitTwo)
{
    using E = TileEffects;
    page->buttonClicked (&page->getAddButton());
    page->itemClicked (0);
    EXPECT_FALSE (page->getAddButton().getToggleState());
    // An added unit starts as an empty slot with id 0. The test stops here on failure because the
    // delete below counts units in this new chain.
    ASSERT_TRUE (pageShows ({ 0, E::twoSlot, 1, E::plain, E::rhythm, E::fourth, E::thirtyFirst, E::far }));

    page->buttonClicked (&page->getDeleteButton());
    page->itemClicked (2); // the second strip unit: the two-slot one
    EXPECT_EQ (page->getChainOverview().getMode(), EffectOverviewComponent::normalMode);
    // Deleting one strip unit removes both of its slots, so eight entries become six.
    EXPECT_TRUE (pageShows ({ 0, E::plain, E::rhythm, E::fourth, E::thirtyFirst, E::far }));
}

TEST_F (EditorPageWindowed, AClipMadeOnThePageAndDroppedAtTheLeftEndGoesInFirst)
{
    using E = TileEffects;
    page->buttonClicked (&page->getClipButton());
    // The range is in units and its end is exclusive: 1 to 2 takes unit 1 alone, which is why the
    // drop below adds a single slot.
    page->clipRangeSelected (1, 2); // the Chorus unit
    ASSERT_EQ (page->getClipboard().getNumRows(), 1);
    EXPECT_TRUE (clipFolder.getChildFile (page->getClipboard().getSelectedClipFileName()).existsAsFile());
    EXPECT_EQ (page->getChainOverview().getMode(), EffectOverviewComponent::normalMode);

    // Here -1 means in front of the first unit. The clip is a copy, so the plain effect then
    // stands in the chain twice.
    page->clipDropped (-1);
    EXPECT_TRUE (pageShows ({ E::plain, E::twoSlot, 1, E::plain, E::rhythm, E::fourth, E::thirtyFirst, E::far }));
}

TEST_F (EditorPageWindowed, SaveWritesTheEditedPatchIntoTheChosenSlot)
{
    editLevel (61);
    // Stays -1 if the content is no save dialog, so the later check for 0 also proves which dialog
    // was opened.
    int source = -1;
    // Takes the place of the modal dialog and so must be set before the Save click. It returns 1
    // for an accepted dialog, where the test of leaving uses 0 for cancel.
    saveAnswerAction = [&] (juce::Component* content) {
        if (auto* dialog = dynamic_cast<SavePatchDialogComponent*> (content))
            source = dialog->getSourceIndex();
        // What OK does, on this rig's controller.
        rig.sw().Save (SW::SaveCommand::Save, 3);
        rig.sw().Save (SW::SaveCommand::End, 3);
        return 1;
    };
    page->buttonClicked (&page->getSaveButton());
    EXPECT_EQ (questions, 1);
    EXPECT_EQ (source, 0);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return blockOf (rig.memory().getSlot (3)).getWord (7) == 61; }));
    EXPECT_EQ (blockOf (rig.memory().getSlot (0)).getWord (7), 64u) << "the patch's own slot keeps its level";
}

TEST_F (EditorPageWindowed, LeavingWithEditsAsksAndAfterCancelTheDeviceHoldsTheStoredPatch)
{
    editLevel (33);
    saveAnswer = 0;
    page->askBeforeLeaving();
    EXPECT_EQ (questions, 1);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return editBuffer().getWord (7) == 64; })) << "the device reloaded the stored patch";
    // The slider follows the edit buffer with a delay of its own, so it gets a separate wait.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return page->getLevelSlider().getValue() == 64.0; }));

    // Saving without asking on: nothing asked.
    editLevel (34);
    {
        // The inner scope gives the lock back before the page is asked. The patch is edited again
        // at this point, so the unchanged question count is due to autoSave and not to a lack of
        // edits.
        std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
        rig.sw().getDeviceData().autoSave = true;
    }
    page->askBeforeLeaving();
    EXPECT_EQ (questions, 1);
}

TEST_F (EditorPageWindowed, TheTunerComesAndGoesWithTheDevicesMode)
{
    // Set before the click, since the page is expected to follow the mode the device reports.
    rig.device().getTuner().reportModeChanges (true, {});
    page->buttonClicked (&page->getTunerButton());
    ASSERT_TRUE (runMessageLoopUntil ([this] { return page->getTuner() != nullptr; }));
    EXPECT_TRUE (page->getTuner()->isShowing());
    EXPECT_FALSE (page->getChainOverview().isVisible());
    // Any button now only leaves the tuner.
    page->buttonClicked (&page->getAddButton());
    ASSERT_TRUE (runMessageLoopUntil ([this] { return page->getTuner() == nullptr; }));
    // The Add click was used up by leaving the tuner; otherwise the strip would now be in its add
    // mode.
    EXPECT_EQ (page->getChainOverview().getMode(), EffectOverviewComponent::normalMode);
    EXPECT_TRUE (page->getChainOverview().isShowing());
}

class EditorPagePickerWindowed : public EditorPageWindowed
{
protected:
    EditorPageComponent::Options pageOptions() override
    {
        auto options = EditorPageWindowed::pageOptions();
        options.runPicker = [this] (juce::Component* content) {
            // The runner owns the content it is handed, so the picker is destroyed when this
            // lambda returns.
            std::unique_ptr<juce::Component> owned (content);
            auto* picker = dynamic_cast<EffectPickerComponent*> (content);
            ASSERT_NE (picker, nullptr);
            pickerTileHighlighted = page->getPedalTiles().at (2)->highlighted;
            picker->getCategoryList().selectRow (3); // DYN
            // Lets the type list follow the new category before a row is picked from it; row 0
            // would otherwise be taken from the category shown before.
            pump (50);
            picker->getTypeList().selectRow (0); // its compressor
            // Keeps the picker alive until the chosen effect has reached slot 2 of the edit
            // buffer.
            runMessageLoopUntil ([this] { return bufferField (2, 1) == TileEffects::fourth; });
        };
        return options;
    }
    bool pickerTileHighlighted = false;
};

TEST_F (EditorPagePickerWindowed, AnEffectChosenInThePickerReachesTheDeviceAndItsTile)
{
    auto* tile = page->getPedalTiles().at (2);
    tile->buttonClicked (&tile->getTypeButton());
    ASSERT_TRUE (runMessageLoopUntil ([this] { return bufferField (2, 1) == TileEffects::fourth; }));
    EXPECT_TRUE (pickerTileHighlighted);
    // The tile is looked up again instead of using the pointer from before the click, because a
    // refresh may have replaced it.
    ASSERT_TRUE (runMessageLoopUntil ([this] { return page->getPedalTiles().at (2)->getInfo().name == "Comp"; }));
    EXPECT_FALSE (page->getPedalTiles().at (2)->highlighted) << "the tile at the picker's index is cleared";
}

// The device goes while the picker is open: the page the picker was opened from hides its controls
// (a disconnect also drops its tiles) before the picker's loop returns.
class EditorPageUnplugWindowed : public EditorPageWindowed
{
protected:
    EditorPageComponent::Options pageOptions() override
    {
        auto options = EditorPageWindowed::pageOptions();
        options.runPicker = [this] (juce::Component* content) {
            std::unique_ptr<juce::Component> owned (content);
            rig.device().unplug();
            rig.sw().setState (DeviceState::Disconnected); // this rig connects without the presence poll
            disconnectedWhileOpen = runMessageLoopUntil ([this] {
                return rig.sw().getState() != DeviceState::Connected && ! page->getChainOverview().isVisible();
            }, 20000);
            // Set last, so the test that waits for it knows the result above is already stored.
            pickerReturned = true;
        };
        return options;
    }
    bool disconnectedWhileOpen = false, pickerReturned = false;
};

TEST_F (EditorPageUnplugWindowed, AnUnplugWithThePickerOpenLeavesAnEmptyPage)
{
    auto* tile = page->getPedalTiles().at (0);
    tile->buttonClicked (&tile->getTypeButton());
    // The limit of 25 seconds is longer than the runner's own 20, so a slow disconnect shows up as
    // a failed flag and not as a timeout here. The tile pointer must not be used after the click,
    // since a disconnect drops the tiles.
    ASSERT_TRUE (runMessageLoopUntil ([this] { return pickerReturned; }, 25000));
    EXPECT_TRUE (disconnectedWhileOpen);
    pump (100);
    // Tiles are dropped on a disconnect. In another state than Connected the page is just required
    // to hide its controls, which the checks below cover.
    if (rig.sw().getState() == DeviceState::Disconnected)
    {
        EXPECT_TRUE (page->getPedalTiles().empty());
    }
    EXPECT_FALSE (page->getChainOverview().isVisible());
    EXPECT_FALSE (page->getLevelSlider().isVisible());
}
