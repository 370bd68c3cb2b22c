/*
 * Handles replies about identity, capabilities, emulation, tuner and versions, chosen by command
 * id. Identity and version fields are read into locals and then stored under dataLock, while
 * capability replies are decoded in place under it. The emulation handlers depend on each other:
 * the check reapplies the model id that the last model reply left behind.
 */
#include "controller/commands/CapabilityReply.h"
#include "controller/core/SW.h"

#include "protocol/effects/DeviceEffectGeneration.h"
#include "protocol/patch/BitFields.h"
#include "protocol/support/DebugLog.h"

namespace
{
constexpr int64_t identityId = 0x6;
constexpr int64_t supportVdlId = 0x55;
constexpr int64_t supportPatchId = 0x48;
constexpr int64_t emulationModelId = 0x58;
constexpr int64_t emulationCheckId = 0x585;
constexpr int64_t tunerLowId = 0x6200;
constexpr int64_t tunerHighId = 0x6300;
constexpr int64_t tunerEnteredId = 0x640BA;
constexpr int64_t tunerLeftId = 0x640CA;
constexpr int64_t respondenceId = 0x0;
constexpr int64_t versionRequestId = 0xF00006;
} // namespace

// With replyIndex 0 there is no reply to read and the call counts as handled. No exception is
// caught here: one thrown by a reader passes to the caller.
bool SW::commandReceived (Command& command, bool)
{
    if (command.replyIndex == 0 || command.replyIndex > command.replies.size())
        return true;
    const SysExMessage& reply = command.replies[command.replyIndex - 1];

    switch ((int64_t) command.id)
    {
        case identityId: identityReceived (reply); break;
        case supportVdlId: effectSupportReceived (reply); break;
        case supportPatchId: patchSupportReceived (reply); break;
        case emulationModelId: emulationModelReceived (reply); break;
        case emulationCheckId: emulationCheckReceived (reply); break;
        // The low byte is stored silently and the high byte brings the notification, so a pair
        // that arrives low first is complete when delegates are told.
        case tunerLowId: deviceData.tuner.lowByte.exchange (reply.getByte (reply.getPlaceholderIndex (0))); break;
        case tunerHighId:
            deviceData.tuner.highByte.exchange (reply.getByte (reply.getPlaceholderIndex (0)));
            notifyAll ([] (StrumwellDeviceDelegate& d) { d.hardwareModeEvent (0); });
            break;
        case tunerEnteredId: notifyAll ([] (StrumwellDeviceDelegate& d) { d.hardwareModeEvent (2); }); break;
        case tunerLeftId: notifyAll ([] (StrumwellDeviceDelegate& d) { d.hardwareModeEvent (3); }); break;
        case respondenceId: respondenceReceived (reply); break;
        case versionRequestId: versionsReceived (reply); break;
        default: break;
    }
    return true;
}

void SW::identityReceived (const SysExMessage& reply)
{
    // Read whole before anything is stored: a short reply changes nothing.
    uint32_t cursor = reply.getPlaceholderIndex (0);
    const uint32_t id = reply.readUint32BE (cursor);
    // The read before this one moved the cursor, so this takes the four characters right behind
    // the 4-byte id; swapping the two would misread both.
    const std::string firmware = reply.readString (cursor, 4);
    {
        std::lock_guard<std::recursive_mutex> guard (dataLock);
        deviceId = id;
        firmwareVersion = firmware;
    }
    debugLog ("Firmware version: %s | Device ID: %08X\n", firmware.c_str(), (unsigned) id);
    notifyAll ([] (StrumwellDeviceDelegate& d) { d.deviceInfoReceived(); });
}

void SW::effectSupportReceived (const SysExMessage& reply)
{
    int generation = 0;
    {
        std::lock_guard<std::recursive_mutex> guard (dataLock);
        CapabilityReply::readEffectSupport (reply, deviceData.effectSupport);
        generation = highestSetBit (deviceData.effectSupport.generationBits);
    }
    // The flag is raised after the generation is set, so code that tests generationSet first finds
    // the new value in place.
    DeviceEffectGeneration::set (generation);
    generationSet = true;
}

void SW::patchSupportReceived (const SysExMessage& reply)
{
    std::lock_guard<std::recursive_mutex> guard (dataLock);
    CapabilityReply::readPatchSupport (reply, deviceData.patchSupport);
}

void SW::emulationModelReceived (const SysExMessage& reply)
{
    uint32_t cursor = reply.getPlaceholderIndex (1);
    // The second placeholder holds the model; emulationCheckReceived later uses the value kept
    // here.
    emulatedModelId = (int32_t) reply.readUint32BE (cursor);
    debugLog ("Emulated model is 0x%X\n", (unsigned) emulatedModelId.load());
}

void SW::emulationCheckReceived (const SysExMessage& reply)
{
    if (reply.getByte (reply.getPlaceholderIndex (0)) == 1)
        changeEmulation (emulatedModelId.load(), false); // out of order: apply the current model again
    else
        debugLog ("Current emulation is correctly set\n");
}

void SW::versionsReceived (const SysExMessage& reply)
{
    // Three 4-character fields follow each other from the payload start: system at offset 0,
    // preset at 4, panel at 8. firmwareVersion is shared with identityReceived, so the later reply
    // wins.
    uint32_t cursor = reply.getPayloadStart();
    const std::string system = reply.readString (cursor, 4);
    const std::string preset = reply.readString (cursor, 4);
    const std::string panel = reply.readString (cursor, 4);
    {
        std::lock_guard<std::recursive_mutex> guard (dataLock);
        firmwareVersion = system;
        presetVersion = preset;
        panelVersion = panel;
    }
    debugLog ("System version: %s | Preset version: %s | Panel version: %s\n", system.c_str(), preset.c_str(),
              panel.c_str());
    notifyAll ([] (StrumwellDeviceDelegate& d) { d.deviceInfoReceived(); });
}

void SW::respondenceReceived (const SysExMessage& reply)
{
    // With no completion pending the byte is dropped; otherwise it is handed to the event as the
    // result.
    if (auto event = currentCompletion())
        event->signal (reply.getByte (reply.getPlaceholderIndex (0)));
}
