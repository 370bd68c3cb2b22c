#pragma once

#include "online/AppVersion.h"
#include "online/Cache.h"
#include "online/ConnectionListener.h"
#include "online/EmulatableModel.h"
#include "online/ModelVersion.h"
#include "online/PathLocks.h"
#include "online/ServerAddresses.h"
#include "online/ServerModel.h"
#include "online/ServerStatus.h"
#include "protocol/support/TaskThreads.h"
#include "protocol/link/ErrorReporter.h"
#include "protocol/link/ThreadSafeBroadcaster.h"
#include "protocol/effects/VdlEffect.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The client of the maker's server: tests reachability, re-tests on a worker thread, fetches
// the server lists whenever the server is or becomes reachable and falls back to their cached
// copies otherwise. Listeners are told the status and each list that arrives, on the threads of
// this object. The process uses getInstance(); tests may build their own.
class ServerConnection : public ErrorReporter, public ThreadSafeBroadcaster<ConnectionListener*>
{
public:
    struct Options
    {
        ServerAddresses addresses = ServerAddresses::fromSettings();
        int workerIntervalMs = 10000;
        int reachabilityTimeoutMs = 7000;
        // Every request's limits: a reply must begin within connectTimeoutMs; after that at
        // least stallBytes must arrive in every stallTimeoutMs; a list must have arrived whole
        // within listTimeoutMs, an archive within downloadTimeoutMs (which leaves the largest
        // archive about 150 KB/s). Over a limit the request is cancelled and fails.
        int connectTimeoutMs = 10000;
        int stallTimeoutMs = 15000;
        juce::int64 stallBytes = 1024;
        int listTimeoutMs = 60000;
        int downloadTimeoutMs = 30 * 60 * 1000;
        // The largest body taken, checked against Content-Length and then counted as it arrives:
        // a list text, and an archive or other downloaded file (apart from what an archive
        // unpacks to, below).
        juce::int64 maxListBytes = juce::int64 (16) << 20;
        juce::int64 maxArchiveBytes = juce::int64 (256) << 20;
        int effectLoadWaitMs = 120000; // how long the effect-list parser waits for the effects to load
        // An archive's entries together unpack to at most this many bytes, and (beyond the first
        // MiB) to at most this many times the archive's size: a bomb is refused before it fills
        // the disk.
        juce::int64 maxUnpackedBytes = juce::int64 (256) << 20;
        double maxUnpackRatio = 100.0;
    };

    static ServerConnection& getInstance();

    ServerConnection();
    explicit ServerConnection (Options options);
    ~ServerConnection() override;

    // Registers the listener and tells it the current status at once (outside the list's lock).
    bool addListener (ConnectionListener* listener) override;

    // Tests reachability on this thread (blocking), then starts the worker; reads the cache
    // when the server could not be reached.
    void Start();
    // Ends the worker and every fetch and cache read; returns when none of them runs any more.
    void Stop();

    ServerStatus getStatus() const { return status.load(); }

    // Whether the listeners' language is exactly "en" (true with no listener). Also keeps
    // LanguageFlag current, which the patch and module readers use. A caller that comes while
    // another thread is asking the listeners waits (bounded) for that answer.
    bool IsEnglish();

    // The local folder of a Cache::ContentType, with a trailing "/". Nothing is created.
    static std::string GetDataFolder (int type);

    const ServerAddresses& getAddresses() const { return options.addresses; }
    // How long a caller waits for an effect module to finish loading.
    int getEffectLoadWaitMs() const { return options.effectLoadWaitMs; }

    // The controller installs where the server's MIDI port names go.
    void setMidiPortNamesHook (std::function<void (std::vector<std::string>)> hook, const void* owner = nullptr);
    // Removes the hook only while the one that `owner` installed is still in place.
    void removeMidiPortNamesHook (const void* owner);
    // What fetches the device IR file of an effect of a "VIC" model, from that model's companion
    // address and folder; it runs on a tracked thread once the effect has finished loading.
    using VicFileFetcher = std::function<void (VdlEffect&, const std::string& baseUrl, const std::string& urlFolder)>;
    void setVicFileFetcher (VicFileFetcher fetcher);

    // The list parsers. Each throws the int 4 for an empty text. A text that is not JSON at all
    // (an error page, a cut-off body) is refused: false, nothing changes and no listener hears of
    // it. A JSON text without the expected array logs a warning and counts as accepted.
    bool processAppVersion (juce::String text, bool notify);
    bool processModelVersion (juce::String text, bool notify, bool clearFirst);
    bool processMidiPortNames (juce::String text);
    bool processServerInfo (juce::String text, bool notify);
    bool processNewsInfo (juce::String text, bool notify);

    AppVersion GetAppVersion() const;
    ModelVersion GetModelVersion (int modelId) const;
    // Model records stay where they are for the life of the object: the pointers stay valid
    // when the lists are fetched again. Null when there is no such model.
    ServerModel* FindModelByName (const std::string& name);
    ServerModel* FindModelById (int modelId);
    std::vector<ServerModel*> getServerModels();

    // Downloads a zip archive and unpacks it: one entry to the destination file, several (or
    // any number, when destination is an existing folder) into that folder under their base
    // names. Returns the paths written; throws std::runtime_error (also recorded as an error).
    // Each entry is unpacked beside its target and replaces it only when its size and CRC-32
    // check out: a failed entry leaves the file that was there. An archive that would unpack
    // beyond the options' limits is refused before anything is written.
    // The archive is downloaded to a temporary file in the cache folder that is removed on
    // every way out.
    juce::StringArray DownloadAndUnzip (std::string address, std::string destination);
    // The unpacking half of DownloadAndUnzip, on an archive already on disk; `address` names it
    // in the error texts.
    juce::StringArray UnzipArchive (const juce::File& archive, std::string destination, const std::string& address);

    // How the entries of a multi-entry archive land in the destination folder: all flattened
    // into it (two of one base name: the first one written stays), or each folder of the archive
    // flattened into a numbered sub-folder of its own ("1", "2", ... in the order the
    // archive first names them), so entries of one base name in different folders all land.
    enum class ArchiveFolders
    {
        flatten,
        keepApart
    };
    struct Unpacked
    {
        juce::StringArray written;
        juce::StringArray skipped; // entry names of files that were not written (hidden files aside)
    };
    Unpacked DownloadAndUnpack (std::string address, std::string destination, ArchiveFolders folders);
    Unpacked UnpackArchive (const juce::File& archive, std::string destination, const std::string& address,
                            ArchiveFolders folders);

    // Effect modules (".vd2"): the reader, the local copy and the loader that startLoading runs.
    // ParseVdlData and parseVdlFile throw std::runtime_error (also recorded as an error).
    void ParseVdlData (juce::MemoryBlock& data, VdlEffect* effect, bool markLoaded);
    void parseVdlFile (VdlEffect* effect);
    static std::string GetVdlFilePath (std::string baseName, uint64_t version);
    // Makes the module available (the local copy, else the server's archive) and reads it.
    bool FetchVdlFile (VdlEffect* effect);
    // The colour icon and the device IR file of an effect. Neither throws; on failure the
    // record's path is empty and the local file gone. Fetches of one local file take turns.
    bool FetchColorIcon (VdlEffect* effect);
    // The IR file from the record's own companion address (icon.baseUrl, icon.urlFolder), or from
    // the given one: a record that several models share takes each model's address from the model.
    bool FetchVicFile (VdlEffect* effect);
    bool FetchVicFile (VdlEffect* effect, const std::string& baseUrl, const std::string& urlFolder);
    // Makes this object the effect registry's loader and IR-file fetcher (getInstance does so);
    // its destructor removes it and waits for the loads running.
    void installEffectLoader();

    // Emulation data: the emulatable-model list and, per model, its picture, identity file and
    // patch set. Online the list and the files are downloaded into the cache; offline the cached
    // list is read and every model in it counts as available. The value: whether a list was read.
    // Runs on a tracked thread; Stop ends it, and its value is then false.
    std::future<bool> DownloadEmulations();
    // The list parser: throws the int 4 for an empty text; false for a text that is not JSON
    // (nothing changes). Entries with an unusable id, name or file name are skipped.
    bool processEmulations (juce::String text);
    // Pointers into a store that only grows: they stay valid across every rebuild of the list.
    std::vector<EmulatableModel*> GetAvailableEmulations() const;
    std::vector<EmulatableModel*> getEmulatableModels() const;

protected:
    // Transfer helpers. Missing or unusable data (no connection, a status other than 2xx, an
    // incomplete or empty body) throws the int 4.
    juce::String downloadText (const std::string& base, const std::string& fileName);
    void downloadFile (const std::string& address, bool skipIfCached);
    // Stores a list text in the cache under its name, unless the base is a local folder.
    void cacheText (const std::string& base, const std::string& fileName, juce::String& text);

private:
    struct Reply
    {
        bool connected = false; // a server answered
        int statusCode = 0;
        bool complete = false;
        std::string failure; // why the body is not whole (a limit, a refused redirect, a cut)

        bool succeeded() const { return connected && complete && statusCode >= 200 && statusCode <= 299; }
    };

    struct TransferLimits
    {
        int connectMs = 0;
        int stallMs = 0;
        juce::int64 stallBytes = 0;
        int totalMs = 0;
        juce::int64 maxBytes = 0; // 0: no limit
    };
    TransferLimits listLimits() const;
    TransferLimits downloadLimits() const;

    struct Cancelled
    {
    };

    void setStatus (ServerStatus newStatus);
    void announceInTurn (uint64_t ticket, const std::function<void()>& announce);
    bool isServerReachable();
    void monitorConnection (bool reachableAtStart);
    bool startOnlineFetch();
    void fetchOnline();
    void startCacheReader();
    void readCache();
    using ListParser = std::function<bool (juce::String text, bool notify)>;
    struct ListStep
    {
        std::string fileName;
        const char* arrayKey; // the array the list must hold; null: the whole text is the array
        const char* warning;  // logged for a list without it (null: none)
        bool notify;
        ListParser parser;
    };
    void fetchStep (const ListStep& step);
    bool readCachedStep (const ListStep& step);
    std::vector<ListStep> listSteps (bool online);
    std::string newsListName() const;
    bool loadEffect (VdlEffect& effect);
    void removeEffectLoader();
    void waitForEffectLoads();
    void fetchVicFileWhenLoaded (VdlEffect& effect, const std::string& baseUrl, const std::string& urlFolder);
    [[noreturn]] void fail (const std::string& text);
    // A GET on this thread that Stop and the limits can cancel; the body goes to `body` (null:
    // not read). Redirects are followed here, at most 5, to http and https only.
    Reply httpGet (const std::string& address, const TransferLimits& limits, juce::OutputStream* body);
    juce::MemoryBlock fetchBody (const std::string& address, const TransferLimits& limits);
    void cancelRequests();
    void throwIfStopping() const;

    // Emulation data.
    bool runEmulationDownload();
    bool downloadEmulations();
    bool readCachedEmulations();
    void downloadEmulationModel (EmulatableModel& model);

    Options options;

    std::atomic<ServerStatus> status { ServerStatus::Unknown };
    // A status is stored and given its turn in one step; its announcement waits for that turn,
    // so listeners hear the changes in the order they were stored.
    std::mutex statusLock;
    std::condition_variable statusTurn;
    uint64_t statusTickets = 0;
    uint64_t statusAnnounced = 0;
    std::thread::id statusAnnouncer;
    std::vector<AppVersion> appVersions;
    std::vector<ModelVersion> modelVersions;
    std::string vdlUrl;
    std::deque<ServerModel> serverModels; // only grows, so its records never move
    mutable std::mutex listsMutex;         // guards the lists above

    std::mutex sequenceMutex; // a fetch and a cache read run one after the other

    std::mutex workerMutex;
    std::condition_variable workerWakeup;
    std::atomic<bool> stopRequested { false };
    std::thread workerThread;

    std::atomic<bool> shuttingDown { false };
    std::atomic<bool> fetchRunning { false };
    std::atomic<bool> fetchAgain { false }; // a fetch failed or was refused: the worker tries again
    std::mutex requestLock;
    std::vector<juce::WebInputStream*> activeRequests;

    std::mutex hookLock;
    std::function<void (std::vector<std::string>)> midiPortNamesHook;
    const void* midiPortNamesHookOwner = nullptr;
    VicFileFetcher vicFileFetcher;

    std::mutex languageLock;
    std::condition_variable languageAnswered;
    bool languageAsking = false;
    std::thread::id languageAsker;
    uint64_t languageRound = 0;
    bool languageAnswer = true;


    // Emulation data: every record ever listed (only grows, so records never move) and the
    // current list, in list order, both under emulationLock.
    std::deque<EmulatableModel> emulationStore;
    std::vector<EmulatableModel*> emulatableModels;
    mutable std::mutex emulationLock;
    std::mutex emulationRunLock; // one emulation download at a time
    PathLocks fileLocks; // module and companion files being fetched
    std::atomic<bool> effectLoaderInstalled { false };

    TaskThreads tasks; // fetches and cache reads; last, so it is joined before the rest goes
};
