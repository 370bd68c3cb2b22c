#pragma once

#include "protocol/link/Command.h"
#include "protocol/link/CommandDelegate.h"
#include "protocol/link/CommandRequest.h"
#include "protocol/link/ErrorReporter.h"
#include "protocol/link/ThreadSafeBroadcaster.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Runs the device's commands one at a time. Requests wait in a ring; one worker sends each and
// waits for its outcome. Incoming MIDI goes to the command in flight first, then to the
// listener commands in registration order (the first match wins).
class CommandManager : public ErrorReporter,
                       public juce::MidiInputCallback,
                       public ThreadSafeBroadcaster<CommandDelegate*>
{
public:
    static constexpr size_t ringSize = 256;
    // Slots only requests a caller waits for may take: a flood of queued edits never refuses them.
    static constexpr size_t awaitedReserve = 32;
    static constexpr uint32_t idleWaitMs = 1500;
    static constexpr uint32_t defaultResyncTimeoutMs = 2000;

    // Reads a status message: the device's reason when it reports an error, nothing when all is well.
    using StatusReader = std::function<std::optional<std::string> (const SysExMessage& status)>;

    CommandManager();
    // Fails every queued request and the command in flight, then joins the worker.
    ~CommandManager() override;

    // All registrations come before the first request.
    void registerCommand (const Command& command);
    void registerListener (const Command& command);
    Command* findCommand (int64_t id);
    // The registered commands and listeners, in registration order.
    const std::deque<Command>& getCommands() const { return commands; }
    const std::deque<Command>& getListenerCommands() const { return listenerCommands; }

    // A status message of this form that the run in flight does not expect, and that reports an
    // error, is that run's answer: the run ends in Error with the reason. Set before the first request.
    void addErrorStatusForm (const SysExMessage& statusTemplate, StatusReader reader);
    // Harmless queries (copied, without their handlers) the link sends after a run timed out; until
    // one is answered nothing else is sent, so a late reply can never complete another run. The first
    // whose reply the timed-out command does not also expect is used. None: no resynchronisation.
    void setResyncQueries (const std::vector<Command>& queries, uint32_t timeoutMs = defaultResyncTimeoutMs);
    bool isResyncPending() const { return resyncPending.load(); }
    // A new link begins in step: the ports were closed or the device went away in between.
    void forgetResync() { resyncPending = false; }

    // Queues the request and returns its outcome. Throws for an unknown id. A full ring (or a
    // manager shutting down) fulfils the outcome with Error at once and records why.
    // A request with a target key replaces a queued one of the same command and key (unless either
    // is marked noCoalesce, and only back to the last request without a key): the new one goes to
    // the end and the dropped one ends with its outcome. An equal query replaces the last one queued.
    std::shared_ptr<CommandOutcome> enqueue (const CommandRequest& request);
    // Queues and waits up to the request's time limit. Returns this run's copy of the completed
    // command (its captured replies and work fields), or throws.
    std::shared_ptr<const Command> enqueueAndWait (const CommandRequest& request);

    bool isQueueEmpty() const;
    void abortCurrentCommand();
    // Fails every queued request and the command in flight with Error (the link went down); a
    // request the worker has taken but not yet sent fails too.
    void abortAll();
    // As abortAll, and from then on every request fails at once: the link is gone for good.
    void close();

    // Sends one message through the first delegate; with detached set, from the send thread.
    void execute (const juce::MidiMessage& message, bool detached);

    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;

private:
    std::shared_ptr<CommandOutcome> enqueueRequest (const CommandRequest& request, bool awaited);
    void coalesceLocked (const CommandRequest& request, const std::shared_ptr<CommandOutcome>& outcome); // under ringLock
    void eraseLocked (uint64_t slot); // under ringLock
    size_t queuedLocked() const;      // under ringLock
    bool resync (uint64_t epoch);
    bool failOnErrorStatus (Command& inFlight, const juce::MidiMessage& message); // under dispatchLock
    void run();
    bool waitForWork (uint32_t ms, std::chrono::microseconds spin);
    bool take (CommandRequest& request, uint64_t& epoch);
    void send (Command& command, const CommandRequest& request, uint64_t epoch);
    void finishRun (Command& command, const std::shared_ptr<CommandOutcome>& outcome, CommandState state); // under dispatchLock
    std::vector<std::shared_ptr<CommandOutcome>> drainRing(); // under ringLock
    bool offerTo (Command& command, const juce::MidiMessage& message);
    // Under dispatchLock: the outcome to fulfil (outside the lock) and the run's copy, or nulls.
    std::pair<std::shared_ptr<CommandOutcome>, std::shared_ptr<const Command>> releaseIfCompleted (Command& inFlight);
    void logUnmatched (const juce::MidiMessage& message, const std::string& inFlight);
    void sendLoop();
    void waitForPendingSends();

    std::array<CommandRequest, ringSize> ring;
    std::atomic<uint64_t> writeIndex { 0 };
    std::atomic<uint64_t> readIndex { 0 };
    mutable std::mutex ringLock; // producers, the worker's take and shutdown
    std::atomic<uint64_t> abortEpoch { 0 }; // advanced under ringLock by abortAll

    std::mutex workLock;
    std::condition_variable workCondition;
    std::atomic<bool> workFlag { false };
    std::atomic<bool> stopFlag { false };

    std::deque<Command> commands;
    std::deque<Command> listenerCommands;

    // Held while a message is matched and while the command in flight changes, so a reply is
    // never offered to a command that is being restarted for its next run.
    std::recursive_mutex dispatchLock;
    std::atomic<Command*> currentCommand { nullptr };
    std::shared_ptr<CommandOutcome> currentOutcome; // of the request in flight, under dispatchLock
    std::shared_ptr<CommandOutcome> sendingOutcome; // of the request being sent, under dispatchLock

    struct StatusForm
    {
        SysExMessage pattern; // matched on the MIDI thread under dispatchLock
        StatusReader reader;
    };
    std::vector<StatusForm> statusForms;

    std::deque<Command> resyncQueries;
    uint32_t resyncTimeoutMs = defaultResyncTimeoutMs;
    std::atomic<bool> resyncPending { false };
    std::atomic<Command*> resyncing { nullptr }; // the query in flight, its replies only
    std::vector<SysExMessage> timedOutReplies;   // worker only

    // Follow-up requests of step-wise commands leave from this one thread, in order.
    std::mutex sendLock;
    std::condition_variable sendCondition;
    std::deque<juce::MidiMessage> sendQueue;
    bool sending = false;
    bool sendStop = false;
    std::thread sendThread;

    std::thread worker;
};
