#pragma once

#include "protocol/link/CommandDelegate.h"
#include "protocol/link/CommandManager.h"
#include "protocol/link/DeviceState.h"
#include "protocol/link/ErrorReporter.h"
#include "protocol/link/MidiManager.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The link to the device: owns the command queue and the MIDI ports, joins them, keeps the
// link's state and polls for the device's ports, connecting or disconnecting on a thread of its
// own when presence and connection disagree. Derived classes add what connecting means.
//
// A derived class calls stop() in its destructor: the link thread may be running its overrides.
class VexoDevice : public ErrorReporter, public juce::Timer, public CommandDelegate
{
public:
    static constexpr int defaultPollIntervalMs = 2000;

    explicit VexoDevice (const std::vector<std::string>& portNames,
                         std::shared_ptr<MidiPortProvider> provider = nullptr,
                         int pollIntervalMs = defaultPollIntervalMs);
    ~VexoDevice() override;

    VexoDevice (const VexoDevice&) = delete;
    VexoDevice& operator= (const VexoDevice&) = delete;

    // Joins the queue to the ports and runs the first presence check: at once on the message
    // thread, else posted to it without waiting. Returns whether the device is connected.
    virtual bool start();
    // Stops the poll, disconnects and waits for the link thread.
    virtual void stop();
    virtual void resumeAutoConnect();
    virtual void connect (std::function<void (bool)> done);
    virtual void disconnect();
    virtual DeviceState getState() const;
    virtual bool isConnected() const;
    void timerCallback() override;
    void sendMessage (const juce::MidiMessage& message) override;
    virtual void printErrorReport();
    virtual void setState (DeviceState newState);

    // Queues and returns; dropped while Offline.
    void enqueue (const CommandRequest& request);
    // Runs and waits in every state; throws std::runtime_error unless the command completed.
    std::shared_ptr<const Command> execute (const CommandRequest& request);

    CommandManager& getCommandManager() { return *commandManager; }
    MidiManager& getMidiManager() { return *midiManager; }

protected:
    std::atomic<int> state { (int) DeviceState::Offline };
    std::unique_ptr<CommandManager> commandManager;
    std::unique_ptr<MidiManager> midiManager;
    std::atomic<bool> stopping { false };
    std::atomic<bool> disconnectedByRequest { false };
    bool lastPresence = false;

private:
    void restartPoll();
    bool startLinkThread (bool present);
    void runLink (bool present);
    void joinLinkThread();
    void shutDownLink();

    const int pollIntervalMs;

    // Lets a posted first presence check find out whether this object still polls.
    struct StartToken
    {
        std::mutex lock;
        VexoDevice* owner = nullptr;
    };
    std::shared_ptr<StartToken> startToken = std::make_shared<StartToken>();

    // The thread that connects or disconnects after a presence change; joined before a new
    // one starts and on stop.
    std::mutex linkLock;
    std::thread linkThread;
    std::atomic<bool> linkRunning { false };
};
