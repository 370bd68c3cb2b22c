#include "online/ServerConnection.h"

#include "online/VdlFileReader.h"

#include <stdexcept>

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
    std::unique_ptr<juce::FileInputStream> in (file.createInputStream());
    if (in == nullptr)
    {
        const auto text = "parseVdlFile: Unable to create input stream for file " + file.getFullPathName().toStdString();
        addError (text);
        throw std::runtime_error (text);
    }
    juce::MemoryBlock data;
    if (in->readIntoMemoryBlock (data) == 0)
    {
        const auto text = "VDL file: " + effect->localPath + " - zero length!";
        addError (text);
        throw std::runtime_error (text);
    }
    ParseVdlData (data, effect, false);
}
