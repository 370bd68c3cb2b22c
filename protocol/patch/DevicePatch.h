#pragma once

#include "protocol/effects/CapabilityInfo.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class VdlEffect;

// One effect unit of a patch; a two-slot effect is one unit.
struct PatchUnitEntry
{
    bool active = false;
    bool secondSlotActive = false; // set from the device's reports, never by the block reader
    bool spansNextSlot = false;
    int32_t effectId = 0;
    std::vector<int> params; // the 19 values of the unit's effect-table record
};

// One patch as the controller and the pages hold it: the decoded fields and the raw block they
// came from, which is what goes back to the device or into a file. Copies share the raw block.
class DevicePatch
{
public:
    static constexpr int numPatchWords = 26;

    // Writes name and comment into the raw block (the comment in the current language's chunk).
    // Does nothing without a raw block or on one shorter than its fixed header.
    void writeNameAndComment();

    // Queries that read the connected device's state through PatchQueryContext.
    std::vector<VdlEffect*> getEffects() const;      // one entry per unit, in slot order
    std::vector<VdlEffect*> getModelEffects() const; // per slot id, from the current model's list
    bool isContinuationSlot (unsigned slot) const;
    int getSlotSpan (unsigned index) const;
    bool isSlotEmpty (unsigned slot) const;
    bool isUnitBitSet (unsigned slot, uint32_t mask) const;
    bool isUnitMarked (unsigned slot) const;
    int findFirstMarkedUnit() const;
    bool isThirdParamFlagged (unsigned unit, int paramIndex) const;
    bool meetsDeviceRequirements() const;
    bool isCategory11UnitAllowed (unsigned slot) const;
    bool hasCategory26Conflict (unsigned slot, uint32_t newEffectId) const;

    int32_t number = 0;
    bool needsWrite = false;
    uint32_t slotCount = 0;
    std::string name;
    std::string comment; // UTF-8
    std::vector<uint32_t> missingEffectIds;
    std::vector<uint32_t> slotEffectIds; // 0 empty, 1 second slot of the effect before
    std::vector<PatchUnitEntry> unitParams;
    std::array<uint32_t, numPatchWords> patchWords {};
    CapabilityInfo capabilities;
    bool incompatible = false;
    std::shared_ptr<juce::MemoryBlock> rawBlock;
};
