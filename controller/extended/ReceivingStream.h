#pragma once

#include <juce_core/juce_core.h>

#include <mutex>

// The destination of a file the device sends, as the transfer command holds it: forwards to the
// stream attached for the transfer that runs, and refuses once that transfer has been given up,
// so a run that outlives its caller never writes into a stream that is gone.
class ReceivingStream : public juce::OutputStream
{
public:
    void attach (juce::OutputStream* target);
    // Waits for a write in progress; from then on writes fail.
    void detach();

    void flush() override;
    bool setPosition (juce::int64 position) override;
    juce::int64 getPosition() override;
    bool write (const void* data, size_t size) override;

private:
    std::mutex lock;
    juce::OutputStream* current = nullptr;
};
