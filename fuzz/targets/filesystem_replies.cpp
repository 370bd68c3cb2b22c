// The device's answers to the file-system commands and transfers. The first byte picks a command
// ("FFS InfoRead", "FFS GetDescriptor", "FFS Space", "FFS Find", "FFS Read", "FFS Write",
// "Rewrite Effects"); the rest is a run of device messages separated by F7, offered to the command
// one after the other as the queue offers them. Whatever arrives, nothing is read outside a
// message, the collected bytes never outgrow what was received, and a run ends at most once.
#include "FuzzTarget.h"
#include "controller/commands/DeviceCommandTable.h"
#include "controller/files/FileSystemSteps.h"
#include "protocol/support/Constants.h"

#include <juce_core/juce_core.h>

#include <stdexcept>
#include <vector>

namespace
{
class Host : public FileSystemHost
{
public:
    int statusOf (const SysExMessage& reply, Command&) override
    {
        uint32_t cursor = 5;
        return (int) reply.readUint32L7 (cursor);
    }
    void infoReceived (const std::array<uint16_t, 4>&) override {}
    void descriptorReceived (const std::array<uint32_t, 3>&) override {}
    void spaceReceived (uint32_t, uint32_t) override {}
    void storageFull() override { ++storageFullCalls; }
    bool isUpgradingFirmware() const override { return true; }
    void writeProgress (float) override {}

    int storageFullCalls = 0;
};

Command buildCommand (int64_t id, Host& host)
{
    for (const auto& row : DeviceCommandTable::rows())
    {
        if (row.id != id)
            continue;
        std::vector<SysExMessage> requests, replies;
        for (int n : row.requests)
            requests.push_back (sysExTemplates.at ((size_t) n));
        for (int n : row.replies)
            replies.push_back (sysExTemplates.at ((size_t) n));
        Command command (row.name, (uint64_t) row.id, requests, replies,
                         [&host] (Command& c, bool afterReply) { return FileSystemSteps::received (host, c, afterReply); });
        command.fallbackReplyIndex = row.fallbackReplyIndex;
        if (row.noReply)
            command.noReply = true;
        return command;
    }
    throw std::logic_error ("no such command");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const int64_t ids[] = { FileSystemSteps::infoReadId, FileSystemSteps::descriptorId, FileSystemSteps::spaceId,
                                   FileSystemSteps::findId,     FileSystemSteps::readId,       FileSystemSteps::writeId,
                                   FileSystemSteps::rewriteId };
    const int64_t id = ids[data[0] % (sizeof (ids) / sizeof (ids[0]))];

    Host host;
    Command command = buildCommand (id, host);
    juce::MemoryOutputStream stream;
    CommandRequest request;
    request.id = id;
    request.argument = 3000;
    request.payload = { 1, 'F', 'U', 'Z', 'Z' };
    request.data = std::make_shared<juce::MemoryBlock> (1800, true);
    if (id == FileSystemSteps::rewriteId)
    {
        request.resetWork = false;
        command.workStream = &stream;
        command.workFlag = true;
    }

    try
    {
        command.start (request);
    }
    catch (const std::exception&)
    {
        return 0;
    }

    size_t received = 0;
    size_t at = 1;
    while (at < size && command.getStatus() == CommandState::Processing)
    {
        size_t end = at;
        while (end < size && data[end] != 0xF7)
            ++end;
        const auto message = juce::MidiMessage::createSysExMessage (data + at, (int) (end - at));
        received += end - at;
        at = end + 1;
        try
        {
            bool completed = false;
            if (command.handleResponse (message, completed) && ! completed && command.stepwise)
            {
                bool isLast = false;
                command.getNextMessage (isLast);
            }
        }
        catch (const std::exception&)
        {
            // A request that cannot be built fails the run; it never escapes.
        }
    }

    fuzzCheck (command.workData.getSize() <= received, "no more bytes collected than received");
    fuzzCheck (id != FileSystemSteps::readId || command.workDone == command.workData.getSize(),
               "the count of bytes read is the bytes collected");
    fuzzCheck ((size_t) stream.getDataSize() <= received, "no more bytes written than received");
    fuzzCheck (host.storageFullCalls <= 1, "out of space is told once per run");
    return 0;
}
