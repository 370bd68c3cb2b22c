#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <chrono>
#include <cstdint>

// How long the device file transfer in flight has gone without a message of the file system
// either way. A device that stays plugged in but stops answering then ends the transfer after a
// limit per step, long before the transfer's own limit for the whole file.
//
// One transfer at a time (the controller's transfer lock): armed when it is queued, in flight
// once its open has gone out, so a transfer still waiting in the queue is never timed.
class TransferWatch
{
public:
    void arm();
    void disarm();
    // Every message the link sends passes here (the worker and the send thread).
    void noteSent (const juce::MidiMessage& message);
    // An answer of the transfer arrived (the MIDI thread).
    void noteAnswer();
    bool isInFlight() const { return inFlight.load(); }
    // Zero while no transfer is in flight.
    std::chrono::milliseconds silentFor() const;

private:
    static int64_t now();

    std::atomic<bool> armed { false };
    std::atomic<bool> inFlight { false };
    std::atomic<int64_t> lastActivity { 0 }; // steady clock, nanoseconds
};
