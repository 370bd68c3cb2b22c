#include "controller/commands/DeviceCommandTable.h"
#include "controller/core/SW.h"

#include "protocol/support/Constants.h"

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

        if (row.listener)
            commandManager->registerListener (command);
        else
            commandManager->registerCommand (command);
    }
}
