/*
 * Makes an effect's module file available locally and parses it into the effect's record. The
 * registry calls loadEffect through the hook installed here; it uses the local file or downloads
 * and unpacks the archive, then parses, then fetches the icon if the effect calls for one.
 * Failures are added to the error list and come out as a false result. The hooks refer to this
 * connection, so they must be removed before it goes away.
 */
#include "online/ServerConnection.h"

#include "online/ServerConstants.h"
#include "online/ServerListFields.h"
#include "online/VdlFileReader.h"
#include "protocol/patch/BitFields.h"
#include "protocol/support/BoundedFileReader.h"
#include "protocol/support/DebugLog.h"
#include "protocol/effects/EffectRegistry.h"

#include <stdexcept>

// The version is part of the name, so a new version misses the old file and is downloaded: "Abc"
// in version 3 gives "Abc_3.vd2".
std::string ServerConnection::GetVdlFilePath (std::string baseName, uint64_t version)
{
    return GetDataFolder ((int) Cache::ContentType::AppData) + baseName + "_" + std::to_string (version) + ".vd2";
}

void ServerConnection::ParseVdlData (juce::MemoryBlock& data, VdlEffect* effect, bool markLoaded)
{
    if (effect == nullptr)
        return;
    try
    {
        VdlFileReader::parse (data, *effect, IsEnglish());
    }
    catch (const std::runtime_error& e)
    {
        // Only runtime errors are noted before they travel on; other exceptions pass through
        // without an entry in the error list.
        addError (e.what());
        throw;
    }
    if (markLoaded)
        effect->loadState = VdlEffect::loaded;
}

void ServerConnection::parseVdlFile (VdlEffect* effect)
{
    if (effect == nullptr)
        return;
    const juce::File file (juce::String::fromUTF8 (effect->localPath.c_str()));
    juce::MemoryBlock data;
    const auto read = BoundedFileReader::read (file, moduleFileLimit, data);
    if (read.failed())
    {
        auto text = "parseVdlFile: Unable to create input stream for file " + file.getFullPathName().toStdString();
        // A file that is there but refused (not a regular file, too large) says why.
        if (file.exists())
            text += " (" + read.getErrorMessage().toStdString() + ")";
        addError (text);
        throw std::runtime_error (text);
    }
    if (data.isEmpty())
    {
        const auto text = "VDL file: " + effect->localPath + " - zero length!";
        addError (text);
        throw std::runtime_error (text);
    }
    // Passes false so that loadState stays as it is: the load is not over when the parse ends.
    ParseVdlData (data, effect, false);
}

bool ServerConnection::FetchVdlFile (VdlEffect* effect)
{
    if (effect == nullptr)
        return false;
    const auto baseName = effect->getFileBaseName ({});
    // Cleared before the exits below, so a failed load does not leave parameters of an earlier
    // one.
    effect->params.clear();
    if (! isSafePathPart (baseName))
    {
        if (effect->isDeviceIr)
            return true; // no module file to make available
        // The name came from outside; it must not lead out of the data folder.
        addError ("Unusable effect file name: " + effect->fileName);
        return false;
    }

    const auto localPath = GetVdlFilePath (baseName, effect->version);
    const juce::File localFile (juce::String::fromUTF8 (localPath.c_str()));
    // The lock belongs to the path. Of two loads of the same file the second waits, then finds the
    // file on disk and downloads nothing.
    const auto fileLock = fileLocks.lockFor (localPath);
    std::lock_guard<std::mutex> guard (*fileLock);
    try
    {
        if (localFile.existsAsFile())
        {
            effect->localPath = localPath;
        }
        else if (! effect->isDeviceIr)
        {
            const auto written = DownloadAndUnzip (options.addresses.vdlBaseUrl + baseName + ".zip", localPath);
            // If the archive holds several files, the last one written is taken as the module.
            if (! written.isEmpty())
                effect->localPath = written[written.size() - 1].toStdString();
            else
                debugLog ("WARNING: no files found in: %s\n", (options.addresses.vdlBaseUrl + baseName + ".zip").c_str());
        }
        if (! effect->isDeviceIr)
            parseVdlFile (effect);
        return true;
    }
    catch (...)
    {
        // A copy that cannot be read goes, so that the next load fetches it again.
        localFile.deleteFile();
        return false;
    }
}

bool ServerConnection::loadEffect (VdlEffect& effect)
{
    const bool loaded = FetchVdlFile (&effect);
    // The icon is fetched even when the module failed, and the result speaks only for the module.
    // The shift leaves the id's top byte, so 1B000012 qualifies whatever its generation bits are.
    if (highestSetBit (effect.capabilities.generationBits) > 1 || (effect.id >> 24) == 0x1B)
        FetchColorIcon (&effect);
    return loaded;
}

void ServerConnection::installEffectLoader()
{
    EffectRegistry::instance().setLoader ([this] (VdlEffect& effect) { return loadEffect (effect); });
    setVicFileFetcher ([this] (VdlEffect& effect, const std::string& baseUrl, const std::string& urlFolder) {
        FetchVicFile (&effect, baseUrl, urlFolder);
    });
    effectLoaderInstalled = true;
}

void ServerConnection::removeEffectLoader()
{
    // The exchange lets one call do the removal; a repeated call, or one without an installed
    // loader, returns at once.
    if (! effectLoaderInstalled.exchange (false))
        return;
    // The hooks go first so that no new load picks them up; the wait then covers the loads already
    // running, which still use this object.
    EffectRegistry::instance().setLoader ({});
    setVicFileFetcher ({});
    EffectRegistry::instance().waitForLoaders();
}
