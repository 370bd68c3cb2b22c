#include "controller/core/SW.h"
#include "controller/editing/EditingCommandIds.h"
#include "controller/patches/GlobalDataReply.h"
#include "controller/patches/PatchCommandIds.h"

#include "protocol/patch/BitFields.h"
#include "protocol/support/DebugLog.h"

using namespace PatchCommandIds;

// The parameter-change messages: 00, target, parameter, then the value in five 7-bit groups,
// lowest first, on 64 03 or (patch generation above 0) 64 20.

namespace
{
void putChange (CommandRequest& request, uint8_t target, uint8_t parameter, uint32_t value)
{
    auto& bytes = request.params;
    bytes[0] = 0;
    bytes[1] = (uint8_t) (target & 0x7F);
    bytes[2] = (uint8_t) (parameter & 0x7F);
    for (int g = 0; g < 5; ++g)
        bytes[(size_t) (3 + g)] = (uint8_t) ((value >> (7 * g)) & (g == 4 ? 0x0F : 0x7F));
}

constexpr int64_t keyOf (int a, int b, int c)
{
    return ((int64_t) (a & 0xFF) << 16) | ((int64_t) (b & 0xFF) << 8) | (int64_t) (c & 0xFF);
}

// Patch-level setting types and the word of the patch that holds each.
int patchWordOf (int type)
{
    switch (type)
    {
        case 0: return 7;
        case 57: return 20;
        case 58: return 21;
        case 59: return 22;
        case 60: return 23;
        case 61: return 24;
        default: return -1;
    }
}
} // namespace

bool SW::hasSecondParamForm() const
{
    return highestSetBit (getPatchSupport().generationBits) != 0;
}

uint8_t SW::patchPseudoUnit() const
{
    return isEmbedded() ? 100 : 10;
}

uint8_t SW::nameTarget() const
{
    return isEmbedded() ? 95 : 9;
}

bool SW::effectParamChange (unsigned value, uint8_t parameter, uint8_t target, bool notify)
{
    CommandRequest request;
    request.id = hasSecondParamForm() ? paramChange2 : paramChange;
    putChange (request, target, parameter, value);
    try
    {
        execute (request);
    }
    catch (const std::exception&)
    {
        return false; // the text is in the error list
    }
    if (notify)
        runOnControllerThread ([this] {
            requestDisplayParams (255, false, 0);
            call ([] (StrumwellDeviceDelegate*& d) { d->editingPatchChanged(); });
        });
    return true;
}

void SW::sendPatchParam (uint8_t target, uint8_t parameter, unsigned value, bool enqueueOnly, bool scroll)
{
    const bool second = hasSecondParamForm();
    CommandRequest request;
    request.id = scroll ? (second ? paramScroll2 : paramScroll) : (second ? EditingCommandIds::paramFsw2 : EditingCommandIds::paramFsw);
    putChange (request, target, parameter, value);
    try
    {
        if (enqueueOnly)
        {
            // Two settings changed quickly both arrive; a burst of one setting sends its latest.
            request.targetKey = keyOf (target, parameter, 0);
            request.noCoalesce = ! isEmbedded();
            enqueue (request);
        }
        else
        {
            execute (request);
        }
    }
    catch (const std::exception&)
    {
        // The text is in the error list.
    }
}

void SW::enqueueParamEdit (uint8_t unit, uint8_t module, uint8_t paramIx, int value, int64_t commandId,
                           bool enqueueOnly, bool noCoalesce)
{
    CommandRequest request;
    request.id = commandId;
    request.argument = value;
    request.edit = std::array<uint8_t, 4> { unit, module, paramIx, (uint8_t) (unit != 255 ? 1 : 0) };
    // Only a unit's knob is a continuous value: a queued turn of it gives way to a newer one of
    // the same knob and window move, so a burst sends its latest value and other knobs and window
    // moves all go out. Effect choices and on/off switches carry no key: each one goes out.
    const bool knob = (commandId == paramEdit || commandId == paramEdit2) && paramIx >= 2 && module < 90
                      && module != patchPseudoUnit();
    if (knob)
        request.targetKey = keyOf (unit, module, paramIx);
    request.noCoalesce = noCoalesce;
    try
    {
        if (enqueueOnly)
            enqueue (request);
        else
            execute (request);
    }
    catch (const std::exception&)
    {
        // The text is in the error list.
    }
    debugLog ("Enqueued cmd: unit %d, module %d, paramIx %d, value: %d\n", unit, module, paramIx, value);
}

void SW::patchChange (uint8_t type, int value)
{
    const int word = patchWordOf (type);
    {
        std::lock_guard<std::recursive_mutex> guard (dataLock);
        auto* patch = getEditingPatch();
        if (patch == nullptr)
            return;
        if (word < 0 || patch->patchWords[(size_t) word] == (uint32_t) value)
        {
            debugLog ("Invalid PatchChange type - %d\n", type);
            return;
        }
        patch->patchWords[(size_t) word] = (uint32_t) value;
    }
    sendPatchParam (patchPseudoUnit(), type, (unsigned) value, true, true);
}

void SW::SetGlobalParam (uint8_t type, unsigned value)
{
    if (type == 2)
    {
        {
            std::lock_guard<std::recursive_mutex> guard (dataLock);
            if (deviceData.tempo == (uint16_t) value)
                return;
            deviceData.tempo = (uint16_t) value;
        }
        sendPatchParam (patchPseudoUnit(), 2, value, true, true);
        notifyAll ([] (StrumwellDeviceDelegate& d) { d.deviceEvent (4); });
        return;
    }
    {
        std::lock_guard<std::recursive_mutex> guard (dataLock);
        GlobalDataReply::storeSetting (deviceData, type, value); // unknown types: sent only
    }
    sendPatchParam (patchPseudoUnit(), type, value, true, true);
}
