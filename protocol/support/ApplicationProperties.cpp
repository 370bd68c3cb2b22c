#include "protocol/support/ApplicationProperties.h"

#include "protocol/support/AppUtils.h"
#include "protocol/support/Constants.h"

namespace
{
const char* const missingLanguage = "<nonexist>";

// Made during static initialisation, as the settings' users expect it to exist before main.
[[maybe_unused]] juce::ApplicationProperties& createdAtStart = getApplicationProperties();
} // namespace

juce::ApplicationProperties& getApplicationProperties()
{
    static juce::ApplicationProperties properties;
    return properties;
}

std::string configureApplicationProperties (const juce::String& applicationName)
{
    juce::PropertiesFile::Options options;
    options.applicationName = applicationName;
    options.filenameSuffix = "settings";
    options.osxLibrarySubFolder = "Application Support";
    // JUCE's Linux default is a dot-folder in the home folder; settings belong under ~/.config.
    options.folderName = ".config/" + applicationName;

    auto& properties = getApplicationProperties();
    properties.setStorageParameters (options);

    auto* settings = properties.getUserSettings();
    auto language = settings->getValue (SettingsKeys::language, missingLanguage).toStdString();
    if (language == missingLanguage)
    {
        language = AppUtils::GetLanguage();
        settings->setValue (SettingsKeys::language, juce::String (language));
        settings->saveIfNeeded();
    }

    const juce::File localisation (juce::String::fromUTF8 (AppUtils::GetLocalisationFile().c_str()));
    if (language == "ja" && localisation.existsAsFile())
        juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (localisation, false));
    else
        juce::LocalisedStrings::setCurrentMappings (nullptr);

    return language;
}

void closeApplicationProperties()
{
    getApplicationProperties().saveIfNeeded();
    getApplicationProperties().closeFiles();
}
