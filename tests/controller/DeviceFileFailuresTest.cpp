/*
 * Breaks file transfers at chosen points and checks what the controller reports, what stays on the
 * device and that the link still works. Faults are armed in the simulated file system, then a
 * write, read or find runs. The outcomes differ: running out of space makes writeLocalFile return
 * false and tell the delegates, while rejected chunks, silence and missing files throw. After
 * running out of space writeLocalFile removes its partial file, but writeDeviceFile leaves the
 * part it wrote.
 */
#include "DeviceFileFixture.h"

#include "sim/DeviceCodec.h"

#include <algorithm>
#include <mutex>

using strumwell::test::ControllerRig;
using strumwell::test::DeviceFileFixture;

namespace
{
constexpr uint8_t unlinkOperation = 0x24;
constexpr uint8_t acknowledgement = 0x05;
constexpr uint8_t closeOperation = 0x21;

class DeviceFileFailures : public DeviceFileFixture
{
protected:
    // Static because it is called for the base class's constructor argument, before this object's
    // own part exists. The 1500 ms become the default write limit, so a test against a silent
    // device ends soon.
    static ControllerRig::Settings shortWrites()
    {
        ControllerRig::Settings settings;
        settings.fileWriteTimeoutMs = 1500;
        return settings;
    }

    DeviceFileFailures() : DeviceFileFixture (shortWrites()) {}

    // The device still answers the next command after a failed transfer.
    void expectTheNextCommandWorks()
    {
        EXPECT_EQ (rig.run (FileSystemSteps::spaceId)->getStatus(), CommandState::Completed);
    }
};

struct FaultCase
{
    const char* what;
    std::function<void (DeviceFileSystem&)> arm;
};
} // namespace

TEST_F (DeviceFileFailures, OutOfSpaceTellsTheDelegatesOnceLeavesNoFileAndReturnsFalse)
{
    const std::vector<FaultCase> cases {
        { "at the open", [] (DeviceFileSystem& f) {
             FileSystemFaults faults;
             faults.outOfSpaceAtOpen = true;
             f.setFaults (faults);
         } },
        { "after the first chunk", [] (DeviceFileSystem& f) {
             FileSystemFaults faults;
             faults.outOfSpaceAfterChunks = 1;
             f.setFaults (faults);
         } },
        { "by filling the space", [] (DeviceFileSystem& f) {
             f.store().setTotalSpace (3000);
             // OTHER.BIN takes 1000 of the 3000 bytes, and the 2000 left cannot hold the 2500-byte
             // file. No fault is armed: the store itself runs full.
             f.store().store ("OTHER.BIN", std::vector<uint8_t> (1000), 0);
         } },
    };
    const auto path = localFile ("big.bin", pattern (2500));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        files().setFaults ({});
        files().store().setTotalSpace (1 << 20);
        files().store().clear();
        c.arm (files());
        delegate.clear();

        EXPECT_FALSE (sw().writeLocalFile ("BIG.BIN", path, 10000));
        // Drained first, because the delegates are told on other threads and a second announcement
        // could still be under way.
        sw().waitForAsyncCalls();
        EXPECT_EQ (delegate.count ("storageFull:0"), 1);
        EXPECT_FALSE (files().store().contains ("BIG.BIN")) << "the partial file was removed";
        EXPECT_EQ (files().transfers().openCount(), 0u) << "the write was closed";
        EXPECT_GE (received (unlinkOperation).size(), 2u) << "unlinked before and after";
        expectTheNextCommandWorks();
        rig.device().clearReceived();
    }
}

TEST_F (DeviceFileFailures, OutOfSpaceIsReturnedAsTheRunAndTheBlockIsReleased)
{
    FileSystemFaults faults;
    faults.outOfSpaceAfterChunks = 1;
    files().setFaults (faults);
    auto block = std::make_shared<juce::MemoryBlock> (2000, true);
    std::weak_ptr<juce::MemoryBlock> watch = block;

    // The block is moved in, so the test keeps just the weak pointer, which expires once the
    // controller has dropped its copies too. The returned run can then outlive the transfer
    // without holding the data.
    const auto run = sw().writeDeviceFile ("PART.BIN", true, true, std::move (block), 10000);
    ASSERT_NE (run, nullptr);
    EXPECT_EQ (run->getStatus(), CommandState::Error);
    EXPECT_TRUE (run->workFlag);
    EXPECT_EQ (run->request.data, nullptr);
    EXPECT_TRUE (watch.expired()) << "neither the command nor its copy keeps the block";
    // One chunk carries 760 bytes, so 2000 bytes would go as 760 + 760 + 480. Space ends after the
    // first chunk, and 760 zero bytes remain, because this call, unlike writeLocalFile, does not
    // unlink afterwards.
    EXPECT_EQ (files().store().read ("PART.BIN"), std::vector<uint8_t> (760, 0)) << "the device keeps what it wrote";
}

TEST_F (DeviceFileFailures, ARejectedChunkEndsTheWriteInErrorAndRemovesTheFile)
{
    const std::vector<FaultCase> cases {
        { "disk error on the first chunk", [] (DeviceFileSystem& f) {
             FileSystemFaults faults;
             faults.errorChunk = 1;
             faults.errorStatus = -3;
             f.setFaults (faults);
         } },
        { "damaged second chunk (CRC)", [] (DeviceFileSystem& f) {
             FileSystemFaults faults;
             faults.damagedChunk = 2;
             f.setFaults (faults);
         } },
    };
    const auto path = localFile ("big.bin", pattern (2500));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        files().store().clear();
        c.arm (files());
        delegate.clear();

        EXPECT_THROW (sw().writeLocalFile ("BIG.BIN", path, 10000), std::runtime_error);
        EXPECT_FALSE (files().store().contains ("BIG.BIN"));
        EXPECT_EQ (files().transfers().openCount(), 0u);
        sw().waitForAsyncCalls();
        EXPECT_EQ (delegate.count ("storageFull:0"), 0);

        files().setFaults ({});
        // At 760 bytes a chunk, 1600 bytes make three chunks, so the fault on the second one is
        // reached too.
        auto block = std::make_shared<juce::MemoryBlock> (1600, true);
        c.arm (files());
        try
        {
            sw().writeDeviceFile ("DIRECT.BIN", true, true, block, 10000);
            ADD_FAILURE() << "a rejected chunk was reported as written";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_NE (std::string (e.what()).find ("FFS Write - Error"), std::string::npos) << e.what();
        }
        files().setFaults ({});
        expectTheNextCommandWorks();
    }
}

TEST_F (DeviceFileFailures, SilenceMidTransferTimesOutAndLeavesTheNextCommandWorking)
{
    FileSystemFaults faults;
    faults.silentChunk = 2;
    files().setFaults (faults);
    const auto path = localFile ("big.bin", pattern (3000));
    // The limit 0 stands for the default of 1500 ms set by this fixture.
    EXPECT_THROW (sw().writeLocalFile ("BIG.BIN", path, 0), std::runtime_error);
    EXPECT_EQ (received (unlinkOperation).size(), 1u) << "no clean-up against a device that does not answer";
    expectTheNextCommandWorks();

    // Armed again because this fault is spent once it has fired: the last read below gets the
    // whole file with nothing cleared in between.
    files().setFaults (faults);
    auto block = std::make_shared<juce::MemoryBlock> (3000, true);
    std::weak_ptr<juce::MemoryBlock> watch = block;
    EXPECT_THROW (sw().writeDeviceFile ("BIG.BIN", false, true, std::move (block), 0), std::runtime_error);
    expectTheNextCommandWorks(); // runs once the timed-out run has ended
    EXPECT_TRUE (watch.expired()) << "a run that timed out lets go of its block";

    files().store().store ("READ.BIN", pattern (3000), 0);
    files().setFaults (faults);
    EXPECT_THROW (sw().readDeviceFileData ("READ.BIN", 300), std::runtime_error);
    expectTheNextCommandWorks();
    EXPECT_EQ (bytesOf (sw().readDeviceFileData ("READ.BIN")->workData), pattern (3000));
}

TEST_F (DeviceFileFailures, TimeLimitZeroTakesTheDefault)
{
    // The answer to the open comes after 200 ms, within the default (1500 ms here): 0 is no "at once".
    rig.device().delayReplyTo (SimulatedDevice::makerKey ({ 0x60, 0x20 }), 200);
    EXPECT_EQ (sw().writeDeviceFile ("A.BIN", false, true, {}, 0)->getStatus(), CommandState::Completed);
    // No answer at all: the default limit ends the wait.
    rig.device().clearFaults();
    rig.device().dropReplyTo (SimulatedDevice::makerKey ({ 0x60, 0x20 }));
    EXPECT_THROW (sw().writeDeviceFile ("B.BIN", false, true, {}, 0), std::runtime_error);
    rig.device().clearFaults();
    expectTheNextCommandWorks();
}

TEST_F (DeviceFileFailures, FindOfAMissingFileFailsWithAnEmptyNameAndSendsNothingMore)
{
    CommandRequest find;
    find.id = FileSystemSteps::findId;
    find.text = "NOPE.VD2";
    // execute() would throw here and lose the run; runAndKeep hands it back along with the state,
    // so its fields can be checked.
    const auto [state, run] = runAndKeep (find);
    EXPECT_EQ (state, CommandState::Error);
    ASSERT_NE (run, nullptr);
    EXPECT_EQ (run->workText, "");
    EXPECT_EQ (run->workSize, 0);
    EXPECT_TRUE (received (acknowledgement).empty()) << "no acknowledgement after the failed find";
    EXPECT_THROW (sw().readDeviceFileData ("NOPE.VD2"), std::runtime_error);
    expectTheNextCommandWorks();
}

TEST_F (DeviceFileFailures, AReadOfAFileThatVanishesFailsWithoutLeavingItOpen)
{
    // Found, then gone before the open: the open's status ends the read, with nothing to close.
    files().store().store ("GONE.BIN", pattern (10), 0);
    CommandRequest find;
    find.id = FileSystemSteps::findId;
    find.text = "GONE.BIN";
    // The find has to succeed first, since it supplies the size the read takes as its argument.
    // Removing the file afterwards makes the open the first step to fail.
    const auto found = sw().execute (find);
    files().store().remove ("GONE.BIN");

    CommandRequest read;
    read.id = FileSystemSteps::readId;
    read.argument = found->workSize;
    // After the leading byte, the eight characters of the name are padded with five zeros to 13
    // bytes, room for a 12-character name and its terminator.
    read.payload = { 2, 'G', 'O', 'N', 'E', '.', 'B', 'I', 'N', 0, 0, 0, 0, 0 };
    const auto [state, run] = runAndKeep (read);
    EXPECT_EQ (state, CommandState::Error);
    EXPECT_NE (run->workText.find ("File not found"), std::string::npos) << run->workText;
    EXPECT_TRUE (received (closeOperation).empty());
    expectTheNextCommandWorks();
}
