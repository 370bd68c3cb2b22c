#pragma once

#include "protocol/link/Command.h"

#include <cstdint>

// "Rewrite Effects": the device sends a file. After the editor's answer to its open the device
// sends an acknowledgement (answered with status 0), a write with data (answered with a data
// answer that gives the length taken) and so on, and at last a close, answered with the final
// status: 0 when every block reached the destination stream (the work stream), -1 otherwise.
// The work flag is the success flag; the caller sets it and the stream before the run.
class FileRewriteSteps
{
public:
    static void received (Command& command, const SysExMessage& reply);
    // A device write's data, or nothing when the message does not hold all of it.
    static bool readWrite (const SysExMessage& reply, juce::MemoryBlock& data);

private:
    static void writeReceived (Command& command, const SysExMessage& reply);
};
