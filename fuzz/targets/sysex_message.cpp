// Device replies: matching against every template, then every reader over the captured bytes.
#include "FuzzTarget.h"
#include "protocol/support/Constants.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // The first byte picks the template, so an empty input has nothing to choose with.
    if (size < 1)
        return 0;
    const auto templateIndex = (size_t) (data[0] % sysExTemplates.size());
    auto pattern = sysExTemplates[templateIndex];

    // The selector byte is left out, so a one-byte input tests an empty body.
    std::vector<uint8_t> body (data + 1, data + size);
    if (! pattern.isSysEx)
    {
        // A channel message comes in whole from the MIDI input, never longer than its status says.
        if (body.empty() || body[0] < 0x80 || body[0] >= 0xF0
            || body.size() < (size_t) juce::MidiMessage::getMessageLengthFromFirstByte (body[0]))
            return 0;
        // Surplus bytes are cut to the length the status byte implies: 0x90 keeps three bytes and
        // 0xC0 keeps two.
        body.resize ((size_t) juce::MidiMessage::getMessageLengthFromFirstByte (body[0]));
    }
    const auto message = pattern.isSysEx ? juce::MidiMessage::createSysExMessage (body.data(), (int) body.size())
                                         : juce::MidiMessage (body.data(), (int) body.size());

    // Both results are ignored on purpose: the readers below must cope with whatever bytes the
    // pattern holds after a match or a mismatch.
    pattern.matches (message);
    pattern.matchAndCapture (body.data(), body.size());

    // Readers at every position with the widths the handlers use.
    uint8_t sink[64] {};
    // Runs two positions past the last byte: with 10 bytes, start goes from 0 to 11, and with none
    // it still tries 0 and 1.
    for (uint32_t start = 0; start < pattern.bytes.size() + 2; ++start)
    {
        // Each reader gets its own cursor, so one that advances it cannot shift the next. A
        // std::runtime_error is an accepted outcome; another exception type would escape and stop
        // the fuzzer.
        const auto attempt = [&] (auto read) {
            uint32_t cursor = start;
            try
            {
                read (cursor);
            }
            catch (const std::runtime_error&)
            {
            }
        };
        attempt ([&] (uint32_t& c) { pattern.readByte (c); });
        attempt ([&] (uint32_t& c) { pattern.readByteL7 (c); });
        attempt ([&] (uint32_t& c) { pattern.getByte (c); });
        attempt ([&] (uint32_t& c) { pattern.readUint16L7 (c); });
        attempt ([&] (uint32_t& c) { pattern.readUint32L7 (c); });
        attempt ([&] (uint32_t& c) { pattern.readUint64L7 (c); });
        attempt ([&] (uint32_t& c) { pattern.readUint32BE (c); });
        attempt ([&] (uint32_t& c) { pattern.readString (c, 16); });
        attempt ([&] (uint32_t& c) { pattern.readData (c, sizeof (sink), sink); });
    }
    return 0;
}
