#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>

// The settings file's own reader and writer, so that JUCE never writes it: a save goes through
// the checked writer (a failure is returned and the old file stays), and a file that exists but
// does not read is set aside under a name of its own instead of being overwritten.
class SettingsFile
{
public:
    // Far above any real settings file (a few KB).
    static constexpr size_t sizeLimit = size_t (4) << 20;

    // The values of a settings file's bytes, as JUCE's properties file reads its XML form.
    // False when the bytes are not such a file (values then hold what was read before).
    static bool parse (const void* data, size_t size, juce::StringPairArray& values);
    // The XML text of the values, in the form that JUCE's properties file writes.
    static juce::String toXml (const juce::StringPairArray& values);

    // Leaves a readable (or missing) file alone. A file that is not a regular file, is too large
    // or does not parse is renamed to "<name>.damaged-<yyyymmdd-hhmmss>" beside it, so that it
    // is never overwritten; keptAs names where it now is (the old name when it could not be
    // moved). True when a damaged file was found.
    static bool setAsideIfDamaged (const juce::File& file, juce::File& keptAs);

    // Writes the properties' values to their file through the checked writer. On success the
    // properties no longer need saving.
    static juce::Result save (juce::PropertiesFile& properties);
};
