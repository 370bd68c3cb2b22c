#include "controller/commands/DeviceCommandTable.h"
#include "controller/core/SW.h"
#include "controller/patches/DisplayParamReply.h"

#include "protocol/codec/BasicRespondence.h"
#include "protocol/codec/FsRespondence.h"
#include "protocol/link/ReplyChecks.h"
#include "protocol/support/Constants.h"

#include <optional>

namespace
{
std::vector<SysExMessage> templates (const std::vector<int>& numbers)
{
    std::vector<SysExMessage> result;
    result.reserve (numbers.size());
    for (int n : numbers)
        result.push_back (sysExTemplates.at ((size_t) n));
    return result;
}

constexpr int genericStatus = 0, fileSystemStatus = 17, fileSystemData = 18, displayTexts = 43, patchData = 47;

// Replies that name what they answer are taken only from the run that asked for it; any other
// goes to the listeners as the device's own message.
Command::ReplyCheck replyCheckOf (int64_t id)
{
    switch (id)
    {
        case 0x46: // "Patch Load": the dump's bank, row and column are the ones asked for
            return ReplyChecks::echoes (sysExTemplates[patchData], 4, 4, 6);
        case 0x6402: // "FX Display Param": the texts of the slots from first to last asked for
            return ReplyChecks::recordsWithin (sysExTemplates[displayTexts], DisplayParamReply::fieldsStart,
                                               DisplayParamReply::recordLength, 5, 6);
        case 0x6011: // the file-system transfers: a data answer names the operation it answers
        case 0x6002:
        case 0x6025:
        case 0x6022:
        case 0x6029:
        case 0x6023: return ReplyChecks::echoes (sysExTemplates[fileSystemData], 5, 4, 1);
        default: return nullptr;
    }
}

template <typename Status>
std::optional<std::string> errorOf (const SysExMessage& message)
{
    Status status (message);
    if (status.isOk())
        return std::nullopt;
    return status.getText();
}
} // namespace

void SW::registerCommands()
{
    for (const auto& row : DeviceCommandTable::rows())
    {
        using H = CommandTableEntry::Handler;
        Command::Handler handler;
        switch (row.handler)
        {
            case H::None: break;
            case H::General: handler = [this] (Command& c, bool r) { return commandReceived (c, r); }; break;
            case H::FileSystem: handler = [this] (Command& c, bool r) { return filesystemCommandReceived (c, r); }; break;
            case H::Effect: handler = [this] (Command& c, bool r) { return fxCommandReceived (c, r); }; break;
            case H::Patch: handler = [this] (Command& c, bool r) { return patchCommandReceived (c, r); }; break;
            case H::Extended: handler = [this] (Command& c, bool r) { return linuxCommandReceived (c, r); }; break;
        }

        const auto requests = templates (row.requests);
        const auto replies = templates (row.replies);
        auto command = [&] {
            switch (row.kind)
            {
                case CommandTableEntry::Kind::RequestReply:
                    return Command (row.name, (uint64_t) row.id, requests.at (0), replies.at (0), handler);
                case CommandTableEntry::Kind::RequestOnly:
                    return Command (row.name, (uint64_t) row.id, requests.at (0), handler);
                case CommandTableEntry::Kind::Lists: break;
            }
            return Command (row.name, (uint64_t) row.id, requests, replies, handler);
        }();

        if (row.fallbackReplyIndex >= 0)
            command.fallbackReplyIndex = row.fallbackReplyIndex;
        if (row.noReply)
            command.noReply = true;
        if (row.stepwiseCleared)
            command.stepwise = false;
        command.replyCheck = replyCheckOf (row.id);

        if (row.listener)
            commandManager->registerListener (command);
        else
            commandManager->registerCommand (command);
    }

    // An error status is the answer of the run waiting for something else, and after a time-out
    // "Identity" (or "Patch Info" when "Identity" timed out) brings the link back in step.
    commandManager->addErrorStatusForm (sysExTemplates[genericStatus], errorOf<BasicRespondence>);
    commandManager->addErrorStatusForm (sysExTemplates[fileSystemStatus], errorOf<FsRespondence>);
    commandManager->setResyncQueries ({ *commandManager->findCommand (0x6), *commandManager->findCommand (0x44) });
}
