#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Writes a file through a temporary sibling renamed over it, so a failed write leaves the old
// file as it was. False when any step failed (the temporary file is then removed).
bool replaceFileAtomically (const juce::File& target, const std::function<bool (juce::OutputStream&)>& writer,
                            int bufferSize = 16384);
