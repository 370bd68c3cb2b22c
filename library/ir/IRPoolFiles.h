#pragma once

#include "library/store/PoolStore.h"

#include <vector>

// What the IR Pool does with files on top of the shared store: copies of dropped ".wav" files
// become entries; the device loader gets the files and names of the selected entries.
namespace IRPoolFiles
{
// prefix + the source's name (+ "-" + millis) + ".wav" in the folder, never an existing file,
// copied by the checked writer and compared with the source; an empty file when the source is
// no ".wav" file or the copy failed (nothing is left behind then).
juce::File copyFileIntoPool (const juce::File& source, const juce::File& folder, bool addTimeSuffix,
                             const juce::String& prefix, int64_t millis);
// The copy, its undo and the entry; false (nothing added) when nothing was copied.
bool addFile (PoolStore& store, const juce::File& source, juce::ValueTree& parent, int index, int64_t millis);
// One transaction: one file beside the first selected node, several as a new group. Returns how
// many of the files could not be added (their copy failed).
int addFiles (PoolStore& store, const std::vector<juce::File>& files, int insertIndex, juce::String groupName,
              const PoolStore::Selection& selection, int64_t millis);
// The files and names of the selected entries, at most maxCount; groups stand for their entries,
// a node that is no plain entry gives nothing.
void selectedFiles (const PoolStore& store, const PoolStore::Selection& selection, std::vector<juce::File>& files,
                    std::vector<juce::String>& names, int maxCount);
} // namespace IRPoolFiles
