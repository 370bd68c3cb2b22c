#include "controller/patches/PatchDataMessage.h"

#include "protocol/codec/Crc32.h"
#include "protocol/codec/SevenBitPacking.h"

#include <vector>

PatchDataMessage::Location PatchDataMessage::readLocation (const SysExMessage& message, uint32_t& cursor)
{
    Location location;
    location.bank = message.readUint16L7 (cursor);
    location.row = message.readUint16L7 (cursor);
    location.column = message.readUint16L7 (cursor);
    location.length = message.readUint16L7 (cursor);
    return location;
}

PatchDataMessage::Block PatchDataMessage::readBlock (const SysExMessage& message, uint32_t cursor)
{
    Block block;
    const auto size = (uint32_t) message.bytes.size();
    if (size < crcGroups || cursor >= size - crcGroups)
        return block; // no block before the CRC: nothing to decode

    const uint32_t packedSize = size - crcGroups - cursor;
    std::vector<uint8_t> raw (unpackedLength (packedSize) + 8); // the word-wise unpacker writes whole words
    const auto unpacked = unpack7to8 (raw.data(), message.bytes.data() + cursor, packedSize);
    block.raw.replaceAll (raw.data(), unpacked);
    block.present = true;

    // The fifth group carries bits 28-31; the device may fill its upper bits with copies of the sign.
    const uint8_t* crc = message.bytes.data() + size - crcGroups;
    block.sentCrc = (uint32_t) (crc[0] & 0x7F) | ((uint32_t) (crc[1] & 0x7F) << 7) | ((uint32_t) (crc[2] & 0x7F) << 14)
                    | ((uint32_t) (crc[3] & 0x7F) << 21) | ((uint32_t) (crc[4] & 0x0F) << 28);
    block.computedCrc = crc32 (raw.data(), unpacked);
    block.crcMatches = block.sentCrc == block.computedCrc;
    return block;
}
