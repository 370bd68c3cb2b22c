/*
 * Checks the ways in which a patch leaves the controller: as name characters, into one slot, as
 * all changed patches, as a list, from files, into the edit buffer, by Save and by patch select.
 * The tests call a form, then compare the device's command log and memory with what was asked, and
 * often the needsWrite mark in the controller's list. Some forms have finished when they return
 * and throw on a refusal; the list and file forms run on and end with a "patchList" announcement,
 * which runListForm() waits for. The last tests cover patch number labels, which depend on the
 * numbering settings alone.
 */
#include "controller/editing/EditingFixture.h"

#include "support/PatchBlockBuilder.h"

#include "protocol/patch/PatchBlock.h"

#include <cstring>
#include <functional>

using namespace strumwell::test;

namespace
{
class PatchWriting : public EditingTest
{
protected:
    // Returns a copy, so a test can change the patch freely and the list sees the change only if a
    // write puts it there. The copy still shares its raw block with the list entry. A number past
    // the list makes at() throw.
    DevicePatch listed (int n)
    {
        std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
        return rig.sw().getPatchList().at ((size_t) n);
    }

    // Whether the device's slot starts with the block, byte for byte.
    static bool holds (const std::vector<uint8_t>& slot, const juce::MemoryBlock& block)
    {
        // The size comes first so that memcmp cannot read past a short slot. Bytes after the block
        // are ignored.
        return slot.size() >= block.getSize() && std::memcmp (slot.data(), block.getData(), block.getSize()) == 0;
    }

    // Runs a list form and waits for its closing announcement.
    template <typename Write>
    void runListForm (Write write)
    {
        // Counted before the write starts, because a short write may announce its end before the
        // wait begins. A failed wait ends only this helper; the calling test goes on.
        const int before = rig.delegate.count ("patchList");
        write();
        ASSERT_TRUE (rig.delegate.waitFor ("patchList", before + 1, 10000));
    }
};
} // namespace

TEST_F (PatchWriting, ANameGoesAsTenSignedCharactersEachEchoed)
{
    struct Case
    {
        std::string name;
        std::vector<uint32_t> values;
    };
    const std::vector<uint32_t> spaces (5, 0x20);
    // Ten characters go whatever the name's length: "Clean" is filled up with five spaces and
    // "TwelveChars!" is cut after the "r". Characters count as signed, so 0xE9 is -23 and goes as
    // the 32-bit value 0xFFFFFFE9, which value() joins again from seven-bit groups.
    const Case cases[] {
        { "Clean", { 'C', 'l', 'e', 'a', 'n', 0x20, 0x20, 0x20, 0x20, 0x20 } },
        { "Caf\xE9", { 'C', 'a', 'f', 0xFFFFFFE9u, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20 } },
        { "TwelveChars!", { 'T', 'w', 'e', 'l', 'v', 'e', 'C', 'h', 'a', 'r' } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        rig.device().clearReceived();
        auto patch = listed (2);
        patch.name = c.name;
        EXPECT_TRUE (rig.sw().WritePatch (&patch, true, false, false, false));
        EXPECT_EQ (rig.device().receivedCount(), 10u) << "each waited for its echo: nothing else went";
        const auto sent = sentChanges (rig.device());
        ASSERT_EQ (sent.size(), 10u);
        for (size_t i = 0; i < 10; ++i)
        {
            EXPECT_EQ (sent[i].target(), 9);
            EXPECT_EQ (sent[i].param(), i);
            EXPECT_EQ (sent[i].value(), c.values[i]) << "character " << i;
        }
    }
    EXPECT_FALSE (rig.sw().WritePatch (nullptr, true, false, false, false)) << "a name needs a patch";
}

TEST_F (PatchWriting, APatchTheDeviceCannotRunOrThatIsNotListedIsRefusedWithNothingSent)
{
    // The refused patches are copies of a supported one with a single thing wrong each, so every
    // refusal has one cause. Here the generation bits 0x4 and the device's 0x1 have no bit in
    // common.
    auto foreign = listed (2);
    foreign.name = "Foreign";
    foreign.capabilities.generationBits = 0x4; // the device has 0x1
    auto stale = listed (2);
    stale.number = 40;
    auto noMask = listed (2);
    noMask.capabilities.featureMask = 0x2;
    auto higher = listed (2);
    higher.capabilities.level = 10; // the device's level is 9
    for (auto* patch : { &foreign, &stale, &noMask, &higher })
        EXPECT_FALSE (rig.sw().WritePatch (patch, false, true, false, false)) << patch->name;
    EXPECT_TRUE (commandsBeforeSentinel().empty());
    // The copy named "Foreign" carries number 2, so this shows that a refused patch is not taken
    // into the list either.
    EXPECT_EQ (listed (2).name, "Patch 2");
    EXPECT_FALSE (rig.sw().isPatchSupported (DevicePatch())) << "an empty patch";
    EXPECT_TRUE (rig.sw().isPatchSupported (listed (2)));
}

TEST_F (PatchWriting, WriteOnlyPutsThePatchIntoItsSlotByteForByte)
{
    auto patch = listed (3);
    patch.name = "Stored";
    patch.comment = "kept";
    EXPECT_TRUE (rig.sw().WritePatch (&patch, false, false, false, false));
    EXPECT_EQ (rig.receivedCommands(), (std::vector<std::string> { "45" }));
    // The write leaves the block it sent in the patch it was given, which is what the slot can
    // then be compared with.
    ASSERT_NE (patch.rawBlock, nullptr);
    EXPECT_TRUE (holds (rig.memory().getSlot (3), *patch.rawBlock));
    // The byte comparison shows only that the block arrived; parsing the slot shows that the new
    // name and comment had been built into it.
    DevicePatch readBack;
    const auto slot = rig.memory().getSlot (3);
    ASSERT_TRUE (parsePatch (juce::MemoryBlock (slot.data(), slot.size()), readBack));
    EXPECT_EQ (readBack.name, "Stored");
    EXPECT_EQ (readBack.comment, "kept");
    EXPECT_EQ (listed (3).name, "Stored");
    EXPECT_FALSE (listed (3).needsWrite);

    // A refusal reaches the caller, and the patch keeps its mark.
    rig.device().getPatches().faults.set (StepFaults::Step::PatchData, { std::optional<uint8_t> (8), false, false }, 3);
    // The write before had cleared the mark, so the mark found afterwards was set by this failed
    // write.
    EXPECT_THROW (rig.sw().WritePatch (&patch, false, false, false, false), std::runtime_error);
    EXPECT_TRUE (listed (3).needsWrite);
}

TEST_F (PatchWriting, TheAllFormSendsEveryPatchAReorderMovedBetweenAudioOffAndOn)
{
    {
        std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
        auto& list = rig.sw().getPatchList();
        // The swap moves the number along with the patch, so list[1] now has number 3 and list[3]
        // has number 1. Nothing is marked by hand: the write has to find the two by itself.
        std::swap (list[1], list[3]);
    }
    EXPECT_TRUE (rig.sw().WritePatch (nullptr, false, true, false, false));
    EXPECT_EQ (rig.receivedCommands(), (std::vector<std::string> { "56", "45", "45", "57" }));
    EXPECT_EQ (rig.memory().getWrittenSlots(), (std::vector<unsigned> { 1, 3 }));
    // The place in the list decides the slot: the block that came from patch 3 is now in slot 1,
    // and the other way round.
    EXPECT_TRUE (holds (rig.memory().getSlot (1), rig.block (3)));
    EXPECT_TRUE (holds (rig.memory().getSlot (3), rig.block (1)));
    for (int n : { 1, 3 })
    {
        EXPECT_FALSE (listed (n).needsWrite);
        // After the write the patches carry the numbers of their new places.
        EXPECT_EQ (listed (n).number, n);
    }
}

TEST_F (PatchWriting, InTheEditorAPatchGoesIntoTheEditBufferOnly)
{
    // Sets the state alone, without the reads of a real page entry, so the log holds nothing but
    // the write.
    rig.sw().setInEditor (true);
    auto patch = listed (2);
    patch.name = "Import";
    EXPECT_TRUE (rig.sw().WritePatch (&patch, false, true, false, true));
    EXPECT_TRUE (rig.delegate.waitFor ("patchList"));
    EXPECT_EQ (commandsBeforeSentinel(), (std::vector<std::string> { "64 0E", "45", "64 0F" }));
    EXPECT_TRUE (rig.memory().getWrittenSlots().empty()) << "no slot was written";
    EXPECT_TRUE (holds (rig.memory().getEditBuffer(), *patch.rawBlock));
}

TEST_F (PatchWriting, ImportsSendThePatchAskedForWhileARefusedOneKeepsItsMark)
{
    // Patch 0's write is refused: it stays marked, its slot unchanged.
    const auto slot0 = rig.memory().getSlot (0);
    auto refused = listed (0);
    refused.name = "Refused";
    rig.device().getPatches().faults.set (StepFaults::Step::PatchData, { std::optional<uint8_t> (8), false, false }, 0);
    EXPECT_THROW (rig.sw().WritePatch (&refused, false, false, false, false), std::runtime_error);
    // With the fault gone, a further write of patch 0 would succeed. That its slot stays unchanged
    // below therefore shows that none was tried.
    rig.device().getPatches().faults.clear();
    ASSERT_TRUE (listed (0).needsWrite);

    struct Case
    {
        const char* what;
        int number;
        std::function<void (DevicePatch&)> import;
    };
    const std::vector<Case> cases {
        { "selecting patch 1 with an import", 1,
          [this] (DevicePatch& p) { rig.sw().selectEditingPatchNumber (p.number, true, false); } },
        { "an in-editor write of patch 3", 3,
          [this] (DevicePatch& p) {
              // Only this case needs the editor state; it is taken back at the end so the checks
              // and later cases run outside the editor.
              rig.sw().setInEditor (true);
              p.comment = "new comment";
              EXPECT_TRUE (rig.sw().WritePatch (&p, false, true, false, true));
              EXPECT_TRUE (rig.delegate.waitFor ("patchList"));
              rig.sw().setInEditor (false);
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        settle();
        auto patch = listed (c.number);
        c.import (patch);
        // The selection goes on after its call has returned, so the edit buffer and the marks are
        // looked at only when everything has ended.
        settle();
        const auto asked = listed (c.number);
        ASSERT_NE (asked.rawBlock, nullptr);
        EXPECT_TRUE (holds (rig.memory().getEditBuffer(), *asked.rawBlock)) << "the edit buffer holds the patch asked for";
        // Patch 0 is also marked and comes first in the list; an import that sent the first marked
        // patch would leave this block here.
        EXPECT_FALSE (holds (rig.memory().getEditBuffer(), *listed (0).rawBlock));
        EXPECT_FALSE (asked.needsWrite);
        EXPECT_TRUE (listed (0).needsWrite) << "the refused patch keeps its mark";
        EXPECT_EQ (listed (0).name, "Refused");
        EXPECT_EQ (rig.memory().getSlot (0), slot0) << "the refused slot holds what the device had";
        EXPECT_TRUE (rig.memory().getWrittenSlots().empty()) << "an import writes no slot";
    }
}

TEST_F (PatchWriting, WritingANameLeavesTheUneditedAndOtherCopiesAlone)
{
    rig.sw().storeUneditedPatch();
    // The bytes are copied, not the pointer, so a change made inside the shared block would show
    // in the comparisons below.
    const auto before = *rig.sw().getUneditedCopy().rawBlock;
    DevicePatch* inList = nullptr;
    DevicePatch undoCopy;
    {
        std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
        inList = rig.sw().getEditingPatch();
        undoCopy = *inList; // shares the block
        inList->name = "Renamed";
    }
    // The unedited copy and the undo copy must keep the old bytes, so a write has to give the list
    // entry a new block and not alter the shared one in place.
    EXPECT_TRUE (rig.sw().WritePatch (inList, false, false, false, false));
    EXPECT_EQ (*rig.sw().getUneditedCopy().rawBlock, before);
    EXPECT_EQ (*undoCopy.rawBlock, before);
    EXPECT_NE (*listed (1).rawBlock, before);
    EXPECT_TRUE (holds (rig.memory().getSlot (1), *listed (1).rawBlock));
}

TEST_F (PatchWriting, TheListFormWritesEachPatchAndAlwaysEndsWithTheListAnnounced)
{
    std::vector<DevicePatch> patches { listed (0), listed (4) };
    patches[0].name = "First";
    patches[1].name = "Last";
    runListForm ([&] { rig.sw().WritePatch (patches); });
    EXPECT_FALSE (rig.sw().lastListWriteFailed());
    EXPECT_EQ (commandsBeforeSentinel(), (std::vector<std::string> { "56", "45", "45", "57" }));
    EXPECT_EQ (listed (0).name, "First");
    EXPECT_EQ (listed (4).name, "Last");
    EXPECT_TRUE (holds (rig.memory().getSlot (4), *listed (4).rawBlock));

    // The device refuses the second patch: audio comes back on and the failure can be read.
    rig.device().clearReceived();
    rig.device().getPatches().faults.set (StepFaults::Step::PatchData, { std::optional<uint8_t> (5), false, false }, 4);
    runListForm ([&] { rig.sw().WritePatch (patches); });
    // Unlike the single form, the list form throws nothing at its caller; this flag is where the
    // failure can be read. The closing command and the announcement come all the same.
    EXPECT_TRUE (rig.sw().lastListWriteFailed());
    EXPECT_EQ (commandsBeforeSentinel(), (std::vector<std::string> { "56", "45", "45", "57" }));
    EXPECT_TRUE (rig.device().isAudioEnabled());

    // In the editor the list form writes names only (each echo announces the list too).
    rig.device().clearReceived();
    rig.device().getPatches().faults.clear();
    rig.sw().setInEditor (true);
    rig.sw().WritePatch (patches);
    // One opening message, two names of ten characters and one closing message make 22.
    ASSERT_TRUE (rig.device().waitForReceived (1 + 20 + 1, 5000));
    const auto commands = commandsBeforeSentinel();
    EXPECT_EQ (commands.front(), "56");
    EXPECT_EQ (commands.back(), "57");
    EXPECT_EQ (sentChanges (rig.device()).size(), 20u);
}

TEST_F (PatchWriting, TheFileFormWritesEachFileIntoItsSlot)
{
    juce::TemporaryFile first (".spf"), junk (".spf");
    const auto fromFile = PatchMemoryRig::blockNamed ("From file");
    ASSERT_TRUE (first.getFile().replaceWithData (fromFile.getData(), fromFile.getSize()));
    ASSERT_TRUE (junk.getFile().replaceWithText ("no patch"));
    std::vector<juce::File> files { first.getFile(), junk.getFile(), juce::File ("/nonexistent/x.spf") };
    // Files and slots are paired by position: the good file goes to slot 3, the junk to 2 and the
    // missing one to 0. The fourth slot has no file and is not used.
    runListForm ([&] { rig.sw().WritePatch (files, { 3, 2, 0, 1 }); });
    // Files that are skipped do not count as a failed write.
    EXPECT_FALSE (rig.sw().lastListWriteFailed());
    EXPECT_EQ (commandsBeforeSentinel(), (std::vector<std::string> { "56", "45", "57" }))
        << "a file without a patch and one that cannot be read write nothing";
    EXPECT_EQ (listed (3).name, "From file");
    EXPECT_EQ (listed (3).number, 3);
    EXPECT_TRUE (holds (rig.memory().getSlot (3), *listed (3).rawBlock));
    EXPECT_EQ (listed (2).name, "Patch 2");

    // A slot past the list writes nothing.
    rig.device().clearReceived();
    // Slot 9 does not exist in the list, yet the opening and closing commands are sent and the end
    // is announced as usual.
    runListForm ([&] { rig.sw().WritePatch (files, { 9 }); });
    EXPECT_EQ (commandsBeforeSentinel(), (std::vector<std::string> { "56", "57" }));
}

TEST_F (PatchWriting, SavingStoresTheEditBufferAndTheAnswerUpdatesTheList)
{
    rig.sw().setUnitParam (0, 0, 42); // the device's edit buffer changes
    // Called for its sentinel only: the parameter change must have reached the device before the
    // log is cleared and the edit buffer saved.
    commandsBeforeSentinel();
    rig.device().clearReceived();
    rig.sw().Save (SW::SaveCommand::Save, -1);
    EXPECT_EQ (rig.receivedCommands(), (std::vector<std::string> { "64 0D" }));
    EXPECT_EQ (rig.memory().getSlot (1), rig.memory().getEditBuffer());
    EXPECT_EQ (listed (1).unitParams[0].params[0], 42) << "the stored block came back into the list";

    rig.device().clearReceived();
    // End without a patch number and Begin with one both send nothing and announce nothing. End
    // with a number, further down, reads the patch again and tells the pages.
    rig.sw().Save (SW::SaveCommand::End, -1);
    rig.sw().Save (SW::SaveCommand::Begin, 1);
    EXPECT_TRUE (commandsBeforeSentinel().empty());
    rig.sw().waitForAsyncCalls();
    EXPECT_EQ (rig.delegate.count ("editingPatch"), 0);

    rig.device().clearReceived();
    rig.sw().Save (SW::SaveCommand::End, 1);
    EXPECT_TRUE (rig.delegate.waitFor ("editingPatch"));
    const auto commands = commandsBeforeSentinel();
    ASSERT_FALSE (commands.empty());
    EXPECT_EQ (commands.front(), "64 13");
}

TEST_F (PatchWriting, WithoutAnEditingPatchSaveSendsNothing)
{
    {
        std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
        // An index of -1 stands for no editing patch.
        rig.sw().getPatchBank().editingIndex = -1;
    }
    rig.sw().Save (SW::SaveCommand::Save, -1);
    EXPECT_TRUE (commandsBeforeSentinel().empty());
}

TEST_F (PatchWriting, PatchSelectPutsABlockIntoTheEditBufferWithoutAnAnswer)
{
    auto patch = listed (4);
    rig.sw().sendPatchSelect (patch);
    // As no answer comes back, the sentinel is what shows that the device has dealt with the
    // message before its edit buffer is read.
    EXPECT_EQ (commandsBeforeSentinel(), (std::vector<std::string> { "28" }));
    EXPECT_EQ (rig.memory().getEditBuffer(), rig.memory().getSlot (4));
    EXPECT_EQ (rig.memory().getSelected(), 1u) << "nothing was selected";
}

TEST (PatchLabels, PiecesByKindWidthAndOffset)
{
    struct Piece
    {
        int value, width, kind;
        const char* before;
        const char* text;
    };
    // Kind 1 gives decimals filled up with zeros; a number wider than its width stays whole. Kinds
    // 3 and 2 give capital and small letters, filled up with spaces, and count on after Z: 25 is
    // Z, 26 is AA, and 52 is BA, since 52 / 26 - 1 is 1 and the remainder is 0. Kind 0 writes
    // nothing. A dash goes in only between text already there and a piece that is written.
    const Piece pieces[] {
        { 5, 3, 1, "", "005" }, { 123, 2, 1, "", "123" }, { 7, 0, 1, "", "7" }, { 27, 0, 3, "", "AB" },
        { 25, 0, 3, "", "Z" }, { 26, 0, 3, "", "AA" }, { 52, 0, 3, "", "BA" }, { 1, 3, 3, "", "  B" },
        { 27, 0, 2, "", "ab" }, { 4, 9, 0, "", "" }, { 5, 3, 1, "x", "x-005" }, { 4, 0, 0, "x", "x" },
    };
    for (const auto& p : pieces)
    {
        std::ostringstream stream;
        stream << p.before;
        SW::formatPatchNumber (stream, p.value, p.width, p.kind);
        EXPECT_EQ (stream.str(), p.text) << p.value << " kind " << p.kind;
    }
}

TEST_F (PatchWriting, LabelsFollowTheDevicesNumbering)
{
    struct Case
    {
        int mode, index;
        PatchNumberFormat bank, row, column;
        uint16_t perBank, perRow;
        const char* label;
        const char* bankText;
        const char* rowText;
        const char* columnText;
    };
    // Index 23 with ten per bank is place 3 in bank 2, so "2-3". With five per row, place 3 is row
    // 0, column 3, and the bank's offset of 1 turns 2 into 3, the letter D. Mode 3 does not start
    // the column again in each bank: 23 plus its offset of 1 gives "2-24". Modes 1 and 2 ignore
    // the layout and count from 0 and from 1.
    const Case cases[] {
        { 2, 0, {}, {}, {}, 10, 10, "1", "", "", "" },
        { 1, 0, {}, {}, {}, 10, 10, "0", "", "", "" },
        { 0, 23, { 0, 1, 0 }, { 0, 0, 0 }, { 0, 1, 1 }, 10, 10, "2-3", "2", "", "3" },
        { 0, 23, { 1, 3, 0 }, { 0, 1, 1 }, { 0, 1, 2 }, 10, 5, "D-0-03", "D", "000", "03" },
        { 3, 23, { 0, 1, 0 }, {}, { 1, 1, 0 }, 10, 10, "2-24", "2", "", "24" },
        { 0, 23, { 0, 1, 0 }, {}, { 0, 1, 1 }, 0, 10, "24", "", "", "" }, // no layout: index + 1
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        {
            // Only the numbering is set. The index is passed in, so the label for 23 needs no
            // patch at that place in the list.
            std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
            auto& bank = rig.sw().getPatchBank();
            bank.numberingMode = c.mode;
            bank.patchesPerBank = c.perBank;
            bank.patchesPerRow = c.perRow;
            bank.bankFormat = c.bank;
            bank.rowFormat = c.row;
            bank.columnFormat = c.column;
        }
        // An empty piece is a valid result, so the strings start as "-" to show whether each was
        // really written.
        std::string column = "-", row = "-", bankText = "-";
        EXPECT_EQ (rig.sw().patchNumberLabel (c.index, &column, &row, &bankText), c.label);
        // The pieces are compared for mode 0 with a layout; for the other rows the label alone is
        // checked.
        if (c.mode == 0 && c.perBank != 0)
        {
            EXPECT_EQ (bankText, c.bankText);
            EXPECT_EQ (row, c.rowText);
            EXPECT_EQ (column, c.columnText);
        }
        EXPECT_EQ (rig.sw().patchNumberLabel (c.index), c.label) << "without the pieces";
    }
}
