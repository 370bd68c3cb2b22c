#pragma once

#include "protocol/link/CommandRequest.h"
#include "protocol/link/CommandState.h"
#include "protocol/link/ErrorReporter.h"
#include "protocol/link/SysExMessage.h"
#include "protocol/support/SpinWait.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// One named exchange with the device: request templates, expected reply templates in order,
// and a handler called before each request is built (false) and after each matched reply (true).
class Command : public ErrorReporter
{
public:
    using Handler = std::function<bool (Command&, bool)>;
    // Whether a message that fits the reply template at this index answers this run's own
    // request (the slot, unit or operation it names); false leaves the message to the listeners.
    using ReplyCheck = std::function<bool (const Command& run, uint32_t replyIndex, const uint8_t* body, size_t size)>;

    Command (std::string name, uint64_t id, SysExMessage request, Handler handler);
    Command (std::string name, uint64_t id, SysExMessage request, SysExMessage reply, Handler handler);
    Command (std::string name, uint64_t id, std::vector<SysExMessage> requests, std::vector<SysExMessage> replies,
             Handler handler);
    ~Command() override = default;

    // Copies take the definition and the command's own request; never the errors, the
    // completion, the work fields or the caller fields.
    Command (const Command& other);
    Command& operator= (const Command& other);

    // A copy of this run's results: the definition with the captured replies, the work fields,
    // the caller fields and the status. Taken under the queue's dispatch lock when a run ends.
    std::shared_ptr<const Command> snapshot() const;

    virtual bool isValid() { return true; }
    virtual bool handleResponse (const juce::MidiMessage& message, bool& completed);
    virtual void complete();
    virtual void fail();

    juce::MidiMessage start (const CommandRequest& caller);
    // The next request message, or an empty one (a SysEx without body) when none is left.
    juce::MidiMessage getNextMessage (bool& isLast);
    juce::MidiMessage buildMessage (const CommandRequest& source);
    CommandState wait (uint32_t ms);
    bool invokeHandler (bool afterReply);
    bool hasMoreRequests() const;

    std::string getStatusText() const;
    static std::string getStatusText (int state);
    CommandState getStatus() const { return (CommandState) status.load(); }
    // The current run has completed with its replies (not failed, not timed out).
    bool hasCompleted() const;

    int32_t fallbackReplyIndex = -1;
    uint32_t requestIndex = 0;
    uint32_t replyIndex = 0;
    CommandRequest request;

    std::string workText;
    int32_t workSize = 0;
    uint32_t workDone = 0;
    std::array<uint8_t, 5> workParams {};
    bool workFlag = false;
    juce::MemoryBlock workData;
    juce::OutputStream* workStream = nullptr;

    uint64_t id = 0;
    std::vector<SysExMessage> requests;
    std::vector<SysExMessage> replies;
    std::atomic<int> status { (int) CommandState::Idle };
    Handler handler;
    std::string name;
    bool noReply = false;
    bool stepwise = false;

    int32_t callerNumber = 0;
    bool callerFlag = false;

    // Set by the command table on commands whose replies name what they answer; empty: any reply
    // that fits the template is taken. Copied with the definition.
    ReplyCheck replyCheck;
    // The body (without F0 and F7) last built from each request template in this run, for the check.
    std::vector<std::vector<uint8_t>> sentBodies;
    // Why the run failed when the device said so (an error status), for the caller's error text.
    std::string failureText;
    // Ends the run in Error with the device's reason.
    void failWith (const std::string& text);

    // How long a run usually waits for its replies; waiters wake shortly before that.
    TypicalTime replyTime;

private:
    void copyDefinition (const Command& other);
    void resetWorkFields();
    void fulfilCompletion();
    std::shared_future<void> getCompletionFuture() const;

    // Released once per run; the lock guards the swap at start against fail/complete on other threads.
    mutable std::mutex completionLock;
    std::promise<void> completion;
    std::shared_future<void> completionFuture { completion.get_future().share() };
    bool completionFulfilled = false;
};

bool isEmptyMessage (const juce::MidiMessage& message);
