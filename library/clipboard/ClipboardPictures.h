#pragma once

#include <juce_graphics/juce_graphics.h>

// The Clipboard's pictures, drawn once in code.
namespace ClipboardPictures
{
// The mark of an effect the device lacks: a struck-through circle, 87 x 91, drawn as a mask.
const juce::Image& missingEffect();
} // namespace ClipboardPictures
