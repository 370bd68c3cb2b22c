/*
 * Adapts JUCE's MIDI devices to the MidiPortProvider interface. Opening takes a fresh device list,
 * finds the first device whose name equals the wanted one, opens it by its identifier and wraps
 * the JUCE port in a small class that owns it. An empty name, an unknown name and a device that
 * JUCE fails to open all end in null.
 */
#include "protocol/link/JuceMidiPortProvider.h"

namespace
{
std::vector<std::string> namesOf (const juce::Array<juce::MidiDeviceInfo>& devices)
{
    std::vector<std::string> names;
    for (const auto& d : devices)
        names.push_back (d.name.toStdString());
    return names;
}

// The result points into the caller's array, so that array must outlive it.
const juce::MidiDeviceInfo* firstNamed (const juce::Array<juce::MidiDeviceInfo>& devices, const std::string& name)
{
    for (const auto& d : devices)
        if (d.name.toStdString() == name)
            return &d;
    return nullptr;
}

class JuceInput : public MidiPortProvider::InputPort
{
public:
    // The port is dereferenced without a check here; openInput() has already turned a failed open
    // into null.
    explicit JuceInput (std::unique_ptr<juce::MidiInput> p) : port (std::move (p)) {}
    // Stopping first means no callback is still running when the port is deleted.
    ~JuceInput() override { port->stop(); }
    void start() override { port->start(); }
    void stop() override { port->stop(); }

private:
    std::unique_ptr<juce::MidiInput> port;
};

class JuceOutput : public MidiPortProvider::OutputPort
{
public:
    explicit JuceOutput (std::unique_ptr<juce::MidiOutput> p) : port (std::move (p)) {}
    bool sendMessageNow (const juce::MidiMessage& message) override
    {
        // JUCE's call returns nothing, so there is no failure to pass on and the result is always
        // true.
        port->sendMessageNow (message);
        return true;
    }
    void stopBackgroundThread() override { port->stopBackgroundThread(); }

private:
    std::unique_ptr<juce::MidiOutput> port;
};
} // namespace

std::vector<std::string> JuceMidiPortProvider::getInputNames()
{
    return namesOf (juce::MidiInput::getAvailableDevices());
}

std::vector<std::string> JuceMidiPortProvider::getOutputNames()
{
    return namesOf (juce::MidiOutput::getAvailableDevices());
}

std::unique_ptr<MidiPortProvider::InputPort> JuceMidiPortProvider::openInput (const std::string& name,
                                                                              juce::MidiInputCallback* callback)
{
    if (name.empty())
        return nullptr;
    // The list must stay a named local: info points into it and is read again when the device is
    // opened.
    const auto devices = juce::MidiInput::getAvailableDevices();
    const auto* info = firstNamed (devices, name);
    if (info == nullptr)
        return nullptr;
    auto port = juce::MidiInput::openDevice (info->identifier, callback);
    if (port == nullptr)
        return nullptr;
    return std::make_unique<JuceInput> (std::move (port));
}

std::unique_ptr<MidiPortProvider::OutputPort> JuceMidiPortProvider::openOutput (const std::string& name)
{
    if (name.empty())
        return nullptr;
    const auto devices = juce::MidiOutput::getAvailableDevices();
    const auto* info = firstNamed (devices, name);
    if (info == nullptr)
        return nullptr;
    auto port = juce::MidiOutput::openDevice (info->identifier);
    if (port == nullptr)
        return nullptr;
    return std::make_unique<JuceOutput> (std::move (port));
}
