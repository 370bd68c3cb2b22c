#include "SharedWindow.h"
#include "UiTestEnvironment.h"

#include "ui/look/StrumwellLookAndFeel.h"
#include "app/shell/AppCommand.h"
#include "app/shell/MainWindow.h"
#include "app/demo/SimulatedDevicePlug.h"
#include "protocol/support/ApplicationProperties.h"
#include "support/FixtureServer.h"
#include "support/TestRun.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>

#include <sys/prctl.h>

namespace
{
std::unique_ptr<SimulatedDevicePlug> testDevice;
std::string origin;
strumwell::test::FixtureServer* fixtureServer = nullptr;
} // namespace

namespace strumwell::test
{
SimulatedDevicePlug& UiTestEnvironment::device()
{
    return *testDevice;
}

std::string UiTestEnvironment::serverOrigin()
{
    return origin;
}

FixtureServer& UiTestEnvironment::server()
{
    return *fixtureServer;
}

std::string UiTestEnvironment::screenshotFolder()
{
    return STRUMWELL_UI_SCREENSHOT_DIR;
}
} // namespace strumwell::test

namespace juce
{
int juce_gtkWebkitMain (int argc, const char* argv[]);
}

int main (int argc, char** argv)
{
    // A web view re-runs this program as its WebKit process (a program's main does this in JUCE).
    if (argc >= 2 && std::string (argv[1]) == "--juce-gtkwebkitfork-child")
    {
        prctl (PR_SET_PDEATHSIG, SIGTERM); // a test run that is killed takes its web view along
        return juce::juce_gtkWebkitMain (argc, (const char**) argv);
    }
    strumwell::test::TestRun::Options options;
    options.xErrorHandlers = true;
    const strumwell::test::TestRun run (argc, argv, options);

    // The online services reach the fixture tree; the program's resources are the build's.
    strumwell::test::FixtureServer server (STRUMWELL_FIXTURE_DIR "/server");
    origin = server.origin();
    fixtureServer = &server;
    setenv ("STRUMWELL_SITE_URL", (origin + "/").c_str(), 1);
    setenv ("STRUMWELL_ARCHIVE_URL", origin.c_str(), 1);
    setenv ("STRUMWELL_RESOURCES_DIR", STRUMWELL_UI_RESOURCES_DIR, 1);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        const char* model = std::getenv ("STRUMWELL_TEST_DEVICE");
        testDevice = SimulatedDevicePlug::create (
            (uint32_t) juce::String (model != nullptr ? model : "6E001000").getHexValue64());
        if (testDevice == nullptr || ! testDevice->install (0, 100))
        {
            std::cerr << "no simulated device for STRUMWELL_TEST_DEVICE\n";
            return 2;
        }
        configureApplicationProperties ("VEXO Strumwell");
        juce::LookAndFeel::setDefaultLookAndFeel (&MainWindow::getStrumwellLookAndFeel());

        result = RUN_ALL_TESTS();
        strumwell::test::destroySharedWindow();
        destroyApplicationCommandManager(); // it leaves the desktop's focus listeners as it goes

        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        closeApplicationProperties();
        testDevice.reset();
    }
    return result;
}
