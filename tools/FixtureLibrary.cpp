#include "FixtureLibrary.h"

#include "support/PatchBlockBuilder.h"

#include <juce_data_structures/juce_data_structures.h>

namespace
{
using strumwell::test::PatchBlockBuilder;

juce::MemoryBlock blockOf (const juce::var& patch)
{
    auto builder = PatchBlockBuilder::standard().name (patch.getProperty ("name", "Patch").toString().toStdString());
    if (patch.hasProperty ("generation"))
        builder.generation ((uint32_t) (int) patch["generation"]);
    if (const auto* slots = patch["slots"].getArray())
    {
        std::vector<uint32_t> ids;
        for (const auto& id : *slots)
            ids.push_back ((uint32_t) (juce::int64) id);
        builder.slots (ids);
    }
    return builder.build();
}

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
        if ((int) entry.getProperty ("isBackup", 0) == 1)
            group.setProperty ("isBackup", 1, nullptr);
        for (const auto& patch : *entry["patches"].getArray())
            if (auto error = writePatch (patch, patches, group, counter); error.isNotEmpty())
                return error;
        root.appendChild (group, nullptr);
    }
    juce::FileOutputStream out (patches.getChildFile ("PatchPool.db"));
    if (! out.openedOk())
        return "cannot write the pool index";
    root.writeToStream (out);
    return {};
}

juce::String writeLegacy (const juce::var& entries, const juce::File& legacy)
{
    for (const auto& entry : *entries.getArray())
    {
        const auto file = legacy.getChildFile (entry["path"].toString());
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
    size = juce::jmax (size, 46);
    juce::MemoryOutputStream out;
    const int dataBytes = size - 44;
    out.write ("RIFF", 4);
    out.writeInt (size - 8);
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);     // PCM
    out.writeShort (1);     // mono
    out.writeInt (44100);
    out.writeInt (88200);
    out.writeShort (2);
    out.writeShort (16);
    out.write ("data", 4);
    out.writeInt (dataBytes);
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
        const bool written = source.hasProperty ("text") ? file.replaceWithText (source["text"].toString())
                                                         : file.replaceWithData (wavFile ((int) source["size"]).getData(),
                                                                                 (size_t) juce::jmax ((int) source["size"], 46));
        if (! written)
            return "cannot write " + file.getFullPathName();
    }
    juce::ValueTree root ("PoolRoot", { { "name", "root" }, { "GroupCount", 2 } });
    int counter = 0;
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

juce::MemoryBlock damagedIndex (const juce::String& kind)
{
    juce::ValueTree good ("PoolRoot", { { "name", "root" }, { "GroupCount", 2 } });
    good.appendChild (juce::ValueTree ("Patch", { { "name", "X" }, { "filename", "X-1.vptc" } }), nullptr);
    juce::MemoryOutputStream out;
    if (kind == "truncated")
    {
        good.writeToStream (out);
        return juce::MemoryBlock (out.getData(), out.getDataSize() - 4);
    }
    if (kind == "random")
    {
        juce::MemoryBlock noise (2048);
        juce::Random (11).fillBitsRandomly (noise.getData(), noise.getSize());
        return noise;
    }
    if (kind == "ir_patch_nodes") // a Patch Pool's index where an IR Pool's is expected
    {
        good.writeToStream (out);
        return out.getMemoryBlock();
    }
    if (kind == "wrong_root")
    {
        juce::ValueTree ("root", { { "name", "root" } }).writeToStream (out);
        return out.getMemoryBlock();
    }
    out.write ("PoolRoot", 9);
    if (kind == "huge_child_count")
        out.writeCompressedInt (0);
    out.writeCompressedInt (0x7fffffff);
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
    if (output.exists() && ! output.deleteRecursively())
        return "cannot clear " + output.getFullPathName();
    if (auto error = writePool (root["pool"], output.getChildFile ("pool/Patches")); error.isNotEmpty())
        return error;
    if (auto error = writeLegacy (root["legacy"], output.getChildFile ("legacy")); error.isNotEmpty())
        return error;
    if (root.hasProperty ("ir"))
        if (auto error = writeIrFixtures (root["ir"], output.getChildFile ("ir")); error.isNotEmpty())
            return error;
    const auto damaged = output.getChildFile ("damaged");
    damaged.createDirectory();
    for (const auto& kind : *root["damaged"].getArray())
    {
        const auto bytes = damagedIndex (kind.toString());
        if (! damaged.getChildFile (kind.toString() + ".db").replaceWithData (bytes.getData(), bytes.getSize()))
            return "cannot write the damaged index " + kind.toString();
    }
    return {};
}
} // namespace FixtureLibrary
