#include "protocol/Constants.h"
#include "protocol/SysExMessage.h"

#include <gtest/gtest.h>

namespace
{
constexpr uint8_t M = manufacturerId;
constexpr uint8_t X = 0xFF;

juce::MidiMessage sysEx (std::vector<uint8_t> body)
{
    return juce::MidiMessage::createSysExMessage (body.data(), (int) body.size());
}
} // namespace

TEST (SysExMessage, FixedTemplateMatchesExactLengthAndCaptures)
{
    SysExMessage fixed ({ M, 0x00, 0x6E, 0x00, X }, false, true);
    EXPECT_TRUE (fixed.matches (sysEx ({ M, 0x00, 0x6E, 0x00, 0x42 })));
    EXPECT_EQ (fixed.bytes[4], 0x42);
    EXPECT_FALSE (fixed.matches (sysEx ({ M, 0x00, 0x6E, 0x00, 0x42, 0x01 })));
    EXPECT_FALSE (fixed.matches (sysEx ({ M, 0x00, 0x6E, 0x01, 0x42 })));
    EXPECT_FALSE (fixed.matches (sysEx ({ M, 0x00, 0x6E, 0x00 })));
    EXPECT_EQ (fixed.bytes[4], 0x42) << "a rejected message leaves the template as it was";

    SysExMessage variable ({ M, 0x00, 0x6E, 0x00, X }, true, true);
    EXPECT_TRUE (variable.matches (sysEx ({ M, 0x00, 0x6E, 0x00, 0x42, 0x01 })));
    EXPECT_EQ (variable.bytes, (std::vector<uint8_t> { M, 0x00, 0x6E, 0x00, 0x42, 0x01 }));
    EXPECT_EQ (variable.length, 5u);
}
