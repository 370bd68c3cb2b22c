/*
 * Runs commands whose reply must report success, and switches the HW UI of an embedded device with
 * them. executeChecked turns a missing or failed reply into an error, while disableHwUi drops that
 * error, so its callers never learn whether the switch worked.
 */
#include "controller/core/SW.h"

#include "protocol/codec/BasicRespondence.h"
#include "protocol/support/DebugLog.h"

namespace
{
constexpr int64_t disableUiId = 0x640E;
constexpr int64_t enableUiId = 0x640F;
} // namespace

std::shared_ptr<const Command> SW::executeChecked (CommandRequest request)
{
    auto result = execute (request); // throws unless the command completed
    std::string text;
    // replyIndex counts from 1: 1 reads replies[0], while 0 or a number past the list means there
    // is no reply to judge.
    if (result->replyIndex > 0 && result->replyIndex <= result->replies.size())
    {
        BasicRespondence status (result->replies[result->replyIndex - 1]);
        if (status.isOk())
            return result;
        text = "ERROR in command response : " + result->name + " - " + status.getText();
    }
    else
    {
        text = "ERROR executing command, no reply received : " + result->name + " - " + result->getStatusText();
    }
    // failWith must not return, because this path has no result to give back.
    failWith (text);
}

void SW::disableHwUi (bool disable)
{
    if (! isEmbedded())
        return;
    debugLog ("%s HW UI\n", disable ? "Disabling" : "Enabling");
    CommandRequest request;
    request.id = disable ? disableUiId : enableUiId;
    try
    {
        executeChecked (request);
    }
    catch (const std::exception&)
    {
    }
}
