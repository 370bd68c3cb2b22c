/*
 * Finds the device's two ports by name substring, opens them on request and passes messages both
 * ways. open() clears the error list and runs openPorts() through openCall; openPorts() drops the
 * old ports, opens the output and then the input, and records and throws a failure. portLock
 * covers the port pointers and the open names, while stopping, opening and sending happen outside
 * it, so a callback that sends is not blocked by a thread waiting for that callback.
 */
#include "protocol/link/MidiManager.h"

#include "protocol/support/DebugLog.h"
#include "protocol/link/JuceMidiPortProvider.h"

#include <stdexcept>

namespace
{
// The last holder, close() or a send that outlived it, stops the port's sending thread.
std::shared_ptr<MidiPortProvider::OutputPort> shareOutput (std::unique_ptr<MidiPortProvider::OutputPort> port)
{
    // A shared_ptr built from a null pointer with a deleter still runs that deleter, which would
    // call through null.
    if (port == nullptr)
        return nullptr;
    return std::shared_ptr<MidiPortProvider::OutputPort> (port.release(), [] (MidiPortProvider::OutputPort* p) {
        p->stopBackgroundThread();
        delete p;
    });
}
} // namespace

MidiManager::MidiManager (const std::vector<std::string>& names, std::shared_ptr<MidiPortProvider> p)
    : provider (p != nullptr ? std::move (p) : std::make_shared<JuceMidiPortProvider>()), portNames (names)
{
}

MidiManager::~MidiManager()
{
    // The order matters: a pending open that ran after close() would install new ports in an
    // object being destroyed.
    cancelPendingOpen();
    close();
}

void MidiManager::setPortNames (const std::vector<std::string>& names)
{
    std::lock_guard<std::mutex> guard (namesLock);
    portNames = names;
}

std::vector<std::string> MidiManager::getPortNames() const
{
    // Returning a copy lets findPortName() walk the names without holding the lock during the
    // device listing.
    std::lock_guard<std::mutex> guard (namesLock);
    return portNames;
}

std::string MidiManager::findPortName (bool wantInput)
{
    const auto names = getPortNames();
    const auto devices = wantInput ? provider->getInputNames() : provider->getOutputNames();
    // Earlier entries win over device order: with entries "B", "A" and devices "A 1", "B 1" the
    // result is "B 1". The full device name is returned, since opening needs that and not the
    // substring.
    for (const auto& entry : names)
    {
        if (entry.empty())
            continue; // would match every port, the system's MIDI Through among them
        for (const auto& device : devices)
            if (! device.empty() && device.find (entry) != std::string::npos)
                return device;
    }
    return {};
}

bool MidiManager::isDevicePresent()
{
    return ! findPortName (true).empty() && ! findPortName (false).empty();
}

void MidiManager::open()
{
    clearErrors();
    openCall.run ([this] { openPortsEntry(); });
}

void MidiManager::openPortsEntry()
{
    // Nothing may escape into the code that runs the call. The two open failures are already in
    // the error list when they arrive here, so a log line is enough.
    try
    {
        openPorts();
    }
    catch (...)
    {
        debugLog ("ERROR opening Midi port!\n");
    }
}

void MidiManager::openPorts()
{
    // A port that isn't found gives an empty name, which JuceMidiPortProvider answers with null,
    // so a missing device ends in one of the throws below, after the old ports have been closed.
    const auto wantedInput = findPortName (true);
    const auto wantedOutput = findPortName (false);

    // The old ports are stopped and deleted outside the port lock: stopping the input waits for
    // a running callback, which may be sending through this object.
    std::shared_ptr<MidiPortProvider::OutputPort> oldOutput;
    std::unique_ptr<MidiPortProvider::InputPort> oldInput;
    {
        std::lock_guard<std::mutex> guard (portLock);
        oldOutput = std::move (output);
        oldInput = std::move (input);
        outputName.clear();
        inputName.clear();
    }
    oldOutput.reset();
    if (oldInput != nullptr)
        oldInput->stop();
    oldInput.reset();

    auto newOutput = shareOutput (provider->openOutput (wantedOutput));
    const bool outputOpened = newOutput != nullptr;
    {
        std::lock_guard<std::mutex> guard (portLock);
        // The output is published before the input exists, so a callback that fires as soon as the
        // input starts can already send.
        output = std::move (newOutput);
        outputName = outputOpened ? wantedOutput : std::string();
    }
    if (! outputOpened)
    {
        const std::string text = "Error opening output MIDI port: " + wantedOutput;
        addError (text);
        throw std::runtime_error (text);
    }

    auto newInput = provider->openInput (wantedInput, this);
    if (newInput == nullptr)
    {
        const std::string text = "Error opening input MIDI port: " + wantedInput;
        addError (text);
        throw std::runtime_error (text);
    }
    // Started without portLock held: a callback may call sendMessage() at once, which takes that
    // lock. isOpen() stays false until the input is stored below.
    newInput->start();
    std::lock_guard<std::mutex> guard (portLock);
    input = std::move (newInput);
    inputName = wantedInput;
}

void MidiManager::close()
{
    std::shared_ptr<MidiPortProvider::OutputPort> closingOutput;
    std::unique_ptr<MidiPortProvider::InputPort> closingInput;
    {
        // Moving the pointers out empties the members in one step, so a second close() finds
        // nothing to stop and new sends return false.
        std::lock_guard<std::mutex> guard (portLock);
        closingOutput = std::move (output);
        closingInput = std::move (input);
        outputName.clear();
        inputName.clear();
    }
    // A send still running keeps the output alive and frees it when it ends; stopping the input
    // waits for a running callback.
    closingOutput.reset();
    if (closingInput != nullptr)
        closingInput->stop();
    closingInput.reset();
}

void MidiManager::cancelPendingOpen()
{
    openCall.cancel();
}

bool MidiManager::sendMessage (const juce::MidiMessage& message)
{
    std::shared_ptr<MidiPortProvider::OutputPort> port;
    {
        std::lock_guard<std::mutex> guard (portLock);
        port = output;
    }
    return port != nullptr && port->sendMessageNow (message);
}

void MidiManager::handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message)
{
    call ([source, &message] (juce::MidiInputCallback*& callback) {
        callback->handleIncomingMidiMessage (source, message);
    });
}

bool MidiManager::isOpen() const
{
    std::lock_guard<std::mutex> guard (portLock);
    return input != nullptr && output != nullptr;
}

std::string MidiManager::getOpenInputName() const
{
    std::lock_guard<std::mutex> guard (portLock);
    return inputName;
}

std::string MidiManager::getOpenOutputName() const
{
    std::lock_guard<std::mutex> guard (portLock);
    return outputName;
}
