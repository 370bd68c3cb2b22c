#pragma once

#include <juce_core/juce_core.h>

// Tap tempo without averaging: each pair of consecutive taps gives a tempo, kept only within
// 40..250 BPM; every tap becomes the reference for the next one.
class TapTempo
{
public:
    // The whole BPM the tap gives, or 0 (the first tap, or a tempo out of range).
    int tap (juce::int64 nowMs);
    juce::int64 getLastTapTime() const { return lastTapTime; }

    // A typed tempo: the text as a number (0 when it is none) when it lies within 40..250, else -1.
    static double parseTyped (const juce::String& text);

private:
    juce::int64 lastTapTime = 0;
};
