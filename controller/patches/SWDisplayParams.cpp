/*
 * Takes in the display texts the device returns: names and value texts go to the display table,
 * while unit states update the looper state or the editing patch. Both locks are held while a
 * reply is applied, and delegates are told afterwards, once per reply. An on/off state also goes
 * through a helper that keeps the unedited copy in step, so that merely displaying a patch does
 * not make it look edited.
 */
#include "controller/core/SW.h"
#include "controller/patches/DisplayParamReply.h"
#include "controller/patches/SettledFlagGuard.h"

#include "protocol/support/DebugLog.h"

void SW::displayParamsReceived (Command& command, const SysExMessage& reply)
{
    const auto records = DisplayParamReply::read (reply);
    DevicePatch* announce = nullptr;
    {
        // The editing lock too: an on/off state read here may change the unedited copy.
        std::lock_guard<std::mutex> editing (editingLock);
        // Taken after the editing lock, in the order the other patch operations use; the reverse
        // order could deadlock with them.
        std::lock_guard<std::recursive_mutex> guard (dataLock);
        auto* patch = const_cast<DevicePatch*> (editingPatchLocked());
        for (const auto& record : records)
        {
            // The table grows to the highest slot seen and keeps existing entries; a slot is one
            // byte, so it never exceeds 256.
            if (displayTable.size() <= record.slot)
                displayTable.resize ((size_t) record.slot + 1);
            auto& slot = displayTable[record.slot];
            const auto code = DisplayParamReply::textCodeOf (record.textBytes);

            // Knobs start at parameter 2, which is index 0. An empty text leaves the knob as it
            // was.
            if (record.param >= 2 && ! record.text.empty())
            {
                const size_t index = record.param - 2u;
                if (slot.knobs.size() <= index)
                    slot.knobs.resize (index + 1);
                auto& knob = slot.knobs[index];
                // Flag bit 0 tells a name from a value text. With flags 0x0B the text is a name,
                // and bits 1 to 3 set knob flags 1, 2 and 3 to 1, 0 and 1.
                if ((record.flags & 1) == 0)
                {
                    knob.valueText = record.text;
                    knob.displayValue = code.code;
                    knob.flags[0] = code.number;
                    knob.flags[1] = code.code != 0 ? 1 : 0;
                }
                else
                {
                    knob.name = record.text;
                    for (int bit = 1; bit <= 3; ++bit)
                        knob.flags[(size_t) bit] = (uint8_t) ((record.flags >> bit) & 1);
                }
            }
            else if (record.param == 0 && record.flags == 0 && patch != nullptr)
            {
                // A set bit in this patch word makes the slot's text a looper state; otherwise the
                // text is an on/off number.
                if (patch->isUnitBitSet (record.slot, patch->patchWords[5]))
                {
                    slot.looperState = DisplayParamReply::looperStateOf (record.text, slot.looperState);
                    debugLog ("Looper: unit %d, text: %s\n", record.slot, record.text.c_str());
                }
                else if (! record.text.empty() && record.slot < patch->slotCount)
                {
                    const auto unit = unitIndexOfSlot (record.slot);
                    if (unit < patch->unitParams.size())
                    {
                        SettledFlagGuard settling (editingPatchSettled);
                        // An effect id of 1 marks a slot whose state is kept in the unit's
                        // second-slot field.
                        const bool secondSlot = record.slot < patch->slotEffectIds.size()
                                                && patch->slotEffectIds[record.slot] == 1;
                        displayedOnOff (*patch, unit, secondSlot, DisplayParamReply::onOffValueOf (record.text) != 0);
                    }
                }
            }
            // callerFlag is set for single-unit requests only, so a refresh of all units announces
            // nothing.
            if (patch != nullptr && command.callerFlag)
                announce = patch;
        }
    }
    // Called with both locks released: the editing lock is not recursive, so a delegate calling
    // storeUneditedPatch under it would deadlock.
    if (announce != nullptr)
        notifyAll ([announce] (StrumwellDeviceDelegate& d) { d.effectDisplayChanged (announce); });
}

// The caller holds both locks and has checked that unit is within unitParams.
void SW::displayedOnOff (DevicePatch& patch, uint8_t unit, bool secondSlot, bool on)
{
    auto& field = secondSlot ? patch.unitParams[unit].secondSlotActive : patch.unitParams[unit].active;
    // The display shows the patch as the device holds it: a state the user has not changed is
    // part of the patch as loaded, in its unedited copy too, and never counts as an edit. One the
    // user changed keeps counting against the copy. The copy is the same patch with the same chain.
    auto& copy = uneditedCopy;
    if (copy.slotCount != 0 && copy.number == patch.number && copy.slotEffectIds == patch.slotEffectIds
        && unit < copy.unitParams.size() && copy.unitParams.size() == patch.unitParams.size())
    {
        auto& copied = secondSlot ? copy.unitParams[unit].secondSlotActive : copy.unitParams[unit].active;
        // Compared before the field is overwritten. With both on and the display off, both turn
        // off and no edit shows; if the user had already turned the field off, the copy stays on
        // and the edit still counts.
        if (copied == field)
            copied = on;
    }
    field = on;
}
