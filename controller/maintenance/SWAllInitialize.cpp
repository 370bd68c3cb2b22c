/*
 * Resets the device and brings the controller's copy of its data back in line. AllInitialize
 * claims the busy mark and hands runAllInitialize to the controller thread, which empties the
 * local lists, sends the reset and waits for its completion. An embedded device is then reloaded
 * by reloadEmbeddedDevice over the open link, while another one is connected anew. An exception on
 * the way ends in the Error state.
 */
#include "controller/core/SW.h"

#include "controller/maintenance/MaintenanceCommandIds.h"
#include "controller/maintenance/MaintenanceMark.h"
#include "online/Cache.h"
#include "protocol/support/DebugLog.h"

#include <stdexcept>

namespace ids = MaintenanceCommandIds;

namespace
{
const std::string emulationBackupPrefix = "_Emulation_Backup_";

// Decides between irInfo and advancedIrInfo by device id: 0x6E001900 gets the first, 0x6E001000
// the second.
bool takesShortIrRequest (uint32_t id)
{
    return id == 0x6E001900 || id == 0x6E001A00;
}

} // namespace

void SW::AllInitialize()
{
    if (! beginMaintenance ("ALL Initialize"))
        return;
    try
    {
        runOnControllerThread ([this] {
            MaintenanceMark mark (maintenanceBusy);
            runAllInitialize();
        });
    }
    catch (...)
    {
        // When the hand-over throws, the lambda may never have run and no MaintenanceMark exists
        // to clear the mark; left set, it would keep the controller busy.
        maintenanceBusy = false;
        throw;
    }
}

void SW::runAllInitialize()
{
    OperationWatch::Scope operation (operations);
    const bool embedded = isEmbedded();
    setState (DeviceState::Initializing);
    try
    {
        setEnabled (false);
        if (embedded)
        {
            disableHwUi (true);
            executeUnchecked (ids::disableAudio);
        }
        {
            // editingLock before dataLock, the order clearDeviceRecords uses too; taking them the
            // other way round in one place could deadlock.
            std::lock_guard<std::mutex> editing (editingLock);
            std::lock_guard<std::recursive_mutex> data (dataLock);
            patchBank.patches.clear();
            uneditedCopy = DevicePatch();
        }
        deviceEffects.clear(); // the records stay in the registry

        // Armed before the command goes out, so that a completion arriving at once is not missed.
        armCompletion();
        executeUnchecked (ids::allInitialize);
        waitForCompletion ("All Initialize timed out!", maintenanceWaitMs);
        setEnabled (true);

        if (! embedded)
        {
            // Only now that the reset has happened: the backups belong to the data it erased.
            for (auto& file : Cache::List (emulationBackupPrefix))
                file.deleteFile();
            // On this path Connected or Error is set by the callback, not by this function; when
            // the controller is stopping, the state is left as it is.
            connect ([this] (bool ok) {
                if (stopping)
                    return;
                setState (ok ? DeviceState::Connected : DeviceState::Error);
            });
            return;
        }
        reloadEmbeddedDevice();
        setState (DeviceState::Connected);
    }
    catch (const std::exception& e)
    {
        debugLog ("ALL Initialize failed: %s\n", e.what());
        setEnabled (true);
        // After a lost link the ports are closed and these commands could only fail.
        if (embedded && ! operations.isLost())
        {
            // Best effort: the device's controls and audio are not left off.
            disableHwUi (false);
            try
            {
                executeUnchecked (ids::enableAudio);
            }
            catch (const std::exception&)
            {
            }
        }
        setState (DeviceState::Error);
    }
}

void SW::reloadEmbeddedDevice()
{
    executeUnchecked (ids::patchInfo);
    loadAllPatches();
    executeUnchecked (ids::globalData);
    executeUnchecked (ids::getSelected);
    executeUnchecked (takesShortIrRequest (deviceId.load()) ? ids::irInfo : ids::advancedIrInfo);
    requestSonglistNames (0, 100);
    executeUnchecked (ids::editPatchDump);
    executeUnchecked (ids::enableAudio);
    disableHwUi (false);
    requestDisplayParams (255, false, 0);
    DevicePatch* editing = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard (dataLock);
        const int index = patchBank.editingIndex;
        // editingIndex can be negative or lie past the reloaded list; then no patch is selected.
        if (index >= 0 && (size_t) index < patchBank.patches.size())
            editing = &patchBank.patches[(size_t) index];
    }
    if (editing != nullptr)
        selectEditingPatch (editing, false, false);
    // Sent last and checked: an exception here still makes runAllInitialize report Error instead
    // of Connected.
    CommandRequest done;
    done.id = ids::allInitDone;
    executeChecked (done);
}
