#pragma once

#include "protocol/link/ErrorReporter.h"
#include "protocol/support/MessageThreadCall.h"
#include "protocol/link/MidiPortProvider.h"
#include "protocol/link/ThreadSafeBroadcaster.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The device's two MIDI ports: found by name substrings, opened and closed here, input handed to
// the registered callbacks, output sent straight away.
class MidiManager : public ErrorReporter,
                    public ThreadSafeBroadcaster<juce::MidiInputCallback*>,
                    public juce::MidiInputCallback
{
public:
    MidiManager (const std::vector<std::string>& portNames, std::shared_ptr<MidiPortProvider> provider);
    ~MidiManager() override;

    void setPortNames (const std::vector<std::string>& names);
    std::vector<std::string> getPortNames() const;

    // The device's port name among the system's input (true) or output ports, or "".
    std::string findPortName (bool input);
    bool isDevicePresent();

    // Clears the errors and opens both ports on the message thread, waiting for it. Failures
    // show in the error list and the ports only.
    void open();
    // Opens both ports; throws std::runtime_error (recorded) when one cannot be opened.
    void openPorts();
    void close();
    // Releases a thread waiting in open() and makes later opens do nothing (shutdown).
    void cancelPendingOpen();

    // False when no output port is open or the port is gone.
    bool sendMessage (const juce::MidiMessage& message);
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;

    bool isOpen() const;
    std::string getOpenInputName() const;
    std::string getOpenOutputName() const;

private:
    void openPortsEntry();

    std::shared_ptr<MidiPortProvider> provider;
    mutable std::mutex namesLock;
    std::vector<std::string> portNames;

    // Guards the two pointers only. A send takes its own reference to the output and sends
    // outside the lock, so a stalled send never holds up close(); the port is freed (its
    // background thread stopped) when the last reference goes.
    mutable std::mutex portLock;
    std::shared_ptr<MidiPortProvider::OutputPort> output;
    std::unique_ptr<MidiPortProvider::InputPort> input;
    std::string outputName, inputName;

    MessageThreadCall openCall;
};
