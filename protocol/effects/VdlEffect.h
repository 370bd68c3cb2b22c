#pragma once

#include "protocol/effects/CapabilityInfo.h"
#include "protocol/effects/VdlEffectIcon.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One parameter description of an effect module.
struct VdlParamInfo
{
    std::string name;
    std::string explanation;
    bool blackback = false;
    bool pedal = false;
};

// One effect module. Records live in the effect registry and are never copied or moved, so
// pointers to them stay valid for the life of the process.
class VdlEffect
{
public:
    enum LoadState
    {
        loadNew = 0,
        loadQueued = 1,
        loading = 2,
        loaded = 3,
        loadFailed = 4
    };

    VdlEffect() { icon.owner = this; }
    VdlEffect (const VdlEffect&) = delete;
    VdlEffect& operator= (const VdlEffect&) = delete;

    // `name`, else the base name of `fileName`; trimmed of ASCII white space when asked.
    std::string getDisplayName (bool trim) const;
    // The base name of otherName when it is not empty, else of `fileName`.
    std::string getFileBaseName (const std::string& otherName) const;

    // Queues a new record (state 0 to 1, once even when several threads ask) and starts the
    // registry's loader for it on a tracked thread. When the thread cannot be started the record
    // is marked failed and std::system_error is thrown.
    void startLoading();
    bool isLoadFinished() const;

    std::string fileName;
    std::string localPath;
    std::string name;
    std::string versionText; // the module file's text at offset 111: the category name shown to the user
    uint32_t listedId = 0;
    uint32_t id = 0; // top byte: category
    uint64_t version = 0;
    std::string serverVersionText;
    // The version text of the device's list record for this module, as the device last told
    // it; kept apart from versionText, which is the module file's category text.
    std::string deviceVersionText;
    std::array<uint8_t, 16> deviceRecord {};
    uint8_t deviceByte = 0;
    std::array<uint8_t, 3> colour {}; // red, green, blue
    VdlEffectIcon icon;
    std::string description;
    uint32_t infoFlags = 0;
    float dspLoad = 0.0f;
    int32_t usageCount = 0;
    int availability = 2; // 0 on the device, 1 removed, 2 never seen, 3 not supported
    bool favorite = false;
    CapabilityInfo capabilities;
    bool isDeviceIr = false;
    std::vector<std::array<uint8_t, 16>> deviceParams;
    std::vector<VdlParamInfo> params;
    std::atomic<int> loadState { loadNew };
};

// The text before the last "." (the whole text when it has none).
std::string effectBaseName (const std::string& fileName);
// The base name followed by ".VD2", as the device names module files.
std::string makeEffectFileName (const std::string& name);
// The version text a device list record gets for the effect: the server's, else the one the
// device's own record gave.
std::string effectListVersionText (const VdlEffect& effect);
// Removes leading and trailing space, tab, LF, VT, FF and CR in place; no other byte is trimmed.
void trimWhitespace (std::string& text);
