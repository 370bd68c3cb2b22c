/*
 * Drives a file read from the device's answers, by changing the command that the next request is
 * built from. The kind of answer picks the handler, and the step, one less than replyIndex, tells
 * what the answer belongs to. The open's data supplies the handle; then the chunk step repeats by
 * moving requestIndex and replyIndex back until workDone reaches workSize. Failures are noted in
 * workText, and those after the open steer the run to the close.
 */
#include "controller/files/FileReadSteps.h"

#include "controller/files/FileSystemAnswer.h"
#include "protocol/codec/Crc32.h"
#include "protocol/codec/FsRespondence.h"
#include "protocol/codec/SevenBitPacking.h"
#include "protocol/support/DebugLog.h"

#include <algorithm>
#include <iterator>

namespace
{
namespace answer = FileSystemAnswer;

constexpr uint32_t openAnswer = 0;
constexpr uint32_t chunkAnswer = 2;
constexpr uint32_t closeStep = 4;
constexpr uint32_t crcLength = 5;
} // namespace

void FileReadSteps::received (FileSystemHost& host, Command& command, const SysExMessage& reply)
{
    // Only the open has gone out at this point, so the clearing comes before its answer supplies
    // the handle.
    if (command.requestIndex == 1)
        begin (command);
    // Cannot wrap below zero: FileSystemSteps::received turns away a replyIndex of 0.
    const uint32_t step = command.replyIndex - 1;
    if (answer::isStatus (reply))
        statusReceived (host, command, reply, step);
    else if (answer::isData (reply))
        dataReceived (command, reply, step);
}

void FileReadSteps::begin (Command& command)
{
    // The later requests are built from the parameter bytes: handle, then the count.
    command.request.payload.clear();
    command.request.text.clear();
    command.request.params.fill (0);
}

void FileReadSteps::dataReceived (Command& command, const SysExMessage& reply, uint32_t step)
{
    if (step == openAnswer)
    {
        if (answer::codeOf (reply) != answer::openCode)
        {
            answer::noteFailure (command, "FFS Read: the device did not open the file");
            answer::goToClose (command, closeStep);
            return;
        }
        uint32_t cursor = answer::dataAt;
        reply.readData (cursor, 5, command.workParams.data());
        auto& params = command.request.params;
        std::copy (command.workParams.begin(), command.workParams.end(), params.begin());
        // The count goes low seven bits first: 760 is 5 * 128 + 120, so the bytes are 120, 5, 0,
        // 0, 0.
        const uint8_t count[5] = { (uint8_t) (chunkSize & 0x7F), (uint8_t) (chunkSize >> 7), 0, 0, 0 };
        std::copy (std::begin (count), std::end (count), params.begin() + 5);
        return;
    }
    if (step != chunkAnswer)
        return;

    // workFlag tells the two data answers of a chunk apart: false while the announcement is due,
    // true while the chunk itself is.
    if (! command.workFlag)
    {
        // The announcement; the chunk itself answers the next acknowledgement.
        uint32_t cursor = answer::dataAt;
        reply.readUint32L7 (cursor);
        command.workFlag = true;
    }
    else
    {
        const auto before = command.workData.getSize();
        if (! appendChunk (reply, command.workData))
            debugLog ("FFS Read: the CRC of the chunk at byte %u does not match its data\n", (unsigned) before);
        command.workDone += (uint32_t) (command.workData.getSize() - before);
        command.workFlag = false;
        // Two back repeats the read and its acknowledgement, one back only the acknowledgement.
        // With a size of 1500, a first chunk of 760 goes two back; 740 more reach the size and go
        // one back.
        command.requestIndex -= (int64_t) command.workDone < (int64_t) command.workSize ? 2 : 1;
    }
    // Announcement and chunk count as the same step, so the answer after either is expected there
    // again.
    command.replyIndex -= 1;
}

bool FileReadSteps::appendChunk (const SysExMessage& reply, juce::MemoryBlock& data)
{
    const auto length = (uint32_t) reply.bytes.size();
    if (length < answer::dataAt + crcLength)
        return true; // no data and no CRC: nothing to append or compare
    // A message of 23 bytes holds 23 - 10 - 5 = 8 packed bytes, which carry 7 data bytes.
    const uint32_t packed = length - answer::dataAt - crcLength;
    const auto before = data.getSize();
    data.setSize (before + unpackedLength (packed));
    // Taken after setSize, which can move the block's memory.
    auto* destination = static_cast<uint8_t*> (data.getData()) + before;
    const auto n = unpack7to8 (destination, reply.bytes.data() + answer::dataAt, packed);
    data.setSize (before + n);

    uint32_t cursor = length - crcLength;
    const uint32_t expected = reply.readUint32L7 (cursor);
    // The CRC covers the unpacked bytes of this chunk alone, not what was collected before it.
    return crc32 (static_cast<const uint8_t*> (data.getData()) + before, n) == expected;
}

void FileReadSteps::statusReceived (FileSystemHost& host, Command& command, const SysExMessage& reply, uint32_t step)
{
    const int status = host.statusOf (reply, command);
    if (status != 0)
        answer::noteFailure (command, "FFS Read - " + FsRespondence (reply).getText());

    if (step >= closeStep)
    {
        // An earlier failure ends the run with Error even when the close itself succeeded.
        if (! command.workText.empty())
            command.fail();
        return;
    }
    if (status == 0)
        return;
    if (command.requestIndex <= 1)
    {
        command.fail(); // the open failed: nothing to close
        answer::stopSending (command);
        return;
    }
    answer::goToClose (command, closeStep);
}
