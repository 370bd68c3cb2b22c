/*
 * Checks how the resources folder is found, with and without its environment variable. The
 * variable belongs to the whole process, so each case sets it through a scoped object that
 * restores it.
 */
#include "platform/ResourcesFolder.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace
{
// Sets or clears the override for one test and puts the old value back.
class ScopedResourcesVariable
{
public:
    // A null value removes the variable, while "" sets it to empty; the two are different states.
    explicit ScopedResourcesVariable (const char* value)
    {
        // Copied into a string, because setenv may invalidate the pointer from getenv. An empty
        // optional means the variable was not set.
        if (const char* old = std::getenv (platform::resourcesFolderVariable))
            saved = old;
        if (value != nullptr)
            setenv (platform::resourcesFolderVariable, value, 1);
        else
            unsetenv (platform::resourcesFolderVariable);
    }
    ~ScopedResourcesVariable()
    {
        if (saved)
            setenv (platform::resourcesFolderVariable, saved->c_str(), 1);
        else
            unsetenv (platform::resourcesFolderVariable);
    }

private:
    std::optional<std::string> saved;
};
} // namespace

TEST (ResourcesFolder, DefaultsToResourcesBesideTheExecutable)
{
    // The cast gives both list elements one type, which the loop needs. Unset and empty must both
    // lead to the default.
    for (const char* value : { static_cast<const char*> (nullptr), "" })
    {
        ScopedResourcesVariable variable (value);
        const auto expected = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                                  .getParentDirectory()
                                  .getChildFile ("resources");
        const auto path = platform::resourcesFolderPath();
        EXPECT_EQ (path, expected.getFullPathName().toStdString());
        EXPECT_TRUE (juce::File::isAbsolutePath (path));
        EXPECT_NE (path, "/");
    }
}

TEST (ResourcesFolder, EnvironmentOverridesAndRelativeValuesBecomeAbsolute)
{
    {
        ScopedResourcesVariable variable ("/opt/strumwell/res");
        EXPECT_EQ (platform::resourcesFolderPath(), "/opt/strumwell/res");
    }
    {
        // Relative values start from the working directory, not from the executable: in /work this
        // gives /work/some/res.
        ScopedResourcesVariable variable ("some/res");
        const auto expected = juce::File::getCurrentWorkingDirectory().getChildFile ("some/res");
        EXPECT_EQ (platform::resourcesFolderPath(), expected.getFullPathName().toStdString());
    }
}
