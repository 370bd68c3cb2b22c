#pragma once

#include "library/store/PoolClock.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

// The Clipboard's index ("Clips.db": a "root" of "ClipboardItem" {filename, usage} nodes) and the
// clip files it names. Names from the index that are not one plain file name count as missing:
// such a file is never read, written or deleted.
class ClipStore
{
public:
    explicit ClipStore (juce::File clipboardFolder, PoolClock clock = PoolClock::system());

    static const juce::Identifier rootType, itemType, filenameId, usageId;

    // An index image as the file holds it: a "root" of childless "ClipboardItem" nodes, or an
    // invalid tree with the reason in error. Every count is checked against the bytes left.
    static juce::ValueTree readIndex (const void* data, size_t size, juce::String& error);

    const juce::File& getFolder() const { return folder; }
    juce::File getIndexFile() const { return folder.getChildFile ("Clips.db"); }
    juce::ValueTree getTree() const { return tree; }
    int size() const { return tree.getNumChildren(); }

    // Told of a damaged index set aside and of a failed write.
    std::function<void (const juce::String&)> onProblem;

    // Reads the index: a missing one is created empty, a damaged one is renamed aside
    // ("Clips.db.damaged-<ms>") and a fresh root started.
    void load();
    // Writes through a temporary sibling; false (told, the old file kept) when that failed.
    bool save();

    void append (const juce::String& fileName, int usage);
    // Removes the row's node, saves the index, then deletes its file (a plain name only; kept
    // when the index could not be saved).
    void remove (int row);
    // Moves node a to the insertion index b (before the row now at b); false when nothing moved.
    bool move (int a, int b);

    // The row's file when its "filename" is one plain name, else none.
    juce::File fileOf (int row) const;
    juce::String fileNameOf (int row) const;
    int usageOf (int row) const;

    // A fresh file in the folder for a clip named after base: base + "_" + ms + ".vpcd", then
    // "_2", "_3"... when the same millisecond already gave that name.
    juce::File freshFile (const juce::String& base) const;
    // Where a reorder from a to the insertion index b ends up (-1 when it does nothing).
    static int destinationOf (int a, int b, int count);

private:
    juce::File folder;
    PoolClock clock;
    juce::ValueTree tree { rootType };
    bool saveRefused = false; // a damaged index could not be set aside: never written over
    void tell (const juce::String& text);
};
