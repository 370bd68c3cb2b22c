/*
 * Builds the simulated file system's sysex answers and converts the number and name fields they
 * share. Numbers are split into 7-bit groups because a sysex data byte must keep its top bit
 * clear.
 */
#include "sim/files/FileSystemMessages.h"

#include "sim/DeviceCodec.h"
#include "sim/SimulatedDevice.h"

#include "protocol/support/Constants.h"

namespace FileSystemMessages
{
namespace
{
constexpr uint8_t M = manufacturerId;
} // namespace

juce::MidiMessage dataAnswer (uint8_t code, const std::vector<uint8_t>& data, uint16_t number)
{
    std::vector<uint8_t> body { M, 0x00, 0x6E, 0x60, 0x04, code, 0x00, 0x00 };
    for (auto b : DeviceCodec::toGroups (number, 2))
        body.push_back (b);
    body.reserve (body.size() + data.size());
    for (auto b : data)
        body.push_back (b);
    return SimulatedDevice::sysEx (body);
}

juce::MidiMessage status (int32_t code)
{
    std::vector<uint8_t> body { M, 0x00, 0x6E, 0x60, 0x03 };
    // The cast keeps the bit pattern: -4 becomes 0xFFFFFFFC and goes out as 7C 7F 7F 7F 0F.
    appendGroups (body, (uint32_t) code);
    return SimulatedDevice::sysEx (body);
}

juce::MidiMessage acknowledgement()
{
    return SimulatedDevice::sysEx ({ M, 0x00, 0x6E, 0x60, 0x05, 0x00 });
}

void appendGroups (std::vector<uint8_t>& out, uint32_t value)
{
    for (auto b : DeviceCodec::toGroups (value, 5))
        out.push_back (b);
}

uint32_t readGroups (const std::vector<uint8_t>& body, size_t at)
{
    // A body too short for five groups reads as 0, which callers cannot tell from a real zero.
    if (body.size() < at + 5)
        return 0;
    // Five groups hold 35 bits; the mask drops the top three, so a fifth group of 7F reads like
    // 0F.
    return (uint32_t) (DeviceCodec::fromGroups (body.data() + at, 5) & 0xFFFFFFFFu);
}

std::string readName (const std::vector<uint8_t>& body, size_t at, size_t width)
{
    std::string name;
    for (size_t i = at; i < body.size() && i < at + width && body[i] != 0; ++i)
        name.push_back ((char) body[i]);
    return name;
}

void appendName (std::vector<uint8_t>& out, const std::string& name, size_t width)
{
    // A name of width characters or more fills the field without a closing zero, so readName also
    // stops at the width.
    for (size_t i = 0; i < width; ++i)
        out.push_back (i < name.size() ? (uint8_t) (name[i] & 0x7F) : (uint8_t) 0);
}
} // namespace FileSystemMessages
