#include "online/ServerConnection.h"

#include "online/ServerConstants.h"
#include "online/ServerListFields.h"
#include "protocol/support/AppUtils.h"
#include "protocol/support/DebugLog.h"

#include <chrono>
#include <thread>

bool ServerConnection::processAppVersion (juce::String text, bool notify)
{
    if (text.isEmpty())
        throw 4;
    const auto root = juce::JSON::parse (text);
    const auto* apps = root.getProperty ("apps", {}).getArray();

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
        debugLog ("WARNING: Unable to parse app version JSON!\n");
        return false;
    }
    if (! parsed.empty() && notify)
        call ([] (ConnectionListener*& l) { l->appVersionsReceived(); });
    return true;
}

bool ServerConnection::processModelVersion (juce::String text, bool notify, bool clearFirst)
{
    if (text.isEmpty())
        throw 4;
    const auto root = juce::JSON::parse (text);
    const auto* models = root.getProperty ("models", {}).getArray();

    bool listed = false;
    {
        std::lock_guard<std::mutex> guard (listsMutex);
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
        listed = ! modelVersions.empty();
    }
    if (models == nullptr)
    {
        debugLog ("WARNING: Unable to parse model version JSON!\n");
        return false;
    }
    if (listed && notify)
        call ([] (ConnectionListener*& l) { l->modelVersionsReceived(); });
    return true;
}

bool ServerConnection::processMidiPortNames (juce::String text)
{
    if (text.isEmpty())
        throw 4;
    const auto root = juce::JSON::parse (text);
    const auto* entries = root.getArray();
    if (entries == nullptr)
    {
        debugLog ("WARNING: Unable to parse MIDI ports JSON!\n");
        return false;
    }

    // An empty entry would match every port, and the device link would talk to any of them.
    std::vector<std::string> names;
    for (const auto& entry : *entries)
        if (auto name = entry.toString().toStdString(); ! name.empty())
            names.push_back (std::move (name));

    if (! names.empty())
    {
        std::function<void (std::vector<std::string>)> hook;
        {
            std::lock_guard<std::mutex> guard (hookLock);
            hook = midiPortNamesHook;
        }
        if (hook)
            hook (names);
    }
    return true;
}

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
    for (const auto& model : modelVersions)
        if (model.modelId == (uint32_t) modelId)
            return model;
    return {};
}

bool ServerConnection::processServerInfo (juce::String text, bool notify)
{
    if (text.isEmpty())
        throw 4;
    const auto root = juce::JSON::parse (text);
    const auto* models = root.getProperty ("models", {}).getArray();

    std::vector<VdlEffect*> vicEffects;
    {
        std::lock_guard<std::mutex> guard (listsMutex);
        vdlUrl = root.getProperty ("vdl_url", {}).toString().toStdString();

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

            const auto known = std::any_of (serverModels.begin(), serverModels.end(),
                                            [&] (const ServerModel& s) { return s.modelId == model.modelId; });
            if (known)
                continue; // the first record of an id wins, also over an earlier list

            // The model name and the companion folder become parts of local paths.
            if (! isSafePathPart (model.modelName))
            {
                debugLog ("Skipping model %08X: unusable model name \"%s\"\n", model.modelId, model.modelName.c_str());
                continue;
            }
            const bool withVic = model.coloricon_extension == "VIC";
            auto urlFolder = lastPathPart (model.coloricon_url);
            if (! isSafePathPart (urlFolder))
            {
                if (withVic)
                {
                    debugLog ("Skipping model %s: unusable companion folder \"%s\"\n", model.modelName.c_str(),
                              model.coloricon_url.c_str());
                    continue;
                }
                urlFolder.clear();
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

                const auto version = versionToNumber (versionText);
                auto* effect = model.effects.findOrCreate (fileName, version);
                effect->version = version;
                effect->serverVersionText = versionText.toStdString();
                effect->fileName = fileName;
                effect->icon.extension = model.coloricon_extension;
                effect->icon.baseUrl = model.coloricon_url;
                effect->icon.urlFolder = urlFolder;
                if (withVic)
                    vicEffects.push_back (effect);

                uint32_t listedId = 0;
                if (parseEffectId (item.getProperty ("type", {}).toString(), listedId))
                    effect->listedId = listedId;
                if (! typeName.empty())
                    effect->name = typeName;
                effect->startLoading();
            }
            serverModels.push_back (std::move (model));
        }
    }

    // The IR-file fetch reads the effect's category, which its loader sets: it starts once the
    // load has finished.
    for (auto* effect : vicEffects)
        tasks.start ([this, effect] { fetchVicFileWhenLoaded (*effect); });

    waitForEffectLoads();
    if (notify && ! shuttingDown)
        call ([] (ConnectionListener*& l) { l->serverInfoReceived(); });
    return models != nullptr;
}

void ServerConnection::waitForEffectLoads()
{
    std::vector<VdlEffect*> effects;
    for (auto* model : getServerModels())
        for (auto* effect : model->effects.snapshot())
            effects.push_back (effect);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (options.effectLoadWaitMs);
    for (auto* effect : effects)
    {
        while (! effect->isLoadFinished() && ! shuttingDown)
        {
            if (std::chrono::steady_clock::now() >= deadline)
            {
                debugLog ("Effect %s has not finished loading in time: counted as failed\n", effect->fileName.c_str());
                break;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }
    }
}

void ServerConnection::fetchVicFileWhenLoaded (VdlEffect& effect)
{
    while (! effect.isLoadFinished())
    {
        if (shuttingDown)
            return;
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
    std::function<void (VdlEffect&)> fetcher;
    {
        std::lock_guard<std::mutex> guard (hookLock);
        fetcher = vicFileFetcher;
    }
    if (fetcher)
        fetcher (effect);
}

void ServerConnection::setVicFileFetcher (std::function<void (VdlEffect&)> fetcher)
{
    std::lock_guard<std::mutex> guard (hookLock);
    vicFileFetcher = std::move (fetcher);
}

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

std::vector<ServerModel*> ServerConnection::getServerModels()
{
    std::lock_guard<std::mutex> guard (listsMutex);
    std::vector<ServerModel*> models;
    for (auto& model : serverModels)
        models.push_back (&model);
    return models;
}
