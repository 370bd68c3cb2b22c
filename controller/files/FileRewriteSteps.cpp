/*
 * Answers a file sent by the device, block by block, by preparing the payload and the index of the
 * next request. An acknowledgement gets a zero status, a write is unpacked for the work stream and
 * gets the length taken, and a close gets the result. workFlag carries that result across the
 * replies: a failed block lowers it and nothing here raises it, so later writes are answered with
 * length 0 and the close with -1.
 */
#include "controller/files/FileRewriteSteps.h"

#include "protocol/codec/SevenBitPacking.h"
#include "protocol/support/Constants.h"

#include <algorithm>

namespace
{
constexpr size_t deviceAcknowledgement = 16;
constexpr size_t deviceWrite = 27;
constexpr size_t deviceClose = 28;

constexpr uint32_t lengthAt = 10;
constexpr uint32_t dataAt = 15;
constexpr uint32_t dataAnswerRequest = 2;
constexpr uint32_t finalStatusRequest = 4;
constexpr uint8_t writeCode = 0x23;
} // namespace

void FileRewriteSteps::received (Command& command, const SysExMessage& reply)
{
    auto& payload = command.request.payload;
    if (reply == sysExTemplates[deviceAcknowledgement])
    {
        payload.clear();
        appendUint32L7 (payload, 0);
        if (command.requestIndex > 1)
            command.replyIndex = 1; // a further write is expected
    }
    else if (reply == sysExTemplates[deviceWrite])
        writeReceived (command, reply);
    else if (reply == sysExTemplates[deviceClose])
    {
        // Also called a second time for this reply, from the completion: the same again.
        payload.clear();
        appendUint32L7 (payload, command.workFlag ? 0u : 0xFFFFFFFFu);
        // Moves ahead to the final status but not back: on the second call an index already past 4
        // stays as it is.
        command.requestIndex = std::max (command.requestIndex, finalStatusRequest);
    }
}

bool FileRewriteSteps::readWrite (const SysExMessage& reply, juce::MemoryBlock& data)
{
    uint32_t cursor = lengthAt;
    const uint64_t length = reply.readUint32L7 (cursor);
    // Ten data bytes pack to 10 + 16 / 7 = 12, so the message needs 15 + 12 = 27 bytes. The sum is
    // 64-bit so that a huge length cannot wrap and pass the check, which comes before the block is
    // sized.
    const uint64_t packed = length + (length + 6) / 7;
    if (reply.bytes.size() < dataAt + packed)
        return false;
    data.setSize ((size_t) length);
    unpack7to8Exact (static_cast<uint8_t*> (data.getData()), reply.bytes.data() + dataAt, (uint32_t) length);
    return true;
}

void FileRewriteSteps::writeReceived (Command& command, const SysExMessage& reply)
{
    uint32_t length = 0;
    juce::MemoryBlock data;
    if (reply.bytes.size() >= dataAt)
    {
        uint32_t cursor = lengthAt;
        length = reply.readUint32L7 (cursor);
    }
    if (reply.bytes.size() < dataAt || ! readWrite (reply, data))
        command.workFlag = false;
    else if (command.workStream != nullptr && length > 0 && ! command.workStream->write (data.getData(), data.getSize()))
        command.workFlag = false;

    auto& payload = command.request.payload;
    payload.clear();
    payload.push_back (writeCode);
    appendUint16L7 (payload, 0);
    appendUint16L7 (payload, 4);
    appendUint32L7 (payload, command.workFlag ? length : 0u);
    appendUint32L7 (payload, 0);
    // The same request answers each write, so the index is set back here however many blocks come.
    command.requestIndex = dataAnswerRequest;
}
