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
