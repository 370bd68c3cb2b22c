/*
 * Drives one exchange of requests and replies. start() resets the run and builds the first
 * message, getNextMessage() builds the following ones, and handleResponse() matches incoming
 * messages against the reply templates. requestIndex and replyIndex hold the progress, status the
 * outcome. The handler is called with false before a request is built, unless the command is
 * stepwise, and with true after replies and on completion. wait() blocks on a future that start()
 * renews and that complete() or fail() fulfils, so start() must come first.
 */
#include "protocol/link/Command.h"

#include "protocol/support/DebugLog.h"
#include "protocol/support/SpinWait.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

Command::Command (std::string n, uint64_t i, SysExMessage req, Handler h)
    : id (i), requests { std::move (req) }, handler (std::move (h)), name (std::move (n)), noReply (true),
      stepwise (false)
{
}

Command::Command (std::string n, uint64_t i, SysExMessage req, SysExMessage rep, Handler h)
    : id (i), requests { std::move (req) }, replies { std::move (rep) }, handler (std::move (h)),
      name (std::move (n)), noReply (false), stepwise (true)
{
}

Command::Command (std::string n, uint64_t i, std::vector<SysExMessage> reqs, std::vector<SysExMessage> reps,
                  Handler h)
    : id (i), requests (std::move (reqs)), replies (std::move (reps)), handler (std::move (h)), name (std::move (n))
{
    // The reply templates decide the mode: with none, the handler prepares the requests and the
    // run ends after the last one; with some, the handler acts on replies.
    noReply = replies.empty();
    stepwise = ! replies.empty();
}

Command::Command (const Command& other) : ErrorReporter (other)
{
    copyDefinition (other);
}

Command& Command::operator= (const Command& other)
{
    if (this != &other)
        copyDefinition (other);
    return *this;
}

std::shared_ptr<const Command> Command::snapshot() const
{
    // The copy constructor leaves out the work fields, so they are copied by hand here; a new one
    // must be added to this list. The completion promise is not carried over, so the copy cannot
    // be used to wait for this run.
    auto copy = std::make_shared<Command> (*this);
    copy->workText = workText;
    copy->workSize = workSize;
    copy->workDone = workDone;
    copy->workParams = workParams;
    copy->workFlag = workFlag;
    copy->workData = workData;
    copy->workStream = workStream;
    copy->callerNumber = callerNumber;
    copy->callerFlag = callerFlag;
    copy->sentBodies = sentBodies;
    copy->failureText = failureText;
    return copy;
}

void Command::copyDefinition (const Command& other)
{
    id = other.id;
    requests = other.requests;
    replies = other.replies;
    status = other.status.load();
    requestIndex = other.requestIndex;
    replyIndex = other.replyIndex;
    handler = other.handler;
    name = other.name;
    fallbackReplyIndex = other.fallbackReplyIndex;
    noReply = other.noReply;
    stepwise = other.stepwise;
    request = other.request;
    replyCheck = other.replyCheck;
}

void Command::resetWorkFields()
{
    // callerNumber and callerFlag are not reset: they last from run to run until a caller supplies
    // new ones.
    workText.clear();
    workData.reset();
    workSize = 0;
    workDone = 0;
    workParams.fill (0);
    workFlag = false;
    workStream = nullptr;
}

bool Command::invokeHandler (bool afterReply)
{
    if (! handler)
        return false;
    try
    {
        return handler (*this, afterReply);
    }
    catch (...)
    {
        // An exception is reported and counts as false, but does not change the status. To end the
        // run a handler must call fail() or failWith().
        addError (std::current_exception());
        return false;
    }
}

juce::MidiMessage Command::buildMessage (const CommandRequest& source)
{
    if (requestIndex >= requests.size())
    {
        const std::string text = "ERROR: no request template left in command " + name;
        addError (text);
        throw std::runtime_error (text);
    }

    // The index moves on before the build, so a template that throws is not tried again in this
    // run.
    const auto index = requestIndex++;
    auto& message = requests[index];
    try
    {
        juce::MidiMessage built;
        // The first filled source wins: payload, then text, then the parameters, which are used
        // even when both others are empty.
        if (! source.payload.empty())
            built = message.createMessage (source.payload);
        else if (! source.text.empty())
            built = message.createMessage (source.text);
        else
            built = message.createMessage (source.params.data(), source.params.size());
        if (replyCheck)
        {
            // Only a checked command needs what it sent.
            if (sentBodies.size() != requests.size())
                sentBodies.resize (requests.size());
            // For SysEx this is the body without the F0 and F7 bytes, the same cut
            // handleResponse() passes to replyCheck, so the two can be compared.
            const auto* data = built.isSysEx() ? built.getSysExData() : built.getRawData();
            const int size = built.isSysEx() ? built.getSysExDataSize() : built.getRawDataSize();
            sentBodies[index].assign (data, data + std::max (0, size));
        }
        return built;
    }
    catch (const std::exception& e)
    {
        const std::string text = std::string (e.what()) + " in command " + name;
        addError (text);
        // Failing before the throw wakes a waiting thread now instead of at its deadline.
        fail();
        throw std::runtime_error (text);
    }
}

juce::MidiMessage Command::start (const CommandRequest& caller)
{
    requestIndex = 0;
    replyIndex = 0;
    if (caller.resetWork)
    {
        resetWorkFields();
        workSize = caller.argument;
    }
    // This must follow the reset above, which would otherwise wipe the edit's values.
    if (caller.edit.has_value())
    {
        const auto& e = *caller.edit;
        workParams[0] = e[0];
        workParams[1] = e[1];
        workParams[2] = e[2];
        workFlag = e[3] != 0;
        workSize = caller.argument;
    }
    if (caller.callerFlag.has_value())
        callerFlag = *caller.callerFlag;
    if (caller.callerNumber.has_value())
        callerNumber = *caller.callerNumber;
    // The run's data block is the handler's for this run only (the queue lets go of it at its end).
    request.data = caller.data;
    failureText.clear();
    for (auto& body : sentBodies)
        body.clear();
    status = (int) CommandState::Processing;
    {
        std::lock_guard<std::mutex> guard (completionLock);
        // The new promise must exist before the handler runs, since a handler that fails the run
        // fulfils it. A future fetched before this point belongs to the previous run.
        completion = std::promise<void>();
        completionFuture = completion.get_future().share();
        completionFulfilled = false;
    }

    bool useOwnRequest = false;
    if (! stepwise)
        useOwnRequest = invokeHandler (false);
    if (getStatus() == CommandState::Error)
        return {}; // the handler refused the run: nothing goes out
    // A handler that returns true has its own request sent; otherwise, and for a stepwise command,
    // the caller's goes out.
    return buildMessage (useOwnRequest ? request : caller);
}

juce::MidiMessage Command::getNextMessage (bool& isLast)
{
    if (requestIndex < requests.size())
    {
        // Worked out before buildMessage() advances the index. With 3 requests, start() leaves it
        // at 1, so the next call gives false and the one after gives true. isLast is not written
        // when no request is left.
        isLast = requestIndex + 1 >= requests.size();
        if (! stepwise)
            invokeHandler (false);
        if (getStatus() == CommandState::Error)
            return {}; // the handler ended the run: nothing more goes out
        return buildMessage (request);
    }
    // A command without replies completes on the call after its last request, so it has to be
    // asked once more.
    if (noReply)
        complete();
    return {};
}

bool Command::handleResponse (const juce::MidiMessage& message, bool& completed)
{
    completed = false;
    if (replies.empty())
        return false;

    // After the last reply the index equals the count, so it is pulled back: with 2 replies, 2
    // becomes 1 and a further message is tried against the last template again.
    replyIndex = std::min (replyIndex, (uint32_t) replies.size() - 1);
    // With 3 requests and 2 replies, for example, matching the second reply calls the handler but
    // does not complete the command here.
    const bool stepwiseWithTrailingRequest = stepwise && requests.size() > replies.size();

    const auto answersThisRun = [this, &message] (uint32_t index) {
        if (! replyCheck)
            return true;
        const auto* data = message.isSysEx() ? message.getSysExData() : message.getRawData();
        const int size = message.isSysEx() ? message.getSysExDataSize() : message.getRawDataSize();
        return replyCheck (*this, index, data, (size_t) std::max (0, size));
    };

    if (answersThisRun (replyIndex) && replies[replyIndex].matches (message))
    {
        // Advanced before the handler runs, so the handler sees the index of the next expected
        // reply.
        ++replyIndex;
        if (replyIndex < replies.size() || noReply || stepwiseWithTrailingRequest)
        {
            invokeHandler (true);
            return true;
        }
        completed = true;
        // complete() calls the handler itself, so this branch does not.
        complete();
        return true;
    }

    if (fallbackReplyIndex >= 0 && (size_t) fallbackReplyIndex < replies.size()
        && answersThisRun ((uint32_t) fallbackReplyIndex) && replies[(size_t) fallbackReplyIndex].matches (message))
    {
        // A negative index means no fallback. A match continues from the template after it: with
        // fallback 0, the next expected reply is 1, wherever the run stood.
        replyIndex = (uint32_t) fallbackReplyIndex + 1;
        invokeHandler (true);
        if (replyIndex < replies.size() || requestIndex < requests.size() || noReply || stepwiseWithTrailingRequest)
            return true;
        completed = true;
        complete();
        return true;
    }

    return false;
}

void Command::fulfilCompletion()
{
    std::lock_guard<std::mutex> guard (completionLock);
    // A second set_value() on one promise would throw, and complete() and fail() can both be
    // reached in one run.
    if (completionFulfilled)
        return;
    completionFulfilled = true;
    completion.set_value();
}

void Command::complete()
{
    // Completed is set before the handler runs, so a handler that calls fail() has the last word.
    const int previous = status.exchange ((int) CommandState::Completed);
    invokeHandler (true);
    // A reply that arrives after a timeout finds the previous status no longer Processing: the
    // status turns Completed but the future stays unfulfilled, and hasCompleted() stays false.
    // Commands without replies are exempt.
    if ((previous == (int) CommandState::Processing || replies.empty()) && status != (int) CommandState::Error)
        fulfilCompletion();
}

void Command::fail()
{
    // The status goes first, so a thread woken by the future already sees Error.
    status = (int) CommandState::Error;
    fulfilCompletion();
}

void Command::failWith (const std::string& text)
{
    failureText = text;
    addError (name + " - " + text);
    fail();
}

bool Command::hasCompleted() const
{
    std::lock_guard<std::mutex> guard (completionLock);
    // Both tests are needed: the promise is fulfilled by failures too, and the status alone also
    // turns Completed on a late reply.
    return completionFulfilled && getStatus() == CommandState::Completed;
}

std::shared_future<void> Command::getCompletionFuture() const
{
    std::lock_guard<std::mutex> guard (completionLock);
    return completionFuture;
}

CommandState Command::wait (uint32_t ms)
{
    try
    {
        const auto future = getCompletionFuture();
        // Waiting on a future without state is undefined, so a command that was not started is
        // turned into an Error here.
        if (! future.valid())
            throw std::future_error (std::future_errc::no_state);
        const auto started = std::chrono::steady_clock::now();
        const auto deadline = started + std::chrono::milliseconds (ms);
        const auto ready = [&future] { return future.wait_for (std::chrono::seconds (0)) == std::future_status::ready; };
        // Polls briefly first, for no longer than ms, then aims at the time earlier replies
        // suggest, and finally blocks until the deadline.
        spinFor (std::min<std::chrono::microseconds> (spinBudget, std::chrono::milliseconds (ms)), ready);
        const auto expected = replyTime.after (started);
        if (! ready() && expected < deadline)
            wakeNear (expected, ready, [&future] (auto until) { future.wait_until (until); });
        if (future.wait_until (deadline) != std::future_status::ready)
            status = (int) CommandState::Timeout;
        else if (getStatus() == CommandState::Completed)
            replyTime.note (std::chrono::steady_clock::now() - started);
    }
    catch (const std::future_error& e)
    {
        debugLog ("Future Error: %s\n", e.what());
        status = (int) CommandState::Error;
    }
    return getStatus();
}

bool Command::hasMoreRequests() const
{
    // Stays true even after the last request, because the extra getNextMessage() call is what
    // completes such a command.
    if (noReply)
        return true;
    if (stepwise)
        return requests.size() > replies.size();
    return replyIndex < replies.size();
}

std::string Command::getStatusText (int state)
{
    switch (state)
    {
        case (int) CommandState::Idle: return "Idle";
        case (int) CommandState::Processing: return "Processing";
        case (int) CommandState::Completed: return "Completed";
        case (int) CommandState::Timeout: return "Timeout";
        case (int) CommandState::Error: return "Error";
        default: return {};
    }
}

std::string Command::getStatusText() const
{
    return getStatusText (status.load());
}

bool isEmptyMessage (const juce::MidiMessage& message)
{
    // A default-built juce::MidiMessage is F0 F7, a SysEx without a body; start() and
    // getNextMessage() return one when nothing is to be sent.
    return message.isSysEx() && message.getSysExDataSize() <= 0;
}
