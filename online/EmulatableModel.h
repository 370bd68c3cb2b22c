#pragma once

#include <atomic>
#include <cstdint>
#include <string>

// One model that the emulating device can become, from the server's emulatable-model list.
// Records are made once and never move or change, except `available`: pointers to them stay
// valid for the life of the server connection, across every rebuild of the list.
struct EmulatableModel
{
    uint32_t modelId = 0;
    std::string modelName;    // the model's effect-module record has this name
    std::string jpegImage;    // address of the model's picture
    std::string identityInfo; // address of the model's identity file
    std::string allPatch;     // address of the zip archive with the model's patch set
    std::string binFile;      // the unpacked patch file's name in the cache
    // False once one of the model's downloads failed, or its patch archive held nothing.
    std::atomic<bool> available { true };

    // The last path part of the patch archive's address with its extension replaced by "bin"
    // (added when it has none).
    static std::string binFileFor (const std::string& allPatchAddress);

    bool sameEntry (const EmulatableModel& other) const
    {
        return modelId == other.modelId && modelName == other.modelName && jpegImage == other.jpegImage
               && identityInfo == other.identityInfo && allPatch == other.allPatch;
    }
};
