/*
 * Takes a ServerConnection through starting, fetching, falling back to the cache and stopping, and
 * checks the order of the listener's events, the cached files and the requests made. The fixture
 * prepares English settings, empty folders and a log sink; connect() then attaches a recording
 * listener and a hook for the port names. Start() sets the worker going, waitFor() blocks until an
 * event has come, and Stop() ends the worker, usually before results are compared. A seeded cache
 * and server switches belong before Start(), unless a test changes the server on purpose while the
 * worker runs.
 */
#include "online/Cache.h"
#include "online/ServerConnection.h"
#include "online/ServerConstants.h"
#include "protocol/support/ApplicationProperties.h"
#include "protocol/support/Constants.h"
#include "protocol/support/DebugLog.h"
#include "protocol/support/LanguageFlag.h"
#include "support/FixtureServer.h"
#include "support/RecordingListener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

using strumwell::test::FixtureServer;
using strumwell::test::RecordingListener;

namespace
{
const std::string fixtureRoot = std::string (STRUMWELL_FIXTURE_DIR) + "/server";
const std::string listFolder = fixtureRoot + "/archive/STRUMWELL/";
const std::string listPath = "/archive/STRUMWELL/";

// The lists of one fetch. The news is the English edition, which fits the language that SetUp()
// stores; seedCache() and the first test go through all five.
const std::vector<std::string> listNames { appVersionListName, modelVersionListName, midiPortNameListName,
                                           vdlListName, newsListNameEnglish };

juce::String fixtureText (const std::string& name)
{
    return juce::File (listFolder + name).loadFileAsString();
}

// Exposes the transfer helpers.
struct TestConnection : ServerConnection
{
    using ServerConnection::ServerConnection;
    using ServerConnection::downloadFile;
    using ServerConnection::downloadText;
};

class ServerConnectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The news edition follows the language setting, which other tests change.
        configureApplicationProperties ("StrumwellServerTest");
        getApplicationProperties().getUserSettings()->setValue (SettingsKeys::language, "en");
        clearFolders();
        setDebugLogSink ([this] (const std::string& line) {
            std::lock_guard<std::mutex> guard (logLock);
            logLines.push_back (line);
        });
    }

    void TearDown() override
    {
        // The connection goes first because its worker may still log, write to the folders or read
        // the language setting. Only then can the sink, the folders and the properties be taken
        // away.
        connection.reset();
        setDebugLogSink ({});
        clearFolders();
        closeApplicationProperties();
    }

    static void clearFolders()
    {
        for (int type = 0; type < 3; ++type)
            juce::File (ServerConnection::GetDataFolder (type)).deleteRecursively();
    }

    // The short default interval makes the worker react quickly; tests that study a single fetch
    // pass 60000. A further call builds the new connection before the old one is destroyed, so
    // tests that connect in a loop stop the old one first.
    TestConnection& connect (int workerIntervalMs = 20)
    {
        ServerConnection::Options options;
        options.addresses = ServerAddresses::forHosts (server.origin() + "/", server.origin());
        options.workerIntervalMs = workerIntervalMs;
        options.reachabilityTimeoutMs = 1000;
        connection = std::make_unique<TestConnection> (options);
        // The port names have no listener event and arrive only through this hook. The lock guards
        // them against a test reading them meanwhile.
        connection->setMidiPortNamesHook ([this] (std::vector<std::string> names) {
            std::lock_guard<std::mutex> guard (logLock);
            portNames = std::move (names);
        });
        // Registration reports the current status at once, so the events of a new connection begin
        // with status:Unknown. A test that reuses the listener must clear it before calling
        // connect(), not after.
        connection->addListener (&listener);
        return *connection;
    }

    // Returns void because ASSERT_TRUE needs that. A failed assertion leaves only this function,
    // not the test that called it.
    static void seedCache()
    {
        for (const auto& name : listNames)
        {
            auto text = fixtureText (name);
            ASSERT_TRUE (Cache::Save (name, text, Cache::ContentType::AppData)) << name;
        }
    }

    bool logged (const std::string& text)
    {
        std::lock_guard<std::mutex> guard (logLock);
        return std::any_of (logLines.begin(), logLines.end(), [&] (const std::string& l) { return l.find (text) != std::string::npos; });
    }

    // Returns a copy, so the caller can compare it after the lock is released.
    std::vector<std::string> receivedPortNames()
    {
        std::lock_guard<std::mutex> guard (logLock);
        return portNames;
    }

    // The connection keeps a pointer to the listener, which is declared before it and so outlives
    // it.
    FixtureServer server { fixtureRoot };
    RecordingListener listener;
    std::unique_ptr<TestConnection> connection;

    std::mutex logLock;
    std::vector<std::string> logLines;
    std::vector<std::string> portNames;
};

using Events = std::vector<std::string>;
} // namespace

TEST_F (ServerConnectionTest, ServerUpFetchesEveryListInOrderAndCachesIt)
{
    auto& c = connect();
    c.Start();
    ASSERT_TRUE (listener.waitFor ("status:Online"));
    // The port name list is fetched between models and serverInfo but has no event of its own,
    // hence the gap in this sequence.
    EXPECT_EQ (listener.events(),
               (Events { "status:Unknown", "status:Fetching", "app", "models", "serverInfo", "news", "status:Online" }));

    for (const auto& name : listNames)
    {
        const auto file = Cache::GetFile (name, Cache::ContentType::AppData);
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes)) << name;
        // A cached file ends with a zero byte after its text. The raw bytes are checked because
        // the comparison of loaded text below would not show it.
        EXPECT_EQ (bytes[bytes.getSize() - 1], 0) << name;
        // As served: the fixture server puts its own origin into the lists' addresses.
        EXPECT_EQ (Cache::Load (name, Cache::ContentType::AppData),
                   fixtureText (name).replace ("http://127.0.0.1/", server.origin() + "/"))
            << name;
    }
    EXPECT_EQ (c.GetAppVersion().appVersionMac, "1.2.0");
    // The fixture's list has an empty fourth name, which is dropped on the way to the hook.
    EXPECT_EQ (receivedPortNames(), (std::vector<std::string> { "TRX-5", "Strumwell Device", "Simulated Device" }));
    EXPECT_EQ (listener.news().getChildWithName ("ModelTree").getProperty ("name").toString(), "TRX-5");

    c.Stop();
    // The worker ran at an interval of 20 ms until Stop(), yet the list was asked for once: being
    // online is no reason to fetch again.
    EXPECT_EQ (server.requestCount (listPath + newsListNameEnglish), 1);
}

// The lists are cached beforehand and the server is stopped before the connection exists, so
// whatever is delivered can only come from the cache.
TEST_F (ServerConnectionTest, ServerDownReadsTheCache)
{
    seedCache();
    server.stop();
    auto& c = connect();
    c.Start();
    // Both events are awaited because either may come last.
    ASSERT_TRUE (listener.waitFor ("news"));
    ASSERT_TRUE (listener.waitFor ("status:Offline"));
    c.Stop();

    auto events = listener.events();
    EXPECT_EQ (events.front(), "status:Unknown");
    // Offline can fall before, between or after the cached deliveries. Taking it out leaves a
    // sequence that can be compared exactly.
    events.erase (std::remove (events.begin(), events.end(), "status:Offline"), events.end());
    EXPECT_EQ (events, (Events { "status:Unknown", "serverInfo", "news" }))
        << "cached versions are stored without notice and the status is Offline";
    EXPECT_EQ (c.GetModelVersion (0x6E001000).modelVersion, "2.10.0");
    EXPECT_EQ (c.GetAppVersion().appName, "Quenlark");
    EXPECT_EQ (receivedPortNames(), (std::vector<std::string> { "TRX-5", "Strumwell Device", "Simulated Device" }));
}

TEST_F (ServerConnectionTest, ServerDownWithoutCacheDeliversNothing)
{
    server.stop();
    auto& c = connect();
    c.Start();
    ASSERT_TRUE (listener.waitFor ("status:Offline"));
    // The log line may come after the Offline status, so it is polled for, at most 500 times 10
    // ms.
    for (int i = 0; i < 500 && ! logged ("Unable to read cached files."); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    EXPECT_TRUE (logged ("Unable to read cached files."));
    c.Stop();
    EXPECT_EQ (listener.events(), (Events { "status:Unknown", "status:Offline" }));
    EXPECT_EQ (c.getStatus(), ServerStatus::Offline);
}

// Gives the model version list four kinds of bad answer. The fetch has to stop there, leave the
// cached copy alone and fill the connection from the cache.
TEST_F (ServerConnectionTest, ABadListKeepsTheCachedCopyAndFallsBackToIt)
{
    enum class Fault { notFound, htmlPage, htmlErrorStatus, emptyBody };
    for (auto fault : { Fault::notFound, Fault::htmlPage, Fault::htmlErrorStatus, Fault::emptyBody })
    {
        SCOPED_TRACE ((int) fault);
        clearFolders();
        seedCache();
        // The cached texts differ from the fixture's files on purpose, in id and version, so each
        // value read later shows whether it came from the cache or the server.
        auto older = juce::String ("{\"models\":[{\"modelId\":\"6E00ABCD\",\"modelVersion\":\"0.1.0\",\"update\":false}]}");
        ASSERT_TRUE (Cache::Save (modelVersionListName, older, Cache::ContentType::AppData));
        auto olderApps = juce::String ("{\"apps\":[{\"appName\":\"Quenlark\",\"appVersionMac\":\"0.9.0\"}]}");
        ASSERT_TRUE (Cache::Save (appVersionListName, olderApps, Cache::ContentType::AppData));

        // Removes the fault of the round before; two switches on the same path would blur which
        // one is being tested.
        server.clearSwitches();
        const auto path = listPath + modelVersionListName;
        switch (fault)
        {
            case Fault::notFound: server.setNotFound (path); break;
            case Fault::htmlPage: server.setHtmlPage (path); break;
            case Fault::htmlErrorStatus: server.setHtmlPage (path, 500); break;
            case Fault::emptyBody: server.setEmptyBody (path); break;
        }
        listener.clear();
        auto& c = connect (60000); // no second try while the test looks
        c.Start();
        // The news is the last thing the fallback delivers, so once it is heard the reading of the
        // cache is complete.
        ASSERT_TRUE (listener.waitFor ("news"));
        c.Stop();

        // Only app comes from the server. The model list then fails, and the cache supplies
        // serverInfo and news, while the cached versions are stored without an event.
        EXPECT_EQ (listener.events(), (Events { "status:Unknown", "status:Fetching", "app", "status:Failed", "serverInfo", "news" }));
        EXPECT_EQ (Cache::Load (modelVersionListName, Cache::ContentType::AppData), older) << "the error page is never cached";
        EXPECT_EQ (c.GetModelVersion (0x6E00ABCD).modelVersion, "0.1.0") << "the cached list is read back";
        // The older app list with version 0.9.0 was overwritten: a list is cached as its own step
        // succeeds, not once the whole fetch has.
        EXPECT_EQ (Cache::Load (appVersionListName, Cache::ContentType::AppData), fixtureText (appVersionListName))
            << "the list fetched before the failure was cached";
        EXPECT_EQ (server.requestCount (listPath + midiPortNameListName), 0) << "the fetch stops at the failed step";
    }
}

// The failure comes at the last list, so the earlier ones have already been announced and cached
// when the fallback begins.
TEST_F (ServerConnectionTest, FailedNewsKeepsTheEarlierListsAndTheCachedNews)
{
    seedCache();
    auto olderNews = juce::String ("{\"models\":[{\"modelId\":\"6E001000\",\"modelName\":\"Cached\"}]}");
    ASSERT_TRUE (Cache::Save (newsListNameEnglish, olderNews, Cache::ContentType::AppData));
    server.setNotFound (listPath + newsListNameEnglish);

    auto& c = connect (60000);
    c.Start();
    ASSERT_TRUE (listener.waitFor ("news"));
    c.Stop();
    // serverInfo appears twice: first from the server, then again when the fallback reads the
    // cached lists after the failure.
    EXPECT_EQ (listener.events(), (Events { "status:Unknown", "status:Fetching", "app", "models", "serverInfo",
                                            "status:Failed", "serverInfo", "news" }));
    EXPECT_EQ (Cache::Load (newsListNameEnglish, Cache::ContentType::AppData), olderNews);
    EXPECT_EQ (listener.news().getChildWithName ("ModelTree").getProperty ("name").toString(), "Cached");
    EXPECT_EQ (c.getStatus(), ServerStatus::Failed);
}

TEST_F (ServerConnectionTest, WorkerFollowsTheServerGoingAndComing)
{
    server.stop();
    auto& c = connect();
    c.Start();
    ASSERT_TRUE (listener.waitFor ("status:Offline"));

    // A fetch that outlasts the worker's interval may show Offline once in between; so count on.
    for (int round = 0; round < 2; ++round)
    {
        // In the second round one Online is already recorded. Waiting for the count plus one makes
        // sure that a new one has come.
        const int online = listener.count ("status:Online");
        ASSERT_TRUE (server.start());
        ASSERT_TRUE (listener.waitFor ("status:Online", online + 1));
        const int offline = listener.count ("status:Offline");
        server.stop();
        ASSERT_TRUE (listener.waitFor ("status:Offline", offline + 1));
    }
    c.Stop();
}

// The worker is in its wait of ten seconds when Stop() is called. A limit of 500 ms can only be
// met if Stop() wakes it.
TEST_F (ServerConnectionTest, StopDuringTheWaitReturnsAtOnce)
{
    auto& c = connect (10000);
    c.Start();
    ASSERT_TRUE (listener.waitFor ("status:Online"));
    const auto started = std::chrono::steady_clock::now();
    c.Stop();
    EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::milliseconds (500));
}

// The first list is held back for 20 seconds. Staying below three seconds means that Stop() breaks
// off the transfer instead of waiting for the answer.
TEST_F (ServerConnectionTest, StopEndsAFetchInProgress)
{
    server.setDelay (listPath + appVersionListName, 20000);
    auto& c = connect (10000);
    c.Start();
    ASSERT_TRUE (listener.waitFor ("status:Fetching"));
    const auto started = std::chrono::steady_clock::now();
    c.Stop();
    EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::milliseconds (3000));
    const auto events = listener.events();
    // The short pause gives a stray event the time to arrive; the comparison with the earlier copy
    // would then show it.
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    EXPECT_EQ (listener.events(), events) << "nothing runs after Stop";
    // A fetch ended by Stop() counts neither as failed nor as a reason to read the cache, so no
    // further event follows.
    EXPECT_EQ (events, (Events { "status:Unknown", "status:Fetching" }));
}

TEST_F (ServerConnectionTest, ListenersGetTheCurrentStatusOnceAtRegistration)
{
    auto& c = connect();
    RecordingListener late;
    EXPECT_TRUE (c.addListener (&late));
    // A second registration is refused and must not repeat the status, which the single event
    // below confirms.
    EXPECT_FALSE (c.addListener (&late));
    EXPECT_EQ (late.events(), (Events { "status:Unknown" }));

    c.Start();
    ASSERT_TRUE (late.waitFor ("status:Online"));
    RecordingListener later;
    EXPECT_TRUE (c.addListener (&later));
    EXPECT_EQ (later.events(), (Events { "status:Online" }));
    c.Stop();
    // Both recorders are locals and die before the connection does, so they have to be taken off
    // its list before the test ends.
    EXPECT_TRUE (c.removeListener (&late));
    EXPECT_FALSE (c.removeListener (&late));
    EXPECT_TRUE (c.removeListener (&later));
}

TEST_F (ServerConnectionTest, IsEnglishAsksTheListeners)
{
    // Built with default options and never started: the question about the language needs
    // listeners, not a server.
    ServerConnection alone (ServerConnection::Options {});
    EXPECT_TRUE (alone.IsEnglish()) << "no listener: English";

    auto& c = connect();
    EXPECT_TRUE (c.IsEnglish()) << "a listener that leaves the code alone";
    // Only the empty code leaves English in place. "EN" counts as not English, so the comparison
    // is exact about case.
    for (const char* code : { "ja", "EN", "<nonexist>", "" })
    {
        listener.setLanguage (code);
        EXPECT_EQ (c.IsEnglish(), std::string (code).empty()) << code;
        EXPECT_EQ (LanguageFlag::isEnglish(), std::string (code).empty()) << "the readers' flag follows";
    }
    listener.setLanguage ("en");
    // Besides testing "en", this leaves the shared flag on English for the tests that follow in
    // the same process.
    EXPECT_TRUE (c.IsEnglish());
    EXPECT_TRUE (LanguageFlag::isEnglish());
}

// Calls the two transfer helpers directly, without Start(), so no worker fetches or caches
// anything alongside.
TEST_F (ServerConnectionTest, TransferHelpersRefuseErrorsAndNeverCacheThem)
{
    auto& c = connect();
    const auto base = c.getAddresses().archiveBaseUrl;
    // The text is compared without replacing an origin, which holds only as long as this fixture
    // list contains no address that the server rewrites.
    EXPECT_EQ (c.downloadText (base, appVersionListName), fixtureText (appVersionListName));
    EXPECT_FALSE (Cache::Exists (appVersionListName, Cache::ContentType::AppData)) << "cached only after its parser accepted it";

    server.setNotFound (listPath + "missing.lst");
    server.setHtmlPage (listPath + "error.lst", 503);
    server.setEmptyBody (listPath + appVersionListName);
    // Four kinds of refusal: a 404, an error page with status 503, an empty body for a list that
    // exists on disk, and a name with neither a switch nor a file.
    for (const auto& name : { std::string ("missing.lst"), std::string ("error.lst"), appVersionListName, std::string ("absent.lst") })
    {
        // The helpers report failure by throwing an int, so a handler for std::exception would not
        // catch it.
        EXPECT_THROW (c.downloadText (base, name), int) << name;
        EXPECT_THROW (c.downloadFile (base + name, false), int) << name;
        EXPECT_FALSE (Cache::Exists (name, Cache::ContentType::AppData)) << name;
    }

    // A binary download lands under the last part of its address; a cached one is not fetched again.
    c.downloadFile (base + modelVersionListName, true);
    EXPECT_TRUE (Cache::Exists (modelVersionListName, Cache::ContentType::AppData));
    // Emptied between the two identical calls, so that a log of size zero proves the second one
    // was answered from the cache.
    server.clearRequestLog();
    c.downloadFile (base + modelVersionListName, true);
    EXPECT_EQ (server.requestLog().size(), 0u);
    // The address ends in a slash, so its last part is empty and there is no name to store the
    // download under.
    EXPECT_THROW (c.downloadFile (base + "news/", false), int) << "an address without a file name";

    // A local base is read but not cached.
    const auto local = juce::URL (juce::File (listFolder)).toString (false).toStdString() + "/";
    EXPECT_EQ (c.downloadText (local, midiPortNameListName), fixtureText (midiPortNameListName));
    EXPECT_THROW (c.downloadText (local, "absent.lst"), int);
}

TEST_F (ServerConnectionTest, UnreachableServerFailsTheTestQuickly)
{
    server.stop();
    auto& c = connect();
    const auto started = std::chrono::steady_clock::now();
    c.Start();
    // The limit equals the reachability timeout of 1000 ms, so Start() may not sit that timeout
    // out when nothing is listening.
    EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::milliseconds (1000));
    c.Stop();
}

// Runs a complete fetch for each setting and tells from the requests which news list was chosen.
// English needs exactly "en" or no setting at all; "EN" and "de" lead to the Japanese edition.
TEST_F (ServerConnectionTest, TheLanguageSettingChoosesTheNewsEdition)
{
    auto* settings = getApplicationProperties().getUserSettings();
    const struct
    {
        const char* language; // null: no setting
        std::string expected;
    } cases[] = { { "en", newsListNameEnglish }, { nullptr, newsListNameEnglish }, { "ja", newsListNameJapanese },
                  { "EN", newsListNameJapanese }, { "de", newsListNameJapanese } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.language == nullptr ? "(none)" : c.language);
        if (c.language == nullptr)
            settings->removeValue (SettingsKeys::language);
        else
            settings->setValue (SettingsKeys::language, c.language);
        server.clearRequestLog();
        // An Online left from the round before would satisfy the wait below at once, before the
        // new fetch had chosen its list.
        listener.clear();
        auto& fetching = connect();
        fetching.Start();
        ASSERT_TRUE (listener.waitFor ("status:Online"));
        fetching.Stop();
        EXPECT_EQ (server.requestCount (listPath + c.expected), 1);
        // Checks the other edition as well, since fetching both would pass the count above.
        EXPECT_EQ (server.requestCount (listPath + (c.expected == newsListNameEnglish ? newsListNameJapanese : newsListNameEnglish)), 0);
    }
}

// Valid JSON of the wrong shape is milder than an error page: the fetch goes on and ends Online,
// and only the affected list is taken from its cached copy.
TEST_F (ServerConnectionTest, AListWithoutItsArrayIsWarnedAboutNeverCachedAndFilledFromTheCache)
{
    const struct
    {
        std::string list;
        const char* warning; // the parser's, where it has one
        // Looks at something that only this row's list can supply, so the other lists, which
        // arrive normally, cannot make it true.
        std::function<bool (TestConnection&)> filled;
    } cases[] = {
        { appVersionListName, "WARNING: Unable to parse app version JSON!", [] (TestConnection& c) { return c.GetAppVersion().appName == "Quenlark"; } },
        { modelVersionListName, "WARNING: Unable to parse model version JSON!",
          [] (TestConnection& c) { return c.GetModelVersion (0x6E001000).modelVersion == "2.10.0"; } },
        { midiPortNameListName, "WARNING: Unable to parse MIDI ports JSON!", [this] (TestConnection&) { return ! receivedPortNames().empty(); } },
        { vdlListName, nullptr, [] (TestConnection& c) { return c.FindModelById (0x6E001000) != nullptr; } },
        { newsListNameEnglish, nullptr, [this] (TestConnection&) { return listener.news().getNumChildren() > 0; } },
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.list);
        clearFolders();
        seedCache();
        {
            // A warning or port names from an earlier round would satisfy this round's checks, so
            // both are emptied under the lock that guards them.
            std::lock_guard<std::mutex> guard (logLock);
            logLines.clear();
            portNames.clear();
        }
        server.clearSwitches();
        // The port name list is a bare array, so an object is the wrong shape for it. The other
        // lists keep their form, but their array sits under a key the parser does not look for.
        server.setBody (listPath + row.list, row.list == midiPortNameListName ? "{\"ports\":[]}" : "{\"modelz\":[]}");
        listener.clear();
        auto& c = connect (60000);
        c.Start();
        ASSERT_TRUE (listener.waitFor ("status:Online"));
        c.Stop();

        if (row.warning != nullptr)
        {
            EXPECT_TRUE (logged (row.warning));
        }
        EXPECT_EQ (Cache::Load (row.list, Cache::ContentType::AppData), fixtureText (row.list)) << "the cached copy stays";
        EXPECT_TRUE (row.filled (c)) << "the list comes from the cached copy";
        // One announcement per fetch: when the news is the bad list, the text from the server and
        // the cached one must not both be reported.
        EXPECT_EQ (listener.count ("news"), 1);
        // Destroys the connection before the next round empties the folders. The reference c
        // dangles from here on, so the checks that use it come earlier.
        connection.reset();
    }

    // With no cached copy the text is taken as it is: warned about, and still not cached.
    clearFolders();
    server.clearSwitches();
    server.clearRequestLog();
    // The entry has a real id but sits under the wrong key, so finding it later would mean that
    // the parser had read it after all.
    server.setBody (listPath + modelVersionListName, "{\"modelz\":[{\"modelId\":\"6E001000\"}]}");
    listener.clear();
    auto& c = connect (60000);
    c.Start();
    ASSERT_TRUE (listener.waitFor ("status:Online"));
    c.Stop();
    EXPECT_TRUE (logged ("WARNING: Unable to parse model version JSON!"));
    EXPECT_EQ (listener.count ("models"), 0) << "an empty version list is not announced";
    // An id of 0 is what the lookup gives for a model it does not know.
    EXPECT_EQ (c.GetModelVersion (0x6E001000).modelId, 0u);
    EXPECT_FALSE (Cache::Exists (modelVersionListName, Cache::ContentType::AppData));
    EXPECT_EQ (server.requestCount (listPath + newsListNameEnglish), 1) << "the fetch goes on";
}

// The refusal has to come before the parsed content is handed to listeners; otherwise they would
// be told of a list that the fetch then rejects.
TEST_F (ServerConnectionTest, AnErrorPageInPlaceOfAListIsRefusedBeforeAnyoneHearsOfIt)
{
    // The port name list is not in the table because it has no listener event that could be
    // counted.
    const struct
    {
        std::string list;
        std::string event; // what the list would announce
    } cases[] = { { appVersionListName, "app" }, { modelVersionListName, "models" }, { vdlListName, "serverInfo" },
                  { newsListNameEnglish, "news" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.list);
        // The cache is left empty and not seeded, so an event before the failure can only come
        // from what the server sent.
        clearFolders();
        server.clearSwitches();
        server.setHtmlPage (listPath + c.list);
        listener.clear();
        auto& fetching = connect (60000);
        fetching.Start();
        ASSERT_TRUE (listener.waitFor ("status:Failed"));
        fetching.Stop();

        auto events = listener.events();
        // Keeps only what was heard before the failure. The wait above has succeeded, so the
        // search is sure to find its entry.
        events.erase (std::find (events.begin(), events.end(), "status:Failed"), events.end());
        EXPECT_EQ (std::count (events.begin(), events.end(), c.event), 0) << "heard before the fetch failed";
        EXPECT_FALSE (Cache::Exists (c.list, Cache::ContentType::AppData)) << "never cached";
    }
}

// The server stays reachable throughout and only one list is bad, so it is not a return from
// Offline that starts the second fetch.
TEST_F (ServerConnectionTest, AFailedFetchIsTriedAgainWhileTheServerStaysReachable)
{
    server.setHtmlPage (listPath + modelVersionListName);
    auto& c = connect (20);
    c.Start();
    ASSERT_TRUE (listener.waitFor ("status:Failed"));
    // The fault is lifted while the worker is still running; its next cycles, 20 ms apart, have to
    // try again without another Start().
    server.clearSwitches();
    ASSERT_TRUE (listener.waitFor ("status:Online", 1, 10000));
    c.Stop();
    EXPECT_EQ (c.GetModelVersion (0x6E001000).modelVersion, "2.10.0");
}
