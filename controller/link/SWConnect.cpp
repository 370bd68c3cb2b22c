/*
 * Brings a device from its first identity query to the connected state by running a fixed sequence
 * of blocking commands on the calling thread. The identity decides the branches: an unknown model
 * is given up, an outdated one goes to the firmware update, and one particular device first
 * receives a model file. Failures travel as exceptions up to connect, which restores the earlier
 * state and reports false. Between steps and inside the waiting loops the code asks mustEnd, so
 * that a stopped link or an unplugged device ends the sequence early.
 */
#include "controller/core/SW.h"

#include "online/ServerConnection.h"
#include "protocol/support/AppUtils.h"
#include "protocol/support/DebugLog.h"

#include <chrono>
#include <stdexcept>
#include <thread>

namespace
{
constexpr uint32_t emulatingDevice = 0x6E001000;
constexpr int64_t identityId = 0x6;
constexpr int64_t enterAsyncId = 0x52;
constexpr int64_t enterSyncId = 0x50;
constexpr int64_t emulationModelId = 0x58;
constexpr int64_t resetMachineId = 0x59;
constexpr int64_t unlinkId = 0x6024;
constexpr int64_t flushId = 0x6009;
constexpr int64_t patchInfoId = 0x44;
constexpr int64_t fxParamInfoId = 0x6404;
constexpr int64_t globalDataId = 0x640A;
constexpr int64_t getSelectedId = 0x33;
constexpr int64_t irInfoId = 0xF0001A;
constexpr int64_t advancedIrInfoId = 0xF00042;
constexpr int64_t enableAudioId = 0x57;
constexpr int64_t emulationSubCheckId = 0x585;
constexpr uint32_t identityTimeoutMs = 5000;
constexpr uint32_t fxParamInfoTimeoutMs = 15000;
constexpr int modelFileTimeoutMs = 10000;
// Also the polling interval while waiting for the emulation download.
constexpr int effectLoadPollMs = 50;
const std::string modelFileName = "MODEL.VSP";
const std::string effectListFileName = "FLST_SEQ.VT2";

// Thrown when the link is being stopped or the device vanished: the connect ends at once.
struct LinkStopping : std::runtime_error
{
    // The flag only chooses the text that connect logs; both cases end the connect in the same
    // way.
    explicit LinkStopping (bool deviceGone = false)
        : std::runtime_error (deviceGone ? "ERROR: the device was unplugged" : "the link is being stopped")
    {
    }
};

bool takesShortIrRequest (uint32_t id)
{
    return id == 0x6E001900 || id == 0x6E001A00;
}

CommandRequest request (int64_t id, uint32_t timeoutMs = 5000)
{
    CommandRequest r;
    r.id = id;
    r.timeoutMs = timeoutMs;
    return r;
}
} // namespace

void SW::connect (std::function<void (bool)> done)
{
    debugLog ("------------ CONNECTING -------------\n");
    // Put back if the connect fails, so that an unsuccessful attempt leaves the state as it was.
    const auto saved = getState();
    bool ok = false;
    OperationWatch::Scope operation (operations);
    keepWatching(); // the poll that started this connect waits for its result otherwise
    try
    {
        // The pause returns false only when mustEnd was true. If the link is not stopping, the
        // cause must be the vanished device, which is what the negated flag passes on here and at
        // the other throws.
        if (! pauseUnlessStopping (linkTimings.settleMs))
            throw LinkStopping (! stopping);
        VexoDevice::connect ({});
        // On false neither the saved state is restored nor done called, so a caller must not count
        // on done being called for every connect.
        if (! runConnectSteps())
            return; // given up or handed over: no result
        ok = true;
    }
    catch (const std::exception& e)
    {
        debugLog ("Connect failed: %s\n", e.what());
    }
    catch (...)
    {
        debugLog ("Connect failed\n");
    }
    if (ok)
        debugLog ("------------ CONNECTED -------------\n");
    else
        setState (saved);
    // Called outside the try block, so an exception thrown by done is not taken for a failed
    // connect. The operation scope is still open while it runs.
    if (done)
        done (ok);
}

bool SW::runConnectSteps()
{
    // A plain step needs the command to complete but does not look at the status the device
    // reports; checked also throws when the device reports a failure.
    auto step = [this] (int64_t id, uint32_t timeoutMs = 5000) {
        if (mustEnd())
            throw LinkStopping (! stopping);
        return execute (request (id, timeoutMs));
    };
    auto checked = [this] (int64_t id) {
        if (mustEnd())
            throw LinkStopping (! stopping);
        return executeChecked (request (id));
    };

    step (identityId, identityTimeoutMs);
    // Read only after the identity step, and kept in a local so that all later branches decide on
    // the same device.
    const auto id = deviceId.load();
    const auto version = server.GetModelVersion ((int) id);
    if (version.modelId == 0 || version.modelVersion.empty())
    {
        debugLog ("No model record for device 0x%08X: giving it up\n", (unsigned) id);
        disconnect();
        return false;
    }

    checked (enterAsyncId);
    // Both conditions are needed: the device's version is lower than the record's, and the record
    // asks for an update.
    if (versionToNumber (getFirmwareVersion()) < versionToNumber (version.modelVersion) && version.update)
        return handOverToFirmwareUpdate();

    // Stays without a shared state for other devices, so it may only be waited on and read under
    // the same id check as below.
    std::future<bool> emulations;
    if (id == emulatingDevice)
        prepareEmulatingDevice (emulations);

    checked (enterSyncId);
    step (patchInfoId);
    if (mustEnd())
        throw LinkStopping (! stopping);
    loadAllPatches();
    // The first three are the infoReadId, descriptorId and spaceId of FileSystemSteps.
    for (const int64_t query : { 0x6011, 0x6002, 0x6029, 0x6411, 0x55, 0x48 })
        step (query);

    getFxParamInfo (false);
    if (mustEnd())
        throw LinkStopping (! stopping);
    readEffectDescriptions();
    // Set only after the descriptions were read, since a failure there throws past this line.
    fxParamInfoLoaded = true;
    step (globalDataId);
    step (getSelectedId);

    if (isEmbedded())
    {
        if (mustEnd())
            throw LinkStopping (! stopping);
        requestSonglistNames (0, 100);
        step (takesShortIrRequest (id) ? irInfoId : advancedIrInfoId);
    }
    checked (enableAudioId);
    waitForEffectLoads();
    countFxUsage (true);

    if (id == emulatingDevice && ! isEmbedded())
    {
        // Normally returns at once, because prepareEmulatingDevice has already waited for the same
        // future without taking its value.
        waitForEmulations (emulations);
        emulations.get(); // a failed download ends the connect; its value does not matter
        enqueue (request (emulationSubCheckId));
    }
    dropModelPictures();
    return true;
}

void SW::readEffectDescriptions()
{
    // Its first answer is a status: one that reports a failure ends the run (its handler) and
    // fails the connect with the device's text, as a checked step does.
    {
        // Clears the text of an earlier run, which would otherwise be reported for this one. The
        // lock is not held while execute waits for the device.
        std::lock_guard<std::recursive_mutex> guard (dataLock);
        paramInfoFailure.clear();
    }
    try
    {
        execute (request (fxParamInfoId, fxParamInfoTimeoutMs));
    }
    catch (const std::runtime_error&)
    {
        std::string text;
        {
            std::lock_guard<std::recursive_mutex> guard (dataLock);
            text = paramInfoFailure;
        }
        // Without a text from the device the failure was of another kind, such as a timeout, and
        // the original exception goes on unchanged.
        if (text.empty())
            throw;
        failWith ("ERROR in command response : FX Param Info - " + text);
    }
}

void SW::prepareEmulatingDevice (std::future<bool>& emulations)
{
    // Started before the device is asked for its model, so that the two can overlap.
    emulations = server.DownloadEmulations();
    if (mustEnd())
        throw LinkStopping (! stopping);
    execute (request (emulationModelId));
    waitForEmulations (emulations);

    const auto* model = findEmulatableModel (255);
    if (model == nullptr)
        failWith ("ERROR loading pCurrModel");
    writeModelFile (fileNameFromPath (model->identityInfo));

    if (mustEnd())
        throw LinkStopping (! stopping);
    execute (request (resetMachineId));
    auto unlink = request (unlinkId);
    unlink.text = effectListFileName;
    // The status is not checked: the list file may already be missing.
    execute (unlink);
    execute (request (flushId));
}

// Returns once the result is ready but does not take it, so the caller can wait again and later
// call get, which rethrows a failed download. A future without a shared state returns immediately.
void SW::waitForEmulations (std::future<bool>& emulations)
{
    // The download ends by itself when the server connection stops; the link may stop first.
    while (emulations.valid())
    {
        const auto status = emulations.wait_for (std::chrono::milliseconds (effectLoadPollMs));
        if (status == std::future_status::ready)
            return;
        if (status == std::future_status::deferred)
        {
            emulations.wait(); // no thread was to be had: it runs here
            return;
        }
        if (mustEnd())
            throw LinkStopping (! stopping);
    }
}

void SW::writeModelFile (const std::string& identityName)
{
    auto identity = std::make_shared<juce::MemoryBlock>();
    if (! Cache::Load (identityName, *identity, Cache::ContentType::AppData) || identity->isEmpty())
        failWith ("ERROR loading identity data! From: " + identityName);
    if (mustEnd())
        throw LinkStopping (! stopping);
    // A whole device-file write: nothing else writes files on the device meanwhile.
    std::lock_guard<std::mutex> exclusive (fileWriteLock);
    const auto run = writeDeviceFile (modelFileName, true, true, identity, modelFileTimeoutMs);
    // Other failures have already thrown inside writeDeviceFile; a run that comes back without
    // being Completed carries the out-of-space flag.
    if (run == nullptr || run->getStatus() != CommandState::Completed)
        failWith ("ERROR writing " + modelFileName + ": the device is out of space");
}

void SW::waitForEffectLoads()
{
    const bool embedded = isEmbedded();
    // One deadline is shared by all effects. Once it has passed, each effect that is still loading
    // is logged and skipped without further sleep.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (linkTimings.effectLoadWaitMs);
    for (auto* effect : deviceEffects.snapshot())
    {
        for (;;)
        {
            const int loadState = effect->loadState.load();
            if (loadState == VdlEffect::loaded || loadState == VdlEffect::loadFailed)
                break;
            if (embedded && loadState == VdlEffect::loadNew)
                break; // never started on this device: nothing to wait for
            if (mustEnd())
                throw LinkStopping (! stopping);
            if (std::chrono::steady_clock::now() >= deadline)
            {
                debugLog ("Effect %s still loading: connecting without it\n", effect->getDisplayName (true).c_str());
                break;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (effectLoadPollMs));
        }
    }
}

void SW::dropModelPictures()
{
    const auto* model = getCurrentModel();
    if (model == nullptr)
        return;
    // The pictures are drawn on the message thread; the records live as long as the process.
    auto effects = model->effects.snapshot();
    // The list is captured by value because the lambda runs after this method has returned.
    juce::MessageManager::callAsync ([effects] {
        for (auto* effect : effects)
            effect->icon.image.reset();
    });
}

bool SW::handOverToFirmwareUpdate()
{
    updateFirmware();
    return false; // the update has the device now: the connect ends without a result
}

// Sleeps in slices of at most 20 ms to notice a stop quickly: 50 ms becomes about 20, 20 and 10. A
// negative time counts as zero, and even then a pending stop gives false.
bool SW::pauseUnlessStopping (int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (std::max (0, ms));
    while (! mustEnd())
    {
        const auto now = std::chrono::steady_clock::now();
        if (now >= end)
            return true;
        std::this_thread::sleep_for (std::min<std::chrono::steady_clock::duration> (end - now, std::chrono::milliseconds (20)));
    }
    return false;
}

void SW::requestSonglistNames (int first, int last)
{
    auto r = request (0xF00018);
    // Each bound is sent as two 7-bit halves, low one first: 100 becomes 100 and 0, while 300
    // would become 44 and 2.
    r.params[0] = (uint8_t) (first & 0x7F);
    r.params[1] = (uint8_t) ((first >> 7) & 0x7F);
    r.params[2] = (uint8_t) (last & 0x7F);
    r.params[3] = (uint8_t) ((last >> 7) & 0x7F);
    execute (r);
}
