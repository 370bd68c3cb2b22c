/*
 * Turns replies to the extended commands into stored device data, follow-up commands and delegate
 * calls. linuxCommandReceived takes the reply that replyIndex points at and hands it by command id
 * to a handler. Handlers that store data parse the message first, write the result under dataLock
 * and notify once the lock is released. A reader that throws leaves the stored data as it was, and
 * the dispatcher turns the exception into a false return.
 */
#include "controller/core/SW.h"

#include "controller/extended/ExtendedReplyReader.h"
#include "protocol/support/DebugLog.h"

#include <stdexcept>

namespace
{
constexpr int64_t songlistRequestId = 0xF00018;
constexpr int64_t songlistSetId = 0xF00036;
constexpr int64_t irInfoRequestId = 0xF0001A;
constexpr int64_t irInfoListenerId = 0xF1001A;
constexpr int64_t advancedIrRequestId = 0xF00042;
constexpr int64_t advancedIrListenerId = 0xF10043;
constexpr int64_t preselectId = 0xF00030;
constexpr int64_t enterAsyncListenerId = 0xF00034;
constexpr int64_t exitAsyncListenerId = 0xF00035;
constexpr int64_t disableUiListenerId = 0x640E1;
constexpr int64_t enableUiListenerId = 0x640F1;
constexpr int64_t scanEffectsListenerId = 0xF00033;
constexpr int64_t rhythmLooperId = 0xF0002B;
constexpr int64_t enterTapId = 0xF00024;
constexpr int64_t exitTapId = 0xF00025;
constexpr int64_t powerdownListenerId = 0xF0002C;
constexpr int64_t fileOpenId = 0xF06020;
constexpr int64_t reconnectId = 0xF0002A;
constexpr int64_t updaterDoneListenerId = 0x2F0642F;

constexpr int64_t respondenceSendId = 0xF00032;
constexpr int64_t fxParamInfoId = 0x6404;
// Slot numbers are added to this base to get an effect id: slot 3 gives 0x1B000013.
constexpr uint32_t deviceIrBaseId = 0x1B000010;
} // namespace

bool SW::linuxCommandReceived (Command& command, bool)
{
    // Every command bound here waits for replies, so it is called only after one has matched.
    if (command.replyIndex == 0 || command.replyIndex > command.replies.size())
        return true;
    // replyIndex counts from 1: with two replies it may be 1 or 2, which select elements 0 and 1.
    // The check above has already turned away 0, which would point before the first reply, and
    // anything past the end.
    const SysExMessage& reply = command.replies[command.replyIndex - 1];

    // A broken reply can surface as an exception from any handler below; one catch here means none
    // needs its own, and the caller sees false.
    try
    {
        switch ((int64_t) command.id)
        {
            case songlistRequestId: songListReceived (reply); break;
            case songlistSetId: notifyAll ([] (StrumwellDeviceDelegate& d) { d.deviceEvent (12); }); break;
            // Both ids of a pair share a handler; the two pairs differ in the mask word count
            // given to the reader.
            case irInfoRequestId:
            case irInfoListenerId: irListReceived (reply, ExtendedReplyReader::irInfoWords); break;
            case advancedIrRequestId:
            case advancedIrListenerId: irListReceived (reply, ExtendedReplyReader::advancedIrWords); break;
            case preselectId: preselectReceived (reply); break;
            case enterAsyncListenerId: asyncModeChanged (1); break;
            case exitAsyncListenerId: asyncModeChanged (2); break;
            case disableUiListenerId: notifyAll ([] (StrumwellDeviceDelegate& d) { d.hardwareUiStateChanged (1); }); break;
            case enableUiListenerId: notifyAll ([] (StrumwellDeviceDelegate& d) { d.hardwareUiStateChanged (2); }); break;
            // This message prompts a new request instead of bringing data to store: the reply is
            // not read, and the queued command's id has no case in this switch.
            case scanEffectsListenerId:
            {
                CommandRequest request;
                request.id = fxParamInfoId;
                request.timeoutMs = 5000;
                enqueue (request);
                break;
            }
            case rhythmLooperId: rhythmLooperReceived (reply); break;
            case enterTapId: notifyAll ([] (StrumwellDeviceDelegate& d) { d.hardwareModeEvent (4); }); break;
            case exitTapId: notifyAll ([] (StrumwellDeviceDelegate& d) { d.hardwareModeEvent (5); }); break;
            case powerdownListenerId: acknowledgePowerDown(); break;
            case fileOpenId:
            {
                const auto request = ExtendedReplyReader::readFileOpen (reply);
                serveFileRequest ((int) request.value, request.name);
                break;
            }
            case reconnectId: reconnectRequested(); break;
            case updaterDoneListenerId:
                notifyAll ([] (StrumwellDeviceDelegate& d) { d.firmwareUpdateProgress (2, 1.0f); });
                break;
            default: break;
        }
    }
    catch (const std::exception& e)
    {
        debugLog ("Error processing command %s : %s\n", command.name.c_str(), e.what());
        return false;
    }
    return true;
}

void SW::songListReceived (const SysExMessage& reply)
{
    auto list = ExtendedReplyReader::readSongList (reply); // a short header changes nothing
    {
        std::lock_guard<std::recursive_mutex> guard (dataLock);
        deviceData.songListFlag = list.flag;
        deviceData.songNameLength = list.nameLength;
        // The old songs are replaced, not merged, even when the new list ended early. The error is
        // raised after the lock is gone, and linuxCommandReceived turns it into false.
        deviceData.songs = std::move (list.songs);
    }
    // The names read before a broken one stay; the reply still counts as not handled.
    if (! list.error.empty())
        throw std::runtime_error (list.error);
}

void SW::irListReceived (const SysExMessage& reply, int maskWordCount)
{
    const auto list = ExtendedReplyReader::readIrList (reply, maskWordCount);
    {
        std::lock_guard<std::recursive_mutex> guard (dataLock);
        deviceData.irInfoFlag = list.flag;
        deviceData.factoryIrCount = list.factoryCount;
        deviceData.irSlots.clear();
        // Every entry gets an irSlots element, used or not, so the list keeps the reply's order.
        // The effect name changes only when the mask marks the slot as used and deviceEffects
        // knows the id. Clearing first keeps a repeated reply from appending duplicates.
        for (const auto& entry : list.entries)
        {
            if (ExtendedReplyReader::isSlotUsed (list.maskWords, entry.slot))
                if (auto* effect = deviceEffects.findById (deviceIrBaseId + entry.slot))
                    effect->name = entry.name;
            deviceData.irSlots.push_back ({ entry.usageWord, entry.name });
        }
    }
    notifyAll ([] (StrumwellDeviceDelegate& d) { d.irListChanged(); });
}

void SW::preselectReceived (const SysExMessage& message)
{
    const auto at = ExtendedReplyReader::readPreselect (message);
    {
        std::lock_guard<std::recursive_mutex> guard (dataLock);
        patchBank.preselectedPatch = (int) patchBank.getSlot (at.bank, at.row, at.column);
    }
    notifyAll ([] (StrumwellDeviceDelegate& d) { d.deviceEvent (15); });
}

// uiState is 1 on entering and 2 on leaving, the values the plain UI listeners also give to
// hardwareUiStateChanged, but those queue no acknowledgement.
void SW::asyncModeChanged (int uiState)
{
    // The device waits for the acknowledgement whether or not anyone is told.
    CommandRequest ack;
    ack.id = respondenceSendId;
    ack.noCoalesce = true; // on and off in a row are two acknowledgements
    enqueue (ack);
    call ([uiState] (StrumwellDeviceDelegate*& d) { d->hardwareUiStateChanged (uiState); });
}

void SW::rhythmLooperReceived (const SysExMessage& message)
{
    const auto values = ExtendedReplyReader::readRhythmLooper (message);
    {
        std::lock_guard<std::recursive_mutex> guard (dataLock);
        deviceData.rhythmLooperBytes = values.bytes;
        deviceData.rhythmLooperValueA = values.valueA;
        deviceData.rhythmLooperValueB = values.valueB;
        deviceData.rhythmLooperValueC = values.valueC;
    }
    notifyAll ([] (StrumwellDeviceDelegate& d) { d.rhythmLooperInfoReceived(); });
}

void SW::reconnectRequested()
{
    // Disconnecting waits for the command queue: not on the MIDI thread.
    runOnControllerThread ([this] {
        // Checked when the task runs rather than when it is queued, as stopping may be set in
        // between.
        if (stopping)
            return;
        disconnect();
        resumeAutoConnect(); // the presence poll connects again
        setEnabled (true);   // an emulation change or ALL Initialize may have left it off
    });
}
