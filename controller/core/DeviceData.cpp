/*
 * Fills the fixed name tables and answers lookups by number. A number outside its list gives an
 * empty name or false. The IR list is rebuilt on the MIDI thread and isIrSlotUsed takes no lock,
 * so callers on other threads must hold the data lock.
 */
#include "controller/core/DeviceData.h"

#include "protocol/support/TunerNeedle.h"

DeviceData::DeviceData()
{
    tuner.guitarTypeNames = { "Chromatic", "Guitar", "Open A", "Open D", "Open E", "Open G", "DADGAD" };
    tuner.bassTypeNames = { "Chromatic", "Bass" };
    // The position is the pattern number, from 0 "GUIDE" to 67 "Metro". Leaving a name out still
    // compiles, but shifts the later ones and leaves the last entry empty.
    rhythmPatternNames = { "GUIDE",    "8Beats1",  "8Beats2",   "8Beats3",   "16Beats1",  "16Beats2", "16Beats3",
                           "Rock1",    "Rock2",    "Rock3",     "ROCKABLY",  "R'n'R",     "HardRock", "HeavyMtl",
                           "MtlCore",  "Punk",     "FastPunk",  "Emo",       "TomTomBt",  "Funk1",    "Funk2",
                           "FunkRock", "JazzFunk", "R&B1",      "R&B2",      "70's Soul", "90's Soul", "60's Soul",
                           "HipHop",   "Disco",    "Pop",       "PopRock",   "IndiePop",  "EuroPop",  "NewWave",
                           "OneDrop",  "Steppers", "Rockers",   "Ska",       "2nd Line",  "Country",  "Shuffle1",
                           "Shuffle2", "Blues1",   "Blues2",    "Jazz1",     "Jazz2",     "Fusion",   "Swing1",
                           "Swing2",   "Bossa1",   "Bossa2",    "Samba1",    "Samba2",    "Breaks1",  "Breaks2",
                           "Breaks3",  "12/8 Grv", "Waltz",     "JzWaltz1",  "JzWaltz2",  "CtWaltz1", "CtWaltz2",
                           "5/4 Grv",  "Metro3",   "Metro4",    "Metro5",    "Metro" };
}

std::string DeviceData::tunerTypeName (bool bassDevice) const
{
    const auto& names = bassDevice ? tuner.bassTypeNames : tuner.guitarTypeNames;
    // The type byte comes from the device: it may name no entry.
    return tuner.type < names.size() ? names[tuner.type] : std::string();
}

std::string DeviceData::rhythmPatternName (unsigned number) const
{
    return number < rhythmPatternNames.size() ? rhythmPatternNames[number] : std::string();
}

bool DeviceData::isIrSlotUsed (unsigned slot) const
{
    if (slot >= irSlots.size())
        return false;
    // Slot 37 tests bit 5 of the word in entry 37, which covers slots 32 to 63. The cast keeps the
    // shift unsigned when bit 31 is set.
    return (((uint32_t) irSlots[slot].usageWord >> (slot % 32)) & 1u) != 0;
}

float tunerNeedleOffset (const DeviceData& settings)
{
    return tunerNeedleOffset (settings.tuner.highByte.load(), settings.tuner.flag);
}
