/*
 * Builds the list of emulatable models and fetches each model's picture, identity file and patch
 * archive. A request runs as a background task that takes the list from the server, or from the
 * cache when the server cannot be reached, and parses it into records. After a fresh download each
 * listed model then gets a task of its own, and the run ends when they have all finished. Records
 * live in emulationStore, while emulatableModels points at those in the current list;
 * emulationLock guards the list and emulationRunLock keeps whole runs apart.
 */
#include "online/ServerConnection.h"

#include "online/ServerConstants.h"
#include "online/ServerListFields.h"
#include "protocol/support/AppUtils.h"
#include "protocol/support/DebugLog.h"

#include <algorithm>
#include <future>
#include <system_error>

// The future gives the run's result, or rethrows what the run threw. In the deferred case the work
// runs on the thread that calls get() or wait(); a caller that does neither starts nothing, and
// wait_for() only reports that the work is deferred.
std::future<bool> ServerConnection::DownloadEmulations()
{
    auto result = std::make_shared<std::promise<bool>>();
    auto future = result->get_future();
    try
    {
        tasks.start ([this, result] {
            try
            {
                result->set_value (runEmulationDownload());
            }
            catch (...)
            {
                result->set_exception (std::current_exception());
            }
        });
    }
    catch (const std::system_error&)
    {
        // No thread to be had: the work runs when the result is waited for.
        return std::async (std::launch::deferred, [this] { return runEmulationDownload(); });
    }
    return future;
}

bool ServerConnection::runEmulationDownload()
{
    // One download at a time: a second one would rebuild the list under the first one's tasks.
    std::lock_guard<std::mutex> run (emulationRunLock);
    // Checked after the lock, because an earlier run may have held it for a long time, and again
    // after the server probe, which can take a while too.
    if (shuttingDown)
        return false;
    const bool reachable = isServerReachable();
    if (shuttingDown)
        return false;
    // The cached branch only rebuilds the list. It starts no model downloads, so its records keep
    // the available flag that parsing sets.
    return reachable ? downloadEmulations() : readCachedEmulations();
}

bool ServerConnection::downloadEmulations()
{
    const auto& base = options.addresses.emulationBaseUrl;
    try
    {
        auto text = downloadText (base, emulationListName);
        const auto shape = listShape (text, "models");
        if (shape == ListShape::withoutList)
        {
            // JSON without its list is never cached over a good copy: the cached list is used.
            debugLog ("%s holds no list: it is not cached\n", emulationListName.c_str());
            // A cached list ends the run with true here, without the model downloads further down.
            if (readCachedEmulations())
                return true;
            processEmulations (text); // nothing better: no models, with its warning
            return false;
        }
        // Either refusal leaves the current list as it was: processEmulations returns false before
        // it clears anything.
        if (shape == ListShape::notJson || ! processEmulations (text))
        {
            debugLog ("Refused %s: not a list\n", emulationListName.c_str());
            return false;
        }
        // Stored only after it parsed, so a refused text cannot replace the cached copy.
        cacheText (base, emulationListName, text);
    }
    catch (...)
    {
        debugLog ("Unable to download %s\n", emulationListName.c_str());
        return false;
    }

    // Each model on a thread of its own, so the models download at the same time.
    std::vector<std::future<void>> finished;
    // The loop walks a copy of the pointers, so emulationLock is not held while models download
    // and GetAvailableEmulations can still answer.
    for (auto* model : getEmulatableModels())
    {
        auto done = std::make_shared<std::promise<void>>();
        finished.push_back (done->get_future());
        auto job = [this, model, done] {
            // Download errors are caught inside this call and end up in the model's available
            // flag, so the promise is set for a failed model too.
            downloadEmulationModel (*model);
            done->set_value();
        };
        try
        {
            tasks.start (job);
        }
        catch (const std::system_error&)
        {
            // Without a thread the model is downloaded right here, and the models after it wait
            // their turn.
            job();
        }
    }
    // The jobs use this object and the records, so the run does not return before they end, not
    // even during shutdown.
    for (auto& f : finished)
        f.wait();
    // True does not mean that each model succeeded; a failed one shows only in its available flag.
    return ! shuttingDown;
}

void ServerConnection::downloadEmulationModel (EmulatableModel& model)
{
    try
    {
        // A throw from here is handled like a failed download: it lands in the handlers below and
        // the model becomes unavailable.
        throwIfStopping();
        downloadFile (model.jpegImage, true);
        downloadFile (model.identityInfo, false);
        const auto target = GetDataFolder ((int) Cache::ContentType::AppData) + cacheFolderName + model.binFile;
        // An archive whose entries were all skipped leaves no patch file to emulate from.
        if (DownloadAndUnzip (model.allPatch, target).isEmpty())
        {
            debugLog ("The patch archive of %s holds no patch file\n", model.modelName.c_str());
            model.available = false;
        }
    }
    catch (const std::exception& e)
    {
        debugLog ("Emulation data of %s unavailable: %s\n", model.modelName.c_str(), e.what());
        model.available = false;
    }
    catch (...)
    {
        debugLog ("Emulation data of %s unavailable\n", model.modelName.c_str());
        model.available = false;
    }
}

// Returns false for a cache entry that is absent, unreadable or without a list. An entry without a
// list is not processed, so it cannot empty the current one.
bool ServerConnection::readCachedEmulations()
{
    try
    {
        const auto text = Cache::Load (emulationListName, Cache::ContentType::AppData);
        if (listShape (text, "models") == ListShape::withList && processEmulations (text))
            return true;
    }
    catch (...)
    {
    }
    debugLog ("Unable to read cached emulations.\n");
    return false;
}

bool ServerConnection::processEmulations (juce::String text)
{
    // This throws an int, not a std::exception, so of the usual handlers only catch (...) sees it.
    if (text.isEmpty())
        throw 4;
    juce::var root;
    if (! parseListText (text, root))
        return false;
    const auto* entries = root.getProperty ("models", {}).getArray();

    // Taken after parsing, so a text that is not JSON leaves the list untouched and readers are
    // not held up by the parser.
    std::lock_guard<std::mutex> guard (emulationLock);
    // Drops the pointers only. The records stay in emulationStore, where later lists find them
    // again and callers may still hold their addresses.
    emulatableModels.clear();
    if (entries == nullptr)
    {
        debugLog ("WARNING: Unable to parse emulatable models JSON!\n");
        return true;
    }

    for (const auto& entry : *entries)
    {
        // Filled and checked as a local first, so a refused entry adds nothing to the store.
        EmulatableModel parsed;
        if (! parseModelId (entry.getProperty ("modelId", {}).toString(), parsed.modelId))
        {
            debugLog ("Skipping an emulatable model: unusable id \"%s\"\n",
                      entry.getProperty ("modelId", {}).toString().toRawUTF8());
            continue;
        }
        parsed.modelName = entry.getProperty ("modelName", {}).toString().toStdString();
        parsed.jpegImage = entry.getProperty ("jpegImage", {}).toString().toStdString();
        parsed.identityInfo = entry.getProperty ("identityInfo", {}).toString().toStdString();
        parsed.allPatch = entry.getProperty ("allPatch", {}).toString().toStdString();
        parsed.binFile = EmulatableModel::binFileFor (parsed.allPatch);

        // The name and the addresses' last parts become names of local files.
        if (! isSafePathPart (parsed.modelName) || ! isSafePathPart (fileNameFromPath (parsed.jpegImage))
            || ! isSafePathPart (fileNameFromPath (parsed.identityInfo))
            || ! isSafePathPart (fileNameFromPath (parsed.allPatch)))
        {
            debugLog ("Skipping emulatable model %08X: unusable name \"%s\" or file name\n", parsed.modelId,
                      parsed.modelName.c_str());
            continue;
        }

        // An entry seen before keeps its record, so the pointers handed out stay meaningful;
        // a duplicate within this list gets a record of its own.
        EmulatableModel* record = nullptr;
        // With the list A, A, the first A takes record 1. The second finds record 1 already listed
        // and gets record 2. When the same list arrives again, the two entries map to records 1
        // and 2 once more and the store does not grow.
        for (auto& stored : emulationStore)
            if (stored.sameEntry (parsed)
                && std::find (emulatableModels.begin(), emulatableModels.end(), &stored) == emulatableModels.end())
            {
                record = &stored;
                break;
            }
        if (record == nullptr)
        {
            // Pointers to earlier records are in use, so emulationStore must be a container that
            // does not move its elements when it grows.
            record = &emulationStore.emplace_back();
            record->modelId = parsed.modelId;
            record->modelName = parsed.modelName;
            record->jpegImage = parsed.jpegImage;
            record->identityInfo = parsed.identityInfo;
            record->allPatch = parsed.allPatch;
            record->binFile = parsed.binFile;
        }
        // Also resets a reused record whose last download failed; the model gets a new try, and a
        // new failure clears the flag again.
        record->available = true;
        emulatableModels.push_back (record);
    }
    return true;
}

// The vector is a snapshot: a model whose download fails later stays in it, so holders should look
// at the flag again.
std::vector<EmulatableModel*> ServerConnection::GetAvailableEmulations() const
{
    std::lock_guard<std::mutex> guard (emulationLock);
    std::vector<EmulatableModel*> available;
    for (auto* model : emulatableModels)
        if (model->available)
            available.push_back (model);
    return available;
}

std::vector<EmulatableModel*> ServerConnection::getEmulatableModels() const
{
    std::lock_guard<std::mutex> guard (emulationLock);
    return emulatableModels;
}
