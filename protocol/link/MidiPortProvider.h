#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>
#include <string>
#include <vector>

// Where the MIDI ports come from: the system's ports, or in-process ports a simulated device
// plugs into. Names are listed in the system's order; opening takes the first port of a name.
class MidiPortProvider
{
public:
    // An open input port. Once stop() has returned, or the port is destroyed, its callback is not
    // running and is not called again.
    class InputPort
    {
    public:
        virtual ~InputPort() = default;
        virtual void start() = 0;
        virtual void stop() = 0;
    };

    class OutputPort
    {
    public:
        virtual ~OutputPort() = default;
        // False when the port is gone (the device was unplugged).
        virtual bool sendMessageNow (const juce::MidiMessage& message) = 0;
        virtual void stopBackgroundThread() {}
    };

    virtual ~MidiPortProvider() = default;

    virtual std::vector<std::string> getInputNames() = 0;
    virtual std::vector<std::string> getOutputNames() = 0;

    // Null when no port has that name.
    virtual std::unique_ptr<InputPort> openInput (const std::string& name, juce::MidiInputCallback* callback) = 0;
    virtual std::unique_ptr<OutputPort> openOutput (const std::string& name) = 0;
};
