/*
 * Splits traffic at the virtual ports into the program's time and the link's, and works out how
 * many cores each side kept busy. The observer's callback stamps every message into a shared log
 * under a mutex, and the first message towards the host also yields the CPU clock of the thread
 * that delivered it. A run is bracketed by begin(), which empties the log and notes the start
 * values, and end(), which takes the log away and turns gaps between neighbours into figures.
 */
#include "LinkTiming.h"

#include <pthread.h>

#include <algorithm>

namespace
{
double cpuSeconds (clockid_t clock)
{
    timespec t {};
    if (clock_gettime (clock, &t) != 0)
        return 0.0;
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

double microseconds (LinkTiming::Clock::duration d)
{
    return std::chrono::duration<double, std::micro> (d).count();
}
} // namespace

LinkTiming::LinkTiming (size_t expectedMessages)
{
    events.reserve (expectedMessages);
}

VirtualMidiPorts::Observer LinkTiming::observer()
{
    return [this] (bool toHost, const juce::MidiMessage&) { record (toHost); };
}

void LinkTiming::record (bool toHost)
{
    const auto now = Clock::now(); // first, so the bookkeeping below counts as the program's
    clockid_t clock {};
    const bool noteClock = toHost && ! deviceClockKnown.load (std::memory_order_acquire)
                           && pthread_getcpuclockid (pthread_self(), &clock) == 0;
    std::lock_guard<std::mutex> guard (lock);
    // Checked again under the lock, since two threads may both have passed the test above; the
    // mutex gives the ordering here, so a relaxed load is enough.
    if (noteClock && ! deviceClockKnown.load (std::memory_order_relaxed))
    {
        deviceClock = clock; // never written again once the flag is set
        deviceClockKnown.store (true, std::memory_order_release);
    }
    events.push_back ({ toHost, now });
}

double LinkTiming::deviceCpuSeconds() const
{
    return deviceClockKnown.load (std::memory_order_acquire) ? cpuSeconds (deviceClock) : 0.0;
}

void LinkTiming::begin()
{
    {
        std::lock_guard<std::mutex> guard (lock);
        events.clear();
    }
    startDeviceCpu = deviceCpuSeconds();
    startProcessCpu = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID);
    startWall = Clock::now();
}

LinkTiming::Figures LinkTiming::end()
{
    const auto wall = std::chrono::duration<double> (Clock::now() - startWall).count();
    const auto process = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID) - startProcessCpu;
    const auto device = deviceCpuSeconds() - startDeviceCpu;

    std::vector<Event> log;
    {
        std::lock_guard<std::mutex> guard (lock);
        log.swap (events);
        // Gives the emptied log its old capacity back, so the next run need not reallocate while a
        // port's thread waits in record().
        events.reserve (log.capacity());
    }

    // Requests and replies alternate (one command in flight); a pair of neighbours is either
    // the link's part of a trip (request, then reply) or the program's (reply, then request).
    std::vector<double> shares;
    double linkTotal = 0.0;
    size_t linkTrips = 0;
    for (size_t i = 1; i < log.size(); ++i)
    {
        const auto gap = microseconds (log[i].at - log[i - 1].at);
        if (log[i - 1].toHost && ! log[i].toHost)
            shares.push_back (gap);
        else if (! log[i - 1].toHost && log[i].toHost)
        {
            linkTotal += gap;
            ++linkTrips;
        }
    }

    Figures f;
    f.trips = linkTrips;
    if (! shares.empty())
    {
        double sum = 0.0;
        for (double s : shares)
            sum += s;
        f.programShareUs = sum / (double) shares.size();
        std::sort (shares.begin(), shares.end());
        // The index is cut to a whole number and kept inside the list: 200 shares give index 198,
        // 50 give 49, the largest.
        f.programShareP99Us = shares[std::min (shares.size() - 1, (size_t) (0.99 * (double) shares.size()))];
    }
    f.linkTripUs = linkTrips > 0 ? linkTotal / (double) linkTrips : 0.0;
    if (wall > 0.0)
    {
        f.processCpuCores = process / wall;
        // The device's clock is read before the process clock in begin() and after it here, so its
        // span is slightly longer and the difference could dip below zero.
        f.programCpuCores = std::max (0.0, process - device) / wall;
    }
    return f;
}
