#pragma once

#include "sim/SimulatedDevice.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// A file the simulated device sends to the editor ("Rewrite Effects"): on cue the device asks to
// open it, and once the editor has answered the open it sends its acknowledgement, the file in
// write messages of a given size and the close, each after the editor's answer to the one before.
// It writes down what the editor answered.
class DeviceFileSender
{
public:
    struct Answers
    {
        std::vector<uint32_t> lengths;   // per write message, from the editor's data answers
        std::vector<int32_t> statuses;   // the editor's status answers, the final one included
        std::optional<int32_t> finalStatus; // the answer to the close
    };

    explicit DeviceFileSender (SimulatedDevice& device);

    // Sends the open request for the file now; the rest follows the editor's answers.
    void send (const std::string& name, std::vector<uint8_t> bytes, size_t chunkSize = 760);
    // The same for a file it holds, under the name given (which may differ, e.g. hold a separator).
    // False when it holds no such file.
    bool sendStored (const std::string& storedName, const std::string& sentName, size_t chunkSize = 760);
    // After this many write messages the device falls silent for the rest of the transfer
    // (-1: never). Stays until changed.
    void goSilentAfter (int writes);
    // The editor's "Updater Done" messages, which end a transfer it took.
    int updaterDoneCount() const;
    bool waitForUpdaterDone (int count, int timeoutMs) const;
    Answers answers() const;
    // Until the editor has answered the close; false after the time limit.
    bool waitForEnd (int timeoutMs) const;

private:
    using Replies = SimulatedDevice::Replies;
    using Request = SimulatedDevice::Request;

    enum class Phase
    {
        idle,
        opening,     // the open request is out: the editor's open answer comes next
        acknowledged, // the device's acknowledgement is out: the editor's status comes next
        written,     // a write is out: the editor's data answer comes next
        closing      // the close is out: the editor's final status comes next
    };

    void registerHandlers (SimulatedDevice& device);
    Replies dataAnswerReceived (const Request& request);
    Replies statusReceived (const Request& request);
    juce::MidiMessage nextWrite(); // under lock

    SimulatedDevice& device;

    mutable std::mutex lock;
    mutable std::condition_variable ended;
    Phase phase = Phase::idle;
    std::vector<uint8_t> file;
    size_t chunk = 760;
    size_t sent = 0;
    int writesSent = 0;
    int silentAfter = -1;
    int updaterDone = 0;
    Answers recorded;
};
