#pragma once

#include "controller/core/DeviceData.h"
#include "protocol/link/SysExMessage.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Reads the extended-function messages of the device into plain records. Positions count from the
// first byte after F0. A message too short for its header throws std::runtime_error (the
// message's bound error) before anything is read into a record the caller keeps.
class ExtendedReplyReader
{
public:
    struct SongList
    {
        bool flag = false;
        uint16_t first = 0;
        uint16_t last = 0;
        uint8_t nameLength = 0;
        std::vector<DeviceData::Song> songs; // first to last, as far as the message holds whole names
        std::string error;                   // why the names broke off; empty when all were there
    };

    struct IrEntry
    {
        unsigned slot = 0;
        int32_t usageWord = 0;
        std::string name;
    };

    struct IrList
    {
        bool flag = false;
        unsigned slotCount = 0;
        int32_t factoryCount = 0;
        std::vector<uint32_t> maskWords;
        std::vector<IrEntry> entries; // slots whose names the message holds, in slot order
    };

    struct Preselect
    {
        uint16_t bank = 0;
        uint16_t row = 0;
        uint16_t column = 0;
    };

    struct RhythmLooper
    {
        std::array<uint8_t, 5> bytes {};
        int32_t valueA = 0;
        uint16_t valueB = 0;
        int32_t valueC = 0;
    };

    struct FileOpen
    {
        uint32_t value = 0;
        std::string name;
    };

    static constexpr uint32_t fieldsStart = 5;
    static constexpr uint32_t irNameLength = 9;
    static constexpr int irInfoWords = 7;
    static constexpr int advancedIrWords = 16;

    static SongList readSongList (const SysExMessage& reply);
    static IrList readIrList (const SysExMessage& reply, int maskWordCount);
    static Preselect readPreselect (const SysExMessage& message);
    static RhythmLooper readRhythmLooper (const SysExMessage& message);
    static FileOpen readFileOpen (const SysExMessage& message);

    // Whether slot `slot` is in use by the mask words; a slot past the words is not.
    static bool isSlotUsed (const std::vector<uint32_t>& maskWords, unsigned slot);
};
