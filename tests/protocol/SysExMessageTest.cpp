/*
 * Checks how a message template matches incoming MIDI, fills itself for sending and decodes
 * received bodies. A template is a byte body without F0 and F7, plus two flags: may the body be
 * longer than the template, and is it a SysEx. Matching and filling both write into the template's
 * own bytes, so the result of one call is visible to the next, and several tests rely on that
 * order. The readers take a cursor by reference, move it on after a successful read and leave it
 * alone when they throw. Frames and error texts are compared through small helpers.
 */
#include "protocol/support/Constants.h"
#include "protocol/link/SysExMessage.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
constexpr uint8_t M = manufacturerId;
// Marks a placeholder in a template. It cannot be confused with SysEx body data, which stays below
// 0x80.
constexpr uint8_t X = 0xFF;

// JUCE adds the leading F0 and closing F7 here, so bodies in these tests are written without them.
juce::MidiMessage sysEx (const std::vector<uint8_t>& body)
{
    return juce::MidiMessage::createSysExMessage (body.data(), (int) body.size());
}

std::vector<uint8_t> rawOf (const juce::MidiMessage& m)
{
    // Two pointers select the vector's range constructor even inside braces, since a pointer does
    // not convert to uint8_t. The result includes the F0 and F7 framing.
    return { m.getRawData(), m.getRawData() + m.getRawDataSize() };
}

// Gives the text of a runtime_error, or "no error" when fn returns normally, so a call that fails
// to throw shows up as a plain text mismatch. Other exception types pass through to the test
// framework.
std::string errorOf (const std::function<void()>& fn)
{
    try
    {
        fn();
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }
    return "no error";
}
} // namespace

TEST (SysExMessage, FixedTemplateMatchesExactLengthAndCaptures)
{
    // The first four bytes must be equal and the fifth is captured. With the length flag false, a
    // body of four or six bytes is refused even when its fixed bytes agree.
    SysExMessage fixed ({ M, 0x00, 0x6E, 0x00, X }, false, true);
    EXPECT_TRUE (fixed.matches (sysEx ({ M, 0x00, 0x6E, 0x00, 0x42 })));
    EXPECT_EQ (fixed.bytes[4], 0x42);
    EXPECT_FALSE (fixed.matches (sysEx ({ M, 0x00, 0x6E, 0x00, 0x42, 0x01 })));
    EXPECT_FALSE (fixed.matches (sysEx ({ M, 0x00, 0x6E, 0x01, 0x11 })));
    EXPECT_FALSE (fixed.matches (sysEx ({ M, 0x00, 0x6E, 0x00 })));
    EXPECT_EQ (fixed.bytes[4], 0x42) << "a rejected message leaves the template as it was";

    // With the length flag true, extra bytes are captured too: bytes grows to six while length
    // keeps the template's own five. A placeholder still needs a byte, so the four-byte body below
    // does not match.
    SysExMessage variable ({ M, 0x00, 0x6E, 0x00, X }, true, true);
    EXPECT_TRUE (variable.matches (sysEx ({ M, 0x00, 0x6E, 0x00, 0x42, 0x01 })));
    EXPECT_EQ (variable.bytes, (std::vector<uint8_t> { M, 0x00, 0x6E, 0x00, 0x42, 0x01 }));
    EXPECT_EQ (variable.length, 5u);
    EXPECT_FALSE (variable.matches (sysEx ({ M, 0x00, 0x6E, 0x00 })));
}

TEST (SysExMessage, SysExAndShortTemplatesKeepToTheirKind)
{
    // The program change on channel 1 is C0 05, which fits these bytes exactly. It is refused
    // because this template is flagged as SysEx.
    SysExMessage body ({ 0xC0, X }, false, true);
    EXPECT_FALSE (body.matches (juce::MidiMessage::programChange (1, 5)));

    SysExMessage program ({ 0xC0, X }, false, false);
    EXPECT_TRUE (program.matches (juce::MidiMessage::programChange (1, 5)));
    EXPECT_EQ (program.bytes[1], 5);
    // Channel 2 makes the status byte C1, which differs from the fixed C0.
    EXPECT_FALSE (program.matches (juce::MidiMessage::programChange (2, 5)));

    SysExMessage bare ({ M, 0x00, 0x6E }, false, true);
    EXPECT_TRUE (bare.placeholders.empty());
    EXPECT_TRUE (bare.matches (sysEx ({ M, 0x00, 0x6E })));
    EXPECT_FALSE (bare.matches (sysEx ({ M, 0x01, 0x6E })));

    // A truncated SysEx (no F7) is not read past its end.
    const uint8_t truncated[] = { 0xF0, M, 0x00, 0x6E };
    // Without the closing F7 the body is still the three bytes after F0, so dropping a fixed two
    // framing bytes would cut off 6E.
    EXPECT_TRUE (bare.matches (juce::MidiMessage (truncated, 4)));
}

TEST (SysExMessage, EqualityComparesFixedBytesAndPlaceholders)
{
    SysExMessage a ({ M, 0x00, 0x6E, 0x00, X }, false, true);
    SysExMessage b ({ M, 0x00, 0x6E, 0x00, X }, true, false);
    // Matching first puts 0x11 at index 4 of a, so the two templates really hold different bytes
    // when they are compared.
    EXPECT_TRUE (a.matches (sysEx ({ M, 0x00, 0x6E, 0x00, 0x11 })));
    EXPECT_EQ (a, b) << "captured placeholder bytes and flags are not compared";
    EXPECT_NE (a, SysExMessage ({ M, 0x00, 0x6E, 0x01, X }, false, true));
    // A fixed 00 where the other template has a placeholder makes them different, even though a
    // placeholder's current byte is ignored.
    EXPECT_NE (a, SysExMessage ({ M, 0x00, 0x6E, 0x00, 0x00 }, false, true));
    EXPECT_NE (a, SysExMessage ({ M, 0x00, 0x6E, 0x00 }, false, true));
}

TEST (SysExMessage, FillsPlaceholdersAndAppendsPayload)
{
    // Eight placeholders receive five bytes, and the remaining three are sent as 0 rather than as
    // the 0xFF marker. The frame is F0, five fixed bytes, eight filled ones and F7: 15 bytes.
    SysExMessage change ({ M, 0x00, 0x6E, 0x64, 0x03, X, X, X, X, X, X, X, X }, false, true);
    const auto sent = change.createMessage (std::vector<uint8_t> { 1, 2, 3, 4, 5 });
    EXPECT_EQ (rawOf (sent), (std::vector<uint8_t> { 0xF0, M, 0x00, 0x6E, 0x64, 0x03, 1, 2, 3, 4, 5, 0, 0, 0, 0xF7 }));

    // There is no placeholder here, so the whole payload is appended: 4 + 300 = 304 body bytes, or
    // 306 with framing.
    SysExMessage select ({ M, 0x00, 0x6E, 0x28 }, true, true);
    std::vector<uint8_t> payload (300);
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = (uint8_t) (i & 0x7F);
    const auto big = select.createMessage (payload);
    EXPECT_EQ (select.bytes.size(), 304u);
    EXPECT_EQ (big.getRawDataSize(), 306);
    // F0 takes index 0 and the fixed bytes 1 to 4, so payload[299] is at 304. Its value is 299 &
    // 0x7F = 43.
    EXPECT_EQ (big.getRawData()[4 + 1 + 299], 299 & 0x7F);

    // A later, shorter fill never re-sends the tail of the earlier payload.
    EXPECT_EQ (rawOf (select.createMessage (std::vector<uint8_t> {})), (std::vector<uint8_t> { 0xF0, M, 0x00, 0x6E, 0x28, 0xF7 }));
    EXPECT_EQ (rawOf (select.createMessage (std::vector<uint8_t> { 9 })), (std::vector<uint8_t> { 0xF0, M, 0x00, 0x6E, 0x28, 9, 0xF7 }));

    SysExMessage named ({ M, 0x00, 0x6E, X, X, X }, false, true);
    EXPECT_EQ (rawOf (named.createMessage (std::string ("AB"))), (std::vector<uint8_t> { 0xF0, M, 0x00, 0x6E, 'A', 'B', 0, 0xF7 }));
}

TEST (SysExMessage, RawFillGivesZeroBeyondTheBytesGiven)
{
    // auto makes a copy, which keeps the fill from changing the entry in the shared template
    // table.
    auto find = sysExTemplates[23];
    ASSERT_EQ (find.placeholders.size(), 13u);
    const uint8_t params[10] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
    const auto sent = rawOf (find.createMessage (params, sizeof (params)));
    ASSERT_EQ (sent.size(), 22u);
    // Skips F0 and seven fixed bytes and drops F7, leaving the 13 placeholder bytes: ten given,
    // three zero.
    EXPECT_EQ (std::vector<uint8_t> (sent.begin() + 8, sent.end() - 1),
               (std::vector<uint8_t> { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0, 0 }));
}

TEST (SysExMessage, EightBitBytesNeverGoIntoABody)
{
    SysExMessage variable ({ M, 0x00, 0x6E, 0x28, X }, true, true);
    // Fills the template once so that the refused fills below have earlier content they could
    // damage.
    variable.createMessage (std::vector<uint8_t> { 1, 2, 3 });
    const auto before = variable.bytes;

    // Covers the vector, string and raw pointer forms. The bad byte may come first or after good
    // ones, and the text is é in UTF-8, whose two bytes are both above 0x7F.
    const std::vector<std::function<void()>> fills {
        [&] { variable.createMessage (std::vector<uint8_t> { 0x80 }); },
        [&] { variable.createMessage (std::vector<uint8_t> { 1, 2, 0xF7 }); },
        [&] { variable.createMessage (juce::String (juce::CharPointer_UTF8 ("\xc3\xa9")).toStdString()); },
        [&] {
            const uint8_t raw[] = { 0xFF };
            variable.createMessage (raw, 1);
        },
    };
    for (const auto& fill : fills)
    {
        EXPECT_NE (errorOf (fill).find ("is not a 7-bit data byte"), std::string::npos);
        EXPECT_EQ (variable.bytes, before) << "a refused fill leaves the template unchanged";
    }
}

TEST (SysExMessage, ReadersDecodeAndAdvance)
{
    SysExMessage reply ({ 0x7F, 0x7F, 0x12, 0x34, 0x56, 0x78, 'A', 'B', 0, 'C', 0x01, 0x02, 0x03, 0x04, 0x05, 0x06,
                          0x07, 0x08, 0x09, 0x0A },
                        true, true);
    uint32_t cursor = 0;
    // The L7 readers join seven bits per byte, lowest group first: 0x7F + (0x7F << 7) = 16383.
    EXPECT_EQ (reply.readUint16L7 (cursor), 16383);
    EXPECT_EQ (reply.readUint32BE (cursor), 0x12345678u);
    EXPECT_EQ (cursor, 6u);
    // The field is four bytes wide, but its text stops at the zero, so 'C' is skipped. The cursor
    // moves by the full width, from 6 to 10.
    EXPECT_EQ (reply.readString (cursor, 4), "AB");
    EXPECT_EQ (cursor, 10u);
    EXPECT_EQ (reply.readString (cursor, 0), "");
    EXPECT_EQ (cursor, 10u);

    uint32_t c32 = 10;
    EXPECT_EQ (reply.readUint32L7 (c32), 0x01u | (0x02u << 7) | (0x03u << 14) | (0x04u << 21) | (0x05u << 28));
    uint32_t c64 = 10;
    uint64_t expected64 = 0;
    for (int i = 0; i < 9; ++i)
        expected64 |= (uint64_t) (i + 1) << (7 * i);
    // Nine bytes supply 63 bits, leaving room for one bit of the tenth. The lowest bit of 0x0A is
    // 0, so this byte adds nothing to the value but is still consumed.
    expected64 |= (uint64_t) 0x0A << 63;
    EXPECT_EQ (reply.readUint64L7 (c64), expected64);
    EXPECT_EQ (c64, 20u);

    uint32_t b = 0;
    EXPECT_EQ (reply.readByte (b), 0x7F);
    EXPECT_EQ (reply.readByteL7 (b), 0x7F);
    // getByte takes a plain position, while the other readers advance the cursor passed to them.
    EXPECT_EQ (reply.getByte (2), 0x12);
    uint8_t out[3] {};
    uint32_t d = 2;
    reply.readData (d, 3, out);
    EXPECT_EQ (out[2], 0x56);
    EXPECT_EQ (d, 5u);
}

// The position in each error text is where the read would have ended: a five-byte read from 4 ends
// at 9, beyond the 7 bytes there are.
TEST (SysExMessage, ReadersRefuseToReadPastTheEnd)
{
    const SysExMessage reply ({ 1, 2, 3, 4, 5, 6, 7 }, false, true);
    struct Case
    {
        uint32_t cursor;
        std::function<void (uint32_t&)> read;
        std::string text;
    };
    uint8_t sink[16] {};
    const std::vector<Case> cases {
        { 4, [&] (uint32_t& c) { reply.readUint32L7 (c); }, "ERROR: Fetching UINT32_L7 from message at pos: 9, data size: 7" },
        { 6, [&] (uint32_t& c) { reply.readUint16L7 (c); }, "ERROR: Fetching UINT16_L7 from message at pos: 8, data size: 7" },
        { 0, [&] (uint32_t& c) { reply.readUint64L7 (c); }, "ERROR: Fetching UINT64_L7 from message at pos: 10, data size: 7" },
        { 4, [&] (uint32_t& c) { reply.readUint32BE (c); }, "ERROR: Fetching uint32_t from message at pos: 8, data size: 7" },
        { 5, [&] (uint32_t& c) { reply.readString (c, 3); }, "ERROR: Fetching STRING from message at pos: 8, data size: 7" },
        { 0, [&] (uint32_t& c) { reply.readData (c, 8, sink); }, "ERROR: Fetching DATA from message at pos: 8, data size: 7" },
        { 7, [&] (uint32_t& c) { reply.readByte (c); }, "ERROR: Fetching BYTE from message at pos: 8, data size: 7" },
        { 7, [&] (uint32_t& c) { reply.readByteL7 (c); }, "ERROR: Fetching BYTE_L7 from message at pos: 8, data size: 7" },
        { 7, [&] (uint32_t& c) { reply.getByte (c); }, "ERROR: Fetching BYTE from message at pos: 8, data size: 7" },
        { 0xFFFFFFFFu, [&] (uint32_t& c) { reply.readUint32L7 (c); },
          "ERROR: Fetching UINT32_L7 from message at pos: 4294967300, data size: 7" },
    };
    // The case starting at 0xFFFFFFFF needs a sum wider than 32 bits. It ends at 4294967300;
    // wrapped to 32 bits that would be 4, which looks in range.
    for (const auto& c : cases)
    {
        uint32_t cursor = c.cursor;
        EXPECT_EQ (errorOf ([&] { c.read (cursor); }), c.text);
        EXPECT_EQ (cursor, c.cursor) << c.text;
    }
}

TEST (SysExMessage, PayloadStartAndPlaceholderIndex)
{
    const SysExMessage fixed ({ M, 0x00, 0x6E, 0x46, X, X }, false, true);
    EXPECT_EQ (fixed.getPayloadStart(), 4u);
    // A body shorter than the three leading bytes gives 0. The next case shows that a placeholder
    // within those three does not pull the start forward.
    EXPECT_EQ (SysExMessage ({ M, 0x00 }, false, true).getPayloadStart(), 0u);
    EXPECT_EQ (SysExMessage ({ M, X, 0x6E }, true, true).getPayloadStart(), 3u);
    EXPECT_EQ (fixed.getPlaceholderIndex (1), 5u);
    // An index below zero or past the last placeholder gives 0, the position of the manufacturer
    // byte in this template.
    EXPECT_EQ (fixed.getPlaceholderIndex (-1), 0u);
    EXPECT_EQ (fixed.getPlaceholderIndex (2), 0u);
}
