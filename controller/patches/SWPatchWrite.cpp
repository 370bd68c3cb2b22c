#include "controller/core/SW.h"
#include "controller/patches/PatchCommandIds.h"

#include "protocol/codec/BasicRespondence.h"
#include "protocol/codec/SevenBitPacking.h"
#include "protocol/support/Constants.h"
#include "protocol/support/DebugLog.h"

#include <stdexcept>

using namespace PatchCommandIds;

// "Patch Write" (Disable Audio, one patch-data message per patch, Enable Audio) and "Patch Import
// Clipboard" (Disable UI, the patch data, Enable UI), each step answered by a status.
//
// A run never sends stale data: the command's own request is reset when its first status
// arrives and whenever no patch follows. A bad status, or a patch that cannot be sent, is noted
// in workDone and the run jumps to its closing request, so the device's audio and controls are
// never left off; the run ends with Error when the closing status arrives.

namespace
{
constexpr uint32_t closingStep = 2;

DevicePatch* firstMarked (std::vector<DevicePatch>& patches)
{
    for (auto& patch : patches)
        if (patch.needsWrite)
            return &patch;
    return nullptr;
}

DevicePatch* numbered (std::vector<DevicePatch>& patches, int number)
{
    for (auto& patch : patches)
        if (patch.number == number)
            return &patch;
    return nullptr;
}

// The patch whose data the device just refused gets its write mark back: its edits are not lost.
void remarkRefused (Command& command, PatchBank& bank)
{
    const auto& p = command.request.payload;
    if (p.size() < 6)
        return;
    const auto part = [&p] (size_t i) { return (unsigned) (p[i] | (p[i + 1] << 7)); };
    const auto number = (int) bank.getSlot (part (0), part (2), part (4));
    for (auto& patch : bank.patches)
        if (patch.number == number)
        {
            patch.needsWrite = true;
            return;
        }
}

void jumpToClosing (Command& command)
{
    command.request = CommandRequest();
    command.requestIndex = closingStep;
    command.replyIndex = closingStep;
}
} // namespace

bool SW::writeStepFailed (Command& command, const SysExMessage& reply)
{
    BasicRespondence status (reply);
    if (status.isOk())
        return false;
    const std::string text = "ERROR in command response : " + command.name + " - " + status.getText();
    debugLog ("%s\n", text.c_str());
    command.addError (text);
    command.workDone = 1;
    return true;
}

SW::WriteStep SW::writeStepOf (Command& command, const SysExMessage& reply, CommandState& runState)
{
    if (reply != sysExTemplates[statusTemplate])
        return WriteStep::Ignore;
    runState = command.getStatus();
    if (command.replyIndex == 1 && runState == CommandState::Processing)
    {
        command.request = CommandRequest();
        command.workDone = 0;
    }

    const bool failed = writeStepFailed (command, reply) || command.workDone != 0;
    if (runState == CommandState::Completed)
    {
        if (! failed)
            return WriteStep::Completed;
        command.fail();
        return WriteStep::Ignore;
    }
    if (! failed)
        return WriteStep::Next;
    if (command.replyIndex == 2)
    {
        std::lock_guard<std::recursive_mutex> guard (dataLock);
        remarkRefused (command, patchBank);
    }
    jumpToClosing (command);
    return WriteStep::Ignore;
}

void SW::patchWriteReplied (Command& command, const SysExMessage& reply)
{
    auto runState = CommandState::Idle;
    const auto step = writeStepOf (command, reply, runState);
    if (step == WriteStep::Completed)
    {
        runOnControllerThread ([this] {
            countFxUsage (false);
            notifyAll ([] (StrumwellDeviceDelegate& d) { d.patchListChanged(); });
        });
        return;
    }
    if (step != WriteStep::Next)
        return;

    bool sent = false;
    if (runState == CommandState::Processing && (command.replyIndex == 1 || command.callerFlag))
    {
        std::lock_guard<std::recursive_mutex> guard (dataLock);
        DevicePatch* chosen = nullptr;
        if (! command.callerFlag)
        {
            for (auto& patch : patchBank.patches)
                if (patch.number == command.workSize && patch.needsWrite)
                {
                    chosen = &patch;
                    break;
                }
        }
        else
        {
            // Walks the numbers upward from where the last run of this loop stopped.
            for (int32_t n = command.callerNumber;; ++n)
            {
                DevicePatch* atNumber = nullptr;
                for (auto& patch : patchBank.patches)
                    if (patch.number == n)
                    {
                        atNumber = &patch;
                        break;
                    }
                if (atNumber == nullptr)
                    break;
                command.callerNumber = n + 1;
                if (atNumber->needsWrite)
                {
                    chosen = atNumber;
                    break;
                }
            }
            if (patchBank.patches.empty())
                command.callerNumber += 1;
        }

        if (chosen != nullptr)
        {
            if (command.requestIndex == 2 && command.callerFlag)
            {
                // A patch has just gone: its data request goes out again for this one.
                command.replyIndex -= 1;
                command.requestIndex = 1;
            }
            try
            {
                appendPatchWritePayload (command, *chosen);
                sent = true;
            }
            catch (const std::exception& e)
            {
                debugLog ("%s\n", e.what());
                command.addError (e.what());
                command.workDone = 1;
            }
        }
    }
    if (! sent)
        jumpToClosing (command);
}

void SW::importClipboardReplied (Command& command, const SysExMessage& reply)
{
    auto runState = CommandState::Idle;
    const auto step = writeStepOf (command, reply, runState);
    if (step == WriteStep::Completed)
    {
        countFxUsage (false);
        call ([] (StrumwellDeviceDelegate*& d) { d->patchListChanged(); });
        return;
    }
    if (step != WriteStep::Next)
        return;
    if (command.replyIndex != 1)
        return; // the patch data was taken: Enable UI follows

    bool sent = false;
    {
        // The patch asked for, by number, whatever other patches carry a write mark (a refused
        // write keeps its own); without a number, the first marked one.
        std::lock_guard<std::recursive_mutex> guard (dataLock);
        auto* patch = command.workSize >= 0 ? numbered (patchBank.patches, command.workSize)
                                            : firstMarked (patchBank.patches);
        if (patch != nullptr)
        {
            try
            {
                appendPatchWritePayload (command, *patch);
                sent = true;
            }
            catch (const std::exception& e)
            {
                debugLog ("%s\n", e.what());
                command.addError (e.what());
                command.workDone = 1;
            }
        }
    }
    if (! sent)
        jumpToClosing (command);
}

void SW::appendPatchWritePayload (Command& command, DevicePatch& patch)
{
    std::lock_guard<std::recursive_mutex> guard (dataLock);
    command.request = CommandRequest();

    int bank = 0, column = 0;
    unsigned row = 0;
    const auto length = patchBank.patchDataLength;
    if (! patchBank.getLocation ((unsigned) patch.number, &bank, &row, &column))
        throw std::runtime_error ("ERROR: patch " + std::to_string (patch.number) + " has no place in the patch memory");
    if (patch.rawBlock == nullptr || patch.rawBlock->getSize() == 0 || length == 0)
        throw std::runtime_error ("ERROR: patch " + std::to_string (patch.number) + " has no block to write");
    if (patch.rawBlock->getSize() > length)
        throw std::runtime_error ("ERROR: patch " + std::to_string (patch.number) + " is longer ("
                                  + std::to_string (patch.rawBlock->getSize()) + " bytes) than the device takes ("
                                  + std::to_string (length) + ")");

    patch.needsWrite = false;
    auto& payload = command.request.payload;
    appendUint16L7 (payload, bank);
    appendUint16L7 (payload, (int) row);
    appendUint16L7 (payload, column);
    appendUint16L7 (payload, length);
    int crc = 0;
    const auto packed = packPayload (*patch.rawBlock, length, crc);
    const auto* bytes = static_cast<const uint8_t*> (packed.getData());
    payload.insert (payload.end(), bytes, bytes + packed.getSize());
    appendUint32L7 (payload, (uint32_t) crc);
}
