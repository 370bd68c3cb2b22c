/*
 * Turns the command line into a StartOptions value in one pass. A bad argument does not stop the
 * pass: it sets the error text, and a later problem overwrites an earlier one. Words without a
 * leading dash are ignored. The caller must look at error before using the other fields.
 */
#include "app/shell/StartOptions.h"

namespace
{
bool takeValue (const juce::String& argument, const char* option, juce::String& value)
{
    // With the equals sign in the prefix, --tour does not match --tour-skip=news, and a bare
    // option without a value does not match either.
    const juce::String prefix = juce::String (option) + "=";
    if (! argument.startsWith (prefix))
        return false;
    value = argument.fromFirstOccurrenceOf ("=", false, false);
    return true;
}
} // namespace

int StartOptions::pageNumber (const juce::String& name)
{
    const juce::StringArray pages { "effect", "patch", "editor", "news", "ir" };
    // The position in the list is the page number, from 0 for effect to 4 for ir.
    return pages.indexOf (name);
}

StartOptions StartOptions::parse (const juce::StringArray& arguments)
{
    StartOptions options;
    for (const auto& argument : arguments)
    {
        // An empty --screenshot=, --tour= or --tour-server-log= fails its own branch and ends up
        // as an unknown option.
        juce::String value;
        if (argument == "--simulated-device")
            options.simulatedDeviceId = defaultSimulatedDevice;
        else if (takeValue (argument, "--simulated-device", value))
        {
            // One to eight hex digits fit in 32 bits, so the cast below loses nothing; an id
            // written with a 0x prefix is refused because of the x.
            if (value.isEmpty() || ! value.containsOnly ("0123456789abcdefABCDEF") || value.length() > 8)
                options.error = "not a device id: " + value;
            else
                options.simulatedDeviceId = (uint32_t) value.getHexValue64();
        }
        else if (takeValue (argument, "--screenshot", value) && value.isNotEmpty())
            options.screenshotPath = value;
        else if (takeValue (argument, "--page", value))
        {
            if (pageNumber (value) < 0)
                options.error = "not a page: " + value;
            options.page = value;
        }
        else if (takeValue (argument, "--state", value))
            options.state = value;
        else if (argument == "--list-states")
            options.listStates = true;
        else if (takeValue (argument, "--simulated-firmware", value))
        {
            if (value.isEmpty() || value.length() > 4)
                options.error = "not a firmware version of four characters at most: " + value;
            options.simulatedFirmware = value;
        }
        else if (takeValue (argument, "--tour", value) && value.isNotEmpty())
            options.tourFolder = value;
        else if (takeValue (argument, "--tour-skip", value))
        {
            options.tourSkip.addTokens (value, ",", {});
            // Stray commas leave empty names that would fail the page check below: news,,ir
            // becomes news and ir.
            options.tourSkip.removeEmptyStrings();
            for (const auto& page : options.tourSkip)
                if (pageNumber (page) < 0)
                    options.error = "not a page: " + page;
        }
        else if (takeValue (argument, "--tour-server-log", value) && value.isNotEmpty())
            options.tourServerLog = value;
        else if (argument.startsWith ("-"))
            options.error = "unknown option: " + argument;
    }
    return options;
}
