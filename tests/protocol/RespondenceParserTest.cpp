/*
 * Checks how device replies turn into a status code, an ok flag and a text. BasicRespondence reads
 * a single status byte, while FsRespondence reads a signed 32-bit number spread over five 7-bit
 * groups. Replies are mostly made by matching bytes into a copy of a message template, as
 * matchedReply does; two tests build or alter a message directly to reach values that path is not
 * used for.
 */
#include "protocol/codec/BasicRespondence.h"
#include "protocol/support/Constants.h"
#include "protocol/codec/FsRespondence.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
// Template 0 or 17 after the device's reply has been matched into it.
SysExMessage matchedReply (int templateNumber, std::vector<uint8_t> body)
{
    // A copy, so that capturing the reply leaves the shared template unchanged for later tests.
    auto reply = sysExTemplates[(size_t) templateNumber];
    EXPECT_TRUE (reply.matchAndCapture (body.data(), body.size()));
    return reply;
}

constexpr uint8_t M = manufacturerId;
} // namespace

TEST (RespondenceParser, GenericStatusCodes)
{
    const struct
    {
        uint8_t status;
        bool ok;
        const char* text;
    } cases[] = {
        { 0, true, "Correctly processed" },
        { 5, false, "Error: Timeout" },
        { 8, false, "Error: CRC32 isn't correct" },
        { 16, false, "Error: No Empty Patch" },
        { 17, false, "Unknown response code!" },
        { 0x7F, false, "Unknown response code!" },
    };
    for (const auto& c : cases)
    {
        BasicRespondence parser (matchedReply (0, { M, 0x00, 0x6E, 0x00, c.status }));
        EXPECT_EQ (parser.getCode(), c.status);
        EXPECT_EQ (parser.isOk(), c.ok) << int (c.status);
        EXPECT_EQ (parser.getText(), c.text) << int (c.status);
    }
}

TEST (RespondenceParser, GenericStatusByteIsNotMasked)
{
    auto reply = sysExTemplates[0];
    // Byte 4 is the status byte. 0xFF must come out as 255, neither masked to 127 nor
    // sign-extended to -1.
    reply.bytes[4] = 0xFF; // a raw byte above 0x7F, never negative
    BasicRespondence parser (reply);
    EXPECT_EQ (parser.getCode(), 255);
    EXPECT_FALSE (parser.isOk());
}

TEST (RespondenceParser, FileSystemStatusCodes)
{
    // The lowest group comes first, and the fifth supplies the top four bits. All bits set is -1;
    // 0x1C is 99 less than 0x7F, which gives -100, and 0x7C is 3 less, which gives -4.
    const struct
    {
        std::vector<uint8_t> groups;
        int code;
        const char* text;
    } cases[] = {
        { { 0x7F, 0x7F, 0x7F, 0x7F, 0x0F }, -1, "Error: Status" },
        { { 0x1C, 0x7F, 0x7F, 0x7F, 0x0F }, -100, "Error: CRC" },
        { { 0x7C, 0x7F, 0x7F, 0x7F, 0x0F }, -4, "Error: Not enough disk space" },
        { { 0x00, 0x00, 0x00, 0x00, 0x00 }, 0, "Correctly processed" },
        { { 0x05, 0x00, 0x00, 0x00, 0x00 }, 5, "Unknown response code!" },
    };
    for (const auto& c : cases)
    {
        std::vector<uint8_t> body { M, 0x00, 0x6E, 0x60, 0x03 };
        body.insert (body.end(), c.groups.begin(), c.groups.end());
        FsRespondence parser (matchedReply (17, body));
        EXPECT_EQ (parser.getCode(), c.code);
        EXPECT_EQ (parser.isOk(), c.code == 0);
        EXPECT_EQ (parser.getText(), c.text) << c.code;

        // The same bytes read as a generic status never give a negative code.
        BasicRespondence generic (matchedReply (17, body));
        EXPECT_GE (generic.getCode(), 0);
    }
}

TEST (RespondenceParser, ShortFileSystemReplyThrowsTheBoundError)
{
    // Two status bytes stand where five are needed. Construction is outside the try block, so the
    // error has to come from getCode and not from the constructor.
    SysExMessage shortReply ({ M, 0x00, 0x6E, 0x60, 0x03, 0xFF, 0xFF }, false, true);
    FsRespondence parser (shortReply);
    try
    {
        (void) parser.getCode();
        FAIL() << "expected the bound error";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_NE (std::string (e.what()).find ("UINT32_L7"), std::string::npos);
    }
}
