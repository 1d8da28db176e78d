/*
 * Turns a wheel position into RGB by the usual hue, saturation, value sextant formula: the
 * distance a from the centre is the saturation and 1 - a the value.
 */
#include "mp_colorwheel.h"

#include <cmath>

void MP_ColorWheelRGB(float x, float y, float* r, float* g, float* b) {
    const float X = (x - 0.5f) * 2.0f;
    const float Y = (y - 0.5f) * 2.0f;
    const float a = std::sqrt(X * X + Y * Y);
    const float v = 1.0f - a;
    if (!(v >= 0.0f)) { // outside the disc, or a position that is not a number
        *r = *g = *b = 0.0f;
        return;
    }
    if (a == 0.0f) {
        *r = *g = *b = 1.0f;
        return;
    }
    // y grows downwards, so the top has Y = -1: atan2 gives -90 degrees and the added 90 makes hue
    // 0, red.
    float H = std::atan2(Y, X) * 180.0f / 3.1415927f + 90.0f;
    if (H < 0.0f)
        H += 360.0f;
    // A tiny negative angle plus 360 can round to exactly 360.
    if (H >= 360.0f)
        H -= 360.0f;
    const float h = H / 60.0f;
    const int i = static_cast<int>(std::floor(h));
    const float f = h - static_cast<float>(i);
    const float p = (1.0f - a) * v;
    const float q = (1.0f - f * a) * v;
    const float t = (1.0f - (1.0f - f) * a) * v;
    switch (i) {
    case 0: *r = v; *g = t; *b = p; break;
    case 1: *r = q; *g = v; *b = p; break;
    case 2: *r = p; *g = v; *b = t; break;
    case 3: *r = p; *g = q; *b = v; break;
    case 4: *r = t; *g = p; *b = v; break;
    default: *r = v; *g = p; *b = q; break;
    }
}
