/*
 * Drives a device file write from the device's replies: each reply, placed by its position in the
 * command's reply list, either prepares the next outgoing message or moves the run towards its
 * close. Data answers fill the payload one chunk ahead, and the status that follows rewinds the
 * request and reply positions so that the same write step sends it. The count of prepared bytes in
 * request.argument doubles as the loop's state: one more than the block size means that the last
 * chunk has been answered.
 */
#include "controller/files/FileWriteSteps.h"

#include "controller/files/FileSystemAnswer.h"
#include "protocol/codec/FsRespondence.h"
#include "protocol/codec/SevenBitPacking.h"

#include <algorithm>

namespace
{
namespace answer = FileSystemAnswer;

// Positions in the request and reply lists.
constexpr uint32_t openAnswer = 0;
constexpr uint32_t writeAnswer = 2;
constexpr uint32_t chunkStatus = 3;
constexpr uint32_t closeStep = 4;
constexpr uint32_t writeRequest = 2;

uint32_t blockSize (const Command& command)
{
    return command.request.data != nullptr ? (uint32_t) command.request.data->getSize() : 0;
}
} // namespace

void FileWriteSteps::received (FileSystemHost& host, Command& command, const SysExMessage& reply)
{
    // Only the open has gone out: the first answer of this run.
    if (command.requestIndex == 1)
        begin (command);
    // replyIndex already counts the reply in hand, so that reply's own position is one less.
    const uint32_t step = command.replyIndex - 1;
    if (answer::isStatus (reply))
        statusReceived (host, command, reply, step);
    else if (answer::isData (reply))
        dataReceived (host, command, reply, step);
}

// Must not run before the open has left, since the payload holds the open's mode and name until
// then; afterwards the same fields serve the chunk loop.
void FileWriteSteps::begin (Command& command)
{
    command.request.argument = 0;
    command.request.payload.clear();
    command.request.text.clear();
    command.request.params.fill (0);
}

void FileWriteSteps::dataReceived (FileSystemHost& host, Command& command, const SysExMessage& reply, uint32_t step)
{
    if (step == openAnswer)
    {
        if (answer::codeOf (reply) != answer::openCode)
        {
            answer::noteFailure (command, "FFS Write: the device did not open the file");
            answer::goToClose (command, closeStep);
            return;
        }
        uint32_t cursor = answer::dataAt;
        reply.readData (cursor, 5, command.workParams.data());
        prepareChunk (command);
    }
    else if (step == writeAnswer)
    {
        const auto size = (int32_t) blockSize (command);
        // Reaching the size only means that the last chunk is prepared, perhaps not yet sent. With
        // 1000 bytes the open answer prepares 760, the first write answer the other 240 (argument
        // 1000), and the second write answer finds 1000 and sets 1001. runDeviceWrite refuses
        // blocks of INT32_MAX bytes or more, so the addition cannot overflow.
        if (command.request.argument >= size)
            command.request.argument = size + 1; // the end mark: the last chunk is answered
        else
            prepareChunk (command);
    }
    else
        return;

    if (host.isUpgradingFirmware())
    {
        const auto size = blockSize (command);
        host.writeProgress (size > 0 ? (float) command.request.argument / (float) size : 1.0f);
    }
}

void FileWriteSteps::prepareChunk (Command& command)
{
    auto& request = command.request;
    const auto size = blockSize (command);
    const auto sent = (uint32_t) std::max (0, request.argument);
    // Reached only for an empty or absent block, because a write answer calls this only while
    // bytes remain.
    if (sent >= size)
    {
        request.payload.clear(); // a block without data: the write goes out without any
        return;
    }
    const uint32_t n = std::min (size - sent, chunkSize);

    juce::MemoryBlock packed;
    int crc = 0;
    packPayload (static_cast<const uint8_t*> (request.data->getData()) + sent, n, packed, crc);

    auto& payload = request.payload;
    payload.clear();
    payload.reserve (5 + 5 + packed.getSize() + 5);
    payload.insert (payload.end(), command.workParams.begin(), command.workParams.end());
    // The length sent is the raw byte count, not the size after packing.
    appendUint32L7 (payload, n);
    const auto* bytes = static_cast<const uint8_t*> (packed.getData());
    payload.insert (payload.end(), bytes, bytes + packed.getSize());
    appendUint32L7 (payload, (uint32_t) crc);
    request.argument = (int32_t) (sent + n);
}

void FileWriteSteps::statusReceived (FileSystemHost& host, Command& command, const SysExMessage& reply, uint32_t step)
{
    const int status = host.statusOf (reply, command);
    if (status == outOfSpace && ! command.workFlag)
    {
        command.workFlag = true;
        command.request.data.reset(); // nothing more of it will be sent
        host.storageFull();
    }
    if (status != 0)
        answer::noteFailure (command, "FFS Write - " + FsRespondence (reply).getText());

    // The close's status ends the run whatever it says. This test comes first because a failure
    // noted earlier would otherwise send the run to its close again.
    if (step >= closeStep)
    {
        finish (command);
        return;
    }
    if (status != 0 || ! command.workText.empty())
    {
        answer::goToClose (command, closeStep);
        return;
    }
    if (step == chunkStatus)
    {
        if (command.request.argument <= (int32_t) blockSize (command))
        {
            // The prepared chunk goes out with the next write.
            command.replyIndex = writeAnswer;
            command.requestIndex = writeRequest;
        }
        else
            answer::goToClose (command, closeStep);
    }
}

void FileWriteSteps::finish (Command& command)
{
    command.request.data.reset();
    if (command.workFlag || ! command.workText.empty())
        command.fail();
}
