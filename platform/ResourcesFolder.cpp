/*
 * Builds the path of the resources folder from an environment variable or from the executable's
 * place, without looking at whether the folder exists.
 */
#include "platform/ResourcesFolder.h"

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace platform
{
std::string resourcesFolderPath()
{
    const char* overridden = std::getenv (resourcesFolderVariable);
    // getChildFile keeps an absolute value as it is, so one call serves both forms.
    if (overridden != nullptr && *overridden != 0)
        return juce::File::getCurrentWorkingDirectory()
            .getChildFile (juce::String::fromUTF8 (overridden))
            .getFullPathName()
            .toStdString();

    auto executable = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    auto folder = executable.getParentDirectory();
    if (folder.getFullPathName().isEmpty())
        folder = juce::File::getCurrentWorkingDirectory();
    return folder.getChildFile ("resources").getFullPathName().toStdString();
}
} // namespace platform
