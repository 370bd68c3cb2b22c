#pragma once

#include "protocol/link/SysExMessage.h"
#include "protocol/patch/PatchBank.h"

#include <array>
#include <cstdint>

// The device's patch memory layout ("Patch Info"): counts, numbering mode and the numbering
// format of column, row and bank.
class PatchInfoReply
{
public:
    // Kind and width of one label part from its four format bytes: the first non-zero byte gives
    // the kind (3: 2, 2: 3, other: 1; none: 0), the width counts the non-zero bytes.
    static PatchNumberFormat formatOf (uint8_t offset, const std::array<uint8_t, 4>& bytes);

    // Reads the whole reply into the bank's layout fields; a short reply throws and changes nothing.
    static void read (const SysExMessage& reply, PatchBank& bank);
};
