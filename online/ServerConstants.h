#pragma once

#include "online/ServerAddresses.h"

#include <cstddef>
#include <string>

// The server's addresses as the build (or the environment) sets them, and the list names.
// Inline, so they are ready before any static initialiser of a unit that includes this header.
inline const std::string reachabilityUrl = ServerAddresses::fromSettings().reachabilityUrl;
inline const std::string archiveBaseUrl = ServerAddresses::fromSettings().archiveBaseUrl;
inline const std::string colorIconBaseUrl = ServerAddresses::fromSettings().colorIconBaseUrl;
inline const std::string firmwareBaseUrl = ServerAddresses::fromSettings().firmwareBaseUrl;
inline const std::string vdlBaseUrl = ServerAddresses::fromSettings().vdlBaseUrl;
inline const std::string emulationBaseUrl = ServerAddresses::fromSettings().emulationBaseUrl;

inline const std::string cacheFolderName = "cache/";
inline const std::string emulationListName = "EmulatableModel7_1.lst";
inline const std::string vdlListName = "AllVDL7_2.lst";
inline const std::string newsListNameEnglish = "news/SW3Newsnav_e.txt";
inline const std::string newsListNameJapanese = "news/SW3Newsnav_j.txt";
inline const std::string appVersionListName = "AppVersion.lst";
inline const std::string appFamilyName = "Quenlark";
inline const std::string midiPortNameListName = "StrumwellMIDIPortName7.json";
inline const std::string modelVersionListName = "ModelVersion7_2.lst";

// What the parsers log for a list without its array.
inline const char* const appVersionWarning = "WARNING: Unable to parse app version JSON!";
inline const char* const modelVersionWarning = "WARNING: Unable to parse model version JSON!";
inline const char* const midiPortNamesWarning = "WARNING: Unable to parse MIDI ports JSON!";

// The largest local files read whole: an effect module (a few KB to a few hundred) and a list
// given by a file:// address. Far above real ones; a file beyond is refused.
inline constexpr size_t moduleFileLimit = size_t (16) << 20;
inline constexpr size_t listFileLimit = size_t (64) << 20;
