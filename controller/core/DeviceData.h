#pragma once

#include "protocol/effects/CapabilityInfo.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// The device-wide settings, capability records, tuner values, song and IR lists, and the fixed
// name tables. Setting fields are named by the global setting type the device reports them under.
// The song and IR lists are rebuilt on the MIDI thread under the controller's data lock.
class DeviceData
{
public:
    static constexpr size_t numRhythmPatterns = 68;

    struct TunerRecord
    {
        uint8_t calibration = 0; // 12: 0..10 = 435..445 Hz
        std::vector<std::string> guitarTypeNames;
        std::vector<std::string> bassTypeNames;
        uint8_t type = 0;        // 13
        uint8_t flat = 0;        // 14
        uint8_t outputSound = 0; // 16
        bool flag = false;       // the device sends fine values for the colour tuner
        std::atomic<uint8_t> highByte { 0 };
        std::atomic<uint8_t> lowByte { 0 };
    };

    struct Song
    {
        uint16_t number = 0;
        std::string name;
    };

    struct IrSlot
    {
        int32_t usageWord = 0; // the in-use mask of this entry's group of 32 slots
        std::string name;
    };

    DeviceData();

    // The tuner type's name for a guitar or bass device; empty past the list.
    std::string tunerTypeName (bool bassDevice) const;
    std::string rhythmPatternName (unsigned number) const;
    // Whether IR slot `slot` is in use: bit (slot mod 32) of that slot's entry's usage word.
    bool isIrSlotUsed (unsigned slot) const;

    uint16_t tempo = 0;          // 2
    bool settingA = false;       // 10
    bool settingB = false;       // 11
    bool autoSave = false;       // 15
    TunerRecord tuner;
    uint8_t monitorBalance = 0;  // 17
    uint8_t recordingGain = 0;   // 18
    bool loopback = false;       // 19
    bool readingEffectList = false;
    CapabilityInfo effectSupport;
    CapabilityInfo patchSupport;
    std::array<uint8_t, 6> settings20to25 {};
    bool setting30 = false, setting31 = false;
    uint8_t setting40 = 0, setting41 = 0, setting50 = 0;
    bool setting51 = false, setting52 = false, setting53 = false;
    uint8_t setting54 = 0;
    bool setting55 = false, setting56 = false;
    uint8_t setting70 = 0;
    std::array<std::string, numRhythmPatterns> rhythmPatternNames;
    uint8_t setting90 = 0, setting91 = 0;
    bool setting92 = false;
    std::array<uint8_t, 5> rhythmLooperBytes {};
    uint8_t setting93 = 0;
    int32_t setting94 = 0;
    uint8_t setting95 = 0;
    bool setting96 = false;
    int32_t setting97 = 0;
    int32_t rhythmLooperValueA = 0;
    uint16_t rhythmLooperValueB = 0;
    int32_t rhythmLooperValueC = 0;
    bool songListFlag = false;
    uint8_t songNameLength = 0;
    std::vector<Song> songs;
    bool irInfoFlag = false;
    int32_t factoryIrCount = 0;
    std::vector<IrSlot> irSlots;
};

// The colour tuner's needle position from the record's last tuner value and tuner flag.
float tunerNeedleOffset (const DeviceData& settings);
