/*
 * Builds the replies in which the simulated device describes itself and registers them in its
 * handler table. Each handler copies the current values, encodes the copy and returns one SysEx
 * message, so a change made through set() shows in the next request the device processes. The
 * handlers capture this object, so it has to outlive the device's thread.
 */
#include "sim/DeviceRecord.h"

#include "sim/DeviceCodec.h"
#include "sim/SimulatedDevice.h"

#include "protocol/support/Constants.h"

namespace
{
constexpr uint8_t M = manufacturerId;

void append (std::vector<uint8_t>& body, const std::vector<uint8_t>& more)
{
    for (auto b : more) // not insert: GCC 12's -O3 array-bounds check misreads it
        body.push_back (b);
}

// Appends exactly four bytes: longer text is cut, shorter text is filled with zeros, and bit 7 is
// cleared because SysEx data must stay below 0x80. "1.0" becomes 31 2E 30 00.
void appendText (std::vector<uint8_t>& body, const std::string& text)
{
    for (size_t i = 0; i < 4; ++i)
        body.push_back (i < text.size() ? (uint8_t) (text[i] & 0x7F) : (uint8_t) 0);
}
} // namespace

DeviceRecord::DeviceRecord (SimulatedDevice& device)
{
    registerHandlers (device);
}

DeviceRecord::Values DeviceRecord::get() const
{
    std::lock_guard<std::mutex> guard (lock);
    return values;
}

void DeviceRecord::set (const Values& newValues)
{
    std::lock_guard<std::mutex> guard (lock);
    values = newValues;
}

std::vector<uint8_t> DeviceRecord::effectSupportBody() const
{
    // One copy serves the whole body, so a concurrent set() cannot mix old and new values in one
    // reply.
    const auto v = get();
    std::vector<uint8_t> body { M, 0x00, 0x6E, 0x54 };
    // Five 7-bit groups hold 35 bits, enough for the 32-bit field; the ten groups below hold 70,
    // enough for 64.
    append (body, DeviceCodec::toGroups (v.effectSupport.generationBits, 5));
    append (body, DeviceCodec::toGroups (v.effectSupport.featureMask, 10));
    append (body, DeviceCodec::toBitStream7 (std::vector<uint8_t> (v.effectSupport.versions.begin(),
                                                                  v.effectSupport.versions.end())));
    for (size_t i = 0; i < v.effectReplyExtra; ++i)
        body.push_back (0x11);
    body.push_back (v.effectSupport.level & 0x7F);
    // The cut comes last and counts from the maker byte, so the level byte is the first to go.
    // Zero or a length not below the full size leaves the body whole.
    if (v.effectReplyLength > 0 && v.effectReplyLength < body.size())
        body.resize (v.effectReplyLength);
    return body;
}

std::vector<uint8_t> DeviceRecord::patchSupportBody() const
{
    const auto v = get();
    std::vector<uint8_t> body { M, 0x00, 0x6E, 0x47 };
    append (body, DeviceCodec::toGroups (v.patchSupport.generationBits, 5));
    append (body, DeviceCodec::toGroups (v.patchSupport.featureMask, 10));
    body.push_back (v.patchSupport.level & 0x7F);
    return body;
}

void DeviceRecord::registerHandlers (SimulatedDevice& device)
{
    using Replies = SimulatedDevice::Replies;
    using Request = SimulatedDevice::Request;

    device.setHandler (SimulatedDevice::makerKey ({ 0x55 }), [this] (const Request&) {
        return Replies { SimulatedDevice::sysEx (effectSupportBody()) };
    });
    device.setHandler (SimulatedDevice::makerKey ({ 0x48 }), [this] (const Request&) {
        return Replies { SimulatedDevice::sysEx (patchSupportBody()) };
    });
    device.setHandler (SimulatedDevice::makerKey ({ 0x64, 0x14 }), [this] (const Request&) {
        const auto v = get();
        std::vector<uint8_t> body { M, 0x00, 0x6E, 0x64, 0x15 };
        appendText (body, v.systemVersion);
        appendText (body, v.presetVersion);
        appendText (body, v.panelVersion);
        return Replies { SimulatedDevice::sysEx (body) };
    });
    device.setHandler (SimulatedDevice::makerKey ({ 0x58, 0x02 }), [this] (const Request&) {
        const auto model = get().emulatedModel;
        std::vector<uint8_t> body { M, 0x00, 0x6E, 0x58, 0x01 };
        // Highest byte first: 0x6E001200 is sent as 6E 00 12 00.
        for (int shift = 24; shift >= 0; shift -= 8)
            body.push_back ((uint8_t) ((model >> shift) & 0x7F)); // model ids are 7-bit clean
        return Replies { SimulatedDevice::sysEx (body) };
    });
    device.setHandler (SimulatedDevice::makerKey ({ 0x58, 0x05 }), [this] (const Request&) {
        return Replies { SimulatedDevice::sysEx ({ M, 0x00, 0x6E, 0x58, 0x06, (uint8_t) (get().emulationCheck & 0x7F) }) };
    });
}
