/*
 * Builds a tree of library files on disk from a JSON description, some well formed and some
 * deliberately broken. The write function at the end parses the description, clears the output
 * folder and then runs one writer per section: patch pool, legacy tree, IR files, damaged indexes
 * and Clipboard. The writers return an empty text on success, so the first error text ends the
 * run, and files written before it stay on disk. Indexes are juce::ValueTree objects in their
 * binary stream form. Names, counters and random seeds are fixed or come from the description, so
 * file contents do not depend on the clock.
 */
#include "FixtureLibrary.h"

#include "support/PatchBlockBuilder.h"

#include "controller/tiles/ClipFile.h"

#include <juce_data_structures/juce_data_structures.h>

namespace
{
using strumwell::test::PatchBlockBuilder;

// Only the properties present in the JSON are passed on; without "generation" or "slots" the
// builder keeps its standard values.
juce::MemoryBlock blockOf (const juce::var& patch)
{
    auto builder = PatchBlockBuilder::standard().name (patch.getProperty ("name", "Patch").toString().toStdString());
    if (patch.hasProperty ("generation"))
        builder.generation ((uint32_t) (int) patch["generation"]);
    if (const auto* slots = patch["slots"].getArray())
    {
        std::vector<uint32_t> ids;
        // Ids go through a 64-bit integer because JSON numbers above 2147483647 do not fit an int;
        // 4278190081, for example, arrives here as 0xFF000001.
        for (const auto& id : *slots)
            ids.push_back ((uint32_t) (juce::int64) id);
        builder.slots (ids);
    }
    return builder.build();
}

// Writes the file first and adds its node to parent only afterwards, so the index never names a
// patch whose write failed. The caller passes one counter for the whole pool, which keeps equal
// names apart: two patches "Lead" become Lead-1715955900000.vptc and Lead-1715955900001.vptc, even
// in different groups.
juce::String writePatch (const juce::var& patch, const juce::File& folder, juce::ValueTree& parent, int& counter)
{
    const auto name = patch.getProperty ("name", "Patch").toString();
    const auto fileName = name + "-" + juce::String (1715955900000 + counter++) + ".vptc";
    const auto block = blockOf (patch);
    if (! folder.getChildFile (fileName).replaceWithData (block.getData(), block.getSize()))
        return "cannot write " + fileName;
    parent.appendChild (juce::ValueTree ("Patch", { { "name", name }, { "filename", fileName } }), nullptr);
    return {};
}

// Turns the entries into children of the root in their given order: an entry with "patch" sits
// directly under the root, any other is a group with its own "patches" array, which may be empty.
// Expects entries to be an array.
juce::String writePool (const juce::var& entries, const juce::File& patches)
{
    if (! patches.createDirectory())
        return "cannot create " + patches.getFullPathName();
    juce::ValueTree root ("PoolRoot", { { "name", "root" }, { "GroupCount", 1 } });
    int counter = 0;
    for (const auto& entry : *entries.getArray())
    {
        if (entry.hasProperty ("patch"))
        {
            if (auto error = writePatch (entry["patch"], patches, root, counter); error.isNotEmpty())
                return error;
            continue;
        }
        juce::ValueTree group ("PatchGroup", { { "name", entry["group"] } });
        // The property is set only for backup groups; other groups lack it rather than holding 0.
        if ((int) entry.getProperty ("isBackup", 0) == 1)
            group.setProperty ("isBackup", 1, nullptr);
        for (const auto& patch : *entry["patches"].getArray())
            if (auto error = writePatch (patch, patches, group, counter); error.isNotEmpty())
                return error;
        root.appendChild (group, nullptr);
    }
    // The index comes last, so a failed patch leaves no index behind. A juce::FileOutputStream
    // appends to a file that already exists, so this relies on write having cleared the output
    // folder.
    juce::FileOutputStream out (patches.getChildFile ("PatchPool.db"));
    if (! out.openedOk())
        return "cannot write the pool index";
    root.writeToStream (out);
    return {};
}

// Here "patch" is just the patch's name, not an object as in the pool; an entry without it is
// written as plain text.
juce::String writeLegacy (const juce::var& entries, const juce::File& legacy)
{
    for (const auto& entry : *entries.getArray())
    {
        const auto file = legacy.getChildFile (entry["path"].toString());
        // getChildFile resolves ".." and absolute paths, so the check comes before any folder is
        // created: "../x" would land beside the legacy folder and is refused, as is an empty path,
        // which resolves to the folder itself.
        if (! file.isAChildOf (legacy) || ! file.getParentDirectory().createDirectory())
            return "bad legacy path " + entry["path"].toString();
        bool written = false;
        if (entry.hasProperty ("patch"))
        {
            const auto block = PatchBlockBuilder::standard().name (entry["patch"].toString().toStdString()).build();
            written = file.replaceWithData (block.getData(), block.getSize());
        }
        else
            written = file.replaceWithText (entry["text"].toString());
        if (! written)
            return "cannot write " + file.getFullPathName();
    }
    return {};
}

// A small PCM ".wav" file of exactly the size asked for (at least its 44-byte header).
juce::MemoryBlock wavFile (int size)
{
    // The least size is the 44-byte header plus one 16-bit sample, so a request for 10 gives 46
    // bytes with 2 bytes of sound.
    size = juce::jmax (size, 46);
    juce::MemoryOutputStream out;
    const int dataBytes = size - 44;
    out.write ("RIFF", 4);
    // The RIFF length leaves out the first 8 bytes, which are the tag and this number.
    out.writeInt (size - 8);
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);     // PCM
    out.writeShort (1);     // mono
    out.writeInt (44100);
    // Bytes per second: 44100 samples of 2 bytes on one channel. The next two values, bytes per
    // frame and bits per sample, must agree with it.
    out.writeInt (88200);
    out.writeShort (2);
    out.writeShort (16);
    out.write ("data", 4);
    out.writeInt (dataBytes);
    // Seeded with the size, so a given size yields the same bytes on each run, and two files of
    // equal size are identical.
    juce::Random random (size);
    for (int i = 0; i < dataBytes; ++i)
        out.writeByte ((char) random.nextInt (256));
    return out.getMemoryBlock();
}

// ir/sources: the files a user drops; ir/pool/ImpulseResponses: an IR Pool with a group, loose
// IRs and an empty group.
juce::String writeIrFixtures (const juce::var& ir, const juce::File& output)
{
    const auto sources = output.getChildFile ("sources");
    const auto pool = output.getChildFile ("pool/ImpulseResponses");
    if (! sources.createDirectory() || ! pool.createDirectory())
        return "cannot create the IR fixture folders";
    for (const auto& source : *ir["sources"].getArray())
    {
        const auto file = sources.getChildFile (source["name"].toString());
        // The length repeats the minimum of 46 that wavFile applies, since the block itself is a
        // temporary; change both together. The temporary lives until the end of this statement,
        // long enough for the write.
        const bool written = source.hasProperty ("text") ? file.replaceWithText (source["text"].toString())
                                                         : file.replaceWithData (wavFile ((int) source["size"]).getData(),
                                                                                 (size_t) juce::jmax ((int) source["size"], 46));
        if (! written)
            return "cannot write " + file.getFullPathName();
    }
    juce::ValueTree root ("PoolRoot", { { "name", "root" }, { "GroupCount", 2 } });
    int counter = 0;
    // The file name uses the counter before its increment and the content the value after it: the
    // first IR ends in 1715955900000 and has 301 bytes, the second ends in 1715955900001 and has
    // 302. Each pool file therefore differs in size.
    auto addIr = [&] (juce::ValueTree& parent, const juce::String& name) {
        const auto fileName = name + "-" + juce::String (1715955900000 + counter++) + ".wav";
        pool.getChildFile (fileName).replaceWithData (wavFile (300 + counter).getData(), (size_t) (300 + counter));
        parent.appendChild (juce::ValueTree ("IR", { { "name", name }, { "filename", fileName } }), nullptr);
    };
    for (const auto& entry : *ir["pool"].getArray())
    {
        if (entry.hasProperty ("ir"))
        {
            addIr (root, entry["ir"].toString());
            continue;
        }
        juce::ValueTree group ("IRGroup", { { "name", entry["group"] } });
        for (const auto& name : *entry["irs"].getArray())
            addIr (group, name.toString());
        root.appendChild (group, nullptr);
    }
    juce::FileOutputStream out (pool.getChildFile ("IRPool.db"));
    if (! out.openedOk())
        return "cannot write the IR pool index";
    root.writeToStream (out);
    return {};
}

// Returns the bytes of one broken index. The branches share the small good tree and the output
// stream, and each returns before the next could add to the stream; a kind not named in a branch
// gets the hand-written header at the end.
juce::MemoryBlock damagedIndex (const juce::String& kind)
{
    juce::ValueTree good ("PoolRoot", { { "name", "root" }, { "GroupCount", 2 } });
    good.appendChild (juce::ValueTree ("Patch", { { "name", "X" }, { "filename", "X-1.vptc" } }), nullptr);
    juce::MemoryOutputStream out;
    if (kind == "truncated")
    {
        // The stream ends with the file name, its closing zero and a child count of 0, so losing 4
        // bytes stops it inside the name, after "X-1.vp".
        good.writeToStream (out);
        return juce::MemoryBlock (out.getData(), out.getDataSize() - 4);
    }
    if (kind == "random")
    {
        juce::MemoryBlock noise (2048);
        // The fixed seed gives the same noise on each run.
        juce::Random (11).fillBitsRandomly (noise.getData(), noise.getSize());
        return noise;
    }
    if (kind == "ir_patch_nodes") // a Patch Pool's index where an IR Pool's is expected
    {
        good.writeToStream (out);
        return out.getMemoryBlock();
    }
    // A well-formed tree, but its root has the type used by the Clipboard index instead of
    // "PoolRoot".
    if (kind == "wrong_root")
    {
        juce::ValueTree ("root", { { "name", "root" } }).writeToStream (out);
        return out.getMemoryBlock();
    }
    // Nine bytes: the eight letters and the closing zero with which a stored tree gives its type.
    out.write ("PoolRoot", 9);
    // The number after the type is the property count, followed by the child count. Writing 0
    // first makes the huge number below a child count; without it, that number is the property
    // count. The data ends right after it either way.
    if (kind == "huge_child_count")
        out.writeCompressedInt (0);
    out.writeCompressedInt (0x7fffffff);
    return out.getMemoryBlock();
}
// D/Clipboard: the clip files and an index naming them. An entry with "missing" writes no file;
// "outside" writes its file at the (relative or, with "absolute", full) name instead, so a test
// sees that nothing outside the folder is touched; "text" writes a file that is no clip.
juce::String writeClipboard (const juce::var& entries, const juce::File& documents)
{
    const auto folder = documents.getChildFile ("Clipboard");
    if (! folder.createDirectory())
        return "cannot create " + folder.getFullPathName();
    juce::ValueTree index ("root");
    for (const auto& entry : *entries.getArray())
    {
        auto name = entry["filename"].toString();
        juce::File file = folder.getChildFile (name);
        // The file goes beside the Clipboard folder, and the index gets its full path instead of
        // the bare name.
        if (entry.getProperty ("absolute", false))
        {
            file = documents.getChildFile (name);
            name = file.getFullPathName();
        }
        ClipData clip;
        clip.generationBits = (uint32_t) (int) entry.getProperty ("generation", 3);
        clip.featureMask = 5;
        clip.name = entry.getProperty ("name", "Clip").toString().toStdString();
        // One unit block goes in per id, so both lists keep the same length and order. Without
        // "ids" both stay empty.
        if (const auto* ids = entry["ids"].getArray())
            for (const auto& id : *ids)
            {
                clip.effectIds.push_back ((uint32_t) (juce::int64) id);
                clip.unitBlocks.emplace_back (24, true);
            }
        juce::MemoryBlock bytes;
        if (entry.hasProperty ("text"))
            bytes.append (entry["text"].toString().toRawUTF8(), entry["text"].toString().getNumBytesAsUTF8());
        else if (! ClipFile::serialize (clip, bytes))
            return "cannot make the clip " + name;
        // A "missing" entry skips only the write; its index node is still added below, which makes
        // the index name a file that is not there.
        if (! entry.getProperty ("missing", false) && ! file.replaceWithData (bytes.getData(), bytes.getSize()))
            return "cannot write " + file.getFullPathName();
        index.appendChild (juce::ValueTree ("ClipboardItem", { { "filename", name }, { "usage", (int) clip.effectIds.size() } }),
                           nullptr);
    }
    juce::FileOutputStream out (folder.getChildFile ("Clips.db"));
    if (out.failedToOpen())
        return "cannot write the Clipboard index";
    index.writeToStream (out);
    return {};
}

// The tree is written for every kind; "truncated" then cuts it, "random" ignores it, and a kind
// not named here returns the good index whole.
juce::MemoryBlock damagedClipIndex (const juce::String& kind)
{
    juce::ValueTree good ("root");
    good.appendChild (juce::ValueTree ("ClipboardItem", { { "filename", "A_1.vpcd" }, { "usage", 1 } }), nullptr);
    juce::MemoryOutputStream out;
    if (kind == "wrong_root")
        juce::ValueTree ("PoolRoot", { { "name", "root" } }).writeToStream (out);
    else
        good.writeToStream (out);
    // The 3 bytes lost are the child count and the upper half of the 4-byte usage value, so the
    // stream stops inside a number.
    if (kind == "truncated")
        return juce::MemoryBlock (out.getData(), out.getDataSize() - 3);
    if (kind == "random")
    {
        juce::MemoryBlock noise (1024);
        juce::Random (28).fillBitsRandomly (noise.getData(), noise.getSize());
        return noise;
    }
    return out.getMemoryBlock();
}
} // namespace

namespace FixtureLibrary
{
juce::String write (const juce::File& definitions, const juce::File& output)
{
    const auto file = definitions.getChildFile ("library.json");
    juce::var root;
    if (const auto parsed = juce::JSON::parse (file.loadFileAsString(), root); parsed.failed())
        return "cannot read " + file.getFullPathName() + ": " + parsed.getErrorMessage();
    // Parsing comes first, so a syntax error in the description leaves the old output in place.
    // After that the whole folder goes, so it must hold nothing but these fixtures.
    if (output.exists() && ! output.deleteRecursively())
        return "cannot clear " + output.getFullPathName();
    if (auto error = writePool (root["pool"], output.getChildFile ("pool/Patches")); error.isNotEmpty())
        return error;
    if (auto error = writeLegacy (root["legacy"], output.getChildFile ("legacy")); error.isNotEmpty())
        return error;
    // The "ir" and "clipboard" sections may be left out; the pool, legacy and damaged sections are
    // read without such a test.
    if (root.hasProperty ("ir"))
        if (auto error = writeIrFixtures (root["ir"], output.getChildFile ("ir")); error.isNotEmpty())
            return error;
    const auto damaged = output.getChildFile ("damaged");
    damaged.createDirectory();
    // Each kind both selects the damage and names the file, so "random" becomes random.db.
    for (const auto& kind : *root["damaged"].getArray())
    {
        const auto bytes = damagedIndex (kind.toString());
        if (! damaged.getChildFile (kind.toString() + ".db").replaceWithData (bytes.getData(), bytes.getSize()))
            return "cannot write the damaged index " + kind.toString();
    }
    if (root.hasProperty ("clipboard"))
    {
        // writeClipboard adds its own "Clipboard" folder below this one, so an entry named "../x"
        // still lands inside the fixture's clipboard folder.
        const auto clipboard = output.getChildFile ("clipboard");
        if (auto error = writeClipboard (root["clipboard"]["clips"], clipboard); error.isNotEmpty())
            return error;
        const auto broken = clipboard.getChildFile ("damaged");
        broken.createDirectory();
        for (const auto& kind : *root["clipboard"]["damaged"].getArray())
        {
            const auto bytes = damagedClipIndex (kind.toString());
            if (! broken.getChildFile (kind.toString() + ".db").replaceWithData (bytes.getData(), bytes.getSize()))
                return "cannot write the damaged Clipboard index " + kind.toString();
        }
    }
    return {};
}
} // namespace FixtureLibrary
