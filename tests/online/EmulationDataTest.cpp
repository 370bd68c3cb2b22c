/*
 * Runs the emulation download of a ServerConnection against a local fixture server and checks the
 * resulting model list, each model's availability and the files left in the cache. The fixture
 * empties the data folders, points the connection at the server's own origin and collects debug
 * log lines. A test usually calls connect(), then download(), and compares the full list with the
 * available models. Server switches such as setNotFound or setBody have to be set before the
 * download they are meant to affect. The list parser and the naming of patch files are also called
 * directly, without a download.
 */
#include "online/Cache.h"
#include "online/ServerConnection.h"
#include "online/ServerConstants.h"
#include "protocol/support/DebugLog.h"
#include "support/FixtureServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

using strumwell::test::FixtureServer;

namespace
{
const std::string fixtureRoot = std::string (STRUMWELL_FIXTURE_DIR) + "/server";
const std::string trxPath = "/archive/STRUMWELL/TRX/";
const std::string listPath = trxPath + "EmulatableModel7_1.lst";
constexpr size_t patchFileSize = 10 * 512; // the fixture's patch count and data length

// Keeps the order of the pointers, so a comparison with a list of names checks the order as well
// as the members. The pointers are followed unchecked and must not be null.
std::vector<std::string> namesOf (const std::vector<EmulatableModel*>& models)
{
    std::vector<std::string> names;
    for (const auto* m : models)
        names.push_back (m->modelName);
    return names;
}

class EmulationDataTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Files left behind by an earlier run would pass for cached pictures or a cached list, so
        // the folders are emptied before as well as after a test.
        clearFolders();
        // One model whose patch archive is missing: its failure must not take the others along.
        server.setNotFound (trxPath + "patches/TRX5_AllPatch.zip");
        // The lock lets a line arrive from another thread while logged() searches the collected
        // ones.
        setDebugLogSink ([this] (const std::string& line) {
            std::lock_guard<std::mutex> guard (logLock);
            logLines.push_back (line);
        });
    }

    void TearDown() override
    {
        // The connection goes first, while the sink and the server it may still use exist. The
        // sink captures this fixture, so it has to be replaced before the fixture dies.
        connection.reset();
        setDebugLogSink ({});
        clearFolders();
    }

    static void clearFolders()
    {
        // The folder types are plain numbers, 0 to 2. A further type would need a higher bound
        // here, or its files would pass from one test to the next.
        for (int type = 0; type < 3; ++type)
            juce::File (ServerConnection::GetDataFolder (type)).deleteRecursively();
    }

    // Builds the connection without starting it; a test that needs the worker calls Start()
    // itself. A second call would replace the connection and leave references from the first one
    // dangling.
    ServerConnection& connect()
    {
        ServerConnection::Options options;
        options.addresses = ServerAddresses::forHosts (server.origin() + "/", server.origin());
        options.workerIntervalMs = 60000; // no second fetch during a test
        options.reachabilityTimeoutMs = 1000;
        options.effectLoadWaitMs = 5000;
        connection = std::make_unique<ServerConnection> (options);
        return *connection;
    }

    static bool download (ServerConnection& c)
    {
        auto result = c.DownloadEmulations();
        // The limit turns a hang into a reported failure. ADD_FAILURE is needed besides the false
        // result, because some tests expect false and would otherwise take a timeout for success.
        if (result.wait_for (std::chrono::seconds (30)) != std::future_status::ready)
        {
            ADD_FAILURE() << "the emulation download did not end";
            return false;
        }
        return result.get();
    }

    static juce::File cached (const std::string& name) { return Cache::GetFile (name, Cache::ContentType::AppData); }

    bool logged (const std::string& text)
    {
        std::lock_guard<std::mutex> guard (logLock);
        return std::any_of (logLines.begin(), logLines.end(), [&] (const std::string& l) { return l.find (text) != std::string::npos; });
    }

    // Members die in reverse order, so the log members would go before the connection. TearDown()
    // therefore destroys the connection and unhooks the sink explicitly instead of leaving it to
    // the destructors.
    FixtureServer server { fixtureRoot };
    std::unique_ptr<ServerConnection> connection;
    std::mutex logLock;
    std::vector<std::string> logLines;
};
} // namespace

// The only switch set is the one from SetUp(), a 404 for TRX-5's patch archive. The unusable
// entries come from the fixture's list itself.
TEST_F (EmulationDataTest, MissingPatchArchiveLeavesTheOtherModelsAvailable)
{
    auto& c = connect();
    ASSERT_TRUE (download (c)) << "one model failing is no failure of the list";

    const auto models = c.getEmulatableModels();
    EXPECT_EQ (namesOf (models), (std::vector<std::string> { "TRX-5", "VX-20IR", "VX-10" }))
        << "the entries with an unusable name and a non-hexadecimal id are skipped";
    // The quotes belong to the text searched for, so the log has to show the refused value exactly
    // as the list spells it.
    EXPECT_TRUE (logged ("unusable name \"../VX-30\""));
    EXPECT_TRUE (logged ("unusable id \"QX001400\""));
    ASSERT_EQ (models.size(), 3u);
    EXPECT_EQ (models[1]->modelId, 0x6E001900u);
    EXPECT_EQ (models[1]->binFile, "VX20IR_AllPatch.bin");
    // The server puts its own origin into the addresses of the lists it serves, which is why the
    // expected address starts with server.origin().
    EXPECT_EQ (models[1]->identityInfo, server.origin() + trxPath + "identity/VX20IR.VSP");

    // The full list still holds TRX-5 at index 0; only the filtered list leaves it out.
    EXPECT_EQ (namesOf (c.GetAvailableEmulations()), (std::vector<std::string> { "VX-20IR", "VX-10" }));
    EXPECT_FALSE (models[0]->available) << "TRX-5's patch archive is missing";

    EXPECT_TRUE (Cache::Exists (emulationListName, Cache::ContentType::AppData));
    // TRX-5's picture and identity file are expected too: its failed patch archive does not undo
    // or prevent the other two downloads.
    for (const auto* name : { "TRX5_emu.jpg", "VX20IR_emu.jpg", "VX10_emu.jpg", "TRX5.VSP", "VX20IR.VSP", "VX10.VSP" })
        EXPECT_TRUE (cached (name).existsAsFile()) << name;
    EXPECT_TRUE (cached ("VX10.VSP").loadFileAsString().contains ("modelName=VX-10"));
    EXPECT_FALSE (cached ("TRX5_AllPatch.bin").exists());

    const auto patches = cached ("VX20IR_AllPatch.bin");
    ASSERT_TRUE (patches.existsAsFile());
    // Ten blocks of 512 bytes make 5120, the size of the unpacked file and not of the archive.
    EXPECT_EQ ((size_t) patches.getSize(), patchFileSize);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (patches.loadFileAsData (bytes));
    EXPECT_EQ (std::string (static_cast<const char*> (bytes.getData()), 4), "PTCF");
    // Offset 512 is the first byte of the second block, so finding the tag there shows that the
    // blocks follow each other without a gap.
    EXPECT_EQ (std::string (static_cast<const char*> (bytes.getData()) + 512, 4), "PTCF") << "one block per data length";
}

// Callers keep raw pointers to the records, so a rebuilt list may neither free nor rewrite a
// record it has handed out. Three downloads check this: two of the same list and one of a changed
// list.
TEST_F (EmulationDataTest, RecordsAndPointersOutliveEveryRebuild)
{
    auto& c = connect();
    ASSERT_TRUE (download (c));
    const auto first = c.GetAvailableEmulations();
    ASSERT_EQ (first.size(), 2u);

    // The same list again: the same records; the picture only once, the rest every time.
    ASSERT_TRUE (download (c));
    // This compares addresses, not contents: equal records at new places would fail here.
    EXPECT_EQ (c.GetAvailableEmulations(), first);
    EXPECT_EQ (server.requestCount (trxPath + "img/VX10_emu.jpg"), 1);
    EXPECT_EQ (server.requestCount (trxPath + "identity/VX10.VSP"), 2);
    EXPECT_EQ (server.requestCount (trxPath + "patches/VX10_AllPatch.zip"), 2);

    // A list that drops a model and moves another: what was handed out stays readable as it was.
    auto* vx20 = first[0];
    // The available models come in list order without TRX-5, so index 0 is VX-20IR and index 1 is
    // VX-10.
    auto* vx10 = first[1];
    // The first entry stands for the unchanged model, with its id in lower-case hex. The second
    // keeps VX-20IR's id and name but changes its three file addresses, so matching by id alone
    // would wrongly reuse the old record. TRX-5 is dropped.
    server.setBody (listPath, "{\"models\":[{\"modelId\":\"6e001200\",\"modelName\":\"VX-10\","
                              "\"jpegImage\":\"http://127.0.0.1/archive/STRUMWELL/TRX/img/VX10_emu.jpg\","
                              "\"identityInfo\":\"http://127.0.0.1/archive/STRUMWELL/TRX/identity/VX10.VSP\","
                              "\"allPatch\":\"http://127.0.0.1/archive/STRUMWELL/TRX/patches/VX10_AllPatch.zip\"},"
                              "{\"modelId\":\"6E001900\",\"modelName\":\"VX-20IR\",\"jpegImage\":\"a.jpg\","
                              "\"identityInfo\":\"b.VSP\",\"allPatch\":\"elsewhere/c.zip\"}]}");
    ASSERT_TRUE (download (c));
    const auto now = c.getEmulatableModels();
    ASSERT_EQ (now.size(), 2u);
    EXPECT_EQ (now[0], vx10) << "an unchanged entry keeps its record";
    EXPECT_NE (now[1], vx20) << "a changed entry gets a new record";
    // The old record is read after the rebuild and must still give its former file name, while the
    // new record for the same model already says c.bin, taken from elsewhere/c.zip.
    EXPECT_EQ (vx20->modelName, "VX-20IR");
    EXPECT_EQ (vx20->binFile, "VX20IR_AllPatch.bin");
    EXPECT_EQ (now[1]->binFile, "c.bin");
    EXPECT_EQ (namesOf (c.GetAvailableEmulations()), (std::vector<std::string> { "VX-10" }))
        << "the moved model's files are not on the server";
}

// Three downloads in turn: offline with an empty cache, online to fill the cache, and offline
// again with the list cached.
TEST_F (EmulationDataTest, OfflineTheCachedListMakesEveryModelAvailable)
{
    auto& c = connect();
    server.stop();
    EXPECT_FALSE (download (c)) << "no cached list";
    EXPECT_TRUE (c.getEmulatableModels().empty());
    EXPECT_TRUE (logged ("Unable to read cached emulations."));

    ASSERT_TRUE (server.start());
    ASSERT_TRUE (download (c));
    // Online, TRX-5 is left out because its archive gives a 404. The offline result below has
    // three models, so the two ways of judging availability can be told apart.
    ASSERT_EQ (c.GetAvailableEmulations().size(), 2u);

    server.stop();
    // Clears away the requests of the online download, so that the empty log at the end speaks for
    // the offline one alone.
    server.clearRequestLog();
    EXPECT_TRUE (download (c));
    EXPECT_EQ (namesOf (c.GetAvailableEmulations()), (std::vector<std::string> { "TRX-5", "VX-20IR", "VX-10" }))
        << "offline, whether or not a model's files are cached";
    EXPECT_TRUE (server.requestLog().empty());
}

// A failing news list brings the started connection into the Failed state while the server itself
// stays reachable. The emulation list can then still be downloaded and cached, but the models stay
// unavailable.
TEST_F (EmulationDataTest, ServerInTheFailedStateGivesTheListWithoutModels)
{
    auto& c = connect();
    // Either language's list: an earlier test of the process may have left Japanese settings.
    server.setNotFound ("/archive/STRUMWELL/" + newsListNameEnglish);
    server.setNotFound ("/archive/STRUMWELL/" + newsListNameJapanese);
    c.Start();
    // Polls for at most 200 times 50 ms, ten seconds; the assertion after the loop reports a state
    // that was not reached.
    for (int i = 0; i < 200 && c.getStatus() != ServerStatus::Failed; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    ASSERT_EQ (c.getStatus(), ServerStatus::Failed);

    EXPECT_TRUE (download (c));
    EXPECT_EQ (c.getEmulatableModels().size(), 3u);
    EXPECT_TRUE (c.GetAvailableEmulations().empty()) << "the patch archives are refused in this state";
    EXPECT_TRUE (Cache::Exists (emulationListName, Cache::ContentType::AppData));
    // A count of zero shows that the archive was not even asked for, as opposed to asked for and
    // thrown away.
    EXPECT_EQ (server.requestCount (trxPath + "patches/VX10_AllPatch.zip"), 0);
    c.Stop();
}

// Each of the three models fails in its own way: TRX-5 by the 404 from SetUp(), VX-10 by an
// archive without content and VX-20IR by its identity file.
TEST_F (EmulationDataTest, PatchArchiveThatUnpacksToNothingMakesItsModelUnavailable)
{
    juce::MemoryBlock empty;
    ASSERT_TRUE (juce::File (fixtureRoot + "/archive/STRUMWELL/tests/empty-entry.zip").loadFileAsData (empty));
    // The length is passed explicitly because a zip archive contains zero bytes, at which a plain
    // C string would end.
    server.setBody (trxPath + "patches/VX10_AllPatch.zip", std::string (static_cast<const char*> (empty.getData()), empty.getSize()));
    server.setHtmlPage (trxPath + "identity/VX20IR.VSP", 404);

    auto& c = connect();
    ASSERT_TRUE (download (c));
    EXPECT_TRUE (c.GetAvailableEmulations().empty())
        << "VX-10's archive holds only an empty entry, VX-20IR's identity file is an error page";
    EXPECT_FALSE (cached ("VX10_AllPatch.bin").exists());
    EXPECT_FALSE (cached ("VX20IR.VSP").exists()) << "an error page is never cached as the identity file";
}

// The delay of 60 seconds is longer than the test is meant to last, so the download can only be
// ready in time if Stop() breaks off the transfer.
TEST_F (EmulationDataTest, StoppingTheConnectionEndsTheDownload)
{
    auto& c = connect();
    server.setDelay (trxPath + "patches/VX10_AllPatch.zip", 60000);
    auto result = c.DownloadEmulations();
    // Waits up to ten seconds (400 times 25 ms) for the delayed request to arrive, so that Stop()
    // meets a transfer in progress and not one still to begin.
    for (int i = 0; i < 400 && server.requestCount (trxPath + "patches/VX10_AllPatch.zip") == 0; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (25));
    c.Stop();
    // A wait of zero seconds only asks for the state: the future has to be ready by the time
    // Stop() returns.
    ASSERT_EQ (result.wait_for (std::chrono::seconds (0)), std::future_status::ready) << "Stop waits for the download";
    EXPECT_FALSE (result.get());
    // Index 2 is VX-10, whose archive was held back. The list itself is already in place although
    // the download as a whole gave false.
    EXPECT_FALSE (c.getEmulatableModels()[2]->available);
}

TEST (EmulatableModelTest, PatchFileNameFromTheArchiveAddress)
{
    const std::vector<std::pair<std::string, std::string>> cases {
        { "http://h/TRX/VX10_AllPatch.zip", "VX10_AllPatch.bin" },
        { "http://h/TRX/AllPatch", "AllPatch.bin" },             // no extension: added
        { "http://h/a.b/set.tar.zip", "set.tar.bin" },           // only the last extension
        { "http://h/TRX/SET.ZIP", "SET.bin" },
        { "C:\\archive\\win.zip", "win.bin" },                   // either separator
        { "http://h/TRX/.zip", ".bin" },                         // hidden: nothing unpacks to it
    };
    for (const auto& [address, binFile] : cases)
        EXPECT_EQ (EmulatableModel::binFileFor (address), binFile) << address;
}

// Calls the parser directly. It has three outcomes to tell apart: an exception for empty text,
// false for text that is no list, and true for JSON it accepts, even if no models come of it.
TEST_F (EmulationDataTest, ListParserKeepsWhatIsUsableAndRefusesWhatIsNotAList)
{
    auto& c = connect();
    EXPECT_THROW (c.processEmulations (""), int);

    // Only the last parts of the picture and patch addresses vary; the identity address is the
    // same valid one in each entry, so it cannot be the reason for a refusal.
    const auto entry = [] (const std::string& id, const std::string& name, const std::string& picture, const std::string& patches) {
        return "{\"modelId\":\"" + id + "\",\"modelName\":\"" + name + "\",\"jpegImage\":\"http://h/" + picture
               + "\",\"identityInfo\":\"http://h/id.VSP\",\"allPatch\":\"http://h/" + patches + "\"}";
    };
    // Of eight entries the first two survive; leading blanks and 0x are accepted in an id. The
    // others fail one by one: a name with a slash, the name "..", an empty name, a picture address
    // without a file name, a patch address ending in "..", and an id without hex digits.
    const std::string list = "{\"models\":[" + entry ("  0x6E001200", "VX-10", "p.jpg", "a.zip") + ","
                             + entry ("6E001200", "VX-10", "p.jpg", "a.zip") + "," // a duplicate: kept
                             + entry ("6E001201", "A/B", "p.jpg", "a.zip") + ","
                             + entry ("6E001202", "..", "p.jpg", "a.zip") + ","
                             + entry ("6E001203", "", "p.jpg", "a.zip") + ","
                             + entry ("6E001204", "Pic", "dir/", "a.zip") + ","
                             + entry ("6E001205", "Patches", "p.jpg", "x/..") + ","
                             + entry ("-", "Id", "p.jpg", "a.zip") + "]}";
    ASSERT_TRUE (c.processEmulations (list));
    const auto models = c.getEmulatableModels();
    ASSERT_EQ (models.size(), 2u);
    EXPECT_NE (models[0], models[1]) << "duplicates are not merged";
    EXPECT_EQ (models[0]->modelId, 0x6E001200u);

    EXPECT_FALSE (c.processEmulations ("<html>502</html>"));
    EXPECT_EQ (c.getEmulatableModels(), models) << "a text that is not a list changes nothing";
    // An object without a models array passes here and empties the list. The download is stricter
    // and falls back to the cached list for the same text.
    EXPECT_TRUE (c.processEmulations ("{\"other\":[]}"));
    EXPECT_TRUE (c.getEmulatableModels().empty());
    EXPECT_EQ (models[0]->modelName, "VX-10") << "the records stay";
}

// The first download caches a good list. Each wrong body after it must leave both the models and
// the cached text as they were.
TEST_F (EmulationDataTest, AListOfTheWrongShapeNeverReplacesTheCachedList)
{
    auto& c = connect();
    ASSERT_TRUE (download (c));
    const auto models = namesOf (c.getEmulatableModels());
    ASSERT_FALSE (models.empty());
    const auto good = cached (emulationListName).loadFileAsString();

    // The three bodies are valid JSON: an object without models, a bare array, and models as an
    // object instead of an array. A check for mere JSON syntax would let them through.
    for (const char* body : { "{\"other\":[]}", "[]", "{\"models\":{}}" })
    {
        SCOPED_TRACE (body);
        server.setBody (trxPath + emulationListName, body);
        EXPECT_TRUE (download (c)) << "the cached list stands in";
        EXPECT_EQ (namesOf (c.getEmulatableModels()), models);
        EXPECT_EQ (cached (emulationListName).loadFileAsString(), good);
    }

    // A damaged cache is not read as an empty list either.
    ASSERT_TRUE (cached (emulationListName).replaceWithText ("{\"other\":[]}"));
    server.stop();
    // With the server down and the cached text unusable there is no list left to fall back to, so
    // the result is false.
    EXPECT_FALSE (download (c));
}
