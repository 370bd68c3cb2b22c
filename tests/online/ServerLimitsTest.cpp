// A server that misbehaves (drips, never answers, lies about its length, sends without end,
// redirects in a loop) ends every request within its limit; the cache keeps its good lists and
// the next cycle fetches again once the server is mended.
#include "online/Cache.h"
#include "online/ServerConnection.h"
#include "online/ServerConstants.h"
#include "protocol/support/ApplicationProperties.h"
#include "protocol/support/Constants.h"
#include "protocol/support/DebugLog.h"
#include "support/FixtureServer.h"
#include "support/RecordingListener.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <signal.h>
#include <unistd.h>

using strumwell::test::FixtureServer;
using strumwell::test::RecordingListener;
using Clock = std::chrono::steady_clock;

namespace
{
// These constants are initialised from top to bottom and build on each other, so fixtureRoot has
// to stay above listFolder, and listPath above modelListPath. listFolder is a folder on disk;
// listPath is the same folder as a request path on the fixture server.
const std::string fixtureRoot = std::string (STRUMWELL_FIXTURE_DIR) + "/server";
const std::string listFolder = fixtureRoot + "/archive/STRUMWELL/";
const std::string listPath = "/archive/STRUMWELL/";
const std::string modelListPath = listPath + modelVersionListName;
// The id differs from that of the fixture's model: a test looks up 6E00ABCD to see that the cached
// list was read, and 6E001000 to see that a fetched list has replaced it.
const juce::String olderModels ("{\"models\":[{\"modelId\":\"6E00ABCD\",\"modelVersion\":\"0.1.0\",\"update\":false}]}");

juce::String fixtureText (const std::string& name)
{
    return juce::File (listFolder + name).loadFileAsString();
}

// A model list of about `bytes` bytes whose first entry is the fixture's model.
std::string largeModelList (size_t bytes)
{
    std::string text = "{\"models\":[{\"modelId\":\"6E001000\",\"modelVersion\":\"2.10.0\",\"update\":false}";
    // The size is tested before an entry is added, so the text overshoots by less than one entry
    // plus the closing "]}". An entry takes 61 bytes: for 100000 the loop adds 1639 of them, ids
    // 6E100000 to 6E100666, and the result is 100053 bytes long. Four hex digits keep the ids
    // distinct for up to 65536 entries.
    for (int i = 0; text.size() < bytes; ++i)
        text += ",{\"modelId\":\"6E10" + juce::String::toHexString (i).paddedLeft ('0', 4).toStdString()
                + "\",\"modelVersion\":\"1.0.0\",\"update\":false}";
    return text + "]}";
}

// Gives each test a fixture server, empty data folders and a captured log. A connection is made by
// connect() when the test has prepared the server and the cache, since both must be in place
// before Start().
class ServerLimitsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        configureApplicationProperties ("StrumwellServerLimitsTest");
        // The language is fixed because seedCache() stores the English news list; under another
        // language the seeded news would not be the list that is asked for.
        getApplicationProperties().getUserSettings()->setValue (SettingsKeys::language, "en");
        clearFolders();
        // Lines may come from the connection's own threads while a test calls logged(), hence the
        // lock on both sides.
        setDebugLogSink ([this] (const std::string& line) {
            std::lock_guard<std::mutex> guard (logLock);
            logLines.push_back (line);
        });
    }

    void TearDown() override
    {
        // The connection goes first: its hook and its listener point into this fixture, and while
        // it lives it may still log or write to the folders that are removed below.
        connection.reset();
        setDebugLogSink ({});
        clearFolders();
        closeApplicationProperties();
    }

    static void clearFolders()
    {
        // Types 0 to 2 are the folder kinds used here; the cache lies in the "cache/" folder below
        // type 0, so it is emptied as well.
        for (int type = 0; type < 3; ++type)
            juce::File (ServerConnection::GetDataFolder (type)).deleteRecursively();
    }

    static ServerConnection::Options limitedOptions (const FixtureServer& server)
    {
        // The limits are short so that a row ends in a second or two. Fewer than 1024 bytes within
        // 1000 ms count as a stall, a whole list or download gets 2000 ms, and 256 << 10 allows
        // 262144 bytes, far below the announced length of 1LL << 40.
        ServerConnection::Options options;
        options.addresses = ServerAddresses::forHosts (server.origin() + "/", server.origin());
        options.reachabilityTimeoutMs = 1000;
        options.connectTimeoutMs = 1000;
        options.stallTimeoutMs = 1000;
        options.stallBytes = 1024;
        options.listTimeoutMs = 2000;
        options.downloadTimeoutMs = 2000;
        options.maxListBytes = 256 << 10;
        options.maxArchiveBytes = 256 << 10;
        return options;
    }

    // Builds the connection without starting it, so that hook and listener are in place before the
    // first event. The new object is constructed before the assignment destroys an old one; tests
    // that connect twice therefore reset the old one first. The reference is valid until the next
    // connect() or reset.
    ServerConnection& connect (int workerIntervalMs)
    {
        auto options = limitedOptions (server);
        options.workerIntervalMs = workerIntervalMs;
        connection = std::make_unique<ServerConnection> (options);
        connection->setMidiPortNamesHook ([this] (std::vector<std::string> names) {
            std::lock_guard<std::mutex> guard (logLock);
            portNames = std::move (names);
        });
        connection->addListener (&listener);
        return *connection;
    }

    // A failed ASSERT leaves only this function, which must return void for that; the calling test
    // carries on with a partly filled cache and a recorded failure.
    static void seedCache()
    {
        for (const auto& name : { appVersionListName, modelVersionListName, midiPortNameListName, vdlListName, newsListNameEnglish })
        {
            auto text = fixtureText (name);
            ASSERT_TRUE (Cache::Save (name, text, Cache::ContentType::AppData)) << name;
        }
    }

    static bool eventually (const std::function<bool()>& holds, int timeoutMs)
    {
        // The condition is tested before the time, so it is evaluated at least once even with a
        // timeout of 0. The steady clock keeps a change of the system time from shortening or
        // stretching the wait.
        const auto until = Clock::now() + std::chrono::milliseconds (timeoutMs);
        while (! holds())
        {
            if (Clock::now() > until)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        return true;
    }

    bool logged (const std::string& text)
    {
        std::lock_guard<std::mutex> guard (logLock);
        // Finds the text anywhere within a line, so callers can pass just the telling part of a
        // message.
        return std::any_of (logLines.begin(), logLines.end(), [&] (const std::string& l) { return l.find (text) != std::string::npos; });
    }

    FixtureServer server { fixtureRoot };
    RecordingListener listener;
    // Declared after the server and the listener, so it would be destroyed before them, but the
    // lock and the vectors below would go earlier still. TearDown() resets it explicitly for that
    // reason.
    std::unique_ptr<ServerConnection> connection;
    std::mutex logLock;
    std::vector<std::string> logLines;
    std::vector<std::string> portNames;
};

long long millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now() - start).count();
}

std::string port (const FixtureServer& server)
{
    return std::to_string (server.port());
}
} // namespace

// Every row runs the same course: fill the cache, break one path, start, wait for the failing
// status, check that the cached list is served, mend the server and wait for the fixture's list to
// replace it in memory and on disk.
TEST_F (ServerLimitsTest, AMisbehavingServerEndsTheFetchInTimeAndTheCacheServesUntilItIsMended)
{
    const struct
    {
        const char* name;
        std::string path;
        std::function<void (FixtureServer&, const std::string&)> misbehave;
        int limitMs;       // the option that ends it (0: at once)
        const char* ends;  // the status it ends in
    } rows[] = {
        { "drips", modelListPath, [] (FixtureServer& s, const std::string& p) { s.setDrip (p, 1, 100); }, 1000, "Failed" },
        { "never answers", modelListPath, [] (FixtureServer& s, const std::string& p) { s.setNoAnswer (p); }, 1000, "Failed" },
        { "announces a huge length", modelListPath,
          [] (FixtureServer& s, const std::string& p) { s.setAnnouncedLength (p, 1LL << 40); }, 0, "Failed" },
        { "sends without end", modelListPath, [] (FixtureServer& s, const std::string& p) { s.setEndlessBody (p); }, 0, "Failed" },
        { "redirects to itself as localhost", modelListPath,
          [] (FixtureServer& s, const std::string& p) { s.setRedirect (p, "http://localhost" + p); }, 0, "Failed" },
        { "drips steadily past the whole-list limit", modelListPath,
          [] (FixtureServer& s, const std::string& p) {
              // At 2048 bytes every 100 ms about 20 KB arrive each second, well above the stall
              // threshold, and the 100053 bytes stay below the size limit. The whole text would
              // take some 4.9 seconds, so only the 2000 ms limit for a list can end it.
              s.setBody (p, largeModelList (100000));
              s.setDrip (p, 2048, 100);
          },
          2000, "Failed" },
        { "never answers the reachability test", "/", [] (FixtureServer& s, const std::string& p) { s.setNoAnswer (p); },
          1000, "Offline" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        clearFolders();
        seedCache();
        // Saved after seedCache(), which has just written the fixture's model list under the same
        // name; the other order would lose the older list.
        auto older = olderModels;
        ASSERT_TRUE (Cache::Save (modelVersionListName, older, Cache::ContentType::AppData));
        // Clears what the previous row left behind. It has to come before misbehave, or it would
        // undo this row's switch.
        server.clearSwitches();
        server.clearRequestLog();
        listener.clear();
        row.misbehave (server, row.path);

        // The short interval of 300 ms brings the next cycle soon after the failure, well within
        // the 10 seconds allowed for the recovery.
        auto& c = connect (300);
        const auto start = Clock::now();
        c.Start();
        // Waits five seconds longer than the row allows, so that a late end is reported by the
        // time check below with its measured duration and not just as a missing event.
        ASSERT_TRUE (listener.waitFor (std::string ("status:") + row.ends, 1, row.limitMs + 1000 + 5000));
        EXPECT_LE (millisecondsSince (start), row.limitMs + 1000) << "ends within its limit and a second";
        if (row.path == modelListPath && std::string (row.name).find ("redirect") != std::string::npos)
        {
            // The request and five redirects, all logged with the host they went to; no sixth.
            const auto hosts = server.requestHosts (row.path);
            ASSERT_GE (hosts.size(), 6u);
            EXPECT_EQ (hosts[0], "127.0.0.1:" + port (server));
            for (size_t i = 1; i < 6; ++i)
                EXPECT_EQ (hosts[i], "localhost:" + port (server)) << i;
            EXPECT_TRUE (hosts.size() == 6 || hosts[6] == hosts[0]) << "the next fetch starts anew";
        }

        // Polled, because the failing status does not promise that the cached list has been read
        // by then.
        EXPECT_TRUE (eventually ([&] { return c.GetModelVersion (0x6E00ABCD).modelVersion == "0.1.0"; }, 3000))
            << "the cached list is read";
        EXPECT_EQ (Cache::Load (modelVersionListName, Cache::ContentType::AppData), older) << "the cache is intact";

        server.clearSwitches();
        EXPECT_TRUE (listener.waitFor ("status:Online", 1, 10000)) << "the next cycle fetches again";
        // Stopped before the checks, so no later cycle changes the list or the cache file while
        // they are compared.
        c.Stop();
        EXPECT_EQ (c.GetModelVersion (0x6E001000).modelVersion, "2.10.0");
        EXPECT_EQ (Cache::Load (modelVersionListName, Cache::ContentType::AppData), fixtureText (modelVersionListName));
        // Must be gone before the next row clears the folders and seeds them anew.
        connection.reset();
    }
}

TEST_F (ServerLimitsTest, TheOfflineStartReadsEveryGoodListAndClearsTheBadOnes)
{
    seedCache();
    // The hex escape ends at the "g", which is no hex digit, so the text starts with the single
    // byte 1.
    auto garbage = juce::String ("\x01garbage, no list");
    ASSERT_TRUE (Cache::Save (appVersionListName, garbage, Cache::ContentType::AppData));
    const auto portsFile = Cache::GetFile (midiPortNameListName, Cache::ContentType::AppData);
    ASSERT_TRUE (portsFile.deleteFile());
    // Creating a file below portsFile also creates the folder above it, so a folder now stands
    // where the cache expects a file.
    ASSERT_TRUE (portsFile.getChildFile ("inside.txt").create());
    server.stop();

    // With a minute between cycles only the first one falls within the test, so nothing is tried a
    // second time behind the checks.
    auto& c = connect (60000);
    c.Start();
    ASSERT_TRUE (listener.waitFor ("news"));
    c.Stop(); // the reader has ended
    EXPECT_TRUE (logged ("Unable to read cached files."));
    EXPECT_EQ (c.GetModelVersion (0x6E001000).modelVersion, "2.10.0") << "the model list is read";
    EXPECT_NE (c.FindModelById (0x6E001000), nullptr) << "the effect list is read";
    EXPECT_GT (listener.news().getNumChildren(), 0);
    EXPECT_TRUE (c.GetAppVersion().appName.empty());

    // The garbage is gone, the folder moved aside with what it held; the next fetch caches both.
    EXPECT_FALSE (Cache::GetFile (appVersionListName, Cache::ContentType::AppData).exists());
    EXPECT_FALSE (portsFile.exists());
    const auto aside = portsFile.getParentDirectory().findChildFiles (juce::File::findDirectories, false,
                                                                      portsFile.getFileName() + ".aside-*");
    ASSERT_EQ (aside.size(), 1);
    EXPECT_TRUE (aside[0].getChildFile ("inside.txt").existsAsFile());

    connection.reset();
    listener.clear();
    ASSERT_TRUE (server.start());
    // Connects only after the server has started again, because connect() takes the address from
    // the running server.
    auto& online = connect (60000);
    online.Start();
    ASSERT_TRUE (listener.waitFor ("status:Online"));
    online.Stop();
    EXPECT_EQ (Cache::Load (appVersionListName, Cache::ContentType::AppData), fixtureText (appVersionListName));
    EXPECT_EQ (Cache::Load (midiPortNameListName, Cache::ContentType::AppData), fixtureText (midiPortNameListName));
    // The captured lines are not cleared in between, so this covers the offline start as well as
    // the second connection.
    EXPECT_FALSE (logged ("Unable to cache"));
}

TEST_F (ServerLimitsTest, AMisbehavingArchiveDownloadFailsInTimeAndLeavesNoFile)
{
    const auto archivePath = listPath + "tests/single.zip";
    const struct
    {
        const char* name;
        std::function<void (FixtureServer&)> misbehave;
        int limitMs;
    } rows[] = {
        { "drips", [&] (FixtureServer& s) { s.setDrip (archivePath, 1, 100); }, 1000 },
        { "never answers", [&] (FixtureServer& s) { s.setNoAnswer (archivePath); }, 1000 },
        { "announces a huge length", [&] (FixtureServer& s) { s.setAnnouncedLength (archivePath, 1LL << 40); }, 0 },
        { "sends without end", [&] (FixtureServer& s) { s.setEndlessBody (archivePath); }, 0 },
        { "redirects to itself as localhost", [&] (FixtureServer& s) { s.setRedirect (archivePath, "http://localhost" + archivePath); }, 0 },
        { "redirects to a file", [&] (FixtureServer& s) { s.setRedirect (archivePath, "file:///etc/hostname"); }, 0 },
        { "redirects to ftp", [&] (FixtureServer& s) { s.setRedirect (archivePath, "ftp://127.0.0.1/single.zip"); }, 0 },
    };
    const auto target = juce::File (ServerConnection::GetDataFolder (0)).getChildFile ("target.bin");
    const juce::File cacheFolder (ServerConnection::GetDataFolder (0) + "cache/");
    ASSERT_TRUE (target.getParentDirectory().createDirectory());
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        server.clearSwitches();
        row.misbehave (server);
        ASSERT_TRUE (target.replaceWithText ("the old file"));
        // The download is called directly on a connection that is not started: it blocks until it
        // succeeds or throws, so the elapsed time is that of the download alone.
        ServerConnection c (limitedOptions (server));
        const auto start = Clock::now();
        EXPECT_THROW (c.DownloadAndUnzip (c.getAddresses().archiveBaseUrl + "tests/single.zip",
                                          target.getFullPathName().toStdString()),
                      std::runtime_error);
        EXPECT_LE (millisecondsSince (start), row.limitMs + 1000);
        EXPECT_EQ (target.loadFileAsString(), "the old file");
        // Names that start with a dot are hidden files; JUCE lists them as long as
        // ignoreHiddenFiles is not asked for.
        EXPECT_TRUE (cacheFolder.findChildFiles (juce::File::findFiles, false, ".download-*").isEmpty());
    }

    // Mended: a redirect to the same server under another name is followed, and its address logged.
    server.clearSwitches();
    server.setRedirect ("/moved/single.zip", "http://localhost" + archivePath);
    ServerConnection c (limitedOptions (server));
    const auto address = server.origin() + "/moved/single.zip";
    EXPECT_EQ (c.DownloadAndUnzip (address, target.getFullPathName().toStdString()).size(), 1);
    EXPECT_NE (target.loadFileAsString(), "the old file");
    EXPECT_TRUE (logged (address + " was redirected to http://localhost:" + port (server) + archivePath));
}

TEST_F (ServerLimitsTest, LeftOverDownloadsGoOnlyWhenTheirProcessIsGone)
{
    // A process id that no process has, and one that always runs.
    pid_t gone = 4000000;
    // Signal 0 is not delivered, it only asks whether the process exists. A failure with EPERM
    // means that it exists but belongs to someone else, so the search goes on until ESRCH; errno
    // is read only after a failed call.
    while (kill (gone, 0) == 0 || errno != ESRCH)
        --gone;
    const juce::File cacheFolder (ServerConnection::GetDataFolder (0) + "cache/");
    ASSERT_TRUE (cacheFolder.createDirectory());
    const auto dead = cacheFolder.getChildFile (".download-" + juce::String ((int) gone) + "-dl3");
    // Process 1 belongs to the system, so for an ordinary user kill (1, 0) fails with EPERM
    // although the process runs.
    const auto running = cacheFolder.getChildFile (".download-1-dl4");
    const auto own = cacheFolder.getChildFile (".download-" + juce::String ((int) getpid()) + "-dl5");
    for (const auto& f : { dead, running, own })
        ASSERT_TRUE (f.replaceWithText ("partial"));

    // Listing the cache is also what removes the leftovers, so the checks on the files must follow
    // it. The list is empty even though two of the three downloads are still in the folder.
    EXPECT_TRUE (Cache::List ("").empty()) << "a download is no file of the cache";
    EXPECT_FALSE (dead.exists());
    EXPECT_TRUE (running.exists());
    EXPECT_TRUE (own.exists());
}
