/*
 * Decodes an uncompressed Windows BMP held in memory into a grid of pixels, and lets callers read
 * or change the pixels and the colour table. readFromMemory checks the header fields, sizes the
 * grid, loads the colour table or the 16-bit masks, and gives readRows the row reader for the
 * depth. The order matters: setBitDepth and setSize create the table and the grid that the later
 * steps write into by index. Problems are told through return values and, while bmpWarnings is on,
 * printed lines.
 */
#include "protocol/effects/BmpImage.h"

#include <algorithm>
#include <iostream>
#include <string>

std::atomic<bool> bmpWarnings { true };

namespace
{
const std::string indent = "                 ";
const std::string errorIndent = "               ";

void print (const std::string& line)
{
    if (bmpWarnings)
        std::cout << line << std::endl;
}

// Bytes past the end of the data count as zero, so a cut header gives zero fields instead of a
// read out of bounds. The bytes 0x36 0x04 give 0x0436, which is 1078.
uint32_t readLE (const uint8_t* data, size_t size, size_t offset, int bytes)
{
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        if (offset + (size_t) i < size)
            value |= (uint32_t) data[offset + (size_t) i] << (8 * i);
    return value;
}

// Takes red first, the reverse of the field order in BmpPixel.
BmpPixel rgb (int r, int g, int b)
{
    return BmpPixel { (uint8_t) b, (uint8_t) g, (uint8_t) r, 0 };
}

std::vector<BmpPixel> standardTable (int depth)
{
    // The bits of n pick the channels (1 red, 2 green, 4 blue), at 128 below eight and 255 above:
    // 3 is (128, 128, 0) and 11 is (255, 255, 0). Eight has none of these bits and would repeat
    // black, so it is light grey.
    const auto sixteen = [] (int n) {
        if (n == 8)
            return rgb (192, 192, 192);
        const int level = n < 8 ? 128 : 255;
        return rgb ((n & 1) ? level : 0, (n & 2) ? level : 0, (n & 4) ? level : 0);
    };

    std::vector<BmpPixel> table;
    if (depth == 1)
        table = { rgb (0, 0, 0), rgb (255, 255, 255) };
    else if (depth == 4)
        for (int n = 0; n < 16; ++n)
            table.push_back (sixteen (n));
    else if (depth == 8)
    {
        // Three bits of n go to red, three to green and two to blue: 100 gives (128, 128, 64).
        // This must run first, as the next two steps overwrite both ends of the range.
        for (int n = 0; n < 256; ++n)
            table.push_back (rgb (32 * (n % 8), 32 * ((n / 8) % 8), 64 * (n / 64)));
        // Stops before 7: the list below wants light grey there, where sixteen (7) gives (128,
        // 128, 128).
        for (int n = 0; n < 7; ++n)
            table[(size_t) n] = sixteen (n);
        const std::pair<int, BmpPixel> fixed[] = {
            { 7, rgb (192, 192, 192) },   { 8, rgb (192, 220, 192) },   { 9, rgb (166, 202, 240) },
            { 246, rgb (255, 251, 240) }, { 247, rgb (160, 160, 164) }, { 248, rgb (128, 128, 128) },
            { 249, rgb (255, 0, 0) },     { 250, rgb (0, 255, 0) },     { 251, rgb (255, 255, 0) },
            { 252, rgb (0, 0, 255) },     { 253, rgb (255, 0, 255) },   { 254, rgb (0, 255, 255) },
            { 255, rgb (255, 255, 255) },
        };
        for (const auto& [n, colour] : fixed)
            table[(size_t) n] = colour;
    }
    return table;
}

bool hasTable (int depth)
{
    return depth == 1 || depth == 4 || depth == 8;
}
} // namespace

BmpImage::BmpImage()
{
    pixels.assign (1, std::vector<BmpPixel> (1));
}

// Leaves a valid 1 x 1 image of depth 1, so the accessors still have a pixel and a table after a
// refused read. Returns false so that callers can pass its result straight on.
bool BmpImage::reject()
{
    setSize (1, 1);
    setBitDepth (1);
    return false;
}

// Without the "BM" signature the image stays as it was; every later refusal goes through reject,
// which replaces it.
bool BmpImage::readFromMemory (const uint8_t* data, size_t size)
{
    if (data == nullptr || size < 2 || data[0] != 'B' || data[1] != 'M')
    {
        print ("BMP Error: is not a Windows BMP file!");
        return false;
    }

    // Held in signed 64 bits so that subtracting the table start can go negative instead of
    // wrapping.
    const auto pixelOffset = (int64_t) readLE (data, size, 10, 4);
    const auto fileWidth = (int32_t) readLE (data, size, 18, 4);
    // The signed cast turns a stored 0xFFFFFFFF into -1, which the test for non-positive sizes
    // refuses.
    const auto fileHeight = (int32_t) readLE (data, size, 22, 4);
    const auto depth = (int) readLE (data, size, 28, 2);
    const auto compression = readLE (data, size, 30, 4);
    horizontalResolution = (int32_t) readLE (data, size, 38, 4);
    verticalResolution = (int32_t) readLE (data, size, 42, 4);

    if (compression == 1 || compression == 2)
    {
        print ("BMP Error: is (RLE) compressed.");
        print (errorIndent + "This reader does not support compression.");
        return reject();
    }
    if (compression > 3)
    {
        print ("BMP Error: is in an unsupported format.");
        print (errorIndent + "(bmih.biCompression = " + std::to_string (compression) + ")");
        print (errorIndent + "The file is probably an old OS2 bitmap or corrupted.");
        return reject();
    }
    if (compression == 3 && depth != 16)
    {
        print ("BMP Error: uses bit fields and is not a");
        print (errorIndent + "16-bit file. This is not supported.");
        return reject();
    }
    if (depth != 1 && depth != 4 && depth != 8 && depth != 16 && depth != 24 && depth != 32)
    {
        print ("BMP Error: has unrecognized bit depth.");
        return reject();
    }
    // Also gives colorTable its 2, 16 or 256 entries at depths 1, 4 and 8; the table loop below
    // writes to them by index.
    setBitDepth (depth);

    if (fileWidth <= 0 || fileHeight <= 0)
    {
        print ("BMP Error: has a non-positive width or height.");
        return reject();
    }

    // Computed in 64 bits: width and depth come from outside.
    const auto rowBytes = (((uint64_t) fileWidth * (uint64_t) depth + 7) / 8 + 3) / 4 * 4;
    // A pixel takes at least one bit, so more than size * 8 pixels cannot be in the data. Tested
    // before setSize, so that a tiny input cannot ask for a large grid.
    if (fileWidth > maxSide || fileHeight > maxSide || (uint64_t) fileWidth * (uint64_t) fileHeight > (uint64_t) size * 8)
    {
        print ("BMP Error: is larger than its data or than " + std::to_string (maxSide) + " pixels a side.");
        return reject();
    }
    setSize (fileWidth, fileHeight);

    // The colour table follows the information header, whose size the header gives: 40 bytes,
    // or up to 124 for the later versions that image tools write. Other sizes read as 40.
    const auto infoSize = readLE (data, size, 14, 4);
    // The file header takes 14 bytes: a 40-byte information header puts the table at 54, a
    // 124-byte one at 138.
    const size_t tableStart = infoSize >= 40 && infoSize <= 124 ? 14 + (size_t) infoSize : 54;

    size_t position = tableStart;
    // The distance from the table start to the pixels. The branches below take off what the table
    // or the masks use, and a positive remainder is stepped over.
    int64_t skip = pixelOffset - (int64_t) tableStart;

    if (hasTable (depth))
    {
        const int64_t full = (int64_t) 1 << depth;
        // The room before the pixels limits the table: at depth 1, a pixel offset of 62 and a
        // table at 54 leave (62 - 54) / 4 = 2 entries. An offset ahead of the table can make this
        // negative, which counts as none.
        int64_t count = std::min<int64_t> ((pixelOffset - (int64_t) tableStart) / 4, full);
        if (count < full)
        {
            print ("BMP Warning: file has an underspecified");
            print (indent + "color table. The table will be padded with extra");
            print (indent + "white (255,255,255,0) entries.");
        }
        if (count < 0)
            count = 0;
        // Covers the full table, so none of the standard colours set by setBitDepth remain:
        // entries that the file lacks become the default white.
        for (int64_t i = 0; i < full; ++i)
        {
            // The test at <= size comes first because size - at is unsigned and would wrap.
            const auto at = tableStart + 4 * (size_t) i;
            if (i < count && at <= size && size - at >= 4)
                colorTable[(size_t) i] = BmpPixel { data[at], data[at + 1], data[at + 2], data[at + 3] };
            else
                colorTable[(size_t) i] = BmpPixel {};
        }
        // position moves past the entries present, while skip gives up a full table. A short table
        // therefore leaves skip negative, and the rows are read right after its last entry.
        position = tableStart + 4 * (size_t) count;
        skip -= 4 * full;
    }
    else if (depth == 16 && compression == 3)
    {
        // The three masks sit at 54: after a 40-byte header, or inside a larger one.
        position = 54;
        // Three masks of four bytes end at 66; a larger header ends later, and skipping starts
        // from the later of the two.
        skip = pixelOffset - std::max<int64_t> (66, (int64_t) tableStart);
    }

    if (depth == 16)
    {
        if (compression == 3)
        {
            // Stored as red, green, blue. A pixel has two bytes, so the low 16 bits of each mask
            // are enough.
            for (int c = 0; c < 3; ++c)
                masks[c] = (uint16_t) (readLE (data, size, position + 4 * (size_t) c, 4) & 0xFFFF);
            position = std::max<size_t> (66, tableStart);
        }
        else
        {
            masks[0] = 0x7C00;
            masks[1] = 0x03E0;
            masks[2] = 0x001F;
        }
        for (int c = 0; c < 3; ++c)
        {
            // Counts the shifts that bring the mask down to five bits: 0x7C00 needs 10. A six-bit
            // mask such as 0x07E0 needs 6, which drops its lowest bit.
            shifts[c] = 0;
            for (uint32_t m = masks[c]; m > 31; m >>= 1)
                ++shifts[c];
        }
    }

    // With a full table, or with none, the step lands exactly on pixelOffset.
    if (skip > 0)
    {
        print ("BMP Warning: Extra meta data detected in file ");
        print (indent + "Data will be skipped.");
        position += (size_t) skip;
    }

    if (depth == 16)
        return readRows (data, size, position, ((size_t) fileWidth * 2 + 3) / 4 * 4, &BmpImage::read16bitRow);

    const auto reader = depth == 1   ? &BmpImage::read1bitRow
                        : depth == 4 ? &BmpImage::read4bitRow
                        : depth == 8 ? &BmpImage::read8bitRow
                        : depth == 24 ? &BmpImage::read24bitRow
                                      : &BmpImage::read32bitRow;
    // rowBytes rounds the bits up to bytes and then to a multiple of four: 10 pixels at depth 1
    // need 2 bytes and take 4.
    return readRows (data, size, position, (size_t) rowBytes, reader);
}

// The file stores the bottom row first, so y counts down while position goes up. When the data
// runs out the loop stops and the result is still true; the rows not reached keep the white that
// setSize gave them.
bool BmpImage::readRows (const uint8_t* data, size_t size, size_t position, size_t rowBytes,
                         bool (BmpImage::*readRow) (const uint8_t*, size_t, int))
{
    for (int y = height - 1; y >= 0; --y)
    {
        if (position > size || size - position < rowBytes)
        {
            print ("BMP Error: Could not read enough pixel data!");
            break;
        }
        (this->*readRow) (data + position, rowBytes, y);
        position += rowBytes;
    }
    return true;
}

// read1bitRow and read4bitRow are public and can be called at a depth whose table is empty; a
// missing entry then gives the default white.
BmpPixel BmpImage::tableEntry (size_t index) const
{
    return index < colorTable.size() ? colorTable[index] : BmpPixel {};
}

// The leftmost pixel is the highest bit of its byte: x = 10 takes row[1] shifted right by 5.
// Returns false, with nothing written, for a row outside the image or too few bytes.
bool BmpImage::read1bitRow (const uint8_t* row, size_t rowLength, int y)
{
    if (y < 0 || y >= height || rowLength * 8 < (size_t) width)
        return false;
    for (int x = 0; x < width; ++x)
        pixels[(size_t) x][(size_t) y] = tableEntry ((size_t) ((row[x / 8] >> (7 - x % 8)) & 1));
    return true;
}

// The high half of a byte is the left pixel: 0x3A gives entries 3 and 10.
bool BmpImage::read4bitRow (const uint8_t* row, size_t rowLength, int y)
{
    if (y < 0 || y >= height || rowLength * 2 < (size_t) width)
        return false;
    for (int x = 0; x < width; ++x)
    {
        const uint8_t b = row[x / 2];
        pixels[(size_t) x][(size_t) y] = tableEntry ((size_t) (x % 2 == 0 ? b >> 4 : b & 0x0F));
    }
    return true;
}

// Unlike the two public readers this one does not check y, nor do those below; readRows passes
// only rows of the grid.
bool BmpImage::read8bitRow (const uint8_t* row, size_t rowLength, int y)
{
    if (rowLength < (size_t) width)
        return false;
    for (int x = 0; x < width; ++x)
        pixels[(size_t) x][(size_t) y] = tableEntry (row[x]);
    return true;
}

bool BmpImage::read24bitRow (const uint8_t* row, size_t rowLength, int y)
{
    if (rowLength < (size_t) width * 3)
        return false;
    for (int x = 0; x < width; ++x)
    {
        const auto* p = row + 3 * x;
        pixels[(size_t) x][(size_t) y] = BmpPixel { p[0], p[1], p[2], 0 };
    }
    return true;
}

// The fourth byte is kept as alpha, where the 24-bit reader sets 0.
bool BmpImage::read32bitRow (const uint8_t* row, size_t rowLength, int y)
{
    if (rowLength < (size_t) width * 4)
        return false;
    for (int x = 0; x < width; ++x)
    {
        const auto* p = row + 4 * x;
        pixels[(size_t) x][(size_t) y] = BmpPixel { p[0], p[1], p[2], p[3] };
    }
    return true;
}

bool BmpImage::read16bitRow (const uint8_t* row, size_t rowLength, int y)
{
    if (rowLength < (size_t) width * 2)
        return false;
    for (int x = 0; x < width; ++x)
    {
        const uint32_t v = (uint32_t) row[2 * x] | ((uint32_t) row[2 * x + 1] << 8);
        // Five bits moved up by three give 0 to 248 in steps of 8, so with the default masks
        // 0x7FFF becomes (248, 248, 248). The masks start with red and BmpPixel with blue, hence
        // the order 2, 1, 0 below.
        const auto channel = [&] (int c) { return (uint8_t) (((v & masks[c]) >> shifts[c]) << 3); };
        pixels[(size_t) x][(size_t) y] = BmpPixel { channel (2), channel (1), channel (0), 0 };
    }
    return true;
}

// Changes the caller's coordinates in place to the nearest edge: x = 5 in a width of 4 becomes 3.
// setSize refuses sizes below 1, so there is a pixel to fall back on.
void BmpImage::clampCoordinates (int& x, int& y) const
{
    if (x >= 0 && x < width && y >= 0 && y < height)
        return;
    print ("BMP Warning: Attempted to access non-existent pixel;");
    print (indent + "Truncating request to fit in the range [0," + std::to_string (width - 1) + "] x [0,"
           + std::to_string (height - 1) + "].");
    x = std::max (0, std::min (x, width - 1));
    y = std::max (0, std::min (y, height - 1));
}

BmpPixel BmpImage::getPixel (int x, int y) const
{
    clampCoordinates (x, y);
    return pixels[(size_t) x][(size_t) y];
}

// The reference points into the grid, so it must not be kept across setSize or readFromMemory.
// Outside coordinates reach an edge pixel, and writing through them changes it.
BmpPixel& BmpImage::pixelAt (int x, int y)
{
    clampCoordinates (x, y);
    return pixels[(size_t) x][(size_t) y];
}

// Rebuilds the table even when the depth stays the same, so colours from setColor or a file are
// lost. The pixels are not touched.
bool BmpImage::setBitDepth (int depth)
{
    if (depth != 1 && depth != 4 && depth != 8 && depth != 16 && depth != 24 && depth != 32)
    {
        print ("BMP Warning: User attempted to set unsupported bit depth " + std::to_string (depth) + ".");
        print (indent + "Bit depth remains unchanged at " + std::to_string (bitDepth) + ".");
        return false;
    }
    bitDepth = depth;
    colorTable.clear();
    if (hasTable (depth))
        colorTable = standardTable (depth);
    return true;
}

// Discards the old picture: every pixel starts again as white with alpha 0.
bool BmpImage::setSize (int newWidth, int newHeight)
{
    if (newWidth <= 0 || newHeight <= 0)
    {
        print ("BMP Warning: User attempted to set a non-positive width or height.");
        print (indent + "Size remains unchanged at " + std::to_string (width) + " x " + std::to_string (height) + ".");
        return false;
    }
    width = newWidth;
    height = newHeight;
    pixels.assign ((size_t) width, std::vector<BmpPixel> ((size_t) height));
    return true;
}

// The shared check of getColor and setColor; forSet changes only the wording of the messages.
bool BmpImage::colorTableUsable (int index, bool forSet) const
{
    if (! hasTable (bitDepth))
    {
        print (forSet ? "BMP Warning: Attempted to change color table for a BMP object"
                      : "BMP Warning: Attempted to access color table for a BMP object");
        print (indent + "that lacks a color table. Ignoring request.");
        return false;
    }
    if (colorTable.empty())
    {
        print (forSet ? "BMP Warning: Attempted to set a color, but the color table"
                      : "BMP Warning: Requested a color, but the color table");
        print (indent + "is not defined. Ignoring request.");
        return false;
    }
    if (index < 0 || index >= (int) colorTable.size())
    {
        const int largest = bitDepth > 0 ? (1 << bitDepth) - 1 : 0;
        print ("BMP Warning: Requested color number " + std::to_string (index) + " is outside the allowed");
        print (indent + "range [0," + std::to_string (largest) + "]. Ignoring request to "
               + (forSet ? "set" : "get") + " this color.");
        return false;
    }
    return true;
}

// A refused request returns white, which a caller cannot tell from a white entry.
BmpPixel BmpImage::getColor (int index) const
{
    if (! colorTableUsable (index, false))
        return BmpPixel {};
    return colorTable[(size_t) index];
}

// Changes the table alone: pixels hold colours, not indexes, so rows already decoded keep theirs.
bool BmpImage::setColor (int index, BmpPixel colour)
{
    if (! colorTableUsable (index, true))
        return false;
    colorTable[(size_t) index] = colour;
    return true;
}

// Replaces colours set by hand or read from a file with the standard ones for the current depth.
bool BmpImage::createStandardColorTable()
{
    if (! hasTable (bitDepth))
    {
        print ("BMP Warning: Attempted to create color table at a bit");
        print (indent + "depth that does not require a color table.");
        print (indent + "Ignoring request.");
        return false;
    }
    colorTable = standardTable (bitDepth);
    return true;
}
