#include "controller/files/TransferWatch.h"

namespace
{
// A file-system request: M 00 6E 60 and its operation code; 20 opens a file.
constexpr uint8_t fileSystemGroup = 0x60;
constexpr uint8_t openCode = 0x20;
} // namespace

int64_t TransferWatch::now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void TransferWatch::arm()
{
    inFlight = false;
    lastActivity = now();
    armed = true;
}

void TransferWatch::disarm()
{
    armed = false;
    inFlight = false;
}

void TransferWatch::noteSent (const juce::MidiMessage& message)
{
    if (! armed.load() || ! message.isSysEx() || message.getSysExDataSize() < 5)
        return;
    const auto* data = message.getSysExData();
    if (data[2] != 0x6E || data[3] != fileSystemGroup)
        return;
    // The time first: a watcher that finds the transfer in flight never reads an older one.
    if (data[4] == openCode || inFlight.load())
        lastActivity = now();
    if (data[4] == openCode)
        inFlight = true;
}

void TransferWatch::noteAnswer()
{
    if (inFlight.load())
        lastActivity = now();
}

std::chrono::milliseconds TransferWatch::silentFor() const
{
    if (! inFlight.load())
        return std::chrono::milliseconds (0);
    const auto quiet = now() - lastActivity.load();
    return std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::nanoseconds (quiet > 0 ? quiet : 0));
}
