#pragma once

#include "sim/VirtualMidiPorts.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// The device side of the protocol, plugged into virtual MIDI ports. Requests are answered by a
// handler table keyed by the request's command bytes; every reply leaves from the device's own
// thread, in order, never inside the program's send. Fault switches drop, delay or replace
// replies, and the device can be unplugged and plugged in again while it runs.
class SimulatedDevice
{
public:
    struct Config
    {
        std::string portName = "Strumwell Simulated Device";
        std::array<uint8_t, 4> deviceId { 0x6E, 0x00, 0x10, 0x00 };
        std::string firmware = "1.00"; // four characters
        bool hasInput = true;          // the port the device sends on
        bool hasOutput = true;         // the port the device receives on
    };

    // A received request, as the handlers see it.
    struct Request
    {
        juce::MidiMessage message;
        std::vector<uint8_t> body; // without F0 and F7 for SysEx; the raw bytes otherwise
        std::vector<uint8_t> key;
    };

    using Replies = std::vector<juce::MidiMessage>;
    using Handler = std::function<Replies (const Request&)>;

    SimulatedDevice (std::shared_ptr<VirtualMidiPorts> virtualPorts, Config deviceConfig);
    explicit SimulatedDevice (std::shared_ptr<VirtualMidiPorts> virtualPorts)
        : SimulatedDevice (std::move (virtualPorts), Config())
    {
    }
    // Unplugs and joins the device's thread.
    ~SimulatedDevice();

    SimulatedDevice (const SimulatedDevice&) = delete;
    SimulatedDevice& operator= (const SimulatedDevice&) = delete;

    void plug();
    void unplug();
    bool isPlugged() const;
    const Config& getConfig() const { return config; }

    // Keys: a maker message is keyed by its body without the channel byte (M, 6E, command
    // bytes...), a universal message likewise (7E, sub-ids...), any other message by its raw bytes.
    // The handler of the longest key that starts the request's key answers it.
    static std::vector<uint8_t> keyOf (const juce::MidiMessage& message);
    static std::vector<uint8_t> makerKey (std::initializer_list<uint8_t> commandBytes);
    void setHandler (const std::vector<uint8_t>& key, Handler handler);

    // Fault switches, by request key (matched by prefix like the handlers).
    void dropReplyTo (const std::vector<uint8_t>& key);
    void delayReplyTo (const std::vector<uint8_t>& key, int milliseconds);
    void answerWithStatus (const std::vector<uint8_t>& key, uint8_t status);
    void clearFaults();

    // Queues a message the device sends by itself, behind the replies already queued.
    void sendUnsolicited (const juce::MidiMessage& message);

    // What the device received (MIDI clock excluded), oldest first.
    std::vector<juce::MidiMessage> getReceived() const;
    size_t receivedCount() const;
    void clearReceived();
    bool waitForReceived (size_t count, int timeoutMs) const;

    // Replies built the way the device sends them.
    static juce::MidiMessage sysEx (const std::vector<uint8_t>& body);
    static juce::MidiMessage statusReply (uint8_t status);
    juce::MidiMessage identityReply() const;

    // Mode flags as the mode commands left them.
    bool isAsyncMode() const { return asyncMode; }
    bool isSyncMode() const { return syncMode; }
    bool isAudioEnabled() const { return audioEnabled; }
    bool isUiEnabled() const { return uiEnabled; }

private:
    struct Fault
    {
        bool drop = false;
        int delayMs = 0;
        std::optional<uint8_t> status;
    };

    void installStandardHandlers();
    void receive (const juce::MidiMessage& message);
    void process (const juce::MidiMessage& message);
    bool pause (int milliseconds);
    void deliver (const juce::MidiMessage& message);
    void threadLoop();

    template <typename Map>
    static typename Map::const_iterator longestPrefix (const Map& map, const std::vector<uint8_t>& key);

    std::shared_ptr<VirtualMidiPorts> ports;
    const Config config;

    mutable std::mutex portLock;
    VirtualMidiPorts::PortId inputPort = 0, outputPort = 0;

    mutable std::mutex tableLock;
    std::map<std::vector<uint8_t>, Handler> handlers;
    std::map<std::vector<uint8_t>, Fault> faults;

    mutable std::mutex logLock;
    mutable std::condition_variable logChanged;
    std::vector<juce::MidiMessage> received;

    // Work for the device's thread: requests to answer and messages to send, in arrival order.
    struct Work
    {
        bool isRequest = true;
        juce::MidiMessage message;
    };
    std::mutex workLock;
    std::condition_variable workChanged;
    std::deque<Work> work;
    bool stopping = false;
    std::thread thread;

    std::atomic<bool> asyncMode { false }, syncMode { false }, audioEnabled { true }, uiEnabled { true };
};
