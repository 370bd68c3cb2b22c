/*
 * Tests the list of IR slots against the simulated device. Rows stand for slots in order, factory
 * slots first, and the row under a drop decides where an import starts. Drops from the pool and
 * dropped files both start an import on a thread of its own, so the tests wait with
 * waitForImport() and then compare three things: the slots analysed by the device, the names
 * stored there and the text in the rows. Other tests cover renaming, refused or interrupted
 * imports, the drag frame and reconnects.
 */
#include "IrRig.h"

#include "controller/core/SW.h"
#include "sim/profiles/DeviceProfile.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace strumwell::test
{
namespace
{
juce::String source (const char* name)
{
    return irFixture ("sources").getChildFile (name).getFullPathName();
}

// The source component is null and the description is just a text, so the number of dragged IRs
// has to come from the pool's selection and not from the drag itself.
juce::DragAndDropTarget::SourceDetails poolDrag (const char* description, juce::Point<int> at)
{
    return { juce::var (description), nullptr, at };
}

// Returns at most max bytes from the start of the file, or the whole file if it is shorter, to
// match the limit on what an import uploads.
std::vector<uint8_t> bytesOf (const juce::String& path, size_t max)
{
    juce::MemoryBlock block;
    juce::File (path).loadFileAsData (block);
    const auto* data = static_cast<const uint8_t*> (block.getData());
    return { data, data + std::min (max, block.getSize()) };
}

// The pool's three IRs (Room, Hall, Plate) as one group, selected.
void selectThreePoolIrs (IrDeviceRig& rig)
{
    auto* root = rig.poolRig->panel->getRootItem();
    // Dropping files on the root makes the group "New IR Group 1", which the next line picks by
    // that name.
    root->filesDropped ({ source ("Room.wav"), source ("Hall.wav"), source ("Plate.wav") }, 0);
    rig.poolRig->selectOnly ({ rig.poolRig->item ("New IR Group 1") });
}
} // namespace

TEST (IRListDevice, RowsShowTheSlotsOfTheDevice)
{
    IrDeviceRig rig;
    const auto& rows = rig.list->getRows();
    ASSERT_EQ (rows.size(), 100u);
    EXPECT_EQ (rig.list->getFactoryCount(), 50);
    EXPECT_EQ (rig.list->getCellText (3, 0), "Cab 1");
    EXPECT_EQ (rig.list->getCellText (3, 50), "User 51");
    EXPECT_EQ (rig.list->getCellText (3, 52), "") << "an empty user slot";
    EXPECT_EQ (rig.list->getCellText (1, 0), "") << "only the name column has text";
    for (size_t i = 0; i < rows.size(); ++i)
    {
        EXPECT_EQ (rows[i].inUse, rig.f.device().getIrSlots().getSlots()[i].used) << i;
        // The id of a row is the first IR id plus the slot number. Loading and renaming rely on
        // this, as a later test with swapped ids shows.
        EXPECT_EQ (rows[i].effectId, IRListComponent::firstIrEffectId + i);
    }
    EXPECT_TRUE (rows[2].inUse);

    // Factory rows are not editable (typing is tried in the windowed suite).
    std::unique_ptr<juce::Component> factoryCell (rig.list->refreshComponentForCell (3, 3, false, nullptr));
    std::unique_ptr<juce::Component> userCell (rig.list->refreshComponentForCell (50, 3, false, nullptr));
    auto* factory = dynamic_cast<juce::Label*> (factoryCell.get());
    auto* user = dynamic_cast<juce::Label*> (userCell.get());
    ASSERT_NE (factory, nullptr);
    ASSERT_NE (user, nullptr);
    EXPECT_FALSE (factory->isEditableOnDoubleClick());
    EXPECT_TRUE (user->isEditableOnDoubleClick());
    EXPECT_FALSE (user->isEditableOnSingleClick());
}

TEST (IRListDevice, APatchUsingTwoIrsMarksBothOfItsSlotsInUse)
{
    IrDeviceRig rig;
    auto& sw = rig.f.sw();
    {
        // The patch list belongs to the controller and may change on another thread, so it is read
        // under the data lock for the whole block.
        std::lock_guard<std::recursive_mutex> guard (sw.getDataLock());
        const auto& patches = sw.getPatchList();
        ASSERT_EQ (patches.size(), 20u);
        const auto& dual = patches.back();
        EXPECT_EQ (juce::String (dual.name).trimEnd(), "Dual Cab");
        std::vector<uint32_t> irs;
        for (const auto id : dual.slotEffectIds)
            if ((id >> 24) == 0x1B)
                irs.push_back (id);
        EXPECT_EQ (irs, (std::vector<uint32_t> { IRListComponent::firstIrEffectId + DeviceProfile::dualIrSlots[0],
                                                 IRListComponent::firstIrEffectId + DeviceProfile::dualIrSlots[1] }));
    }
    const auto slots = rig.f.device().getIrSlots().getSlots();
    const auto& rows = rig.list->getRows();
    // The same fact is checked at three stations: the bit on the device, the row in the list and
    // the controller's copy. A failure shows where it got lost.
    for (const auto slot : DeviceProfile::dualIrSlots)
    {
        EXPECT_TRUE (slots[slot].used) << "the device's usage bit of slot " << slot;
        EXPECT_TRUE (rows[slot].inUse) << slot;
        std::lock_guard<std::recursive_mutex> guard (sw.getDataLock());
        EXPECT_TRUE (sw.getDeviceData().isIrSlotUsed (slot)) << "the bits the controller read, slot " << slot;
    }
    EXPECT_FALSE (rows[DeviceProfile::dualIrSlots[0] + 1].inUse) << "the slots beside them stay free";
    EXPECT_FALSE (rows[DeviceProfile::dualIrSlots[1] + 1].inUse);
}

TEST (IRListDevice, PoolDropsLoadConsecutiveUserSlotsFromTheRowBelowThePointer)
{
    IrDeviceRig rig;
    selectThreePoolIrs (rig);
    auto& load = rig.f.device().getIrLoad();
    struct Case
    {
        const char* what;
        int row;
        bool lowerHalf;
        std::vector<unsigned> slots;
    };
    // The upper half of a row means the gap above it, so the target is the row before: the upper
    // half of 50 gives 49, a factory slot, and nothing loads. The lower half of 50 gives 50, 51
    // and 52. From 98 there is room for two, and the third IR is left out.
    for (const auto& c : { Case { "upper half of the first user row: a factory slot", 50, false, {} },
                           Case { "lower half of the first user row", 50, true, { 50, 51, 52 } },
                           Case { "the last two rows take the first two", 98, true, { 98, 99 } } })
    {
        SCOPED_TRACE (c.what);
        // The device's record keeps growing from case to case, so its length is noted here and
        // only what follows it is compared.
        const auto before = load.analyzedSlots();
        const auto details = poolDrag ("IRPoolGroup", rig.at (c.row, c.lowerHalf));
        ASSERT_TRUE (rig.list->isInterestedInDragSource (details));
        rig.list->itemDragEnter (details);
        EXPECT_EQ (rig.list->getDragCount(), 3);
        rig.list->itemDropped (details);
        EXPECT_FALSE (rig.list->isDragActive());
        EXPECT_EQ (rig.list->getInsertionIndex(), -1);
        // Also succeeds when no import was started, as in the first case.
        ASSERT_TRUE (rig.waitForImport());
        const auto after = load.analyzedSlots();
        EXPECT_EQ (std::vector<unsigned> (after.begin() + (long) before.size(), after.end()), c.slots);
    }
    EXPECT_TRUE (rig.errors.isEmpty());
    const char* names[] = { "Room", "Hall", "Plate" };
    for (unsigned k = 0; k < 3; ++k)
    {
        EXPECT_EQ (rig.slotName (50 + k), names[k]);
        EXPECT_EQ (rig.list->getCellText (3, 50 + (int) k), names[k]);
        EXPECT_EQ (load.irData (50 + k), bytesOf (source ((juce::String (names[k]) + ".wav").toRawUTF8()), 81920));
    }
    EXPECT_EQ (rig.slotName (98), "Room");
    EXPECT_EQ (rig.slotName (99), "Hall");
    // Nothing for the first case, three for the second and two for the last; the IR without a slot
    // is not even started.
    EXPECT_EQ (load.startCount(), 5);
}

TEST (IRListDevice, DroppedFilesLoadUnderTheirReducedNames)
{
    IrDeviceRig rig;
    auto& load = rig.f.device().getIrLoad();
    // One file of another type rejects the whole drag, even with a usable file beside it.
    EXPECT_FALSE (rig.list->isInterestedInFileDrag ({ source ("Room.wav"), source ("notes.txt") }));
    // The literal is split after \x9c because a hex escape takes in all hex digits that follow,
    // and the "be" of the next part would count as such.
    ASSERT_TRUE (rig.list->isInterestedInFileDrag ({ source ("Big.wav"), source ("Kammer \xc3\x9c" "ber Gro\xc3\x9f.wav") }));
    const auto at = rig.at (60, true);
    rig.list->filesDropped ({ source ("Big.wav"), juce::CharPointer_UTF8 (source ("Kammer \xc3\x9c" "ber Gro\xc3\x9f.wav").toRawUTF8()) }, at.x, at.y);
    ASSERT_TRUE (rig.waitForImport());
    EXPECT_TRUE (rig.errors.isEmpty());
    ASSERT_TRUE (load.irData (60).has_value());
    EXPECT_EQ (load.irData (60)->size(), 81920u) << "at most 81920 bytes of a larger file";
    EXPECT_EQ (rig.slotName (60), "Big");
    // Letters outside ASCII are dropped before the name is cut to nine characters: "Kammer ber
    // Gro" is left and becomes "Kammer be". Cutting first would have given "Kammer b".
    EXPECT_EQ (rig.slotName (61), "Kammer be");
    EXPECT_EQ (rig.list->getCellText (3, 61), "Kammer be");
}

TEST (IRListDevice, AFailureKeepsTheEarlierSlotsTriesNoMoreAndShowsTheError)
{
    IrDeviceRig rig;
    auto& load = rig.f.device().getIrLoad();
    // Makes the second analysis fail, so the import has one finished slot behind it and one file
    // still to come.
    load.failAnalyzeNumber (2, 1);
    const auto at = rig.at (70, true);
    rig.list->filesDropped ({ source ("Room.wav"), source ("Hall.wav"), source ("Plate.wav") }, at.x, at.y);
    EXPECT_EQ (rig.waits, 1);
    ASSERT_TRUE (rig.waitForImport());
    // Lists finished slots, while startCount() also counts the attempt that failed: one against
    // two.
    EXPECT_EQ (load.analyzedSlots(), std::vector<unsigned> { 70 });
    EXPECT_EQ (load.startCount(), 2) << "the third is never tried";
    EXPECT_EQ (rig.errors, juce::StringArray ("Invalid IR data."));
    EXPECT_GE (rig.closes, 1);
    EXPECT_EQ (rig.slotName (70), "Room");
    // Compares the rows around the import with the device, from the slot before it to the one
    // after the last planned, so a name shown for a slot that was not loaded would be noticed.
    for (int row = 69; row <= 73; ++row)
        EXPECT_EQ (rig.list->getCellText (3, row).toStdString(), rig.slotName ((unsigned) row)) << row;
}

TEST (IRListDevice, OneImportAtATime)
{
    IrDeviceRig rig;
    const auto at = rig.at (60, true);
    rig.list->filesDropped ({ source ("Room.wav"), source ("Hall.wav") }, at.x, at.y);
    // The import counts as running as soon as filesDropped() returns, so the refusals below are
    // tested before any message has been handled.
    ASSERT_TRUE (rig.list->isImporting());
    EXPECT_FALSE (rig.list->isInterestedInFileDrag ({ source ("Plate.wav") }));
    EXPECT_FALSE (rig.list->isInterestedInDragSource (poolDrag ("IRPoolItem", at)));
    EXPECT_FALSE (rig.list->startImport ({ juce::File (source ("Plate.wav")) }, { "Plate" }, 80));
    rig.list->setCellText (3, 80, "Renamed"); // its analysis would take the import's upload
    EXPECT_EQ (rig.slotName (80), "User 81");
    ASSERT_TRUE (rig.waitForImport());
    EXPECT_EQ (rig.f.device().getIrLoad().analyzedSlots(), (std::vector<unsigned> { 60, 61 }));
    EXPECT_TRUE (rig.list->isInterestedInFileDrag ({ source ("Plate.wav") }));
    // Still the old name after the import: the refused rename was dropped and not carried out
    // later.
    EXPECT_EQ (rig.slotName (80), "User 81");
}

TEST (IRListDevice, NamesAreReducedToWhatTheDeviceTakes)
{
    struct Case
    {
        const char* name;
        int row;
        const char* expected;
    };
    // Characters the device does not take are removed first, then the rest is cut to nine. If
    // nothing is left, the name is made from the row counted from one, so row 4 gives "IR005".
    for (const auto& c : { Case { "Room", 0, "Room" }, Case { "Longer Than Nine", 0, "Longer Th" },
                           Case { "a/b:c", 0, "abc" }, Case { "\xc3\x9c\xc3\x9f", 4, "IR005" },
                           Case { "", 99, "IR100" }, Case { "", 998, "IR999" } })
        EXPECT_EQ (IRListComponent::deviceName (juce::String::fromUTF8 (c.name), c.row), c.expected) << c.name;
    EXPECT_EQ (IRListComponent::numberText (0), "001");
    EXPECT_EQ (IRListComponent::numberText (98), "099");
    // Three digits are a minimum width, not a limit: row 999 gives four.
    EXPECT_EQ (IRListComponent::numberText (999), "1000");
}

TEST (IRListDevice, RenamingInPlaceReachesTheSlotOnlyOnUserRows)
{
    IrDeviceRig rig;
    rig.list->setCellText (3, 55, "Bright");
    EXPECT_EQ (rig.slotName (55), "Bright");
    EXPECT_EQ (rig.list->getCellText (3, 55), "Bright");

    rig.list->setCellText (3, 3, "Factory");
    EXPECT_EQ (rig.slotName (3), "Cab 4") << "a factory slot is never renamed";
    // A rename goes through an analysis of its slot, so the record shows that row 55 was sent and
    // row 3 was not.
    EXPECT_EQ (rig.f.device().getIrLoad().analyzedSlots(), std::vector<unsigned> { 55 });

    // The device now refuses analyses, which must leave the old name both on the device and in the
    // list.
    rig.f.device().getIrLoad().setAnalyzeStatus (1);
    rig.list->setCellText (3, 56, "Refused");
    EXPECT_EQ (rig.slotName (56), "User 57");
    EXPECT_EQ (rig.list->getCellText (3, 56), "User 57") << "the controller's name stays";
}

TEST (IRListDevice, EntriesOutOfSlotOrderAreNeitherLoadedNorRenamed)
{
    IrDeviceRig rig;
    {
        // Two entries of the effect list swapped: their rows no longer stand for their slots.
        std::lock_guard<std::recursive_mutex> guard (rig.f.sw().getDataLock());
        // Both entries are looked up before the ids are exchanged; afterwards a search by id would
        // find the other one.
        auto* a = rig.f.sw().getDeviceEffects().findById (IRListComponent::firstIrEffectId + 60);
        auto* b = rig.f.sw().getDeviceEffects().findById (IRListComponent::firstIrEffectId + 61);
        ASSERT_TRUE (a != nullptr && b != nullptr);
        std::swap (a->id, b->id);
    }
    // The rows are rebuilt so that they carry the swapped ids; row 60 now has the id of slot 61.
    rig.list->refresh();
    const auto starts = rig.f.device().getIrLoad().startCount();
    const auto at = rig.at (60, true);
    // Row 60 is a user row, so the import begins, but the id does not match the slot. It ends with
    // the same error as bad data and without a start on the device.
    rig.list->filesDropped ({ source ("Room.wav") }, at.x, at.y);
    ASSERT_TRUE (rig.waitForImport());
    EXPECT_EQ (rig.f.device().getIrLoad().startCount(), starts) << "nothing sent";
    EXPECT_EQ (rig.errors, juce::StringArray ("Invalid IR data."));
    rig.list->setCellText (3, 60, "Other");
    EXPECT_EQ (rig.slotName (60), "User 61");
    EXPECT_TRUE (rig.f.device().getIrLoad().analyzedSlots().empty());
}

TEST (IRListDevice, AnUnplugDuringAnImportClosesTheDialog)
{
    IrDeviceRig rig;
    const auto at = rig.at (60, true);
    rig.list->filesDropped ({ source ("Big.wav"), source ("Room.wav"), source ("Hall.wav") }, at.x, at.y);
    // Pulled right after the drop, while the import may be at any of its files. What counts is
    // that it ends and does not wait for replies for ever.
    rig.f.device().unplug();
    ASSERT_TRUE (rig.waitForImport());
    EXPECT_GE (rig.closes, 1);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return rig.f.sw().getState() != DeviceState::Connected; }, 20000));
    // The rows go in a later message than the state change, hence a wait of its own.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return rig.list->getNumRows() == 0; }));
    EXPECT_FALSE (rig.list->isInterestedInFileDrag ({ source ("Room.wav") })) << "no device, no drops";
}

TEST (IRListDevice, AListDestroyedDuringAnImportWaitsForItsThread)
{
    IrDeviceRig rig;
    const auto at = rig.at (60, true);
    rig.list->filesDropped ({ source ("Room.wav"), source ("Hall.wav"), source ("Plate.wav") }, at.x, at.y);
    rig.list.reset(); // stops after the current file and joins
    // Lets messages still queued by the import run now that the list is gone; one that used the
    // destroyed list would show up here.
    runMessageLoopUntil ([] { return false; }, 200);
    // How many files were finished before the list stopped depends on timing, so just the upper
    // bound is fixed.
    EXPECT_LE (rig.f.device().getIrLoad().analyzedSlots().size(), 3u);
    EXPECT_GE (rig.closes, 1);
}

TEST (IRListDevice, APoolDragOverTheListFramesTheTargetRows)
{
    IrDeviceRig rig;
    selectThreePoolIrs (rig);
    rig.list->itemDragEnter (poolDrag ("IRPoolGroup", rig.at (50, true)));
    const int width = rig.list->getWidth();
    // Paints one row background into an empty picture and looks at a pixel on the left edge, at
    // height 20. There the side line of the frame shows in the first, middle and last target row
    // alike, away from the top and bottom lines.
    auto frameAt = [&] (int row) {
        juce::Image image (juce::Image::RGB, width, 56, true);
        juce::Graphics g (image);
        rig.list->paintRowBackground (g, row, width, 56, false);
        return image.getPixelAt (0, 20) == juce::Colour (246, 171, 109);
    };
    EXPECT_FALSE (frameAt (49));
    EXPECT_TRUE (frameAt (50));
    // Three IRs are dragged and the target starts at 50, so 52 is the last framed row and 53 is
    // outside.
    EXPECT_TRUE (frameAt (52));
    EXPECT_FALSE (frameAt (53));
    // The upper half of row 50 moves the target to 49, a factory row, although two of the three
    // IRs would fall on user rows.
    rig.list->itemDragMove (poolDrag ("IRPoolGroup", rig.at (50, false)));
    EXPECT_FALSE (frameAt (50)) << "a factory row as the first target frames nothing";
    rig.list->itemDragExit (poolDrag ("IRPoolGroup", rig.at (50, false)));
    EXPECT_FALSE (rig.list->isDragActive());
    EXPECT_EQ (rig.list->getDragCount(), 0);
}
} // namespace strumwell::test

namespace strumwell::test
{
TEST (IRListDevice, WithoutFactorySlotsTheFirstRowIsAUserRowAndNothingIsAboveIt)
{
    IrDeviceRig rig;
    auto slots = rig.f.device().getIrSlots().getSlots();
    // The slots stay as they are and just the number of factory slots becomes 0; the list learns
    // of it when the device sends its list again.
    rig.f.device().getIrSlots().setSlots (slots, 0);
    rig.f.device().getIrSlots().sendList (false);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return rig.list->getFactoryCount() == 0; }));
    auto& load = rig.f.device().getIrLoad();
    // The upper half of row 0 gives row -1. With no factory slots, a check against the factory
    // count alone has to turn that down too.
    auto upper = rig.at (0, false);
    rig.list->filesDropped ({ irFixture ("sources/Room.wav").getFullPathName() }, upper.x, upper.y);
    EXPECT_FALSE (rig.list->isImporting()) << "row -1 is no user row";
    auto lower = rig.at (0, true);
    rig.list->filesDropped ({ irFixture ("sources/Room.wav").getFullPathName() }, lower.x, lower.y);
    ASSERT_TRUE (rig.waitForImport());
    EXPECT_EQ (load.analyzedSlots(), std::vector<unsigned> { 0 });
    EXPECT_EQ (rig.slotName (0), "Room");
}
} // namespace strumwell::test

namespace strumwell::test
{
TEST (IRListDevice, AfterAReconnectTheRowsStillStandForTheirSlots)
{
    IrDeviceRig rig;
    rig.f.device().unplug();
    // Each state is awaited before the next step, so the list really goes through a disconnect and
    // is not left with its old rows.
    ASSERT_TRUE (rig.f.waitForState (DeviceState::Disconnected));
    rig.f.device().plug();
    ASSERT_TRUE (rig.f.waitForState (DeviceState::Connected));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return rig.list->getNumRows() == 100; }));
    // Rows 50 and 99 are the first and last user slots. If ids and slots were shifted against each
    // other after the reconnect, neither could be loaded.
    EXPECT_TRUE (rig.list->isLoadableRow (50));
    EXPECT_TRUE (rig.list->isLoadableRow (99));
}
} // namespace strumwell::test
