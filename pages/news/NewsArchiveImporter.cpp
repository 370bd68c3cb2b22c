/*
 * Takes a patch archive from its address to the pool in one blocking call, through a working
 * folder that is removed whether or not the import succeeds. Failures are logged and come back as
 * a count of 0 instead of an exception.
 */
#include "pages/news/NewsArchiveImporter.h"

#include "library/PatchPoolComponent.h"
#include "online/ServerConnection.h"
#include "protocol/support/DebugLog.h"

namespace NewsArchiveImporter
{
// "packs/Blues.zip" gives "Blues". The match is case-sensitive, so "Blues.ZIP" keeps its ending.
juce::String groupNameFor (const juce::String& url)
{
    return url.fromLastOccurrenceOf ("/", false, false).upToLastOccurrenceOf (".zip", false, false);
}

juce::String skippedText (int count)
{
    if (count <= 0)
        return {};
    return TRANS ("%1 entries of the archive were skipped.").replace ("%1", juce::String (count));
}

int import (ServerConnection& server, const juce::String& url, PatchPoolComponent* pool, const juce::File& tempFolder,
            juce::StringArray* skipped)
{
    if (! tempFolder.isDirectory() && ! tempFolder.createDirectory())
    {
        debugLog ("Unable to download %s: no folder %s\n", url.toRawUTF8(), tempFolder.getFullPathName().toRawUTF8());
        return 0;
    }
    // A free name is chosen, so the recursive delete at the end removes nothing that was there
    // before.
    const auto folder = tempFolder.getNonexistentChildFile ("news-archive", "", false);
    if (! folder.createDirectory())
    {
        debugLog ("Unable to download %s: cannot create %s\n", url.toRawUTF8(), folder.getFullPathName().toRawUTF8());
        return 0;
    }

    int added = 0;
    try
    {
        const auto unpacked = server.DownloadAndUnpack (url.toStdString(), folder.getFullPathName().toStdString(),
                                                        ServerConnection::ArchiveFolders::keepApart);
        if (! unpacked.skipped.isEmpty())
            debugLog ("Skipped %d entries of %s: %s\n", unpacked.skipped.size(), url.toRawUTF8(),
                      unpacked.skipped.joinIntoString (", ").toRawUTF8());
        // Filled before the pool is used, so the caller learns of skipped entries even when no
        // patch is added.
        if (skipped != nullptr)
            *skipped = unpacked.skipped;
        if (pool != nullptr)
            added = pool->addPatchFiles (unpacked.written, groupNameFor (url), false);
        if (added == 0)
            debugLog ("No patches added from %s\n", url.toRawUTF8());
    }
    catch (...)
    {
        // Swallowing the exception lets control reach the folder's removal; added is still 0 here.
        debugLog ("Unable to download %s\n", url.toRawUTF8());
    }
    // The pool has its own copies by now.
    folder.deleteRecursively();
    return added;
}
} // namespace NewsArchiveImporter
