#pragma once

#include "controller/files/FileSystemHost.h"
#include "protocol/link/Command.h"

#include <cstdint>

// "FFS Write": open (mode 1 and the name) → data answer with the handle; acknowledgement →
// status; then per chunk of up to 760 bytes a write → data answer and an acknowledgement →
// status; close → status. The block is the run's data (CommandRequest::data); the command's own
// request keeps the bytes sent (argument) and the next write message (payload); the work fields
// keep the handle, the out-of-space flag and the first failure the device reported.
//
// Any failure goes to the close, so the device releases the handle and the queue stays in step;
// the close's status then ends the run with Error. Out of space (-4) also tells the delegates, once.
class FileWriteSteps
{
public:
    static constexpr uint32_t chunkSize = 760;
    static constexpr int32_t outOfSpace = -4;

    static void received (FileSystemHost& host, Command& command, const SysExMessage& reply);

private:
    static void begin (Command& command);
    static void dataReceived (FileSystemHost& host, Command& command, const SysExMessage& reply, uint32_t step);
    static void statusReceived (FileSystemHost& host, Command& command, const SysExMessage& reply, uint32_t step);
    static void prepareChunk (Command& command);
    static void finish (Command& command);
};
