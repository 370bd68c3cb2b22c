/*
 * Maps the raw tuner value to a needle offset in pieces: whole steps outside, tenths nearer in,
 * fiftieths around the centre at 64.
 */
#include "protocol/support/TunerNeedle.h"

#include <limits>

float tunerNeedleOffset (uint8_t tunerValue, bool tunerFlag)
{
    const int v = tunerValue;
    if (! tunerFlag || v == 0 || v >= 127)
        return std::numeric_limits<float>::quiet_NaN();
    if (v <= 50)
        return (float) (v - 51);
    if (v <= 59)
        return (float) (v - 50) * 0.1f - 1.0f;
    if (v == 64)
        return 0.0f;
    // For example, 60 gives -0.08 and 68 gives 0.08.
    if (v <= 68)
        return (float) (v - 59) * 0.02f - 0.1f;
    if (v <= 77)
        return (float) (v - 69) * 0.1f + 0.1f;
    return (float) (v - 77);
}
