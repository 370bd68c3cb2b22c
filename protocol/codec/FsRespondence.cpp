/*
 * Gives file-system replies their own reading: the constructor fills the table that the inherited
 * getText searches, and getCode replaces the one-byte status with a 32-bit one, which isOk and
 * getText then use.
 */
#include "protocol/codec/FsRespondence.h"

FsRespondence::FsRespondence (const SysExMessage& reply) : RespondenceParser (reply)
{
    codeTexts = {
        { 0, "Correctly processed" },
        { -1, "Error: Status" },
        { -2, "Error: Parameter" },
        { -3, "Error: Disk access" },
        { -4, "Error: Not enough disk space" },
        { -5, "Error: Invalid format" },
        { -6, "Error: File not found" },
        { -7, "Error: Already" },
        { -8, "Error: End of file" },
        { -100, "Error: CRC" },
        { -101, "Error: Too large size" },
    };
}

int FsRespondence::getCode()
{
    // The cast brings back the sign: 0xFFFFFFFF becomes -1, the key of "Error: Status".
    auto cursor = message.getPlaceholderIndex (0);
    return (int) message.readUint32L7 (cursor);
}
