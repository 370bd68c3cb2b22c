#pragma once

#include <cstdint>
#include <vector>

// The effect-list file ("FLST_SEQ.VT2") a demonstration device holds: one section per category
// with the modules its demonstration patches use. Written in the device's own layout,
// independently of the program's reader.
namespace DemoEffectList
{
std::vector<uint8_t> make();
} // namespace DemoEffectList
