#include "controller/editing/EditingFixture.h"

#include <future>

using namespace strumwell::test;

namespace
{
class EditingDisconnect : public EditingTest
{
};
} // namespace

TEST_F (EditingDisconnect, AfterEnteringTheEditorADisconnectLeavesAsyncModeAlone)
{
    const int shown = rig.delegate.count ("editingPatch");
    rig.sw().EnterEditorPage();
    ASSERT_TRUE (rig.delegate.waitFor ("editingPatch", shown + 1));
    settle();
    rig.sw().disconnect();
    EXPECT_EQ (rig.receivedCommands(), (std::vector<std::string> { "51" }));
    EXPECT_EQ (rig.sw().getUneditedCopy().slotCount, 0u);
}

// The selection thread holds the patch's number: a disconnect that empties the list under it
// leaves it nothing to point into; it ends and the pages are told.
TEST_F (EditingDisconnect, ADisconnectWhileTheSelectionThreadWaitsEndsItCleanly)
{
    DevicePatch* third = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
        third = &rig.sw().getPatchList()[3];
    }
    rig.memory().holdAnswers (300);
    rig.sw().SelectEditingPatch (third, false, false);
    ASSERT_TRUE (rig.device().waitForReceived (1, 2000)); // the selection is under way
    rig.sw().disconnect();
    EXPECT_TRUE (rig.delegate.waitFor ("editingPatch", 1, 10000));
    EXPECT_EQ (rig.sw().getEditingPatch(), nullptr);
    std::lock_guard<std::recursive_mutex> guard (rig.sw().getDataLock());
    EXPECT_TRUE (rig.sw().getPatchList().empty());
}

TEST_F (EditingDisconnect, TheFileFormHoldsADisconnectOffUntilItEnds)
{
    juce::TemporaryFile file (".spf");
    const auto block = PatchMemoryRig::blockNamed ("Held");
    ASSERT_TRUE (file.getFile().replaceWithData (block.getData(), block.getSize()));
    std::vector<juce::File> files { file.getFile() };

    rig.memory().holdAnswers (300); // the patch's status comes late
    rig.sw().WritePatch (files, { 2 });
    ASSERT_TRUE (rig.device().waitForReceived (2, 2000)); // Disable Audio and the patch went
    auto disconnecting = std::async (std::launch::async, [this] { rig.sw().disconnect(); });
    disconnecting.get();
    EXPECT_EQ (rig.receivedCommands(), (std::vector<std::string> { "56", "45", "57", "53", "51" }));
    EXPECT_TRUE (rig.delegate.waitFor ("patchList"));
    EXPECT_FALSE (rig.sw().lastListWriteFailed());
    EXPECT_TRUE (rig.memory().getWrittenSlots() == std::vector<unsigned> { 2 });
}
