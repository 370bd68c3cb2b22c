/*
 * Carries add, upgrade, modify and remove requests for effect modules to the device. A request
 * goes through writeVdlList, on the caller's or the controller thread, to writeVdlListLocked,
 * which handles one effect at a time with fileWriteLock held throughout. For each effect,
 * writeEffectLocked edits deviceEffectListFile in memory, copies module files where the command
 * needs them, and sends the whole list; writeEffect undoes what a failed attempt left behind.
 * dataLock is taken only briefly around effect fields, and transferLock around unlinking files.
 */
#include "controller/core/SW.h"

#include "controller/effects/EffectListFile.h"
#include "controller/files/FileSystemSteps.h"
#include "online/ServerConnection.h"
#include "online/ServerModel.h"
#include "protocol/patch/BitFields.h"
#include "protocol/support/DebugLog.h"

#include <chrono>
#include <stdexcept>
#include <thread>

namespace
{
constexpr uint32_t flushTimeoutMs = 10000;
constexpr uint32_t spaceTimeoutMs = 5000;

std::string textField (const DeviceEffectListEntry& entry, size_t offset, size_t length)
{
    std::string text;
    // A text that fills its field has no terminating zero, so the length ends the loop as well.
    for (size_t i = offset; i < offset + length && entry.bytes[i] != 0; ++i)
        text.push_back ((char) entry.bytes[i]);
    return text;
}

void insertBytes (juce::MemoryBlock& block, size_t offset, const void* data, size_t size)
{
    // Bytes from offset on move back and the block may reallocate, so a pointer taken from getData
    // before this call must not be used after it.
    block.insert (data, size, offset);
}
} // namespace

// Needs a shared generation bit, a sufficient level and at least one shared feature whose
// available version is high enough; one such feature is enough. With features 0 and 3 required at
// versions 2 and 5, and available at 1 and 6, feature 0 fails but feature 3 makes the result true.
// An empty featureMask on either side gives false.
bool SW::isSupported (const CapabilityInfo& required, const CapabilityInfo& available)
{
    if ((required.generationBits & available.generationBits) == 0)
        return false;
    const uint64_t common = required.featureMask & available.featureMask;
    if (common == 0 || available.level < required.level)
        return false;
    for (size_t bit = 0; bit < 64; ++bit)
        if (((common >> bit) & 1u) != 0 && available.versions[bit] >= required.versions[bit])
            return true;
    return false;
}

std::string SW::effectFileName (const DeviceEffectListEntry& entry)
{
    return textField (entry, 0, 13);
}

std::string SW::effectVersionText (const DeviceEffectListEntry& entry)
{
    return textField (entry, 13, 4);
}

juce::MemoryBlock SW::getEffectListFile()
{
    // Waits for a running write to end, so the copy handed out is not a half-edited list. The
    // mutex is not recursive: a caller that already holds fileWriteLock must not come here.
    std::lock_guard<std::mutex> guard (fileWriteLock);
    return deviceEffectListFile;
}

//==============================================================================
int SW::writeVdlList (std::vector<VdlEffect*> effects, FxCmd cmd, bool synchronous)
{
    // The synchronous form blocks the caller until the batch ends and returns how many effects
    // were written. The other form returns 0 at once, which says nothing about the outcome.
    if (synchronous)
    {
        std::lock_guard<std::mutex> guard (fileWriteLock);
        return (int) writeVdlListLocked (effects, cmd).size();
    }

    // Raised before the work is handed over, so a waiter cannot see 0 while this write is still to
    // start.
    ++pendingFxWrites;
    try
    {
        runOnControllerThread ([this, effects = std::move (effects), cmd] {
            // Counted down whatever happens: the emulation change waits for it to reach 0.
            struct Done
            {
                std::atomic<int32_t>& pending;
                ~Done() { --pending; }
            } done { pendingFxWrites };
            // Declared after done and therefore destroyed before it: the lock is free again by the
            // time the count goes down.
            std::lock_guard<std::mutex> guard (fileWriteLock);
            writeVdlListLocked (effects, cmd);
        });
    }
    catch (const std::exception& e)
    {
        --pendingFxWrites;
        debugLog ("Unable to write VDL list: no thread - %s\n", e.what());
    }
    return 0;
}

// Returns the effects whose write succeeded. A refused effect is passed over and the batch goes
// on; an exception ends the batch. The closing steps run in both cases, and the caller must hold
// fileWriteLock.
std::vector<VdlEffect*> SW::writeVdlListLocked (const std::vector<VdlEffect*>& effects, FxCmd cmd)
{
    std::vector<VdlEffect*> written;
    for (auto* effect : effects)
    {
        if (effect == nullptr)
            continue;
        if (cmd == FxCmd::Add && deviceEffects.contains (effect) && availabilityOf (*effect) == 0)
            continue; // on the device already
        try
        {
            if (writeEffect (effect, cmd))
                written.push_back (effect);
        }
        catch (const std::exception& e)
        {
            debugLog ("Unable to write VDL list - %s\n", e.what());
            // writeEffect has already undone this effect before the exception arrives here.
            // Effects written earlier stay in the result.
            break;
        }
    }

    // A failure in these closing steps is only logged: the effects in written already have a
    // confirmed list behind them.
    try
    {
        // A device that is gone is not waited for: its flush would only time out.
        if (deviceStillThere())
        {
            CommandRequest flush;
            flush.id = FileSystemSteps::flushId;
            flush.timeoutMs = flushTimeoutMs;
            execute (flush);
            CommandRequest space;
            space.id = FileSystemSteps::spaceId;
            space.timeoutMs = spaceTimeoutMs;
            execute (space);
        }
        if (getState() != DeviceState::Unloading)
        {
            // Passing false recounts uses and each patch's missing effects without marking
            // unsupported effects as unavailable.
            countFxUsage (false);
            notifyAll ([] (StrumwellDeviceDelegate& d) { d.effectListChanged(); });
        }
    }
    catch (const std::exception& e)
    {
        debugLog ("Unable to finish the VDL list write - %s\n", e.what());
    }
    return written;
}

int SW::availabilityOf (const VdlEffect& effect) const
{
    std::lock_guard<std::recursive_mutex> guard (dataLock);
    return effect.availability;
}

bool SW::writeEffect (VdlEffect* effect, FxCmd cmd)
{
    if (effect == nullptr)
        return false;
    // A write that fails anywhere goes back to the list the device confirmed: nothing claimed.
    const auto undo = effectWriteUndo (*effect);
    bool written = false;
    try
    {
        written = writeEffectLocked (*effect, cmd, false);
    }
    catch (...)
    {
        undoEffectWrite (*effect, cmd, undo);
        throw;
    }
    // A refusal that copied no file, left the device's list alone and did not change the list in
    // memory has nothing to undo.
    if (! written && (! copiedEffectFiles.empty() || effectListUnlinked || deviceEffectListFile != confirmedEffectList))
        undoEffectWrite (*effect, cmd, undo);
    return written;
}

// Edits the list in memory first and sends it last, so the early returns can leave changes that
// writeEffect has to take back. When an Add finds no place, it inserts a new section and calls
// itself once more with forceNewInstall set.
bool SW::writeEffectLocked (VdlEffect& effect, FxCmd cmd, bool forceNewInstall)
{
    const bool copies = cmd == FxCmd::Add || cmd == FxCmd::Upgrade;
    // Connect reads the device's list before the library's loads are done: a module still
    // downloading has neither its capabilities nor its file yet.
    if (copies && ! waitForEffectLoad (effect))
    {
        debugLog ("Effect %s has not loaded: not written\n", effect.fileName.c_str());
        return false;
    }
    if (! isSupported (effect.capabilities, getEffectSupport()))
        return false;

    auto& file = deviceEffectListFile;
    // Availability 1 belongs to a module whose record is still listed with its installed byte at
    // 0, as Remove leaves it; adding that one back is not a new install.
    const bool newInstall = forceNewInstall || (cmd == FxCmd::Add && availabilityOf (effect) != 1);
    // Taken before this call edits the list, as the lower bound that writeEffectListFile checks
    // against.
    const size_t startingSize = file.getSize();
    const int64_t place = EffectListFile (file).findPlace (effect.id, copies, newInstall);

    if (place < 0)
    {
        // forceNewInstall marks the second pass, so a list that still offers no place ends here
        // instead of recursing again.
        if (cmd != FxCmd::Add || forceNewInstall)
            return false;
        const auto at = EffectListFile (file).afterLastEndMarker();
        if (at < 0)
        {
            debugLog ("The effect list has no section end: %s not added\n", effect.fileName.c_str());
            return false;
        }
        const auto section = EffectListFile::newSection (effect.id);
        insertBytes (file, (size_t) at, section.getData(), section.getSize());
        // The section goes again on every way out but success, so that its placeholder never
        // reaches the device with a later write.
        bool written = false;
        try
        {
            written = writeEffectLocked (effect, cmd, true);
        }
        catch (...)
        {
            file.removeSection ((size_t) at, section.getSize());
            throw;
        }
        if (! written)
            file.removeSection ((size_t) at, section.getSize());
        return written;
    }

    auto* bytes = static_cast<uint8_t*> (file.getData());
    const auto record = EffectListFile (file).recordAt ((size_t) place);
    if (cmd == FxCmd::Modify)
    {
        // Modify and Remove change one byte in place, which keeps the list's size and the bytes
        // pointer valid.
        bytes[place + (int64_t) DeviceEffectListEntry::favoriteByte] = effect.favorite ? 1 : 0;
        debugLog ("Modifying effect %s\n", effectFileName (record).c_str());
        return writeEffectListFile (startingSize);
    }
    if (cmd == FxCmd::Remove)
    {
        // The record stays and only its installed byte is cleared, so the list does not shrink and
        // a later Add can restore the record.
        bytes[place + (int64_t) DeviceEffectListEntry::installedByte] = 0;
        {
            std::lock_guard<std::recursive_mutex> guard (dataLock);
            effect.availability = 1;
        }
        // The list first: a list that failed leaves the module where it was, and a module left
        // over after the list is only space.
        if (! writeEffectListFile (startingSize))
            return false;
        std::lock_guard<std::mutex> guard (transferLock);
        // Each file has its own try, so a failure on the first does not keep the second from being
        // removed. The result is true either way, because the confirmed list already shows the
        // module as not installed.
        for (const auto& name : { effectFileName (record), effectBaseName (effect.fileName) + ".VIC" })
        {
            try
            {
                unlinkDeviceFile (name);
            }
            catch (const std::exception& e)
            {
                debugLog ("The removed module's file %s stays on the device - %s\n", name.c_str(), e.what());
            }
        }
        return true;
    }

    const auto plan = EffectListFile (file).planAdd ((size_t) place, effect.id, cmd == FxCmd::Upgrade, newInstall);
    using Kind = EffectListFile::AddPlan::Kind;
    if (plan.kind == Kind::present)
        return false;
    // The module's files go before the list, so that the list does not name a module as installed
    // whose file failed to arrive.
    if (! copyEffectFiles (effect, plan.kind == Kind::replace, plan.kind == Kind::restore))
        return false;

    if (plan.kind == Kind::restore)
    {
        // A restore flips the installed byte back to 1 and leaves the rest of the record,
        // including its version text, which becomes the effect's deviceVersionText.
        static_cast<uint8_t*> (file.getData())[plan.offset + DeviceEffectListEntry::installedByte] = 1;
        const auto kept = effectVersionText (EffectListFile (file).recordAt (plan.offset));
        std::lock_guard<std::recursive_mutex> guard (dataLock);
        effect.deviceVersionText = kept;
    }
    else
    {
        // The record carries the module's version; versionText is its category text.
        std::string listVersion;
        {
            std::lock_guard<std::recursive_mutex> guard (dataLock);
            listVersion = effectListVersionText (effect);
        }
        auto entry = EffectListFile::makeRecord (makeEffectFileName (effect.fileName), listVersion,
                                                 effect.favorite, effect.id);
        {
            std::lock_guard<std::recursive_mutex> guard (dataLock);
            effect.deviceVersionText = effectVersionText (entry);
        }
        if (plan.kind == Kind::replace)
        {
            // The old record's bytes from reservedByte to its end carry over into the new one, so
            // they must be read before the record is removed. The new record then goes in at the
            // same offset and the neighbours keep their order.
            const auto old = EffectListFile (file).recordAt (plan.offset);
            std::copy (old.bytes.begin() + DeviceEffectListEntry::reservedByte, old.bytes.end(),
                       entry.bytes.begin() + DeviceEffectListEntry::reservedByte);
            file.removeSection (plan.offset, DeviceEffectListEntry::size);
        }
        insertBytes (file, plan.offset, entry.bytes.data(), entry.bytes.size());
        // Registered before the list is sent; if sending fails, the undo takes the effect out
        // again because it was not there when the snapshot was made.
        if (deviceEffects.findById (effect.id) == nullptr)
            deviceEffects.add (&effect);
    }
    return writeEffectListFile (startingSize);
}

// Sends the companion icon file, if one applies, and then the module itself. A companion needs a
// current model, a highest generation bit of at least 2 and an icon extension of VIC or svg. The
// VIC path comes from the model's own entry for the id, the svg path from the effect passed in.
// replace and restore only feed the log line.
bool SW::copyEffectFiles (VdlEffect& effect, bool replace, bool restore)
{
    if (const auto* model = getCurrentModel())
    {
        debugLog ("Adding effect %s (replace: %d, restore: %d) favorite: %d\n", effect.getDisplayName (false).c_str(),
                  replace ? 1 : 0, restore ? 1 : 0, effect.favorite ? 1 : 0);
        if (highestSetBit (getEffectSupport().generationBits) >= 2)
        {
            const auto base = effectBaseName (effect.fileName);
            std::string companion, source;
            if (model->coloricon_extension == "VIC")
            {
                if (const auto* entry = model->effects.findById (effect.id))
                {
                    companion = base + ".VIC";
                    source = entry->icon.vicPath.get();
                }
                else
                    debugLog ("No .VIC file for effect %s in model %s: none written\n", effect.fileName.c_str(),
                              model->modelName.c_str());
            }
            else if (model->coloricon_extension == "svg")
            {
                companion = base + ".svg";
                source = effect.icon.svgPath.get();
            }
            if (! companion.empty())
            {
                pauseBeforeFileWrite();
                // Noted before the write starts, so that the undo also finds a file whose transfer
                // broke off halfway. The module file below follows the same order.
                copiedEffectFiles.push_back (companion);
                if (! writeLocalFile (companion, source, 0))
                    return false;
            }
        }
    }
    pauseBeforeFileWrite();
    copiedEffectFiles.push_back (makeEffectFileName (effect.fileName));
    if (! writeLocalFile (makeEffectFileName (effect.fileName), effect.localPath, 0))
        return false;
    std::lock_guard<std::recursive_mutex> guard (dataLock);
    // Set before the list is sent; a failed list write puts the former value back through the
    // undo.
    effect.availability = 0;
    return true;
}

bool SW::writeEffectListFile (size_t startingSize)
{
    // Checked before the device's list is touched. A list that began at 260 bytes is refused at
    // 234 and accepted at 260 or 286.
    if (deviceEffectListFile.getSize() < startingSize)
    {
        debugLog ("Warning! Attempting to write vdl list smaller than on device. This is possibly invalid!\n");
        return false;
    }
    pauseBeforeFileWrite();
    // Unlinked first (the device has no rename): from here a failure gives the old list back.
    effectListUnlinked = true;
    // Both ways of failing, false and an exception, leave effectListUnlinked set, which tells
    // undoEffectWrite to write the confirmed list back.
    try
    {
        if (! writeWholeFile (EffectListFile::deviceName, std::make_shared<juce::MemoryBlock> (deviceEffectListFile), 0))
        {
            debugLog ("Error: the effect list %s was not written, out of space\n", EffectListFile::deviceName);
            return false;
        }
    }
    catch (const std::exception& e)
    {
        debugLog ("Error: the effect list %s was not written - %s\n", EffectListFile::deviceName, e.what());
        throw;
    }
    effectListUnlinked = false;
    // From here on this list is the one a later failed write returns to.
    confirmEffectList (deviceEffectListFile);
    return true;
}

bool SW::waitForEffectLoad (VdlEffect& effect)
{
    // The steady clock keeps the deadline free of changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (server.getEffectLoadWaitMs());
    for (;;)
    {
        const int loadState = effect.loadState.load();
        // Only queued and loading are worth waiting for. Other states answer at once: true for
        // loaded, false for the rest, including a record whose load was not started. The state is
        // tested before the deadline, so a wait of 0 ms still accepts a loaded effect.
        if (loadState != VdlEffect::loadQueued && loadState != VdlEffect::loading)
            return loadState == VdlEffect::loaded;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
}

void SW::pauseBeforeFileWrite() const
{
    if (fxWritePauseMs > 0)
        std::this_thread::sleep_for (std::chrono::milliseconds (fxWritePauseMs));
}

//==============================================================================
void SW::addEffect (VdlEffect* effect)
{
    fxParamInfoLoaded = false;
    writeVdlList ({ effect }, FxCmd::Add, false);
}

void SW::addEffects (std::vector<VdlEffect*> effects)
{
    fxParamInfoLoaded = false;
    // A filled batch blocks the caller until it is written. An empty one goes to the controller
    // thread, where no effect is written but the closing flush and recount still run.
    const bool synchronous = ! effects.empty();
    writeVdlList (std::move (effects), FxCmd::Add, synchronous);
}

void SW::setEffectFavorite (int effectId, bool favorite)
{
    auto* effect = deviceEffects.findById ((uint32_t) effectId);
    if (effect == nullptr)
        return;
    {
        std::lock_guard<std::recursive_mutex> guard (dataLock);
        // Set before the write because Modify copies this field into the list record. The undo
        // snapshot is taken later and already holds the new value, so a failed Modify takes the
        // old one from the confirmed list instead.
        effect->favorite = favorite;
    }
    writeVdlList ({ effect }, FxCmd::Modify, false);
}

void SW::toggleEffectFavorite (int effectId)
{
    const auto* effect = deviceEffects.findById ((uint32_t) effectId);
    if (effect == nullptr)
        return;
    bool favorite = false;
    {
        // The lock covers just the read; setEffectFavorite takes it again for the change.
        std::lock_guard<std::recursive_mutex> guard (dataLock);
        favorite = effect->favorite;
    }
    setEffectFavorite (effectId, ! favorite);
}

void SW::removeEffect (int effectId)
{
    fxParamInfoLoaded = false;
    // An id that is not among the device's effects starts no write.
    if (auto* effect = deviceEffects.findById ((uint32_t) effectId))
        writeVdlList ({ effect }, FxCmd::Remove, false);
}
