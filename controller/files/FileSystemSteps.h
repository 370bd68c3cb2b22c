#pragma once

#include "controller/files/FileSystemHost.h"
#include "protocol/link/Command.h"

#include <array>
#include <cstdint>

// The replies of the file-system commands, by command: the figures ("FFS InfoRead", "FFS
// GetDescriptor", "FFS Space"), "FFS Find" and the transfers. Runs on the MIDI thread. A reply
// that breaks off before the fields it should hold is an error: a transfer then goes to its
// close, anything else fails at once; a failed run sends nothing more.
class FileSystemSteps
{
public:
    static constexpr int64_t infoReadId = 0x6011;
    static constexpr int64_t descriptorId = 0x6002;
    static constexpr int64_t findId = 0x6025;
    static constexpr int64_t readId = 0x6022;
    static constexpr int64_t spaceId = 0x6029;
    static constexpr int64_t unlinkId = 0x6024;
    static constexpr int64_t writeId = 0x6023;
    static constexpr int64_t flushId = 0x6009;
    static constexpr int64_t rewriteId = 0x6004;
    // A transfer's close on its own, after a run that ended before its close step.
    static constexpr int64_t closeId = 0x6021;
    static constexpr size_t closeTemplate = 28;
    static constexpr size_t statusTemplate = 17;

    static bool received (FileSystemHost& host, Command& command, bool afterReply);

    // The data answers' fields, read whole or not at all (they throw when the answer is short).
    static std::array<uint16_t, 4> readInfo (const SysExMessage& reply);
    static std::array<uint32_t, 3> readDescriptor (const SysExMessage& reply);
    static std::array<uint32_t, 2> readSpace (const SysExMessage& reply);

private:
    static void dispatch (FileSystemHost& host, Command& command, const SysExMessage& reply);
    static void figuresReceived (FileSystemHost& host, Command& command, const SysExMessage& reply);
    static void findReceived (FileSystemHost& host, Command& command, const SysExMessage& reply);
};
