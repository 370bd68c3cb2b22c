#include "online/ServerConnection.h"

#include "online/ServerConstants.h"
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
    listener->serverStatusChanged (status.load());
    return true;
}

void ServerConnection::setMidiPortNamesHook (std::function<void (std::vector<std::string>)> hook)
{
    std::lock_guard<std::mutex> guard (hookLock);
    midiPortNamesHook = std::move (hook);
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
    if (status.load() == newStatus)
        return;
    status.exchange (newStatus);
    call ([newStatus] (ConnectionListener*& l) { l->serverStatusChanged (newStatus); });
}

bool ServerConnection::IsEnglish()
{
    // A second thread asking while the listeners are being asked takes the last answer instead
    // of waiting; the readers on the MIDI thread must never block here.
    std::unique_lock<std::mutex> asking (languageQueryLock, std::try_to_lock);
    if (! asking.owns_lock())
        return LanguageFlag::isEnglish();

    std::string language = "en";
    call ([&language] (ConnectionListener*& l) { l->queryLanguage (language); });
    const bool isEnglish = language == "en";
    LanguageFlag::setEnglish (isEnglish);
    return isEnglish;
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

            const bool reachable = status.load() == ServerStatus::Fetching ? reachableAtStart : isServerReachable();
            if (stopRequested.load() || shuttingDown)
                return; // a test cut short by Stop says nothing about the server
            if (reachable == wasReachable)
                continue;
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

void ServerConnection::startOnlineFetch()
{
    // One fetch at a time: a fetch that outlasts the worker's interval would otherwise have
    // the worker queue one fetch after another.
    bool idle = false;
    if (! fetchRunning.compare_exchange_strong (idle, true))
    {
        debugLog ("A fetch is still running: no second one is started\n");
        return;
    }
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

void ServerConnection::fetchStep (const std::string& fileName, const std::function<bool (juce::String)>& parser)
{
    throwIfStopping();
    const auto& base = options.addresses.archiveBaseUrl;
    auto text = downloadText (base, fileName);
    throwIfStopping();
    // A text that its parser refuses (an error page sent as the list) fails the fetch; the
    // good cached copy stays and is read back.
    if (! parser (text))
        throw 4;
    cacheText (base, fileName, text);
}

void ServerConnection::fetchOnline()
{
    setStatus (ServerStatus::Fetching);
    std::lock_guard<std::mutex> sequence (sequenceMutex);
    try
    {
        fetchStep (appVersionListName, [this] (juce::String t) { return processAppVersion (t, true); });
        fetchStep (modelVersionListName, [this] (juce::String t) { return processModelVersion (t, true, true); });
        fetchStep (midiPortNameListName, [this] (juce::String t) { return processMidiPortNames (t); });
        fetchStep (vdlListName, [this] (juce::String t) { return processServerInfo (t, true); });
        fetchStep (newsListName(), [this] (juce::String t) { return processNewsInfo (t, true); });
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
    const auto cached = [] (const std::string& name) { return Cache::Load (name, Cache::ContentType::AppData); };
    try
    {
        throwIfStopping();
        processAppVersion (cached (appVersionListName), false);
        throwIfStopping();
        processModelVersion (cached (modelVersionListName), false, true);
        throwIfStopping();
        processServerInfo (cached (vdlListName), true);
        throwIfStopping();
        processMidiPortNames (cached (midiPortNameListName));
        throwIfStopping();
        processNewsInfo (cached (newsListName()), true);
    }
    catch (const Cancelled&)
    {
    }
    catch (...)
    {
        debugLog ("Unable to read cached files.\n");
    }
}

//==============================================================================
void ServerConnection::cancelRequests()
{
    std::lock_guard<std::mutex> guard (requestLock);
    for (auto* request : activeRequests)
        request->cancel();
}

ServerConnection::Reply ServerConnection::httpGet (const std::string& address, int timeoutMs, bool readBody)
{
    Reply reply;
    juce::WebInputStream stream (juce::URL (juce::String::fromUTF8 (address.c_str())), false);
    stream.withConnectionTimeout (timeoutMs).withNumRedirectsToFollow (5);
    {
        std::lock_guard<std::mutex> guard (requestLock);
        if (shuttingDown)
            return reply;
        activeRequests.push_back (&stream);
    }
    struct Unregister
    {
        ServerConnection& owner;
        juce::WebInputStream* request;
        ~Unregister()
        {
            std::lock_guard<std::mutex> guard (owner.requestLock);
            auto& list = owner.activeRequests;
            list.erase (std::remove (list.begin(), list.end(), request), list.end());
        }
    } unregister { *this, &stream };

    reply.connected = stream.connect (nullptr) && ! stream.isError() && ! shuttingDown;
    if (! reply.connected)
        return reply;
    reply.statusCode = stream.getStatusCode();
    if (! readBody)
        return reply;

    {
        juce::MemoryOutputStream out (reply.body, false);
        char buffer[16384];
        while (! shuttingDown && ! stream.isExhausted())
        {
            const auto n = stream.read (buffer, (int) sizeof (buffer));
            if (n <= 0)
                break;
            out.write (buffer, (size_t) n);
        }
    }
    const auto total = stream.getTotalLength();
    reply.complete = ! shuttingDown && ! stream.isError()
                     && (total < 0 || total == (juce::int64) reply.body.getSize());
    return reply;
}

bool ServerConnection::isServerReachable()
{
    // The reply's status is not examined: any answer means the server is there.
    return httpGet (options.addresses.reachabilityUrl, options.reachabilityTimeoutMs, false).connected;
}

juce::MemoryBlock ServerConnection::fetchBody (const std::string& address)
{
    if (address.rfind ("file://", 0) == 0)
    {
        juce::MemoryBlock data;
        const auto file = juce::URL (juce::String::fromUTF8 (address.c_str())).getLocalFile();
        if (! file.existsAsFile() || ! file.loadFileAsData (data))
            throw 4;
        return data;
    }

    auto reply = httpGet (address, options.transferTimeoutMs, true);
    if (! reply.connected || reply.statusCode < 200 || reply.statusCode > 299 || ! reply.complete)
    {
        debugLog ("Download of %s failed (status %d)\n", address.c_str(), reply.statusCode);
        throw 4;
    }
    return std::move (reply.body);
}

juce::String ServerConnection::downloadText (const std::string& base, const std::string& fileName)
{
    const auto body = fetchBody (base + fileName);
    auto text = decodeUtf8Text (body.getData(), body.getSize());
    if (text.isEmpty())
        throw 4;
    return text;
}

void ServerConnection::cacheText (const std::string& base, const std::string& fileName, juce::String& text)
{
    if (base.rfind ("file://", 0) == 0)
        return;
    if (! Cache::Save (fileName, text, Cache::ContentType::AppData))
        debugLog ("Unable to cache %s\n", fileName.c_str());
}

void ServerConnection::downloadFile (const std::string& address, bool skipIfCached)
{
    const auto name = fileNameFromPath (address);
    if (skipIfCached && Cache::Exists (name, Cache::ContentType::AppData))
        return;
    auto data = fetchBody (address);
    if (data.isEmpty() || ! Cache::Save (name, data, Cache::ContentType::AppData))
        throw 4;
}
