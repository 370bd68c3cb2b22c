#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// How the command queue sends: one message to the device, at once. Throws when the message
// cannot leave (no open port), so the command fails instead of waiting for a reply.
class CommandDelegate
{
public:
    virtual ~CommandDelegate() = default;
    virtual void sendMessage (const juce::MidiMessage& message) = 0;
};
