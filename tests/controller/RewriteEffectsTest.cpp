#include "DeviceFileFixture.h"

#include "sim/files/DeviceFileSender.h"

using strumwell::test::DeviceFileFixture;

namespace
{
// The controller answers the device's open by itself unless it refuses the name: with this one
// only the test's own run takes the file.
const std::string refusedName = "NO/FX.VD2";

// A destination that takes nothing.
class RefusingStream : public juce::OutputStream
{
public:
    void flush() override {}
    bool setPosition (juce::int64) override { return false; }
    juce::int64 getPosition() override { return 0; }
    bool write (const void*, size_t) override { return false; }
};

class RewriteEffects : public DeviceFileFixture
{
protected:
    // Runs the transfer the way an answer to the device's open does: destination and success
    // flag on the command, kept through its start.
    CommandState receive (juce::OutputStream& destination)
    {
        auto* command = sw().getCommandManager().findCommand (FileSystemSteps::rewriteId);
        command->workStream = &destination;
        command->workFlag = true;
        CommandRequest request;
        request.id = FileSystemSteps::rewriteId;
        request.payload = { 0x20, 0x00, 0x04, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
        request.resetWork = false;
        request.timeoutMs = 5000;
        return runAndKeep (request).first;
    }
};
} // namespace

TEST_F (RewriteEffects, TheDeviceSendsAFileIntoAStreamInWriteMessages)
{
    struct Case
    {
        size_t size;
        size_t chunk;
        std::vector<uint32_t> lengths;
    };
    const std::vector<Case> cases { { 200, 760, { 200 } }, { 200, 64, { 64, 64, 64, 8 } }, { 0, 760, { 0 } } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.size) + " bytes in " + std::to_string (c.chunk));
        const auto bytes = pattern (c.size, 5);
        juce::MemoryOutputStream destination;
        files().sender().send (refusedName, bytes, c.chunk);
        EXPECT_EQ (receive (destination), CommandState::Completed);
        ASSERT_TRUE (files().sender().waitForEnd (5000));
        EXPECT_EQ (bytesOf (destination.getMemoryBlock()), bytes);
        const auto answers = files().sender().answers();
        EXPECT_EQ (answers.lengths, c.lengths);
        EXPECT_EQ (answers.finalStatus, 0);
    }
}

TEST_F (RewriteEffects, AStreamThatRefusesTheDataIsToldToTheDevice)
{
    RefusingStream destination;
    files().sender().send (refusedName, pattern (200), 760);
    EXPECT_EQ (receive (destination), CommandState::Completed);
    ASSERT_TRUE (files().sender().waitForEnd (5000));
    const auto answers = files().sender().answers();
    EXPECT_EQ (answers.lengths, std::vector<uint32_t> { 0 });
    EXPECT_EQ (answers.finalStatus, -1);
    EXPECT_EQ (rig.run (FileSystemSteps::spaceId)->getStatus(), CommandState::Completed);
}
