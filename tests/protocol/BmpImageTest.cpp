/*
 * Builds BMP files byte by byte in memory, decodes them and compares pixels, table entries and
 * printed messages. A test starts from header(), appends a colour table and rows, and passes the
 * bytes to decode(), which also captures standard output, where the reader writes its warnings and
 * errors. The byte offsets must agree with each other: the pixel offset given to header() has to
 * match what the test appends. The last test works on an image directly, without a file.
 */
#include "protocol/effects/BmpImage.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
// Writes the value lowest byte first and grows the vector with zeros where needed: 62 in four
// bytes becomes 3E 00 00 00. Passing the vector's size as the position appends.
void put (std::vector<uint8_t>& b, size_t at, uint32_t v, int bytes)
{
    if (b.size() < at + (size_t) bytes)
        b.resize (at + (size_t) bytes);
    for (int i = 0; i < bytes; ++i)
        b[at + (size_t) i] = (uint8_t) (v >> (8 * i));
}

// Headers of a BMP; the caller appends table and rows.
std::vector<uint8_t> header (int32_t width, int32_t height, int depth, uint32_t pixelOffset, uint32_t compression = 0,
                             uint32_t infoSize = 40)
{
    // 14 bytes of file header come first. At least 40 more are always made, so the fields below
    // fit even when the header claims a size of 12.
    std::vector<uint8_t> b (14 + std::max<size_t> (40, infoSize), 0);
    b[0] = 'B';
    b[1] = 'M';
    // Where the pixels start, counted from the start of the file. A 1-bit image with two table
    // entries of 4 bytes has 14 + 40 + 8 = 62.
    put (b, 10, pixelOffset, 4);
    put (b, 14, infoSize, 4);
    put (b, 18, (uint32_t) width, 4);
    // The cast keeps the bits of a negative height, so -1 is stored as FF FF FF FF.
    put (b, 22, (uint32_t) height, 4);
    put (b, 26, 1, 2);
    put (b, 28, (uint32_t) depth, 2);
    put (b, 30, compression, 4);
    put (b, 38, 2835, 4);
    put (b, 42, 2835, 4);
    return b;
}

struct Decoded
{
    bool ok;
    std::string output;
};

// The image is passed in, so a test can inspect it after a failure or read a second file into it.
// Each capture has to be ended before the next one starts, which happens here in one place.
Decoded decode (BmpImage& image, const std::vector<uint8_t>& bytes)
{
    testing::internal::CaptureStdout();
    const bool ok = image.readFromMemory (bytes.data(), bytes.size());
    return { ok, testing::internal::GetCapturedStdout() };
}

// Components stand in the order of the file: blue, green, red, then the fourth byte.
const BmpPixel black { 0, 0, 0, 0 };
const BmpPixel white { 255, 255, 255, 0 };
} // namespace

TEST (BmpImage, OneBitRowsAreStoredBottomRowFirst)
{
    auto b = header (2, 2, 1, 62);
    b.insert (b.end(), { 0, 0, 0, 0, 255, 255, 255, 0 });       // black, white
    // The highest bit is the leftmost pixel: 0x40 is 01 in its top two bits, so black then white,
    // and 0x80 is white then black. Each row is padded to 4 bytes. The first row in the file is y
    // = 1, since y counts from the top.
    b.insert (b.end(), { 0x40, 0, 0, 0, 0x80, 0, 0, 0 });       // bottom row: white at x=1; top row: white at x=0
    BmpImage image;
    const auto result = decode (image, b);
    ASSERT_TRUE (result.ok) << result.output;
    EXPECT_EQ (result.output, "");
    EXPECT_EQ (image.getPixel (0, 1), black);
    EXPECT_EQ (image.getPixel (1, 1), white);
    EXPECT_EQ (image.getPixel (0, 0), white);
    EXPECT_EQ (image.getPixel (1, 0), black);
    EXPECT_EQ (image.horizontalResolution, 2835);
}

TEST (BmpImage, UnderspecifiedTableIsPaddedWhite)
{
    // 16 bytes between headers and pixels hold four entries of the 256 that 8 bits call for. The
    // pixel's value 2 picks the third, { 7, 8, 9 }, and entries 4 to 255 are filled in.
    auto b = header (1, 1, 8, 54 + 16);
    b.insert (b.end(), { 1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0 });
    b.insert (b.end(), { 2, 0, 0, 0 });
    BmpImage image;
    const auto result = decode (image, b);
    ASSERT_TRUE (result.ok);
    EXPECT_EQ (result.output, "BMP Warning: file has an underspecified\n"
                              "                 color table. The table will be padded with extra\n"
                              "                 white (255,255,255,0) entries.\n");
    EXPECT_EQ (image.getPixel (0, 0), (BmpPixel { 7, 8, 9, 0 }));
    EXPECT_EQ (image.getColor (4), white);
    EXPECT_EQ (image.getColor (255), white);
}

TEST (BmpImage, MetaDataBeforeThePixelsIsSkipped)
{
    // The headers end at 54 but the pixels start at 58, which leaves four bytes to skip.
    auto b = header (1, 1, 24, 58);
    b.insert (b.end(), { 9, 9, 9, 9 });           // skipped
    b.insert (b.end(), { 10, 20, 30, 0 });        // blue, green, red, padding
    BmpImage image;
    const auto result = decode (image, b);
    ASSERT_TRUE (result.ok);
    EXPECT_EQ (result.output, "BMP Warning: Extra meta data detected in file \n                 Data will be skipped.\n");
    EXPECT_EQ (image.getPixel (0, 0), (BmpPixel { 10, 20, 30, 0 }));
}

TEST (BmpImage, SixteenBitChannels)
{
    auto b = header (2, 1, 16, 54);
    // Without masks each channel has 5 bits, red highest, and is scaled by 8. Full red is 31 * 8 =
    // 248; the mixed pixel has red 3, green 5 and blue 7, giving 24, 40 and 56.
    const uint16_t red = 0x7C00, mixed = (3 << 10) | (5 << 5) | 7;
    b.insert (b.end(), { (uint8_t) red, (uint8_t) (red >> 8), (uint8_t) mixed, (uint8_t) (mixed >> 8) });
    BmpImage image;
    ASSERT_TRUE (decode (image, b).ok);
    EXPECT_EQ (image.getPixel (0, 0), (BmpPixel { 0, 0, 248, 0 }));
    EXPECT_EQ (image.getPixel (1, 0), (BmpPixel { 56, 40, 24, 0 }));

    // Three masks of 4 bytes lie between the headers and the pixels, hence 54 + 12 = 66. Reading
    // into the same image replaces the earlier picture.
    auto fields = header (1, 1, 16, 66, 3); // 565 masks
    for (uint32_t mask : { 0xF800u, 0x07E0u, 0x001Fu })
        put (fields, fields.size(), mask, 4);
    fields.insert (fields.end(), { 0x1F, 0x00, 0, 0 }); // full blue
    ASSERT_TRUE (decode (image, fields).ok);
    EXPECT_EQ (image.getPixel (0, 0), (BmpPixel { 248, 0, 0, 0 }));
}

TEST (BmpImage, RejectsWhatItCannotRead)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string firstLine;
    };
    auto notBmp = header (1, 1, 24, 54);
    notBmp[0] = 'P';
    // One pixel over the limit. The row needs only 516 bytes, so 8000 leave the side length as the
    // sole ground for refusal.
    auto tooWide = header (4097, 1, 1, 62);
    tooWide.resize (8000);
    // Within 4096 a side, but 4000 rows of 500 bytes would need 2,000,000 bytes and only 100 are
    // there.
    auto moreThanData = header (4000, 4000, 1, 62);
    moreThanData.resize (100);
    const std::vector<Case> cases {
        { "not a BMP", notBmp, "BMP Error: is not a Windows BMP file!" },
        { "negative height", header (1, -1, 24, 54), "BMP Error: has a non-positive width or height." },
        { "RLE", header (1, 1, 8, 54, 1), "BMP Error: is (RLE) compressed." },
        { "unknown compression", header (1, 1, 8, 54, 4), "BMP Error: is in an unsupported format." },
        { "bit fields at 32 bits", header (1, 1, 32, 54, 3), "BMP Error: uses bit fields and is not a" },
        { "depth 2", header (1, 1, 2, 54), "BMP Error: has unrecognized bit depth." },
        { "over 4096 a side", tooWide, "BMP Error: is larger than its data or than 4096 pixels a side." },
        { "more pixels than data", moreThanData, "BMP Error: is larger than its data or than 4096 pixels a side." },
        { "shorter than its header", std::vector<uint8_t> { 'B', 'M', 0 }, "BMP Error: has unrecognized bit depth." },
    };
    for (const auto& c : cases)
    {
        BmpImage image;
        const auto result = decode (image, c.bytes);
        EXPECT_FALSE (result.ok) << c.name;
        // Only the first line is compared here; one two-line message is checked in full at the
        // end.
        EXPECT_EQ (result.output.substr (0, result.output.find ('\n')), c.firstLine) << c.name;
        // Once the file is recognised as a BMP, a refusal leaves a 1 x 1 image of depth 1. The
        // first case is exempt from this check.
        if (std::string (c.name) != "not a BMP")
        {
            EXPECT_EQ (image.getWidth(), 1) << c.name;
            EXPECT_EQ (image.getBitDepth(), 1) << c.name;
        }
    }

    BmpImage image;
    EXPECT_EQ (decode (image, header (1, 1, 32, 54, 3)).output,
               "BMP Error: uses bit fields and is not a\n               16-bit file. This is not supported.\n");
}

TEST (BmpImage, TheTableAndPixelsFollowTheInformationHeaderWhateverItsVersion)
{
    const BmpPixel red { 0, 0, 255, 0 }, blue { 255, 0, 0, 0 };
    // Sizes of the header versions; anything outside 40 to 124 reads as 40.
    for (uint32_t infoSize : { 40u, 52u, 56u, 108u, 124u, 12u, 200u })
    {
        SCOPED_TRACE (infoSize);
        // Where table or pixels begin: 14 + 108 = 122 for a size of 108, but 54 for 12 and 200,
        // which are read as 40.
        const size_t start = infoSize >= 40 && infoSize <= 124 ? 14 + infoSize : 54;

        auto oneBit = header (2, 1, 1, (uint32_t) start + 8, 0, infoSize);
        // For a size of 200, header() made 214 bytes; this cuts them back to 54, so that the table
        // follows where the reader looks for it.
        oneBit.resize (start);
        oneBit.insert (oneBit.end(), { 255, 0, 0, 0, 0, 0, 255, 0 }); // blue, red
        oneBit.insert (oneBit.end(), { 0x40, 0, 0, 0 });              // x=0 entry 0, x=1 entry 1
        BmpImage image;
        auto result = decode (image, oneBit);
        ASSERT_TRUE (result.ok);
        EXPECT_EQ (result.output, "");
        EXPECT_EQ (image.getPixel (0, 0), blue);
        EXPECT_EQ (image.getPixel (1, 0), red);

        // Room for two entries out of 256, so the warning must appear. The pixel's value 1 picks
        // the second, { 4, 5, 6 }.
        auto shortTable = header (1, 1, 8, (uint32_t) start + 8, 0, infoSize);
        shortTable.resize (start);
        shortTable.insert (shortTable.end(), { 1, 2, 3, 0, 4, 5, 6, 0, 1, 0, 0, 0 });
        result = decode (image, shortTable);
        ASSERT_TRUE (result.ok);
        EXPECT_EQ (result.output.substr (0, result.output.find ('\n')), "BMP Warning: file has an underspecified");
        EXPECT_EQ (image.getPixel (0, 0), (BmpPixel { 4, 5, 6, 0 }));

        auto trueColour = header (1, 1, 24, (uint32_t) start, 0, infoSize);
        trueColour.resize (start);
        trueColour.insert (trueColour.end(), { 10, 20, 30, 0 });
        result = decode (image, trueColour);
        ASSERT_TRUE (result.ok);
        EXPECT_EQ (result.output, "");
        EXPECT_EQ (image.getPixel (0, 0), (BmpPixel { 10, 20, 30, 0 }));
    }

    // 16-bit bit fields: the masks at 54 lie inside the larger headers, and the pixels follow them.
    auto fields = header (1, 1, 16, 138, 3, 124);
    for (uint32_t c = 0; c < 3; ++c)
        put (fields, 54 + 4 * c, std::vector<uint32_t> { 0xF800u, 0x07E0u, 0x001Fu }[c], 4);
    fields.insert (fields.end(), { 0x1F, 0x00, 0, 0 });
    BmpImage image;
    const auto result = decode (image, fields);
    ASSERT_TRUE (result.ok);
    EXPECT_EQ (result.output, "");
    EXPECT_EQ (image.getPixel (0, 0), (BmpPixel { 248, 0, 0, 0 }));

    // A header that claims more than the data holds: the table reads as white, nothing past the end.
    auto cut = header (2, 1, 1, 146, 0, 124);
    BmpImage cutImage;
    EXPECT_TRUE (decode (cutImage, cut).ok);
    EXPECT_EQ (cutImage.getColor (0), white);
}

TEST (BmpImage, TruncatedPixelsKeepTheRowsRead)
{
    auto b = header (1, 3, 24, 54);
    // A row is three colour bytes and one of padding. The second row lacks only its padding, yet
    // it is not taken and stays white. The row that was read is the bottom one, y = 2, and the
    // result is still true despite the printed error.
    b.insert (b.end(), { 1, 1, 1, 0, 2, 2, 2 }); // one whole row and a part
    BmpImage image;
    const auto result = decode (image, b);
    EXPECT_TRUE (result.ok);
    EXPECT_EQ (result.output, "BMP Error: Could not read enough pixel data!\n");
    EXPECT_EQ (image.getPixel (0, 2), (BmpPixel { 1, 1, 1, 0 }));
    EXPECT_EQ (image.getPixel (0, 1), white);
}

TEST (BmpImage, PixelAndTableAccessWarnAndClamp)
{
    BmpImage image;
    testing::internal::CaptureStdout();
    image.setSize (2, 2);
    image.pixelAt (1, 1) = black;
    // Both coordinates are clamped to the last pixel, (1, 1), which was just made black.
    EXPECT_EQ (image.getPixel (5, 9), black);
    EXPECT_FALSE (image.setSize (0, 3));
    EXPECT_FALSE (image.setBitDepth (7));
    EXPECT_EQ (image.getColor (0), white);     // 24 bits: no table
    EXPECT_FALSE (image.createStandardColorTable());
    // This also sets up a table of 16 entries, so 15 is the last valid index and 16 gives white
    // with a warning.
    image.setBitDepth (4);
    EXPECT_EQ (image.getColor (16), white);
    EXPECT_EQ (image.getColor (8), (BmpPixel { 192, 192, 192, 0 }));
    EXPECT_EQ (image.getColor (9), (BmpPixel { 0, 0, 255, 0 }));
    const auto out = testing::internal::GetCapturedStdout();
    EXPECT_NE (out.find ("Truncating request to fit in the range [0,1] x [0,1]."), std::string::npos);
    EXPECT_NE (out.find ("Size remains unchanged at 2 x 2."), std::string::npos);
    EXPECT_NE (out.find ("Bit depth remains unchanged at 24."), std::string::npos);
    EXPECT_NE (out.find ("that lacks a color table. Ignoring request."), std::string::npos);
    EXPECT_NE (out.find ("range [0,15]. Ignoring request to get this color."), std::string::npos);

    image.setBitDepth (8);
    // The 8-bit depth brings a table of its own: entry 9 was pure red at 4 bits and is another
    // colour here.
    EXPECT_EQ (image.getColor (9), (BmpPixel { 240, 202, 166, 0 }));
    EXPECT_EQ (image.getColor (100), (BmpPixel { 64, 128, 128, 0 }));
}
