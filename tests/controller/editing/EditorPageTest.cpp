/*
 * Checks what entering, leaving and using the editor page sends to the simulated device, and when
 * the patch then counts as edited. Entering reads the effect descriptions if they are not loaded
 * yet, then the patch's dump and display texts, and leaves an unedited copy for
 * isCurrentPatchEdited() to compare with. The tests watch two sides: the device's command log,
 * closed off by a sentinel query, and the announcements the delegate counts. Edits are written
 * straight into the list under the data lock, because the controller's own threads work on the
 * same patches.
 */
#include "controller/editing/EditingFixture.h"

#include <cstring>
#include <functional>

using namespace strumwell::test;

namespace
{
class EditorPage : public EditingTest
{
protected:
    explicit EditorPage (PatchMemoryRig::Layout layout = {}) : EditingTest (layout) {}

    // Enters the editor page and waits until the display texts its dump asks for have come.
    void enter()
    {
        // The count is taken before entering because the announcement may come before the wait
        // starts; asking for one more than this cannot be met by an older one.
        const int shown = rig.delegate.count ("editingPatch");
        rig.sw().EnterEditorPage();
        ASSERT_TRUE (rig.delegate.waitFor ("editingPatch", shown + 1));
    }

    // The commands of an editor-page entry, the effect descriptions' "next" requests left out.
    std::vector<std::string> entered()
    {
        // The log is cleared first and read behind a sentinel, so it holds this entry's commands
        // and nothing still queued is missed.
        rig.device().clearReceived();
        enter();
        std::vector<std::string> commands;
        for (const auto& c : commandsBeforeSentinel())
            if (c != "64 05")
                commands.push_back (c);
        return commands;
    }
};

class EmbeddedEditorPage : public EditorPage
{
protected:
    EmbeddedEditorPage() : EditorPage (embeddedLayout()) {}
};

using Mutation = std::function<void (DevicePatch&)>;
} // namespace

TEST_F (EditorPage, EnteringReadsEffectsOnceThenLeavesAsyncModeAndReadsThePatch)
{
    // Three slots: two display requests on this device, once on entering, once after the dump.
    const std::vector<std::string> displays (4, "64 02");
    auto expected = std::vector<std::string> { "64 04", "53", "64 13", "00" };
    expected.insert (expected.end(), displays.begin(), displays.end());
    EXPECT_EQ (entered(), expected);
    EXPECT_TRUE (rig.sw().isInEditor());
    EXPECT_TRUE (rig.sw().isFxParamInfoLoaded());
    // A second entry drops only the leading "64 04"; the dump and all four display requests go out
    // again.
    expected.erase (expected.begin());
    EXPECT_EQ (entered(), expected) << "the effect descriptions are read once";

    rig.device().clearReceived();
    rig.sw().LeaveEditorPage();
    EXPECT_FALSE (rig.sw().isInEditor());
    EXPECT_EQ (commandsBeforeSentinel(), (std::vector<std::string> { "52" }));
    EXPECT_TRUE (rig.delegate.waitFor ("editorLeft"));
}

TEST_F (EditorPage, AFailedStepLeavesThePageAsItWas)
{
    rig.device().answerWithStatus (SimulatedDevice::makerKey ({ 0x64, 0x13 }), 4); // no dump: a time-out
    // The call returns normally although the dump never comes, so a caller learns of the failure
    // from isInEditor(), not from an exception.
    rig.sw().EnterEditorPage();
    EXPECT_FALSE (rig.sw().isInEditor());
}

TEST_F (EmbeddedEditorPage, EnteringLocksTheDevicesControlsAndLeavingSendsNothing)
{
    const auto commands = entered();
    // The size is asserted first, since the indexing and the begin() + 2 below would otherwise run
    // past a short list.
    ASSERT_GE (commands.size(), 5u);
    EXPECT_EQ (commands[0], "64 0E");
    EXPECT_EQ (commands[1], "64 04");
    EXPECT_EQ (std::vector<std::string> (commands.begin() + 2, commands.end()),
               (std::vector<std::string> { "53", "64 13", "00", "64 02", "64 02" }))
        << "the controls stay locked; one display request for every slot";
    EXPECT_FALSE (rig.device().isUiEnabled());

    rig.device().clearReceived();
    rig.sw().LeaveEditorPage();
    EXPECT_TRUE (commandsBeforeSentinel().empty());
    // A count of zero means something only once the asynchronous calls have ended; an announcement
    // still under way would slip past the check.
    rig.sw().waitForAsyncCalls();
    EXPECT_EQ (rig.delegate.count ("editorLeft"), 0);
}

TEST_F (EditorPage, AnEditIsSeenFieldByFieldAgainstTheUneditedCopy)
{
    // The display shows the units as the block has them.
    DeviceDisplay::Slot off;
    off.onOff = "0";
    rig.device().getPatches().display.setSlot (1, off);
    rig.device().getPatches().display.setSlot (2, off);
    EXPECT_FALSE (rig.sw().isCurrentPatchEdited()) << "outside the editor on this device";
    {
        std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
        editing().name = "Changed";
    }
    EXPECT_FALSE (rig.sw().isCurrentPatchEdited()) << "outside the editor, even when changed";
    {
        std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
        editing().name = "Patch 1";
    }
    enter(); // takes the unedited copy
    settle();
    ASSERT_FALSE (rig.sw().isCurrentPatchEdited());

    struct Case
    {
        const char* what;
        Mutation change;
        bool edited;
    };
    // Each case makes a single change and names the verdict it must give by itself. Even an
    // appended slot id of 0 counts, so the id lists must match in length as well. An effect id
    // that changes while the slot ids stay the same does not count, nor does the comment.
    std::vector<Case> cases {
        { "name", [] (DevicePatch& p) { p.name += "!"; }, true },
        { "unit count", [] (DevicePatch& p) { p.unitParams.emplace_back(); }, true },
        { "slot ids", [] (DevicePatch& p) { p.slotEffectIds.push_back (0); }, true },
        { "unit on/off", [] (DevicePatch& p) { p.unitParams[0].active = ! p.unitParams[0].active; }, true },
        { "second slot on/off", [] (DevicePatch& p) { p.unitParams[0].secondSlotActive = ! p.unitParams[0].secondSlotActive; }, true },
        { "a value", [] (DevicePatch& p) { p.unitParams[1].params[4] += 1; }, true },
        { "value count", [] (DevicePatch& p) { p.unitParams[1].params.pop_back(); }, true },
        { "effect id alone", [] (DevicePatch& p) { p.unitParams[1].effectId += 1; }, false },
        { "comment", [] (DevicePatch& p) { p.comment = "other"; }, false },
    };
    // This list and the next cover words 0 to 25, each once: 0 to 8, 14 to 18 and 20 to 24 are
    // compared, while 9 to 13, 19 and 25 may differ freely. The lambdas capture w by value,
    // because they run after the loop has ended.
    for (size_t w : std::vector<size_t> { 0, 1, 2, 3, 4, 5, 6, 7, 8, 14, 15, 16, 17, 18, 20, 21, 22, 23, 24 })
        cases.push_back ({ "a compared word", [w] (DevicePatch& p) { p.patchWords[w] += 1; }, true });
    for (size_t w : std::vector<size_t> { 9, 10, 11, 12, 13, 19, 25 })
        cases.push_back ({ "a word left out", [w] (DevicePatch& p) { p.patchWords[w] += 1; }, false });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        DevicePatch kept;
        {
            // The copy and the change share one lock, so no dump can come between them and be lost
            // when the copy is put back.
            std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
            kept = editing();
            c.change (editing());
        }
        EXPECT_EQ (rig.sw().isCurrentPatchEdited(), c.edited);
        std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
        // Without this the change would carry over into the next case, and the cases that expect
        // no edit would fail.
        editing() = kept;
    }

    // Reset brings the unedited copy back into the list.
    {
        std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
        editing().unitParams[1].params[0] = 99;
    }
    EXPECT_TRUE (rig.sw().isCurrentPatchEdited());
    rig.sw().ResetCurrentPatchToUnedited();
    EXPECT_FALSE (rig.sw().isCurrentPatchEdited());
    EXPECT_TRUE (rig.delegate.waitFor ("reset"));
}

TEST_F (EditorPage, AnEditStaysEditedThroughADumpOfAnotherSlotAndTheEditingSlotsOwnDumpRetakesTheCopy)
{
    enter();
    settle();
    {
        std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
        // The value is changed in the list only. The device knows nothing of it, so its slot 1
        // still holds the value as loaded.
        editing().unitParams[1].params[0] += 1;
    }
    ASSERT_TRUE (rig.sw().isCurrentPatchEdited());

    rig.memory().sendPatchDump (3);
    ASSERT_TRUE (rig.delegate.waitFor ("patchList"));
    // Besides waiting, this forgets the first "patchList" announcement, so the next wait can be
    // met only by the second dump's.
    settle();
    EXPECT_TRUE (rig.sw().isCurrentPatchEdited()) << "another slot's dump leaves the edit counting";

    rig.memory().sendPatchDump (1); // the device's own copy of the editing slot
    ASSERT_TRUE (rig.delegate.waitFor ("patchList"));
    settle();
    EXPECT_FALSE (rig.sw().isCurrentPatchEdited());
}

TEST_F (EditorPage, ReloadingThePatchListDropsTheUneditedCopy)
{
    enter();
    // Shows that there was a copy to drop; otherwise the checks after the reload would pass
    // without proving anything.
    ASSERT_FALSE (rig.sw().getUneditedCopy().name.empty());
    rig.sw().loadAllPatches();
    EXPECT_TRUE (rig.sw().getUneditedCopy().name.empty());
    EXPECT_EQ (rig.sw().getUneditedCopy().slotCount, 0u);
    // With no copy to compare with, the patch does not count as edited.
    EXPECT_FALSE (rig.sw().isCurrentPatchEdited());
}

TEST_F (EditorPage, SelectingTheSamePatchOnlyNotifiesAnotherRunsTheExchange)
{
    auto* current = rig.sw().getEditingPatch();
    rig.sw().SelectEditingPatch (current, false, false);
    ASSERT_TRUE (rig.delegate.waitFor ("editingPatch"));
    EXPECT_TRUE (commandsBeforeSentinel().empty());

    // The announcement from the first selection has to be forgotten, or the wait after the second
    // one would return at once.
    rig.delegate.clear();
    rig.device().clearReceived();
    DevicePatch* third = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
        third = &rig.sw().getPatchList()[3];
    }
    rig.sw().SelectEditingPatch (third, false, false);
    ASSERT_TRUE (rig.delegate.waitFor ("editingPatch"));
    const auto commands = commandsBeforeSentinel();
    // Guards the begin() + 4 below. Only the first four commands are compared, because the
    // requests that follow the dump are not the subject here.
    ASSERT_GE (commands.size(), 4u);
    EXPECT_EQ (std::vector<std::string> (commands.begin(), commands.begin() + 4),
               (std::vector<std::string> { "B0", "B0", "C0", "64 13" }));
    // B0 and C0 are the MIDI statuses of a control change and a program change on the first
    // channel. They move the device's own selection, which is checked here apart from the
    // controller's index.
    EXPECT_EQ (rig.memory().getSelected(), 3u);
    EXPECT_EQ (rig.sw().getEditingPatchIndex(), 3);
    std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
    EXPECT_EQ (editing().name, "Patch 3");
}

TEST_F (EditorPage, AStalePatchOrAForcedReselectAreHandledByNumber)
{
    // The forced-reselect flag reloads the same patch.
    rig.sw().markEditingPatchStale();
    // The same pointer without the mark would bring an announcement and no command; with it the
    // whole exchange runs, and the mark is gone afterwards.
    rig.sw().SelectEditingPatch (rig.sw().getEditingPatch(), false, false);
    ASSERT_TRUE (rig.delegate.waitFor ("editingPatch"));
    EXPECT_FALSE (rig.sw().isEditingPatchStale());
    auto commands = commandsBeforeSentinel();
    ASSERT_FALSE (commands.empty());
    EXPECT_EQ (commands[0], "B0");

    // A patch the list does not hold: nothing is sent, the pages are still told.
    rig.device().clearReceived();
    rig.delegate.clear();
    // A local object can be passed because the patch is looked up by its number, not its address.
    // No entry has number 40, so the index stays at 1.
    DevicePatch gone;
    gone.number = 40;
    rig.sw().SelectEditingPatch (&gone, false, false);
    ASSERT_TRUE (rig.delegate.waitFor ("editingPatch"));
    EXPECT_TRUE (commandsBeforeSentinel().empty());
    EXPECT_EQ (rig.sw().getEditingPatchIndex(), 1);
}

TEST_F (EditorPage, AnImportSendsTheBlockIntoTheEditBufferBeforeTheSelection)
{
    DevicePatch* second = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
        second = &rig.sw().getPatchList()[2];
    }
    // Compared with a plain selection, the B0 and C0 messages are missing: selecting on the device
    // would load the slot over the block just sent.
    rig.sw().SelectEditingPatch (second, true, true); // no selection: the imported block stays
    ASSERT_TRUE (rig.delegate.waitFor ("editingPatch"));
    const auto commands = commandsBeforeSentinel();
    EXPECT_EQ (std::vector<std::string> (commands.begin(), commands.begin() + 4),
               (std::vector<std::string> { "64 0E", "45", "64 0F", "64 13" }));
    const auto raw = rig.memory().getEditBuffer();
    const auto& sent = rig.block (2);
    // The edit buffer may be longer than the block, so the sizes are checked first and only the
    // block's own length is compared.
    ASSERT_GE (raw.size(), sent.getSize());
    EXPECT_EQ (std::memcmp (raw.data(), sent.getData(), sent.getSize()), 0) << "the block arrived whole";
    std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
    // Sending the patch into the edit buffer is enough to clear its mark.
    EXPECT_FALSE (rig.sw().getPatchList()[2].needsWrite);
}
