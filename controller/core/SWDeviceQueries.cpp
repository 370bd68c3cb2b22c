/*
 * Answers read-only questions about the device from the state SW holds. The getters of stored
 * values copy them out under dataLock, so a caller gets a consistent snapshot and need not hold
 * the lock. The lock is recursive, which lets code that already holds it call them. The model
 * lookups work differently: they go from deviceId to the server's models and hand out pointers,
 * which may be null.
 */
#include "controller/core/SW.h"

#include "online/ServerConnection.h"

std::string SW::getFirmwareVersion() const
{
    std::lock_guard<std::recursive_mutex> guard (dataLock);
    return firmwareVersion;
}

std::string SW::getPresetVersion() const
{
    std::lock_guard<std::recursive_mutex> guard (dataLock);
    return presetVersion;
}

std::string SW::getPanelVersion() const
{
    std::lock_guard<std::recursive_mutex> guard (dataLock);
    return panelVersion;
}

std::array<uint16_t, 4> SW::getFileSystemInfo() const
{
    std::lock_guard<std::recursive_mutex> guard (dataLock);
    return fileSystemInfo;
}

std::array<uint32_t, 3> SW::getFileSystemDescriptor() const
{
    std::lock_guard<std::recursive_mutex> guard (dataLock);
    return fileSystemDescriptor;
}

CapabilityInfo SW::getPatchSupport() const
{
    std::lock_guard<std::recursive_mutex> guard (dataLock);
    return deviceData.patchSupport;
}

CapabilityInfo SW::getEffectSupport() const
{
    std::lock_guard<std::recursive_mutex> guard (dataLock);
    return deviceData.effectSupport;
}

bool SW::isEmbedded() const
{
    std::lock_guard<std::recursive_mutex> guard (dataLock);
    // Only bit 1 counts: generationBits 2 or 3 gives true, 1 or 4 gives false.
    return (deviceData.patchSupport.generationBits & 2u) != 0;
}

// Without a connection the limit is 0, whatever generationBits still holds.
int SW::getMaxUnits() const
{
    if (getState() != DeviceState::Connected)
        return 0;
    return isEmbedded() ? 11 : 9;
}

std::vector<DeviceData::IrSlot> SW::getIrSlots() const
{
    std::lock_guard<std::recursive_mutex> guard (dataLock);
    return deviceData.irSlots;
}

int SW::getFactoryIrCount() const
{
    std::lock_guard<std::recursive_mutex> guard (dataLock);
    return deviceData.factoryIrCount;
}

uint16_t SW::getPatchesPerBank() const
{
    std::lock_guard<std::recursive_mutex> guard (dataLock);
    return patchBank.patchesPerBank;
}

int SW::getEditingPatchIndex() const
{
    std::lock_guard<std::recursive_mutex> guard (dataLock);
    return patchBank.editingIndex;
}

ServerModel* SW::getCurrentModel() const
{
    // The emulating device is found by its emulated model's name once the emulatable models are
    // known; until then by its id like every other device.
    const auto id = deviceId.load();
    // Id 0 is never looked up. Callers have to handle null, as getModelName does with its
    // placeholder.
    if (id == 0)
        return nullptr;
    if (const auto* emulated = findEmulatableModel (255))
        return server.FindModelByName (emulated->modelName);
    return server.FindModelById ((int) id);
}

std::string SW::getModelName() const
{
    const auto* model = getCurrentModel();
    return model != nullptr ? model->modelName : std::string ("---");
}

//==============================================================================
bool SW::Queries::isGlobalSettingOn (int type) const
{
    if (type == 10)
        return sw.deviceData.settingA;
    if (type == 11)
        return sw.deviceData.settingB;
    return false;
}

// The result points into the model itself, so it is usable only as long as that model exists.
const VdlEffectList* SW::Queries::getCurrentModelEffects() const
{
    const auto* model = sw.getCurrentModel();
    return model != nullptr ? &model->effects : nullptr;
}

unsigned SW::Queries::unitIndexOfSlot (unsigned slot) const
{
    // The range is checked before the cast, since 256 would otherwise wrap to 0 and be reported as
    // the first unit.
    if (slot > 255)
        return slot; // past every patch: no unit there
    return sw.unitIndexOfSlot ((uint8_t) slot);
}

int SW::getPreselectedPatch() const
{
    std::lock_guard<std::recursive_mutex> guard (dataLock);
    return patchBank.preselectedPatch;
}
