/*
 * Lets the simulated device send files to the editor and checks what lands below one folder in the
 * user's documents. A test gives the sender a name, content and chunk size, waits for the
 * updater-done message or the end of the transfer, and compares the disk with what was sent.
 * Refused names, a blocked target, a silent device and a write past a size limit make transfers
 * fail; what was on the disk before then has to survive, with no partial file beside it.
 */
#include "sim/files/DeviceFileSystem.h"
#include "support/ControllerRig.h"
#include "support/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <thread>

using strumwell::test::ControllerRig;

namespace
{
constexpr int64_t spaceId = 0x6029;

// Gives bytes that vary with their place: with seed 3 they run 3, 34, 65, and at index 9 the sum
// 282 wraps to 26. As 31 is odd, the values repeat only after 256 bytes, so a lost or shifted
// chunk shows.
std::vector<uint8_t> pattern (size_t size, uint8_t seed = 3)
{
    std::vector<uint8_t> bytes (size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = (uint8_t) ((i * 31 + seed) & 0xFF);
    return bytes;
}

// An unreadable file gives an empty vector, which cannot equal the non-empty patterns the tests
// compare with.
std::vector<uint8_t> contentOf (const juce::File& file)
{
    juce::MemoryBlock block;
    if (! file.loadFileAsData (block))
        return {};
    const auto* data = static_cast<const uint8_t*> (block.getData());
    return std::vector<uint8_t> (data, data + block.getSize());
}

class DeviceRequests : public ::testing::Test
{
protected:
    static ControllerRig::Settings settings()
    {
        ControllerRig::Settings s;
        // Shorter than the 5000 ms the tests wait, so a stalled transfer gives up before the test
        // does.
        s.fileRequestTimeoutMs = 1500;
        return s;
    }

    // The folder is removed before the link opens, so that this clean-up cannot take away anything
    // the device sends.
    void SetUp() override
    {
        root().deleteRecursively();
        ASSERT_TRUE (rig.openLink());
    }

    void TearDown() override { root().deleteRecursively(); }

    // SetUp and TearDown delete this folder with its contents, so the files counted below it come
    // from the running test.
    static juce::File root()
    {
        return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("VEXO K517");
    }

    DeviceFileSender& sender() { return rig.device().getFileSystem().sender(); }

    // The device's messages are handled in order: once the answer to a later command came, the
    // open request before it has been handled.
    void settle()
    {
        rig.run (spaceId);
        // Gives work that runs on behind the command time to show, which matters because callers
        // go on to check that nothing happened.
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }

    // Compares the full key, so a message that merely begins with these bytes is not counted.
    int editorAnswersToOpen()
    {
        int n = 0;
        for (const auto& m : rig.device().getReceived())
            if (SimulatedDevice::keyOf (m) == SimulatedDevice::makerKey ({ 0x60, 0x04, 0x20 }))
                ++n;
        return n;
    }

    std::vector<juce::File> filesUnderRoot() const
    {
        auto found = root().findChildFiles (juce::File::findFiles, true);
        return std::vector<juce::File> (found.begin(), found.end());
    }

    // The receiving thread tidies up after the command's end: give it a moment.
    bool waitForFiles (size_t count)
    {
        // Looks up to 100 times, 20 ms apart, so it gives up after about two seconds.
        for (int i = 0; i < 100; ++i)
        {
            if (filesUnderRoot().size() == count)
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }
        return false;
    }

    ControllerRig rig { settings() };
};
} // namespace

TEST_F (DeviceRequests, AFileLandsByItsExactExtensionAndHoldsWhatTheDeviceSent)
{
    // The match is case-sensitive: DELAY.VD2 goes to SW while delay.vd2 stays in the root, and
    // likewise for .svg. Names with another extension or none stay in the root too.
    const std::vector<std::pair<std::string, std::string>> cases {
        { "DELAY.VD2", "SW/DELAY.VD2" },   { "ICON.svg", "EffectIcons/ICON.svg" },
        { "delay.vd2", "delay.vd2" },      { "ICON.SVG", "ICON.SVG" },
        { "NOTES.TXT", "NOTES.TXT" },      { "README", "README" },
    };
    int done = 0;
    for (const auto& [name, place] : cases)
    {
        SCOPED_TRACE (name);
        // The counter serves twice: as the seed, so that the files differ in content, and as the
        // running total of finished transfers. The first file has seed 0 and waits for a total of
        // 1.
        const auto bytes = pattern (300, (uint8_t) done);
        rig.device().getFileSystem().store().store (name, bytes, 0);
        ASSERT_TRUE (sender().sendStored (name, name, 128));
        ASSERT_TRUE (sender().waitForUpdaterDone (++done, 5000));
        EXPECT_EQ (sender().answers().finalStatus, 0);
        EXPECT_EQ (contentOf (root().getChildFile (place)), bytes);
    }
    EXPECT_EQ (filesUnderRoot().size(), cases.size()) << "nothing else was left behind";
}

TEST_F (DeviceRequests, AMultiChunkFileReplacesAnExistingOneExactly)
{
    const auto target = root().getChildFile ("SW/BIG.VD2");
    ASSERT_TRUE (target.getParentDirectory().createDirectory());
    // The old file is longer than the new one, 5000 against 2000 bytes, so a tail left by
    // overwriting in place would show.
    ASSERT_TRUE (target.replaceWithData (std::vector<uint8_t> (5000, 0xAA).data(), 5000));
    const auto bytes = pattern (2000);
    sender().send ("BIG.VD2", bytes, 300);
    ASSERT_TRUE (sender().waitForUpdaterDone (1, 5000));
    // 2000 bytes at 300 a chunk make six full chunks and one of 200.
    EXPECT_EQ (sender().answers().lengths.size(), 7u);
    EXPECT_EQ (contentOf (target), bytes);
    EXPECT_EQ (filesUnderRoot().size(), 1u);
}

TEST_F (DeviceRequests, NamesThatAreNotPlainFileNamesAreRefused)
{
    for (const std::string name : { "", ".", "..", "...", "SW/../X.VD2", "..\\X.VD2", "/X.svg" })
    {
        SCOPED_TRACE ("\"" + name + "\"");
        sender().send (name, pattern (50), 760);
        settle();
        // A later command has been answered by now, so 0 means refused and not merely pending.
        EXPECT_EQ (editorAnswersToOpen(), 0) << "nothing sent";
        EXPECT_FALSE (root().exists()) << "nothing created";
    }
}

TEST_F (DeviceRequests, AFailedTransferLeavesNoFileAndSendsNoUpdaterDone)
{
    // The target is a folder with a file in it: the received data cannot take its place.
    const auto inside = root().getChildFile ("SW/BLOCKED.VD2/KEEP");
    // Creates the parent folders as well, which makes BLOCKED.VD2 a folder that is not empty.
    ASSERT_TRUE (inside.create());
    sender().send ("BLOCKED.VD2", pattern (200), 760);
    ASSERT_TRUE (sender().waitForEnd (5000));
    EXPECT_EQ (sender().answers().finalStatus, 0) << "the transfer itself went through";
    EXPECT_TRUE (waitForFiles (1)) << "the partial file is gone";
    settle();
    EXPECT_EQ (sender().updaterDoneCount(), 0);
    EXPECT_TRUE (inside.existsAsFile());
}

TEST_F (DeviceRequests, ADeviceSilentMidTransferLeavesNoFileAndTheQueueRunsOn)
{
    const auto target = root().getChildFile ("SW/HALF.VD2");
    ASSERT_TRUE (target.getParentDirectory().createDirectory());
    ASSERT_TRUE (target.replaceWithText ("old"));
    // The 500 bytes need five chunks of 100, so the transfer stops partway.
    sender().goSilentAfter (1);
    sender().send ("HALF.VD2", pattern (500), 100);
    ASSERT_TRUE (rig.device().waitForReceived (3, 5000));
    // The transfer gives up after its limit; then the next command runs.
    EXPECT_EQ (rig.run (spaceId, 5000)->getStatus(), CommandState::Completed);
    EXPECT_EQ (sender().updaterDoneCount(), 0);
    EXPECT_TRUE (waitForFiles (1)) << "no partial file left";
    EXPECT_EQ (target.loadFileAsString(), "old") << "the old file stays";

    // The next transfer goes through.
    sender().goSilentAfter (-1);
    sender().send ("HALF.VD2", pattern (500), 100);
    ASSERT_TRUE (sender().waitForUpdaterDone (1, 5000));
    EXPECT_EQ (contentOf (target), pattern (500));
}

// A full disk during a transfer: the data never replaces the file that was there.
TEST_F (DeviceRequests, ATransferWhoseWriteFailsLeavesTheOldFile)
{
    const auto target = root().getChildFile ("SW/KEEP.VD2");
    ASSERT_TRUE (target.getParentDirectory().createDirectory());
    ASSERT_TRUE (target.replaceWithText ("old module"));
    {
        // In force for this block. At 700 bytes a chunk the third would take the file from 1400 to
        // 2100, past the limit. The settling stays inside, so that the failure is dealt with
        // before the limit is lifted.
        const strumwell::test::FileSizeLimit limit (1500);
        sender().send ("KEEP.VD2", pattern (4000), 700);
        ASSERT_TRUE (sender().waitForEnd (5000));
        settle();
    }
    EXPECT_EQ (sender().updaterDoneCount(), 0);
    EXPECT_TRUE (waitForFiles (1)) << "no temporary file left";
    EXPECT_EQ (target.loadFileAsString(), "old module");

    // With room on the disk the same transfer replaces it.
    sender().send ("KEEP.VD2", pattern (4000), 700);
    ASSERT_TRUE (sender().waitForUpdaterDone (1, 5000));
    EXPECT_EQ (contentOf (target), pattern (4000));
    EXPECT_EQ (filesUnderRoot().size(), 1u);
}
