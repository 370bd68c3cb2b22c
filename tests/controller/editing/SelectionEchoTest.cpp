#include "controller/editing/EditingFixture.h"
#include "controller/patches/EditorSelections.h"

#include "protocol/patch/PatchBlock.h"

using namespace strumwell::test;

namespace
{
// In the editor on patch 1, auto-save off, with a device that reports its edit buffer as not
// stored: an import is an edit until it is saved.
class SelectionEcho : public EditingTest
{
protected:
    void SetUp() override
    {
        EditingTest::SetUp();
        rig.memory().setEditBufferFlag (0);
        const int shown = rig.delegate.count ("editingPatch");
        rig.sw().EnterEditorPage();
        ASSERT_TRUE (rig.delegate.waitFor ("editingPatch", shown + 1));
        settle();
        ASSERT_FALSE (rig.sw().getGlobalSetting15());
        ASSERT_FALSE (rig.sw().isCurrentPatchEdited());
    }

    // The three short messages that select patch n (5 per row), as the device echoes them.
    void echoSelection (unsigned n)
    {
        auto& seam = rig.controllerRig().seam();
        ASSERT_TRUE (seam.inject (juce::MidiMessage::controllerEvent (1, 0x00, (int) ((n / 5) >> 7))));
        ASSERT_TRUE (seam.inject (juce::MidiMessage::controllerEvent (1, 0x20, (int) ((n / 5) & 0x7F))));
        ASSERT_TRUE (seam.inject (juce::MidiMessage::programChange (1, (int) (n % 5))));
    }

    std::string editingName()
    {
        std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
        const auto* patch = rig.sw().getEditingPatch();
        return patch != nullptr ? patch->name : std::string();
    }

    std::string deviceBufferName()
    {
        const auto raw = rig.memory().getEditBuffer();
        DevicePatch patch;
        parsePatch (juce::MemoryBlock (raw.data(), raw.size()), patch);
        return patch.name;
    }
};
} // namespace

TEST_F (SelectionEcho, ALateEchoOfTheEditorsOwnSelectionLeavesTheImportedPatch)
{
    // What a clip insertion does: the editing patch changed, then imported into the edit buffer.
    DevicePatch* editing = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
        editing = rig.sw().getEditingPatch();
        const auto number = editing->number;
        ASSERT_TRUE (parsePatch (PatchMemoryRig::blockNamed ("Imported"), *editing));
        editing->number = number;
    }
    rig.sw().SelectEditingPatch (editing, true, false);
    ASSERT_TRUE (rig.delegate.waitFor ("editingPatch"));
    settle();
    ASSERT_EQ (deviceBufferName(), "Imported");
    EXPECT_EQ (editingName(), "Imported");
    EXPECT_TRUE (rig.sw().isCurrentPatchEdited()) << "an import not yet saved";

    // The echo of that selection reaches the listener after the dump that followed it.
    rig.clearLog();
    echoSelection (1); // taken in on this thread
    settle();
    EXPECT_TRUE (rig.logged ("its echo came late"));
    EXPECT_EQ (editingName(), "Imported");
    EXPECT_TRUE (rig.sw().isCurrentPatchEdited());
    EXPECT_EQ (rig.sw().getEditingPatchIndex(), 1);
    EXPECT_EQ (rig.delegate.count ("reset"), 0) << "nothing was reset over the import";
    EXPECT_TRUE (rig.receivedCommands().empty()) << "and nothing read again";

    // The same echo again is no longer expected: it is the device's own selection.
    echoSelection (1);
    ASSERT_TRUE (rig.delegate.waitFor ("reset"));
    settle();
    EXPECT_EQ (editingName(), "Patch 1") << "the device's reselection drops the unsaved import";
}

TEST_F (SelectionEcho, SelectionsMadeOnTheDeviceAreFollowedRightAfterTheEditorsOwn)
{
    DevicePatch other;
    {
        std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
        other = rig.sw().getPatchList().at (2);
    }
    rig.sw().SelectEditingPatch (&other, false, false);
    ASSERT_TRUE (waitForEditing ([] (const DevicePatch& p) { return p.number == 2; }));
    ASSERT_TRUE (rig.delegate.waitFor ("editingPatch"));
    settle();

    // Within the editor's window: another number, then the editor's number again.
    for (unsigned n : { 3u, 2u })
    {
        SCOPED_TRACE (n);
        const int dumps = rig.delegate.count ("event:7");
        rig.memory().selectOnDevice (n);
        ASSERT_TRUE (rig.delegate.waitFor ("event:7", dumps + 1)) << "the device's selection is read";
        EXPECT_EQ (rig.sw().getEditingPatchIndex(), (int) n);
        EXPECT_EQ (rig.sw().getDeviceSelectedPatch(), (int) n);
        settle();
    }
}

TEST (EditorSelections, AnEchoIsTakenOnceWhileItsWindowIsOpen)
{
    EditorSelections selections;
    selections.sent (4, true);
    EXPECT_TRUE (selections.followsImport (4));
    EXPECT_FALSE (selections.takeEcho (5)) << "another number";
    EXPECT_TRUE (selections.takeEcho (4)) << "while the run is under way";
    EXPECT_FALSE (selections.takeEcho (4)) << "once";

    selections.sent (4, false);
    selections.ended (4, 5000);
    EXPECT_FALSE (selections.followsImport (4));
    selections.deviceSelected();
    EXPECT_FALSE (selections.takeEcho (4)) << "a selection made on the device came after it";

    selections.sent (7, false);
    selections.ended (7, 0);
    EXPECT_FALSE (selections.takeEcho (7)) << "after its window";
}
