/*
 * Turns each page request into two numbers that other threads can read: byte 5 becomes the page,
 * while a body under six bytes gets status 2 and changes nothing.
 */
#include "sim/extended/DeviceScreen.h"

#include "sim/SimulatedDevice.h"

DeviceScreen::DeviceScreen (SimulatedDevice& device)
{
    device.setHandler (SimulatedDevice::makerKey ({ 0x64, 0x22 }), [this] (const SimulatedDevice::Request& request) {
        if (request.body.size() < 6)
            return SimulatedDevice::Replies { SimulatedDevice::statusReply (2) };
        screen = request.body[5];
        ++changes;
        return SimulatedDevice::Replies { SimulatedDevice::statusReply (0) };
    });
}
