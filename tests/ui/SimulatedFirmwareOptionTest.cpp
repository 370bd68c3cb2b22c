/*
 * Parses a simulated firmware version next to a simulated device and checks that a refused version
 * is still kept as given and leaves the device id intact.
 */
#include "app/shell/StartOptions.h"

#include <gtest/gtest.h>

TEST (SimulatedFirmwareOption, TakesUpToFourCharactersAndRefusesTheRest)
{
    // The length decides: 1.40 has four characters and passes, 1.400 has five.
    const std::tuple<const char*, const char*, bool> cases[] = {
        { "--simulated-firmware=1.40", "1.40", false },
        { "--simulated-firmware=", "", true },
        { "--simulated-firmware=1.400", "1.400", true },
    };
    for (const auto& [argument, firmware, refused] : cases)
    {
        SCOPED_TRACE (argument);
        const auto options = StartOptions::parse ({ "--simulated-device=6E001900", argument });
        EXPECT_EQ (options.simulatedFirmware, firmware);
        EXPECT_EQ (options.error.isNotEmpty(), refused);
        EXPECT_EQ (options.simulatedDeviceId, std::optional<uint32_t> (0x6E001900u));
    }
}
