/*
 * Generates effect modules, icons and IR files from a JSON description and packs each into its own
 * zip archive. The write function walks the three sections in turn, builds the content of each
 * item in memory and hands it to writeArchive, which checks the path, zips the content and saves
 * it. The first error text ends the run, and archives already written stay. Content depends only
 * on the description: the IR bytes come from a seeded generator and the zip entries carry a fixed
 * time.
 */
#include "FixtureModules.h"

#include "support/VdlModuleWriter.h"

namespace
{
// The path is relative to output. An empty one, or one that resolves to a place outside output, is
// refused before any folder is made.
juce::String writeArchive (const juce::File& output, const juce::String& path, const juce::String& entryName,
                           const juce::MemoryBlock& content)
{
    const auto target = output.getChildFile (path);
    if (path.isEmpty() || ! target.isAChildOf (output))
        return "bad archive path \"" + path + "\"";
    const auto zip = FixtureModules::singleEntryZip (entryName, content);
    if (! target.getParentDirectory().createDirectory() || ! target.replaceWithData (zip.getData(), zip.getSize()))
        return "cannot write " + target.getFullPathName();
    return {};
}

// Opaque, deterministic bytes standing in for a device IR file.
juce::MemoryBlock irBytes (const juce::String& name, int size)
{
    juce::MemoryOutputStream out;
    // The seed comes from the name alone, so an IR has the same bytes on each run.
    auto state = (uint32_t) name.hashCode() | 1u;
    out.write ("VIC0", 4);
    // Starts at 4 because the tag counts towards the size: 4096 means 4 tag bytes and 4092
    // generated ones. A size below 4 still gives the tag.
    for (int i = 4; i < size; ++i)
    {
        // Unsigned arithmetic wraps at 32 bits, which this generator relies on. The output is
        // taken from bit 16 upwards because the low bits of such a generator repeat after a few
        // steps.
        state = state * 1103515245u + 12345u;
        out.writeByte ((char) (state >> 16));
    }
    return out.getMemoryBlock();
}
} // namespace

juce::MemoryBlock FixtureModules::singleEntryZip (const juce::String& entryName, const juce::MemoryBlock& content)
{
    juce::ZipFile::Builder builder;
    // The builder takes ownership of the stream, and the stream copies the content (true), so the
    // caller's block need not outlive it. The fixed time, with month 0 for January, replaces the
    // clock so that archives do not change between runs.
    builder.addEntry (new juce::MemoryInputStream (content, true), 9, entryName, juce::Time (2024, 0, 1, 12, 0));
    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    return out.getMemoryBlock();
}

// Missing properties fall back to a grey square of 64. For that size the circle has its centre at
// 32 and radius 30, leaving a margin of 2; the rectangle is 56 wide with a margin of 4.
juce::String FixtureModules::svgIcon (const juce::var& definition)
{
    const auto colour = definition.getProperty ("colour", "#808080").toString();
    const int size = definition.getProperty ("size", 64);
    const auto s = juce::String (size);
    const auto half = juce::String (size / 2);
    juce::String shape;
    if (definition.getProperty ("shape", {}).toString() == "circle")
        shape = "<circle cx=\"" + half + "\" cy=\"" + half + "\" r=\"" + juce::String (size / 2 - 2) + "\" fill=\"" + colour + "\"/>";
    else
        shape = "<rect x=\"4\" y=\"4\" width=\"" + juce::String (size - 8) + "\" height=\"" + juce::String (size - 8)
                + "\" rx=\"6\" fill=\"" + colour + "\"/>";
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + s + "\" height=\"" + s + "\" viewBox=\"0 0 " + s + " " + s
           + "\">" + shape + "</svg>\n";
}

juce::String FixtureModules::write (const juce::File& definitions, const juce::File& output)
{
    const auto file = definitions.getChildFile ("modules.json");
    juce::var root;
    const auto parsed = juce::JSON::parse (file.loadFileAsString(), root);
    // The modules array is required, while the icon and IR sections below are skipped if absent.
    // Without an array the text after the path is empty, as parsing itself succeeded.
    if (parsed.failed() || root.getProperty ("modules", {}).getArray() == nullptr)
        return "cannot read " + file.getFullPathName() + ": " + parsed.getErrorMessage();

    const auto moduleFolder = root.getProperty ("moduleFolder", {}).toString();
    for (const auto& module : *root.getProperty ("modules", {}).getArray())
    {
        const auto fileName = module.getProperty ("fileName", {}).toString();
        // Cuts at the last dot: "A.B.VD2" gives the archive A.B.zip with the entry A.B.VD2. A name
        // without a dot is kept whole, and ".VD2" leaves nothing and is refused.
        const auto base = fileName.upToLastOccurrenceOf (".", false, false);
        if (base.isEmpty())
            return "a module without a file name";
        const auto bytes = strumwell::test::VdlModuleWriter::write (strumwell::test::VdlModuleWriter::fromJson (module));
        if (auto error = writeArchive (output, moduleFolder + "/" + base + ".zip", fileName, bytes); error.isNotEmpty())
            return error;
    }

    const auto iconFolder = root.getProperty ("iconFolder", {}).toString();
    if (const auto* icons = root.getProperty ("colourIcons", {}).getArray())
    {
        for (const auto& icon : *icons)
        {
            const auto name = icon.getProperty ("name", {}).toString();
            juce::MemoryBlock content;
            // An icon marked "empty" still gets its archive, with an entry of zero bytes.
            if (! (bool) icon.getProperty ("empty", false))
                content.append (svgIcon (icon).toRawUTF8(), svgIcon (icon).getNumBytesAsUTF8());
            if (auto error = writeArchive (output, iconFolder + "/" + name + ".zip", name + ".svg", content); error.isNotEmpty())
                return error;
        }
    }

    if (const auto* irSets = root.getProperty ("irFiles", {}).getArray())
    {
        for (const auto& set : *irSets)
        {
            const auto folder = set.getProperty ("folder", {}).toString();
            // The size holds for all names of the set; the bytes still differ, since irBytes seeds
            // from each name.
            const int size = set.getProperty ("size", 4096);
            if (const auto* names = set.getProperty ("names", {}).getArray())
                for (const auto& nameVar : *names)
                {
                    const auto name = nameVar.toString();
                    if (auto error = writeArchive (output, folder + "/" + name + ".zip", name + ".VIC", irBytes (name, size));
                        error.isNotEmpty())
                        return error;
                }
        }
    }
    return {};
}
