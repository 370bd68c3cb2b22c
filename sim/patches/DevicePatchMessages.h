#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <optional>
#include <vector>

// The patch messages as the device builds and reads them, with the device's own codec.
class DevicePatchMessages
{
public:
    struct Location
    {
        unsigned bank = 0, row = 0, column = 0;
    };

    // A patch that arrived: where it goes, its raw bytes and whether its CRC held.
    struct Received
    {
        Location location;
        unsigned statedLength = 0;
        std::vector<uint8_t> raw;
        bool crcMatches = false;
    };

    // Patch data: M 00 6E 45, bank, row, column and length (14-bit each), packed block, CRC.
    static juce::MidiMessage patchData (Location where, const std::vector<uint8_t>& raw, bool corruptCrc);
    // The edit buffer: M 00 6E 64 12, flag, a 14-bit number, packed block, CRC.
    static juce::MidiMessage editBuffer (uint8_t flag, const std::vector<uint8_t>& raw, bool corruptCrc);
    // Bank select MSB and LSB and program change on channel 1.
    static std::vector<juce::MidiMessage> selection (unsigned number, unsigned perRow);
    // A parameter change (the second form on the other command byte).
    static juce::MidiMessage paramChange (bool secondForm, uint8_t origin, uint8_t target, uint8_t param, uint32_t value);

    // Reads a patch-data message body (without F0/F7); nothing when it is shorter than its fields.
    static std::optional<Received> readPatchData (const std::vector<uint8_t>& body);
    // Three 14-bit numbers from the body at `at`; nothing when they are not all there.
    static std::optional<Location> readLocation (const std::vector<uint8_t>& body, size_t at);

private:
    static void appendCrc (std::vector<uint8_t>& body, const std::vector<uint8_t>& raw, bool corrupt);
};
