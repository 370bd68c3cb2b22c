/*
 * Fetches an effect's two companion files, the colour icon and the device IR file, into the app
 * data folder and records the local path in the effect. Both fetches check the name parts, take
 * the lock of the local file, use a file already on disk, and otherwise download and unpack an
 * archive. Failures end as false with a cleared path instead of an exception.
 */
#include "online/ServerConnection.h"

#include "online/ServerListFields.h"

namespace
{
constexpr uint32_t deviceIrCategory = 0x1B;

// All device IR entries share one colour icon and one IR file.
std::string companionBaseName (const VdlEffect& effect)
{
    // The top byte of the id selects the category: 0x1B000005 >> 24 is 0x1B, which gives "IR".
    return (effect.id >> 24) == deviceIrCategory ? std::string ("IR") : effect.getFileBaseName ({});
}

void setPath (PublishedPath& field, const juce::StringArray& written)
{
    // With nothing written, the field keeps its earlier value.
    if (! written.isEmpty())
        field = written[written.size() - 1].toStdString();
}
} // namespace

bool ServerConnection::FetchColorIcon (VdlEffect* effect)
{
    if (effect == nullptr)
        return false;
    const auto baseName = companionBaseName (*effect);
    if (! isSafePathPart (baseName))
    {
        addError ("Unusable colour icon name: " + baseName);
        effect->icon.svgPath.clear();
        return false;
    }

    const auto localPath = GetDataFolder ((int) Cache::ContentType::AppData) + "SVG/" + baseName + ".svg";
    const juce::File localFile (juce::String::fromUTF8 (localPath.c_str()));
    // Another fetch of the same file may have written it while this one waited.
    const auto fileLock = fileLocks.lockFor (localPath);
    // Declared after fileLock, so the mutex is released before fileLock goes out of scope.
    std::lock_guard<std::mutex> guard (*fileLock);
    if (localFile.existsAsFile())
    {
        effect->icon.svgPath = localPath;
        return true;
    }
    try
    {
        // No separator is added here, so the base URL must bring its own. localPath names a file,
        // so an archive of several entries throws.
        setPath (effect->icon.svgPath, DownloadAndUnzip (options.addresses.colorIconBaseUrl + baseName + ".zip", localPath));
        return true;
    }
    catch (...)
    {
        localFile.deleteFile();
        effect->icon.svgPath.clear();
        return false;
    }
}

bool ServerConnection::FetchVicFile (VdlEffect* effect)
{
    if (effect == nullptr)
        return false;
    return FetchVicFile (effect, effect->icon.baseUrl, effect->icon.urlFolder);
}

// The folder only separates local copies, as device IR effects all share the name "IR"; the
// request uses baseUrl alone.
bool ServerConnection::FetchVicFile (VdlEffect* effect, const std::string& baseUrl, const std::string& folder)
{
    if (effect == nullptr)
        return false;
    const auto baseName = companionBaseName (*effect);
    if (! isSafePathPart (baseName) || ! isSafePathPart (folder))
    {
        addError ("Unusable VIC file name: " + folder + "/" + baseName);
        effect->icon.vicPath.clear();
        return false;
    }

    const auto localPath = GetDataFolder ((int) Cache::ContentType::AppData) + "VIC/" + folder + "/" + baseName + ".VIC";
    const juce::File localFile (juce::String::fromUTF8 (localPath.c_str()));
    const auto fileLock = fileLocks.lockFor (localPath);
    std::lock_guard<std::mutex> guard (*fileLock);
    try
    {
        if (localFile.existsAsFile())
        {
            // The throw lands in the catch below, which deletes the empty file, so the next call
            // downloads it again.
            if (localFile.getSize() == 0)
            {
                addError ("VIC file size error");
                throw std::runtime_error ("VIC file size error");
            }
            effect->icon.vicPath = localPath;
            return true;
        }
        setPath (effect->icon.vicPath, DownloadAndUnzip (baseUrl + "/" + baseName + ".zip", localPath));
        return true;
    }
    catch (...)
    {
        localFile.deleteFile();
        effect->icon.vicPath.clear();
        return false;
    }
}
