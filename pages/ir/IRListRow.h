#pragma once

#include <cstdint>
#include <string>

// One device IR slot as the list shows it.
struct IRListRow
{
    std::string name;      // empty for an empty slot
    bool inUse = false;    // patches use the IR
    uint32_t effectId = 0; // the slot's entry in the device's effect list
};
