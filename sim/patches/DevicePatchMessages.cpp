/*
 * Builds and parses the patch messages; the system exclusive ones are assembled as bodies and
 * handed to SimulatedDevice::sysEx. A block travels packed and is followed by a checksum over its
 * raw bytes, so a reader has to unpack it before comparing. The functions keep no state:
 * DevicePatchMemory supplies locations and blocks and decides what to do with a message that was
 * read.
 */
#include "sim/patches/DevicePatchMessages.h"

#include "sim/DeviceCodec.h"
#include "sim/SimulatedDevice.h"

#include "protocol/support/Constants.h"

namespace
{
constexpr uint8_t M = manufacturerId;

void append (std::vector<uint8_t>& body, const std::vector<uint8_t>& more)
{
    for (auto b : more) // not insert: GCC 12's -O3 array-bounds check misreads it
        body.push_back (b);
}
} // namespace

void DevicePatchMessages::appendCrc (std::vector<uint8_t>& body, const std::vector<uint8_t>& raw, bool corrupt)
{
    auto crc = DeviceCodec::crc (raw);
    // Flips bits 0 and 16, so the value sent always differs from the real one while the message
    // keeps its length.
    if (corrupt)
        crc ^= 0x00010001u;
    // Five groups of seven bits hold 35 bits, enough for a 32-bit CRC; four would stop at 28.
    append (body, DeviceCodec::toGroups (crc, 5));
}

juce::MidiMessage DevicePatchMessages::patchData (Location where, const std::vector<uint8_t>& raw, bool corruptCrc)
{
    std::vector<uint8_t> body { M, 0x00, 0x6E, 0x45 };
    append (body, DeviceCodec::toGroups (where.bank, 2));
    append (body, DeviceCodec::toGroups (where.row, 2));
    append (body, DeviceCodec::toGroups (where.column, 2));
    // The stated length counts raw bytes, not the packed ones that follow.
    append (body, DeviceCodec::toGroups (raw.size(), 2));
    append (body, DeviceCodec::pack (raw));
    appendCrc (body, raw, corruptCrc);
    return SimulatedDevice::sysEx (body);
}

juce::MidiMessage DevicePatchMessages::editBuffer (uint8_t flag, const std::vector<uint8_t>& raw, bool corruptCrc)
{
    std::vector<uint8_t> body { M, 0x00, 0x6E, 0x64, 0x12, (uint8_t) (flag & 0x7F), 0x00, 0x00 };
    append (body, DeviceCodec::pack (raw));
    appendCrc (body, raw, corruptCrc);
    return SimulatedDevice::sysEx (body);
}

std::vector<juce::MidiMessage> DevicePatchMessages::selection (unsigned number, unsigned perRow)
{
    // With perRow 3, number 391 gives q = 130 and program 1, sent as MSB 1, LSB 2, program 1. A
    // perRow of 0 leaves the bank at 0 and sends the number as the program.
    const unsigned q = perRow > 0 ? number / perRow : 0;
    const unsigned program = perRow > 0 ? number % perRow : number;
    return { juce::MidiMessage (0xB0, 0x00, (int) ((q >> 7) & 0x7F)), juce::MidiMessage (0xB0, 0x20, (int) (q & 0x7F)),
             juce::MidiMessage (0xC0, (int) (program & 0x7F)) };
}

juce::MidiMessage DevicePatchMessages::paramChange (bool secondForm, uint8_t origin, uint8_t target, uint8_t param,
                                                    uint32_t value)
{
    std::vector<uint8_t> body { M, 0x00, 0x6E, 0x64, (uint8_t) (secondForm ? 0x20 : 0x03),
                                (uint8_t) (origin & 0x7F), (uint8_t) (target & 0x7F), (uint8_t) (param & 0x7F) };
    append (body, DeviceCodec::toGroups (value, 5));
    return SimulatedDevice::sysEx (body);
}

std::optional<DevicePatchMessages::Location> DevicePatchMessages::readLocation (const std::vector<uint8_t>& body, size_t at)
{
    if (body.size() < at + 6)
        return std::nullopt;
    Location where;
    where.bank = (unsigned) DeviceCodec::fromGroups (body.data() + at, 2);
    where.row = (unsigned) DeviceCodec::fromGroups (body.data() + at + 2, 2);
    where.column = (unsigned) DeviceCodec::fromGroups (body.data() + at + 4, 2);
    return where;
}

std::optional<DevicePatchMessages::Received> DevicePatchMessages::readPatchData (const std::vector<uint8_t>& body)
{
    // Four header bytes, six of location and two of length put the data at 12. The shortest
    // accepted body has 17 bytes and an empty block.
    constexpr size_t fieldsAt = 4, dataAt = 12, crcLength = 5;
    const auto where = readLocation (body, fieldsAt);
    if (! where.has_value() || body.size() < dataAt + crcLength)
        return std::nullopt;
    Received received;
    received.location = *where;
    received.statedLength = (unsigned) DeviceCodec::fromGroups (body.data() + 10, 2);
    received.raw = DeviceCodec::unpack (std::vector<uint8_t> (body.begin() + dataAt, body.end() - crcLength));
    const auto* crc = body.data() + body.size() - crcLength;
    // The last group holds bits 28-31; the rest of it may copy the sign.
    const uint64_t low = DeviceCodec::fromGroups (crc, 4);
    // The mask keeps four bits of the last group, so 0x0F and 0x7F both give 0xF at the top.
    const auto sent = (uint32_t) (low | ((uint64_t) (crc[4] & 0x0F) << 28));
    // A mismatch is reported rather than refused, so the caller can still apply faults aimed at
    // the slot.
    received.crcMatches = sent == DeviceCodec::crc (received.raw);
    return received;
}
