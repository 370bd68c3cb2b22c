#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <string>

// The process's settings object. It exists before main runs; nothing reads a setting before
// configureApplicationProperties has run or after closeApplicationProperties.
juce::ApplicationProperties& getApplicationProperties();

// Start-up: stores the storage options (the settings file "<name>.settings" in the user's config
// folder), stores "en" for a missing "language" setting and, for "ja", installs the localisation
// file when it exists (otherwise no translation). Returns the language. Never fails: a settings
// file that exists but does not read is set aside (see takeSettingsNotice) and defaults are used.
// JUCE never writes the file: changes are saved through the checked writer, soon after they are
// made (on the message thread) and at closeApplicationProperties.
std::string configureApplicationProperties (const juce::String& applicationName);

// Writes the settings now. A failure is returned and passed to the problem reporter; the file
// on disk stays as it was.
juce::Result saveApplicationSettings();

// Who tells the user of a settings file that could not be saved (the shell's message call);
// empty: the debug log only. Called on the thread that saved.
void setSettingsProblemReporter (std::function<void (const juce::String& message)> reporter);

// The translated text telling the user that the settings file was damaged and where it was
// kept; empty when it was not, or when it was taken already (it is given once).
juce::String takeSettingsNotice();

// Shutdown: saves pending changes and closes the settings file.
void closeApplicationProperties();
