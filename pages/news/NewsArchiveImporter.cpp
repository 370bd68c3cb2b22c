#include "pages/news/NewsArchiveImporter.h"

#include "library/PatchPoolComponent.h"
#include "online/ServerConnection.h"
#include "protocol/support/DebugLog.h"

namespace NewsArchiveImporter
{
juce::String groupNameFor (const juce::String& url)
{
    return url.fromLastOccurrenceOf ("/", false, false).upToLastOccurrenceOf (".zip", false, false);
}

int import (ServerConnection& server, const juce::String& url, PatchPoolComponent* pool, const juce::File& tempFolder)
{
    if (! tempFolder.isDirectory() && ! tempFolder.createDirectory())
    {
        debugLog ("Unable to download %s: no folder %s\n", url.toRawUTF8(), tempFolder.getFullPathName().toRawUTF8());
        return 0;
    }
    const auto folder = tempFolder.getNonexistentChildFile ("news-archive", "", false);
    if (! folder.createDirectory())
    {
        debugLog ("Unable to download %s: cannot create %s\n", url.toRawUTF8(), folder.getFullPathName().toRawUTF8());
        return 0;
    }

    int added = 0;
    try
    {
        const auto paths = server.DownloadAndUnzip (url.toStdString(), folder.getFullPathName().toStdString());
        if (pool != nullptr)
            added = pool->addPatchFiles (paths, groupNameFor (url), false);
        if (added == 0)
            debugLog ("No patches added from %s\n", url.toRawUTF8());
    }
    catch (...)
    {
        debugLog ("Unable to download %s\n", url.toRawUTF8());
    }
    // The pool has its own copies by now.
    folder.deleteRecursively();
    return added;
}
} // namespace NewsArchiveImporter
