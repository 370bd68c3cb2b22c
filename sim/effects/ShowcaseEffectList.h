#pragma once

#include <cstdint>
#include <vector>

// The effect-list file ("FLST_SEQ.VT2") of the showcase device: part of its model's thirty
// modules, favourites, a removed one, an empty record, one older than the server's, and the
// categories the effect page leaves out. Written in the device's own layout.
namespace ShowcaseEffectList
{
std::vector<uint8_t> make();
} // namespace ShowcaseEffectList
