/*
 * Checks how a module's bytes become a VdlEffect, first through VdlFileReader::parse and then
 * through ServerConnection. The tests build a module in memory from fullDefinition, change the
 * definition or the written bytes, parse the result and compare either the effect's fields or the
 * exact error text. Failed parses go through parseError, which turns the exception into a string,
 * so a table of cases can hold good and bad outcomes alike. Byte-level cases rely on a fixed
 * layout: the picture length at offset 132, the picture from 136, then chunks with a 4-byte tag
 * and a 4-byte length. The last test adds the connection's own duties: recording the error,
 * marking the load state, following the listener's language and refusing unsuitable files.
 */
#include "online/ServerConnection.h"
#include "online/ServerConstants.h"
#include "online/VdlFileReader.h"
#include "protocol/patch/ChunkHelpers.h"
#include "protocol/support/LanguageFlag.h"
#include "support/RecordingListener.h"
#include "support/VdlModuleWriter.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>

using strumwell::test::RecordingListener;
using strumwell::test::VdlModuleDefinition;
using strumwell::test::VdlModuleWriter;

namespace
{
VdlModuleDefinition::Language language (std::string description, std::vector<VdlParamInfo> params)
{
    VdlModuleDefinition::Language l;
    l.description = std::move (description);
    l.params = std::move (params);
    return l;
}

// Both languages are filled in, with two English parameters but one Japanese, so the parameter
// count alone shows which language was read. Each call returns a fresh value, so a test may alter
// its copy freely.
VdlModuleDefinition fullDefinition()
{
    VdlModuleDefinition d;
    d.id = 0x05000010;
    d.name = "Delay";
    d.categoryText = "DELAY";
    d.colour = { 0x12, 0x80, 0xFE };
    d.capabilities.generationBits = 0x4;
    // Bits are set at both ends of the 64-bit mask, so a reader that dropped or swapped a 32-bit
    // half would give a different value.
    d.capabilities.featureMask = 0x8000000000000005ull;
    d.capabilities.versions[0] = 3;
    d.capabilities.versions[2] = 7;
    d.capabilities.versions[63] = 9;
    d.capabilities.level = 2;
    d.picture = VdlModuleWriter::drawnPicture ("ring", 24, 20);
    d.english = language ("A clean digital delay.",
                                                { { "Time", "Delay time {ms}", false, true },
                                                  { "F.B", "Feedback: \"}\" and \\ survive", true, false } });
    d.japanese = language ("\xE3\x83\x87\xE3\x82\xA3\xE3\x83\xAC\xE3\x82\xA4",
                                                 { { "\xE6\x99\x82\xE9\x96\x93", "\xE9\x81\x85\xE5\xBB\xB6", true, true } });
    d.infoFlags = 0xA5000001;
    d.dspLoad = 12.5f;
    return d;
}

// Gives the exception's text, or an empty string when the parse succeeds. Only std::runtime_error
// is caught; another exception type escapes and fails the test. The effect is the caller's, so
// fields stored before a failure can still be inspected.
std::string parseError (const juce::MemoryBlock& data, VdlEffect& effect, bool english = true)
{
    try
    {
        VdlFileReader::parse (data, effect, english);
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }
    return {};
}

// Where a chunk's tag stands after the picture.
uint32_t offsetOf (const juce::MemoryBlock& block, const char* tag)
{
    // The search starts at 136, the end of the fixed header. findChunk reports where the chunk's
    // content begins, 8 bytes after its tag, hence the subtraction; a caller then finds the length
    // field at the result + 4. The tag must be present, because the search result is not checked.
    uint32_t length = 0;
    uint32_t offset = 0;
    findChunk (block, 136, readUint32 (tag), length, &offset);
    return offset - 8;
}
} // namespace

TEST (VdlFileReader, ModuleParsesIntoEveryField)
{
    const auto definition = fullDefinition();
    const auto data = VdlModuleWriter::write (definition);

    VdlEffect effect;
    effect.fileName = "DELAY.VD2";
    // Equal to the module's own id, so the id check passes. The name is left empty, which lets the
    // module's name through.
    effect.listedId = 0x05000010;
    VdlFileReader::parse (data, effect, true);

    EXPECT_EQ (effect.capabilities.generationBits, 0x4u);
    EXPECT_EQ (effect.capabilities.featureMask, 0x8000000000000005ull);
    EXPECT_EQ (effect.capabilities.versions, definition.capabilities.versions);
    EXPECT_EQ (effect.capabilities.level, 2);
    EXPECT_EQ (effect.id, 0x05000010u);
    EXPECT_EQ (effect.name, "Delay");
    EXPECT_EQ (effect.versionText, "DELAY") << "the category text at offset 111";
    EXPECT_EQ (effect.colour, (std::array<uint8_t, 3> { 0x12, 0x80, 0xFE }));
    // These two are assertions because memcmp below would otherwise read through a null pointer or
    // past a shorter buffer.
    ASSERT_NE (effect.icon.bmpData, nullptr);
    ASSERT_EQ (effect.icon.bmpSize, definition.picture.getSize());
    EXPECT_EQ (std::memcmp (effect.icon.bmpData.get(), definition.picture.getData(), definition.picture.getSize()), 0);
    EXPECT_EQ (effect.description, "A clean digital delay.");
    EXPECT_EQ (effect.infoFlags, 0xA5000001u);
    EXPECT_FLOAT_EQ (effect.dspLoad, 12.5f);

    // Braces and escapes inside the texts do not end the JSON object early.
    ASSERT_EQ (effect.params.size(), 2u);
    EXPECT_EQ (effect.params[0].name, "Time");
    EXPECT_EQ (effect.params[0].explanation, "Delay time {ms}");
    EXPECT_FALSE (effect.params[0].blackback);
    EXPECT_TRUE (effect.params[0].pedal);
    EXPECT_EQ (effect.params[1].explanation, "Feedback: \"}\" and \\ survive");
    EXPECT_TRUE (effect.params[1].blackback);
    EXPECT_FALSE (effect.params[1].pedal);
}

TEST (VdlFileReader, ChosenLanguageDecidesTheChunks)
{
    const auto data = VdlModuleWriter::write (fullDefinition());
    VdlEffect japanese;
    VdlFileReader::parse (data, japanese, false);
    EXPECT_EQ (japanese.description, "\xE3\x83\x87\xE3\x82\xA3\xE3\x83\xAC\xE3\x82\xA4") << "Shift-JIS back to UTF-8";
    ASSERT_EQ (japanese.params.size(), 1u);
    EXPECT_EQ (japanese.params[0].name, "\xE6\x99\x82\xE9\x96\x93") << "UTF-8 in the JSON stays intact";
    EXPECT_TRUE (japanese.params[0].blackback);

    // A module without the chosen language's chunks fails.
    struct Case
    {
        // The flag english picks the language that is both edited and parsed; withText and
        // withParams say which of its chunks are written. Each case drops just one chunk, so the
        // error can only come from that one.
        const char* what;
        bool english;
        bool withText;
        bool withParams;
        const char* error;
    };
    const Case cases[] = {
        { "no PRMJ", false, true, false, "PRMx chunk not found in /m/X.vd2 (X.VD2)" },
        { "no TXJ1", false, false, true, "TEXT chunk not found in /m/X.vd2" },
        { "no PRME", true, true, false, "PRMx chunk not found in /m/X.vd2 (X.VD2)" },
        { "no TXE1", true, false, true, "TEXT chunk not found in /m/X.vd2" },
    };
    for (const auto& c : cases)
    {
        auto d = fullDefinition();
        // A reference into d, so the two assignments below change the definition before it is
        // written.
        auto& chosen = c.english ? *d.english : *d.japanese;
        chosen.withText = c.withText;
        chosen.withParams = c.withParams;
        VdlEffect effect;
        effect.fileName = "X.VD2";
        effect.localPath = "/m/X.vd2";
        EXPECT_EQ (parseError (VdlModuleWriter::write (d), effect, c.english), c.error) << c.what;
        // The other language still reads.
        VdlEffect other;
        // The same module parsed with the flag inverted must succeed, which shows that a chunk is
        // required only for the language asked for.
        EXPECT_EQ (parseError (VdlModuleWriter::write (d), other, ! c.english), "") << c.what;
    }
}

TEST (VdlFileReader, NamesIdsAndParameterTexts)
{
    // A record that has a name keeps it.
    VdlEffect named;
    named.name = "From the list";
    VdlFileReader::parse (VdlModuleWriter::write (fullDefinition()), named, true);
    EXPECT_EQ (named.name, "From the list");

    // Listed id 0 takes any id; another listed id refuses the module after storing the id.
    VdlEffect mismatch;
    mismatch.fileName = "DELAY.VD2";
    mismatch.listedId = 0x05000011;
    // The listed id ends in 11 and the module's in 10, so the parse throws, yet the next check
    // finds the module's id already in the effect.
    EXPECT_EQ (parseError (VdlModuleWriter::write (fullDefinition()), mismatch), "Invalid VDL effect ID of DELAY.VD2");
    EXPECT_EQ (mismatch.id, 0x05000010u);

    // Parameter texts that give no list: no parameters, no error.
    for (const char* json : { "{\"Parameters\":{\"name\":\"x\"}}", "{\"Other\":[]}", "{not json}",
                              "{\"Parameters\":[{\"name\":5},{}]}" })
    {
        auto d = fullDefinition();
        // Takes the place of the JSON made from params. The four texts are an object where an
        // array is expected, a missing key, balanced braces around invalid JSON, and an array with
        // odd entries.
        d.english->rawJson = json;
        VdlEffect effect;
        EXPECT_EQ (parseError (VdlModuleWriter::write (d), effect), "") << json;
        // Only the fourth text holds a real array. Its entries are kept: the number 5 is turned
        // into the text "5", and the empty object gives an empty name and false flags.
        if (std::string (json).find ("name\":5") != std::string::npos)
        {
            ASSERT_EQ (effect.params.size(), 2u);
            EXPECT_EQ (effect.params[0].name, "5");
            EXPECT_EQ (effect.params[1].name, "");
            EXPECT_FALSE (effect.params[1].pedal);
        }
        else
        {
            EXPECT_TRUE (effect.params.empty()) << json;
        }
    }
}

TEST (VdlFileReader, DescriptionWithoutZeroByteIsTakenWhole)
{
    auto d = fullDefinition();
    // Leaves out the writer's own TXE1 chunk, so the one built by hand below is the only English
    // text.
    d.english->withText = false;
    auto data = VdlModuleWriter::write (d);
    // Put a text chunk without a terminator right after the picture.
    juce::MemoryBlock chunked;
    const auto afterPicture = 136 + d.picture.getSize();
    chunked.append (data.getData(), afterPicture);
    uint8_t head[8] = { 'T', 'X', 'E', '1', 0, 0, 0, 0 };
    // The length counts the 5 content bytes only, not the 8-byte head.
    writeUint32 (5, head + 4);
    chunked.append (head, 8);
    chunked.append ("Hello", 5);
    // The rest of the module follows "Hello" directly, with no zero byte between. A reader that
    // looked for a terminator instead of stopping at the length would run on into these bytes.
    chunked.append (static_cast<const char*> (data.getData()) + afterPicture, data.getSize() - afterPicture);

    VdlEffect effect;
    VdlFileReader::parse (chunked, effect, true);
    EXPECT_EQ (effect.description, "Hello");
}

TEST (VdlFileReader, EveryTruncationFailsInsideTheData)
{
    auto d = fullDefinition();
    // With Japanese chunks present, a cut that damaged only those could still parse as English,
    // and the claim that every prefix fails would not hold.
    d.japanese.reset();
    const auto data = VdlModuleWriter::write (d);
    // Runs from the empty block up to one byte short of the whole module, so every cut position is
    // tried, including those inside the header, the picture and a chunk head.
    for (size_t n = 0; n < data.getSize(); ++n)
    {
        // An exact-size copy, so that the sanitizer sees any read past the end.
        juce::MemoryBlock prefix (data.getData(), n);
        VdlEffect effect;
        effect.fileName = "T.VD2";
        EXPECT_NE (parseError (prefix, effect), "") << "prefix of " << n << " bytes";
    }
}

TEST (VdlFileReader, OverlongLengthsNeverReadPastTheEnd)
{
    const auto data = VdlModuleWriter::write (fullDefinition());
    const auto pictureLength = (uint32_t) fullDefinition().picture.getSize();
    struct Case
    {
        // Each case overwrites the 4 bytes at fieldOffset, counted from the start of the module,
        // with value.
        const char* what;
        size_t fieldOffset;
        uint32_t value;
        const char* error; // "" when the module still reads
    };
    // Measured on the undamaged module, since a changed length could lead the search elsewhere.
    const auto text = offsetOf (data, "TXE1");
    const auto info = offsetOf (data, "INFO");
    const auto params = offsetOf (data, "PRME");
    // The picture starts at 136, so a length of size - 135 ends at size + 1, one byte outside, and
    // is refused. A length of size - 136 ends exactly at the end: the picture is accepted, but no
    // chunk is left after it, so the text is the first thing missed.
    const Case cases[] = {
        { "picture past the end", 132, 0xFFFFFFFFu, "Invalid VDL file: /m/O.vd2 (O.VD2)" },
        { "picture one byte too long", 132, (uint32_t) data.getSize() - 135, "Invalid VDL file: /m/O.vd2 (O.VD2)" },
        { "picture swallows the chunks", 132, (uint32_t) data.getSize() - 136, "TEXT chunk not found in /m/O.vd2" },
        // The INFO search starts 136 + the text's length in: past the real INFO here.
        { "text length huge", text + 4, 0xFFFFFFFFu, "INFO chunk not found in /m/O.vd2" },
        { "INFO length huge", info + 4, 0xFFFFFFF0u, "" },
        { "INFO too short", info + 4, 19, "INFO chunk too short in /m/O.vd2" },
        { "parameter length huge", params + 4, 0x7FFFFFFFu, "" },
    };
    // Makes sure the tag was found at or after the picture's end; a chance match inside the
    // picture would make the cases patch the wrong bytes.
    ASSERT_GT (text, 136 + pictureLength - 1);
    for (const auto& c : cases)
    {
        // A fresh copy for each case, so that one damaged length does not carry over into the
        // next.
        auto hostile = data;
        writeUint32 (c.value, static_cast<uint8_t*> (hostile.getData()) + c.fieldOffset);
        VdlEffect effect;
        effect.fileName = "O.VD2";
        effect.localPath = "/m/O.vd2";
        EXPECT_EQ (parseError (hostile, effect), c.error) << c.what;
    }

    // A short block that carries the tag somewhere is still no module.
    juce::MemoryBlock tagOnly ("xxVDLF\0\0\0\0", 10);
    VdlEffect effect;
    // Path and file name are both empty here, which leaves two spaces and an empty pair of
    // brackets in the message.
    EXPECT_EQ (parseError (tagOnly, effect), "Invalid VDL file:  ()");
}

TEST (VdlFileReader, BracedTextIgnoresBracesInStrings)
{
    // Puts an 8-byte chunk head before the body. Its length field stays zero although text is
    // expected back, so the end of the text must come from the braces and not from the length.
    const auto wrap = [] (const std::string& body) {
        juce::MemoryBlock block;
        block.append ("JSON\0\0\0\0", 8);
        block.append (body.data(), body.size());
        return block;
    };
    struct Case
    {
        std::string body;
        juce::String expected;
    };
    // In the first case the leading "xx" and the trailing "tail" are dropped, and the brace inside
    // the string is not counted. In the second the escaped quote keeps the string open, so the
    // brace after it is still text; the depth then rises to 2 for "b" and returns to 0 at the last
    // brace.
    const Case cases[] = {
        { "xx{\"a\":\"}\"}tail", "{\"a\":\"}\"}" },
        { "{\"a\":\"\\\"}\",\"b\":{\"c\":\"{\"}}", "{\"a\":\"\\\"}\",\"b\":{\"c\":\"{\"}}" },
        { "{\"a\":\"\\\\\"}", "{\"a\":\"\\\\\"}" },  // an escaped backslash ends before the quote
        { "{\"a\":\"}", "" },                       // the string never ends
        { "{\"a\":{\"b\":1}}", "{\"a\":{\"b\":1}}" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (extractBracedText (wrap (c.body), chunkTag ("JSON")), c.expected) << c.body;
}

TEST (VdlFileReader, ServerConnectionRecordsErrorsAndMarksLoaded)
{
    ServerConnection connection;
    RecordingListener listener;
    connection.addListener (&listener);

    auto data = VdlModuleWriter::write (fullDefinition());
    VdlEffect effect;
    // The last argument asks for the effect to be marked as loaded on success. With false, as in
    // the Japanese parse below, the fields are filled but the state stays loadNew.
    connection.ParseVdlData (data, &effect, true);
    EXPECT_EQ (effect.loadState.load(), VdlEffect::loaded);
    EXPECT_EQ (effect.description, "A clean digital delay.");

    // The listeners' language chooses the chunks, and the process-wide flag follows it.
    listener.setLanguage ("ja");
    VdlEffect japanese;
    connection.ParseVdlData (data, &japanese, false);
    EXPECT_EQ (japanese.params.size(), 1u);
    EXPECT_EQ (japanese.loadState.load(), VdlEffect::loadNew);
    EXPECT_FALSE (LanguageFlag::isEnglish());
    listener.setLanguage ("en");
    // Asked without another parse in between, so the answer has to come from the listener's new
    // setting.
    EXPECT_TRUE (connection.IsEnglish());

    juce::MemoryBlock junk ("not a module", 12);
    VdlEffect broken;
    broken.fileName = "JUNK.VD2";
    broken.localPath = "/x/JUNK_0.vd2";
    // The exception reaches the caller and its text is also kept for getLastError. Though marking
    // was requested, a failed parse leaves the state at loadNew.
    EXPECT_THROW (connection.ParseVdlData (junk, &broken, true), std::runtime_error);
    EXPECT_EQ (connection.getLastError(), "Invalid VDL file: /x/JUNK_0.vd2 (JUNK.VD2)");
    EXPECT_EQ (broken.loadState.load(), VdlEffect::loadNew);

    // Reading the local copy.
    const auto folder = juce::File::createTempFile ("vdl");
    // createTempFile only picks an unused name, so the folder has to be created before files go
    // into it.
    folder.createDirectory();
    VdlEffect fromFile;
    fromFile.localPath = folder.getChildFile ("missing.vd2").getFullPathName().toStdString();
    EXPECT_THROW (connection.parseVdlFile (&fromFile), std::runtime_error);
    EXPECT_EQ (connection.getLastError(), "parseVdlFile: Unable to create input stream for file " + fromFile.localPath);
    folder.getChildFile ("empty.vd2").create();
    fromFile.localPath = folder.getChildFile ("empty.vd2").getFullPathName().toStdString();
    EXPECT_THROW (connection.parseVdlFile (&fromFile), std::runtime_error);
    EXPECT_EQ (connection.getLastError(), "VDL file: " + fromFile.localPath + " - zero length!");
    // What is no regular file, or larger than any module, is refused at once.
    const auto fifo = folder.getChildFile ("fifo.vd2");
    // Opening a FIFO for reading normally blocks until a writer appears, so the file type has to
    // be checked before the open, or this test would hang.
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto large = folder.getChildFile ("large.vd2");
    {
        // Seeking to the limit and writing one byte gives a file of moduleFileLimit + 1 bytes
        // without writing all the content before it. The inner scope closes the stream, so the
        // full size is on disk before it is read.
        juce::FileOutputStream out (large);
        ASSERT_TRUE (out.openedOk() && out.setPosition ((juce::int64) moduleFileLimit) && out.writeByte (1));
    }
    for (const auto& [file, why] : { std::pair (fifo, "not a regular file"), std::pair (large, "larger than") })
    {
        fromFile.localPath = file.getFullPathName().toStdString();
        EXPECT_THROW (connection.parseVdlFile (&fromFile), std::runtime_error);
        // Only part of the message is compared, because the rest of its wording does not matter
        // here.
        EXPECT_NE (connection.getLastError().find (why), std::string::npos) << connection.getLastError();
    }
    folder.getChildFile ("good.vd2").replaceWithData (data.getData(), data.getSize());
    fromFile.localPath = folder.getChildFile ("good.vd2").getFullPathName().toStdString();
    connection.parseVdlFile (&fromFile);
    EXPECT_EQ (fromFile.id, 0x05000010u);
    EXPECT_EQ (fromFile.loadState.load(), VdlEffect::loadNew) << "the loader sets the state";
    folder.deleteRecursively();

    EXPECT_EQ (ServerConnection::GetVdlFilePath ("DELAY", 101),
               ServerConnection::GetDataFolder ((int) Cache::ContentType::AppData) + "DELAY_101.vd2");
    // Locals are destroyed in reverse order, so the listener goes before the connection; removing
    // it first keeps the connection from holding a dangling pointer.
    connection.removeListener (&listener);
}
