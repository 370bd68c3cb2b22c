/*
 * Runs the undoable pool actions against a device in memory and checks what they write to its
 * slots, in which order, and what undo puts back. Each action goes through a juce::UndoManager,
 * and its writes finish later, so the tests wait for a slot count, a name or the delegate's
 * patchList notice before they look. Results are read from the device's memory, not from the
 * controller's list. The last test needs no device and checks that a patch file is swapped byte
 * for byte.
 */
#include "controller/core/SW.h"
#include "library/store/actions/ChangeDevicePatchNameComment.h"
#include "library/store/actions/WritePatchToDeviceUndoAction.h"
#include "library/store/actions/WritePatchToFileUndoAction.h"
#include "library/store/actions/WritePatchesToDeviceUndoAction.h"
#include "protocol/patch/PatchBlock.h"
#include "support/PatchBlockBuilder.h"
#include "support/PatchMemoryRig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace strumwell::test
{
namespace
{
using Step = StepFaults::Step;

// The condition is tested before the clock, so it is tried at least once even with a timeout of
// zero. Do not hold the controller's data lock while waiting, or the work being waited for may be
// unable to finish.
bool waitUntil (const std::function<bool()>& condition, int timeoutMs = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    return true;
}

// A device that runs the standard test patch: generation bits 3, features 0 and 2, any version.
void allowPatches (SW& sw)
{
    std::lock_guard<std::recursive_mutex> guard (sw.getDataLock());
    auto& support = sw.getDeviceData().patchSupport;
    support.generationBits = 0x3;
    support.featureMask = 0x5;
    support.versions.fill (0xff);
    support.level = 11;
}

// Parses the slot's bytes anew on each call, so it shows what was really written and not what the
// controller believes.
std::string deviceName (PatchMemoryRig& rig, unsigned slot)
{
    const auto bytes = rig.memory().getSlot (slot);
    DevicePatch patch;
    parsePatch (juce::MemoryBlock (bytes.data(), bytes.size()), patch);
    return patch.name;
}

// A device of five patches "Patch <n>", loaded, and pool files named as asked.
struct DeviceActions : ::testing::Test
{
    DeviceActions()
    {
        rig.loadPatches();
        allowPatches (rig.sw());
        folder.createDirectory();
    }
    ~DeviceActions() override { folder.deleteRecursively(); }

    juce::File poolFile (const std::string& name)
    {
        // The name goes into the file name and into the patch itself; the second is what
        // deviceName later finds on the device.
        const auto file = folder.getChildFile (juce::String (name) + ".vptc");
        const auto block = PatchBlockBuilder::standard().name (name).build();
        file.replaceWithData (block.getData(), block.getSize());
        return file;
    }

    PatchMemoryRig rig;
    juce::File folder = juce::File::createTempFile ("pool-device");
    // Keeps about ten units of history but at least one transaction. It is declared after the rig
    // and so destroyed before it, which matters because the actions it owns were made with the
    // rig's controller.
    juce::UndoManager undo { 10, 1 };
};
} // namespace

TEST_F (DeviceActions, CopyOnePatchWritesItsSlotAndUndoWritesTheOldOneBack)
{
    struct Case
    {
        int slot;
        int expectSlot; // -1: refused
    };
    // The device has slots 0 to 4. A negative slot is clamped, so -3 writes slot 0, while 5 and 70
    // lie past the end and are refused.
    for (const auto& c : { Case { 2, 2 }, Case { -3, 0 }, Case { 5, -1 }, Case { 70, -1 } })
    {
        const auto writtenBefore = rig.memory().getWrittenSlots().size();
        const std::string before = c.expectSlot >= 0 ? deviceName (rig, (unsigned) c.expectSlot) : "";
        undo.beginNewTransaction();
        undo.perform (new WritePatchToDeviceUndoAction (rig.sw(), poolFile ("Pooled"), c.slot));
        if (c.expectSlot < 0)
        {
            // No event announces that a write did not happen, so the test gives a stray one 50 ms
            // to appear and then compares the count. Undoing a refused copy must write nothing
            // either.
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
            EXPECT_EQ (rig.memory().getWrittenSlots().size(), writtenBefore) << c.slot;
            undo.undo();
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
            EXPECT_EQ (rig.memory().getWrittenSlots().size(), writtenBefore) << c.slot;
            continue;
        }
        // The record of written slots grows over all cases, so counts are relative to the start of
        // the case: one more after the copy, two more after its undo.
        ASSERT_TRUE (waitUntil ([&] { return rig.memory().getWrittenSlots().size() == writtenBefore + 1; })) << c.slot;
        EXPECT_EQ (rig.memory().getWrittenSlots().back(), (unsigned) c.expectSlot);
        EXPECT_EQ (deviceName (rig, (unsigned) c.expectSlot), "Pooled");

        undo.undo();
        ASSERT_TRUE (waitUntil ([&] { return rig.memory().getWrittenSlots().size() == writtenBefore + 2; })) << c.slot;
        EXPECT_EQ (deviceName (rig, (unsigned) c.expectSlot), before) << c.slot;
    }
}

TEST_F (DeviceActions, ARestoreWritesConsecutiveSlotsClampedToTheDeviceAndUndoesThem)
{
    std::vector<juce::File> files { poolFile ("R1"), poolFile ("R2"), poolFile ("R3") };
    undo.beginNewTransaction();
    auto* action = new WritePatchesToDeviceUndoAction (rig.sw(), files, 3);
    undo.perform (action);
    // Starting at slot 3 of five leaves room for two patches, so the third file is left out. The
    // undo manager owns the action, which can be read here because it is still in the history.
    EXPECT_EQ (action->getNumWritten(), 2u);
    ASSERT_TRUE (rig.delegate.waitFor ("patchList"));
    EXPECT_FALSE (rig.sw().lastListWriteFailed());
    EXPECT_EQ (rig.memory().getWrittenSlots(), (std::vector<unsigned> { 3, 4 }));
    EXPECT_EQ (deviceName (rig, 3), "R1");
    EXPECT_EQ (deviceName (rig, 4), "R2");

    undo.undo();
    // Notices are counted from the start of the test. The restore sent the first, so the undo has
    // finished when the second arrives.
    ASSERT_TRUE (rig.delegate.waitFor ("patchList", 2));
    EXPECT_EQ (deviceName (rig, 3), "Patch 3");
    EXPECT_EQ (deviceName (rig, 4), "Patch 4");
}

TEST_F (DeviceActions, AFailureOnTheSecondWriteEndsTheListMarkedFailed)
{
    rig.device().getPatches().faults.set (Step::PatchData, { 8, false, false }, 1);
    std::vector<juce::File> files { poolFile ("F0"), poolFile ("F1"), poolFile ("F2") };
    undo.beginNewTransaction();
    undo.perform (new WritePatchesToDeviceUndoAction (rig.sw(), files, 0));
    ASSERT_TRUE (rig.delegate.waitFor ("patchList"));
    EXPECT_TRUE (rig.sw().lastListWriteFailed());
    // Three slots from 0 were asked for: the first was written, the second failed, and the third
    // was not written after it.
    EXPECT_EQ (rig.memory().getWrittenSlots(), (std::vector<unsigned> { 0 }));
    // A list that ends early must still leave the device with its audio on.
    EXPECT_TRUE (rig.device().isAudioEnabled());
}

TEST_F (DeviceActions, UndoWritesNothingOnceTheDeviceIsGoneOrSmaller)
{
    for (const bool disconnect : { true, false })
    {
        // The previous round may have left the list changed, so it is loaded again, and the write
        // count is taken afresh after that.
        rig.loadPatches();
        const auto writtenBefore = rig.memory().getWrittenSlots().size();
        undo.beginNewTransaction();
        undo.perform (new WritePatchToDeviceUndoAction (rig.sw(), poolFile ("Stale"), 4));
        // Both actions share one transaction, so the single undo below would write slots 4 and 3
        // if nothing held it back.
        undo.perform (new ChangeDevicePatchNameComment (rig.sw(), 3, "Renamed", "", false));
        ASSERT_TRUE (waitUntil ([&] { return rig.memory().getWrittenSlots().size() == writtenBefore + 2; }));

        if (disconnect)
            rig.sw().setState (DeviceState::Disconnected);
        else
        {
            // Another device with two slots.
            std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
            // With two slots left, the slots 3 and 4 that the actions remember no longer exist.
            // The lock ends with this block, before undo runs.
            rig.sw().getPatchList().resize (2);
        }
        undo.undo();
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        EXPECT_EQ (rig.memory().getWrittenSlots().size(), writtenBefore + 2) << (disconnect ? "disconnected" : "smaller");
        EXPECT_EQ (deviceName (rig, 4), "Stale");
        // The next round needs a connected device for its writes to go out.
        rig.sw().setState (DeviceState::Connected);
    }
}

TEST_F (DeviceActions, UndoOfARenameRestoresTheDevicesOldName)
{
    undo.beginNewTransaction();
    undo.perform (new ChangeDevicePatchNameComment (rig.sw(), 1, "Renamed", "A comment", false));
    ASSERT_TRUE (waitUntil ([&] { return deviceName (rig, 1) == "Renamed"; }));
    {
        // The name is checked on the device, but the comment in the controller's list, which is
        // shared with other threads and read under its lock.
        std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
        EXPECT_EQ (rig.sw().getPatchList()[1].comment, "A comment");
    }
    undo.undo();
    EXPECT_TRUE (waitUntil ([&] { return deviceName (rig, 1) == "Patch 1"; }));
}

TEST (PatchFileSwap, IsByteExactBothWaysAndNeverEmptiesTheFile)
{
    const auto folder = juce::File::createTempFile ("pool-swap");
    folder.createDirectory();
    const auto file = folder.getChildFile ("p.vptc");
    // The old content need not be a readable patch: the swap is of bytes.
    const juce::MemoryBlock old ("no patch here", 13);
    file.replaceWithData (old.getData(), old.getSize());

    DevicePatch edited;
    edited.rawBlock = std::make_shared<juce::MemoryBlock> (PatchBlockBuilder::standard().name ("Edited").build());
    juce::UndoManager undo (10, 1);
    undo.beginNewTransaction();
    undo.perform (new WritePatchToFileUndoAction (file, edited));
    // Loads the file on each call, because perform and undo both change it on disk.
    const auto bytesNow = [&file] {
        juce::MemoryBlock now;
        file.loadFileAsData (now);
        return now;
    };
    EXPECT_EQ (bytesNow(), *edited.rawBlock);
    undo.undo();
    EXPECT_EQ (bytesNow(), old);

    // A patch without data leaves the file alone.
    undo.beginNewTransaction();
    undo.perform (new WritePatchToFileUndoAction (file, DevicePatch()));
    EXPECT_EQ (bytesNow(), old);
    folder.deleteRecursively();
}
} // namespace strumwell::test
