#include "ui/look/AppFont.h"

#include "protocol/support/ApplicationProperties.h"
#include "protocol/support/Constants.h"

juce::String readLanguageSetting()
{
    // Painting can outlive the settings file at shutdown; the missing value stands in then.
    if (auto* settings = getApplicationProperties().getUserSettings())
        return settings->getValue (SettingsKeys::language, "<nonexist>");
    return "<nonexist>";
}

juce::Font getAppFont (int styleFlags, float height)
{
    const juce::String family = readLanguageSetting() == "ja" ? "Arial Unicode MS" : "Arial";
    return juce::Font (family, height, styleFlags);
}
