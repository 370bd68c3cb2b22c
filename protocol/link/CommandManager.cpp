#include "protocol/link/CommandManager.h"

#include "protocol/support/DebugLog.h"
#include "protocol/support/SpinWait.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <utility>
#include <vector>

#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace
{
constexpr uint64_t ringMask = CommandManager::ringSize - 1;

bool isClock (const juce::MidiMessage& message)
{
    return message.getRawDataSize() >= 1 && message.getRawData()[0] == 0xF8;
}

bool sameBytes (const std::shared_ptr<juce::MemoryBlock>& a, const std::shared_ptr<juce::MemoryBlock>& b)
{
    const size_t sizeA = a != nullptr ? a->getSize() : 0;
    const size_t sizeB = b != nullptr ? b->getSize() : 0;
    return sizeA == sizeB && (sizeA == 0 || *a == *b);
}

// The very same query: the later one makes the earlier pointless (two different queries of one id
// both go out).
bool sameQuery (const CommandRequest& later, const CommandRequest& earlier)
{
    return later.id == earlier.id && ! earlier.targetKey.has_value() && ! later.targetKey.has_value()
           && earlier.argument == later.argument && earlier.params == later.params && earlier.text == later.text
           && earlier.payload == later.payload && earlier.resetWork == later.resetWork
           && earlier.callerFlag == later.callerFlag && earlier.callerNumber == later.callerNumber
           && earlier.edit == later.edit && sameBytes (earlier.data, later.data);
}

} // namespace

CommandManager::CommandManager()
{
    sendThread = std::thread ([this] { sendLoop(); });
    worker = std::thread ([this] { run(); });
}

CommandManager::~CommandManager()
{
    std::vector<std::shared_ptr<CommandOutcome>> pending;
    {
        std::lock_guard<std::mutex> guard (ringLock);
        stopFlag = true;
        ++abortEpoch;
        pending = drainRing();
    }
    for (auto& outcome : pending)
        outcome->fulfil (CommandState::Error);

    abortCurrentCommand();
    {
        std::lock_guard<std::mutex> guard (workLock);
        workFlag = true;
    }
    workCondition.notify_all();
    worker.join();

    {
        std::lock_guard<std::mutex> guard (sendLock);
        sendStop = true;
    }
    sendCondition.notify_all();
    sendThread.join();
}

void CommandManager::registerCommand (const Command& command)
{
    commands.push_back (command);
}

void CommandManager::registerListener (const Command& command)
{
    listenerCommands.push_back (command);
}

Command* CommandManager::findCommand (int64_t id)
{
    for (auto& c : commands)
        if (c.id == (uint64_t) id)
            return &c;
    for (auto& c : listenerCommands)
        if (c.id == (uint64_t) id)
            return &c;
    return nullptr;
}

void CommandManager::addErrorStatusForm (const SysExMessage& statusTemplate, StatusReader reader)
{
    statusForms.push_back ({ statusTemplate, std::move (reader) });
}

void CommandManager::setResyncQueries (const std::vector<Command>& queries, uint32_t timeoutMs)
{
    resyncQueries.clear();
    for (const auto& q : queries)
    {
        resyncQueries.push_back (q);
        resyncQueries.back().handler = nullptr; // its answer changes nothing
        resyncQueries.back().replyCheck = nullptr;
    }
    resyncTimeoutMs = timeoutMs;
}

std::shared_ptr<CommandOutcome> CommandManager::enqueue (const CommandRequest& request)
{
    return enqueueRequest (request, false);
}

size_t CommandManager::queuedLocked() const
{
    return (size_t) ((writeIndex.load() - readIndex.load()) & ringMask);
}

void CommandManager::eraseLocked (uint64_t slot)
{
    // The later requests move up one slot: the queue's order stays as it was.
    const auto w = writeIndex.load();
    for (auto at = slot; ((at + 1) & ringMask) != w; at = (at + 1) & ringMask)
        ring[at] = std::move (ring[(at + 1) & ringMask]);
    const auto last = (w + ringMask) & ringMask;
    // Let go of what the freed slot still holds (no new request: that would make an outcome).
    ring[last].outcome.reset();
    ring[last].data.reset();
    ring[last].payload.clear();
    ring[last].text.clear();
    writeIndex = last;
}

void CommandManager::coalesceLocked (const CommandRequest& request, const std::shared_ptr<CommandOutcome>& outcome)
{
    if (request.noCoalesce || isQueueEmpty())
        return;
    const auto r = readIndex.load();
    const auto last = (writeIndex.load() + ringMask) & ringMask;
    if (! request.targetKey.has_value())
    {
        auto& previous = ring[last];
        if (! previous.noCoalesce && sameQuery (request, previous))
        {
            outcome->absorb (previous.outcome);
            eraseLocked (last);
        }
        return;
    }
    // Back to the last request without a key: an edit never moves behind a save or a selection
    // that was queued after it.
    for (auto at = last;; at = (at + ringMask) & ringMask)
    {
        auto& queued = ring[at];
        if (! queued.targetKey.has_value())
            return;
        if (queued.id == request.id && queued.targetKey == request.targetKey)
        {
            if (queued.noCoalesce)
                return;
            outcome->absorb (queued.outcome);
            eraseLocked (at);
            return;
        }
        if (at == r)
            return;
    }
}

std::shared_ptr<CommandOutcome> CommandManager::enqueueRequest (const CommandRequest& request, bool awaited)
{
    auto* command = findCommand (request.id);
    if (command == nullptr)
    {
        const std::string text = "ERROR enqueuing: unknown command - " + std::to_string (request.id);
        addError (text);
        throw std::runtime_error (text);
    }

    auto outcome = request.outcome;
    if (outcome == nullptr || outcome->isFulfilled())
        outcome = std::make_shared<CommandOutcome>();

    {
        std::lock_guard<std::mutex> guard (ringLock);
        if (! stopFlag)
            coalesceLocked (request, outcome);
        const auto room = ringSize - 1 - (awaited ? 0 : awaitedReserve);
        if (queuedLocked() < room && ! stopFlag)
        {
            const auto w = writeIndex.load();
            ring[w] = request;
            ring[w].outcome = outcome;
            writeIndex = (w + 1) & ringMask;
        }
        else
        {
            const std::string text = std::string (stopFlag ? "ERROR enqueuing: shutting down - "
                                                           : "ERROR enqueuing: queue full - ")
                                     + command->name;
            addError (text);
            outcome->fulfil (CommandState::Error);
            return outcome;
        }
    }

    bool wasSet = false;
    {
        std::lock_guard<std::mutex> guard (workLock);
        wasSet = workFlag.exchange (true);
    }
    if (! wasSet)
        workCondition.notify_one();
    return outcome;
}

std::shared_ptr<const Command> CommandManager::enqueueAndWait (const CommandRequest& request)
{
    const auto outcome = enqueueRequest (request, true);
    Command& command = *findCommand (request.id);

    auto state = CommandState::Timeout;
    const auto future = outcome->getFuture();
    const auto started = std::chrono::steady_clock::now();
    const auto deadline = started + std::chrono::milliseconds (request.timeoutMs);
    const auto ready = [&future] { return future.wait_for (std::chrono::seconds (0)) == std::future_status::ready; };
    spinFor (spinBudget, ready);
    const auto expected = command.replyTime.after (started);
    if (! ready() && expected < deadline)
        wakeNear (expected, ready, [&future] (auto until) { future.wait_until (until); });
    if (future.wait_until (deadline) == std::future_status::ready)
        state = future.get();

    if (state == CommandState::Completed)
        if (auto result = outcome->getResult())
            return result;

    // The request's own outcome, not the command's last status (which may be another run's).
    if (state == CommandState::Completed)
        state = CommandState::Error; // completed without results: cannot happen, never read garbage
    std::string text = "ERROR executing command : " + command.name + " - " + Command::getStatusText ((int) state);
    if (const auto run = outcome->getResult(); run != nullptr && ! run->failureText.empty())
        text += " - " + run->failureText; // the device's own reason
    addError (text);
    throw std::runtime_error (text);
}

bool CommandManager::isQueueEmpty() const
{
    return readIndex.load() == writeIndex.load();
}

void CommandManager::abortCurrentCommand()
{
    std::shared_ptr<CommandOutcome> stuck;
    {
        std::lock_guard<std::recursive_mutex> guard (dispatchLock);
        if (auto* command = currentCommand.load())
            command->fail();
        stuck = sendingOutcome;
    }
    // A caller whose request is stuck in a send is released now, not when the send ends.
    if (stuck != nullptr)
        stuck->fulfil (CommandState::Error);
}

void CommandManager::abortAll()
{
    std::vector<std::shared_ptr<CommandOutcome>> pending;
    {
        std::lock_guard<std::mutex> guard (ringLock);
        ++abortEpoch; // a request taken before this fails when it would be sent
        pending = drainRing();
    }
    for (auto& outcome : pending)
        outcome->fulfil (CommandState::Error);
    abortCurrentCommand();
}

void CommandManager::close()
{
    {
        std::lock_guard<std::mutex> guard (ringLock);
        stopFlag = true; // enqueue refuses from here on; the worker ends its loop
    }
    abortAll();
    {
        std::lock_guard<std::mutex> guard (workLock);
        workFlag = true;
    }
    workCondition.notify_all();
}

std::vector<std::shared_ptr<CommandOutcome>> CommandManager::drainRing()
{
    std::vector<std::shared_ptr<CommandOutcome>> pending;
    for (auto r = readIndex.load(); r != writeIndex.load(); r = (r + 1) & ringMask)
    {
        auto dropped = std::move (ring[r]);
        if (dropped.outcome != nullptr)
            pending.push_back (std::move (dropped.outcome));
    }
    readIndex = writeIndex.load();
    return pending;
}

bool CommandManager::waitForWork (uint32_t ms, std::chrono::microseconds spin)
{
    spinFor (spin, [this] { return workFlag.load() || stopFlag.load(); });
    std::unique_lock<std::mutex> guard (workLock);
    const bool signalled = workCondition.wait_for (guard, std::chrono::milliseconds (ms), [this] { return workFlag.load(); });
    workFlag = false;
    return signalled;
}

void CommandManager::run()
{
#ifdef __linux__
    // The worker wakes shortly before a reply is due and watches for it: the kernel's default
    // 50 us of timer slack would often make it miss that moment and pay a full wake-up instead.
    prctl (PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
    // Right after a run its caller usually queues the next request within a thread wake-up:
    // waiting for that a little longer by spinning saves the worker a wake-up of its own.
    bool justRan = false;
    while (! stopFlag)
    {
        if (isQueueEmpty() && ! waitForWork (idleWaitMs, std::exchange (justRan, false) ? 2 * predictLead : spinBudget))
            continue;

        CommandRequest request;
        uint64_t epoch = 0;
        if (! take (request, epoch))
            continue;

        auto* command = findCommand (request.id);
        if (command == nullptr)
        {
            request.outcome->fulfil (CommandState::Error);
            continue;
        }

        // The link is out of step after a time-out: nothing goes out until the device has answered
        // everything sent before (it answers in order).
        if (resyncPending && ! resync (epoch))
        {
            request.outcome->fulfil (abortEpoch.load() != epoch ? CommandState::Error : CommandState::Timeout);
            continue;
        }

        auto state = CommandState::Error;
        try
        {
            {
                std::lock_guard<std::recursive_mutex> guard (dispatchLock);
                sendingOutcome = request.outcome;
            }
            send (*command, request, epoch);
            // The command holds the run's data block from here; the reply may release the
            // caller before this thread wakes, and the caller may count on the block being let go.
            request.data.reset();
            {
                // Everything is sent: from now on the reply may release the caller itself.
                std::lock_guard<std::recursive_mutex> guard (dispatchLock);
                if (currentCommand == command)
                    currentOutcome = request.outcome;
            }
            state = command->wait (request.timeoutMs);
        }
        catch (...)
        {
            addError (std::current_exception());
            command->fail();
            state = CommandState::Error;
        }

        // The reply that woke this thread still holds the lock for a few microseconds: taking
        // it by spinning saves a second sleep and wake-up on every trip.
        if (! spinFor (spinBudget, [this] { return dispatchLock.try_lock(); }))
            dispatchLock.lock();
        std::lock_guard<std::recursive_mutex> guard (dispatchLock, std::adopt_lock);
        request.data.reset();
        finishRun (*command, request.outcome, state);
        if (state == CommandState::Timeout && ! resyncQueries.empty())
        {
            timedOutReplies = command->replies;
            resyncPending = true;
        }
        justRan = true;
    }
}

bool CommandManager::resync (uint64_t epoch)
{
    // A query whose answer the timed-out command would not have sent: its late answer cannot pass
    // for the query's.
    Command* query = &resyncQueries.front();
    for (auto& q : resyncQueries)
    {
        const bool shared = std::any_of (q.replies.begin(), q.replies.end(), [this] (const SysExMessage& r) {
            return std::find (timedOutReplies.begin(), timedOutReplies.end(), r) != timedOutReplies.end();
        });
        if (! shared)
        {
            query = &q;
            break;
        }
    }

    CommandRequest r;
    r.id = (int64_t) query->id;
    r.timeoutMs = resyncTimeoutMs;
    auto state = CommandState::Error;
    try
    {
        resyncing = query;
        send (*query, r, epoch);
        state = query->wait (r.timeoutMs);
    }
    catch (...)
    {
        addError (std::current_exception());
        state = CommandState::Error;
    }
    std::lock_guard<std::recursive_mutex> guard (dispatchLock);
    resyncing = nullptr;
    if (currentCommand == query)
        currentCommand = nullptr;
    if (state != CommandState::Completed)
    {
        addError ("ERROR resynchronising the link: " + query->name + " - " + Command::getStatusText ((int) state));
        // Its answer may still come: the next attempt asks with the other query.
        timedOutReplies.insert (timedOutReplies.end(), query->replies.begin(), query->replies.end());
        return false;
    }
    resyncPending = false;
    timedOutReplies.clear();
    return true;
}

bool CommandManager::take (CommandRequest& request, uint64_t& epoch)
{
    std::lock_guard<std::mutex> guard (ringLock);
    if (stopFlag || isQueueEmpty())
        return false;
    const auto r = readIndex.load();
    request = std::move (ring[r]);
    const auto next = (r + 1) & ringMask;
    readIndex = next;
    epoch = abortEpoch.load();
    return true;
}

void CommandManager::finishRun (Command& command, const std::shared_ptr<CommandOutcome>& outcome, CommandState state)
{
    // Cleared before the caller is released: a late reply cannot touch what it reads.
    if (currentCommand == &command)
        currentCommand = nullptr;
    currentOutcome.reset();
    sendingOutcome.reset();
    // However the run ended, the command keeps no reference to its data block, nor does its copy.
    command.request.data.reset();
    if (! outcome->isFulfilled())
        outcome->fulfil (state, command.snapshot());
}

void CommandManager::send (Command& command, const CommandRequest& request, uint64_t epoch)
{
    // A previous command's follow-up requests leave before this command's first.
    waitForPendingSends();

    juce::MidiMessage message;
    {
        std::lock_guard<std::recursive_mutex> guard (dispatchLock);
        // The link went down after this request was taken: it must not reach a new link.
        if (abortEpoch.load() != epoch)
            throw std::runtime_error ("ERROR executing command : " + command.name + " - link closed");
        message = command.start (request);
        currentCommand = &command;
    }

    while (! isEmptyMessage (message))
    {
        execute (message, false);
        if (command.stepwise)
            break;
        bool isLast = false;
        std::lock_guard<std::recursive_mutex> guard (dispatchLock);
        // Copied, not moved: this JUCE's move assignment loses a heap-held message's bytes.
        const auto next = command.getNextMessage (isLast);
        message = next;
    }
}

void CommandManager::execute (const juce::MidiMessage& message, bool detached)
{
    if (detached)
    {
        {
            std::lock_guard<std::mutex> guard (sendLock);
            sendQueue.push_back (message);
        }
        sendCondition.notify_one();
        return;
    }
    callFirst ([&message] (CommandDelegate*& delegate) { delegate->sendMessage (message); });
}

void CommandManager::sendLoop()
{
    std::unique_lock<std::mutex> guard (sendLock);
    for (;;)
    {
        sendCondition.wait (guard, [this] { return sendStop || ! sendQueue.empty(); });
        if (sendQueue.empty())
            return; // stopping, nothing left
        auto message = std::move (sendQueue.front());
        sendQueue.pop_front();
        sending = true;
        guard.unlock();
        try
        {
            execute (message, false);
        }
        catch (...)
        {
            // The follow-up request never left: its command cannot complete.
            addError (std::current_exception());
            abortCurrentCommand();
        }
        guard.lock();
        sending = false;
        sendCondition.notify_all();
    }
}

void CommandManager::waitForPendingSends()
{
    std::unique_lock<std::mutex> guard (sendLock);
    sendCondition.wait (guard, [this] { return sendStop || (sendQueue.empty() && ! sending); });
}

bool CommandManager::offerTo (Command& command, const juce::MidiMessage& message)
{
    bool completed = false;
    if (! command.handleResponse (message, completed))
        return false;
    if (completed || ! command.stepwise)
        return true;

    bool isLast = false;
    const auto next = command.getNextMessage (isLast);
    if (! isEmptyMessage (next))
    {
        execute (next, true);
        if (isLast && command.hasMoreRequests())
            command.complete(); // the last request expects no reply of its own
    }
    return true;
}

void CommandManager::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    if (isClock (message))
        return;

    std::unique_lock<std::recursive_mutex> guard (dispatchLock);
    auto* inFlight = currentCommand.load();
    // A run that completed before its caller was released takes no more messages: one would
    // rewind what the caller reads.
    if (inFlight != nullptr && inFlight->getStatus() == CommandState::Completed)
        inFlight = nullptr;
    // A reply that cannot be handled fails its run; it never escapes into the MIDI thread.
    if (inFlight != nullptr)
    {
        try
        {
            if (offerTo (*inFlight, message))
            {
                const auto release = releaseIfCompleted (*inFlight);
                // Waking the caller is a system call: the worker, waiting for this lock to send
                // the next request, need not wait for it too.
                guard.unlock();
                if (release.first != nullptr)
                    release.first->fulfil (CommandState::Completed, release.second);
                return;
            }
            // A run that expects no reply did not ask for a status: a report the device sends
            // meanwhile (a completion's) goes to the listeners.
            if (inFlight != resyncing.load() && ! inFlight->noReply && failOnErrorStatus (*inFlight, message))
                return;
        }
        catch (...)
        {
            addError (std::current_exception());
            inFlight->fail();
            return;
        }
    }
    for (auto& listener : listenerCommands)
    {
        try
        {
            if (offerTo (listener, message))
                return;
        }
        catch (...)
        {
            addError (std::current_exception());
            return;
        }
    }
    logUnmatched (message, inFlight != nullptr ? inFlight->name : std::string());
}

bool CommandManager::failOnErrorStatus (Command& inFlight, const juce::MidiMessage& message)
{
    for (auto& form : statusForms)
    {
        if (! form.pattern.matches (message))
            continue;
        const auto reason = form.reader (form.pattern);
        if (! reason.has_value())
            return false; // all is well: the listeners may want it
        addError ("ERROR in command : " + inFlight.name + " - " + *reason);
        inFlight.failWith (*reason);
        return true;
    }
    return false;
}

std::pair<std::shared_ptr<CommandOutcome>, std::shared_ptr<const Command>>
CommandManager::releaseIfCompleted (Command& inFlight)
{
    // The caller is released from the reply's thread, not after the worker has woken: one thread
    // wake-up less on every reply. The command is no longer in flight before the caller runs, and
    // the copy the caller reads is taken here, before the worker can start the next run.
    if (! inFlight.hasCompleted() || currentOutcome == nullptr)
        return {};
    auto outcome = std::move (currentOutcome);
    currentCommand = nullptr;
    inFlight.request.data.reset();
    return { std::move (outcome), inFlight.snapshot() };
}

void CommandManager::logUnmatched (const juce::MidiMessage& message, const std::string& inFlight)
{
    if (! message.isSysEx())
    {
        debugLog ("Received undefined MIDI message: %s\n\tisProgramChange: %d, isMeta: %d, isController: %d\n",
                  message.getDescription().toRawUTF8(), (int) message.isProgramChange(), (int) message.isMetaEvent(),
                  (int) message.isController());
        return;
    }
    if (message.getSysExDataSize() > 16)
        debugLog ("Undefined sysEx MIDI message processing cmd <%s>: %d bytes\n", inFlight.c_str(),
                  message.getSysExDataSize());
    else
        debugLog ("Undefined sysEx MIDI message processing cmd <%s>: %s\n", inFlight.c_str(),
                  message.getDescription().toRawUTF8());
}
