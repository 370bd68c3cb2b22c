/*
 * Tells status answers from data answers by template, and steers a command by setting its request
 * and reply indexes.
 */
#include "controller/files/FileSystemAnswer.h"

#include "protocol/support/Constants.h"

namespace FileSystemAnswer
{
namespace
{
constexpr size_t statusTemplate = 17;
constexpr size_t dataTemplate = 18;
} // namespace

bool isStatus (const SysExMessage& reply)
{
    return reply == sysExTemplates[statusTemplate];
}

bool isData (const SysExMessage& reply)
{
    return reply == sysExTemplates[dataTemplate];
}

uint8_t codeOf (const SysExMessage& reply)
{
    return reply.getByte (codeAt);
}

void noteFailure (Command& command, const std::string& text)
{
    // An empty work text stands for no failure so far, so a failure without a text is stored as
    // "Error".
    if (command.workText.empty())
        command.workText = text.empty() ? std::string ("Error") : text;
}

void goToClose (Command& command, uint32_t closeIndex)
{
    // Both indexes move together, so the answer to the close is counted as the close step.
    command.requestIndex = closeIndex;
    command.replyIndex = closeIndex;
    command.request.payload.assign (command.workParams.begin(), command.workParams.end());
}

void stopSending (Command& command)
{
    command.requestIndex = (uint32_t) command.requests.size();
}
} // namespace FileSystemAnswer
