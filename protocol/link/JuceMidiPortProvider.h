/*
 * Lists and opens the system's ports by exact name, giving the caller sole ownership of each
 * opened port and null when none could be opened.
 */
#pragma once

#include "protocol/link/MidiPortProvider.h"

// The system's MIDI ports, through juce::MidiInput and juce::MidiOutput.
class JuceMidiPortProvider : public MidiPortProvider
{
public:
    std::vector<std::string> getInputNames() override;
    std::vector<std::string> getOutputNames() override;
    std::unique_ptr<InputPort> openInput (const std::string& name, juce::MidiInputCallback* callback) override;
    std::unique_ptr<OutputPort> openOutput (const std::string& name) override;
};
