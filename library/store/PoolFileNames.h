#pragma once

#include <juce_core/juce_core.h>

// Names from outside (patch, group and file names) made safe to use inside one folder.
namespace PoolFileNames
{
// One legal file-name component: no separators, never empty, "." or ".." (those become fallback).
juce::String legalComponent (const juce::String& name, const juce::String& fallback);
// True when the text names a file directly inside a folder: not empty, no separator, not "." or "..".
bool isPlainName (const juce::String& name);
// The folder's child of that name, or none when the name is not plain.
juce::File childIfPlain (const juce::File& folder, const juce::String& name);
} // namespace PoolFileNames
