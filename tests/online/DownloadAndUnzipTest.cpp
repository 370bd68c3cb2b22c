/*
 * Runs ServerConnection's download and unzip calls against a local FixtureServer and checks the
 * files written, the exception texts and the requests made. SetUp gives a test its own TMPDIR, its
 * own output folder and a connection aimed at the server; TearDown drops the connection first and
 * then checks that no download file remains. The tests call DownloadAndUnzip with an address, or
 * UnzipArchive with an archive built on the spot. failureOf turns an expected exception into its
 * text, and files lists what is really on disk, so the tests need not rely on the returned paths
 * alone.
 */
#include "online/ServerConnection.h"
#include "online/ServerConstants.h"
#include "protocol/effects/EffectRegistry.h"
#include "protocol/support/DebugLog.h"
#include "support/FileSizeLimit.h"
#include "support/FixtureServer.h"
#include "support/RecordingListener.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <optional>
#include <unistd.h>

using strumwell::test::FixtureServer;
using strumwell::test::RecordingListener;

namespace
{
const std::string fixtureRoot = std::string (STRUMWELL_FIXTURE_DIR) + "/server";

// Holds the server, the connection and the folders of one test. The server is declared before the
// connection, so even without the reset in TearDown it would be destroyed after the client that
// talks to it.
class DownloadAndUnzipTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A private temporary folder, to see the download files come and go.
        const auto* previous = std::getenv ("TMPDIR");
        savedTmp = previous != nullptr ? previous : "";
        // An unset TMPDIR and an empty one both leave savedTmp empty, so this flag tells TearDown
        // whether to set the variable again or to remove it.
        hadTmp = previous != nullptr;
        // The random suffix keeps runs that share a HOME out of each other's folders.
        tmp = juce::File (juce::String::fromUTF8 (std::getenv ("HOME"))).getChildFile ("tmp-" + juce::String (juce::Random().nextInt64()));
        ASSERT_TRUE (tmp.createDirectory());
        // Set before the connection is built, so that its code sees the private folder from the
        // start.
        setenv ("TMPDIR", tmp.getFullPathName().toRawUTF8(), 1);
        out = juce::File (juce::String::fromUTF8 (std::getenv ("HOME"))).getChildFile ("unzip-" + juce::String (juce::Random().nextInt64()));
        ASSERT_TRUE (out.createDirectory());

        ServerConnection::Options options;
        // The first host is passed with a closing slash and the second without one; both name the
        // same fixture server.
        options.addresses = ServerAddresses::forHosts (server.origin() + "/", server.origin());
        options.workerIntervalMs = 20;
        connection = std::make_unique<ServerConnection> (options);
        // Ends in a slash, so a test address is base plus the archive name. It stays valid when a
        // test replaces the connection with one that has the same addresses.
        base = connection->getAddresses().archiveBaseUrl + "tests/";
    }

    void TearDown() override
    {
        // The connection goes first, so that it is no longer at work when the folders are counted
        // and deleted.
        connection.reset();
        EXPECT_EQ (tmp.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << "nothing is downloaded to TMPDIR";
        EXPECT_TRUE (downloadFiles().isEmpty()) << "no download file is left behind";
        if (hadTmp)
            setenv ("TMPDIR", savedTmp.c_str(), 1);
        else
            unsetenv ("TMPDIR");
        tmp.deleteRecursively();
        out.deleteRecursively();
    }

    // The downloads under way, in the cache folder.
    static juce::Array<juce::File> downloadFiles()
    {
        // The search is not recursive and asks for the prefix, so other cache files and subfolders
        // do not count.
        const juce::File cache (ServerConnection::GetDataFolder (0) + "cache/");
        return cache.findChildFiles (juce::File::findFiles, false, ".download-*");
    }

    // Paths of the files at any depth below the folder, sorted because directory order is not
    // fixed. A stray temporary shows up as an extra name in the comparison.
    std::vector<std::string> files (const juce::File& folder) const
    {
        std::vector<std::string> names;
        // This pass leaves hidden files out and the next asks for names that begin with a dot, so
        // a dot-file is listed once and not twice.
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles | juce::File::ignoreHiddenFiles))
            names.push_back (entry.getFile().getRelativePathFrom (folder).toStdString());
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, ".*", juce::File::findFiles))
            names.push_back (entry.getFile().getRelativePathFrom (folder).toStdString());
        std::sort (names.begin(), names.end());
        return names;
    }

    // The message of the exception, or "" when there was none.
    std::string failureOf (const std::string& address, const std::string& destination)
    {
        // Only std::runtime_error is caught; an exception of another type goes on to the caller.
        // Success gives an empty string, which matches none of the expected messages.
        try
        {
            connection->DownloadAndUnzip (address, destination);
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_EQ (connection->getLastError(), e.what()) << "the failure is also recorded";
            return e.what();
        }
        return {};
    }

    FixtureServer server { fixtureRoot };
    std::unique_ptr<ServerConnection> connection;
    std::string base;
    juce::File tmp, out;
    std::string savedTmp;
    bool hadTmp = false;
};

using Names = std::vector<std::string>;
} // namespace

// A destination that is an existing folder receives the entries under their base names, while one
// that names a file gives that name to the single entry. The folder "module" does not exist
// beforehand, so the unpack has to create it.
TEST_F (DownloadAndUnzipTest, GoodArchivesLandWhereTheyShould)
{
    const auto folder = out.getFullPathName().toStdString();
    const struct
    {
        const char* archive;
        std::string destination;
        Names written; // relative to out
    } cases[] = {
        { "single.zip", folder + "/module/LOCAL.VD2", { "module/LOCAL.VD2" } }, // whatever the entry is called
        { "single.zip", folder, { "any-name.bin" } },                           // a folder takes the base name
        { "patches.zip", folder, { "Ambient Pad.vptc", "Clean Lead.vptc", "Crunch.vptc" } },
        { "folders.zip", folder, { "one.txt", "two.txt" } },  // flattened, dot-file skipped
        { "backslash.zip", folder + "/", { "four.txt", "three.txt" } },
        { "empty-entry.zip", folder + "/EMPTY.bin", {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.archive);
        // Each case starts from an empty folder, otherwise files of the case before would appear
        // in the listing.
        out.deleteRecursively();
        out.createDirectory();
        juce::StringArray result;
        ASSERT_NO_THROW (result = connection->DownloadAndUnzip (base + c.archive, c.destination));
        Names relative;
        for (const auto& path : result)
            relative.push_back (juce::File (path).getRelativePathFrom (out).toStdString());
        std::sort (relative.begin(), relative.end());
        // The returned paths and the files on disk must both match the same list. For
        // empty-entry.zip both are empty: an entry without bytes writes no file and is no error.
        EXPECT_EQ (relative, c.written);
        EXPECT_EQ (files (out), c.written);
        for (const auto& path : result)
            EXPECT_GT (juce::File (path).getSize(), 0);
    }

    connection->DownloadAndUnzip (base + "patches.zip", out.getFullPathName().toStdString());
    // Names say nothing of the content, so one unpacked file is compared byte for byte with the
    // entry read straight from the fixture. Index 1 is the second entry, which has to be
    // Crunch.vptc for this to hold.
    juce::ZipFile zip (juce::File (fixtureRoot + "/archive/STRUMWELL/tests/patches.zip"));
    std::unique_ptr<juce::InputStream> entry (zip.createStreamForEntry (1));
    juce::MemoryBlock expected;
    entry->readIntoMemoryBlock (expected);
    juce::MemoryBlock written;
    ASSERT_TRUE (out.getChildFile ("Crunch.vptc").loadFileAsData (written));
    EXPECT_EQ (written, expected);
}

TEST_F (DownloadAndUnzipTest, BadArchivesFailCleanly)
{
    // The server answers this address with a web page, so the download itself succeeds and the
    // failure comes from the zip check.
    server.setHtmlPage ("/archive/STRUMWELL/tests/portal.zip");
    const auto folder = out.getFullPathName().toStdString();
    const auto file = folder + "/FIRMWARE.VUF";
    // The messages tell the stages apart. A file whose zip directory can't be read has 0 entries
    // and an unknown format; truncated.zip is among them because that directory stands at the end
    // of an archive. Damaged entry data is found later, while uncompressing.
    const struct
    {
        const char* archive;
        std::string destination;
        std::string message;
    } cases[] = {
        { "two.zip", file, "Multiple (2) entries in " + base + "two.zip. But input path (" + file + ") isn't a directory!" },
        { "not-a-zip.zip", file, "Unknown format of " + base + "not-a-zip.zip - 0 zip file entries: 0" },
        { "portal.zip", file, "Unknown format of " + base + "portal.zip - 0 zip file entries: 0" },
        { "truncated.zip", file, "Unknown format of " + base + "truncated.zip - 0 zip file entries: 0" },
        { "damaged-size.zip", file, "Unable to uncompress " + base + "damaged-size.zip" },
        { "damaged-data.zip", file, "Unable to uncompress " + base + "damaged-data.zip" },
        { "damaged-data.zip", folder, "Unable to uncompress " + base + "damaged-data.zip" },
        // Inflates to the stated size, but to bytes other than those the archive has the CRC-32 of.
        { "wrong-crc.zip", file, "Unable to uncompress " + base + "wrong-crc.zip" },
        { "wrong-crc.zip", folder, "Unable to uncompress " + base + "wrong-crc.zip" },
        { "missing.zip", file, "Unable to download file: " + base + "missing.zip" },
    };
    // The files a good unpack would replace: a failure keeps each of them as it was.
    const Names old { "FIRMWARE.VUF", "data.bin" };
    // Each old file holds its own name, so a file overwritten with the other's text would be
    // noticed too.
    for (const auto& name : old)
        ASSERT_TRUE (out.getChildFile (name).replaceWithText ("old " + name));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.archive);
        EXPECT_EQ (failureOf (base + c.archive, c.destination), c.message);
        EXPECT_EQ (files (out), old) << "no temporary is left and no old file goes";
        for (const auto& name : old)
            EXPECT_EQ (out.getChildFile (name).loadFileAsString().toStdString(), "old " + name);
    }
    // With the server gone only the start of the message is compared: rfind with position 0
    // returns 0 exactly when the text begins with these words.
    server.stop();
    EXPECT_EQ (failureOf (base + "single.zip", file).rfind ("Unable to download", 0), 0u);
}

// Archives made here and unpacked over existing files: one that would fill the disk stops at its
// limit before anything is written, a full disk stops the write; the old file stays.
TEST_F (DownloadAndUnzipTest, BombsAndFullDisksLeaveTheOldFile)
{
    // Entries of zeros (which pack tight) or of random bytes (which do not).
    const auto makeArchive = [this] (const juce::String& name, const std::vector<std::pair<const char*, size_t>>& entries, bool random) {
        juce::ZipFile::Builder builder;
        for (const auto& [entryName, bytes] : entries)
        {
            // The block starts zeroed, so without the random fill the 3 MiB of bomb.zip pack into
            // a few KiB.
            juce::MemoryBlock content (bytes, true);
            // The fixed seed makes the content the same in each run. Entries of equal size get
            // equal bytes, which does not help packing, as zip compresses each entry by itself.
            if (random)
                juce::Random (7).fillBitsRandomly (content.getData(), content.getSize());
            // The builder owns the stream. The stream takes a copy of the block, because content
            // is gone at the end of this pass and the builder reads the data only in
            // writeToStream.
            builder.addEntry (new juce::MemoryInputStream (content, true), 9, entryName, juce::Time());
        }
        // Written beside tmp and not inside it, since TearDown requires tmp to be empty. The test
        // therefore deletes the archives itself.
        const auto archive = tmp.getSiblingFile (name);
        juce::FileOutputStream stream (archive);
        EXPECT_TRUE (stream.openedOk() && builder.writeToStream (stream, nullptr));
        return archive;
    };
    // 900 << 10 is 921600 bytes: one entry fits under the 1 MiB limit below, but the two together
    // (1843200) do not. The limit has to apply to the sum.
    const auto modest = makeArchive ("modest.zip", { { "a.bin", 900 << 10 }, { "b.bin", 900 << 10 } }, true);
    const auto bomb = makeArchive ("bomb.zip", { { "a.bin", 3 << 20 } }, false);
    const auto noisy = makeArchive ("noisy.zip", { { "a.bin", 300000 } }, true);

    ServerConnection::Options tight;
    tight.maxUnpackedBytes = 1 << 20;
    ServerConnection small (tight);
    // Each row trips one limit. modest.zip hardly shrinks, so its ratio is harmless and only its
    // size counts; bomb.zip is far below the default size limit, so only its ratio counts;
    // noisy.zip passes both and needs 300000 bytes where 100000 are allowed.
    const struct
    {
        const char* name;
        ServerConnection* connection;
        juce::File archive;
        size_t diskBytes; // 0: no limit
        std::string message;
    } cases[] = {
        { "over the size limit", &small, modest, 0, "Unable to uncompress modest.zip: it unpacks to more than 1 MiB" },
        { "over the default ratio", connection.get(), bomb, 0, "Unable to uncompress bomb.zip: it unpacks to more than 100 times its size" },
        { "a full disk", connection.get(), noisy, 100000, "Unable to save uncompressed data to file: " + out.getChildFile ("a.bin").getFullPathName().toStdString() },
    };
    EXPECT_EQ (ServerConnection::Options().maxUnpackedBytes, juce::int64 (256) << 20);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (out.getChildFile ("a.bin").replaceWithText ("old module"));
        std::string message;
        {
            // The limit lives only within this block, so writing the old file and the checks
            // afterwards run without it. It is optional because a row with 0 must have none.
            std::optional<strumwell::test::FileSizeLimit> limit;
            if (c.diskBytes > 0)
                limit.emplace (c.diskBytes);
            try
            {
                c.connection->UnzipArchive (c.archive, out.getFullPathName().toStdString(), c.archive.getFileName().toStdString());
            }
            catch (const std::runtime_error& e)
            {
                message = e.what();
            }
        }
        EXPECT_EQ (message, c.message);
        EXPECT_EQ (c.connection->getLastError(), c.message);
        // Neither b.bin of modest.zip nor a temporary may be there.
        EXPECT_EQ (files (out), Names { "a.bin" });
        EXPECT_EQ (out.getChildFile ("a.bin").loadFileAsString(), "old module");
    }
    // Within the limits the same archive replaces the file.
    ASSERT_NO_THROW (connection->UnzipArchive (modest, out.getFullPathName().toStdString(), "modest.zip"));
    EXPECT_EQ (out.getChildFile ("a.bin").getSize(), 900 << 10);
    for (const auto& archive : { modest, bomb, noisy })
        archive.deleteFile();
}

// A version list that can't be fetched puts the connection in the Failed state, in which
// DownloadAndUnzip must refuse without asking the server.
TEST_F (DownloadAndUnzipTest, FailedStatusMakesNoRequest)
{
    server.setNotFound ("/archive/STRUMWELL/" + appVersionListName);
    ServerConnection::Options options;
    // Taken while the old connection still exists; the assignment below destroys it.
    options.addresses = connection->getAddresses();
    options.workerIntervalMs = 60000; // no second try, which would leave Failed
    connection = std::make_unique<ServerConnection> (options);
    RecordingListener listener;
    // The listener is added before Start, or the status change could pass unheard.
    connection->addListener (&listener);
    connection->Start();
    ASSERT_TRUE (listener.waitFor ("status:Failed"));
    connection->Stop();
    connection->removeListener (&listener);

    // Start has already asked for the version list, so the log is emptied to hold only what the
    // download would cause.
    server.clearRequestLog();
    EXPECT_EQ (failureOf (base + "single.zip", out.getFullPathName().toStdString()),
               "Unable to download - server is in an error state");
    EXPECT_TRUE (server.requestLog().empty());
}

TEST_F (DownloadAndUnzipTest, ConcurrentDownloadsUseTheirOwnFiles)
{
    // The delay keeps both downloads open long enough to be seen. The loop below looks every 5 ms,
    // at most 200 times, and ends as soon as it finds two files.
    server.setDelay ("/archive/STRUMWELL/tests/single.zip", 300);
    auto first = std::async (std::launch::async, [&] {
        return connection->DownloadAndUnzip (base + "single.zip", out.getFullPathName().toStdString() + "/a.bin");
    });
    auto second = std::async (std::launch::async, [&] {
        return connection->DownloadAndUnzip (base + "single.zip", out.getFullPathName().toStdString() + "/b.bin");
    });

    // While both wait for the server, each has its own download file in the cache folder, named
    // after this process and its number.
    juce::Array<juce::File> during;
    for (int i = 0; i < 200 && during.size() < 2; ++i)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
        during = downloadFiles();
    }
    ASSERT_EQ (during.size(), 2);
    std::vector<int> numbers;
    for (const auto& f : during)
    {
        EXPECT_TRUE (f.getFileName().startsWith (".download-" + juce::String ((int) getpid()) + "-dl")) << f.getFileName();
        // In a name such as .download-4711-dl7 the text after the last "dl" starts with 7;
        // getIntValue reads the leading digits and ignores what follows them.
        numbers.push_back (f.getFileName().fromLastOccurrenceOf ("dl", false, false).getIntValue());
    }
    // Directory order says nothing of which download began first, so the numbers are sorted before
    // they are compared.
    std::sort (numbers.begin(), numbers.end());
    EXPECT_EQ (numbers[1], numbers[0] + 1);

    // get waits for its download and throws again an exception it ended with, so the folder is
    // listed after both are done.
    EXPECT_EQ (first.get().size(), 1);
    EXPECT_EQ (second.get().size(), 1);
    EXPECT_EQ (files (out), (Names { "a.bin", "b.bin" }));
}

TEST_F (DownloadAndUnzipTest, AnUndownloadableModuleStillLetsTheListArrive)
{
    // The module loader as the effect loader will run it: the archive named after the module.
    const auto modules = out.getFullPathName().toStdString();
    // The loader captures this, while the registry outlives the fixture, so the loader has to be
    // removed before the test ends.
    EffectRegistry::instance().setLoader ([this, modules] (VdlEffect& effect) {
        // LOADER_DELAY.VD2 is served from DELAY.zip, while LOADER_MISSING.VD2 leads to
        // LOADER_MISSING.zip, which the server lacks.
        const auto archive = effect.fileName == "LOADER_DELAY.VD2" ? std::string ("DELAY") : effectBaseName (effect.fileName);
        try
        {
            return connection->DownloadAndUnzip (connection->getAddresses().vdlBaseUrl + archive + ".zip",
                                                 modules + "/" + effect.fileName)
                .size() == 1;
        }
        catch (const std::runtime_error&)
        {
            // The exception ends here and becomes false, which the effect then shows as
            // loadFailed.
            return false;
        }
    });

    RecordingListener listener;
    connection->addListener (&listener);
    ASSERT_TRUE (connection->processServerInfo (R"({"models":[{"modelId":"7C000001","modelName":"Loads","effects":[
        {"fileName":"LOADER_DELAY.VD2","version":"1.01"},{"fileName":"LOADER_MISSING.VD2","version":"1.0"}]}]})", true));
    // The whole sequence is compared, so a Failed status would show. The load states are read
    // right after it, so processServerInfo must not return before both loads are over.
    EXPECT_EQ (listener.events(), (Names { "status:Unknown", "serverInfo" }));
    const auto effects = connection->FindModelById (0x7C000001)->effects.snapshot();
    ASSERT_EQ (effects.size(), 2u);
    EXPECT_EQ (effects[0]->loadState.load(), (int) VdlEffect::loaded);
    EXPECT_EQ (effects[1]->loadState.load(), (int) VdlEffect::loadFailed);
    EXPECT_EQ (server.requestCount ("/archive/STRUMWELL/VDLF7_2/LOADER_MISSING.zip"), 1);
    EXPECT_EQ (files (out), (Names { "LOADER_DELAY.VD2" }));

    // Running loads have to finish before the loader is taken away, as they use this connection.
    EffectRegistry::instance().waitForLoaders();
    EffectRegistry::instance().setLoader ({});
    connection->removeListener (&listener);
}

// Flattening drops the folders, with either slash as separator: a/same.txt, b/same.txt and
// c\same.txt all become same.txt. The first in archive order wins, and the two later ones are
// skipped with a log line instead of failing the unpack.
TEST_F (DownloadAndUnzipTest, EntriesFlattenedOntoOneNameWriteTheFirstOnly)
{
    const auto archive = out.getSiblingFile (out.getFileName() + ".zip");
    {
        juce::ZipFile::Builder builder;
        const auto add = [&builder] (const char* name, const char* text) {
            builder.addEntry (new juce::MemoryInputStream (text, strlen (text), true), 0, name, juce::Time());
        };
        add ("a/same.txt", "first");
        add ("other.txt", "other");
        add ("b/same.txt", "second, longer");
        add ("c\\same.txt", "third");
        // The stream is closed at the end of this block, so the archive is complete on disk before
        // UnzipArchive opens it.
        juce::FileOutputStream stream (archive);
        ASSERT_TRUE (stream.openedOk());
        ASSERT_TRUE (builder.writeToStream (stream, nullptr));
    }

    std::vector<std::string> log;
    std::mutex logLock;
    setDebugLogSink ([&] (const std::string& line) {
        std::lock_guard<std::mutex> guard (logLock);
        log.push_back (line);
    });
    const auto written = connection->UnzipArchive (archive, out.getFullPathName().toStdString(), "dup.zip");
    // The sink refers to log and logLock, which are local, so it is removed before they go out of
    // scope and before the log is read without the lock.
    setDebugLogSink ({});
    archive.deleteFile();

    EXPECT_EQ (written.size(), 2) << written.joinIntoString (", ");
    // The paths come back in archive order, so same.txt is at index 0.
    EXPECT_EQ (written.indexOf (out.getChildFile ("same.txt").getFullPathName()), 0);
    EXPECT_EQ (out.getChildFile ("same.txt").loadFileAsString(), "first");
    EXPECT_EQ (out.getChildFile ("other.txt").loadFileAsString(), "other");
    EXPECT_EQ (std::count_if (log.begin(), log.end(), [] (const std::string& l) { return l.find ("already written") != std::string::npos; }), 2);
}

TEST_F (DownloadAndUnzipTest, StopCancelsADownloadUnderWay)
{
    const auto path = "/archive/STRUMWELL/tests/single.zip";
    // The answer is held back for 60 seconds, far longer than the 10 second wait below. A download
    // that ends in time was therefore ended by Stop and not by the answer.
    server.setDelay (path, 60000);
    auto download = std::async (std::launch::async, [&] { return failureOf (base + "single.zip", out.getFullPathName().toStdString()); });
    // Stop is called only after the request has reached the server, so it meets a running
    // download. The loop gives up after about 10 seconds (2000 times 5 ms).
    for (int i = 0; i < 2000 && server.requestCount (path) == 0; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    ASSERT_EQ (server.requestCount (path), 1);

    connection->Stop();
    ASSERT_EQ (download.wait_for (std::chrono::seconds (10)), std::future_status::ready) << "the download ends with Stop";
    EXPECT_EQ (download.get().rfind ("Unable to download", 0), 0u);
    EXPECT_EQ (files (out), Names {});
}
