/*
 * Keeps the simulated tuner's mode and sends its readings, either as replies to the mode requests
 * or as messages queued on the device. A reading is two controller messages on the first channel,
 * 0x62 with the note and then 0x63 with the value. The mode flag is atomic, while the lock guards
 * the report switch together with its readings.
 */
#include "sim/DeviceTuner.h"

#include "sim/SimulatedDevice.h"

#include "protocol/support/Constants.h"

DeviceTuner::DeviceTuner (SimulatedDevice& d) : device (d)
{
    using Replies = SimulatedDevice::Replies;
    using Request = SimulatedDevice::Request;
    device.setHandler (SimulatedDevice::makerKey ({ 0x64, 0x0B }), [this] (const Request&) {
        on = true;
        std::lock_guard<std::mutex> guard (lock);
        Replies replies;
        // Without the switch the request changes the mode and gets no reply. With it the
        // confirmation goes first, so two readings make five messages.
        if (reports)
        {
            replies.push_back (SimulatedDevice::sysEx ({ manufacturerId, 0x00, 0x6E, 0x64, 0x0B }));
            for (const auto& [note, value] : stream)
            {
                replies.push_back (juce::MidiMessage (0xB0, 0x62, note & 0x7F));
                replies.push_back (juce::MidiMessage (0xB0, 0x63, value & 0x7F));
            }
        }
        return replies;
    });
    device.setHandler (SimulatedDevice::makerKey ({ 0x64, 0x0C }), [this] (const Request&) {
        on = false;
        std::lock_guard<std::mutex> guard (lock);
        if (reports)
            return Replies { SimulatedDevice::sysEx ({ manufacturerId, 0x00, 0x6E, 0x64, 0x0C }) };
        return Replies {};
    });
}

void DeviceTuner::sendTunerData (uint8_t note, uint8_t value)
{
    device.sendUnsolicited (juce::MidiMessage (0xB0, 0x62, note & 0x7F));
    device.sendUnsolicited (juce::MidiMessage (0xB0, 0x63, value & 0x7F));
}

void DeviceTuner::streamReadings (const std::vector<std::pair<uint8_t, uint8_t>>& readings, int intervalMs)
{
    for (const auto& [note, value] : readings)
    {
        // Only the note message carries the delay; its value follows directly. The first reading
        // waits as well, so three readings at 10 ms take at least 30 ms.
        device.sendUnsolicited (juce::MidiMessage (0xB0, 0x62, note & 0x7F), intervalMs);
        device.sendUnsolicited (juce::MidiMessage (0xB0, 0x63, value & 0x7F));
    }
}

void DeviceTuner::sendEntered()
{
    // Set before the message is queued, so whoever reacts to the message already finds isOn()
    // true.
    on = true;
    device.sendUnsolicited (SimulatedDevice::sysEx ({ manufacturerId, 0x00, 0x6E, 0x64, 0x0B }));
}

void DeviceTuner::sendLeft()
{
    on = false;
    device.sendUnsolicited (SimulatedDevice::sysEx ({ manufacturerId, 0x00, 0x6E, 0x64, 0x0C }));
}

void DeviceTuner::reportModeChanges (bool report, std::vector<std::pair<uint8_t, uint8_t>> readings)
{
    std::lock_guard<std::mutex> guard (lock);
    reports = report;
    stream = std::move (readings);
}
