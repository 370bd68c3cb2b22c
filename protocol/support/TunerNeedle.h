#pragma once

#include <cstdint>

// The colour tuner's needle position for the device's raw tuner value v (0..255): NaN while the
// tuner flag is clear and for v = 0 or v >= 127; -50..49 otherwise, finer near the centre.
float tunerNeedleOffset (uint8_t tunerValue, bool tunerFlag);
