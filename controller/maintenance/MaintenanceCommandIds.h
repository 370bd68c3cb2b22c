/*
 * Holds the constants that All Initialize and the emulation change share, either passed to
 * executeUnchecked or set as the id of a request.
 */
#pragma once

#include <cstdint>

// The commands the maintenance operations send, by table id.
namespace MaintenanceCommandIds
{
constexpr int64_t disableAudio = 0x56;
constexpr int64_t enableAudio = 0x57;
constexpr int64_t emulationModel = 0x58;
constexpr int64_t emulationModelSend = 0x583;
constexpr int64_t emulationSubReady = 0x584;
constexpr int64_t resetMachine = 0x59;
constexpr int64_t allInitialize = 0x5A;
constexpr int64_t patchInfo = 0x44;
constexpr int64_t supportVdl = 0x55;
constexpr int64_t supportPatch = 0x48;
constexpr int64_t getSelected = 0x33;
constexpr int64_t fxParamInfo = 0x6404;
constexpr int64_t productInfo = 0x6411;
constexpr int64_t globalData = 0x640A;
constexpr int64_t editPatchDump = 0x6413;
constexpr int64_t irInfo = 0xF0001A;
constexpr int64_t advancedIrInfo = 0xF00042;
constexpr int64_t allInitDone = 0xF00029;

// A device id, not a command. The model lookups compare deviceId with an equal constant of their
// own, so the two have to change together.
constexpr uint32_t emulatingDevice = 0x6E001000;
} // namespace MaintenanceCommandIds
