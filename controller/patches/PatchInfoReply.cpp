/*
 * Decodes the patch memory layout into local values and copies them to the bank only after the
 * last read has succeeded.
 */
#include "controller/patches/PatchInfoReply.h"

PatchNumberFormat PatchInfoReply::formatOf (uint8_t offset, const std::array<uint8_t, 4>& bytes)
{
    PatchNumberFormat format;
    format.offset = offset;
    for (auto b : bytes)
    {
        if (b == 0)
            continue;
        // Only the first non-zero byte sets the kind: 0, 2, 2, 0 gives kind 3 and width 2.
        if (format.width == 0)
            format.kind = b == 3 ? 2 : (b == 2 ? 3 : 1);
        ++format.width;
    }
    return format;
}

void PatchInfoReply::read (const SysExMessage& reply, PatchBank& bank)
{
    uint32_t cursor = reply.getPayloadStart();
    const uint16_t count = reply.readUint16L7 (cursor);
    const uint16_t dataLength = reply.readUint16L7 (cursor);
    const uint16_t perBank = reply.readUint16L7 (cursor);
    const uint16_t perRow = reply.readUint16L7 (cursor);
    const uint8_t mode = reply.readByte (cursor);

    // Each call consumes five bytes through the shared cursor, so the calls must stay in the order
    // column, row, bank.
    const auto readFormat = [&] {
        const uint8_t offset = reply.readByte (cursor);
        std::array<uint8_t, 4> bytes {};
        for (auto& b : bytes)
            b = reply.readByte (cursor);
        return formatOf (offset, bytes);
    };
    auto column = readFormat();
    const auto row = readFormat();
    const auto bankFormat = readFormat();
    // In mode 3 the column offset is 1 whatever the reply says.
    if (mode == 3)
        column.offset = 1;

    bank.patchCount = count;
    bank.patchDataLength = dataLength;
    bank.patchesPerBank = perBank;
    bank.patchesPerRow = perRow;
    bank.numberingMode = mode;
    bank.columnFormat = column;
    bank.rowFormat = row;
    bank.bankFormat = bankFormat;
}
