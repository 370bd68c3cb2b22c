/*
 * Reads and writes unsigned fields that may straddle byte borders. The list reader and the packer
 * both advance a bit position by each field's width, so data packed with one width list reads back
 * only with the same list.
 */
#include "protocol/patch/BitFields.h"

namespace
{
uint32_t fieldMask (int width)
{
    // Shifting a 32-bit one by 32 is undefined, so the full width gets its own mask.
    return width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1u);
}
} // namespace

uint32_t readBitField (const uint8_t* data, size_t size, uint64_t bitPosition, int width)
{
    if (width <= 0)
        return 0;
    const uint64_t first = bitPosition / 8;
    // Five bytes cover the worst case: a shift of 7 plus 32 bits is 39.
    uint64_t window = 0;
    for (uint64_t i = 0; i < 5; ++i)
        if (data != nullptr && first + i < size)
            window |= (uint64_t) data[first + i] << (8 * i);
    return (uint32_t) (window >> (bitPosition % 8)) & fieldMask (width);
}

std::vector<uint32_t> readBitFields (const uint8_t* data, size_t size, const std::vector<int>& widths)
{
    std::vector<uint32_t> values;
    values.reserve (widths.size());
    uint64_t position = 0;
    for (int width : widths)
    {
        values.push_back (readBitField (data, size, position, width));
        position += (uint64_t) width;
    }
    return values;
}

void packBitFields (uint8_t* buffer, const uint32_t* values, unsigned count, const std::vector<int>& widths)
{
    if (buffer == nullptr || values == nullptr)
        return;
    uint64_t position = 0;
    for (size_t k = 0; k < count && k < widths.size(); ++k)
    {
        const int width = widths[k];
        if (width <= 0)
            continue;
        const auto shift = (unsigned) (position % 8);
        const uint64_t shifted = (uint64_t) (values[k] & fieldMask (width)) << shift;
        // Rounded up to whole bytes: shift 6 and width 5 give (6 + 5 + 7) / 8 = 2.
        const auto bytes = (shift + (unsigned) width + 7) / 8;
        for (unsigned i = 0; i < bytes; ++i)
            buffer[position / 8 + i] |= (uint8_t) (shifted >> (8 * i));
        position += (uint64_t) width;
    }
}

int highestSetBit (uint32_t bits)
{
    int index = 0;
    while (bits > 1)
    {
        bits >>= 1;
        ++index;
    }
    return index;
}
