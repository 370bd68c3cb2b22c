#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One device message template. Outgoing: placeholders (0xFF bytes) are filled and, on a
// variable-length template, a payload appended. Incoming: fixed bytes must match, and the
// received bytes are captured into the template for the reply handlers to read.
class SysExMessage
{
public:
    SysExMessage (std::vector<uint8_t> bytes, bool variableLength, bool isSysEx);
    virtual ~SysExMessage() = default;
    SysExMessage (const SysExMessage&) = default;
    SysExMessage& operator= (const SysExMessage&) = default;

    bool operator== (const SysExMessage& other) const;
    bool operator!= (const SysExMessage& other) const { return ! (*this == other); }

    bool matches (const juce::MidiMessage& message);
    bool matchAndCapture (const uint8_t* data, size_t n);

    juce::MidiMessage toMidiMessage() const;

    // Each fill throws std::runtime_error when a filled byte is not 7-bit: a SysEx body cannot carry it.
    juce::MidiMessage createMessage (const std::string& text);
    juce::MidiMessage createMessage (const std::vector<uint8_t>& payload);
    juce::MidiMessage createMessage (const uint8_t* raw, size_t count);

    uint32_t getPayloadStart() const;
    uint32_t getPlaceholderIndex (int k) const;

    // Readers advance the cursor past what they read; a read past the end throws and changes nothing.
    uint8_t readByte (uint32_t& cursor) const;
    uint8_t getByte (uint32_t index) const;
    uint8_t readByteL7 (uint32_t& cursor) const;
    uint16_t readUint16L7 (uint32_t& cursor) const;
    uint32_t readUint32L7 (uint32_t& cursor) const;
    uint64_t readUint64L7 (uint32_t& cursor) const;
    uint32_t readUint32BE (uint32_t& cursor) const;
    std::string readString (uint32_t& cursor, uint32_t n) const;
    void readData (uint32_t& cursor, uint32_t n, void* destination) const;

    std::vector<uint8_t> bytes;
    uint64_t length = 0;
    std::vector<uint32_t> placeholders;
    bool variableLength = false;
    bool isSysEx = true;

private:
    void checkBounds (const char* prefix, uint64_t cursor, uint64_t width) const;
    // The bytes at the cursor, which moves past them; throws when they are not all there.
    const uint8_t* take (const char* prefix, uint32_t& cursor, uint32_t width) const;
    void restoreTemplateLength();
    template <typename ByteAt>
    void fillPlaceholders (size_t available, ByteAt byteAt);
    template <typename Fill>
    juce::MidiMessage fillAndBuild (Fill fill);
};
