/*
 * Holds a message template whose 0xFF bytes are placeholders, and uses it both ways. matches()
 * compares an incoming message with the fixed bytes and stores what stood at the placeholders,
 * after which the read methods decode the stored bytes through a caller's cursor. createMessage()
 * fills the placeholders from a payload and builds the message to send. Both write to the same
 * byte buffer, so a later match or fill replaces earlier contents, while the placeholder positions
 * and the template length stay as constructed.
 */
#include "protocol/link/SysExMessage.h"

#include <cstring>
#include <stdexcept>

namespace
{
constexpr uint8_t placeholderByte = 0xFF;

void require7Bit (uint8_t value, size_t position)
{
    if (value > 0x7F)
        throw std::runtime_error ("ERROR: byte " + std::to_string (value) + " at pos: " + std::to_string (position)
                                  + " is not a 7-bit data byte");
}
} // namespace

SysExMessage::SysExMessage (std::vector<uint8_t> b, bool variable, bool sysEx)
    : bytes (std::move (b)), length (bytes.size()), variableLength (variable), isSysEx (sysEx)
{
    // Positions are collected in ascending order, which the single forward walks in operator== and
    // matchAndCapture() depend on. They must be recorded now, because captures and fills overwrite
    // the 0xFF marks.
    for (uint32_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == placeholderByte)
            placeholders.push_back (i);
}

// Compares templates, not contents: placeholder values and any captured tail beyond length are
// left out, so a message equals its template before and after a match.
bool SysExMessage::operator== (const SysExMessage& other) const
{
    if (length != other.length || placeholders != other.placeholders)
        return false;

    size_t next = 0;
    for (uint32_t i = 0; i < length; ++i)
    {
        if (next < placeholders.size() && placeholders[next] == i)
        {
            ++next;
            continue;
        }
        if (bytes[i] != other.bytes[i])
            return false;
    }
    return true;
}

bool SysExMessage::matches (const juce::MidiMessage& message)
{
    const auto* raw = message.getRawData();
    const auto size = (size_t) message.getRawDataSize();

    if (message.isSysEx())
    {
        // The body without F0 and, when present, the closing F7.
        size_t n = size > 0 ? size - 1 : 0;
        // For F0 01 02 F7 the size is 4, so n becomes 3 and then 2, leaving the body 01 02.
        if (n > 0 && raw[size - 1] == 0xF7)
            --n;
        // A variable template sets a minimum length, a fixed one the exact length.
        if (variableLength ? n < length : n != length)
            return false;
        return matchAndCapture (raw + 1, n);
    }

    // A plain message may be longer than the template; its first length bytes decide.
    if (isSysEx || size < length)
        return false;
    return matchAndCapture (raw, size);
}

// Works in two passes, comparing first and storing after, so a message that fails to match leaves
// earlier captures untouched.
bool SysExMessage::matchAndCapture (const uint8_t* data, size_t n)
{
    if (n < length)
        return false;

    size_t next = 0;
    for (uint32_t i = 0; i < length; ++i)
    {
        if (next < placeholders.size() && placeholders[next] == i)
        {
            ++next;
            continue;
        }
        if (bytes[i] != data[i])
            return false;
    }

    for (auto p : placeholders)
        bytes[p] = data[p];

    // Takes in the tail as well. length keeps the template's size, so bytes can be longer than
    // length but never shorter.
    if (variableLength)
        bytes.assign (data, data + n);

    return true;
}

juce::MidiMessage SysExMessage::toMidiMessage() const
{
    // JUCE adds the F0 and F7 itself, so bytes holds the body alone.
    if (isSysEx)
        return juce::MidiMessage::createSysExMessage (bytes.data(), (int) bytes.size());

    if (length == 2)
        return juce::MidiMessage (bytes[0], bytes[1], 0.0);
    if (length == 3)
        return juce::MidiMessage (bytes[0], bytes[1], bytes[2], 0.0);
    return juce::MidiMessage (bytes.empty() ? 0 : bytes[0], 0.0);
}

void SysExMessage::restoreTemplateLength()
{
    // A fill never re-sends the tail of an earlier, longer payload.
    bytes.resize ((size_t) length);
}

template <typename ByteAt>
void SysExMessage::fillPlaceholders (size_t available, ByteAt byteAt)
{
    for (size_t k = 0; k < placeholders.size(); ++k)
    {
        // Placeholder k takes payload byte k, and those without one become 0: template 10 FF FF
        // with payload 05 gives 10 05 00. Surplus payload is ignored here.
        const uint8_t value = k < available ? byteAt (k) : 0;
        require7Bit (value, placeholders[k]);
        bytes[placeholders[k]] = value;
    }
}

template <typename Fill>
juce::MidiMessage SysExMessage::fillAndBuild (Fill fill)
{
    // A refused fill leaves the template as it was.
    const auto saved = bytes;
    try
    {
        restoreTemplateLength();
        fill();
    }
    catch (...)
    {
        bytes = saved;
        throw;
    }
    return toMidiMessage();
}

juce::MidiMessage SysExMessage::createMessage (const std::string& text)
{
    return fillAndBuild ([&] { fillPlaceholders (text.size(), [&] (size_t k) { return (uint8_t) text[k]; }); });
}

juce::MidiMessage SysExMessage::createMessage (const std::vector<uint8_t>& payload)
{
    // Only this overload sends surplus payload, and only for a variable template. With length 4,
    // two placeholders and five payload bytes, two fill the template and three are appended from
    // position 4, giving 7 bytes.
    return fillAndBuild ([&] {
        fillPlaceholders (payload.size(), [&] (size_t k) { return payload[k]; });
        if (variableLength && payload.size() > placeholders.size())
        {
            const auto start = getPayloadStart();
            // The tail is checked before it is inserted, and positions in the error text count
            // from the start of the body.
            for (size_t k = placeholders.size(); k < payload.size(); ++k)
                require7Bit (payload[k], start + (k - placeholders.size()));
            bytes.insert (bytes.begin() + start, payload.begin() + (long) placeholders.size(), payload.end());
        }
    });
}

juce::MidiMessage SysExMessage::createMessage (const uint8_t* raw, size_t count)
{
    return fillAndBuild ([&] { fillPlaceholders (raw != nullptr ? count : 0, [&] (size_t k) { return raw[k]; }); });
}

uint32_t SysExMessage::getPayloadStart() const
{
    // The tail of a variable template begins right after the fixed part; in a fixed template the
    // payload begins at the first placeholder.
    if (variableLength)
        return (uint32_t) length;
    return placeholders.empty() ? 0 : placeholders.front();
}

uint32_t SysExMessage::getPlaceholderIndex (int k) const
{
    // An index out of range gives 0, the same value as a placeholder at position 0, so the result
    // alone does not tell them apart.
    if (k < 0 || (size_t) k >= placeholders.size())
        return 0;
    return placeholders[(size_t) k];
}

void SysExMessage::checkBounds (const char* prefix, uint64_t cursor, uint64_t width) const
{
    // The sum is made in 64 bits, so a cursor near the 32-bit limit cannot wrap round and pass.
    // The text reports the end of the read: 2 bytes at 9 in a body of 10 gives 11.
    if (bytes.size() < cursor + width)
        throw std::runtime_error (std::string (prefix) + std::to_string (cursor + width) + ", data size: "
                                  + std::to_string (bytes.size()));
}

// The cursor moves only after the check, so a failed read leaves it in place. The pointer is valid
// until bytes next changes.
const uint8_t* SysExMessage::take (const char* prefix, uint32_t& cursor, uint32_t width) const
{
    checkBounds (prefix, cursor, width);
    const auto* at = bytes.data() + cursor;
    cursor += width;
    return at;
}

uint8_t SysExMessage::readByte (uint32_t& cursor) const
{
    return *take ("ERROR: Fetching BYTE from message at pos: ", cursor, 1);
}

uint8_t SysExMessage::getByte (uint32_t index) const
{
    checkBounds ("ERROR: Fetching BYTE from message at pos: ", index, 1);
    return bytes[index];
}

uint8_t SysExMessage::readByteL7 (uint32_t& cursor) const
{
    return *take ("ERROR: Fetching BYTE_L7 from message at pos: ", cursor, 1) & 0x7F;
}

uint16_t SysExMessage::readUint16L7 (uint32_t& cursor) const
{
    const auto* b = take ("ERROR: Fetching UINT16_L7 from message at pos: ", cursor, 2);
    // Low seven bits come first: 05 02 gives 5 + 2 * 128 = 261.
    return (uint16_t) ((b[0] & 0x7F) | ((b[1] & 0x7F) << 7));
}

uint32_t SysExMessage::readUint32L7 (uint32_t& cursor) const
{
    const auto* b = take ("ERROR: Fetching UINT32_L7 from message at pos: ", cursor, 5);
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= (uint32_t) (b[i] & 0x7F) << (7 * i);
    // Four bytes supply 28 bits and the fifth the top four; its higher bits fall out of the shift.
    // 7F 7F 7F 7F 0F gives 0xFFFFFFFF.
    return value | ((uint32_t) b[4] << 28);
}

uint64_t SysExMessage::readUint64L7 (uint32_t& cursor) const
{
    const auto* b = take ("ERROR: Fetching UINT64_L7 from message at pos: ", cursor, 10);
    uint64_t value = 0;
    for (int i = 0; i < 9; ++i)
        value |= (uint64_t) (b[i] & 0x7F) << (7 * i);
    // Nine bytes supply 63 bits, so just the lowest bit of the tenth is kept.
    return value | ((uint64_t) b[9] << 63);
}

uint32_t SysExMessage::readUint32BE (uint32_t& cursor) const
{
    const auto* b = take ("ERROR: Fetching uint32_t from message at pos: ", cursor, 4);
    return ((uint32_t) b[0] << 24) | ((uint32_t) b[1] << 16) | ((uint32_t) b[2] << 8) | (uint32_t) b[3];
}

// Reads a fixed field of n bytes: the text ends at the first zero, but the cursor passes the whole
// field, so the next read starts at the right place.
std::string SysExMessage::readString (uint32_t& cursor, uint32_t n) const
{
    if (n == 0)
        return {};
    const auto* b = take ("ERROR: Fetching STRING from message at pos: ", cursor, n);
    size_t len = 0;
    while (len < n && b[len] != 0)
        ++len;
    return std::string (reinterpret_cast<const char*> (b), len);
}

void SysExMessage::readData (uint32_t& cursor, uint32_t n, void* destination) const
{
    const auto* b = take ("ERROR: Fetching DATA from message at pos: ", cursor, n);
    // destination must have room for n bytes; with n of 0 it is not touched.
    if (n > 0)
        std::memcpy (destination, b, n);
}
