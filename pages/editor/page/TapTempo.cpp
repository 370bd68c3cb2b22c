/*
 * Turns the gap between two taps, or typed text, into a tempo.
 */
#include "pages/editor/page/TapTempo.h"

int TapTempo::tap (juce::int64 nowMs)
{
    const auto previous = lastTapTime;
    lastTapTime = nowMs;
    if (previous == 0 || nowMs <= previous)
        return 0;
    const double bpm = 60000.0 / (double) (nowMs - previous);
    // Truncated, not rounded: 700 ms gives 85.7 BPM and returns 85.
    return bpm >= 40.0 && bpm <= 250.0 ? (int) bpm : 0;
}

double TapTempo::parseTyped (const juce::String& text)
{
    const double x = text.trim().getDoubleValue();
    return x >= 40.0 && x <= 250.0 ? x : -1.0;
}
