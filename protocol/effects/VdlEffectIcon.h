#pragma once

#include "protocol/effects/PublishedPath.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <memory>
#include <string>

class VdlEffect;

// The picture and file data of an effect module, held inside its VdlEffect.
struct VdlEffectIcon
{
    std::shared_ptr<uint8_t[]> bmpData; // the module's monochrome BMP; null when none
    uint64_t bmpSize = 0;
    std::string extension;              // colour-icon kind of the effect's model
    // The companion files, set by their fetches while the lists and pages read them.
    PublishedPath svgPath;              // downloaded colour icon, empty when none
    PublishedPath vicPath;              // the effect's device IR file, empty when none
    std::string urlFolder;
    std::string baseUrl;
    std::shared_ptr<juce::Image> image; // built once, kept

    // The effect's picture: the colour icon drawn as it is when the device's effect generation
    // is above 1, else the module's BMP as white strokes on transparency, scaled by 8/3. Empty
    // when there is none, and (without keeping anything) while the record is still loading, since
    // the loader thread writes the fields it is made from. Call it on the message thread.
    std::shared_ptr<juce::Image> getImage();

    // The record this icon belongs to (set by VdlEffect); null for a free-standing icon.
    const VdlEffect* owner = nullptr;
};
