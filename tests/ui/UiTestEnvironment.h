#pragma once

#include <memory>
#include <string>

class SimulatedDevicePlug;

namespace strumwell::test
{
class FixtureServer;
}

namespace strumwell::test
{
// What the UI test main sets up for the whole process: a temporary HOME, the settings file, the
// fixture server the online services use, and the controller on a simulated device (of the
// model STRUMWELL_TEST_DEVICE names, 6E001000 by default), left unplugged.
struct UiTestEnvironment
{
    static SimulatedDevicePlug& device();
    static std::string serverOrigin();
    // The fixture server itself, for tests that serve lists of their own.
    static FixtureServer& server();
    // Where windowed tests leave a picture of each window.
    static std::string screenshotFolder();
};
} // namespace strumwell::test
