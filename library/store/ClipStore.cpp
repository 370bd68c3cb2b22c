/*
 * Holds the list of clips in memory as a ValueTree and keeps it on disk beside the clip files.
 * load fills the tree and decides whether later saves are allowed; save writes the whole tree each
 * time. append and move change only the tree, so a caller must call save to keep them, while
 * remove saves by itself.
 */
#include "library/store/ClipStore.h"

#include "library/store/PoolFileNames.h"
#include "library/store/PoolFiles.h"
#include "library/store/PoolIndexReader.h"
#include "library/store/PoolRecovery.h"
#include "protocol/support/BoundedFileReader.h"
#include "protocol/support/CheckedFileWriter.h"
#include "protocol/support/DebugLog.h"

const juce::Identifier ClipStore::rootType ("root");
const juce::Identifier ClipStore::itemType ("ClipboardItem");
const juce::Identifier ClipStore::filenameId ("filename");
const juce::Identifier ClipStore::usageId ("usage");

namespace
{
// The index has no groups: its only node type below the root stands in for both.
const PoolTraits& clipTraits()
{
    static const PoolTraits traits { "root", "ClipboardItem", "ClipboardItem", "Clipboard", "Clips.db", ".vpcd", {}, "Clip", false };
    return traits;
}
} // namespace

juce::ValueTree ClipStore::readIndex (const void* data, size_t size, juce::String& error)
{
    auto read = PoolIndexReader (clipTraits()).read (data, size, error);
    // ClipboardItem is passed as the group type too, so nesting has to be refused here. A failed
    // read gives a tree without children: the loop is skipped and the reader's error stays.
    for (const auto& child : read)
        if (child.getNumChildren() != 0)
        {
            error = TRANS ("a clip node has children");
            return {};
        }
    return read;
}

ClipStore::ClipStore (juce::File clipboardFolder, PoolClock poolClock)
    : folder (std::move (clipboardFolder)), clock (std::move (poolClock))
{
}

void ClipStore::tell (const juce::String& text)
{
    debugLog ("Clipboard: %s\n", text.toRawUTF8());
    if (onProblem)
        onProblem (text);
}

void ClipStore::load()
{
    const auto file = getIndexFile();
    juce::ValueTree read;
    PoolRecovery::removeLeftovers (folder, file.getFileName());
    // exists() follows links and is false for a broken one; asking for the link as well keeps such
    // an entry from passing as a missing index.
    if (file.exists() || file.isSymbolicLink())
    {
        juce::MemoryBlock bytes;
        const auto loaded = BoundedFileReader::read (file, BoundedFileReader::indexFileLimit, bytes);
        juce::String error;
        if (loaded.wasOk())
            read = readIndex (bytes.getData(), bytes.getSize(), error);
        else
            error = loaded.getErrorMessage();
        if (! read.isValid())
        {
            const auto aside = file.getSiblingFile ("Clips.db.damaged-" + juce::String (clock.millis())).getNonexistentSibling (false);
            if (PoolFiles::moveTo (file, aside).wasOk())
                tell (TRANS ("The Clipboard's index was damaged (%1). It has been kept as \"%2\" and an empty Clipboard started.")
                          .replace ("%1", error)
                          .replace ("%2", aside.getFileName()));
            else
            {
                // The damaged file is still in place, so later saves must refuse, or they would
                // overwrite it.
                saveRefused = true;
                tell (TRANS ("The Clipboard's index was damaged (%1) and could not be set aside; changes will not be saved.")
                          .replace ("%1", error));
            }
        }
    }
    tree = read.isValid() ? read : juce::ValueTree (rootType);
    // True on a first start and after a damaged index was renamed aside: the empty index is then
    // written at once.
    if (! file.exists() && ! saveRefused)
        save();
}

bool ClipStore::save()
{
    if (saveRefused)
        return false;
    juce::MemoryOutputStream image;
    tree.writeToStream (image);
    const auto written = CheckedFileWriter::write (
        getIndexFile(), [&image] (juce::OutputStream& out) { return out.write (image.getData(), image.getDataSize()); },
        [&image] (const juce::File& temporary) {
            return PoolFiles::readsBackEqual (temporary, image.getData(), image.getDataSize());
        });
    if (written.failed())
        tell (TRANS ("The Clipboard's index could not be written; the previous one was kept.") + " "
              + written.getErrorMessage());
    return written.wasOk();
}

void ClipStore::append (const juce::String& fileName, int usage)
{
    juce::ValueTree node (itemType);
    node.setProperty (filenameId, fileName, nullptr);
    node.setProperty (usageId, usage, nullptr);
    tree.appendChild (node, nullptr);
}

void ClipStore::remove (int row)
{
    if (row < 0 || row >= size())
        return;
    // Taken before the node goes: afterwards row would name the next clip.
    const auto file = fileOf (row);
    tree.removeChild (row, nullptr);
    // The index that no longer names the file is saved first: a crash never leaves a row whose
    // file is gone. When it cannot be saved, the file stays.
    if (save() && file.existsAsFile())
        file.deleteFile();
}

int ClipStore::destinationOf (int a, int b, int count)
{
    if (a < 0 || a >= count || b < 0)
        return -1;
    // Taking a out shifts the later rows down by one. With 5 rows, a=1, b=4 gives 3; a=3, b=1
    // gives 1; a=0, b=9 is held to 4.
    return std::min (a < b ? b - 1 : b, count - 1);
}

bool ClipStore::move (int a, int b)
{
    const int to = destinationOf (a, b, size());
    // Dropping a row on itself or just behind it comes out as a: with a=2, both b=2 and b=3 give
    // 2.
    if (to < 0 || to == a)
        return false;
    tree.moveChild (a, to, nullptr);
    return true;
}

juce::String ClipStore::fileNameOf (int row) const
{
    return tree.getChild (row).getProperty (filenameId).toString();
}

juce::File ClipStore::fileOf (int row) const
{
    return PoolFileNames::childIfPlain (folder, fileNameOf (row));
}

int ClipStore::usageOf (int row) const
{
    return (int) tree.getChild (row).getProperty (usageId, 0);
}

juce::File ClipStore::freshFile (const juce::String& base) const
{
    const auto stem = PoolFileNames::legalComponent (base, "Clip") + "_" + juce::String (clock.millis());
    auto file = folder.getChildFile (stem + ".vpcd");
    // A stem of "Lead_1000" gives Lead_1000.vpcd, then Lead_1000_2.vpcd if that exists. Only a
    // name is chosen; until the caller writes the file, another call can return it again.
    for (int n = 2; file.exists(); ++n)
        file = folder.getChildFile (stem + "_" + juce::String (n) + ".vpcd");
    return file;
}
