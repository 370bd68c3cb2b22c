#pragma once

#include "sim/VirtualMidiPorts.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>
#include <vector>

// Splits each modelled-link trip into the program's share and the link's: timestamps every
// message as it reaches a virtual port, and the CPU time the process spends outside the
// simulated device's thread (which models the link and spins to meet its deadlines).
class LinkTiming
{
public:
    using Clock = std::chrono::steady_clock;

    struct Figures
    {
        size_t trips = 0;
        double programShareUs = 0.0;    // mean, from a reply at the program's port to the next request there
        double programShareP99Us = 0.0;
        double linkTripUs = 0.0;        // mean, from a request at the port to its reply there
        double programCpuCores = 0.0;   // CPU time outside the device's thread, per wall time
        double processCpuCores = 0.0;   // the same with the device's thread
    };

    explicit LinkTiming (size_t expectedMessages);

    // For VirtualMidiPorts::setObserver; this object must outlive the ports' use of it.
    VirtualMidiPorts::Observer observer();

    // Starts a measured run: forgets earlier messages and notes the CPU clocks.
    void begin();
    Figures end();

private:
    struct Event
    {
        bool toHost;
        Clock::time_point at;
    };

    void record (bool toHost);
    double deviceCpuSeconds() const;

    std::mutex lock;
    std::vector<Event> events;
    std::atomic<bool> deviceClockKnown { false };
    clockid_t deviceClock {}; // of the thread that delivers replies, written once before the flag
    Clock::time_point startWall {};
    double startProcessCpu = 0.0, startDeviceCpu = 0.0;
};
