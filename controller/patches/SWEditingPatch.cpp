#include "controller/core/SW.h"
#include "controller/patches/PatchCommandIds.h"

#include "protocol/support/DebugLog.h"

#include <algorithm>
#include <chrono>
#include <thread>

using namespace PatchCommandIds;

namespace
{
constexpr int allUnits = 255;
constexpr int highestSlot = 127; // slot numbers travel as 7-bit bytes
} // namespace

void SW::requestDisplayParams (uint8_t unit, bool async, int delayMs)
{
    if (getState() != DeviceState::Connected)
        return;
    if (async)
    {
        runOnControllerThread ([this, unit, delayMs] { requestDisplayParams (unit, false, delayMs); });
        return;
    }
    if (delayMs > 0)
        std::this_thread::sleep_for (std::chrono::milliseconds (delayMs));
    std::lock_guard<std::mutex> serialised (displayParamLock);
    // The link may have gone meanwhile: a reconnect under way is not sent the old patch's reads.
    if (getState() != DeviceState::Connected)
        return;
    requestDisplayParamsNow (unit);
}

void SW::requestDisplayParamsNow (uint8_t unit)
{
    int count = 0;
    int first = 0, last = 0;
    {
        std::lock_guard<std::recursive_mutex> guard (dataLock);
        const auto* patch = editingPatchLocked();
        count = patch != nullptr ? (int) std::min<uint32_t> (patch->slotCount, highestSlot + 1) : getMaxUnits();
        if (unit == allUnits)
        {
            first = 0;
            last = count - 1;
        }
        else
        {
            if (patch == nullptr)
                return; // a single unit needs an editing patch
            first = unit;
            const auto u = unitIndexOfSlot (unit);
            last = first + (u < patch->unitParams.size() && patch->unitParams[u].spansNextSlot ? 1 : 0);
        }
    }

    const auto ask = [this, unit] (int from, int to) {
        CommandRequest request;
        request.id = fxDisplayParam;
        request.params[0] = 0; // the device channel
        request.params[1] = (uint8_t) from;
        request.params[2] = (uint8_t) to;
        request.params[3] = 0;
        request.noCoalesce = true;
        request.callerFlag = unit != allUnits; // only a single unit's texts are announced
        execute (request);
    };
    try
    {
        if (isEmbedded())
        {
            if (count > 0)
                ask (first, std::min (last, highestSlot));
            return;
        }
        for (int s = unit == allUnits ? 0 : first; s < count && s <= highestSlot; s += 2)
            ask (s, s + 1 < count ? s + 1 : s);
    }
    catch (const std::exception&)
    {
        // The failure is in the error list; the texts stay as they were.
    }
}

void SW::storeUneditedPatch()
{
    std::lock_guard<std::mutex> editing (editingLock);
    std::lock_guard<std::recursive_mutex> guard (dataLock);
    storeUneditedPatchLocked();
}

void SW::storeUneditedPatchLocked()
{
    if (const auto* patch = editingPatchLocked())
        uneditedCopy = *patch;
}

void SW::ResetCurrentPatchToUnedited()
{
    {
        std::lock_guard<std::mutex> editing (editingLock);
        if (uneditedCopy.slotCount != 0)
        {
            std::lock_guard<std::recursive_mutex> guard (dataLock);
            for (auto& patch : patchBank.patches)
                if (patch.number == uneditedCopy.number)
                {
                    patch = uneditedCopy;
                    break;
                }
        }
    }
    notifyAll ([this] (StrumwellDeviceDelegate& d) { d.editingPatchReset (&uneditedCopy); });
}

DevicePatch SW::getUneditedCopy()
{
    // Every change holds both locks, so the data lock alone reads it, also for a caller that
    // holds the data lock already (taking the editing lock then would invert the order).
    std::lock_guard<std::recursive_mutex> guard (dataLock);
    return uneditedCopy;
}

std::vector<SW::DisplaySlot> SW::getDisplayTableCopy() const
{
    std::lock_guard<std::recursive_mutex> guard (dataLock);
    return displayTable;
}

void SW::loadAllPatches()
{
    forgetUneditedCopy(); // the list it came from goes now
    PatchBank layout;
    {
        std::lock_guard<std::recursive_mutex> guard (dataLock);
        patchBank.patches.clear();
        layout.patchCount = patchBank.patchCount;
        layout.patchesPerBank = patchBank.patchesPerBank;
        layout.patchesPerRow = patchBank.patchesPerRow;
    }
    for (unsigned slot = 0; slot < layout.patchCount; ++slot)
        loadPatchSlot (layout, slot);
}

void SW::loadPatchSlot (const PatchBank& layout, unsigned slot)
{
    int bank = 0, column = 0;
    unsigned row = 0;
    if (! layout.getLocation (slot, &bank, &row, &column))
        return;
    CommandRequest request;
    request.id = patchLoad;
    const unsigned parts[3] { (unsigned) bank, row, (unsigned) column };
    for (size_t k = 0; k < 3; ++k)
    {
        request.params[2 * k] = (uint8_t) (parts[k] & 0x7F);
        request.params[2 * k + 1] = (uint8_t) ((parts[k] >> 7) & 0x7F);
    }
    request.noCoalesce = true;
    request.callerNumber = (int32_t) slot; // the answer must name this slot
    // A dump of another slot took this run's place (the device's own, or a late one): the
    // slot is asked for once more, and a second such answer fails the load.
    if (! execute (request)->workFlag)
        return;
    if (execute (request)->workFlag)
        failWith ("ERROR loading patch " + std::to_string (slot) + ": the device answered for another slot");
}

