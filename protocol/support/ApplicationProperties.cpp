#include "protocol/support/ApplicationProperties.h"

#include "protocol/support/AppUtils.h"
#include "protocol/support/Constants.h"
#include "protocol/support/DebugLog.h"
#include "protocol/support/SettingsFile.h"

#include <mutex>
#include <unistd.h>

namespace
{
const char* const missingLanguage = "<nonexist>";

// Made during static initialisation, as the settings' users expect it to exist before main.
[[maybe_unused]] juce::ApplicationProperties& createdAtStart = getApplicationProperties();

std::mutex stateLock;
std::function<void (const juce::String&)> problemReporter;
juce::File damagedKeptAs; // where a damaged settings file went, until the notice is taken
bool damageNoticePending = false;
// A damaged file that could not be set aside is never written over: nothing is saved then.
juce::File unsavableFile;

juce::PropertiesFile* openedSettings = nullptr;

// Saves the settings after their changes, on the message thread (changes come in bursts).
struct AutoSaver final : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster* source) override
    {
        if (source == openedSettings && openedSettings != nullptr && openedSettings->needsToBeSaved())
            saveApplicationSettings();
    }
} autoSaver;

void report (const juce::String& message)
{
    std::function<void (const juce::String&)> reporter;
    {
        std::lock_guard<std::mutex> guard (stateLock);
        reporter = problemReporter;
    }
    debugLog ("Settings: %s\n", message.toRawUTF8());
    if (reporter)
        reporter (message);
}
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
    // Saved by SettingsFile, whose writer checks every write; JUCE's does not.
    options.doNotSave = true;
    options.millisecondsBeforeSaving = -1;

    auto& properties = getApplicationProperties();
    const auto file = options.getDefaultFile();
    if (openedSettings == nullptr)
    {
        juce::File keptAs;
        if (SettingsFile::setAsideIfDamaged (file, keptAs))
        {
            std::lock_guard<std::mutex> guard (stateLock);
            damagedKeptAs = keptAs;
            damageNoticePending = true;
            if (keptAs == file)
            {
                // It could not be moved: this run reads and writes no settings file at all.
                unsavableFile = file;
                options.filenameSuffix = "settings.unread-" + juce::String ((int) getpid());
            }
        }
    }
    properties.setStorageParameters (options);

    auto* settings = properties.getUserSettings();
    if (settings != openedSettings)
    {
        settings->addChangeListener (&autoSaver);
        openedSettings = settings;
    }
    auto language = settings->getValue (SettingsKeys::language, missingLanguage).toStdString();
    if (language == missingLanguage)
    {
        language = AppUtils::GetLanguage();
        settings->setValue (SettingsKeys::language, juce::String (language));
        saveApplicationSettings();
    }

    const juce::File localisation (juce::String::fromUTF8 (AppUtils::GetLocalisationFile().c_str()));
    if (language == "ja" && localisation.existsAsFile())
        juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (localisation, false));
    else
        juce::LocalisedStrings::setCurrentMappings (nullptr);

    return language;
}

juce::Result saveApplicationSettings()
{
    auto* settings = openedSettings;
    if (settings == nullptr)
        return juce::Result::fail ("The settings are not open");
    juce::File unsavable;
    {
        std::lock_guard<std::mutex> guard (stateLock);
        unsavable = unsavableFile;
    }
    auto result = unsavable != juce::File()
                      ? juce::Result::fail ("Could not write \"" + unsavable.getFullPathName()
                                            + "\": it is damaged and could not be set aside")
                      : SettingsFile::save (*settings);
    if (result.failed())
        report (TRANS ("The settings could not be saved: %1").replace ("%1", result.getErrorMessage()));
    return result;
}

void setSettingsProblemReporter (std::function<void (const juce::String& message)> reporter)
{
    std::lock_guard<std::mutex> guard (stateLock);
    problemReporter = std::move (reporter);
}

juce::String takeSettingsNotice()
{
    std::lock_guard<std::mutex> guard (stateLock);
    if (! damageNoticePending)
        return {};
    damageNoticePending = false;
    return TRANS ("The settings file could not be read. It was kept as %1, and the default settings are used.")
        .replace ("%1", damagedKeptAs.getFullPathName());
}

void closeApplicationProperties()
{
    if (openedSettings != nullptr)
    {
        if (openedSettings->needsToBeSaved())
            saveApplicationSettings();
        openedSettings->removeChangeListener (&autoSaver);
        openedSettings = nullptr;
    }
    getApplicationProperties().closeFiles();
    std::lock_guard<std::mutex> guard (stateLock);
    unsavableFile = juce::File();
}
