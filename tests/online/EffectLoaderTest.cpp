/*
 * Checks how ServerConnection fetches effect modules and their companion icon and IR files, using
 * a FixtureServer and a data folder that is emptied around each test. Some tests call the fetch
 * methods directly and look at the result at once; others install the effect loader and start
 * loads that run in the background, then check the finished records. The server's request counts
 * tell whether a file came from the network or from the local copy. Registry records and the
 * device generation outlive a test, hence the fresh versions and the reset in TearDown.
 */
#include "online/ServerConnection.h"
#include "protocol/effects/DeviceEffectGeneration.h"
#include "protocol/effects/EffectRegistry.h"
#include "protocol/effects/VdlEffectList.h"
#include "support/FixtureServer.h"
#include "support/VdlModuleWriter.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

using strumwell::test::FixtureServer;
using strumwell::test::VdlModuleDefinition;
using strumwell::test::VdlModuleWriter;

namespace
{
const std::string fixtureRoot = std::string (STRUMWELL_FIXTURE_DIR) + "/server";
const std::string moduleArchives = "/archive/STRUMWELL/VDLF7_2/";
const std::string iconArchives = "/archive/STRUMWELL/ColorSvg/";
const std::string irArchives = "/archive/STRUMWELL/VIC_VX20IR/";

// Turns a path relative to the application data folder, such as DELAY_101.vd2 or SVG/IR.svg, into
// a file. The text is read as UTF-8, so a folder name outside ASCII survives.
juce::File dataFile (const std::string& relative)
{
    return juce::File (juce::String::fromUTF8 ((ServerConnection::GetDataFolder ((int) Cache::ContentType::AppData) + relative).c_str()));
}

// Polls every 5 ms and tries the condition before looking at the time, so one that is already met
// returns at once. False means the time ran out.
bool waitUntil (const std::function<bool()>& condition, int timeoutMs = 10000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    return true;
}

// Registry records are kept for the whole process: every test takes versions no other run used.
uint64_t freshVersion()
{
    // The count goes up before it is returned, so the first version is 990001. Local module names
    // contain the version, as in DELAY_990001.vd2, so a fresh one also means that no local copy
    // exists.
    static uint64_t next = 990000;
    return ++next;
}

// A test has its own server and connection, but shares the data folder, the registry and the
// device generation with the rest of the process.
class EffectLoaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Modules, icons and IR files left by an earlier test would be read from disk and spoil
        // the request counts.
        juce::File (ServerConnection::GetDataFolder ((int) Cache::ContentType::AppData)).deleteRecursively();
        ServerConnection::Options options;
        options.addresses = ServerAddresses::forHosts (server.origin() + "/", server.origin());
        options.workerIntervalMs = 20;
        // A generous wait, because FixtureModelsLoadInTheBackground expects the loads to be over
        // when processServerInfo returns.
        options.effectLoadWaitMs = 20000;
        connection = std::make_unique<ServerConnection> (options);
    }

    void TearDown() override
    {
        // The connection goes before its folder is deleted, so that it is not there to write into
        // it afterwards.
        connection.reset();
        // The generation is one value for the process and affects which picture getImage gives, so
        // it must not carry over to the next test.
        DeviceEffectGeneration::set (0);
        juce::File (ServerConnection::GetDataFolder ((int) Cache::ContentType::AppData)).deleteRecursively();
    }

    // The fixture's effect list, pointing at this server, with versions no other run used.
    std::string fixtureList()
    {
        auto text = juce::File (fixtureRoot + "/archive/STRUMWELL/AllVDL7_2.lst").loadFileAsString().toStdString();
        // The addresses in the stored list are replaced by the origin of the running server, so
        // that the companion files are asked for there and counted.
        text = std::regex_replace (text, std::regex ("http://127\\.0\\.0\\.1/"), server.origin() + "/");
        const auto run = std::to_string (freshVersion());
        // With run 990001 a listed version 1.01 becomes 990001.1.01. One number serves the whole
        // list, so models that list the same file and version still share a record, as the COMP
        // check relies on.
        return std::regex_replace (text, std::regex ("\"version\":\"([^\"]*)\""), "\"version\":\"" + run + ".$1\"");
    }

    static VdlEffect* effectOf (ServerModel* model, const std::string& fileName)
    {
        // Compares the exact file name with its extension; the result is nullptr when the model
        // lists no such effect.
        for (auto* effect : model->effects.snapshot())
            if (effect->fileName == fileName)
                return effect;
        return nullptr;
    }

    FixtureServer server { fixtureRoot };
    std::unique_ptr<ServerConnection> connection;
};
} // namespace

TEST_F (EffectLoaderTest, ModuleIsDownloadedOnceAndThenReadFromTheLocalCopy)
{
    VdlEffect effect;
    effect.fileName = "DELAY.VD2";
    effect.version = 101;
    effect.listedId = 0x05000010;
    // Version 101 becomes part of the local name, so the content of DELAY.zip is stored as
    // DELAY_101.vd2. The same call also reads the module and fills in the name, the parameters and
    // the picture.
    ASSERT_TRUE (connection->FetchVdlFile (&effect));
    EXPECT_EQ (server.requestCount (moduleArchives + "DELAY.zip"), 1);
    EXPECT_EQ (effect.localPath, ServerConnection::GetVdlFilePath ("DELAY", 101));
    EXPECT_TRUE (dataFile ("DELAY_101.vd2").existsAsFile());
    EXPECT_EQ (effect.name, "Delay");
    EXPECT_EQ (effect.params.size(), 3u);
    EXPECT_NE (effect.icon.bmpData, nullptr);

    // A copy already on disk is read without asking the server, even though it is reachable.
    server.clearRequestLog();
    // A new object shows that the data comes from the file: only the name and version are set, yet
    // the id is read as 0x05000010.
    VdlEffect again;
    again.fileName = "DELAY.VD2";
    again.version = 101;
    ASSERT_TRUE (connection->FetchVdlFile (&again));
    EXPECT_TRUE (server.requestLog().empty());
    EXPECT_EQ (again.id, 0x05000010u);
    EXPECT_EQ (again.params.size(), 3u) << "the descriptions are read afresh, not appended";
    // The same object is fetched once more; appending would give 6 parameters instead of 3.
    ASSERT_TRUE (connection->FetchVdlFile (&again));
    EXPECT_EQ (again.params.size(), 3u);
}

TEST_F (EffectLoaderTest, ABrokenOrMissingModuleFailsAndLeavesNoCopy)
{
    // A corrupt local copy is deleted, and the next fetch downloads it again.
    const auto local = dataFile ("COMP_110.vd2");
    // SetUp deleted the data folder, so it has to be made again before the text can be written.
    ASSERT_TRUE (local.getParentDirectory().createDirectory());
    ASSERT_TRUE (local.replaceWithText ("not a module"));
    VdlEffect effect;
    effect.fileName = "COMP.VD2";
    effect.version = 110;
    // The fetch that finds the bad copy only deletes it and fails, without a request. A caller has
    // to fetch again to get the module, and that second call makes the one request counted below.
    EXPECT_FALSE (connection->FetchVdlFile (&effect));
    EXPECT_FALSE (local.exists());
    EXPECT_EQ (server.requestCount (moduleArchives + "COMP.zip"), 0);
    EXPECT_TRUE (connection->FetchVdlFile (&effect));
    EXPECT_EQ (server.requestCount (moduleArchives + "COMP.zip"), 1);

    // The module the server lacks.
    VdlEffect missing;
    missing.fileName = "FUZZ.VD2";
    missing.version = 10200;
    EXPECT_FALSE (connection->FetchVdlFile (&missing));
    EXPECT_FALSE (dataFile ("FUZZ_10200.vd2").exists());
    EXPECT_EQ (connection->getLastError(), "Unable to download file: " + connection->getAddresses().vdlBaseUrl + "FUZZ.zip");

    // A name from outside that would leave the data folder is refused before any request.
    server.clearRequestLog();
    VdlEffect escaping;
    // Taken as a path, this name climbs two folders up from where modules are stored.
    escaping.fileName = "../../ESCAPE.VD2";
    EXPECT_FALSE (connection->FetchVdlFile (&escaping));
    EXPECT_TRUE (server.requestLog().empty());
}

TEST_F (EffectLoaderTest, ListedIdMismatchFailsTheLoadAndDeletesTheCopy)
{
    // Puts this connection behind the registry's loads, so that startLoading below ends up in its
    // fetch code.
    connection->installEffectLoader();
    VdlEffectList list;
    const auto version = freshVersion();
    auto* effect = list.findOrCreate ("DELAY.VD2", version);
    // The module carries 0x05000010, as the first test shows, so this listed id can't match. The
    // download itself succeeds, which is why one request is counted and there is a copy to delete.
    effect->listedId = 0x05000099;
    effect->startLoading();
    ASSERT_TRUE (waitUntil ([effect] { return effect->isLoadFinished(); }));
    EXPECT_EQ (effect->loadState.load(), VdlEffect::loadFailed);
    EXPECT_EQ (server.requestCount (moduleArchives + "DELAY.zip"), 1);
    EXPECT_FALSE (dataFile ("DELAY_" + std::to_string (version) + ".vd2").exists());
    // The whole list is searched, so the test does not depend on the id error being the last one
    // recorded.
    const auto errors = connection->getErrors();
    EXPECT_NE (std::find (errors.begin(), errors.end(), "Invalid VDL effect ID of DELAY.VD2"), errors.end());
}

TEST_F (EffectLoaderTest, FixtureModelsLoadInTheBackground)
{
    connection->installEffectLoader();
    // The result speaks of the list and not of its modules: it is true although FUZZ.VD2 fails to
    // load.
    ASSERT_TRUE (connection->processServerInfo (fixtureList(), false));

    auto* trx = connection->FindModelById (0x6E001000);
    auto* vic = connection->FindModelById (0x6E001900);
    ASSERT_NE (trx, nullptr);
    ASSERT_NE (vic, nullptr);

    for (auto* model : connection->getServerModels())
    {
        for (auto* effect : model->effects.snapshot())
        {
            ASSERT_TRUE (effect->isLoadFinished()) << effect->fileName;
            // The failed effect has no picture and skips the checks meant for loaded ones.
            if (effect->fileName == "FUZZ.VD2")
            {
                EXPECT_EQ (effect->loadState.load(), VdlEffect::loadFailed) << "the one the server lacks";
                EXPECT_EQ (effect->icon.getImage(), nullptr);
                continue;
            }
            EXPECT_EQ (effect->loadState.load(), VdlEffect::loaded) << effect->fileName;
            EXPECT_EQ (effect->id, effect->listedId) << effect->fileName;
            EXPECT_FALSE (effect->description.empty()) << effect->fileName;
            EXPECT_FALSE (effect->params.empty()) << effect->fileName;
            const auto image = effect->icon.getImage();
            ASSERT_NE (image, nullptr) << effect->fileName;
            EXPECT_EQ (image->getWidth(), 64) << "24 pixels scaled by 8/3";
            effect->icon.image.reset(); // the records outlive JUCE's leak checks
        }
    }

    // Colour icons: for second-generation modules and the device IR entries only, one file for all IR entries.
    EXPECT_EQ (effectOf (trx, "CHORUS.VD2")->icon.svgPath, dataFile ("SVG/CHORUS.svg").getFullPathName().toStdString());
    EXPECT_TRUE (effectOf (trx, "DELAY.VD2")->icon.svgPath.empty());
    // An empty path could also come from a failed download; the count of 0 shows that the icon was
    // not even asked for.
    EXPECT_EQ (server.requestCount (iconArchives + "DELAY.zip"), 0);
    EXPECT_EQ (effectOf (vic, "IR_CAB1.VD2")->icon.svgPath, dataFile ("SVG/IR.svg").getFullPathName().toStdString());
    EXPECT_EQ (effectOf (vic, "IR_CAB2.VD2")->icon.svgPath, dataFile ("SVG/IR.svg").getFullPathName().toStdString());
    // Two entries need this icon, and the single request shows that they share one download.
    EXPECT_EQ (server.requestCount (iconArchives + "IR.zip"), 1);

    // The IR files of the "VIC" model arrive after the loads, also for COMP, whose record a later
    // "svg" model shares: the address comes from the model that has it.
    auto* cab = effectOf (vic, "IR_CAB1.VD2");
    // The IR file is not part of the load state, so a finished load does not mean it is there; the
    // path itself is what to wait for.
    ASSERT_TRUE (waitUntil ([&] { return ! cab->icon.vicPath.empty(); }));
    EXPECT_EQ (cab->icon.vicPath, dataFile ("VIC/VIC_VX20IR/IR.VIC").getFullPathName().toStdString());
    EXPECT_GT (juce::File (cab->icon.vicPath.get()).getSize(), 0);
    auto* comp = effectOf (vic, "COMP.VD2");
    // This compares pointers: both models hold one registry record, not two equal ones. Its IR
    // path must not depend on which of the models was handled last.
    EXPECT_EQ (comp, effectOf (connection->FindModelById (0x6E001200), "COMP.VD2"));
    ASSERT_TRUE (waitUntil ([&] { return ! comp->icon.vicPath.empty(); }));
    EXPECT_EQ (comp->icon.vicPath, dataFile ("VIC/VIC_VX20IR/COMP.VIC").getFullPathName().toStdString());

    // A newer device shows the colour icon instead of the module picture.
    DeviceEffectGeneration::set (2);
    // A separate effect that has an icon path but no module picture, so its image can come only
    // from the SVG file. The load state is set by hand, as no load runs, and the image stays out
    // of the lasting registry records.
    VdlEffect chorus;
    chorus.loadState = VdlEffect::loaded;
    chorus.icon.svgPath = effectOf (trx, "CHORUS.VD2")->icon.svgPath;
    const auto colour = chorus.icon.getImage();
    ASSERT_NE (colour, nullptr);
    EXPECT_EQ (colour->getWidth(), 60) << "the drawn circle's bounds, unscaled";
}

TEST_F (EffectLoaderTest, DeviceIrEntryLoadsWithoutAModuleAndGetsTheSharedIcon)
{
    connection->installEffectLoader();
    VdlEffectList list;
    auto* slot = list.findOrCreate ("IRSLOT.VD2", freshVersion());
    // Marks an effect that has no module to download, so the load succeeds with no module request,
    // while the colour icon is still fetched. The icon is named IR.svg and not after IRSLOT.
    slot->isDeviceIr = true;
    slot->id = 0x1B000003;
    slot->startLoading();
    ASSERT_TRUE (waitUntil ([slot] { return slot->isLoadFinished(); }));
    EXPECT_EQ (slot->loadState.load(), VdlEffect::loaded);
    EXPECT_EQ (server.requestCount (moduleArchives + "IRSLOT.zip"), 0);
    EXPECT_EQ (slot->icon.svgPath, dataFile ("SVG/IR.svg").getFullPathName().toStdString());
}

TEST_F (EffectLoaderTest, ConcurrentFetchesOfTheSharedIrFilesLeaveOneIntactFile)
{
    // With the answers held back for 100 ms, the other threads arrive while the first download is
    // still running, which is the case to be tested.
    server.setDelay (iconArchives + "IR.zip", 100);
    server.setDelay (irArchives + "IR.zip", 100);
    std::vector<std::unique_ptr<VdlEffect>> slots;
    for (uint32_t k = 0; k < 8; ++k)
    {
        auto slot = std::make_unique<VdlEffect>();
        slot->fileName = "SLOT" + std::to_string (k) + ".VD2";
        // The ids run from 0x1B000000 to 0x1B000007 and the file names differ too, yet all eight
        // effects must end up with the same two files.
        slot->id = 0x1B000000 | k;
        slot->loadState = VdlEffect::loaded;
        // This folder name becomes part of the local path, VIC/VIC_VX20IR, while baseUrl says
        // where the archive comes from.
        slot->icon.urlFolder = "VIC_VX20IR";
        slot->icon.baseUrl = server.origin() + "/archive/STRUMWELL/VIC_VX20IR";
        slots.push_back (std::move (slot));
    }

    std::vector<std::thread> threads;
    std::atomic<int> succeeded { 0 };
    // The pointer is captured by value and the vector no longer changes, so each thread keeps its
    // own effect.
    for (auto& slot : slots)
        threads.emplace_back ([&, effect = slot.get()] {
            succeeded += connection->FetchColorIcon (effect) ? 1 : 0;
            succeeded += connection->FetchVicFile (effect) ? 1 : 0;
        });
    for (auto& t : threads)
        t.join();

    // 8 threads make 2 fetches each. A fetch that finds the file of another thread counts as a
    // success as well.
    EXPECT_EQ (succeeded.load(), 16);
    EXPECT_EQ (server.requestCount (iconArchives + "IR.zip"), 1) << "the others found the file after waiting";
    EXPECT_EQ (server.requestCount (irArchives + "IR.zip"), 1);

    const auto svg = dataFile ("SVG/IR.svg");
    const auto vicFile = dataFile ("VIC/VIC_VX20IR/IR.VIC");
    // The file is compared with the entry in the fixture archive, so a cut or mixed write by
    // several threads would show.
    juce::MemoryBlock served;
    juce::ZipFile archive (juce::File (fixtureRoot + irArchives + "IR.zip"));
    std::unique_ptr<juce::InputStream> entry (archive.createStreamForEntry (0));
    ASSERT_NE (entry, nullptr);
    entry->readIntoMemoryBlock (served);
    juce::MemoryBlock written;
    ASSERT_TRUE (vicFile.loadFileAsData (written));
    EXPECT_EQ (written, served);
    EXPECT_TRUE (svg.loadFileAsString().startsWith ("<svg"));
    // One file in each folder means that no temporary of any thread is left behind.
    EXPECT_EQ (svg.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1);
    EXPECT_EQ (vicFile.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1);
    for (auto& slot : slots)
    {
        EXPECT_EQ (slot->icon.svgPath, svg.getFullPathName().toStdString());
        EXPECT_EQ (slot->icon.vicPath, vicFile.getFullPathName().toStdString());
    }
}

TEST_F (EffectLoaderTest, CompanionFilesOnDiskAndTheirFailures)
{
    VdlEffect comp;
    comp.fileName = "COMP.VD2";
    comp.id = 0x01000005;
    comp.icon.urlFolder = "VIC_VX20IR";
    comp.icon.baseUrl = server.origin() + "/archive/STRUMWELL/VIC_VX20IR";

    // An empty IR file on disk is refused and deleted; the next fetch downloads it.
    const auto vicFile = dataFile ("VIC/VIC_VX20IR/COMP.VIC");
    // create also makes the missing parent folders and leaves a file of 0 bytes.
    ASSERT_TRUE (vicFile.create().wasOk());
    // A failed fetch must clear this path, or the effect would go on naming a file that has been
    // deleted.
    comp.icon.vicPath = "stale";
    EXPECT_FALSE (connection->FetchVicFile (&comp));
    EXPECT_EQ (connection->getLastError(), "VIC file size error");
    EXPECT_FALSE (vicFile.exists());
    EXPECT_TRUE (comp.icon.vicPath.empty());
    EXPECT_EQ (server.requestCount (irArchives + "COMP.zip"), 0);
    EXPECT_TRUE (connection->FetchVicFile (&comp));
    EXPECT_GT (vicFile.getSize(), 0);

    // An icon on disk is taken whatever its size.
    const auto icon = dataFile ("SVG/COMP.svg");
    // Again 0 bytes, but here that is a success without a request, the opposite of the IR file
    // above.
    ASSERT_TRUE (icon.create().wasOk());
    EXPECT_TRUE (connection->FetchColorIcon (&comp));
    EXPECT_EQ (comp.icon.svgPath, icon.getFullPathName().toStdString());
    EXPECT_EQ (server.requestCount (iconArchives + "COMP.zip"), 0);

    // An icon archive with nothing usable in it: true, and the path stays as it was.
    VdlEffect blank;
    blank.fileName = "BLANK.VD2";
    blank.icon.svgPath = "as before";
    EXPECT_TRUE (connection->FetchColorIcon (&blank));
    EXPECT_EQ (blank.icon.svgPath, "as before");
    EXPECT_FALSE (dataFile ("SVG/BLANK.svg").exists());

    // A missing icon, and a companion folder from outside that would leave the data folder.
    VdlEffect none;
    none.fileName = "NOICON.VD2";
    // Unlike BLANK, whose archive arrives and leaves the path alone, a download that fails returns
    // false and clears the old path.
    none.icon.svgPath = "old";
    EXPECT_FALSE (connection->FetchColorIcon (&none));
    EXPECT_TRUE (none.icon.svgPath.empty());
    EXPECT_FALSE (dataFile ("SVG/NOICON.svg").exists());
    none.icon.urlFolder = "..";
    none.icon.baseUrl = server.origin() + "/archive/STRUMWELL/VIC_VX20IR";
    EXPECT_FALSE (connection->FetchVicFile (&none));
    EXPECT_TRUE (none.icon.vicPath.empty());
}
