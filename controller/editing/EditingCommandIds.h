#pragma once

#include <cstdint>

// The ids of the command table's entries the editing operations run besides the patch commands.
namespace EditingCommandIds
{
constexpr int64_t paramFsw = 0x6403E;
constexpr int64_t paramFsw2 = 0x26403E;
constexpr int64_t patchSelect = 0x28;
constexpr int64_t enterAsync = 0x52;
constexpr int64_t exitAsync = 0x53;
constexpr int64_t disableAudio = 0x56;
constexpr int64_t enableAudio = 0x57;
} // namespace EditingCommandIds
