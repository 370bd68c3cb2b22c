#include "online/ServerConnection.h"

#include "online/ServerConstants.h"
#include "online/ServerIds.h"
#include "protocol/DebugLog.h"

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
    {
        std::lock_guard<std::mutex> guard (listsMutex);
        vdlUrl = root.getProperty ("vdl_url", {}).toString().toStdString();
    }
    if (notify)
        call ([] (ConnectionListener*& l) { l->serverInfoReceived(); });
    return models != nullptr;
}
