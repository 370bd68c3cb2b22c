/*
 * Passes JSON texts straight to the process methods of a ServerConnection that is never started,
 * then checks the lookups, the notices to the listener and the captured log lines. Effects named
 * in a list become records of the EffectRegistry, one instance shared by all connections and
 * tests, where they are loaded in the background. The effect tests therefore bring file names of
 * their own. A test that installs a loader must let it finish and wait for it before taking it
 * away, because it refers to the test's local variables.
 */
#include "online/ServerConnection.h"
#include "protocol/support/DebugLog.h"
#include "protocol/effects/EffectRegistry.h"
#include "support/RecordingListener.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>

using strumwell::test::RecordingListener;

namespace
{
const std::string fixtureLists = std::string (STRUMWELL_FIXTURE_DIR) + "/server/archive/STRUMWELL/";

// An unreadable file gives an empty text. The process methods answer that by throwing an int, so a
// missing fixture ends the test instead of passing as an empty list.
juce::String fixtureText (const std::string& name)
{
    return juce::File (fixtureLists + name).loadFileAsString();
}

// A list with one model whose update flag is set. The id is pasted in as it stands, which lets a
// test hand over malformed ids but leaves no room for quotes or backslashes.
juce::String modelList (const std::string& idText, const std::string& version = "1.0.0")
{
    return "{\"models\":[{\"modelId\":\"" + idText + "\",\"modelVersion\":\"" + version + "\",\"update\":true}]}";
}

// Holds one unstarted connection with its listener, log and port names. The connection exists
// before SetUp() runs, so listener and hooks are added to it there and not passed in.
class ServerListsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setDebugLogSink ([this] (const std::string& line) {
            std::lock_guard<std::mutex> guard (logLock);
            logLines.push_back (line);
        });
        connection.addListener (&listener);
        connection.setMidiPortNamesHook ([this] (std::vector<std::string> names) {
            std::lock_guard<std::mutex> guard (logLock);
            portNames = std::move (names);
            ++portNameCalls;
        });
        // Starts the record empty, so that the exact event lists and counts in the tests hold only
        // what their own calls cause.
        listener.clear();
    }

    void TearDown() override
    {
        connection.removeListener (&listener);
        // Loaders may still be running and logging after a test, so they are waited for before the
        // sink, which writes to this fixture, is removed.
        EffectRegistry::instance().waitForLoaders();
        setDebugLogSink ({});
    }

    bool logged (const std::string& text)
    {
        std::lock_guard<std::mutex> guard (logLock);
        return std::any_of (logLines.begin(), logLines.end(), [&] (const std::string& l) { return l.find (text) != std::string::npos; });
    }

    // Caps at two seconds the time processServerInfo() waits for effects to load before it sends
    // its notice.
    static ServerConnection::Options quickOptions()
    {
        ServerConnection::Options options;
        options.effectLoadWaitMs = 2000;
        return options;
    }

    // Declared first and so destroyed last, after the listener, the lock and the vectors its
    // callbacks use. TearDown() has to take the listener off while it still exists.
    ServerConnection connection { quickOptions() };
    RecordingListener listener;
    std::mutex logLock;
    std::vector<std::string> logLines;
    std::vector<std::string> portNames;
    // Counts the calls of the hook, since a call with the same names as before would not show in
    // portNames. Guarded by logLock like the names.
    int portNameCalls = 0;
};
} // namespace

// An empty text differs from a bad one: it throws an int, while a text that is not JSON makes the
// methods return false. EXPECT_THROW matches the type, so an exception class would fail here.
TEST_F (ServerListsTest, EmptyTextsThrowTheBareErrorCode)
{
    EXPECT_THROW (connection.processAppVersion ({}, true), int);
    EXPECT_THROW (connection.processModelVersion ({}, true, true), int);
    EXPECT_THROW (connection.processMidiPortNames ({}), int);
    EXPECT_THROW (connection.processServerInfo ({}, true), int);
    EXPECT_THROW (connection.processNewsInfo ({}, true), int);
    EXPECT_TRUE (listener.events().empty());
}

TEST_F (ServerListsTest, ModelIdsInEveryHexForm)
{
    // Leading blanks and a 0x prefix are skipped, and reading stops at the first character that is
    // no hex digit, as in "6E001000zz". Nine digits still parse: 0x16E001000 loses its top digit
    // and leaves 0x6E001000. A text that starts with another letter, is empty or needs more than
    // 64 bits gives no entry.
    const struct
    {
        const char* text;
        bool parsed;
        uint32_t id;
    } cases[] = {
        { "6E001000", true, 0x6E001000 },   { "0x6E001000", true, 0x6E001000 }, { "6e001000", true, 0x6E001000 },
        { "0X6e001000", true, 0x6E001000 }, { "  6E001000", true, 0x6E001000 }, { "6E001000zz", true, 0x6E001000 },
        { "16E001000", true, 0x6E001000 } /* kept to 32 bits */,
        { "G6E001000", false, 0 },          { "", false, 0 },                   { "1FFFFFFFFFFFFFFFFF", false, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // The second argument asks for a notice to the listener, the third empties the list first.
        // Without the clearing, the entry of the row before would still be found.
        EXPECT_TRUE (connection.processModelVersion (modelList (c.text), true, true));
        // A lookup that finds nothing returns an empty record with id 0, so the rows that do not
        // parse can simply look up 0.
        const auto found = connection.GetModelVersion ((int) c.id);
        if (c.parsed)
        {
            EXPECT_EQ (found.modelId, c.id);
            EXPECT_EQ (found.modelVersion, "1.0.0");
            EXPECT_TRUE (found.update);
        }
        else
        {
            EXPECT_EQ (found.modelId, 0u);
            EXPECT_TRUE (found.modelVersion.empty());
        }
    }
    // Seven of the ten rows parse and are announced once each; the other three leave the list
    // empty.
    EXPECT_EQ (listener.count ("models"), 7) << "an empty list is not announced";
}

TEST_F (ServerListsTest, ModelVersionsFirstEntryWinsAndMissingArrayClears)
{
    ASSERT_TRUE (connection.processModelVersion (fixtureText ("ModelVersion7_2.lst"), true, true));
    EXPECT_EQ (connection.GetModelVersion (0x6E001000).modelVersion, "2.10.0");
    EXPECT_TRUE (connection.GetModelVersion (0x6E001900).update);
    EXPECT_EQ (connection.GetModelVersion (0x6E001200).modelVersion, "1.0.0");
    EXPECT_EQ (connection.GetModelVersion (0x12345678).modelId, 0u);

    // Without clearing, entries from before win over the new text.
    ASSERT_TRUE (connection.processModelVersion (modelList ("6E001000", "3.0.0"), false, false));
    // The new 3.0.0 is accepted, but the lookup still gives the earlier 2.10.0 for the same id.
    // The next call clears first, and only then does 3.0.0 show.
    EXPECT_EQ (connection.GetModelVersion (0x6E001000).modelVersion, "2.10.0");
    ASSERT_TRUE (connection.processModelVersion (modelList ("6E001000", "3.0.0"), false, true));
    EXPECT_EQ (connection.GetModelVersion (0x6E001000).modelVersion, "3.0.0");

    // A JSON text without the list is warned about and leaves the list cleared; a text that is
    // not JSON is refused and leaves the list as it was.
    EXPECT_FALSE (connection.processModelVersion ("<html>error</html>", true, true));
    EXPECT_EQ (connection.GetModelVersion (0x6E001000).modelVersion, "3.0.0");
    // Has to be checked before the next call, which does log this warning; the captured lines are
    // kept for the whole test.
    EXPECT_FALSE (logged ("WARNING: Unable to parse model version JSON!"));
    EXPECT_TRUE (connection.processModelVersion ("{\"modelz\":[]}", true, true));
    EXPECT_TRUE (logged ("WARNING: Unable to parse model version JSON!"));
    EXPECT_EQ (connection.GetModelVersion (0x6E001000).modelId, 0u) << "cleared first";
    // Only the fixture list counts: the two calls after it ask for no notice, the error page is
    // refused, and the last text leaves an empty list.
    EXPECT_EQ (listener.count ("models"), 1);
}

// The list may name several apps, but one record is kept: the entry with the family name if there
// is one, otherwise the first, and an empty record for an empty list.
TEST_F (ServerListsTest, AppVersionsPreferTheFamilyName)
{
    ASSERT_TRUE (connection.processAppVersion (fixtureText ("AppVersion.lst"), true));
    EXPECT_EQ (connection.GetAppVersion().appName, "Quenlark");
    EXPECT_EQ (connection.GetAppVersion().appVersionMac, "1.2.0");
    EXPECT_EQ (connection.GetAppVersion().appVersionWin, "1.2.1");

    ASSERT_TRUE (connection.processAppVersion ("{\"apps\":[{\"appName\":\"A\",\"appVersionMac\":\"1\"},{\"appName\":\"B\"}]}", true));
    EXPECT_EQ (connection.GetAppVersion().appName, "A") << "no family entry: the first one";
    ASSERT_TRUE (connection.processAppVersion ("{\"apps\":[]}", true));
    EXPECT_TRUE (connection.GetAppVersion().appName.empty());

    EXPECT_TRUE (connection.processAppVersion ("{\"applications\":[]}", true));
    EXPECT_TRUE (logged ("WARNING: Unable to parse app version JSON!"));
    // Announced for the fixture and for the list with A and B. The empty array and the text
    // without "apps" are accepted but send no notice.
    EXPECT_EQ (listener.count ("app"), 2);
}

TEST_F (ServerListsTest, PortNamesReplaceOnlyWithEntries)
{
    // The rows build on each other: each expects the names that are in force after all rows before
    // it, so their order matters. Empty names are dropped and the number 7 becomes the text "7". A
    // list with no usable name keeps the old ones.
    const struct
    {
        const char* text;
        bool accepted;
        std::vector<std::string> expected;
    } cases[] = {
        { "[\"TRX-5\",\"Strumwell Device\"]", true, { "TRX-5", "Strumwell Device" } },
        { "[]", true, { "TRX-5", "Strumwell Device" } },
        { "[\"\",\"\"]", true, { "TRX-5", "Strumwell Device" } },
        { "[\"\",\"VX\",7]", true, { "VX", "7" } },
        { "{\"names\":[\"X\"]}", true, { "VX", "7" } }, // warned about
        { "not json", false, { "VX", "7" } },
        { "[\"cut", false, { "VX", "7" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (connection.processMidiPortNames (c.text), c.accepted);
        // Taken only after processMidiPortNames() has returned, because the hook locks the same
        // mutex during the call and would otherwise block for good.
        std::lock_guard<std::mutex> guard (logLock);
        EXPECT_EQ (portNames, c.expected);
    }
    // The hook ran for the first and the fourth row only. The other rows did not call it, not even
    // with the unchanged names.
    EXPECT_EQ (portNameCalls, 2);
    EXPECT_TRUE (logged ("WARNING: Unable to parse MIDI ports JSON!"));
    EXPECT_TRUE (listener.events().empty());
}

TEST_F (ServerListsTest, EffectListSharesRecordsAcrossModels)
{
    std::vector<std::string> vicFetched;
    std::mutex vicLock;
    // Stands in for the fetch of the IR files. It runs on other threads, possibly several at once,
    // so the names are collected under a lock; each effect must have finished loading before it is
    // passed here.
    connection.setVicFileFetcher ([&] (VdlEffect& effect, const std::string& baseUrl, const std::string& urlFolder) {
        EXPECT_TRUE (effect.isLoadFinished());
        EXPECT_EQ (baseUrl, "http://127.0.0.1/archive/STRUMWELL/VIC_VX20IR/") << "the model's own address";
        EXPECT_EQ (urlFolder, "VIC_VX20IR");
        std::lock_guard<std::mutex> guard (vicLock);
        vicFetched.push_back (effect.fileName);
    });

    ASSERT_TRUE (connection.processServerInfo (fixtureText ("AllVDL7_2.lst"), true));
    EXPECT_EQ (listener.events(), (std::vector<std::string> { "serverInfo" }));
    ASSERT_EQ (connection.getServerModels().size(), 4u); // with the effect page's showcase model

    auto* trx = connection.FindModelById (0x6E001000);
    auto* ir = connection.FindModelByName ("VX-20IR");
    auto* plain = connection.FindModelById (0x6E001200);
    ASSERT_NE (trx, nullptr);
    ASSERT_NE (ir, nullptr);
    ASSERT_NE (plain, nullptr);
    // Id and name lead to the same object, so the checks compare pointers and not just contents.
    // Names are matched with their case, as the next line shows.
    EXPECT_EQ (connection.FindModelById (0x6E001900), ir);
    EXPECT_EQ (connection.FindModelByName ("vx-20ir"), nullptr);
    EXPECT_EQ (connection.FindModelById (0x6E00FFFF), nullptr);

    EXPECT_EQ (trx->modelName, "TRX-5");
    EXPECT_TRUE (trx->editor);
    EXPECT_FALSE (plain->patch);
    EXPECT_FLOAT_EQ (ir->ir_processload, 12.5f);
    EXPECT_EQ (ir->coloricon_extension, "VIC");

    VdlEffect* chorus = nullptr;
    // The search goes by file name because that is what identifies an effect; its display name and
    // its place in the list may differ between models.
    for (auto* effect : trx->effects.snapshot())
        if (effect->fileName == "CHORUS.VD2")
            chorus = effect;
    ASSERT_NE (chorus, nullptr);
    EXPECT_TRUE (plain->effects.contains (chorus)) << "one record for the effect both models list";
    EXPECT_EQ (chorus->version, 200u);
    // The version text is kept as the list gives it, beside the numeric version: "2.0" next to
    // 200.
    EXPECT_EQ (chorus->serverVersionText, "2.0");
    EXPECT_EQ (chorus->listedId, 0x04000020u);
    EXPECT_EQ (chorus->name, "Chorus");
    EXPECT_TRUE (chorus->isLoadFinished()) << "every effect has finished loading before the notice";

    const auto irEffects = ir->effects.snapshot();
    ASSERT_GE (irEffects.size(), 3u) << "its IR and compressor entries first, other fixture effects after them";
    // The top byte of the id is compared alone: 0x1B000002 >> 24, for example, is 0x1B.
    EXPECT_EQ (irEffects[0]->listedId >> 24, 0x1Bu);
    EXPECT_EQ (irEffects[1]->listedId, 0x1B000002u) << "lower-case type without prefix";
    EXPECT_EQ (ir->coloricon_url, "http://127.0.0.1/archive/STRUMWELL/VIC_VX20IR/");
    EXPECT_TRUE (irEffects[0]->icon.baseUrl.empty()) << "the companion address stays with the model";
    EXPECT_TRUE (irEffects[0]->icon.extension.empty());

    auto* fuzz = trx->effects.at (1);
    ASSERT_NE (fuzz, nullptr);
    EXPECT_EQ (fuzz->fileName, "FUZZ.VD2");
    EXPECT_TRUE (fuzz->name.empty()) << "an empty type name leaves the name to the module";

    // A later list adds only new models; the records and pointers handed out stay.
    EXPECT_TRUE (connection.processServerInfo (
        "{\"models\":[{\"modelId\":\"6E001000\",\"modelName\":\"Other\"},{\"modelId\":\"6E00AAAA\",\"modelName\":\"New\"}]}", true));
    EXPECT_TRUE (connection.processServerInfo ("{\"vdl_url\":\"x\"}", true));
    EXPECT_FALSE (connection.processServerInfo ("<html>error</html>", true));
    EXPECT_EQ (listener.count ("serverInfo"), 3) << "announced again without models, never for a refused text";
    // The later list names two models. 6E001000 is already known and is skipped with its new name,
    // 6E00AAAA is added, so four become five.
    EXPECT_EQ (connection.getServerModels().size(), 5u);
    EXPECT_EQ (connection.FindModelById (0x6E001000), trx);
    EXPECT_EQ (trx->modelName, "TRX-5");
    EXPECT_EQ (connection.FindModelByName ("VX-20IR"), ir);

    // Must come before vicFetched is read below without its lock: once the fetches are joined,
    // nothing adds to it any more.
    connection.Stop(); // joins the IR-file fetches
    // The fetches end in no fixed order, so both lists are sorted before they are compared. A
    // repeated or missing fetch would still show.
    std::sort (vicFetched.begin(), vicFetched.end());
    std::vector<std::string> vicModelEffects;
    for (auto* effect : ir->effects.snapshot())
        vicModelEffects.push_back (effect->fileName);
    std::sort (vicModelEffects.begin(), vicModelEffects.end());
    EXPECT_EQ (vicFetched, vicModelEffects) << "one fetch for each effect of the VIC model, none for the others";
    ASSERT_GE (vicFetched.size(), 3u);
    EXPECT_EQ (std::vector<std::string> (vicFetched.begin(), vicFetched.begin() + 3),
               (std::vector<std::string> { "COMP.VD2", "IR_CAB1.VD2", "IR_CAB2.VD2" }));
}

TEST_F (ServerListsTest, ModelNamesAreKeptAndUnsafeFileNamesRefused)
{
    // Atomic because the fetcher would be called from other threads. It should stay at 0 in this
    // test.
    std::atomic<int> vicFetches { 0 };
    connection.setVicFileFetcher ([&] (VdlEffect&, const std::string&, const std::string&) { ++vicFetches; });
    // The raw string keeps both backslashes of "dir\\evil.VD2", and the JSON parser turns them
    // into one, so the name that is checked is a path with a single backslash.
    const auto text = juce::String (R"({"models":[
        {"modelId":"7E000001","modelName":"../escape","effects":[{"fileName":"SAFE_A.VD2"}]},
        {"modelId":"7E000002","modelName":"","effects":[{"fileName":"SAFE_B.VD2"}]},
        {"modelId":"7E000003","modelName":"a/b"},
        {"modelId":"7E000005","modelName":"Vic","coloricon_url":"http://h/..","coloricon_extension":"VIC",
         "effects":[{"fileName":"SAFE_C.VD2"}]},
        {"modelId":"7E000007","modelName":"Good","effects":[
            {"fileName":""},{"fileName":".."},{"fileName":"."},{"fileName":"../../evil.VD2"},
            {"fileName":"dir\\evil.VD2"},{"fileName":"UNSAFE_TEST_OK.VD2","type":"XYZ","version":"1.0"}]}
    ]})");
    ASSERT_TRUE (connection.processServerInfo (text, true));

    // A model name becomes a path part only later, where it is checked: here every model stays.
    std::vector<std::string> names;
    for (auto* m : connection.getServerModels())
        names.push_back (m->modelName);
    EXPECT_EQ (names, (std::vector<std::string> { "../escape", "", "a/b", "Vic", "Good" }));
    ASSERT_NE (connection.FindModelById (0x7E000002), nullptr) << "a model without a name is found by its id";
    // An empty name is looked up like any other and finds the one model that has it.
    EXPECT_EQ (connection.FindModelByName (""), connection.FindModelById (0x7E000002));
    EXPECT_EQ (connection.FindModelById (0x7E000002)->effects.size(), 1u);

    // The companion folder of a "VIC" model would leave the IR folder: its IR files are not fetched.
    EXPECT_EQ (connection.FindModelByName ("Vic")->effects.size(), 1u);
    EXPECT_TRUE (logged ("unusable companion folder"));
    // Waits for fetches that may have been started, so that a wrong one would be counted before
    // the check.
    connection.Stop();
    EXPECT_EQ (vicFetches.load(), 0);

    EXPECT_TRUE (logged ("unusable file name"));
    const auto good = connection.FindModelByName ("Good")->effects.snapshot();
    // Five of the six entries are refused: the empty name, the two dot names and the two that
    // contain a path separator. The one left is a plain file name.
    ASSERT_EQ (good.size(), 1u);
    EXPECT_EQ (good[0]->fileName, "UNSAFE_TEST_OK.VD2");
    EXPECT_EQ (good[0]->listedId, 0u) << "a type that is not hex names no id";
    EXPECT_NE (good[0]->loadState.load(), (int) VdlEffect::loadNew) << "and the effect is still loaded";

    // Looks through the whole registry, not just this model: a refused name must not even have got
    // a record there, since every record is meant to be loaded.
    for (auto* effect : EffectRegistry::instance().snapshot())
        EXPECT_FALSE (effect->fileName.empty() || effect->fileName.find ("evil") != std::string::npos) << effect->fileName;
}

TEST_F (ServerListsTest, ServerInfoFollowsEvenWhenLoadsFailOrHang)
{
    std::atomic<bool> release { false };
    // Only GOOD_LOAD.VD2 succeeds. HANGING_LOAD.VD2 keeps its loader thread until release is set
    // and then fails as well, so the test decides how long it hangs.
    EffectRegistry::instance().setLoader ([&] (VdlEffect& effect) {
        if (effect.fileName == "HANGING_LOAD.VD2")
            while (! release)
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
        return effect.fileName == "GOOD_LOAD.VD2";
    });

    ServerConnection::Options options;
    // A second connection with a wait of 100 ms: the hanging load outlasts it at once, where the
    // fixture's connection would hold the test for two seconds.
    options.effectLoadWaitMs = 100;
    ServerConnection bounded (options);
    bounded.addListener (&listener);
    ASSERT_TRUE (bounded.processServerInfo (R"({"models":[{"modelId":"7D000001","modelName":"Loads","effects":[
        {"fileName":"GOOD_LOAD.VD2"},{"fileName":"FAILED_LOAD.VD2"},{"fileName":"HANGING_LOAD.VD2"}]}]})", true));
    // The notice was sent although one load has failed and another is still running; the time
    // limit, not the last load, ended the wait.
    EXPECT_EQ (listener.count ("serverInfo"), 1);
    EXPECT_TRUE (logged ("HANGING_LOAD.VD2 has not finished loading in time"));

    const auto effects = bounded.FindModelById (0x7D000001)->effects.snapshot();
    // All three effects stay in the list in their given order. The state of the third is not
    // checked, as it is still loading here.
    ASSERT_EQ (effects.size(), 3u);
    EXPECT_EQ (effects[0]->loadState.load(), (int) VdlEffect::loaded);
    EXPECT_EQ (effects[1]->loadState.load(), (int) VdlEffect::loadFailed) << "the failed effect stays listed";

    // The order matters: without the release waitForLoaders() would not come back, and the loader
    // may be taken away only when no thread runs it, because it refers to the local variable.
    release = true;
    EffectRegistry::instance().waitForLoaders();
    EffectRegistry::instance().setLoader ({});
    bounded.removeListener (&listener);
}

// One list covers the shapes of a model entry: an empty LatestUpdate array, none at all, one with
// several updates, and an id that is not a hex number.
TEST_F (ServerListsTest, NewsTreeShapes)
{
    ASSERT_TRUE (connection.processNewsInfo (R"({"models":[
        {"modelId":"0x6e001000","modelName":"A","LatestUpdate":[],"CreatorPatches":[{"name":"c1","url":"u1"}]},
        {"modelId":"6E001000","modelName":"B","FactoryPatches":[{"name":"f1","url":"u2"},{"name":"f2"}]},
        {"modelId":"TRX-5","modelName":"C","LatestUpdate":[{"date":"2024.03.01","url":"page"},{"date":"later"}]}
    ]})", true));
    ASSERT_EQ (listener.events(), (std::vector<std::string> { "news" }));
    const auto tree = listener.news();
    ASSERT_EQ (tree.getNumChildren(), 3) << "a repeated model id stays a node of its own";

    const auto a = tree.getChild (0);
    EXPECT_EQ ((int) a.getProperty ("modelid"), 0x6E001000);
    // Asked for separately because a missing property also reads as an empty text. An empty
    // LatestUpdate array sets defaultUrl to an empty value; for the second model, which has no
    // such array, the property is absent.
    EXPECT_TRUE (a.hasProperty ("defaultUrl"));
    EXPECT_EQ (a.getProperty ("defaultUrl").toString(), "");
    ASSERT_EQ (a.getNumChildren(), 2);
    EXPECT_EQ (a.getChild (0).getType().toString(), "LatestUpdate");
    EXPECT_EQ (a.getChild (0).getChild (0).getProperty ("name").toString(), "");
    EXPECT_EQ (a.getChild (1).getProperty ("name").toString(), "CREATOR PATCHES");

    const auto b = tree.getChild (1);
    EXPECT_EQ ((int) b.getProperty ("modelid"), 0x6E001000);
    EXPECT_FALSE (b.hasProperty ("defaultUrl"));
    ASSERT_EQ (b.getNumChildren(), 1);
    // Factory patches get the same node type as creator patches, so only the name property tells
    // the two groups apart.
    EXPECT_EQ (b.getChild (0).getType().toString(), "CreatorPatchesTree");
    EXPECT_EQ (b.getChild (0).getProperty ("name").toString(), "VEXO FACTORY PATCHES");
    EXPECT_EQ (b.getChild (0).getNumChildren(), 2);
    // The entry f2 has no url. It still gets its node, and the url reads as empty.
    EXPECT_EQ (b.getChild (0).getChild (1).getProperty ("url").toString(), "");

    const auto c = tree.getChild (2);
    // The text "TRX-5" has one hex digit, the 5, and the characters around it are passed over. The
    // model version list is stricter: there "G6E001000" gives no id at all.
    EXPECT_EQ ((int) c.getProperty ("modelid"), 0x5) << "only the hex digits of the text count";
    EXPECT_EQ (c.getProperty ("defaultUrl").toString(), "page");
    EXPECT_EQ (c.getChild (0).getNumChildren(), 1) << "only the first update";

    EXPECT_TRUE (connection.processNewsInfo ("{\"news\":[]}", true));
    EXPECT_EQ (listener.count ("news"), 2) << "a JSON text without models gives an empty tree";
    // The empty tree was delivered and has replaced the earlier one, so news that the server no
    // longer lists does not linger with the listener.
    EXPECT_EQ (listener.news().getNumChildren(), 0);
    EXPECT_FALSE (connection.processNewsInfo ("<html/>", true));
    EXPECT_EQ (listener.count ("news"), 2) << "an error page is no news";
}

// Three models in two connections name the same file. The load is held open while the second list
// is parsed, so any write to the shared record during that time would show in the values the
// loader copies.
TEST_F (ServerListsTest, ASharedModuleIsFilledAndLoadedOnce)
{
    // The loader holds the shared module until a second list that also names it has been parsed.
    std::mutex lock;
    std::condition_variable changed;
    int loads = 0;
    bool secondListParsed = false;
    std::string nameAfter, versionAfter;
    uint32_t listedIdAfter = 0;
    // Runs on a loader thread, so what it shares with the test is guarded by the mutex. Other
    // modules return at once and are not held.
    EffectRegistry::instance().setLoader ([&] (VdlEffect& effect) {
        if (effect.fileName != "SHARED_ONCE.VD2")
            return true;
        std::unique_lock<std::mutex> guard (lock);
        ++loads;
        changed.notify_all();
        // Waiting gives up the mutex, so the test can take it to set the flag. The limit of 20
        // seconds keeps a test that fails early from leaving the loader blocked for good.
        changed.wait_for (guard, std::chrono::seconds (20), [&] { return secondListParsed; });
        // Copied only after the second list has been parsed: "From B" or "From C" here would mean
        // that a later entry rewrote the record during the load.
        nameAfter = effect.name;
        versionAfter = effect.serverVersionText;
        listedIdAfter = effect.listedId;
        return true;
    });

    // Runs on its own thread because processServerInfo() waits for the load, which the test holds;
    // called directly, it would keep the test from parsing the second list meanwhile.
    auto first = std::async (std::launch::async, [this] {
        return connection.processServerInfo (R"({"models":[
            {"modelId":"7B000001","modelName":"A","coloricon_url":"http://h/VIC_A/","coloricon_extension":"VIC",
             "effects":[{"fileName":"SHARED_ONCE.VD2","typename":"From A","version":"1.0","type":"0x01000001"}]},
            {"modelId":"7B000002","modelName":"B","coloricon_url":"http://h/ColorSvg/","coloricon_extension":"svg",
             "effects":[{"fileName":"SHARED_ONCE.VD2","typename":"From B","version":"1.0","type":"0x01000002"}]}]})",
                                           true);
    });
    {
        std::unique_lock<std::mutex> guard (lock);
        // Goes on only once the loader has started, so the second list is sure to meet a load in
        // progress. The predicate also covers a start that was signalled before this wait began.
        ASSERT_TRUE (changed.wait_for (guard, std::chrono::seconds (20), [&] { return loads == 1; }));
    }

    ServerConnection::Options options;
    options.effectLoadWaitMs = 0; // parses, and does not wait for the held load
    ServerConnection other (options);
    ASSERT_TRUE (other.processServerInfo (R"({"models":[{"modelId":"7B000003","modelName":"C","effects":[
        {"fileName":"SHARED_ONCE.VD2","typename":"From C","version":"1.0","type":"0x01000003"}]}]})", false));
    {
        // The flag is set under the mutex, so it cannot change between the loader's check and its
        // going to sleep, which would lose the wake-up. The block ends the lock before the loader
        // is notified.
        std::lock_guard<std::mutex> guard (lock);
        secondListParsed = true;
    }
    changed.notify_all();
    // Joins the first call and returns its result; its models may be looked up from here on.
    ASSERT_TRUE (first.get());

    auto* shared = connection.FindModelById (0x7B000001)->effects.at (0);
    ASSERT_NE (shared, nullptr);
    EXPECT_EQ (connection.FindModelById (0x7B000002)->effects.at (0), shared);
    EXPECT_EQ (other.FindModelById (0x7B000003)->effects.at (0), shared);
    // One load served all three models: the entries from B and C found the record already taken
    // and did not start another.
    EXPECT_EQ (loads, 1);
    EXPECT_EQ (nameAfter, "From A") << "nothing rewrote the record while it loaded";
    EXPECT_EQ (listedIdAfter, 0x01000001u);
    EXPECT_EQ (versionAfter, "1.0");
    EXPECT_EQ (shared->name, "From A");
    EXPECT_TRUE (shared->icon.baseUrl.empty()) << "each model keeps its companion address";
    EXPECT_EQ (connection.FindModelById (0x7B000002)->coloricon_url, "http://h/ColorSvg/");

    // Both connections are stopped and the loaders waited for before the loader is replaced,
    // because it refers to the mutex, the condition variable and the copies that end with this
    // test.
    connection.Stop();
    other.Stop();
    EffectRegistry::instance().waitForLoaders();
    EffectRegistry::instance().setLoader ({});
}
