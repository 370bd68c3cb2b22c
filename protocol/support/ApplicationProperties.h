#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <string>

// The process's settings object. It exists before main runs; nothing reads a setting before
// configureApplicationProperties has run or after closeApplicationProperties.
juce::ApplicationProperties& getApplicationProperties();

// Start-up: stores the storage options (the settings file "<name>.settings" in the user's config
// folder), stores "en" for a missing "language" setting and, for "ja", installs the localisation
// file when it exists (otherwise no translation). Returns the language. Never fails.
std::string configureApplicationProperties (const juce::String& applicationName);

// Shutdown: saves pending changes and closes the settings file.
void closeApplicationProperties();
