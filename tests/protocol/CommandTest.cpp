/*
 * Drives single Command objects by hand, with no queue, ports or device behind them. A run begins
 * with start, which returns the first message; getNextMessage yields the following ones,
 * handleResponse takes in replies, and wait returns the state the run ended in. The handler is
 * called before a request is built and after a reply, and may change the request or fail the run.
 * The later tests cover what a copied or assigned Command takes over and the outcome that copies
 * of a request share.
 */
#include "protocol/link/Command.h"
#include "protocol/support/Constants.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
constexpr uint8_t M = manufacturerId;
constexpr uint8_t X = 0xFF;

juce::MidiMessage sysEx (const std::vector<uint8_t>& body)
{
    return juce::MidiMessage::createSysExMessage (body.data(), (int) body.size());
}

const SysExMessage request ({ M, 0x00, 0x6E, 0x44, X }, false, true);
// Leaves byte 1 open and accepts a longer body: the six bytes of dataMessage match these four.
// Byte 3 (0x43 against 0x00) tells it apart from statusReply.
const SysExMessage dataReply ({ M, X, 0x6E, 0x43 }, true, true);
const SysExMessage statusReply ({ M, 0x00, 0x6E, 0x00, X }, false, true);

const auto dataMessage = sysEx ({ M, 0x00, 0x6E, 0x43, 1, 2 });
const auto statusMessage = sysEx ({ M, 0x00, 0x6E, 0x00, 0x05 });

// Records every handler call: the flag and the status at that moment.
struct HandlerLog
{
    std::vector<std::pair<bool, CommandState>> calls;
    Command::Handler handler (bool result = false)
    {
        // The handler keeps a pointer to this log, so the log must outlive the command; the tests
        // declare it first for that reason.
        return [this, result] (Command& c, bool afterReply) {
            calls.push_back ({ afterReply, c.getStatus() });
            return result;
        };
    }
    // Counts calls, not replies: a reply that completes a run through the fallback is counted
    // twice.
    int afterReply() const
    {
        return (int) std::count_if (calls.begin(), calls.end(), [] (auto& c) { return c.first; });
    }
};
} // namespace

TEST (Command, RequestOnlyCompletesOnceItsRequestsAreBuilt)
{
    HandlerLog log;
    Command cmd ("Reset Machine", 66, request, log.handler());
    // Built without a reply template, the command marks itself as expecting none and as not
    // stepwise.
    EXPECT_TRUE (cmd.noReply);
    EXPECT_FALSE (cmd.stepwise);

    CommandRequest req;
    req.params[0] = 0x11;
    const auto first = cmd.start (req);
    EXPECT_EQ (first.getSysExData()[4], 0x11);
    EXPECT_EQ (cmd.getStatus(), CommandState::Processing);

    bool isLast = false;
    // Asking for a message when none is left is what completes a command without replies; until
    // then it stays in Processing, and wait (0) would have nothing to return but a timeout.
    EXPECT_TRUE (isEmptyMessage (cmd.getNextMessage (isLast)));
    EXPECT_EQ (cmd.wait (0), CommandState::Completed);
}

TEST (Command, NoReplyTimesOutAndStaysSo)
{
    Command cmd ("Patch Info", 44, request, dataReply, {});
    cmd.start (CommandRequest());
    EXPECT_EQ (cmd.wait (20), CommandState::Timeout);
    // The timeout is stored by wait itself, so the state read afterwards agrees with the value
    // wait returned.
    EXPECT_EQ (cmd.getStatus(), CommandState::Timeout);
    EXPECT_EQ (cmd.getStatusText(), "Timeout");
}

TEST (Command, EveryReplyCallsTheHandlerTheLastFromComplete)
{
    HandlerLog log;
    Command cmd ("Three", 1, { request }, { dataReply, dataReply, dataReply }, log.handler());
    cmd.start (CommandRequest());

    // Starts as true so that the check below proves handleResponse clears the flag even for a
    // message it refuses.
    bool completed = true;
    EXPECT_FALSE (cmd.handleResponse (statusMessage, completed));
    EXPECT_FALSE (completed);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE (cmd.handleResponse (dataMessage, completed));
        // Replies 0 and 1 only move the run on; the third, at i == 2, uses up the last template
        // and completes it.
        EXPECT_EQ (completed, i == 2);
    }
    ASSERT_EQ (log.calls.size(), 3u);
    EXPECT_EQ (log.calls[0].second, CommandState::Processing);
    EXPECT_EQ (log.calls[2].second, CommandState::Completed) << "the last call comes from complete";
    EXPECT_EQ (cmd.wait (0), CommandState::Completed);

    // After the last reply the last template stays expected.
    EXPECT_TRUE (cmd.handleResponse (dataMessage, completed));
    // Three calls during the run plus one for the late reply, which is still accepted and still
    // reaches the handler.
    EXPECT_EQ (log.afterReply(), 4);
}

TEST (Command, FallbackReplyEndsOrContinuesTheRun)
{
    {
        HandlerLog log;
        Command cmd ("Patch Write", 2, { request }, { dataReply, statusReply }, log.handler());
        // The status message does not fit the data reply expected at index 0, so it is tried
        // against index 1. The run then continues behind that entry, at index 2; with two
        // templates that is the end.
        cmd.fallbackReplyIndex = 1;
        cmd.start (CommandRequest());
        bool completed = false;
        EXPECT_TRUE (cmd.handleResponse (statusMessage, completed));
        EXPECT_TRUE (completed);
        EXPECT_EQ (cmd.replyIndex, 2u);
        EXPECT_EQ (log.afterReply(), 2) << "completion calls the handler again for the same reply";
        EXPECT_EQ (cmd.wait (0), CommandState::Completed);
    }
    {
        HandlerLog log;
        Command cmd ("FFS Read", 3, { request }, { dataReply, statusReply, dataReply }, log.handler());
        // Same jump from index 0 to 2, but a third template is still open there, so the run goes
        // on.
        cmd.fallbackReplyIndex = 1;
        cmd.start (CommandRequest());
        bool completed = true;
        EXPECT_TRUE (cmd.handleResponse (statusMessage, completed));
        EXPECT_FALSE (completed);
        EXPECT_EQ (cmd.replyIndex, 2u);
        EXPECT_EQ (log.afterReply(), 1);
        // The data reply at index 2 is not delivered, so the run can only time out.
        EXPECT_EQ (cmd.wait (10), CommandState::Timeout);
    }
}

TEST (Command, HandlerFailingInsideCompleteLeavesError)
{
    // The single reply is also the last, so the handler is called from inside complete. Its fail
    // must win over the Completed state that is being set around it, and must not block on it.
    Command cmd ("Failing", 4, request, dataReply, [] (Command& c, bool afterReply) {
        if (afterReply)
            c.fail();
        return false;
    });
    cmd.start (CommandRequest());
    bool completed = false;
    EXPECT_TRUE (cmd.handleResponse (dataMessage, completed));
    EXPECT_EQ (cmd.wait (1000), CommandState::Error);
    EXPECT_EQ (cmd.getStatus(), CommandState::Error);
}

TEST (Command, ThrowingHandlerIsRecordedAndTheRunGoesOn)
{
    Command cmd ("Throwing", 5, { request }, { dataReply, dataReply }, [] (Command&, bool) -> bool {
        // An int is not a std::exception and has no text of its own, hence the fixed "unknown
        // exception" message. The error is only recorded: both replies still count and the run
        // completes.
        throw 17;
    });
    cmd.start (CommandRequest());
    bool completed = false;
    EXPECT_TRUE (cmd.handleResponse (dataMessage, completed));
    EXPECT_TRUE (cmd.handleResponse (dataMessage, completed));
    EXPECT_TRUE (completed);
    EXPECT_EQ (cmd.getLastError(), "ERROR: unknown exception");
    EXPECT_EQ (cmd.wait (0), CommandState::Completed);
}

TEST (Command, HandlerChoosesItsOwnRequestForTheFirstMessage)
{
    Command cmd ("Own", 6, { request, request }, {}, [] (Command& c, bool afterReply) {
        // This call comes before the template is filled, so 0x22 replaces the caller's 0x11
        // already in the message that start returns.
        if (! afterReply)
            c.request.params[0] = 0x22;
        return true;
    });
    CommandRequest caller;
    caller.params[0] = 0x11;
    EXPECT_EQ (cmd.start (caller).getSysExData()[4], 0x22);
    bool isLast = false;
    EXPECT_EQ (cmd.getNextMessage (isLast).getSysExData()[4], 0x22);
    // The second of two requests reports itself as the last; the call after it returns an empty
    // message and completes the run.
    EXPECT_TRUE (isLast);
    EXPECT_TRUE (isEmptyMessage (cmd.getNextMessage (isLast)));
    EXPECT_EQ (cmd.wait (0), CommandState::Completed);
}

// A queued edit carries its own unit, module, parameter index and valid flag: the handler reads
// each run's edit from the work fields, whatever an earlier run or another caller left there.
TEST (Command, ARunTakesItsRequestsEditIntoTheWorkFields)
{
    std::vector<std::array<int, 5>> seen;
    Command cmd ("Edit", 8, { request, request }, {}, [&seen] (Command& c, bool afterReply) {
        // Limited to the first request so that each run adds one entry, taken before the message
        // is built.
        if (! afterReply && c.requestIndex == 0)
            seen.push_back ({ c.workParams[0], c.workParams[1], c.workParams[2], c.workFlag ? 1 : 0, c.workSize });
        return false;
    });
    CommandRequest first;
    // The first three bytes go to workParams[0] to [2], the fourth becomes workFlag, and the
    // argument goes to workSize. This run is therefore seen as 3, 4, 7, 1, -5.
    first.edit = std::array<uint8_t, 4> { 3, 4, 7, 1 };
    first.argument = -5;
    cmd.start (first);
    // Index 3 lies outside what an edit fills in, so only the reset at the next start can clear
    // it.
    cmd.workParams[3] = 9; // left by the run

    CommandRequest second;
    second.edit = std::array<uint8_t, 4> { 255, 2, 6, 0 };
    second.argument = 300;
    cmd.start (second);
    EXPECT_EQ (cmd.workParams[3], 0) << "the work fields are reset first";

    CommandRequest plain; // no edit: the argument alone, as before
    plain.argument = 12;
    cmd.start (plain);

    ASSERT_EQ (seen.size(), 3u);
    EXPECT_EQ (seen[0], (std::array<int, 5> { 3, 4, 7, 1, -5 }));
    EXPECT_EQ (seen[1], (std::array<int, 5> { 255, 2, 6, 0, 300 }));
    // All zeros but the argument: nothing of the second run's 255, 2, 6 is left behind for a
    // request without an edit.
    EXPECT_EQ (seen[2], (std::array<int, 5> { 0, 0, 0, 0, 12 }));
}

TEST (Command, RefusedFillFailsTheRun)
{
    Command cmd ("Named", 7, SysExMessage ({ M, 0x00, 0x6E, 0x64, 0x18, X, X, X, X }, false, true), statusReply, {});
    CommandRequest req;
    // The accented letter is the two UTF-8 bytes 0xC3 and 0xA9, both above 0x7F, the highest value
    // a SysEx data byte can have.
    req.text = juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9")).toStdString();
    EXPECT_THROW (cmd.start (req), std::runtime_error);
    EXPECT_EQ (cmd.getStatus(), CommandState::Error);
    EXPECT_NE (cmd.getLastError().find ("Named"), std::string::npos);
    // The throw also settles the run, so a caller that waits on it gets Error instead of a
    // timeout.
    EXPECT_EQ (cmd.wait (0), CommandState::Error);
}

TEST (Command, FailAndCompleteRacingFulfilOnce)
{
    // Repeated because the order of the two threads varies. Either may win, so both end states are
    // right; what counts is that the loser's attempt is ignored and wait still returns one of
    // them.
    for (int i = 0; i < 200; ++i)
    {
        Command cmd ("Race", 8, request, dataReply, {});
        cmd.start (CommandRequest());
        std::thread midi ([&] {
            bool completed = false;
            cmd.handleResponse (dataMessage, completed);
        });
        std::thread disconnect ([&] { cmd.fail(); });
        midi.join();
        disconnect.join();
        const auto state = cmd.wait (1000);
        EXPECT_TRUE (state == CommandState::Completed || state == CommandState::Error);
    }
}

TEST (Command, StatusTextsAndMoreRequests)
{
    // Five states, numbered 0 to 4; the sixth entry checks that a number past the end gives an
    // empty text.
    const std::vector<std::string> texts { "Idle", "Processing", "Completed", "Timeout", "Error", "" };
    for (int s = 0; s < (int) texts.size(); ++s)
        EXPECT_EQ (Command::getStatusText (s), texts[(size_t) s]);

    // Two requests against one reply leave a request over.
    Command trailing ("Trailing", 9, { request, request }, { dataReply }, {});
    EXPECT_TRUE (trailing.hasMoreRequests());
    Command backToBack ("BackToBack", 10, { request }, { dataReply, dataReply }, {});
    // When not stepwise, open replies count as well: one request with two replies has more to come
    // at replyIndex 0 and nothing at 2.
    backToBack.stepwise = false;
    EXPECT_TRUE (backToBack.hasMoreRequests());
    backToBack.replyIndex = 2;
    EXPECT_FALSE (backToBack.hasMoreRequests());
}

TEST (Command, CopiesTakeTheDefinitionNotTheRun)
{
    Command original ("Patch Load", 46, request, dataReply, {});
    original.fallbackReplyIndex = 0;
    original.request.params[0] = 9;
    original.start (CommandRequest());
    original.workText = "busy";
    original.workSize = 12;
    original.workFlag = true;
    original.workData.append ("x", 1);
    original.callerNumber = 3;
    original.callerFlag = true;
    original.addError ("old");

    Command copy (original);
    EXPECT_EQ (copy.name, "Patch Load");
    EXPECT_EQ (copy.id, 46u);
    EXPECT_EQ (copy.fallbackReplyIndex, 0);
    EXPECT_EQ (copy.request.params[0], 9);
    // The copied request points to the same outcome, yet the copy's own wait, checked below, is
    // separate from it.
    EXPECT_EQ (copy.request.outcome, original.request.outcome);
    EXPECT_EQ (copy.getStatus(), CommandState::Processing);
    EXPECT_TRUE (copy.workText.empty());
    EXPECT_EQ (copy.workSize, 0);
    EXPECT_FALSE (copy.workFlag);
    EXPECT_EQ (copy.workData.getSize(), 0u);
    EXPECT_EQ (copy.callerNumber, 0);
    EXPECT_FALSE (copy.callerFlag);
    EXPECT_EQ (copy.getLastError(), "-");
    EXPECT_EQ (copy.wait (10), CommandState::Timeout) << "a copy does not share the original's completion";

    Command assigned ("Other", 1, request, {});
    assigned.workText = "mine";
    assigned.callerNumber = 5;
    // Unlike copy construction, which starts with empty work and caller fields, assignment leaves
    // the target's own values in them.
    assigned = original;
    EXPECT_EQ (assigned.name, "Patch Load");
    EXPECT_EQ (assigned.workText, "mine");
    EXPECT_EQ (assigned.callerNumber, 5);
}

TEST (CommandOutcome, IsFulfilledExactlyOnce)
{
    CommandRequest req;
    // A copied request shares its outcome through the pointer, so settling either copy settles
    // both. A newly made request gets an outcome of its own.
    auto copy = req;
    EXPECT_EQ (copy.outcome, req.outcome);
    EXPECT_TRUE (req.outcome->fulfil (CommandState::Completed));
    EXPECT_FALSE (copy.outcome->fulfil (CommandState::Error));
    EXPECT_EQ (req.outcome->getFuture().get(), CommandState::Completed);
    EXPECT_NE (CommandRequest().outcome, req.outcome);
}
