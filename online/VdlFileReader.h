#pragma once

#include "protocol/effects/VdlEffect.h"

#include <juce_core/juce_core.h>

// Reads an effect-module file (".vd2") held in memory into its record: the fixed header (capability
// record, id, name, version text, colour), the BMP picture, the parameter descriptions, the
// description text and the information chunk. Every read stays inside the data; a module that is
// short or whose picture runs past its end is refused. Needs no network and no files.
class VdlFileReader
{
public:
    // english chooses the "PRME" and "TXE1" chunks, else "PRMJ" and "TXJ1". Throws
    // std::runtime_error with the failure's text; what was stored before a failure stays stored.
    static void parse (const juce::MemoryBlock& data, VdlEffect& effect, bool english);

    static constexpr size_t pictureOffset = 136; // the header's size; the BMP follows it
};
