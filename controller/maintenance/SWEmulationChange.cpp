/*
 * Switches an emulating device from one model to another. changeEmulation claims the busy mark and
 * runs runEmulationChange on the controller thread; that checks both models, and
 * emulationChangeSteps does the work, reporting a failure by an exception that becomes the Error
 * state. The steps save the old model's patches and flags, send the new model's identity, then
 * fill the patch memory from a file and read back the slots the file could not fill. Saving has to
 * come first, because it reads patchBank and deviceEffects, which are cleared right after.
 */
#include "controller/core/SW.h"

#include "controller/maintenance/EmulationBackup.h"
#include "controller/maintenance/MaintenanceCommandIds.h"
#include "controller/maintenance/MaintenanceMark.h"
#include "online/Cache.h"
#include "online/EmulatableModel.h"
#include "protocol/patch/PatchBlock.h"
#include "protocol/support/AppUtils.h"
#include "protocol/support/DebugLog.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace ids = MaintenanceCommandIds;

namespace
{
// All Initialize deletes the files listed under the same prefix, from a constant of its own; the
// two have to stay equal.
const std::string emulationBackupPrefix = "_Emulation_Backup_";
const std::string metadataBackupPrefix = "_Metadata_Backup_";
const std::string modelFileName = "MODEL.VSP";
constexpr int pollMs = 50;
constexpr int maxBackupNames = 99; // dated backup names tried within one minute
} // namespace

void SW::changeEmulation (int modelId, bool backup)
{
    if (! beginMaintenance ("Emulation change"))
        return;
    try
    {
        // Both arguments are captured by value, since this call may return before the thread uses
        // them.
        runOnControllerThread ([this, modelId, backup] {
            MaintenanceMark mark (maintenanceBusy);
            runEmulationChange (modelId, backup);
        });
    }
    catch (...)
    {
        maintenanceBusy = false;
        throw;
    }
}

void SW::runEmulationChange (int modelId, bool backup)
{
    // 255 asks for the model emulated now. Both lookups give null on a device that is not
    // emulating, and the change then ends before the state or any data is touched.
    const auto* current = findEmulatableModel (255);
    const auto* target = findEmulatableModel (modelId);
    if (current == nullptr || target == nullptr)
    {
        debugLog ("ERROR: emulation not found!\n");
        return;
    }
    // Without backup, the memory goes unsaved under the model's name: it is kept under one of
    // its own first, and stays on the device when that fails.
    if (! backup && ! saveMemoryBeforeReplacing (current->modelName))
        return;
    // While this scope lives the presence poll treats an operation as running, so an unplug
    // cancels its waits.
    OperationWatch::Scope operation (operations);
    setState (DeviceState::Unloading);
    debugLog ("Changing emulation from %s to %s\n", current->modelName.c_str(), target->modelName.c_str());
    try
    {
        emulationChangeSteps (*current, *target, backup);
    }
    catch (const std::exception& e)
    {
        debugLog ("Emulation change failed: %s\n", e.what());
        setEnabled (true);
        setState (DeviceState::Error);
    }
    // Runs after success and failure alike, but not after a lost link, whose ports are already
    // closed.
    if (! operations.isLost())
        disableHwUi (false); // the effect list's reading leaves the device's controls locked
}

// Waits, looking every 50 ms, until the effect writes counted in pendingFxWrites are through. At
// the time limit, or when the operation must end, failWith leaves the change before anything has
// been saved or cleared.
void SW::waitForPendingFxWrites()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (linkTimings.effectLoadWaitMs);
    while (pendingFxWrites.load() > 0)
    {
        if (mustEnd() || std::chrono::steady_clock::now() >= deadline)
            failWith ("ERROR: effect writes still pending");
        std::this_thread::sleep_for (std::chrono::milliseconds (pollMs));
    }
}

// The lock is held while the blocks are built, so the backup shows the list at one moment. An
// empty list or a patch length of 0 gives an empty block.
juce::MemoryBlock SW::patchMemoryBackup()
{
    std::lock_guard<std::recursive_mutex> guard (dataLock);
    return EmulationBackup::patchBlocks (patchBank.patches, patchBank.patchDataLength);
}

// Returns whether the change may go ahead: true also when there is nothing to keep, false when the
// file could not be written. Loading looks for the prefix and the bare model name, so a copy with
// "_before_" in its name is not picked up as that model's backup.
bool SW::saveMemoryBeforeReplacing (const std::string& modelName)
{
    auto patches = patchMemoryBackup();
    if (patches.isEmpty())
    {
        debugLog ("No patches to keep before the patch memory is replaced\n");
        return true;
    }
    // Dated like the pool's backups; a name taken already (a second change within the minute)
    // is never written over.
    const auto stem = emulationBackupPrefix + modelName + "_before_"
                      + juce::Time::getCurrentTime().formatted ("%Y%m%d_%H_%M").toStdString();
    auto name = stem;
    // Tries the plain stem first, then stem_2, stem_3 and so on up to stem_99.
    for (int n = 2; Cache::Exists (name, Cache::ContentType::PatchBackup) && n <= maxBackupNames; ++n)
        name = stem + "_" + std::to_string (n);
    const auto file = Cache::GetFile (name, Cache::ContentType::PatchBackup);
    // Checked once more because the loop can also end with stem_99 taken; then nothing is written
    // and the change stops.
    const bool saved = ! Cache::Exists (name, Cache::ContentType::PatchBackup)
                       && Cache::Save (name, patches, Cache::ContentType::PatchBackup);
    const auto path = file.getFullPathName().toStdString();
    if (saved)
        debugLog ("The patch memory was kept as %s\n", path.c_str());
    else
        debugLog ("ERROR writing emulation backup: %s: the patch memory is not replaced\n", path.c_str());
    // The delegates hear of a failure too, with the path that was tried.
    notifyAll ([path, saved] (StrumwellDeviceDelegate& d) { d.patchMemoryKept (path, saved); });
    return saved;
}

// Writes two files under the model's name, and failWith ends the change if either fails. They
// replace that model's previous backups, unlike the dated copies of saveMemoryBeforeReplacing.
void SW::saveEmulationBackups (const std::string& modelName)
{
    auto patches = patchMemoryBackup();
    // The device's memory is overwritten next: without its backup on disk, nothing goes ahead.
    if (! Cache::Save (emulationBackupPrefix + modelName, patches, Cache::ContentType::PatchBackup))
        failWith ("ERROR writing emulation backup: " + emulationBackupPrefix + modelName);
    // Taken from deviceEffects while it still lists the old model's effects. restoreFavourites has
    // to load with the same prefix and content type.
    auto favourites = EmulationBackup::favourites (deviceEffects.snapshot());
    if (! Cache::Save (metadataBackupPrefix + modelName, favourites, Cache::ContentType::PatchBackup))
        failWith ("ERROR writing emulation backup: " + metadataBackupPrefix + modelName);
}

void SW::emulationChangeSteps (const EmulatableModel& current, const EmulatableModel& target, bool backup)
{
    waitForPendingFxWrites();
    // Named after the emulatable record, the name they are read back under.
    if (backup)
        saveEmulationBackups (current.modelName);

    {
        std::lock_guard<std::mutex> editing (editingLock);
        std::lock_guard<std::recursive_mutex> data (dataLock);
        patchBank.patches.clear();
        uneditedCopy = DevicePatch(); // the old model's: never restored into the new list
    }
    inEditor = false; // slot writes, not the editor's import, fill the new memory
    // Done before the clear below: afterwards the snapshot would be empty, while the records
    // themselves live on in the registry with their old value.
    for (auto* effect : deviceEffects.snapshot())
        if (effect->availability == 1)
            effect->availability = 2;
    deviceEffects.clear();

    setState (DeviceState::Loading);
    executeUnchecked (ids::emulationSubReady);
    executeUnchecked (ids::disableAudio);

    const auto identityName = fileNameFromPath (target.identityInfo);
    auto identity = std::make_shared<juce::MemoryBlock>();
    // The old lists are already cleared here, so a missing identity file ends in the Error state
    // and not in a return to the old model.
    if (! Cache::Load (identityName, *identity, Cache::ContentType::AppData))
        failWith ("ERROR loading identity data! From: " + identityName);
    {
        // Held for this one file, so that no other holder of fileWriteLock writes in between; the
        // long wait for the model send runs without it.
        std::lock_guard<std::mutex> exclusive (fileWriteLock);
        const auto run = writeDeviceFile (modelFileName, true, true, identity, 0);
        if (run == nullptr || run->getStatus() != CommandState::Completed)
            failWith ("ERROR writing " + modelFileName + ": the device is out of space");
    }

    setEnabled (false);
    // Armed before sending, as in All Initialize, and cancelled by abandonOperation when the ports
    // vanish, so the wait need not last its full time.
    armCompletion();
    executeUnchecked (ids::emulationModelSend);
    waitForCompletion ("Emulation Model Send timed out!", maintenanceWaitMs);

    // Three sources in turn: the target model's own backup, a file of the same name kept as
    // SW3Data, and last the initial patches named by the model record. Only the last one is
    // required to exist and be non-empty.
    auto patchFile = Cache::GetFile (emulationBackupPrefix + target.modelName, Cache::ContentType::PatchBackup);
    if (! patchFile.existsAsFile())
        patchFile = Cache::GetFile (emulationBackupPrefix + target.modelName, Cache::ContentType::SW3Data);
    if (! patchFile.existsAsFile())
    {
        patchFile = Cache::GetFile (target.binFile, Cache::ContentType::AppData);
        if (! patchFile.existsAsFile() || patchFile.getSize() == 0)
        {
            setEnabled (true);
            failWith ("ERROR getting initial patches file: " + target.binFile);
        }
    }

    // Asked only after the model send has completed, so the answers describe the new model.
    executeUnchecked (ids::patchInfo);
    executeUnchecked (ids::supportVdl);
    executeUnchecked (ids::supportPatch);
    auto keptSlots = loadPatchFile (patchFile);

    std::vector<DevicePatch> patches;
    {
        // Works on a copy so that dataLock is not held during the slow writes to the device.
        std::lock_guard<std::recursive_mutex> guard (dataLock);
        patches = patchBank.patches;
    }
    for (auto& patch : patches)
        if (! WritePatch (&patch, false, false, false, true))
        {
            debugLog ("Patch %d is not written: the device cannot run it\n", (int) patch.number);
            // A refused patch joins the slots the file could not fill. If slot 3 was unreadable
            // and the device refuses patch 7, both are read back from the device below.
            keptSlots.push_back ((unsigned) patch.number);
        }
    readKeptSlots (keptSlots);

    setEnabled (true);
    executeUnchecked (ids::fxParamInfo);
    executeUnchecked (ids::productInfo);
    executeUnchecked (ids::globalData);
    executeUnchecked (ids::enableAudio);
    executeUnchecked (ids::resetMachine);
    executeUnchecked (ids::emulationModel);

    // The effect list was cleared above and has to be read again first: restoreFavourites looks
    // its ids up in deviceEffects.
    getFxParamInfo (true);
    countFxUsage (false);
    const auto changed = restoreFavourites (target.modelName);

    setState (DeviceState::Connected);
    executeUnchecked (ids::getSelected);
    // Skipped when no flag differs, so the device's list file is not rewritten for nothing.
    if (! changed.empty())
        writeFavourites (changed);
    dropModelPictures();
}

// Replaces the patch list with the patches of the file that parse, and returns the slots of the
// others. Nothing goes to the device here; emulationChangeSteps writes the list afterwards.
std::vector<unsigned> SW::loadPatchFile (const juce::File& file)
{
    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
        failWith ("ERROR loading patch file as data!");
    size_t length = 0;
    {
        std::lock_guard<std::recursive_mutex> guard (dataLock);
        length = patchBank.patchDataLength;
    }
    // Without data or a block length there is nothing to cut, and patchBank is left untouched.
    if (data.isEmpty() || length == 0)
        return {};

    // Each block goes back to its own slot: one that is not there to restore leaves that slot
    // as the device holds it, and no later patch moves.
    std::vector<DevicePatch> restored;
    // For four blocks of which number 1 is zero and number 2 does not parse, restored holds the
    // patches 0 and 3 and kept is {1, 2}. From then on a patch's place in the list is no longer
    // its slot; its number is.
    std::vector<unsigned> kept;
    for (auto& slot : EmulationBackup::readPatches (data, length))
    {
        const auto index = (unsigned) slot.patch.number;
        if (slot.state == EmulationBackup::Slot::State::restored)
        {
            restored.push_back (std::move (slot.patch));
            continue;
        }
        if (slot.state == EmulationBackup::Slot::State::unreadable)
            debugLog ("ERROR parsing patch data %d (out of %d)\n", (int) index, (int) (data.getSize() / length));
        else
            debugLog ("Patch %d was not backed up: its slot keeps what the device holds\n", (int) index);
        kept.push_back (index);
    }
    // Taken only for the swap, so parsing does not hold up other users of the data.
    std::lock_guard<std::recursive_mutex> guard (dataLock);
    patchBank.patches = std::move (restored);
    return kept;
}

// Fills the gaps left by loadPatchFile and by refused writes with what the device holds, so that
// the list matches its memory.
void SW::readKeptSlots (std::vector<unsigned> slots)
{
    // Only the three layout numbers are copied, under the lock; loadPatchSlot can then use them
    // without it.
    PatchBank layout;
    {
        std::lock_guard<std::recursive_mutex> guard (dataLock);
        layout.patchCount = patchBank.patchCount;
        layout.patchesPerBank = patchBank.patchesPerBank;
        layout.patchesPerRow = patchBank.patchesPerRow;
    }
    // unique drops only neighbouring duplicates, hence the sort: 7, 3, 7 becomes 3, 7, and no slot
    // is read twice.
    std::sort (slots.begin(), slots.end());
    slots.erase (std::unique (slots.begin(), slots.end()), slots.end());
    for (const auto slot : slots)
    {
        // A file with more blocks than the device has slots gets here: with a patchCount of 128
        // the last slot is 127.
        if (slot >= layout.patchCount)
            continue; // beyond the device's memory: nothing there to list
        {
            // A patch the device would not take is listed as the device holds it.
            std::lock_guard<std::recursive_mutex> guard (dataLock);
            auto& list = patchBank.patches;
            list.erase (std::remove_if (list.begin(), list.end(), [slot] (const DevicePatch& p) { return p.number == (int32_t) slot; }),
                        list.end());
        }
        loadPatchSlot (layout, slot);
    }
    std::lock_guard<std::recursive_mutex> guard (dataLock);
    // Slots read back come after the restored ones, as in 0, 3, 1, 2; sorting by number puts the
    // list in slot order again.
    std::stable_sort (patchBank.patches.begin(), patchBank.patches.end(),
                      [] (const DevicePatch& a, const DevicePatch& b) { return a.number < b.number; });
}

// Sets the flags in the controller's records only and returns the effects it changed;
// emulationChangeSteps sends those to the device once the state is Connected.
std::vector<VdlEffect*> SW::restoreFavourites (const std::string& modelName)
{
    juce::MemoryBlock file;
    if (! Cache::Load (metadataBackupPrefix + modelName, file, Cache::ContentType::PatchBackup))
        return {}; // no backup of this model's favourites: nothing to restore
    return EmulationBackup::applyFavourites (EmulationBackup::parseFavourites (file),
                                             [this] (uint32_t id) { return deviceEffects.findById (id); });
}

void SW::writeFavourites (const std::vector<VdlEffect*>& effects)
{
    // The device's effect list file carries the flags: only the changed records are rewritten,
    // in the background like any favourite change.
    debugLog ("Favourites restored for %d effects\n", (int) effects.size());
    writeVdlList (effects, FxCmd::Modify, false);
}
