/*
 * Routes the answers of the file-system commands by command id and handles answers that break off.
 * The latest reply goes through dispatch: reads, writes and rewrites continue in their own step
 * classes, while the figures and the find are handled here. Figures are passed to the host; a find
 * leaves its name and size in the command. A parser that runs past the end of an answer throws,
 * and received turns that into a failure noted in the command.
 */
#include "controller/files/FileSystemSteps.h"

#include "controller/files/FileReadSteps.h"
#include "controller/files/FileRewriteSteps.h"
#include "controller/files/FileSystemAnswer.h"
#include "controller/files/FileWriteSteps.h"
#include "protocol/support/DebugLog.h"

#include <stdexcept>

namespace
{
namespace answer = FileSystemAnswer;

constexpr uint32_t closeStep = 4;
constexpr uint32_t findNameAt = 14;
constexpr uint32_t findSizeAt = 29;
constexpr int fileNotFound = -6;
} // namespace

bool FileSystemSteps::received (FileSystemHost& host, Command& command, bool afterReply)
{
    // replyIndex counts the replies so far, so the latest one sits at replyIndex - 1 and 0 means
    // there is none. The result is true after a failure too; the command's status and text carry
    // that instead.
    if (! afterReply || command.replyIndex == 0 || command.replyIndex > command.replies.size())
        return true;
    const SysExMessage& reply = command.replies[command.replyIndex - 1];
    try
    {
        dispatch (host, command, reply);
    }
    catch (const std::exception& e)
    {
        const std::string text = command.name + ": the device's answer broke off - " + e.what();
        debugLog ("%s\n", text.c_str());
        command.addError (text);
        answer::noteFailure (command, text);
        const bool transfer = command.id == (uint64_t) readId || command.id == (uint64_t) writeId;
        // A transfer that breaks off may hold an open handle, so it goes to the close first. The
        // close's own answer comes with replyIndex 5, above 4, so a broken one fails the command
        // instead of closing again.
        if (transfer && command.replyIndex <= closeStep)
            answer::goToClose (command, closeStep);
        else
            command.fail();
    }
    // Covers a failure set by a handler as well as the one set above.
    if (command.getStatus() == CommandState::Error)
        answer::stopSending (command);
    return true;
}

void FileSystemSteps::dispatch (FileSystemHost& host, Command& command, const SysExMessage& reply)
{
    switch ((int64_t) command.id)
    {
        case infoReadId:
        case descriptorId:
        case spaceId: figuresReceived (host, command, reply); break;
        case findId: findReceived (host, command, reply); break;
        case readId: FileReadSteps::received (host, command, reply); break;
        case writeId: FileWriteSteps::received (host, command, reply); break;
        case rewriteId: FileRewriteSteps::received (command, reply); break;
        default: break;
    }
}

std::array<uint16_t, 4> FileSystemSteps::readInfo (const SysExMessage& reply)
{
    uint32_t cursor = answer::dataAt;
    std::array<uint16_t, 4> values {};
    for (auto& value : values)
        value = reply.readUint16L7 (cursor);
    return values;
}

std::array<uint32_t, 3> FileSystemSteps::readDescriptor (const SysExMessage& reply)
{
    uint32_t cursor = answer::dataAt + 4; // positions 10-13: not used
    std::array<uint32_t, 3> values {};
    // Five bytes a number, so they start at positions 14, 19 and 24.
    for (auto& value : values)
        value = reply.readUint32L7 (cursor);
    return values;
}

std::array<uint32_t, 2> FileSystemSteps::readSpace (const SysExMessage& reply)
{
    uint32_t cursor = answer::dataAt;
    // Separate statements fix the order of the reads: total at position 10, then free at 15.
    const uint32_t total = reply.readUint32L7 (cursor);
    const uint32_t free = reply.readUint32L7 (cursor);
    return { total, free };
}

void FileSystemSteps::figuresReceived (FileSystemHost& host, Command& command, const SysExMessage& reply)
{
    if (answer::isStatus (reply))
    {
        if (host.statusOf (reply, command) != 0)
            command.fail();
        return;
    }
    if (! answer::isData (reply))
        return;
    // Each reader finishes before the host is called, so an answer that is too short reports no
    // figures at all.
    switch ((int64_t) command.id)
    {
        case infoReadId: host.infoReceived (readInfo (reply)); break;
        case descriptorId: host.descriptorReceived (readDescriptor (reply)); break;
        // Only spaceId is left for this case, as dispatch sends just three ids here.
        default:
        {
            const auto space = readSpace (reply);
            host.spaceReceived (space[0], space[1]);
            break;
        }
    }
}

void FileSystemSteps::findReceived (FileSystemHost& host, Command& command, const SysExMessage& reply)
{
    if (answer::isStatus (reply))
    {
        const int status = host.statusOf (reply, command);
        // Status -6 fails the command with the flag set; another nonzero status, such as -1, fails
        // it with the flag cleared.
        if (status != 0)
        {
            // The name stays empty, the size 0; the flag tells a missing file from a failure.
            command.workFlag = status == fileNotFound;
            command.fail();
        }
        return;
    }
    if (! answer::isData (reply))
        return;
    uint32_t cursor = findNameAt;
    std::string name = reply.readString (cursor, 13);
    cursor = findSizeAt;
    const auto size = (int32_t) reply.readUint32L7 (cursor);
    // Stored only after both reads succeeded: a name kept from an answer that then broke off would
    // stop noteFailure, which writes into an empty text only, from recording the error.
    command.workText = std::move (name);
    command.workSize = size;
}
