#pragma once

#include <juce_core/juce_core.h>

class PatchPoolComponent;
class ServerConnection;

// A patch archive linked from a news page: downloaded and unpacked into a folder of its own in
// the Temp folder (never among the files of deleted pool entries kept there), each folder of the
// archive into a sub-folder of its own so that patches of one file name in different folders
// are all added, its patches added to the Patch Pool, the folder removed again. Blocking, on the
// message thread.
namespace NewsArchiveImporter
{
// The archive's file name without ".zip", as it stands in the address.
juce::String groupNameFor (const juce::String& url);

// The number of patches added; 0 when the download, the unpacking or the patches failed, or
// there is no pool (each logged). `skipped` (when given) receives the names of the archive's
// entries that were not unpacked, each also logged.
int import (ServerConnection& server, const juce::String& url, PatchPoolComponent* pool, const juce::File& tempFolder,
            juce::StringArray* skipped = nullptr);

// What the dialog says of the entries that were skipped: empty for none.
juce::String skippedText (int count);
} // namespace NewsArchiveImporter
