#pragma once

#include "protocol/support/ApplicationProperties.h"
#include "protocol/support/Constants.h"

namespace strumwell::test
{
// Sets the "language" setting for one test and puts the old value back.
struct LanguageScope
{
    explicit LanguageScope (const juce::String& language)
        : old (getApplicationProperties().getUserSettings()->getValue (SettingsKeys::language, "en"))
    {
        getApplicationProperties().getUserSettings()->setValue (SettingsKeys::language, language);
    }
    ~LanguageScope() { getApplicationProperties().getUserSettings()->setValue (SettingsKeys::language, old); }

    juce::String old;
};
} // namespace strumwell::test
