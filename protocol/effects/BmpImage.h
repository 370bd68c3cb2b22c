#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

// One pixel or colour-table entry, in the file's byte order.
struct BmpPixel
{
    uint8_t blue = 255;
    uint8_t green = 255;
    uint8_t red = 255;
    uint8_t alpha = 0;

    bool operator== (const BmpPixel& o) const
    {
        return blue == o.blue && green == o.green && red == o.red && alpha == o.alpha;
    }
};

// Lets the decoder print its warnings and errors to standard output.
extern std::atomic<bool> bmpWarnings;

// A Windows BMP decoded from memory: the effect modules' monochrome pictures.
// Reads only inside the data it is given; pictures larger than their data or
// larger than maxSide on a side are refused.
class BmpImage
{
public:
    static constexpr int maxSide = 4096;

    BmpImage();

    bool readFromMemory (const uint8_t* data, size_t size);

    int getWidth() const { return width; }
    int getHeight() const { return height; }
    int getBitDepth() const { return bitDepth; }

    BmpPixel getPixel (int x, int y) const;
    BmpPixel& pixelAt (int x, int y);

    bool setBitDepth (int depth);
    bool setSize (int newWidth, int newHeight);
    BmpPixel getColor (int index) const;
    bool setColor (int index, BmpPixel colour);
    int numColors() const { return (int) colorTable.size(); }
    bool createStandardColorTable();

    bool read1bitRow (const uint8_t* row, size_t rowLength, int y);
    bool read4bitRow (const uint8_t* row, size_t rowLength, int y);

    int32_t horizontalResolution = 3780;
    int32_t verticalResolution = 3780;

private:
    bool reject();
    void clampCoordinates (int& x, int& y) const;
    bool colorTableUsable (int index, bool forSet) const;
    bool readRows (const uint8_t* data, size_t size, size_t position, size_t rowBytes,
                   bool (BmpImage::*readRow) (const uint8_t*, size_t, int));
    bool read8bitRow (const uint8_t* row, size_t rowLength, int y);
    bool read24bitRow (const uint8_t* row, size_t rowLength, int y);
    bool read32bitRow (const uint8_t* row, size_t rowLength, int y);
    bool read16bitRow (const uint8_t* row, size_t rowLength, int y);
    BmpPixel tableEntry (size_t index) const;

    int bitDepth = 24;
    int width = 1;
    int height = 1;
    std::vector<std::vector<BmpPixel>> pixels; // [x][y], y = 0 the top row
    std::vector<BmpPixel> colorTable;
    uint16_t masks[3] = { 0x7C00, 0x03E0, 0x001F };
    int shifts[3] = { 10, 5, 0 };
};
