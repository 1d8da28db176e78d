// Reading a kernel's slider, colour and position values. They come from operator files, presets and direct
// callers and may be anything: every value that is not a finite number (NaN, +Inf, -Inf) reads as 0.
#pragma once

#include <cmath>

// A slider, colour or position value limited to 0..1; 0 when it is not a finite number.
inline float MP_SlotUnit(float v) {
    if (!std::isfinite(v))
        return 0.0f;
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

// A slider, colour or position value as it stands; 0 when it is not a finite number. For the operators whose
// formulas take values a little outside 0..1 on purpose (the film-type step shapes palette values to about
// -0.09..1.09).
inline float MP_SlotValue(float v) { return std::isfinite(v) ? v : 0.0f; }
