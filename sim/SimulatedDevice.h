#pragma once

#include "sim/DeviceRecord.h"
#include "sim/DeviceTuner.h"
#include "sim/VirtualMidiPorts.h"
#include "sim/patches/DevicePatches.h"
#include "sim/extended/DeviceEmulation.h"
#include "sim/extended/DeviceEvents.h"
#include "sim/extended/DeviceIrSlots.h"
#include "sim/extended/DeviceSongList.h"
#include "sim/maintenance/DeviceModelChange.h"
#include "sim/maintenance/DeviceFactoryReset.h"
#include "sim/maintenance/DeviceFirmware.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <chrono>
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

class DeviceFileSystem;

// The device side of the protocol, plugged into virtual MIDI ports. Requests are answered by a
// handler table keyed by the request's command bytes; every reply leaves from the device's own
// thread, in order, never inside the program's send. Fault switches drop, delay or replace
// replies, and the device can be unplugged and plugged in again while it runs.
class SimulatedDevice
{
public:
    // The USB-MIDI link between program and device. When modelled, each message arrives its
    // latency plus its bytes at the byte rate after it was sent, one message at a time in each
    // direction; otherwise (the default) the device answers at once.
    struct Link
    {
        bool modelled = false;
        double latencyMs = 1.0;
        double bytesPerSecond = 100000.0;
    };

    struct Config
    {
        std::string portName = "Strumwell Simulated Device";
        std::array<uint8_t, 4> deviceId { 0x6E, 0x00, 0x10, 0x00 };
        std::string firmware = "1.00"; // four characters
        bool hasInput = true;          // the port the device sends on
        bool hasOutput = true;         // the port the device receives on
        Link link;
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

    // Queues a message the device sends by itself, behind the replies already queued; with a
    // delay, the device's thread waits that long before it sends it.
    void sendUnsolicited (const juce::MidiMessage& message, int delayMs = 0);
    // Answers the request nothing at once and sends the status message (an operation's end)
    // delayMs after it.
    void completeAfter (const std::vector<uint8_t>& key, uint8_t status, int delayMs);

    DeviceRecord& getRecord() { return *record; }
    DeviceTuner& getTuner() { return *tuner; }
    // Patch memory, edit buffer, effect list, global settings, display texts and their faults.
    DevicePatches& getPatches() { return *patches; }
    // Its file system: stored files, transfers, fault switches, files it sends.
    DeviceFileSystem& getFileSystem() { return *fileSystem; }
    // The extended functions: song list, IR slots, and what the device reports by itself.
    DeviceSongList& getSongList() { return *songList; }
    DeviceIrSlots& getIrSlots() { return *irSlots; }
    DeviceEvents& getEvents() { return *events; }
    // Becoming another model: "Reset Machine" with the model file, the effect list rebuilt.
    DeviceEmulation& getEmulation() { return *emulation; }

    // Every message that crossed the link, either way (MIDI clock excluded), oldest first.
    struct LogEntry
    {
        bool fromDevice = false;
        std::vector<uint8_t> key; // as the handlers key it
        size_t bytes = 0;         // on the wire, F0 and F7 included
        std::chrono::steady_clock::time_point at {};
    };
    std::vector<LogEntry> getLog() const;
    // Maintenance: firmware installation, the emulation change, the factory reset.
    DeviceFirmware& getFirmware() { return *firmware; }
    DeviceModelChange& getModelChange() { return *modelChange; }
    DeviceFactoryReset& getFactoryReset() { return *factoryReset; }
    // The firmware text the identity reply carries from now on.
    void setFirmware (std::string text);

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

    using Clock = std::chrono::steady_clock;

    void installStandardHandlers();
    // When the message, put on the link at `sent`, has crossed it; `linkFree` is when the
    // direction's previous message has left it.
    Clock::time_point crossLink (Clock::time_point sent, const juce::MidiMessage& message, Clock::time_point& linkFree) const;
    bool waitUntil (Clock::time_point deadline);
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
    std::vector<LogEntry> traffic;
    void note (bool fromDevice, const juce::MidiMessage& message);

    // Work for the device's thread: requests to answer and messages to send, in arrival order.
    struct Work
    {
        bool isRequest = true;
        juce::MidiMessage message;
        Clock::time_point arrival {}; // of a request over a modelled link
        int delayMs = 0;              // of an unsolicited message
    };
    std::mutex workLock;
    std::condition_variable workChanged;
    std::deque<Work> work;
    std::atomic<size_t> workCount { 0 }; // work.size(), for waiting without the lock
    bool stopping = false;
    Clock::time_point inboundFree {}, outboundFree {}; // under workLock; outbound: device thread only
    std::thread thread;

    std::atomic<bool> asyncMode { false }, syncMode { false }, audioEnabled { true }, uiEnabled { true };

    std::unique_ptr<DeviceRecord> record;
    std::unique_ptr<DeviceTuner> tuner;
    std::unique_ptr<DevicePatches> patches;
    std::unique_ptr<DeviceFileSystem> fileSystem;
    // The extended functions.
    std::unique_ptr<DeviceSongList> songList;
    std::unique_ptr<DeviceIrSlots> irSlots;
    std::unique_ptr<DeviceEvents> events;
    std::unique_ptr<DeviceEmulation> emulation;
    // Maintenance.
    mutable std::mutex firmwareLock;
    std::string firmwareText; // under firmwareLock
    std::unique_ptr<DeviceModelChange> modelChange;
    std::unique_ptr<DeviceFactoryReset> factoryReset;
    std::unique_ptr<DeviceFirmware> firmware; // last: its restarts end before anything else goes
};
