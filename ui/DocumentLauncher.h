#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Opens a document (a local file path or an address) with the system's default application.
// JUCE's (xdg-open) by default; tests install their own.
namespace DocumentLauncher
{
using Launcher = std::function<void (const juce::String& target)>;

void open (const juce::String& target);
// Installs a launcher (none: the default again); returns the previous one.
Launcher install (Launcher launcher);
} // namespace DocumentLauncher
