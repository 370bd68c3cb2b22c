#pragma once

#include "controller/files/FileSystemHost.h"
#include "protocol/link/Command.h"

#include <cstdint>

// "FFS Read": open (mode 2 and the descriptor that "FFS Find" gave) → data answer with the
// handle; acknowledgement → status; then per chunk a read of up to 760 bytes → the chunk's
// announcement, and an acknowledgement → the chunk, packed, with its CRC; once the expected size
// (the run's argument) has arrived, an acknowledgement → status; close → status. The bytes
// collect in the work data.
//
// An error status after the open goes to the close, so the device releases the handle; the
// close's status then ends the run with Error. A chunk whose CRC does not match is logged and
// kept.
class FileReadSteps
{
public:
    static constexpr uint32_t chunkSize = 760;

    static void received (FileSystemHost& host, Command& command, const SysExMessage& reply);
    // The bytes a chunk answer carries, unpacked onto the end of data; returns whether its CRC matched.
    static bool appendChunk (const SysExMessage& reply, juce::MemoryBlock& data);

private:
    static void begin (Command& command);
    static void dataReceived (Command& command, const SysExMessage& reply, uint32_t step);
    static void statusReceived (FileSystemHost& host, Command& command, const SysExMessage& reply, uint32_t step);
};
