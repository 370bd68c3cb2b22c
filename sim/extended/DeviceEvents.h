#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

class SimulatedDevice;

// What the simulated device reports by itself, on cue: its asynchronous mode, its own controls,
// tap mode, a preselected patch, a wish to have its effects read again, its rhythm looper, a
// file it wants to send, power-down, a reconnection wish, the end of an update. It expects the
// acknowledgement after either asynchronous-mode message and "HW Powerdown Done" after power
// down, and counts them as they come.
class DeviceEvents
{
public:
    explicit DeviceEvents (SimulatedDevice& device);

    void sendAsyncMode (bool entered);
    void sendControlsLocked (bool locked);
    void sendTapMode (bool entered);
    void sendScanEffects();
    void sendPreselect (uint16_t bank, uint16_t row, uint16_t column);
    void sendRhythmLooper (const std::array<uint8_t, 5>& bytes, uint8_t valueA, uint16_t valueB, uint8_t valueC);
    void sendFileOpen (uint32_t value, const std::string& name, uint8_t channel = 0);
    void sendPowerDown();
    void sendReconnect();
    void sendUpdaterDone();

    int acknowledgements() const;
    int powerDownAcknowledgements() const;
    bool waitForAcknowledgements (int count, int timeoutMs) const;
    bool waitForPowerDownAcknowledgements (int count, int timeoutMs) const;

private:
    void send (std::initializer_list<uint8_t> commandBytes);
    bool waitFor (const int& counter, int count, int timeoutMs) const;

    SimulatedDevice& device;
    mutable std::mutex lock;
    mutable std::condition_variable changed;
    int acks = 0;
    int powerDownAcks = 0;
};
