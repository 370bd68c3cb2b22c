/*
 * Writes the emulation fixtures that emulations.json describes into the output folder: for each
 * model a drawn picture, an identity text and, where named, a zip of patch blocks plus a second
 * zip with one spoiled block. write goes through the models in order and returns the first error
 * as text, empty meaning success. patchFile lays the blocks out at a fixed length, which lets
 * write find the block to spoil by multiplication.
 */
#include "FixtureEmulations.h"

#include "FixtureModelPictures.h"
#include "FixtureModules.h"
#include "support/PatchBlockBuilder.h"

#include <juce_graphics/juce_graphics.h>

#include <cstring>

namespace
{
// Refuses paths that are empty or lead out of the output folder, creates missing parent folders
// and replaces an existing file.
juce::String writeFile (const juce::File& output, const juce::String& path, const juce::MemoryBlock& content)
{
    const auto target = output.getChildFile (path);
    if (path.isEmpty() || ! target.isAChildOf (output))
        return "bad emulation file path \"" + path + "\"";
    if (! target.getParentDirectory().createDirectory() || ! target.replaceWithData (content.getData(), content.getSize()))
        return "cannot write " + target.getFullPathName();
    return {};
}

} // namespace

juce::String FixtureEmulations::identityText (const juce::String& modelId, const juce::String& modelName)
{
    return "Strumwell fixture identity\nmodelId=" + modelId + "\nmodelName=" + modelName + "\n";
}

// Block n starts at (n - 1) * length and has a name like "X P01". The result is empty as soon as
// one built block is longer than length, which write reports as an error.
juce::MemoryBlock FixtureEmulations::patchFile (const juce::String& shortName, int count, int length)
{
    juce::MemoryBlock file;
    for (int n = 1; n <= count; ++n)
    {
        const auto name = (shortName + " P" + juce::String (n).paddedLeft ('0', 2)).toStdString();
        auto block = strumwell::test::PatchBlockBuilder::standard().name (name).totalLength ((uint32_t) length).build();
        if ((int) block.getSize() > length)
            return {};
        // Pads with zeros up to length, so the append below copies only initialised bytes.
        block.ensureSize ((size_t) length, true);
        file.append (block.getData(), (size_t) length);
    }
    return file;
}

juce::String FixtureEmulations::write (const juce::File& definitions, const juce::File& output)
{
    const auto file = definitions.getChildFile ("emulations.json");
    juce::var root;
    const auto parsed = juce::JSON::parse (file.loadFileAsString(), root);
    if (parsed.failed() || root.getProperty ("models", {}).getArray() == nullptr)
        return "cannot read " + file.getFullPathName() + ": " + parsed.getErrorMessage();

    const auto folder = root.getProperty ("folder", {}).toString() + "/";
    const int count = root.getProperty ("patchCount", 1);
    const int length = root.getProperty ("patchLength", 512);
    for (const auto& model : *root.getProperty ("models", {}).getArray())
    {
        const auto name = model.getProperty ("modelName", {}).toString();
        const auto colour = model.getProperty ("colour", {});
        const auto channel = [&] (int i) { return (juce::uint8) (int) colour[i]; };
        // Half the size of the server model pictures: the emulation menu shows these.
        const auto image = FixtureModelPictures::draw (name, juce::Colour (channel (0), channel (1), channel (2)), 0.5f);
        if (image.isEmpty())
            return "cannot draw the picture of " + name;
        if (auto error = writeFile (output, folder + model.getProperty ("picture", {}).toString(), image); error.isNotEmpty())
            return error;

        const auto identity = identityText (model.getProperty ("modelId", {}).toString(), name);
        const juce::MemoryBlock identityBytes (identity.toRawUTF8(), identity.getNumBytesAsUTF8());
        if (auto error = writeFile (output, folder + model.getProperty ("identity", {}).toString(), identityBytes);
            error.isNotEmpty())
            return error;

        const auto archive = model.getProperty ("archive", {}).toString();
        // This also skips the bad archive, which is made from the same patches.
        if (archive.isEmpty())
            continue; // missing on purpose
        // A model may override the common block length; the spoiling below has to use the same
        // value as patchFile.
        const int modelLength = model.getProperty ("patchLength", length);
        auto patches = patchFile (model.getProperty ("short", {}).toString(), count, modelLength);
        if (patches.isEmpty())
            return "the patch blocks of " + name + " do not fit " + juce::String (modelLength) + " bytes";
        const auto zip = FixtureModules::singleEntryZip (model.getProperty ("entry", {}).toString(), patches);
        if (auto error = writeFile (output, folder + archive, zip); error.isNotEmpty())
            return error;

        // A second archive of the same patches, one block of which does not parse.
        const auto badArchive = model.getProperty ("badArchive", {}).toString();
        if (badArchive.isEmpty())
            continue;
        const int badBlock = model.getProperty ("badBlock", 0);
        // Checked before the value becomes an offset: a block outside the file would make the
        // memset write past the buffer.
        if (badBlock < 0 || badBlock >= count)
            return "bad block " + juce::String (badBlock) + " of " + name + " is not one of its blocks";
        // Block 2 at length 512 covers bytes 1024 to 1535. patches is changed in place, so the
        // good archive has to be written before this.
        std::memset (static_cast<uint8_t*> (patches.getData()) + (size_t) badBlock * (size_t) modelLength, 0xFF,
                     (size_t) modelLength);
        const auto bad = FixtureModules::singleEntryZip (model.getProperty ("entry", {}).toString(), patches);
        if (auto error = writeFile (output, folder + badArchive, bad); error.isNotEmpty())
            return error;
    }
    return {};
}
