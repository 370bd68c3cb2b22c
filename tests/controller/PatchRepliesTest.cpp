/*
 * Runs commands by id against the simulated device and compares the commands it received, the
 * contents of its patch memory and the program's own patch list. The tests go from reading the
 * memory layout and loading patches, through writing marked patches and importing one into the
 * edit buffer, to selections and patch dumps. A write picks its patches by needsWrite, which
 * markOnly sets. The received commands are cleared just before the step under test, so that
 * loading does not show up in the lists. A command that fails throws from execute.
 */
#include "controller/core/SW.h"
#include "protocol/patch/PatchBlock.h"
#include "sim/patches/DevicePatches.h"
#include "support/PatchMemoryRig.h"

#include <gtest/gtest.h>

#include <cstring>

using strumwell::test::PatchMemoryRig;

namespace
{
constexpr int64_t patchInfoId = 0x44;
constexpr int64_t patchWriteId = 0x45;
// The import has an id of its own, but its patch data reaches the device as "45", just like that
// of a write.
constexpr int64_t importClipboardId = 0x45A;
constexpr int64_t selectEditorId = 0xB0C0;
constexpr int64_t getSelectedId = 0x33;

using Commands = std::vector<std::string>;
using Step = StepFaults::Step;

// Compares the first n bytes only, so either side may be longer. Both sizes are checked first,
// because memcmp would otherwise read past a short buffer.
bool sameBytes (const juce::MemoryBlock& a, const std::vector<uint8_t>& b, size_t n)
{
    return a.getSize() >= n && b.size() >= n && std::memcmp (a.getData(), b.data(), n) == 0;
}

std::vector<uint8_t> bytesOf (const juce::MemoryBlock& block)
{
    const auto* data = static_cast<const uint8_t*> (block.getData());
    return std::vector<uint8_t> (data, data + block.getSize());
}

// With all set, the marked patches go and the tests pass 0 as the number. Without it, only the
// patch with that number goes, and only if it is marked.
std::shared_ptr<const Command> writePatches (SW& sw, bool all, int number)
{
    CommandRequest request;
    request.id = patchWriteId;
    request.argument = number;
    request.callerFlag = all;
    request.callerNumber = 0;
    request.timeoutMs = 3000;
    return sw.execute (request);
}

// Also clears the mark of each patch not in the list, so earlier marks cannot add to the next
// write. The lock is released on return, before a command runs.
void markOnly (SW& sw, std::initializer_list<int> numbers)
{
    std::lock_guard<std::recursive_mutex> guard (sw.getDataLock());
    for (auto& patch : sw.getPatchList())
        patch.needsWrite = std::find (numbers.begin(), numbers.end(), patch.number) != numbers.end();
}
} // namespace

TEST (PatchInfo, FormatBytesGiveKindAndWidthAndModeThreeForcesTheColumnOffset)
{
    struct Case
    {
        std::array<uint8_t, 4> format;
        uint8_t mode;
        uint8_t columnOffset;
        int32_t kind;
        uint8_t width;
        uint8_t expectedColumnOffset;
    };
    // In these rows the width is the number of format bytes that are not zero: 0, 3, 1, 0 gives 2
    // and 7, 3, 2, 1 gives 4. All zeros give kind 0 and width 0. Under mode 3 the column offset
    // becomes 1 whether the device sent 0 or 9.
    const Case cases[] {
        { { 0, 3, 1, 0 }, 0, 0, 2, 2, 0 },
        { { 0, 0, 0, 0 }, 0, 5, 0, 0, 5 },
        { { 2, 0, 0, 0 }, 0, 0, 3, 1, 0 },
        { { 7, 3, 2, 1 }, 0, 0, 1, 4, 0 },
        { { 1, 0, 0, 0 }, 3, 0, 1, 1, 1 },
        { { 1, 0, 0, 0 }, 3, 9, 1, 1, 1 },
    };
    // One rig serves all rows, so a value kept from an earlier run would show: the column offset 5
    // of the second row has to be back at 0 in the third.
    PatchMemoryRig rig;
    for (const auto& c : cases)
    {
        auto layout = rig.memory().getLayout();
        layout.columnFormat = c.format;
        layout.rowFormat = c.format;
        layout.bankFormat = c.format;
        layout.numberingMode = c.mode;
        layout.columnOffset = c.columnOffset;
        layout.rowOffset = 4;
        rig.memory().load (layout, {});
        rig.controllerRig().run (patchInfoId);

        std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
        const auto& bank = rig.sw().getPatchBank();
        for (const auto* format : { &bank.columnFormat, &bank.rowFormat, &bank.bankFormat })
        {
            EXPECT_EQ (format->kind, c.kind);
            EXPECT_EQ (format->width, c.width);
        }
        EXPECT_EQ (bank.columnFormat.offset, c.expectedColumnOffset);
        // The row offset stays 4 in the mode 3 rows too, so only the column's is forced.
        EXPECT_EQ (bank.rowFormat.offset, 4);
        EXPECT_EQ (bank.numberingMode, c.mode);
        // These four values come from the rig's default layout, which the loop does not touch.
        EXPECT_EQ (bank.patchCount, 5);
        EXPECT_EQ (bank.patchDataLength, 256);
        EXPECT_EQ (bank.patchesPerBank, 10);
        EXPECT_EQ (bank.patchesPerRow, 5);
    }
}

TEST (LoadAllPatches, EveryPatchIsTheDevicesBlockByteForByteAndABadCrcIsLogged)
{
    PatchMemoryRig::Layout layout;
    layout.count = 12; // two banks: bank and row numbers travel too
    layout.perBank = 8;
    layout.perRow = 4;
    PatchMemoryRig rig (layout);
    // With eight patches to a bank, patch 9 is the second one of the second bank. Its checksum is
    // wrong but its bytes are intact, so the loop below expects an exact copy of it as well.
    rig.device().getPatches().faults.set (Step::PatchLoad, { {}, false, true }, 9);
    rig.loadPatches();

    std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
    const auto& patches = rig.sw().getPatchList();
    ASSERT_EQ (patches.size(), 12u);
    for (unsigned n = 0; n < patches.size(); ++n)
    {
        const auto& patch = patches[n];
        EXPECT_EQ (patch.number, (int) n);
        EXPECT_EQ (patch.name, "Patch " + std::to_string (n));
        ASSERT_NE (patch.rawBlock, nullptr);
        EXPECT_EQ (*patch.rawBlock, rig.block (n)) << "slot " << n;
    }
    EXPECT_TRUE (rig.logged ("CRC mismatch in a loaded patch"));
    EXPECT_EQ (patches[9].name, "Patch 9") << "the block is still decoded";
}

TEST (PatchWrite, TheAllFormSendsExactlyTheMarkedPatchesBetweenAudioOffAndOn)
{
    PatchMemoryRig rig;
    rig.loadPatches();
    {
        // Edited on the program's side: the device must end up with these bytes.
        std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
        for (int n : { 1, 3 })
        {
            auto& patch = rig.sw().getPatchList()[(size_t) n];
            patch.name = "Edited " + std::to_string (n);
            // The result is compared on rawBlock, so the new name has to be carried into the block
            // and not only set in the field.
            patch.writeNameAndComment();
        }
    }
    markOnly (rig.sw(), { 1, 3 });
    rig.device().clearReceived();

    writePatches (rig.sw(), true, 0);
    EXPECT_EQ (rig.receivedCommands(), (Commands { "56", "45", "45", "57" }));
    EXPECT_EQ (rig.memory().getWrittenSlots(), (std::vector<unsigned> { 1, 3 }));
    std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
    for (int n : { 1, 3 })
    {
        const auto& patch = rig.sw().getPatchList()[(size_t) n];
        EXPECT_FALSE (patch.needsWrite);
        EXPECT_TRUE (sameBytes (*patch.rawBlock, rig.memory().getSlot ((unsigned) n), patch.rawBlock->getSize()));
        EXPECT_EQ (rig.memory().getSlot ((unsigned) n).size(), 256u);
    }
    EXPECT_TRUE (rig.device().isAudioEnabled());
}

TEST (PatchWrite, OnePatchThatIsNotMarkedSendsNoPatchData)
{
    PatchMemoryRig rig;
    rig.loadPatches();
    markOnly (rig.sw(), { 4 });
    rig.device().clearReceived();
    // Patch 2 is not marked, so it is skipped without an error, though audio is still turned off
    // and on.
    writePatches (rig.sw(), false, 2);
    EXPECT_EQ (rig.receivedCommands(), (Commands { "56", "57" }));

    rig.device().clearReceived();
    writePatches (rig.sw(), false, 4);
    EXPECT_EQ (rig.receivedCommands(), (Commands { "56", "45", "57" }));
    EXPECT_EQ (rig.memory().getWrittenSlots(), (std::vector<unsigned> { 4 }));
}

TEST (PatchWrite, ABadStatusSendsNoFurtherPatchTurnsAudioBackOnAndEndsInError)
{
    PatchMemoryRig rig;
    rig.loadPatches();
    markOnly (rig.sw(), { 1, 3 });
    // Status 8 answers patch 1, the first of the two marked. Patch 3 is not tried after that, so
    // only one "45" arrives, and "57" still follows it.
    rig.device().getPatches().faults.set (Step::PatchData, { 8, false, false }, 1);
    rig.device().clearReceived();

    EXPECT_THROW (writePatches (rig.sw(), true, 0), std::runtime_error);
    EXPECT_EQ (rig.receivedCommands(), (Commands { "56", "45", "57" }));
    EXPECT_TRUE (rig.device().isAudioEnabled());
    EXPECT_TRUE (rig.memory().getWrittenSlots().empty());
    {
        std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
        EXPECT_TRUE (rig.sw().getPatchList()[1].needsWrite) << "a refused patch stays marked";
        EXPECT_TRUE (rig.sw().getPatchList()[3].needsWrite);
    }
    EXPECT_NE (rig.sw().getCommandManager().findCommand (patchWriteId)->getLastError().find ("ERROR in command response : Patch Write"),
               std::string::npos);

    // The queue is in step with the device: the next run works.
    rig.device().getPatches().faults.clear();
    rig.device().clearReceived();
    // Both patches go without being marked again, because the failed run cleared neither mark.
    writePatches (rig.sw(), true, 0);
    EXPECT_EQ (rig.receivedCommands(), (Commands { "56", "45", "45", "57" }));
    EXPECT_EQ (rig.memory().getWrittenSlots(), (std::vector<unsigned> { 1, 3 }));
}

TEST (PatchWrite, ADeviceThatRefusesToTurnAudioOffGetsNoPatchAndAudioBack)
{
    PatchMemoryRig rig;
    rig.loadPatches();
    markOnly (rig.sw(), { 0 });
    rig.device().answerWithStatus (SimulatedDevice::makerKey ({ 0x56 }), 5);
    rig.device().clearReceived();
    EXPECT_THROW (writePatches (rig.sw(), true, 0), std::runtime_error);
    // "57" is sent even though "56" was refused, so audio is asked back on whatever the device did
    // with the first command.
    EXPECT_EQ (rig.receivedCommands(), (Commands { "56", "57" }));
}

TEST (PatchWrite, APatchLongerThanTheDeviceTakesIsRefusedNotCut)
{
    PatchMemoryRig rig;
    rig.loadPatches();
    {
        std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
        auto& patch = rig.sw().getPatchList()[2];
        // These are 300 zeroed bytes against the device's patch length of 256. The refusal comes
        // after audio off, so "56" and "57" are still sent, with no "45" between them.
        patch.rawBlock = std::make_shared<juce::MemoryBlock> (300, true);
    }
    markOnly (rig.sw(), { 2 });
    rig.device().clearReceived();
    EXPECT_THROW (writePatches (rig.sw(), false, 2), std::runtime_error);
    EXPECT_EQ (rig.receivedCommands(), (Commands { "56", "57" }));
}

TEST (ImportClipboard, ThePatchAskedForGoesToTheEditBufferAndARunWithoutOneSendsNoStaleData)
{
    PatchMemoryRig rig;
    rig.loadPatches();
    markOnly (rig.sw(), { 1, 3 });
    rig.device().clearReceived();
    CommandRequest request;
    request.id = importClipboardId;
    // Each import clears the mark of the patch it sends. Asking for 3 leaves 1 marked, the run
    // with -1 takes 1, and the last run finds none.
    request.argument = 3;
    rig.sw().execute (request);
    EXPECT_EQ (rig.receivedCommands(), (Commands { "64 0E", "45", "64 0F" }));
    EXPECT_EQ (rig.memory().getEditBuffer(), rig.memory().getSlot (3)) << "patch 3 as asked, not the first marked";
    EXPECT_TRUE (rig.memory().getWrittenSlots().empty()) << "an import writes no slot";
    EXPECT_TRUE (rig.delegate.waitFor ("patchList"));
    {
        std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
        EXPECT_TRUE (rig.sw().getPatchList()[1].needsWrite) << "another patch's mark stays";
    }

    // Without a number the first marked patch goes; then none is marked and no data goes.
    request.argument = -1;
    rig.sw().execute (request);
    EXPECT_EQ (rig.memory().getEditBuffer(), rig.memory().getSlot (1));
    rig.device().clearReceived();
    rig.sw().execute (request);
    EXPECT_EQ (rig.receivedCommands(), (Commands { "64 0E", "64 0F" }));
    EXPECT_TRUE (rig.device().isUiEnabled());
}

TEST (Selection, SelectEditorWithoutTheLayoutSendsNothingAndFails)
{
    PatchMemoryRig rig; // no "Patch Info" yet: patches per row is 0
    CommandRequest request;
    request.id = selectEditorId;
    request.argument = 7;
    request.timeoutMs = 2000;
    EXPECT_THROW (rig.sw().execute (request), std::runtime_error);
    // Running into the 50 ms timeout is the expected result here, and the index stays at -1.
    EXPECT_FALSE (rig.device().waitForReceived (1, 50));
    EXPECT_EQ (rig.sw().getEditingPatchIndex(), -1);
}

TEST (Selection, SelectEditorSendsBankAndProgramAndReadsThePatch)
{
    PatchMemoryRig::Layout layout;
    layout.count = 12;
    layout.perBank = 12;
    layout.perRow = 4;
    PatchMemoryRig rig (layout);
    rig.loadPatches();
    rig.device().clearReceived();
    CommandRequest request;
    request.id = selectEditorId;
    // With four patches to a row, 7 is row 1 and program 3, since 7 = 1 * 4 + 3. Two bank selects
    // and one program change carry this.
    request.argument = 7;
    rig.sw().execute (request);
    EXPECT_EQ (rig.memory().getSelected(), 7u);
    EXPECT_EQ (rig.sw().getEditingPatchIndex(), 7);
    EXPECT_EQ (rig.sw().getDeviceSelectedPatch(), 7);
    EXPECT_TRUE (rig.delegate.waitFor ("event:7"));
    EXPECT_TRUE (rig.device().waitForReceived (5, 3000)) << "the acknowledgement follows the dump";
    auto commands = rig.receivedCommands();
    // More commands may follow, so only the first five are compared. The wait above makes sure
    // they are there, as resize would fill a shorter list with empty strings.
    commands.resize (5);
    EXPECT_EQ (commands, (Commands { "B0", "B0", "C0", "64 13", "00" }))
        << "bank select, program change, the edit-buffer dump and its acknowledgement";
    ASSERT_TRUE (rig.delegate.waitFor ("editingPatch"));

    rig.memory().selectOnDevice (2);
    ASSERT_TRUE (rig.delegate.waitFor ("event:7", 2));
    CommandRequest ask;
    ask.id = getSelectedId;
    rig.sw().execute (ask);
    EXPECT_EQ (rig.sw().getEditingPatchIndex(), 2);
}

TEST (Selection, TheDevicesSelectionIsFollowedAndTheListenerTakesTheNextOne)
{
    PatchMemoryRig::Layout layout;
    layout.count = 12;
    layout.perBank = 12;
    layout.perRow = 4;
    PatchMemoryRig rig (layout);
    rig.loadPatches();

    rig.selectOnDevice (7); // bank select 0 and 1, program 3
    EXPECT_EQ (rig.sw().getEditingPatchIndex(), 7);
    {
        std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
        ASSERT_NE (rig.sw().getEditingPatch(), nullptr);
        EXPECT_EQ (rig.sw().getEditingPatch()->name, "Patch 7");
    }
    EXPECT_EQ (rig.sw().getUneditedCopy().name, "Patch 7") << "a fresh edit buffer is the unedited copy";

    // A second selection shows that the first did not use the listener up. 10 is row 2 and program
    // 2, since 10 = 2 * 4 + 2.
    rig.selectOnDevice (10);
    EXPECT_EQ (rig.sw().getEditingPatchIndex(), 10);
    EXPECT_EQ (rig.sw().getDeviceSelectedPatch(), 10);
}

TEST (Selection, TheCurrentNumberAgainSendsNothingAndDropsEditsOnlyWithoutAutoSave)
{
    for (bool autoSave : { false, true })
    {
        PatchMemoryRig rig;
        rig.loadPatches();
        rig.selectOnDevice (2);
        {
            std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
            rig.sw().getDeviceData().autoSave = autoSave;
            rig.sw().getEditingPatch()->name = "Changed";
        }
        rig.device().clearReceived();
        rig.delegate.clear();

        // 2 is already the editing patch. Without auto-save its name goes back to "Patch 2" and
        // one reset is announced. With auto-save "Changed" stays and becomes the unedited copy,
        // and nothing is reset.
        rig.sw().setEditingPatchFromHw (2);
        rig.sw().waitForAsyncCalls();
        EXPECT_FALSE (rig.device().waitForReceived (1, 50)) << "auto-save " << autoSave;
        const std::string expected = autoSave ? "Changed" : "Patch 2";
        EXPECT_EQ (rig.sw().getUneditedCopy().name, expected) << "the copy is taken again";
        std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
        EXPECT_EQ (rig.sw().getEditingPatch()->name, expected) << "auto-save " << autoSave;
        EXPECT_EQ (rig.delegate.count ("reset"), autoSave ? 0 : 1);
    }
}

TEST (PatchDump, UpdatesItsListPatchAndTellsTheEditorWhenItIsOpen)
{
    PatchMemoryRig rig;
    rig.loadPatches();
    rig.selectOnDevice (1);

    const auto edited = PatchMemoryRig::blockNamed ("From HW");
    auto layout = rig.memory().getLayout();
    std::vector<std::vector<uint8_t>> blocks;
    for (unsigned n = 0; n < layout.count; ++n)
        blocks.push_back (n == 1 || n == 3 ? bytesOf (edited) : bytesOf (rig.block (n)));
    // The device now holds new bytes in slots 1 and 3 while the program's list still has the old
    // ones, so the name "From HW" has to come in through a dump.
    rig.memory().load (layout, blocks);
    rig.delegate.clear();

    rig.memory().sendPatchDump (3); // outside the editor
    ASSERT_TRUE (rig.delegate.waitFor ("patchList"));
    EXPECT_EQ (rig.delegate.count ("event:9"), 0);

    rig.sw().setInEditor (true);
    rig.delegate.clear();
    rig.memory().sendPatchDump (1); // the editing patch, in the editor
    // Only event:11 is waited for. The other two are counted straight after it, so they have to be
    // announced first.
    ASSERT_TRUE (rig.delegate.waitFor ("event:11"));
    EXPECT_EQ (rig.delegate.count ("event:9"), 1);
    EXPECT_EQ (rig.delegate.count ("patchList"), 1);

    EXPECT_EQ (rig.sw().getUneditedCopy().name, "From HW"); // its lock before the data lock
    std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
    EXPECT_EQ (rig.sw().getPatchList()[3].name, "From HW");
    EXPECT_EQ (rig.sw().getPatchList()[1].name, "From HW");
}
