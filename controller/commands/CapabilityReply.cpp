/*
 * Turns the two capability replies into fields of a CapabilityInfo. Both readers move one cursor
 * through the generation bits and then the feature mask, so the order of those reads matters. They
 * fill a copy and assign it at the end, so a read that throws leaves the record untouched.
 */
#include "controller/commands/CapabilityReply.h"

#include <algorithm>

void CapabilityReply::readEffectSupport (const SysExMessage& reply, CapabilityInfo& record)
{
    CapabilityInfo read = record;
    uint32_t cursor = fieldsStart;
    read.generationBits = reply.readUint32L7 (cursor);
    read.featureMask = reply.readUint64L7 (cursor);
    const size_t length = reply.bytes.size();
    if (length >= fullEffectReplyLength)
    {
        read.versions = decodeVersionStream (reply.bytes.data() + cursor, versionStreamBytes);
        read.level = reply.bytes[length - 1]; // the last byte, also in a longer reply
    }
    record = read;
}

void CapabilityReply::readPatchSupport (const SysExMessage& reply, CapabilityInfo& record)
{
    CapabilityInfo read = record; // the version bytes are not part of this reply
    uint32_t cursor = fieldsStart;
    read.generationBits = reply.readUint32L7 (cursor);
    read.featureMask = reply.readUint64L7 (cursor);
    if (cursor < reply.bytes.size())
        read.level = reply.readByte (cursor);
    record = read;
}

std::array<uint8_t, 64> CapabilityReply::decodeVersionStream (const uint8_t* stream, size_t count)
{
    std::array<uint8_t, 64> out {};
    size_t i = 0, cursor = 0;
    int b = 0, s = 0;
    while (i < out.size() && cursor < count)
    {
        const int c = stream[cursor] & 0x7F;
        // Takes as many bits as both the output byte and the message byte still have. Output byte
        // 0 gets 7 bits from message byte 0 and 1 from byte 1, and output byte 1 goes on at bit 1
        // of that byte. A short stream leaves the remaining outputs zero.
        const int n = std::min (8 - b, 7 - s);
        const int bits = (c >> s) & ((1 << n) - 1);
        out[i] = (uint8_t) (out[i] | (bits << b));
        if (s + n >= 7)
        {
            ++cursor;
            s = 0;
        }
        else
        {
            s += n;
        }
        b += n;
        if (b >= 8)
        {
            b = 0;
            ++i;
        }
    }
    return out;
}
