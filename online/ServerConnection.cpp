#include "online/ServerConnection.h"

#include "online/ServerConstants.h"
#include "online/ServerListFields.h"
#include "online/Utf8Text.h"
#include "protocol/support/AppUtils.h"
#include "protocol/support/ApplicationProperties.h"
#include "protocol/support/Constants.h"
#include "protocol/support/DebugLog.h"
#include "protocol/effects/EffectRegistry.h"
#include "protocol/support/LanguageFlag.h"

#include <chrono>

ServerConnection& ServerConnection::getInstance()
{
    // The registry is made first, so it outlives the connection whose loaders write into it.
    EffectRegistry::instance();
    static ServerConnection instance;
    static const bool loaderInstalled = (instance.installEffectLoader(), true);
    juce::ignoreUnused (loaderInstalled);
    return instance;
}

ServerConnection::ServerConnection() : ServerConnection (Options {})
{
}

ServerConnection::ServerConnection (Options connectionOptions) : options (std::move (connectionOptions))
{
}

ServerConnection::~ServerConnection()
{
    // A connection that was started and never stopped is stopped here, so no thread outlives it.
    Stop();
    removeEffectLoader();
}

bool ServerConnection::addListener (ConnectionListener* listener)
{
    if (listener == nullptr || ! ThreadSafeBroadcaster::addListener (listener))
        return false;

    // The current status takes its turn like a change, so a change stored after it is heard after it.
    ServerStatus current;
    uint64_t ticket = 0;
    bool inTurn = false;
    {
        std::lock_guard<std::mutex> guard (statusLock);
        current = status.load();
        inTurn = statusAnnouncer == std::this_thread::get_id(); // registered from a status listener
        if (! inTurn)
            ticket = statusTickets++;
    }
    if (inTurn)
        listener->serverStatusChanged (current);
    else
        announceInTurn (ticket, [listener, current] { listener->serverStatusChanged (current); });
    return true;
}

void ServerConnection::setMidiPortNamesHook (std::function<void (std::vector<std::string>)> hook, const void* owner)
{
    std::lock_guard<std::mutex> guard (hookLock);
    midiPortNamesHook = std::move (hook);
    midiPortNamesHookOwner = owner;
}

void ServerConnection::removeMidiPortNamesHook (const void* owner)
{
    std::lock_guard<std::mutex> guard (hookLock);
    if (midiPortNamesHookOwner != owner)
        return;
    midiPortNamesHook = nullptr;
    midiPortNamesHookOwner = nullptr;
}

std::string ServerConnection::GetDataFolder (int type)
{
    if (type == (int) Cache::ContentType::PatchBackup)
        return AppUtils::GetDocumentsFolder().getFullPathName().toStdString() + "/TRX-5PatchBackup/";
    const auto root = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    return root.getFullPathName().toStdString() + (type == (int) Cache::ContentType::SW3Data ? "/SW3/" : "/SW/");
}

//==============================================================================
void ServerConnection::setStatus (ServerStatus newStatus)
{
    uint64_t ticket = 0;
    {
        std::lock_guard<std::mutex> guard (statusLock);
        if (status.load() == newStatus)
            return;
        status.store (newStatus);
        ticket = statusTickets++;
    }
    announceInTurn (ticket, [this, newStatus] {
        call ([newStatus] (ConnectionListener*& l) { l->serverStatusChanged (newStatus); });
    });
}

void ServerConnection::announceInTurn (uint64_t ticket, const std::function<void()>& announce)
{
    {
        std::unique_lock<std::mutex> guard (statusLock);
        statusTurn.wait (guard, [&] { return statusAnnounced == ticket; });
        statusAnnouncer = std::this_thread::get_id();
    }
    struct EndTurn
    {
        ServerConnection& owner;
        ~EndTurn()
        {
            {
                std::lock_guard<std::mutex> guard (owner.statusLock);
                owner.statusAnnouncer = {};
                ++owner.statusAnnounced;
            }
            owner.statusTurn.notify_all();
        }
    } endTurn { *this };
    announce(); // outside the lock: a later change waits for its turn, not for the lock
}

bool ServerConnection::IsEnglish()
{
    std::unique_lock<std::mutex> guard (languageLock);
    if (languageAsking)
    {
        // Asked again from a listener's own answer: the last answer is all there is.
        if (languageAsker == std::this_thread::get_id())
            return LanguageFlag::isEnglish();
        // Another thread is asking: its answer is this one's too. A listener that does not answer
        // in time leaves the last answer.
        const auto round = languageRound;
        if (languageAnswered.wait_for (guard, std::chrono::milliseconds (2000), [&] { return languageRound != round; }))
            return languageAnswer;
        return LanguageFlag::isEnglish();
    }
    languageAsking = true;
    languageAsker = std::this_thread::get_id();
    guard.unlock();

    std::string language = "en";
    struct EndRound
    {
        ServerConnection& owner;
        const std::string& language;
        ~EndRound()
        {
            const bool english = language == "en";
            LanguageFlag::setEnglish (english);
            {
                std::lock_guard<std::mutex> lock (owner.languageLock);
                owner.languageAnswer = english;
                owner.languageAsking = false;
                owner.languageAsker = {};
                ++owner.languageRound;
            }
            owner.languageAnswered.notify_all();
        }
    } endRound { *this, language };
    call ([&language] (ConnectionListener*& l) { l->queryLanguage (language); });
    return language == "en";
}

std::string ServerConnection::newsListName() const
{
    // Before start-up has configured the settings there is no setting: read as "en".
    auto& properties = getApplicationProperties();
    if (properties.getStorageParameters().applicationName.isEmpty())
        return newsListNameEnglish;
    auto* settings = properties.getUserSettings();
    const auto language = settings != nullptr ? settings->getValue (SettingsKeys::language, "en") : juce::String ("en");
    return language == "en" ? newsListNameEnglish : newsListNameJapanese;
}

//==============================================================================
void ServerConnection::Start()
{
    if (workerThread.joinable())
        return;
    shuttingDown = false;
    stopRequested = false;

    const bool reachable = isServerReachable();
    workerThread = std::thread ([this, reachable] { monitorConnection (reachable); });
    if (! reachable)
        startCacheReader();
}

void ServerConnection::Stop()
{
    shuttingDown = true;
    bool changed = false;
    {
        std::lock_guard<std::mutex> guard (workerMutex);
        bool expected = false;
        changed = stopRequested.compare_exchange_strong (expected, true);
    }
    if (changed)
        workerWakeup.notify_all();
    cancelRequests();

    if (workerThread.joinable())
    {
        if (workerThread.get_id() == std::this_thread::get_id())
            workerThread.detach();
        else
            workerThread.join();
    }
    tasks.joinAll();
    stopRequested = false;
}

void ServerConnection::monitorConnection (bool reachableAtStart)
{
    try
    {
        bool wasReachable = reachableAtStart;
        if (reachableAtStart)
            startOnlineFetch();
        else
            setStatus (ServerStatus::Offline);

        for (;;)
        {
            {
                std::unique_lock<std::mutex> lock (workerMutex);
                const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (options.workerIntervalMs);
                workerWakeup.wait_until (lock, until, [this] { return stopRequested.load(); });
            }
            if (stopRequested.load() || shuttingDown)
                return;

            // A running fetch speaks for the server until it ends: taking the server for gone in
            // the meantime (as the state at Start would) announced Offline during every fetch that
            // outlasted a cycle, and started the next fetch after it, without end.
            if (fetchRunning.load())
                continue;
            const bool reachable = isServerReachable();
            if (stopRequested.load() || shuttingDown)
                return; // a test cut short by Stop says nothing about the server
            if (reachable == wasReachable)
            {
                // A fetch that failed, or was refused while another ran, is tried again while the
                // server stays reachable.
                if (reachable && fetchAgain.exchange (false))
                    startOnlineFetch();
                continue;
            }
            wasReachable = reachable;
            if (reachable)
                startOnlineFetch();
            else
                setStatus (ServerStatus::Offline);
        }
    }
    catch (const std::exception& e)
    {
        debugLog ("Server worker ended: %s\n", e.what());
    }
}

bool ServerConnection::startOnlineFetch()
{
    // One fetch at a time: a fetch that outlasts the worker's interval would otherwise have
    // the worker queue one fetch after another. The refused one follows at the next cycle.
    bool idle = false;
    if (! fetchRunning.compare_exchange_strong (idle, true))
    {
        debugLog ("A fetch is still running: the next one waits for the worker's next cycle\n");
        fetchAgain = true;
        return false;
    }
    fetchAgain = false;
    try
    {
        tasks.start ([this] {
            struct Done
            {
                std::atomic<bool>& flag;
                ~Done() { flag = false; }
            } done { fetchRunning };
            fetchOnline();
        });
    }
    catch (...)
    {
        fetchRunning = false;
        throw;
    }
    return true;
}

void ServerConnection::startCacheReader()
{
    tasks.start ([this] { readCache(); });
}

void ServerConnection::throwIfStopping() const
{
    if (shuttingDown)
        throw Cancelled {};
}

std::vector<ServerConnection::ListStep> ServerConnection::listSteps (bool online)
{
    ListStep apps { appVersionListName, "apps", appVersionWarning, online,
                    [this] (juce::String t, bool notify) { return processAppVersion (t, notify); } };
    ListStep models { modelVersionListName, "models", modelVersionWarning, online,
                      [this] (juce::String t, bool notify) { return processModelVersion (t, notify, true); } };
    ListStep ports { midiPortNameListName, nullptr, midiPortNamesWarning, false,
                     [this] (juce::String t, bool) { return processMidiPortNames (t); } };
    ListStep effects { vdlListName, "models", nullptr, true,
                       [this] (juce::String t, bool notify) { return processServerInfo (t, notify); } };
    ListStep news { newsListName(), "models", nullptr, true,
                    [this] (juce::String t, bool notify) { return processNewsInfo (t, notify); } };
    if (online)
        return { apps, models, ports, effects, news };
    return { apps, models, effects, ports, news };
}

void ServerConnection::fetchStep (const ListStep& step)
{
    throwIfStopping();
    const auto& base = options.addresses.archiveBaseUrl;
    auto text = downloadText (base, step.fileName);
    throwIfStopping();
    const auto shape = listShape (text, step.arrayKey);
    // A text that is no list at all (an error page sent as the list) fails the fetch before any
    // listener hears of it; the good cached copy stays and is read back.
    if (shape == ListShape::notJson || (shape == ListShape::withList && ! step.parser (text, step.notify)))
    {
        debugLog ("Refused %s: not a list\n", step.fileName.c_str());
        throw 4;
    }
    if (shape == ListShape::withList)
    {
        cacheText (base, step.fileName, text);
        return;
    }

    // JSON without its list is only warned about, and never cached: the list is filled from the
    // cached copy, so a server that sends the wrong shape leaves the lists the cache holds.
    debugLog ("%s holds no list: it is not cached\n", step.fileName.c_str());
    const auto cached = Cache::Load (step.fileName, Cache::ContentType::AppData);
    if (listShape (cached, step.arrayKey) == ListShape::withList)
    {
        if (step.warning != nullptr)
            debugLog ("%s\n", step.warning);
        debugLog ("Read the cached %s instead\n", step.fileName.c_str());
        if (step.parser (cached, step.notify))
            return;
    }
    step.parser (text, step.notify); // nothing better: the text as it is, with its warning
}

bool ServerConnection::readCachedStep (const ListStep& step)
{
    const auto& name = step.fileName;
    const auto file = Cache::GetFile (name, Cache::ContentType::AppData);
    if (file.isDirectory())
    {
        // What stands in a list's place goes, so the next fetch caches the list again.
        debugLog ("Unable to read the cached %s: a folder stands in its place\n", name.c_str());
        Cache::Discard (name, Cache::ContentType::AppData);
        return false;
    }
    if (! file.exists())
        return false;
    const auto text = Cache::Load (name, Cache::ContentType::AppData);
    if (listShape (text, step.arrayKey) != ListShape::withList)
    {
        debugLog ("Refused the cached %s: not a list; removed from the cache\n", name.c_str());
        Cache::Discard (name, Cache::ContentType::AppData);
        return false;
    }
    return step.parser (text, step.notify);
}

void ServerConnection::fetchOnline()
{
    setStatus (ServerStatus::Fetching);
    std::lock_guard<std::mutex> sequence (sequenceMutex);
    try
    {
        for (const auto& step : listSteps (true))
            fetchStep (step);
        throwIfStopping();
        setStatus (ServerStatus::Online);
        return;
    }
    catch (const Cancelled&)
    {
        return;
    }
    catch (const std::exception& e)
    {
        debugLog ("Online fetch failed: %s\n", e.what());
    }
    catch (...)
    {
        debugLog ("Online fetch failed\n");
    }

    if (shuttingDown)
        return;
    fetchAgain = true;
    try
    {
        startCacheReader();
    }
    catch (const std::exception& e)
    {
        debugLog ("Unable to start the cache reader: %s\n", e.what());
    }
    setStatus (ServerStatus::Failed);
}

void ServerConnection::readCache()
{
    std::lock_guard<std::mutex> sequence (sequenceMutex);
    // Each cached list on its own: one that is missing or damaged leaves the others to be read.
    bool all = true;
    for (const auto& step : listSteps (false))
    {
        if (shuttingDown)
            return;
        try
        {
            all = readCachedStep (step) && all;
        }
        catch (const std::exception& e)
        {
            debugLog ("Unable to read the cached %s: %s\n", step.fileName.c_str(), e.what());
            all = false;
        }
        catch (...)
        {
            all = false;
        }
    }
    if (! all)
        debugLog ("Unable to read cached files.\n");
}
