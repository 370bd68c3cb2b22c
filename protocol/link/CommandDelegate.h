#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// How the command queue sends: one message to the device, at once.
class CommandDelegate
{
public:
    virtual ~CommandDelegate() = default;
    virtual void sendMessage (const juce::MidiMessage& message) = 0;
};
