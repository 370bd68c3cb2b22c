#pragma once

#include <cstdint>
#include <vector>

// Patch blocks for the simulated device's memory: space-padded names and units of one-slot and
// two-slot effects of the emulated model's effect list, so that lists and dialogs show real
// content. Written with the device's own layout, independently of the program's parser.
namespace DemoPatchBlocks
{
std::vector<std::vector<uint8_t>> make (uint16_t count);
std::vector<uint8_t> block (const char* name, const std::vector<uint32_t>& slotIds);
} // namespace DemoPatchBlocks
