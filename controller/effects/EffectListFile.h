#pragma once

#include "controller/effects/DeviceEffectListEntry.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <string>

// A read-only view of the device's effect-list file: category sections (22 zero bytes, ">>>\0",
// the category as a 32-bit value, zero bytes, 26-byte records, "<<<\0"). Offsets are into the
// file; a view is valid while the block it was made from is not changed.
class EffectListFile
{
public:
    static constexpr const char* deviceName = "FLST_SEQ.VT2";
    static constexpr uint8_t endByte = '<';
    static constexpr size_t sectionHeaderZeros = 22;
    static constexpr size_t sectionPadding = 20; // after the 16-bit category the controller writes

    // What an Add or an Upgrade does at the place found for it.
    struct AddPlan
    {
        enum class Kind
        {
            present, // the effect is there already: nothing to do
            restore, // its removed record is marked installed again
            replace, // the record at offset gives way to the effect's
            insert   // the effect's record goes in at offset
        };
        Kind kind = Kind::present;
        size_t offset = 0;
    };

    explicit EffectListFile (const juce::MemoryBlock& file);

    const uint8_t* data() const { return bytes; }
    size_t size() const { return length; }

    // The next section marker at or after `from`; -1 when there is none.
    int64_t findSectionMarker (size_t from) const;
    // Where the section's records start: after the marker, the category and the zero bytes.
    int64_t firstRecordOffset (size_t marker) const;
    uint32_t categoryAt (size_t marker) const;
    // Just after the file's last end marker; -1 when it has none.
    int64_t afterLastEndMarker() const;
    DeviceEffectListEntry recordAt (size_t offset) const;

    // The record an effect's write starts from. A new install takes the first record of the
    // first non-empty section of its category; anything else the first record with its id (in
    // the sections of its category when onlyCategory). -1 when there is no such place.
    int64_t findPlace (uint32_t id, bool onlyCategory, bool newInstall) const;
    AddPlan planAdd (size_t place, uint32_t id, bool upgrade, bool newInstall) const;

    // A section for the effect's category holding only a placeholder record, as appended to a
    // file that has none.
    static juce::MemoryBlock newSection (uint32_t id);
    static DeviceEffectListEntry makeRecord (const std::string& fileName, const std::string& versionText,
                                             bool favorite, uint32_t id);

private:
    bool fits (int64_t offset) const { return offset >= 0 && (size_t) offset + DeviceEffectListEntry::size <= length; }
    bool isRecord (int64_t offset) const { return fits (offset) && bytes[offset] != endByte; }

    const uint8_t* bytes;
    size_t length;
};
