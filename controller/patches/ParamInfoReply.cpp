/*
 * Decodes one effect's description: fixed fields first, then parameter records for as long as a
 * whole one remains, each repacked into a 16-byte element.
 */
#include "controller/patches/ParamInfoReply.h"

#include <cstring>
#include <utility>

std::array<uint8_t, 16> ParamInfoReply::paramElement (uint16_t a, uint16_t b, uint16_t c, uint64_t flags)
{
    std::array<uint8_t, 16> element {};
    const uint16_t numbers[3] { a, b, c };
    std::memcpy (element.data(), numbers, sizeof (numbers));
    // The numbers fill bytes 0 to 5 and the flags bytes 8 to 15, in the machine's byte order;
    // bytes 6 and 7 stay 0.
    std::memcpy (element.data() + 8, &flags, sizeof (flags));
    return element;
}

ParamInfoReply ParamInfoReply::read (const SysExMessage& message)
{
    ParamInfoReply info;
    uint32_t cursor = fieldsStart;
    info.fileName = message.readString (cursor, nameLength);
    message.readData (cursor, (uint32_t) info.deviceRecord.size(), info.deviceRecord.data());
    info.deviceByte = message.readByte (cursor);

    bool first = true;
    while (message.bytes.size() >= (size_t) cursor + paramRecordLength)
    {
        const uint16_t a = message.readUint16L7 (cursor);
        const uint16_t b = message.readUint16L7 (cursor);
        const uint16_t c = message.readUint16L7 (cursor);
        const uint32_t flags = message.readUint32L7 (cursor);
        // The first record is still read in full, to move the cursor to the second.
        if (! std::exchange (first, false))
            info.params.push_back (paramElement (a, b, c, flags));
    }
    return info;
}
