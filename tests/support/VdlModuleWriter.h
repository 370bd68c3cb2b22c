#pragma once

#include "protocol/effects/CapabilityInfo.h"
#include "protocol/effects/VdlEffect.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace strumwell::test
{
// What one effect-module file holds, for writing it.
struct VdlModuleDefinition
{
    // The texts of one language: "TXE1"/"PRME" for English, "TXJ1"/"PRMJ" for Japanese.
    struct Language
    {
        std::string description;            // UTF-8; written as Shift-JIS plus a zero byte
        std::vector<VdlParamInfo> params;
        std::optional<std::string> rawJson; // written in place of the parameter list when set
        bool withText = true;
        bool withParams = true;
    };

    uint32_t id = 0; // top byte: category
    std::string name;         // at most 11 bytes are written
    std::string categoryText; // at offset 111, where the reader takes versionText; at most 11 bytes
    std::array<uint8_t, 3> colour {};
    CapabilityInfo capabilities;
    juce::MemoryBlock picture; // the BMP
    std::optional<Language> english;
    std::optional<Language> japanese;
    bool withInfo = true;
    uint32_t infoFlags = 0;
    float dspLoad = 0.0f;
};

// Writes effect-module files (".vd2"): the fixed header, the picture, the text chunks, "INFO"
// and the parameter chunks, in that order. Tests and the fixture builder share it.
class VdlModuleWriter
{
public:
    static juce::MemoryBlock write (const VdlModuleDefinition& definition);

    // The parameter chunk's JSON text for a list, UTF-8 kept as it is.
    static std::string parametersJson (const std::vector<VdlParamInfo>& params);

    // A 1-bit BMP (table black, white; rows bottom first, padded to 4 bytes): black where ink is true.
    static juce::MemoryBlock oneBitPicture (int width, int height, const std::function<bool (int x, int y)>& ink);
    // A picture drawn by code: "ring", "cross", "stripes", "checker" or "frame" (anything else: a dot).
    static juce::MemoryBlock drawnPicture (const std::string& shape, int width, int height);

    // A definition from its JSON form (the fixture definitions): "id" (hex text), "name",
    // "category" (the text at offset 111; "version" is the server list's and not written),
    // "colour" [r,g,b], "generation" (a generation number), "featureMask", "level", "picture"
    // {"shape","width","height"}, "english"/"japanese" {"description","params"
    // [{"name","explanation","blackback","pedal"}]}, "infoFlags", "dspLoad".
    static VdlModuleDefinition fromJson (const juce::var& json);
};
} // namespace strumwell::test
