/*
 * Runs the pedal tiles, the effect picker and both tuners in desktop windows against the fixture's
 * device, and saves pictures of them as PNG files. One long test goes through the stages in order,
 * and later stages build on earlier ones: the chorus in slot 2 is first edited by its knob, then
 * replaced through the picker, and its slot is finally changed under the open picker to make the
 * dialog close. Results are awaited in the message loop, since edits travel to the device and back
 * before a tile can show them.
 */
#include "TileDeviceFixture.h"

#include "pages/editor/tuner/BWTunerComponent.h"
#include "pages/editor/tuner/ColorTunerComponent.h"
#include "pages/editor/tiles/EffectPedalComponent.h"
#include "pages/editor/picker/EffectPickerComponent.h"
#include "pages/editor/tiles/PedalTilePainter.h"

using strumwell::test::runMessageLoopUntil;
using strumwell::test::sentChanges;
using strumwell::test::TileDeviceTest;
using strumwell::test::TileEffects;

namespace
{
void pump (int ms)
{
    runMessageLoopUntil ([] { return false; }, ms);
}

void savePicture (juce::Component& component, const juce::String& name)
{
    const juce::File folder (STRUMWELL_PAGES_SCREENSHOT_DIR);
    folder.createDirectory();
    const auto file = folder.getChildFile (name + ".png");
    // FileOutputStream appends to an existing file, so the picture of an earlier run has to go
    // first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (component.createComponentSnapshot (component.getLocalBounds()), out);
}

// The tiles as the editor page lays them out: 1.1 times as high as wide, side by side.
struct TileRow : juce::Component
{
    // The height is cut to whole pixels: 216 * 1.1 is 237.6 and becomes 237.
    static constexpr int tileWidth = 216, tileHeight = (int) (tileWidth * 1.1);

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (41, 47, 57)); }

    // Takes ownership. The position comes from the number of tiles already held, so it must be set
    // before push_back; the third tile lands at x = 432.
    void add (std::unique_ptr<EffectPedalComponent> tile)
    {
        tile->setBounds ((int) tiles.size() * tileWidth, 0, tileWidth, tileHeight);
        addAndMakeVisible (*tile);
        tiles.push_back (std::move (tile));
    }

    std::vector<std::unique_ptr<EffectPedalComponent>> tiles;
};

// One-slot, two-slot (a looper), rhythm, empty, missing and overflowing units.
class PedalTilesWindowed : public TileDeviceTest
{
protected:
    // The index is the slot. The 1 in slot 1 marks the second half of the two-slot unit in slot 0,
    // and the 0 in slot 4 leaves that slot empty.
    std::vector<uint32_t> slotIds() const override
    {
        return { TileEffects::twoSlot, 1, TileEffects::plain, TileEffects::rhythm, 0, TileEffects::thirtyFirst, TileEffects::far };
    }
    // Word 0 marks slot 6 as beyond the processor, word 2 slot 5 as missing.
    std::vector<uint32_t> patchWords() const override { return { 1u << 6, 0, 1u << 5, 0, 0, 1, 8 }; }

    void buildRow()
    {
        row.setBounds (20, 20, 7 * TileRow::tileWidth, TileRow::tileHeight);
        // Slots 0 and 1 belong to the same unit 0 and show its two halves as kinds 1 and 2. From
        // slot 2 on, the unit number is therefore one less than the slot.
        const int units[] { 0, 0, 1, 2, 3, 4, 5 }, kinds[] { 1, 2, 0, 0, 0, 0, 0 };
        for (int slot = 0; slot < 7; ++slot)
            row.add (std::make_unique<EffectPedalComponent> (rig.sw(), rig.sw().getEditingPatch(), units[slot], slot, kinds[slot]));
        // The row needs a window of its own, because isShowing is true only for components that
        // are on the desktop.
        row.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        row.setVisible (true);
        pump (200);
    }

    void refreshAll()
    {
        for (auto& t : row.tiles)
        {
            t->refreshEffectInfo();
            t->updateKnobs();
        }
        pump (100);
    }

    TileRow row;
};
} // namespace

TEST_F (PedalTilesWindowed, TilesKnobsSwitchPickerAndTuners)
{
    rig.memory().setEchoUnitEdits (true);
    buildRow();
    ASSERT_TRUE (row.isShowing());
    // One flag bit per slot: the looper's on both of its halves, then rhythm, empty, missing and
    // overflowing. The chorus has 0, which stands for none of the unavailable bits.
    const int expectedFlags[] { 1 << 7, 1 << 7, 0, 1 << 5, 1 << 0, 1 << 4, 1 << 2 };
    for (int slot = 0; slot < 7; ++slot)
    {
        const int flags = row.tiles[(size_t) slot]->getInfo().flags;
        if (expectedFlags[slot] != 0)
            EXPECT_NE (flags & expectedFlags[slot], 0) << slot;
        else
            EXPECT_EQ (flags & PedalTilePainter::unavailableBits, 0) << slot;
    }
    savePicture (row, "pedal_tiles");

    // A knob of the chorus: the device's edit buffer and the tile's text follow.
    auto& chorus = *row.tiles[2];
    auto& knob = chorus.getKnob (0);
    // No mouse is involved, so the test itself reports the start and end of the drag around the
    // value changes.
    chorus.sliderDragStarted (&knob);
    for (int i = 1; i <= 8; ++i)
    {
        // Steps from 0.1 to 0.8. The last one is the value 80 that the edit buffer and the tile's
        // text must arrive at.
        knob.setValue (i / 10.0, juce::sendNotificationSync);
        pump (10);
    }
    chorus.sliderDragEnded (&knob);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return bufferField (2, 2) == 80; }));
    EXPECT_TRUE (runMessageLoopUntil ([&] {
        chorus.refreshEffectInfo();
        return chorus.getInfo().params[0].valueText == "80";
    }));

    // The rhythm unit's foot switch: a press switches it off on the device.
    auto& rhythm = *row.tiles[3];
    rhythm.footSwitchFired (true, juce::Time::getMillisecondCounter());
    pump (150); // a foot's press and release are apart; queued together the release would replace the press
    rhythm.footSwitchFired (false, juce::Time::getMillisecondCounter());
    EXPECT_TRUE (runMessageLoopUntil ([&] { return bufferField (3, 0) == 0; }));

    refreshAll();
    savePicture (row, "pedal_tiles_edited");

    // The picker in its modal dialog: the compressor goes into slot 2 and the tile names it.
    rig.device().clearReceived();
    auto* picker = new EffectPickerComponent (rig.sw(), (int) TileEffects::plain, 2);
    picker->setSize (409, 233);
    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = TRANS ("Effect Type List");
    options.dialogBackgroundColour = juce::Colour (41, 47, 57);
    // The dialog owns the picker from here on. The raw pointer stays usable only while the dialog
    // is open, so neither is touched after it closes.
    options.content.setOwned (picker);
    options.useNativeTitleBar = false;
    options.resizable = false;
    auto* dialog = options.launchAsync();
    ASSERT_NE (dialog, nullptr);
    pump (200);
    EXPECT_TRUE (picker->keyPressed (juce::KeyPress (juce::KeyPress::leftKey)));
    EXPECT_TRUE (picker->getCategoryList().hasKeyboardFocus (true));
    picker->getCategoryList().selectRow (3);
    pump (50);
    picker->getTypeList().selectRow (0);
    ASSERT_TRUE (waitForChanges (2));
    EXPECT_EQ (sentChanges (rig.device()).back().value(), TileEffects::fourth);
    pump (100);
    savePicture (*dialog, "effect_picker");
    EXPECT_TRUE (runMessageLoopUntil ([&] {
        chorus.refreshEffectInfo();
        return chorus.getInfo().name == "Comp";
    }));

    // The slot becomes the second half of a two-slot unit: the picker closes its dialog.
    {
        // The patch is changed under the controller's data lock, and the block releases the lock
        // before the message loop runs again.
        std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
        rig.sw().getEditingPatch()->slotEffectIds[2] = 1;
    }
    const auto since = juce::Time::getMillisecondCounter();
    EXPECT_TRUE (runMessageLoopUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }, 1500));
    // The wait allows 1500 ms, so that a slow close is reported by this limit of 700 ms rather
    // than by a timeout alone.
    EXPECT_LE (juce::Time::getMillisecondCounter() - since, 700u);
    pump (50);

    // Both tuners over a stream of readings.
    rig.sw().getDeviceData().tuner.flag = true;
    // Declared before both tuners, so they are destroyed first and can still leave a living
    // parent.
    juce::Component tuners;
    tuners.setBounds (20, 320, 495, 120);
    BWTunerComponent bw (rig.sw());
    ColorTunerComponent colour (rig.sw());
    bw.setBounds (9, 2, 477, 52);
    colour.setBounds (9, 62, 477, 52);
    tuners.addAndMakeVisible (bw);
    tuners.addAndMakeVisible (colour);
    tuners.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    tuners.setVisible (true);
    // Sends 40 readings that cycle from last to last + 4, then last itself. For 5 that is 5, 6, 7,
    // 8, 9 over and over and a closing 5, so the end value is known although the display had to
    // keep moving.
    auto stream = [&] (uint8_t note, uint8_t last) {
        std::vector<std::pair<uint8_t, uint8_t>> readings;
        for (int i = 0; i < 40; ++i)
            readings.push_back ({ note, (uint8_t) (last + i % 5) });
        readings.push_back ({ note, last });
        rig.device().getTuner().streamReadings (readings, 2);
        const int bwBefore = bw.getRepaintsQueued(), colourBefore = colour.getRepaintsQueued();
        // The pictures need a settled display: the final reading has arrived and neither tuner has
        // a repaint pending.
        EXPECT_TRUE (runMessageLoopUntil ([&] {
            return bw.getRepaintsQueued() > bwBefore - 1 && colour.getRepaintsQueued() > colourBefore - 1
                   && rig.sw().getTunerValue() == last && ! bw.isRepaintPending() && ! colour.isRepaintPending();
        }));
        pump (100);
    };
    // Paints one tuner onto a plain background without its window. The image of 495 by 56 leaves a
    // margin of 9 at the sides and 2 above and below the 477 by 52 component.
    auto picture = [&] (juce::Component& display, juce::Colour background, const char* name) {
        juce::Image image (juce::Image::RGB, 495, 56, true);
        juce::Graphics g (image);
        g.fillAll (background);
        g.setOrigin (9, 2);
        display.paintEntireComponent (g, false);
        const juce::File file (juce::File (STRUMWELL_PAGES_SCREENSHOT_DIR).getChildFile (juce::String (name) + ".png"));
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
    };
    stream (3, 5); // C, two steps flat on the coarse scale
    EXPECT_GT (bw.getRepaintsQueued(), 0);
    picture (bw, juce::Colour (200, 210, 215), "tuner_monochrome");
    stream (3, 48); // three cents flat on the fine scale
    EXPECT_GT (colour.getRepaintsQueued(), 0);
    picture (colour, juce::Colour (21, 33, 48), "tuner_colour");
    // Both windows are closed while the components inside them still exist.
    tuners.removeFromDesktop();
    row.removeFromDesktop();
}
