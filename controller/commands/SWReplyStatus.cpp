/*
 * Recognises the two kinds of status reply and deals with the errors they carry. Both checks
 * return true for a status of their kind, good or bad, so true does not mean success. An error is
 * logged and normally fails the command.
 */
#include "controller/core/SW.h"

#include "protocol/codec/BasicRespondence.h"
#include "protocol/codec/FsRespondence.h"
#include "protocol/support/Constants.h"
#include "protocol/support/DebugLog.h"

namespace
{
constexpr size_t genericStatusTemplate = 0;
constexpr size_t fileSystemStatusTemplate = 17;

void logFailure (const Command& command, RespondenceParser& status)
{
    const std::string text = command.name + " - " + status.getText();
    debugLog ("ERROR in command : %s\n", text.c_str());
}
} // namespace

bool SW::checkReplyStatus (const SysExMessage& reply, Command& command)
{
    if (reply != sysExTemplates[genericStatusTemplate])
        return false;
    BasicRespondence status (reply);
    if (status.isOk())
        return true;
    logFailure (command, status);
    command.fail();
    return true;
}

// statusOut is written only on an error, so the caller must initialise it. Passing it also leaves
// the command unfailed.
bool SW::checkFsReplyStatus (const SysExMessage& reply, Command& command, int* statusOut)
{
    if (reply != sysExTemplates[fileSystemStatusTemplate])
        return false;
    FsRespondence status (reply);
    if (status.isOk())
        return true;
    logFailure (command, status);
    if (statusOut != nullptr)
        *statusOut = status.getCode(); // the caller goes on to close what it opened
    else
        command.fail();
    return true;
}
