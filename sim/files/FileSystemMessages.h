#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <string>
#include <vector>

// The file-system messages as the simulated device sends them, and the fields it reads from the
// editor's. Positions count from the first byte after F0: 0 M, 1 channel, 2 the model, 3 0x60,
// 4 the operation.
namespace FileSystemMessages
{
// M ch 6E 60 04, the code answered, two filler bytes, a 14-bit number, then the data.
juce::MidiMessage dataAnswer (uint8_t code, const std::vector<uint8_t>& data, uint16_t number = 0);
// M 00 6E 60 03 and the status in five 7-bit groups (a negative one in its unsigned form).
juce::MidiMessage status (int32_t code);
// M ch 6E 60 05 and a byte: the device's "go on".
juce::MidiMessage acknowledgement();

// Five 7-bit groups, lowest first; the fifth group may carry sign copies (both forms read alike).
void appendGroups (std::vector<uint8_t>& out, uint32_t value);
uint32_t readGroups (const std::vector<uint8_t>& body, size_t at);
// The text of a zero-padded name field (up to its first zero byte).
std::string readName (const std::vector<uint8_t>& body, size_t at, size_t width);
void appendName (std::vector<uint8_t>& out, const std::string& name, size_t width);
} // namespace FileSystemMessages
