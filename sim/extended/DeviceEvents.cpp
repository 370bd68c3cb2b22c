/*
 * Sends the device's own messages on request and counts the program's two kinds of
 * acknowledgement. Each send method builds a complete body, manufacturer id first, and passes it
 * to the device as an unsolicited SysEx. Acknowledgements come back through handlers that raise a
 * counter under the mutex and wake the waiting methods. The counters only grow, so waits are for
 * totals since construction.
 */
#include "sim/extended/DeviceEvents.h"

#include "sim/DeviceCodec.h"
#include "sim/SimulatedDevice.h"

#include "protocol/support/Constants.h"

#include <chrono>

DeviceEvents::DeviceEvents (SimulatedDevice& d) : device (d)
{
    // Makes one handler per counter. The reference names a member of this object, so it stays
    // valid after this lambda returns, but the object must exist as long as the device can call
    // the handlers.
    const auto counting = [this] (int& counter) {
        return [this, &counter] (const SimulatedDevice::Request&) {
            {
                std::lock_guard<std::mutex> guard (lock);
                ++counter;
            }
            // Notifying after the lock is released lets a woken waiter take it at once.
            changed.notify_all();
            return SimulatedDevice::Replies {};
        };
    };
    device.setHandler (SimulatedDevice::makerKey ({ 0x00 }), counting (acks));
    device.setHandler (SimulatedDevice::makerKey ({ 0x64, 0x2D }), counting (powerDownAcks));
}

// For events whose body is just a command: sendTapMode (true) yields the manufacturer id, then 00
// 6E 64 24.
void DeviceEvents::send (std::initializer_list<uint8_t> commandBytes)
{
    std::vector<uint8_t> body { manufacturerId, 0x00, 0x6E };
    for (auto b : commandBytes)
        body.push_back (b);
    device.sendUnsolicited (SimulatedDevice::sysEx (body));
}

void DeviceEvents::sendAsyncMode (bool entered) { send ({ (uint8_t) (entered ? 0x52 : 0x53) }); }
void DeviceEvents::sendControlsLocked (bool locked) { send ({ 0x64, (uint8_t) (locked ? 0x0E : 0x0F) }); }
void DeviceEvents::sendTapMode (bool entered) { send ({ 0x64, (uint8_t) (entered ? 0x24 : 0x25) }); }
void DeviceEvents::sendScanEffects() { send ({ 0x64, 0x1C }); }
void DeviceEvents::sendPowerDown() { send ({ 0x64, 0x2C }); }
void DeviceEvents::sendReconnect() { send ({ 0x64, 0x2A }); }
void DeviceEvents::sendUpdaterDone() { send ({ 0x64, 0x2F }); }

void DeviceEvents::sendPreselect (uint16_t bank, uint16_t row, uint16_t column)
{
    std::vector<uint8_t> body { manufacturerId, 0x00, 0x6E, 0x64, 0x26 };
    // The order in the message is bank, row, column.
    for (auto value : { bank, row, column })
        for (auto b : DeviceCodec::toGroups (value, 2))
            body.push_back (b);
    device.sendUnsolicited (SimulatedDevice::sysEx (body));
}

void DeviceEvents::sendRhythmLooper (const std::array<uint8_t, 5>& bytes, uint8_t valueA, uint16_t valueB, uint8_t valueC)
{
    std::vector<uint8_t> body { manufacturerId, 0x00, 0x6E, 0x64, 0x2B };
    // SysEx data bytes must stay below 0x80, so the top bit is dropped: 200 goes out as 72.
    for (auto b : bytes)
        body.push_back (b & 0x7F);
    body.push_back (valueA & 0x7F);
    for (auto b : DeviceCodec::toGroups (valueB, 2))
        body.push_back (b);
    body.push_back (valueC & 0x7F);
    device.sendUnsolicited (SimulatedDevice::sysEx (body));
}

void DeviceEvents::sendFileOpen (uint32_t value, const std::string& name, uint8_t channel)
{
    // The channel takes the second byte, which is 0 in the other events.
    std::vector<uint8_t> body { manufacturerId, (uint8_t) (channel & 0x7F), 0x6E, 0x60, 0x20 };
    for (auto b : DeviceCodec::toGroups (value, 5))
        body.push_back (b);
    // A second number field of the same size, sent as zero.
    for (auto b : DeviceCodec::toGroups (0, 5))
        body.push_back (b);
    // The name field is exactly 12 bytes: "SOURCE.WAV" gets two zeros, a longer name is cut.
    for (size_t i = 0; i < 12; ++i)
        body.push_back (i < name.size() ? (uint8_t) (name[i] & 0x7F) : (uint8_t) 0);
    device.sendUnsolicited (SimulatedDevice::sysEx (body));
}

int DeviceEvents::acknowledgements() const
{
    std::lock_guard<std::mutex> guard (lock);
    return acks;
}

int DeviceEvents::powerDownAcknowledgements() const
{
    std::lock_guard<std::mutex> guard (lock);
    return powerDownAcks;
}

// The counter must be one of this object's, since it is read under this object's lock.
bool DeviceEvents::waitFor (const int& counter, int count, int timeoutMs) const
{
    std::unique_lock<std::mutex> guard (lock);
    // The wait gives up the mutex while it sleeps, so handlers can count. It returns at once when
    // the total is already reached, and false when time runs out first. To wait for one more
    // acknowledgement, pass the current count plus one.
    return changed.wait_for (guard, std::chrono::milliseconds (timeoutMs), [&] { return counter >= count; });
}

bool DeviceEvents::waitForAcknowledgements (int count, int timeoutMs) const
{
    return waitFor (acks, count, timeoutMs);
}

bool DeviceEvents::waitForPowerDownAcknowledgements (int count, int timeoutMs) const
{
    return waitFor (powerDownAcks, count, timeoutMs);
}
