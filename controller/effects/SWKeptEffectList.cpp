#include "controller/core/SW.h"

#include "controller/effects/EffectListFile.h"
#include "controller/effects/KeptEffectList.h"
#include "controller/files/FileSystemSteps.h"
#include "online/ServerModel.h"
#include "protocol/support/DebugLog.h"

// The list the device last confirmed, and what goes back to it: a failed list write, and a
// device that lost its list. Everything here runs with fileWriteLock held.

namespace
{
constexpr int listReadTimeoutMs = 60000;
constexpr uint32_t flushTimeoutMs = 10000;

bool hasRecords (const juce::MemoryBlock& list)
{
    return ! parseEffectListFile (list).empty();
}
} // namespace

uint32_t SW::effectListModelId() const
{
    // An emulating device's list is its emulated model's.
    if (const auto* model = getCurrentModel())
        return model->modelId;
    return deviceId.load();
}

bool SW::deviceStillThere() const
{
    const auto now = getState();
    return ! mustEnd() && now != DeviceState::Disconnected && now != DeviceState::Offline
           && midiManager->isDevicePresent();
}

void SW::confirmEffectList (const juce::MemoryBlock& list)
{
    confirmedEffectList = list;
    // A list without records is never kept: it would hide the one a lost list comes back from.
    const auto modelId = effectListModelId();
    if (modelId != 0 && hasRecords (list))
        KeptEffectList::save (modelId, list);
}

juce::MemoryBlock SW::takeDeviceEffectList()
{
    bool missing = false;
    juce::MemoryBlock list;
    {
        std::lock_guard<std::mutex> guard (transferLock);
        if (const auto read = readDeviceFileLocked (EffectListFile::deviceName, listReadTimeoutMs, &missing))
            list = read->workData;
    }
    if (hasRecords (list))
    {
        confirmEffectList (list);
        return list;
    }

    debugLog (missing ? "The device has no effect list %s\n" : "The device's effect list %s holds no effects\n",
              EffectListFile::deviceName);
    const auto kept = KeptEffectList::load (effectListModelId());
    int notice = missing ? 2 : -1; // an empty list and nothing to give back: nothing to tell
    if (kept.has_value() && hasRecords (*kept))
    {
        notice = 1;
        if (restoreKeptEffectList (*kept))
        {
            notice = 0;
            list = *kept;
        }
    }
    if (notice != 0)
        debugLog ("Connecting with the device's own effect list (%s)\n", missing ? "none" : "no effects");
    confirmEffectList (list);
    if (notice >= 0)
        notifyAll ([notice] (StrumwellDeviceDelegate& d) { d.effectListRecovered (notice); });
    return list;
}

bool SW::restoreKeptEffectList (const juce::MemoryBlock& kept)
{
    // Only a list whose every installed module is still on the device is worth having back.
    for (const auto& record : parseEffectListFile (kept))
    {
        if (record.installed() != 1)
            continue; // removed: its module is not on the device
        const auto name = effectFileName (record);
        bool found = false;
        {
            std::lock_guard<std::mutex> guard (transferLock);
            found = ! name.empty() && findDeviceFileLocked (name) != nullptr;
        }
        if (! found)
        {
            debugLog ("The kept effect list is not written back: its module \"%s\" is not on the device\n", name.c_str());
            return false;
        }
    }
    if (! writeBackEffectList (kept))
        return false;
    debugLog ("The device's effect list was written back from the copy kept for model 0x%08X\n",
              (unsigned) effectListModelId());
    return true;
}

bool SW::writeBackEffectList (const juce::MemoryBlock& list)
{
    try
    {
        // A partial file goes again: a cut list must never pass for the device's own.
        if (! writeWholeFile (EffectListFile::deviceName, std::make_shared<juce::MemoryBlock> (list), 0))
        {
            debugLog ("The effect list could not be written back: the device is out of space\n");
            return false;
        }
        CommandRequest flush;
        flush.id = FileSystemSteps::flushId;
        flush.timeoutMs = flushTimeoutMs;
        execute (flush);
        return true;
    }
    catch (const std::exception& e)
    {
        debugLog ("The effect list could not be written back - %s\n", e.what());
        return false;
    }
}

SW::EffectWriteUndo SW::effectWriteUndo (VdlEffect& effect)
{
    copiedEffectFiles.clear();
    effectListUnlinked = false;
    EffectWriteUndo undo;
    undo.wasOnDeviceList = deviceEffects.contains (&effect);
    std::lock_guard<std::recursive_mutex> guard (dataLock);
    undo.availability = effect.availability;
    undo.favorite = effect.favorite;
    undo.deviceVersionText = effect.deviceVersionText;
    return undo;
}

void SW::undoEffectWrite (VdlEffect& effect, FxCmd cmd, const EffectWriteUndo& undo)
{
    deviceEffectListFile = confirmedEffectList;
    const auto moduleName = makeEffectFileName (effect.fileName);
    bool moduleListed = false;
    std::optional<bool> listedFavourite;
    for (const auto& record : parseEffectListFile (confirmedEffectList))
    {
        if (record.installed() == 1 && effectFileName (record) == moduleName)
            moduleListed = true;
        if (record.effectId() == effect.id)
            listedFavourite = record.favorite();
    }

    const bool reachable = deviceStillThere();
    // A copy over a module the list names (an upgrade) took the old one's place: it stays.
    if (reachable && ! moduleListed && ! copiedEffectFiles.empty())
    {
        std::lock_guard<std::mutex> guard (transferLock);
        for (const auto& name : copiedEffectFiles)
        {
            try
            {
                unlinkDeviceFile (name);
            }
            catch (const std::exception& e)
            {
                debugLog ("The copied file %s stays on the device - %s\n", name.c_str(), e.what());
            }
        }
    }
    if (effectListUnlinked)
    {
        if (! reachable)
            debugLog ("The device is gone: its effect list is given back at the next connect\n");
        else if (writeBackEffectList (confirmedEffectList))
            debugLog ("The effect list the device had was written back\n");
        else
            debugLog ("The device is left without its effect list: it is given back at the next connect\n");
    }

    if (! undo.wasOnDeviceList)
        deviceEffects.remove (&effect);
    {
        std::lock_guard<std::recursive_mutex> guard (dataLock);
        effect.availability = undo.availability;
        effect.deviceVersionText = undo.deviceVersionText;
        effect.favorite = cmd == FxCmd::Modify && listedFavourite.has_value() ? *listedFavourite : undo.favorite;
    }
    copiedEffectFiles.clear();
    effectListUnlinked = false;
}
