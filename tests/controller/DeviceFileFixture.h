/*
 * Joins a controller to the simulated device for file tests and offers helpers to make local
 * files, known bytes and views of the traffic. SetUp registers the delegate, opens the link,
 * drains the announcements of connecting and clears them, so a test counts from zero. TearDown
 * drains again before it removes the delegate and the folder.
 */
#pragma once

#include "controller/core/SW.h"
#include "controller/files/FileSystemSteps.h"
#include "sim/files/DeviceFileSystem.h"
#include "support/ControllerRig.h"
#include "support/RecordingDelegate.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace strumwell::test
{
// A controller joined to the simulated device, with a recording delegate and a folder of local
// files under the temporary HOME.
class DeviceFileFixture : public ::testing::Test
{
protected:
    explicit DeviceFileFixture (ControllerRig::Settings settings = {}, DeviceState state = DeviceState::Connected)
        : rig (std::move (settings)), linkState (state)
    {
    }

    void SetUp() override
    {
        sw().addListener (&delegate);
        ASSERT_TRUE (rig.openLink (linkState));
        sw().waitForAsyncCalls();
        delegate.clear();
        folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("device-files");
        folder.deleteRecursively();
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override
    {
        sw().waitForAsyncCalls();
        // Needed here: members go in reverse order, so the delegate is destroyed before the rig
        // and its controller, which must not call it any more.
        sw().removeListener (&delegate);
        folder.deleteRecursively();
    }

    SW& sw() { return rig.controller(); }
    DeviceFileSystem& files() { return rig.device().getFileSystem(); }

    // Repeatable: the same length and seed give the same bytes, so a test can build the expected
    // content again instead of keeping it. The arithmetic wraps at 32 bits, as unsigned types do.
    static std::vector<uint8_t> pattern (size_t n, unsigned seed = 1)
    {
        std::vector<uint8_t> bytes (n);
        uint32_t x = seed * 2654435761u + 1;
        for (auto& b : bytes)
        {
            x = x * 1103515245u + 12345u;
            b = (uint8_t) (x >> 16); // every bit value, top bits included
        }
        return bytes;
    }

    std::string localFile (const std::string& name, const std::vector<uint8_t>& bytes)
    {
        auto file = folder.getChildFile (name);
        if (bytes.empty())
        {
            // JUCE's replaceWithData deletes the file when given no bytes, so an empty file is
            // written through the text call.
            EXPECT_TRUE (file.replaceWithText (""));
        }
        else
        {
            EXPECT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
        }
        return file.getFullPathName().toStdString();
    }

    static std::vector<uint8_t> bytesOf (const juce::MemoryBlock& block)
    {
        const auto* data = static_cast<const uint8_t*> (block.getData());
        return std::vector<uint8_t> (data, data + block.getSize());
    }

    // The bodies (without F0 and F7) of the file-system messages of one operation the device received.
    std::vector<std::vector<uint8_t>> received (uint8_t operation)
    {
        std::vector<std::vector<uint8_t>> bodies;
        for (const auto& m : rig.device().getReceived())
        {
            // The comparison below reads bytes 3 and 4, so a body needs at least five.
            if (! m.isSysEx() || m.getSysExDataSize() < 5)
                continue;
            const auto* d = m.getSysExData();
            if (d[3] == 0x60 && d[4] == operation)
                bodies.emplace_back (d, d + m.getSysExDataSize());
        }
        return bodies;
    }

    // A run of a file-system command that reports its result whatever its end.
    std::pair<CommandState, std::shared_ptr<const Command>> runAndKeep (const CommandRequest& request)
    {
        const auto outcome = sw().getCommandManager().enqueue (request);
        // Waiting on the future first lets the run end before its result is read. Going through
        // the command manager yields the state as a value, where execute() would throw on an
        // error.
        const auto state = outcome->getFuture().get();
        return { state, outcome->getResult() };
    }

    ControllerRig rig;
    DeviceState linkState;
    RecordingDelegate delegate;
    juce::File folder;
};
} // namespace strumwell::test
