/*
 * Exercises the file cache on the real file system: what Save() writes, what Load(), Exists() and
 * List() make of it, which names are refused, and what happens to temporary files when a write
 * fails or its process dies. A write goes to a hidden temporary file that takes the final name at
 * the end, and several tests look for traces of that step. All tests use the same per-user
 * folders, so the fixture empties them before and after each cache test.
 */
#include "online/Cache.h"
#include "online/ServerConnection.h"
#include "support/FileSizeLimit.h"

#include <gtest/gtest.h>

namespace
{
using CT = Cache::ContentType;
using strumwell::test::FileSizeLimit;

// Deletes the data folders of all three content types around each test. They are the folders of
// the account that runs the tests, so whatever was in them is lost.
class CacheTest : public ::testing::Test
{
protected:
    void SetUp() override { clearFolders(); }
    void TearDown() override { clearFolders(); }

    static void clearFolders()
    {
        // Types 0 to 2 each have a folder of their own; other numbers lead to the folder of type
        // 0.
        for (int type = 0; type < 3; ++type)
            juce::File (ServerConnection::GetDataFolder (type)).deleteRecursively();
    }

    static juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block;
    }
};
} // namespace

// Numbers outside the known types, such as 5 and -1, fall back to the folder of type 0. This test
// does not use the fixture, so its last check needs an account where that folder does not exist
// yet.
TEST (DataFolder, EveryContentTypeHasItsFolder)
{
    const auto appData = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getFullPathName().toStdString();
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getFullPathName().toStdString();
    const struct
    {
        int type;
        std::string expected;
    } cases[] = {
        { 0, appData + "/SW/" },
        { 5, appData + "/SW/" },
        { -1, appData + "/SW/" },
        { 1, documents + "/VEXO Strumwell/TRX-5PatchBackup/" },
        { 2, appData + "/SW3/" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ServerConnection::GetDataFolder (c.type), c.expected) << "type " << c.type;
    EXPECT_FALSE (juce::File (ServerConnection::GetDataFolder (0)).exists()) << "nothing is created";
}

TEST_F (CacheTest, TextRoundTripEndsInOneZeroByte)
{
    // Characters of several bytes each, so a length counted in characters instead of UTF-8 bytes
    // would fail the size check.
    auto text = juce::String::fromUTF8 (u8"Grüße — ギター {\"a\":1}");
    ASSERT_TRUE (Cache::Save ("AppVersion.lst", text, CT::AppData));
    const auto file = Cache::GetFile ("AppVersion.lst", CT::AppData);
    EXPECT_EQ (file.getFullPathName().toStdString(), ServerConnection::GetDataFolder (0) + "cache/AppVersion.lst");

    const auto bytes = bytesOf (file);
    // The file is the UTF-8 text plus one zero byte. An empty text therefore gives a file of 0 + 1
    // = 1 byte, which loads as an empty string again.
    ASSERT_EQ (bytes.getSize(), text.getNumBytesAsUTF8() + 1);
    EXPECT_EQ (bytes[bytes.getSize() - 1], 0);
    EXPECT_EQ (Cache::Load ("AppVersion.lst", CT::AppData), text);

    juce::String empty;
    ASSERT_TRUE (Cache::Save ("empty.txt", empty, CT::AppData));
    EXPECT_EQ (Cache::GetFile ("empty.txt", CT::AppData).getSize(), 1);
    EXPECT_TRUE (Cache::Load ("empty.txt", CT::AppData).isEmpty());
}

TEST_F (CacheTest, SubFolderNamesAreCreated)
{
    juce::String news ("{\"models\":[]}");
    // The name has a folder part that does not exist yet, so Save() has to create it before it
    // writes.
    ASSERT_TRUE (Cache::Save ("news/SW3Newsnav_e.txt", news, CT::AppData));
    EXPECT_TRUE (juce::File (ServerConnection::GetDataFolder (0) + "cache/news").isDirectory());
    EXPECT_EQ (Cache::Load ("news/SW3Newsnav_e.txt", CT::AppData), news);
}

TEST_F (CacheTest, BinaryRoundTripAndEmptyBlockKeepsTheFile)
{
    // Zero bytes inside and a last byte that is not zero: binary data must neither be cut at a
    // zero nor gain the closing zero that text gets.
    const uint8_t raw[] = { 0, 1, 2, 0xFF, 0, 7 };
    juce::MemoryBlock data (raw, sizeof (raw));
    ASSERT_TRUE (Cache::Save ("MODEL.VSP", data, CT::PatchBackup));

    juce::MemoryBlock loaded;
    ASSERT_TRUE (Cache::Load ("MODEL.VSP", loaded, CT::PatchBackup));
    EXPECT_EQ (loaded, data);

    juce::MemoryBlock empty;
    // An empty block counts as success but writes nothing, so the six bytes saved before stay.
    // Empty text differs: it is written, as a single zero byte.
    EXPECT_TRUE (Cache::Save ("MODEL.VSP", empty, CT::PatchBackup));
    EXPECT_EQ (bytesOf (Cache::GetFile ("MODEL.VSP", CT::PatchBackup)), data);
}

TEST_F (CacheTest, MissingNamesAndFolders)
{
    EXPECT_TRUE (Cache::Load ("nothing.lst", CT::AppData).isEmpty());

    const uint8_t raw[] = { 9, 9 };
    // Filled beforehand, so the size check can tell an untouched block from one that was cleared.
    juce::MemoryBlock block (raw, sizeof (raw));
    EXPECT_FALSE (Cache::Load ("nothing.bin", block, CT::AppData));
    EXPECT_EQ (block.getSize(), 2u) << "a failed load leaves the block as it was";

    // Creating the inner file also creates the folder above it. The name "folder" then exists on
    // disk but is not a file, so the cache treats it as absent.
    ASSERT_TRUE (Cache::GetFile ("folder/inner", CT::AppData).create());
    EXPECT_FALSE (Cache::Exists ("folder", CT::AppData));
    EXPECT_TRUE (Cache::Exists ("folder/inner", CT::AppData));
    EXPECT_TRUE (Cache::Load ("folder", CT::AppData).isEmpty());
}

TEST_F (CacheTest, FailedWritesKeepTheOldFile)
{
    juce::String good ("{\"apps\":[]}");
    ASSERT_TRUE (Cache::Save ("AppVersion.lst", good, CT::AppData));
    const auto folder = Cache::GetFile ("AppVersion.lst", CT::AppData).getParentDirectory();

    {
        // The limit holds for this block only, so the checks after it read and write normally
        // again.
        FileSizeLimit limit (4); // the disk is "full" after four bytes
        auto bigger = juce::String::repeatedString ("x", 100);
        EXPECT_FALSE (Cache::Save ("AppVersion.lst", bigger, CT::AppData));
        // The short text can wait in a buffer, so its error may appear only at the flush, whereas
        // a block this large fails during the write itself. Both have to be reported.
        juce::MemoryBlock block (100000, true);
        EXPECT_FALSE (Cache::Save ("AppVersion.lst", block, CT::AppData)) << "a block larger than the write buffer";
    }
    EXPECT_EQ (Cache::Load ("AppVersion.lst", CT::AppData), good);
    // The one visible entry is the old file. Temporary names start with a dot and are left out of
    // this count, so the next check looks for them on their own.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1)
        << "no temporary file is left behind";
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, ".*"), 0);

    // A folder where the file should be, and a file where a folder should be.
    ASSERT_TRUE (Cache::GetFile ("taken/inner", CT::AppData).create());
    EXPECT_FALSE (Cache::Save ("taken", good, CT::AppData));
    EXPECT_TRUE (Cache::GetFile ("taken", CT::AppData).isDirectory());
    // Here a plain file stands where the name needs a folder. The save has to fail without
    // replacing that file.
    EXPECT_FALSE (Cache::Save ("AppVersion.lst/x", good, CT::AppData));
    EXPECT_EQ (Cache::Load ("AppVersion.lst", CT::AppData), good);
}

TEST_F (CacheTest, NamesNeverLeaveTheCacheFolder)
{
    juce::String text ("x");
    // Refused are the empty name, absolute paths, backslashes and any part between slashes that is
    // empty, "." or "..". Every entry point has to refuse them by itself, and GetFile() answers
    // with an empty File.
    for (const char* name : { "", "/etc/x", "../x", "a/../../x", "./x", "a//b", "a/", "..", ".", "a\\b" })
    {
        EXPECT_FALSE (Cache::isSafeName (name)) << name;
        EXPECT_FALSE (Cache::Save (name, text, CT::AppData)) << name;
        EXPECT_EQ (Cache::GetFile (name, CT::AppData), juce::File()) << name;
        EXPECT_FALSE (Cache::Exists (name, CT::AppData)) << name;
    }
    // Dots are a problem only when they make up a whole part of the path, so a leading dot or two
    // dots inside a name are accepted.
    for (const char* name : { "AppVersion.lst", "news/SW3Newsnav_j.txt", ".hidden", "a..b" })
        EXPECT_TRUE (Cache::isSafeName (name)) << name;
    // Where "../x" would have ended up: one level above the cache folder.
    EXPECT_FALSE (juce::File (ServerConnection::GetDataFolder (0) + "x").exists());
}

TEST_F (CacheTest, ListSeesOnlyTheAppDataCacheFolder)
{
    juce::String text ("backup");
    ASSERT_TRUE (Cache::Save ("_Emulation_Backup_TRX-5", text, CT::AppData));
    ASSERT_TRUE (Cache::Save ("_Emulation_Backup_Other", text, CT::AppData));
    // Each of the next four differs from a match in one respect: upper and lower case, the content
    // type (twice) or a subfolder.
    ASSERT_TRUE (Cache::Save ("_emulation_backup_lower", text, CT::AppData));
    ASSERT_TRUE (Cache::Save ("_Emulation_Backup_InBackup", text, CT::PatchBackup));
    ASSERT_TRUE (Cache::Save ("_Emulation_Backup_InSW3", text, CT::SW3Data));
    ASSERT_TRUE (Cache::Save ("news/_Emulation_Backup_Nested", text, CT::AppData));

    std::vector<std::string> names;
    for (const auto& file : Cache::List ("_Emulation_Backup_"))
        names.push_back (file.getFileName().toStdString());
    // Sorted because the test does not rely on the order in which the folder is read.
    std::sort (names.begin(), names.end());
    EXPECT_EQ (names, (std::vector<std::string> { "_Emulation_Backup_Other", "_Emulation_Backup_TRX-5" }));
    // Three files lie directly in the folder, the lower-case one included. The news folder and the
    // file in it do not count.
    EXPECT_EQ (Cache::List ("").size(), 3u) << "an empty prefix keeps every file, no folders";
}

TEST_F (CacheTest, ListNeverShowsAWriteUnderWay)
{
    juce::String text ("kept");
    ASSERT_TRUE (Cache::Save ("_Backup_A", text, CT::AppData));
    std::vector<std::string> seen;
    // The callback runs in the middle of the write, when the temporary file exists but the final
    // name does not. Its return value tells write() whether to go through with it.
    ASSERT_TRUE (Cache::write ("_Backup_B", CT::AppData, [&] (juce::OutputStream& out) {
        for (const auto& file : Cache::List (""))
            seen.push_back (file.getFileName().toStdString());
        return out.writeText ("new", false, false, nullptr);
    }));
    EXPECT_EQ (seen, (std::vector<std::string> { "_Backup_A" })) << "the temporary file of _Backup_B is not listed";
    EXPECT_EQ (Cache::List ("").size(), 2u);
    // Such names have to stay reserved: an entry stored under one would be hidden from List() and
    // could be deleted as a left-over.
    EXPECT_FALSE (Cache::isSafeName (".x.cachetmp-1-2")) << "no name is taken for a temporary file";
    EXPECT_FALSE (Cache::isSafeName ("news/.x.writing-1-2"));
}

TEST_F (CacheTest, LeftOversOfACrashedWriteGoOnFirstUse)
{
    // Files as a writer leaves them when it dies before its rename; the pid is beyond any process.
    const auto folder = juce::File (ServerConnection::GetDataFolder (0) + "cache");
    ASSERT_TRUE (folder.getChildFile ("news").createDirectory());
    // Three kinds of writer: a process that does not exist, the parent of this test, which is
    // surely running, and this process itself.
    const juce::String dead ("2147483000"), alive (juce::String ((int) getppid())), own (juce::String ((int) getpid()));
    const auto make = [&] (const juce::String& relative) {
        const auto file = folder.getChildFile (relative);
        EXPECT_TRUE (file.replaceWithText ("partial"));
        return file;
    };
    // The names are made of a dot, the final name, a marker, the writer's process id and a number.
    // The clean-up reads the id to decide whether the writer can still be at work.
    const auto leftOver = make (".AppVersion.lst.writing-" + dead + "-0");
    const auto nestedLeftOver = make ("news/.SW3Newsnav_e.txt.writing-" + dead + "-3");
    // A running process is not reason enough to keep a file: ids are used again, so a file can
    // carry this process's id without being one of its writes.
    const auto staleOwn = make (".Icons.lst.writing-" + own + "-9"); // this pid, but no write of this process
    const auto olderForm = make (".AllVDL7_1.lst.cachetmp-" + dead + "-2"); // an earlier version's writer
    const auto underWay = make (".AllVDL7_2.lst.writing-" + alive + "-7"); // another process: a write under way
    const auto cached = make ("AppVersion.lst");
    // Starts with a dot but lacks the marker, so it is an ordinary entry and has to stay.
    const auto hidden = make (".hidden");

    // The first cache call after the files were planted. The clean-up happens as a side effect of
    // it, in subfolders too, although it asks about another file.
    EXPECT_TRUE (Cache::Exists ("AppVersion.lst", CT::AppData));
    EXPECT_FALSE (leftOver.exists());
    EXPECT_FALSE (nestedLeftOver.exists());
    EXPECT_FALSE (staleOwn.exists());
    EXPECT_FALSE (olderForm.exists());
    EXPECT_TRUE (underWay.exists());
    EXPECT_TRUE (cached.exists());
    EXPECT_TRUE (hidden.exists());
}
