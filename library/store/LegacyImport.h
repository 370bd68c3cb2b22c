#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

class PoolStore;

// The older application's pool ("Patch/Pool") and backups ("Patch/Backup") taken into a Patch
// Pool. A source is deleted only once its own copy was written, read back equal to it, and the
// index naming that copy was saved; a source that is not imported stays where it is (logged).
// Sources whose bytes equal a file the saved index already names (an import that a crash cut
// short, whose copies came back at load) are not imported again, only deleted.
class LegacyImport
{
public:
    LegacyImport (PoolStore& store, juce::String modelName);

    // Returns how many patches it added.
    int run (const juce::File& legacyFolder);

private:
    int importFolder (const juce::File& folder, bool fileEntries, bool skipDotFolders, bool isBackup);
    int importSources (const juce::Array<juce::File>& sources, const juce::String& groupName, bool isBackup);
    // A file named by the saved index holds exactly these bytes.
    bool inPool (const juce::MemoryBlock& bytes) const;
    void remember (const juce::MemoryBlock& bytes);
    static void removeSource (const juce::File& source, const char* why);
    static void keepSource (const juce::File& source, const juce::String& why);

    PoolStore& store;
    juce::String modelName;
    bool indexSaved = false;
    std::multimap<size_t, juce::MemoryBlock> poolContent; // the saved index's files, by size
};
