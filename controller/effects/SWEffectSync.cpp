#include "controller/core/SW.h"

#include "controller/effects/EffectListFile.h"
#include "online/ServerConnection.h"
#include "online/ServerModel.h"
#include "protocol/support/AppUtils.h"
#include "protocol/support/CheckedFileWriter.h"
#include "protocol/support/DebugLog.h"

#include <unordered_map>

namespace
{
// A name from the device's list that may become a local file name.
bool usableModuleName (const std::string& name)
{
    return ! name.empty() && name.find_first_not_of ('.') != std::string::npos
           && name.find_first_of ("/\\") == std::string::npos;
}

// Through the checked writer: a failed or short write leaves the old copy and is logged.
bool replaceFileContent (const juce::File& target, const juce::MemoryBlock& bytes)
{
    const auto written = CheckedFileWriter::writeData (target, bytes.getData(), bytes.getSize());
    if (written.failed())
        debugLog ("%s\n", written.getErrorMessage().toRawUTF8());
    return written.wasOk();
}
} // namespace

void SW::getFxParamInfo (bool disableUi)
{
    std::lock_guard<std::mutex> writeGuard (fileWriteLock);
    effectsComplete = true;
    if (disableUi)
        disableHwUi (true);

    // None on the device, or one without effects: the copy kept for the model may come back.
    const auto bytes = takeDeviceEffectList();
    const auto records = parseEffectListFile (bytes);
    deviceEffectListFile = bytes;

    const auto support = getEffectSupport();
    std::vector<VdlEffect*> upgrades;
    std::vector<std::string> oldVersions;
    for (const auto& record : records)
    {
        const auto versionText = effectVersionText (record);
        const auto version = versionToNumber (juce::String (versionText));
        const auto id = record.effectId();

        auto* effect = deviceEffects.find (id, version, true);
        if (effect != nullptr)
        {
            std::lock_guard<std::recursive_mutex> guard (dataLock);
            effect->version = version;
        }
        else if ((effect = deviceEffects.find (id, 0, true)) != nullptr)
        {
            // The library's record stands for the device's module from here on.
            if (record.installed() == 1 && effect->version > version && waitForEffectLoad (*effect)
                && isSupported (effect->capabilities, support))
            {
                upgrades.push_back (effect);
                oldVersions.push_back (versionText);
            }
        }
        else if ((effect = fetchDeviceOnlyModule (record, version)) == nullptr)
        {
            effectsComplete = false;
            continue;
        }

        std::lock_guard<std::recursive_mutex> guard (dataLock);
        // The device's version text has a field of its own: versionText is the module's category.
        effect->deviceVersionText = versionText;
        effect->favorite = record.favorite();
        effect->availability = record.installed() == 0 ? 1 : 0;
    }

    if (upgrades.empty())
        return;

    const auto before = getState();
    setState (DeviceState::UpgradingFx);
    std::vector<VdlEffect*> written;
    try
    {
        written = writeVdlListLocked (upgrades, FxCmd::Upgrade);
    }
    catch (...)
    {
        setState (before);
        throw;
    }
    std::vector<StrumwellDeviceDelegate::UpgradedEffect> upgraded;
    for (size_t i = 0; i < upgrades.size(); ++i)
        if (std::find (written.begin(), written.end(), upgrades[i]) != written.end())
        {
            std::lock_guard<std::recursive_mutex> guard (dataLock);
            upgraded.emplace_back (upgrades[i]->getDisplayName (true), oldVersions[i], effectListVersionText (*upgrades[i]));
        }
    notifyAll ([upgraded] (StrumwellDeviceDelegate& d) { d.effectsUpgraded (upgraded); });
    setState (before);
}

VdlEffect* SW::fetchDeviceOnlyModule (const DeviceEffectListEntry& entry, uint64_t version)
{
    const auto name = effectFileName (entry);
    if (! usableModuleName (name))
    {
        debugLog ("The device's effect list names an unusable module file \"%s\": left out\n", name.c_str());
        return nullptr;
    }

    bool created = false;
    auto* effect = deviceEffects.findOrCreate (name, version, &created);
    // A library record of that name and version still loading is not written over; once
    // loaded with the listed id it needs no device read.
    if (! created && effect->loadState.load() != VdlEffect::loadNew && waitForEffectLoad (*effect)
        && effect->id == entry.effectId())
        return effect;

    const auto read = readDeviceFile (*effect);
    const auto path = ServerConnection::GetVdlFilePath (effectBaseName (name), version);
    if (read == nullptr || ! replaceFileContent (juce::File (juce::String::fromUTF8 (path.c_str())), read->workData))
    {
        debugLog ("The module %s could not be read from the device or stored\n", name.c_str());
        deviceEffects.remove (effect);
        return nullptr;
    }
    std::lock_guard<std::recursive_mutex> guard (dataLock);
    effect->localPath = path;
    return effect;
}

//==============================================================================
void SW::countFxUsage (bool markUnsupported)
{
    {
        std::lock_guard<std::recursive_mutex> guard (dataLock);
        const auto* model = getCurrentModel();
        const auto effectSupport = deviceData.effectSupport;
        const auto patchSupport = deviceData.patchSupport;

        // The model's effects by id (the first of an id, as the patch queries take it), each
        // with its count: one lookup per unit.
        struct Counted
        {
            VdlEffect* effect;
            int32_t uses;
        };
        std::vector<Counted> counted;
        std::unordered_map<uint32_t, size_t> byId;
        if (model != nullptr)
        {
            const auto listed = model->effects.snapshot();
            counted.reserve (listed.size());
            byId.reserve (listed.size());
            for (auto* effect : listed)
            {
                if (byId.emplace (effect->id, counted.size()).second)
                    counted.push_back ({ effect, 0 });
                if (markUnsupported && ! isSupported (effect->capabilities, effectSupport))
                    effect->availability = 3;
            }
        }

        for (auto& patch : patchBank.patches)
        {
            patch.missingEffectIds.clear();
            for (auto slotId : patch.slotEffectIds)
            {
                if (slotId <= 1)
                    continue; // an empty slot, or the second slot of the unit before
                const auto found = byId.find (slotId);
                if (found == byId.end())
                    continue;
                auto& entry = counted[found->second];
                ++entry.uses;
                if (entry.effect->availability != 0)
                    patch.missingEffectIds.push_back (slotId);
            }
            patch.incompatible = ! isSupported (patch.capabilities, patchSupport);
        }

        for (auto* effect : deviceEffects.snapshot())
        {
            const auto found = byId.find (effect->id);
            effect->usageCount = found != byId.end() ? counted[found->second].uses : 0;
        }
    }
    notifyAll ([] (StrumwellDeviceDelegate& d) { d.effectListChanged(); });
}

bool SW::hasUnavailableEffects (DevicePatch& patch)
{
    std::lock_guard<std::recursive_mutex> guard (dataLock);
    patch.missingEffectIds.clear();
    for (auto* effect : patch.getModelEffects())
        if (effect->id > 1 && effect->availability != 0) // a record not loaded yet has id 0
            patch.missingEffectIds.push_back (effect->id);
    return ! patch.missingEffectIds.empty();
}
