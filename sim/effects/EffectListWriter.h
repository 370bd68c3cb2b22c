#pragma once

#include <cstdint>
#include <string>
#include <vector>

// An effect-list file ("FLST_SEQ.VT2") in the device's own layout, independently of the
// program's reader: a section per run of records of one category (22 zero bytes, ">>>", the
// category, padding), each closed by "<<<".
namespace EffectListWriter
{
struct Record
{
    std::string fileName; // empty: an empty record, written without its id
    std::string version;
    uint32_t id = 0;
    bool favorite = false;
    bool installed = true;
};

std::vector<uint8_t> write (const std::vector<Record>& records);
} // namespace EffectListWriter
