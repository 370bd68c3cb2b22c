/*
 * Runs CheckedFileWriter and BoundedFileReader against real files, pipes, links and a small tmpfs
 * in a temporary folder. The fixture makes the folder with one old file, Pool.db; a test then
 * brings about a failure and checks both the returned result and what is left on disk. Failures
 * come from a fault hook called at the writer's steps, from a size limit, from a full disk or from
 * a killed child process. The hook is set through a static function and is shared state, so it has
 * to be cleared between uses. Tests that fork report back through an exit code, a signal or a
 * pipe.
 */
#include "protocol/support/BoundedFileReader.h"
#include "protocol/support/CheckedFileWriter.h"
#include "support/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <csignal>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using Step = CheckedFileWriter::Step;
using strumwell::test::FileSizeLimit;

class CheckedFileWriterTest : public ::testing::Test
{
protected:
    // createTempFile picks an unused name but creates nothing, so the folder still has to be made
    // here.
    void SetUp() override
    {
        folder = juce::File::createTempFile ("writer");
        ASSERT_TRUE (folder.createDirectory().wasOk());
        target = folder.getChildFile ("Pool.db");
        ASSERT_TRUE (target.replaceWithText ("old content"));
    }
    void TearDown() override
    {
        // A failed ASSERT leaves a test early, perhaps with a hook still set. Clearing it here
        // keeps that fault out of the next test.
        CheckedFileWriter::setFaultHook ({});
        folder.deleteRecursively();
    }

    // Every name in the folder, the hidden ones too.
    juce::StringArray namesInFolder() const
    {
        juce::StringArray names;
        // findFiles skips folders and the false keeps to this level, so a sub-folder or its
        // contents never show up in the expected lists.
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
            names.add (entry.getFile().getFileName());
        // The sort is case-sensitive, which fixes the order of the expected lists: names with a
        // leading dot first, then capitals, then small letters, as in "Pool.db" before
        // "source.wav".
        names.sort (false);
        return names;
    }

    juce::File folder, target;
};

// Repeats a 16-character block, so the length is rounded down to a multiple of 16. The sizes used
// here divide evenly: 8000 gives 500 blocks, 1024 gives 64.
juce::String bigText (int bytes)
{
    return juce::String::repeatedString ("0123456789abcdef", bytes / 16);
}
} // namespace

// The first six cases fail through the hook, the last two through the body or the check with no
// hook set. The expectations are the same for each of them.
TEST_F (CheckedFileWriterTest, AFailureAtAnyStepKeepsTheOldFileAndLeavesNoTemporary)
{
    const struct
    {
        const char* name;
        // Returning false makes that step fail; an empty hook lets everything pass. In "a later
        // write" the counter moves on write steps alone: the first two give 1 and 2 and pass, the
        // third gives 3 and fails. It sits behind a shared_ptr because the lambda is const and
        // std::function may copy it, and the copies must count together.
        std::function<bool (Step)> hook;
        CheckedFileWriter::Body body;
        CheckedFileWriter::Check check;
    } cases[] = {
        { "open", [] (Step s) { return s != Step::open; }, {}, {} },
        { "write", [] (Step s) { return s != Step::write; }, {}, {} },
        { "a later write", [n = std::make_shared<int> (0)] (Step s) { return s != Step::write || ++*n < 3; }, {}, {} },
        { "flush", [] (Step s) { return s != Step::flush; }, {}, {} },
        { "sync", [] (Step s) { return s != Step::sync; }, {}, {} },
        { "rename", [] (Step s) { return s != Step::rename; }, {}, {} },
        { "the body's own failure", {}, [] (juce::OutputStream& out) { return out.writeString ("half") && false; }, {} },
        { "the check", {}, {}, [] (const juce::File&) { return juce::Result::fail ("reads back different"); } },
    };
    for (const auto& c : cases)
    {
        CheckedFileWriter::setFaultHook (c.hook);
        // Cases without a body of their own write five strings, more than the two writes that "a
        // later write" lets through before it fails.
        const auto body = c.body ? c.body : [] (juce::OutputStream& out) {
            for (int i = 0; i < 5; ++i)
                if (! out.writeString ("new content, part " + juce::String (i)))
                    return false;
            return true;
        };
        const auto result = CheckedFileWriter::write (target, body, c.check);
        CheckedFileWriter::setFaultHook ({});
        EXPECT_TRUE (result.failed()) << c.name;
        // The message has to name the target the caller asked for, also when the body or the check
        // is what failed.
        EXPECT_TRUE (result.getErrorMessage().contains (target.getFullPathName())) << c.name << ": " << result.getErrorMessage();
        EXPECT_EQ (target.loadFileAsString(), "old content") << c.name;
        // Hidden names are listed too, so a forgotten temporary with a leading dot would fail
        // this.
        EXPECT_EQ (namesInFolder(), juce::StringArray ("Pool.db")) << c.name << ": " << namesInFolder().joinIntoString (" ");
    }

    // Without a fault the same write replaces the file, keeps its permissions and names its cause-free result.
    ASSERT_EQ (chmod (target.getFullPathName().toRawUTF8(), 0600), 0);
    // The mode was set to 0600 just before. A replacement made as a new file would get its mode
    // from the defaults, so the writer has to carry the old one over.
    ASSERT_TRUE (CheckedFileWriter::writeText (target, juce::String::fromUTF8 (u8"neu — ギター")).wasOk());
    EXPECT_EQ (target.loadFileAsString(), juce::String::fromUTF8 (u8"neu — ギター"));
    struct stat info {};
    ASSERT_EQ (stat (target.getFullPathName().toRawUTF8(), &info), 0);
    // st_mode also holds the file type; the mask leaves the nine permission bits.
    EXPECT_EQ (info.st_mode & 0777, 0600u);
    EXPECT_EQ (namesInFolder(), juce::StringArray ("Pool.db"));
}

TEST_F (CheckedFileWriterTest, MakesMissingFoldersAndWritesThroughALink)
{
    // Neither a nor a/b exists yet, so the writer has to create both levels before it can open a
    // file.
    const auto deep = folder.getChildFile ("a/b/c.bin");
    // The zero bytes show that the length comes from the size argument: text handling would stop
    // after the first byte.
    const char bytes[] = { 1, 0, 2, 0, 3 };
    ASSERT_TRUE (CheckedFileWriter::writeData (deep, bytes, sizeof (bytes)).wasOk());
    EXPECT_EQ (deep.getSize(), 5);

    const auto link = folder.getChildFile ("link.db");
    ASSERT_EQ (symlink (target.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    ASSERT_TRUE (CheckedFileWriter::writeText (link, "through the link").wasOk());
    // A rename onto the link's own path would turn the link into a regular file and leave Pool.db
    // unchanged. The writer has to resolve the link first and replace what it points to.
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_EQ (target.loadFileAsString(), "through the link");

    EXPECT_TRUE (CheckedFileWriter::writeText (folder, "x").failed()) << "a folder is never replaced";
}

TEST_F (CheckedFileWriterTest, AShortWriteAtAFullDiskFails)
{
    juce::Result result = juce::Result::ok(), copied = juce::Result::ok();
    const auto source = folder.getChildFile ("source.wav");
    // The source is 8000 bytes itself, so it must be written before the limit below applies.
    ASSERT_TRUE (source.replaceWithText (bigText (8000)));
    {
        // Both writes need 8000 bytes and may have 3000, so they break off part way. The block
        // ends the limit before the checks run.
        const FileSizeLimit limit (3000);
        result = CheckedFileWriter::writeText (target, bigText (8000));
        copied = CheckedFileWriter::copyFile (source, target);
    }
    EXPECT_TRUE (result.failed());
    // This is the system's text for EFBIG, so the cause has to be carried into the result and not
    // just the fact of a failure.
    EXPECT_TRUE (result.getErrorMessage().contains ("File too large")) << result.getErrorMessage();
    EXPECT_TRUE (copied.failed());
    EXPECT_EQ (target.loadFileAsString(), "old content");
    EXPECT_EQ (namesInFolder(), juce::StringArray ({ "Pool.db", "source.wav" }));
}

// A small tmpfs in a child's own mount namespace (it goes when the child ends): the disk really fills.
TEST_F (CheckedFileWriterTest, ANoSpaceFailureKeepsTheOldFile)
{
    // A gtest failure recorded in the forked child would stay in the child's memory. The child
    // therefore sends its reason through this pipe and its verdict as the exit code: 0 passed, 1
    // failed, 77 the system does not allow the set-up.
    int channel[2];
    ASSERT_EQ (pipe (channel), 0);
    const auto child = fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        close (channel[0]);
        // Ends the child and does not return, so the checks below need no else. _exit skips
        // destructors and exit handlers; a normal exit could run the parent's clean-up a second
        // time.
        const auto say = [&] (const juce::String& text, int code) {
            const auto* raw = text.toRawUTF8();
            [[maybe_unused]] const auto n = ::write (channel[1], raw, strlen (raw));
            _exit (code);
        };
        // A private mount namespace alone needs privileges. The second try adds a user namespace,
        // in which an ordinary user may be allowed to mount.
        if (unshare (CLONE_NEWNS) != 0 && unshare (CLONE_NEWUSER | CLONE_NEWNS) != 0)
            say ("no mount namespace: " + juce::String (strerror (errno)), 77);
        // Without this, mounts could still propagate between the namespaces and the tmpfs might
        // appear in the parent's as well.
        if (mount (nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            say ("mounts cannot be made private: " + juce::String (strerror (errno)), 77);
        const auto small = folder.getChildFile ("small");
        small.createDirectory();
        if (mount ("none", small.getFullPathName().toRawUTF8(), "tmpfs", 0, "size=64k") != 0)
            say ("tmpfs cannot be mounted: " + juce::String (strerror (errno)), 77);
        const auto file = small.getChildFile ("IRPool.db");
        if (CheckedFileWriter::writeText (file, "old index").failed())
            say ("the first write failed", 1);
        // 256 * 1024 is 262144 bytes against a disk of 65536, so the space runs out in the middle
        // of the write. The old text is small and was stored first.
        const auto result = CheckedFileWriter::writeText (file, bigText (256 * 1024));
        if (! result.failed())
            say ("a write past the disk's end was taken", 1);
        if (! result.getErrorMessage().contains ("No space"))
            say ("the failure does not say why: " + result.getErrorMessage(), 1);
        if (file.loadFileAsString() != "old index")
            say ("the old file was lost", 1);
        if (small.getNumberOfChildFiles (juce::File::findFiles, "*") != 1)
            say ("a temporary was left", 1);
        say ("", 0);
    }
    // The parent must drop its own copy of the write end. While it is open, the read below never
    // reports the end of the pipe and the loop hangs.
    close (channel[1]);
    std::string said;
    char chunk[256];
    // Reads until the child has exited and closed the pipe. Reading before waitpid also means that
    // a long message cannot block the child on a full pipe.
    for (ssize_t n; (n = read (channel[0], chunk, sizeof (chunk))) > 0;)
        said.append (chunk, (size_t) n);
    close (channel[0]);
    int status = 0;
    ASSERT_EQ (waitpid (child, &status, 0), child);
    // WEXITSTATUS has a meaning only for a child that exited by itself, so a crash has to be
    // caught first.
    ASSERT_TRUE (WIFEXITED (status));
    if (WEXITSTATUS (status) == 77)
        GTEST_SKIP() << said;
    EXPECT_EQ (WEXITSTATUS (status), 0) << said;
}

// A child killed at each step: the file is the old one or the new one, never missing or mixed.
TEST_F (CheckedFileWriterTest, AKillDuringAReplaceLeavesTheOldOrTheNewFile)
{
    const auto newText = bigText (200000);
    const struct
    {
        const char* name;
        // The step at which the child kills itself; nullopt lets the write run to its end.
        std::optional<Step> killAt;
    } cases[] = {
        { "open", Step::open }, { "write", Step::write }, { "flush", Step::flush },
        { "sync", Step::sync }, { "just before the rename", Step::rename }, { "no kill", std::nullopt },
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (target.replaceWithText ("old content"));
        const auto child = fork();
        ASSERT_GE (child, 0);
        if (child == 0)
        {
            // The hook is set after the fork, so it exists in the child alone. SIGKILL cannot be
            // caught, so no clean-up code of the writer gets to run. The other steps return true
            // and go on normally.
            CheckedFileWriter::setFaultHook ([&c] (Step step) {
                if (c.killAt && step == *c.killAt)
                    raise (SIGKILL);
                return true;
            });
            _exit (CheckedFileWriter::writeText (target, newText).wasOk() ? 0 : 1);
        }
        int status = 0;
        // Waiting also reaps the child. Until then its process id stays taken, and the sweep below
        // depends on that writer having ended.
        ASSERT_EQ (waitpid (child, &status, 0), child);
        if (c.killAt)
        {
            EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == SIGKILL) << c.name;
            // Holds for the kill at the rename step too, because the hook is called before the
            // rename is done.
            EXPECT_EQ (target.loadFileAsString(), "old content") << c.name;
        }
        else
        {
            EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << c.name;
            EXPECT_EQ (target.loadFileAsString(), newText) << c.name;
        }
        // What the killed writer left is swept, and nothing else.
        CheckedFileWriter::removeLeftovers (folder);
        EXPECT_EQ (namesInFolder(), juce::StringArray ("Pool.db")) << c.name;
    }
}

TEST_F (CheckedFileWriterTest, LeftoversAreOnlyThoseOfEndedWriters)
{
    const auto ended = fork();
    if (ended == 0)
        _exit (0);
    // Once reaped, the child's id belongs to no running process, which makes it a fitting id for
    // an ended writer.
    waitpid (ended, nullptr, 0);
    // Three kinds of process id: this test's own, the ended child's, and the parent's, which
    // stands for another writer that is still running.
    const auto own = juce::String ((int) getpid()), gone = juce::String ((int) ended), alive = juce::String ((int) getppid());
    // The first two names are to be swept. The third belongs to a live process, the fourth is some
    // other hidden file, and the fifth has x where the process id should be.
    for (const auto& name : { ".Pool.db.writing-" + gone + "-0", ".Pool.db.writing-" + own + "-7", ".Clips.db.writing-" + alive + "-2",
                              juce::String (".hidden"), juce::String (".Pool.db.writing-x-1") })
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText ("partial"));
    folder.getChildFile ("sub").createDirectory();
    folder.getChildFile ("sub/.Pool.db.writing-" + gone + "-1").replaceWithText ("partial");

    EXPECT_EQ (CheckedFileWriter::removeLeftovers (folder), 2) << "the ended writer's and this process's stale one";
    juce::StringArray kept;
    kept.addArray ({ ".Clips.db.writing-" + alive + "-2", ".Pool.db.writing-x-1", ".hidden", "Pool.db" });
    EXPECT_EQ (namesInFolder(), kept);
    EXPECT_TRUE (folder.getChildFile ("sub/.Pool.db.writing-" + gone + "-1").existsAsFile()) << "sub-folders are not swept";

    // A temporary name is a dot, the file's name, ".writing-", a number, a dash and another
    // number. The false rows each lack one part: the leading dot, the last number, the first
    // number, the whole ending, or the file's name.
    for (const auto& [name, expected] : std::initializer_list<std::pair<const char*, bool>> {
             { ".Pool.db.writing-12-3", true }, { ".a.b.writing-1-0", true }, { "Pool.db.writing-12-3", false },
             { ".Pool.db.writing-12", false }, { ".Pool.db.writing--3", false }, { ".Pool.db", false }, { ".writing-1-2", false } })
        EXPECT_EQ (CheckedFileWriter::isTemporaryName (name), expected) << name;
}

TEST_F (CheckedFileWriterTest, ACopyIsReadBackAndOnlyFromARegularFile)
{
    const auto source = folder.getChildFile ("take.wav");
    juce::MemoryBlock bytes;
    // Appends one byte of the counter, the lowest on a little-endian machine: 0 to 255 and then 0
    // again, so the data holds zero bytes and is not text.
    for (int i = 0; i < 300000; ++i)
        bytes.append (&i, 1);
    ASSERT_TRUE (source.replaceWithData (bytes.getData(), bytes.getSize()));
    ASSERT_TRUE (CheckedFileWriter::copyFile (source, target).wasOk());
    juce::MemoryBlock copied;
    ASSERT_TRUE (target.loadFileAsData (copied));
    EXPECT_EQ (copied, bytes);

    // Opening a fifo for reading normally blocks until someone opens it for writing, and nobody
    // does here. The copy has to refuse it without waiting.
    const auto fifo = folder.getChildFile ("fifo");
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_TRUE (CheckedFileWriter::copyFile (fifo, folder.getChildFile ("x")).failed());
    EXPECT_TRUE (CheckedFileWriter::copyFile (folder.getChildFile ("missing"), folder.getChildFile ("x")).failed());
    // Neither refused copy may leave an empty or partial destination behind.
    EXPECT_FALSE (folder.getChildFile ("x").exists());
}

TEST_F (CheckedFileWriterTest, TheBoundedReaderRefusesWhatIsNoRegularFileAtOnceAndWhatIsTooLarge)
{
    const auto fifo = folder.getChildFile ("patch.vptc");
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto zero = folder.getChildFile ("zero.vptc");
    // /dev/zero never reaches an end and is reached through a link here, so the check has to look
    // at what the link points to.
    ASSERT_EQ (symlink ("/dev/zero", zero.getFullPathName().toRawUTF8()), 0);
    const auto exact = folder.getChildFile ("exact");
    ASSERT_TRUE (exact.replaceWithText (bigText (1024)));

    const struct
    {
        juce::File file;
        // The limit is inclusive: the file of 1024 bytes is read with a limit of 1024 and refused
        // with 1023.
        size_t limit;
        const char* says; // empty: read
    } cases[] = {
        { fifo, 1 << 20, "not a regular file" },
        { zero, 1 << 20, "not a regular file" },
        { folder, 1 << 20, "not a regular file" },
        { folder.getChildFile ("missing"), 1 << 20, "No such file" },
        { exact, 1023, "larger than 1023 bytes" },
        { exact, 1024, "" },
    };
    for (const auto& c : cases)
    {
        // Starts with five old bytes, so a size of 0 after a refusal proves that the reader
        // emptied the block and the caller cannot mistake old data for the file.
        juce::MemoryBlock out ("stale", 5);
        const auto started = std::chrono::steady_clock::now();
        const auto result = BoundedFileReader::read (c.file, c.limit, out);
        EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::seconds (5)) << c.file.getFileName();
        if (*c.says == 0)
        {
            EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
            EXPECT_EQ (out.getSize(), 1024u);
        }
        else
        {
            EXPECT_TRUE (result.getErrorMessage().contains (c.says)) << c.file.getFileName() << ": " << result.getErrorMessage();
            EXPECT_TRUE (result.getErrorMessage().contains (c.file.getFullPathName()));
            EXPECT_EQ (out.getSize(), 0u);
        }
    }
}
