/*
 * Drives device file transfers through the controller and checks them from both ends: the bytes
 * the simulated device ends up holding and the messages that carried them. A test acts through
 * sw(), then looks at files().store() for the stored file, at received() for the messages of one
 * operation and at files().transfers() for handles still open. Received messages pile up until
 * clearReceived is called, so tests that compare messages case by case clear them at the start of
 * a case.
 */
#include "DeviceFileFixture.h"

#include "protocol/support/Constants.h"
#include "sim/DeviceCodec.h"
#include "support/VdlModuleWriter.h"

#include <thread>

using strumwell::test::DeviceFileFixture;

namespace
{
constexpr uint8_t M = manufacturerId;
constexpr uint8_t writeOperation = 0x23;
constexpr uint8_t readOperation = 0x22;
constexpr uint8_t unlinkOperation = 0x24;
constexpr uint8_t openOperation = 0x20;

class DeviceFiles : public DeviceFileFixture
{
};

// The raw bytes each write message carried (its count field), checked against its packed length.
std::vector<uint32_t> writtenCounts (const std::vector<std::vector<uint8_t>>& writes)
{
    std::vector<uint32_t> counts;
    for (const auto& body : writes)
    {
        // Five bytes are just the leading part that ends in the operation, so there is no count at
        // offset 10 to read.
        if (body.size() == 5)
        {
            counts.push_back (0); // a write without data
            continue;
        }
        const auto n = (uint32_t) DeviceCodec::fromGroups (body.data() + 10, 5);
        // Packing adds one byte per started group of seven. For n = 760 that is 766 / 7 = 109, so
        // the body is 15 + 760 + 109 + 5 = 889 bytes; for n = 1 it is 22.
        EXPECT_EQ (body.size(), 15 + n + (n + 6) / 7 + 5) << "handle, count, packed data, CRC";
        counts.push_back (n);
    }
    return counts;
}
} // namespace

TEST_F (DeviceFiles, LocalFilesMakeTheRoundTripByteForByteInChunksOf760)
{
    struct Case
    {
        size_t size;
        std::vector<uint32_t> writes; // raw bytes per write message
        // A file that ends exactly on a chunk border needs no extra read to find its end: 760
        // bytes take one read, 761 take two. An empty file still takes one.
        size_t reads;
    };
    const std::vector<Case> cases {
        { 0, { 0 }, 1 },          { 1, { 1 }, 1 },           { 759, { 759 }, 1 },
        { 760, { 760 }, 1 },      { 761, { 760, 1 }, 2 },    { 1500, { 760, 740 }, 2 },
        { 5000, { 760, 760, 760, 760, 760, 760, 440 }, 7 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("size " + std::to_string (c.size));
        const auto bytes = pattern (c.size, (unsigned) c.size);
        const auto path = localFile ("file.bin", bytes);
        // Without this the write and read counts below would include the messages of the previous
        // case.
        rig.device().clearReceived();

        if (c.size == 0)
        {
            // An empty local file is not written; the device's own empty file still reads back.
            EXPECT_FALSE (sw().writeLocalFile ("EMPTY.BIN", path, 0));
            EXPECT_EQ (rig.device().receivedCount(), 0u);
            // An empty block handed straight to the device write goes out as one write without
            // data, which writtenCounts reports as 0.
            sw().writeDeviceFile ("EMPTY.BIN", true, true, std::make_shared<juce::MemoryBlock>(), 0);
        }
        else
            ASSERT_TRUE (sw().writeLocalFile ("EMPTY.BIN", path, 0));

        // The device name is the same in each case, so the new bytes must replace what the
        // previous case left.
        EXPECT_EQ (files().store().read ("EMPTY.BIN"), bytes);
        EXPECT_EQ (writtenCounts (received (writeOperation)), c.writes);
        EXPECT_EQ (files().transfers().openCount(), 0u);

        const auto read = sw().readDeviceFileData ("EMPTY.BIN");
        ASSERT_NE (read, nullptr);
        EXPECT_EQ (bytesOf (read->workData), bytes);
        EXPECT_EQ (read->workDone, c.size);
        EXPECT_EQ (received (readOperation).size(), c.reads);
        EXPECT_EQ (files().transfers().openCount(), 0u) << "the read was closed";
    }
}

// The name field has a fixed size: 12 letters leave room for one zero, 13 fill it completely, and
// 16 lose their last three. Shorter names are padded with zeros, so a reader of the field must
// stop at 13 bytes and not rely on a terminator.
TEST_F (DeviceFiles, NamesTravelInThirteenBytesCutWithoutATerminator)
{
    struct Case
    {
        std::string name;
        std::vector<uint8_t> field;
    };
    const std::vector<Case> cases {
        { "ABCDEFGHIJKL", { 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 0 } },
        { "ABCDEFGHIJKLM", { 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M' } },
        { "ABCDEFGHIJKLMNOP", { 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M' } },
        { "MODEL.VSP", { 'M', 'O', 'D', 'E', 'L', '.', 'V', 'S', 'P', 0, 0, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        rig.device().clearReceived();
        auto block = std::make_shared<juce::MemoryBlock> (3, true);
        sw().writeDeviceFile (c.name, true, true, block, 0);

        std::vector<uint8_t> unlink { M, 0x00, 0x6E, 0x60, unlinkOperation };
        unlink.insert (unlink.end(), c.field.begin(), c.field.end());
        // Ten bytes stand between the operation and the name here, so the name starts at offset
        // 15; in the unlink message it follows the operation directly at offset 5.
        std::vector<uint8_t> open { M, 0x00, 0x6E, 0x60, openOperation, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
        open.insert (open.end(), c.field.begin(), c.field.end());
        EXPECT_EQ (received (unlinkOperation), std::vector<std::vector<uint8_t>> { unlink });
        EXPECT_EQ (received (openOperation), std::vector<std::vector<uint8_t>> { open });

        // The read is given the full name again, so it has to be cut in the same way as the write
        // for the file to be found.
        const auto read = sw().readDeviceFileData (c.name);
        EXPECT_EQ (bytesOf (read->workData), std::vector<uint8_t> (3, 0)) << "found and read under the cut name";
    }
}

TEST_F (DeviceFiles, WritingWithoutUnlinkSendsNoUnlinkAndReplacesTheFile)
{
    // The old file is longer than the new one: if the write merely overlaid it, two of the nines
    // would remain at the end.
    files().store().store ("LIST.VT2", { 9, 9, 9, 9 }, 0);
    auto block = std::make_shared<juce::MemoryBlock> (2, true);
    const auto run = sw().writeDeviceFile ("LIST.VT2", false, false, block, 0);
    EXPECT_EQ (run->getStatus(), CommandState::Completed);
    EXPECT_TRUE (received (unlinkOperation).empty());
    EXPECT_EQ (files().store().read ("LIST.VT2"), std::vector<uint8_t> (2, 0));
    // The count is taken after the run has completed; 1 means the test's own pointer is the sole
    // owner left.
    EXPECT_EQ (block.use_count(), 1) << "a block that is not handed over is copied, not kept";
}

TEST_F (DeviceFiles, LocalFilesThatCannotBeReadSendNothing)
{
    const auto empty = localFile ("empty.bin", {});
    const std::vector<std::string> paths { folder.getChildFile ("missing.bin").getFullPathName().toStdString(), empty,
                                           "relative/path.bin", "", folder.getFullPathName().toStdString() };
    for (const auto& path : paths)
    {
        SCOPED_TRACE ("path '" + path + "'");
        EXPECT_FALSE (sw().writeLocalFile ("X.BIN", path, 0));
        // The count is not cleared between paths, so a message sent for one path would also fail
        // the paths after it.
        EXPECT_EQ (rig.device().receivedCount(), 0u);
    }
}

TEST_F (DeviceFiles, ReadsAModuleStoredOnTheDeviceIntoItsEffect)
{
    strumwell::test::VdlModuleDefinition definition;
    definition.id = 0x01000010;
    definition.name = "Comp";
    definition.categoryText = "DYN";
    definition.picture = strumwell::test::VdlModuleWriter::drawnPicture ("ring", 16, 8);
    strumwell::test::VdlModuleDefinition::Language english;
    english.description = "Squeezes";
    english.params = { { "Level", "Output", false, false } };
    definition.english = english;
    const auto module = strumwell::test::VdlModuleWriter::write (definition);
    files().store().store ("COMP.VD2", bytesOf (module), 0);

    VdlEffect effect;
    // The extension differs in case from the stored COMP.VD2, and the read must find the file all
    // the same.
    effect.fileName = "COMP.vd2";
    const auto read = sw().readDeviceFile (effect);
    ASSERT_NE (read, nullptr);
    EXPECT_EQ (read->workData, module);
    EXPECT_EQ (effect.name, "Comp");
    EXPECT_EQ (effect.id, 0x01000010u);
    EXPECT_EQ (effect.loadState.load(), (int) VdlEffect::loaded);

    // A file that is absent and a file that cannot be parsed both give a null result, so callers
    // can't tell the two apart by the pointer.
    VdlEffect absent;
    absent.fileName = "NOPE.vd2";
    EXPECT_EQ (sw().readDeviceFile (absent), nullptr);

    files().store().store ("JUNK.VD2", { 1, 2, 3 }, 0);
    VdlEffect junk;
    junk.fileName = "JUNK.VD2";
    EXPECT_EQ (sw().readDeviceFile (junk), nullptr) << "bytes that are no module";
}

TEST_F (DeviceFiles, StoresTheFileSystemFigures)
{
    DeviceFileStore::Figures figures;
    // The values reach the ends of their ranges: 0x3FFF fills 14 bits and 0xFFFFFFFF fills 32. A
    // bit lost while splitting them into 7-bit SysEx bytes would show here.
    figures.info = { 0x3FFF, 0, 0x155, 7 };
    figures.descriptor = { 0xFFFFFFFFu, 0x80000000u, 12345u };
    files().store().setFigures (figures);
    files().store().setTotalSpace (1 << 20);
    files().store().store ("A.BIN", std::vector<uint8_t> (1000), 0);

    rig.run (FileSystemSteps::infoReadId);
    rig.run (FileSystemSteps::descriptorId);
    rig.run (FileSystemSteps::spaceId);
    rig.run (FileSystemSteps::flushId);
    EXPECT_EQ (sw().getFileSystemInfo(), figures.info);
    EXPECT_EQ (sw().getFileSystemDescriptor(), figures.descriptor);
    EXPECT_EQ (sw().getTotalSpace(), 1u << 20);
    // Free space is the total less the stored bytes: 1048576 - 1000 = 1047576.
    EXPECT_EQ (sw().getFreeSpace(), (1u << 20) - 1000u);
}

// Both files need several chunks, seven for 5000 bytes and four for 3001, so the two transfers
// have room to overlap. Mixed handles or chunks would damage at least one of the files.
TEST_F (DeviceFiles, TwoThreadsWritingDifferentFilesBothLeaveThemWhole)
{
    const auto first = pattern (5000, 11);
    const auto second = pattern (3001, 12);
    const auto firstPath = localFile ("first.bin", first);
    const auto secondPath = localFile ("second.bin", second);
    bool firstWritten = false, secondWritten = false;
    std::thread a ([&] { firstWritten = sw().writeLocalFile ("FIRST.BIN", firstPath, 0); });
    std::thread b ([&] { secondWritten = sw().writeLocalFile ("SECOND.BIN", secondPath, 0); });
    // The flags are plain bools written by the threads; joining first is what makes reading them
    // below well defined.
    a.join();
    b.join();
    EXPECT_TRUE (firstWritten);
    EXPECT_TRUE (secondWritten);
    EXPECT_EQ (files().store().read ("FIRST.BIN"), first);
    EXPECT_EQ (files().store().read ("SECOND.BIN"), second);
    EXPECT_EQ (bytesOf (sw().readDeviceFileData ("SECOND.BIN")->workData), second);
}
