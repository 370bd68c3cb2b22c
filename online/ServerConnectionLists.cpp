/*
 * Turns the server's JSON lists into stored records and answers lookups on them. The parsing
 * methods share one contract: empty text throws, text that is not JSON returns false, and JSON
 * without the expected list logs a warning or adds no records but still returns true. Stored lists
 * are guarded by listsMutex, and listeners and hooks are called after the locks are released. The
 * server info does the most: it records models and effects, starts the effect loads, queues the IR
 * file fetches that depend on them, and waits a limited time before it notifies.
 */
#include "online/ServerConnection.h"

#include "online/ServerConstants.h"
#include "online/ServerListFields.h"
#include "protocol/support/AppUtils.h"
#include "protocol/support/DebugLog.h"
#include "protocol/effects/EffectRegistry.h"

#include <chrono>
#include <thread>

// Replaces the whole list. JSON without an "apps" array therefore empties it, and no listener is
// called.
bool ServerConnection::processAppVersion (juce::String text, bool notify)
{
    if (text.isEmpty())
        throw 4;
    juce::var root;
    if (! parseListText (text, root))
        return false;
    const auto* apps = root.getProperty ("apps", {}).getArray();

    // Built before the lock is taken, so a reader sees the old list or the new one, but not a
    // half-filled one.
    std::vector<AppVersion> parsed;
    if (apps != nullptr)
        for (const auto& app : *apps)
            parsed.push_back ({ app.getProperty ("appName", {}).toString().toStdString(),
                                app.getProperty ("appVersionWin", {}).toString().toStdString(),
                                app.getProperty ("appVersionMac", {}).toString().toStdString() });
    {
        std::lock_guard<std::mutex> guard (listsMutex);
        appVersions = parsed;
    }
    if (apps == nullptr)
    {
        debugLog ("%s\n", appVersionWarning);
        return true;
    }
    if (! parsed.empty() && notify)
        call ([] (ConnectionListener*& l) { l->appVersionsReceived(); });
    return true;
}

// With clearFirst false the entries are merged into those already held. If A 1.0 is stored and a
// text lists A 2.0 and B 1.0, A stays at 1.0 and B is added.
bool ServerConnection::processModelVersion (juce::String text, bool notify, bool clearFirst)
{
    if (text.isEmpty())
        throw 4;
    juce::var root;
    if (! parseListText (text, root))
        return false;
    const auto* models = root.getProperty ("models", {}).getArray();

    bool listed = false;
    {
        std::lock_guard<std::mutex> guard (listsMutex);
        // Happens even when the text has no "models" array, so such a text still empties the list.
        if (clearFirst)
            modelVersions.clear();
        if (models != nullptr)
        {
            for (const auto& model : *models)
            {
                uint32_t id = 0;
                if (! parseModelId (model.getProperty ("modelId", {}).toString(), id))
                    continue;
                const auto known = std::any_of (modelVersions.begin(), modelVersions.end(),
                                                [id] (const ModelVersion& v) { return v.modelId == id; });
                if (known)
                    continue; // the first entry of an id wins
                modelVersions.push_back ({ id, model.getProperty ("modelVersion", {}).toString().toStdString(),
                                           (bool) model.getProperty ("update", {}) });
            }
        }
        // Counts what is stored, not what this text added: a merge that brings nothing new still
        // notifies if earlier entries exist. It is read here because the lock is gone when it is
        // used.
        listed = ! modelVersions.empty();
    }
    if (models == nullptr)
    {
        debugLog ("%s\n", modelVersionWarning);
        return true;
    }
    if (listed && notify)
        call ([] (ConnectionListener*& l) { l->modelVersionsReceived(); });
    return true;
}

bool ServerConnection::processMidiPortNames (juce::String text)
{
    if (text.isEmpty())
        throw 4;
    juce::var root;
    if (! parseListText (text, root))
        return false;
    // Here the root itself must be the array, not a property of an object.
    const auto* entries = root.getArray();
    if (entries == nullptr)
    {
        debugLog ("%s\n", midiPortNamesWarning);
        return true;
    }

    // An empty entry would match every port, and the device link would talk to any of them.
    std::vector<std::string> names;
    for (const auto& entry : *entries)
        if (auto name = entry.toString().toStdString(); ! name.empty())
            names.push_back (std::move (name));

    // A list with no usable name does not reach the hook, so the names passed on earlier stay in
    // force.
    if (! names.empty())
    {
        std::function<void (std::vector<std::string>)> hook;
        {
            std::lock_guard<std::mutex> guard (hookLock);
            // The hook is copied and called without the lock. Called under it, a hook that set
            // another hook would block on hookLock forever.
            hook = midiPortNamesHook;
        }
        if (hook)
            hook (names);
    }
    return true;
}

// Prefers the entry named appFamilyName, then falls back to the first one listed, then to an empty
// record.
AppVersion ServerConnection::GetAppVersion() const
{
    std::lock_guard<std::mutex> guard (listsMutex);
    for (const auto& app : appVersions)
        if (app.appName == appFamilyName)
            return app;
    return appVersions.empty() ? AppVersion {} : appVersions.front();
}

ModelVersion ServerConnection::GetModelVersion (int modelId) const
{
    std::lock_guard<std::mutex> guard (listsMutex);
    // Ids are stored unsigned, so the cast lets a negative int match the upper half of the range:
    // -1 matches FFFFFFFF. An unknown id gives a default record.
    for (const auto& model : modelVersions)
        if (model.modelId == (uint32_t) modelId)
            return model;
    return {};
}

bool ServerConnection::processServerInfo (juce::String text, bool notify)
{
    if (text.isEmpty())
        throw 4;
    juce::var root;
    if (! parseListText (text, root))
        return false;
    const auto* models = root.getProperty ("models", {}).getArray();

    // Notes a fetch while the lists are locked, so that it can be started once the lock is
    // released.
    struct VicFetch
    {
        VdlEffect* effect;
        std::string baseUrl;
        std::string urlFolder;
    };
    std::vector<VicFetch> vicFetches;
    std::vector<VdlEffect*> queued;
    {
        std::lock_guard<std::mutex> guard (listsMutex);
        // Overwritten by each list that parses; one without "vdl_url" leaves it empty.
        vdlUrl = root.getProperty ("vdl_url", {}).toString().toStdString();

        // The null test in the condition makes a missing "models" array an empty loop, so the rest
        // of the method still runs.
        for (int m = 0; models != nullptr && m < models->size(); ++m)
        {
            const auto& source = models->getReference (m);
            ServerModel model;
            if (! parseModelId (source.getProperty ("modelId", {}).toString(), model.modelId))
                continue;
            model.modelName = source.getProperty ("modelName", {}).toString().toStdString();
            model.jpegImage = source.getProperty ("jpegImage", {}).toString().toStdString();
            model.editor = (bool) source.getProperty ("editor", {});
            model.patch = (bool) source.getProperty ("patch", {});
            model.coloricon_url = source.getProperty ("coloricon_url", {}).toString().toStdString();
            model.coloricon_extension = source.getProperty ("coloricon_extension", {}).toString().toStdString();
            model.ir_processload = (float) (double) source.getProperty ("ir_processload", {});

            // Stored models are not replaced or removed here, since callers hold pointers to them.
            // The test comes before the effects are read, so a repeated model queues no loads and
            // no fetches.
            const auto known = std::any_of (serverModels.begin(), serverModels.end(),
                                            [&] (const ServerModel& s) { return s.modelId == model.modelId; });
            if (known)
                continue; // the first record of an id wins, also over an earlier list

            // The companion folder becomes a part of the IR files' local paths.
            bool withVic = model.coloricon_extension == "VIC";
            const auto urlFolder = lastPathPart (model.coloricon_url);
            if (withVic && ! isSafePathPart (urlFolder))
            {
                debugLog ("Model %08X: unusable companion folder \"%s\", no IR files are fetched\n", model.modelId,
                          model.coloricon_url.c_str());
                withVic = false;
            }

            const auto* effects = source.getProperty ("effects", {}).getArray();
            for (int e = 0; effects != nullptr && e < effects->size(); ++e)
            {
                const auto& item = effects->getReference (e);
                const auto fileName = item.getProperty ("fileName", {}).toString().toStdString();
                const auto typeName = item.getProperty ("typename", {}).toString().toStdString();
                const auto versionText = item.getProperty ("version", {}).toString();
                // An empty name would match (and take over) any record; a separator would
                // write outside the module folder.
                if (! isSafePathPart (fileName))
                {
                    debugLog ("Skipping an effect of %s: unusable file name \"%s\"\n", model.modelName.c_str(), fileName.c_str());
                    continue;
                }

                uint32_t listedId = 0;
                // An unusable type text does not drop the effect; the record merely gets no
                // listedId from it.
                const bool hasListedId = parseEffectId (item.getProperty ("type", {}).toString(), listedId);
                const auto version = versionToNumber (versionText);
                // A record another model (or an earlier list) listed is filled once, before its
                // load starts; the companion address stays with the model.
                bool fresh = false;
                auto* effect = model.effects.findOrCreateQueued (fileName, version, [&] (VdlEffect& record) {
                    record.version = version;
                    record.serverVersionText = versionText.toStdString();
                    record.fileName = fileName;
                    if (hasListedId)
                        record.listedId = listedId;
                    if (! typeName.empty())
                        record.name = typeName;
                }, fresh);
                // Only a record created by this call is queued, so a shared effect is loaded once.
                if (fresh)
                    queued.push_back (effect);
                // Added per model, even for a shared effect: two "VIC" models listing the same new
                // effect lead to one load but two fetches.
                if (withVic)
                    vicFetches.push_back ({ effect, model.coloricon_url, urlFolder });
            }
            // The model is moved after pointers to its effects were collected, so the effect
            // records must keep their addresses when their model moves.
            serverModels.push_back (std::move (model));
        }
    }

    // Loads start only after listsMutex is released, so a loader that looks up a model does not
    // block on this method.
    for (size_t i = 0; i < queued.size(); ++i)
    {
        try
        {
            EffectRegistry::instance().startLoader (*queued[i]);
        }
        catch (...)
        {
            // No thread: this record and the ones after it will not load.
            for (size_t rest = i; rest < queued.size(); ++rest)
                queued[rest]->loadState = VdlEffect::loadFailed;
            // Leaves before the fetches, the wait and the notification. The models recorded above
            // stay stored.
            throw;
        }
    }

    // The IR-file fetch reads the effect's category, which its loader sets: it starts once the
    // load has finished.
    for (const auto& fetch : vicFetches)
        tasks.start ([this, fetch] { fetchVicFileWhenLoaded (*fetch.effect, fetch.baseUrl, fetch.urlFolder); });

    // Listeners are told after this wait, so they normally find the effects loaded. A timeout does
    // not hold the notification back.
    waitForEffectLoads();
    if (notify && ! shuttingDown)
        call ([] (ConnectionListener*& l) { l->serverInfoReceived(); });
    return true;
}

// Covers the effects of all stored models, including those from earlier lists, not just the ones
// queued last.
void ServerConnection::waitForEffectLoads()
{
    // Collected up front, so that listsMutex is free during the sleeps below.
    std::vector<VdlEffect*> effects;
    for (auto* model : getServerModels())
        for (auto* effect : model->effects.snapshot())
            effects.push_back (effect);

    // One deadline for the whole set. With a limit of 2000 ms and ten stuck effects the wait ends
    // after about 2000 ms, not 20000; past the deadline each remaining effect is checked once and
    // logged if unfinished.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (options.effectLoadWaitMs);
    for (auto* effect : effects)
    {
        while (! effect->isLoadFinished() && ! shuttingDown)
        {
            if (std::chrono::steady_clock::now() >= deadline)
            {
                // The effect's loadState is not changed here, so a slow load can still complete
                // later.
                debugLog ("Effect %s has not finished loading in time: counted as failed\n", effect->fileName.c_str());
                break;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }
    }
}

// Runs as a task of its own and has no deadline: it polls until the load has finished or shutdown
// begins.
void ServerConnection::fetchVicFileWhenLoaded (VdlEffect& effect, const std::string& baseUrl, const std::string& urlFolder)
{
    while (! effect.isLoadFinished())
    {
        if (shuttingDown)
            return;
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
    VicFileFetcher fetcher;
    {
        std::lock_guard<std::mutex> guard (hookLock);
        // Copied so that a long fetch does not hold hookLock. A fetch already under way keeps its
        // copy when the fetcher is replaced.
        fetcher = vicFileFetcher;
    }
    if (fetcher)
        fetcher (effect, baseUrl, urlFolder);
}

// An empty function turns fetching off for tasks that have not yet taken their copy.
void ServerConnection::setVicFileFetcher (VicFileFetcher fetcher)
{
    std::lock_guard<std::mutex> guard (hookLock);
    vicFileFetcher = std::move (fetcher);
}

// The lock covers the search only. The pointer is used after it is released, which relies on
// serverModels keeping its records in place as it grows.
ServerModel* ServerConnection::FindModelByName (const std::string& name)
{
    std::lock_guard<std::mutex> guard (listsMutex);
    for (auto& model : serverModels)
        if (model.modelName == name)
            return &model;
    return nullptr;
}

ServerModel* ServerConnection::FindModelById (int modelId)
{
    std::lock_guard<std::mutex> guard (listsMutex);
    for (auto& model : serverModels)
        if (model.modelId == (uint32_t) modelId)
            return &model;
    return nullptr;
}

// Returns pointers to the stored records, not copies, in the order in which they were first
// listed.
std::vector<ServerModel*> ServerConnection::getServerModels()
{
    std::lock_guard<std::mutex> guard (listsMutex);
    std::vector<ServerModel*> models;
    for (auto& model : serverModels)
        models.push_back (&model);
    return models;
}
