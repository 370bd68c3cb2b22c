/*
 * Applies parameter changes reported by the device to the editing patch or the device settings,
 * and builds the outgoing message for an edit made in the editor. An incoming change is sorted by
 * its target: foot switch, patch pseudo-unit, name character, on/off target or a unit's slot. The
 * data is changed under dataLock, while follow-up work is only noted in locals there; delegates
 * are told and texts requested after the lock is released. Numbered events go out for origin 0
 * alone, whereas name notifications and display refreshes follow echoes too.
 */
#include "controller/core/SW.h"
#include "controller/patches/GlobalDataReply.h"
#include "controller/patches/ParamChangeMessage.h"
#include "controller/patches/SettledFlagGuard.h"

#include "protocol/support/DebugLog.h"

#include <optional>

namespace
{
// On embedded devices a change of this target carries the slot in param and the on/off state in
// value; elsewhere 90 is handled like an ordinary slot number.
constexpr uint8_t onOffTarget = 90;
// A first-generation foot switch: the patch pseudo-unit's parameters 3 to 7, one per position of
// the display window; a press (1) toggles the unit there, a release (0) changes nothing.
constexpr uint8_t firstSwitchParam = 3, lastSwitchParam = 7;

// What a change of a patch pseudo-unit parameter announces (0: nothing).
int eventCodeOf (int param)
{
    // Params missing here, such as 57 to 61, can still be stored by the caller; they end in 0, so
    // no event follows.
    switch (param)
    {
        case 0: return 2;
        case 1: return 10;
        case 2: return 4;
        case 10: case 11: case 80: return 6;
        case 15: return 5;
        case 90: case 91: case 92: return 13;
        case 93: case 94: case 95: case 96: case 97: return 14;
        default: return 0;
    }
}
} // namespace

void SW::paramChangeReceived (const SysExMessage& reply)
{
    SettledFlagGuard settling (editingPatchSettled);
    const auto change = ParamChangeMessage::read (reply);
    debugLog ("Change param received (%d): module %d, paramNum %d, value: %d\n", change.origin, change.target,
              change.param, (int) change.value);

    const bool embedded = isEmbedded();
    // These two targets never reach the slot branch at the end, so the same number can mean a slot
    // on one kind of device and the pseudo-unit on the other.
    const uint8_t pseudoUnit = embedded ? 100 : 10;
    const uint8_t nameTarget = embedded ? 95 : 9;
    int code = 0;
    std::optional<uint8_t> refreshSlot; // display texts to ask for once the lock is released
    bool nameChanged = false;

    // Tested before the plain pseudo-unit case, whose target it shares; otherwise params 3 to 7
    // would be offered to storeSetting as settings.
    const bool footSwitch = ! embedded && change.target == pseudoUnit && change.param >= firstSwitchParam
                            && change.param <= lastSwitchParam && ! hasSecondParamForm();
    if (footSwitch)
    {
        // The device's echo (or its own press) says the unit's state changed: it is followed.
        std::lock_guard<std::recursive_mutex> guard (dataLock);
        auto* patch = const_cast<DevicePatch*> (editingPatchLocked());
        if (patch == nullptr)
            return;
        // patchWords[8] is the first slot of the display window, updated by param 1 of the
        // pseudo-unit. With 2 there, param 5 gives 2 + (5 - 3) = slot 4.
        const auto slot = (uint8_t) (patch->patchWords[8] + (uint32_t) (change.param - firstSwitchParam));
        const auto unit = unitIndexOfSlot (slot);
        if (change.value == 1 && unit < patch->unitParams.size())
        {
            auto& entry = patch->unitParams[unit];
            // A unit has two on/off states; effect id 1 at a slot means that the slot drives the
            // second one.
            const bool secondSlot = slot < patch->slotEffectIds.size() && patch->slotEffectIds[slot] == 1;
            auto& on = secondSlot ? entry.secondSlotActive : entry.active;
            on = ! on;
            refreshSlot = slot;
            code = 16;
        }
    }
    else if (change.target == pseudoUnit)
    {
        // The result can be ignored: an unhandled param leaves code at 0, which already suppresses
        // the event.
        pseudoUnitParamChanged (change.origin, change.param, change.value, code);
    }
    else
    {
        std::lock_guard<std::recursive_mutex> guard (dataLock);
        auto* patch = const_cast<DevicePatch*> (editingPatchLocked());
        if (patch == nullptr)
            return; // nothing to change, nothing to announce

        if (embedded && change.target == onOffTarget)
        {
            const auto unit = unitIndexOfSlot (change.param);
            if (unit < patch->unitParams.size())
            {
                auto& entry = patch->unitParams[unit];
                // The slot returned for false drives the first state, another slot of the same
                // unit the second. If the unit covers slots 3 and 4 and 3 is returned, param 4
                // sets secondSlotActive.
                if (slotOfUnit (unit, false) == change.param)
                    entry.active = change.value != 0;
                else
                    entry.secondSlotActive = change.value != 0;
                refreshSlot = slotOfUnit (unit, false); // its texts announce it: the tile shows the new state
            }
        }
        else if (change.target == nameTarget)
        {
            const auto character = (char) (change.value & 0xFF);
            if (change.param < patch->name.size())
                patch->name[change.param] = character;
            else
                patch->name.push_back (character);
            nameChanged = true;
            code = 8;
        }
        else
        {
            const auto unit = unitIndexOfSlot (change.target);
            const bool unitThere = unit < patch->unitParams.size();
            if (change.param >= 2)
            {
                // Effect values start at param 2, so param 7 is params[5]. The branch condition
                // keeps the subtraction from wrapping.
                const size_t index = change.param - 2u;
                if (unitThere && index < patch->unitParams[unit].params.size())
                {
                    // Values of another origin, such as an echoed edit, are not stored, but the
                    // slot's texts are still asked for.
                    if (change.origin == 0)
                        patch->unitParams[unit].params[index] = (int) change.value;
                    refreshSlot = change.target;
                }
                else
                {
                    debugLog ("Warning: PrmChange received for invalid index (mod: %d, param: %d)!\n", change.target,
                              (int) index);
                }
                code = 1;
            }
            else if (change.param == 0)
            {
                if (! unitThere)
                {
                    debugLog ("Warning: PrmChange received for invalid index (mod: %d, param: %d)!\n", change.target, -2);
                    code = 1;
                }
                else if (patch->isUnitBitSet (change.target, patch->patchWords[6]))
                {
                    patch->unitParams[unit].active = ! patch->unitParams[unit].active;
                }
                else
                {
                    auto& entry = patch->unitParams[unit];
                    const bool secondSlot = change.target < patch->slotEffectIds.size()
                                            && patch->slotEffectIds[change.target] == 1;
                    (secondSlot ? entry.secondSlotActive : entry.active) = change.value != 0;
                    refreshSlot = change.target;
                    code = 16;
                }
            }
        }
    }

    if (nameChanged)
        notifyAll ([] (StrumwellDeviceDelegate& d) { d.patchListChanged(); });
    if (refreshSlot.has_value())
        requestDisplayParams (*refreshSlot, true, 0);
    if (code != 0 && change.origin == 0)
        announceEvent (code, change.target);
}

// Params 0, 1 and 57 to 61 go to the patch; the other accepted ones, 80 apart, go to deviceData. A
// missing patch is no failure: the value is dropped, yet the result is true and code is still set.
// False always comes with code 0.
bool SW::pseudoUnitParamChanged (int origin, int param, uint32_t value, int& code)
{
    code = 0;
    if (param == 2 && origin == 1)
        return false; // the device's echo of a tempo the editor set: nothing at all

    bool handled = true;
    bool settingsEvent = false;
    {
        std::lock_guard<std::recursive_mutex> guard (dataLock);
        auto* patch = const_cast<DevicePatch*> (editingPatchLocked());
        if (param == 0)
        {
            if (patch != nullptr)
                patch->patchWords[7] = value;
        }
        else if (param == 1)
        {
            // The words hold five consecutive slots, each kept to one byte: value 3 gives 3 to 7,
            // and 254 gives 254, 255, 0, 1, 2.
            if (patch != nullptr)
                for (int k = 0; k < 5; ++k)
                    patch->patchWords[(size_t) (8 + k)] = (value + (uint32_t) k) & 0xFF;
        }
        else if (param >= 57 && param <= 61)
        {
            // Param 59 lands in word 20 + 59 - 57 = 22.
            if (patch != nullptr)
                patch->patchWords[(size_t) (20 + param - 57)] = value;
        }
        else if (param == 80)
        {
            // announced only
        }
        else if (param <= 97 && GlobalDataReply::storeSetting (deviceData, param, value))
        {
            // Param 15 lies inside the range but is told through event code 5 instead.
            settingsEvent = (param >= 12 && param <= 19 && param != 15);
        }
        else
        {
            handled = false;
        }
    }

    if (! handled)
    {
        debugLog ("Warning: PrmChange::Other case not handled!\n");
        return false;
    }
    if (settingsEvent)
        notifyAll ([] (StrumwellDeviceDelegate& d) { d.hardwareModeEvent (0); });
    code = eventCodeOf (param);
    return true;
}

void SW::announceEvent (int code, int target)
{
    runOnControllerThread ([this, code, target] {
        // Only code 1 uses the target; its texts are requested before the delegates hear of the
        // event.
        if (code == 1)
            requestDisplayParams ((uint8_t) target, false, 0);
        notifyAll ([code] (StrumwellDeviceDelegate& d) { d.deviceEvent (code); });
    });
}

// Builds the message for the current requestIndex. With workFlag set, request 0 moves the window
// to the slot in workParams[0] and a later one carries the edit itself: target, param, and
// workSize as the value.
bool SW::paramEditRequest (Command& command)
{
    uint8_t target = command.workParams[1];
    uint8_t param = command.workParams[2];
    uint32_t value = (uint32_t) command.workSize;

    if (! command.workFlag)
    {
        command.requestIndex = 1; // the window message is not needed
    }
    else if (command.requestIndex == 0)
    {
        // First move the device's display window to the edited slot.
        target = isEmbedded() ? 100 : 10;
        param = 1;
        value = command.workParams[0];
    }

    command.request = CommandRequest(); // nothing of an earlier run goes out
    auto& bytes = command.request.params;
    bytes[0] = 0;
    bytes[1] = (uint8_t) (target & 0x7F);
    bytes[2] = (uint8_t) (param & 0x7F);
    // The value is split into 7-bit groups, lowest first. Four groups take 28 bits, so the fifth
    // keeps the remaining 4. For 300 the bytes are 44, 2, 0, 0, 0.
    for (int g = 0; g < 5; ++g)
        bytes[(size_t) (3 + g)] = (uint8_t) ((value >> (7 * g)) & (g == 4 ? 0x0F : 0x7F));
    return true;
}
