// Hue and saturation operators (hue shift and exposure of six hue ranges, hue/saturation/value, the
// eight-colour palette) and the HSV steps they share with the pop-art and psychedelic kernels.
#pragma once

#include "../../mp_params.h"

#include <cmath>
#include <cstdint>

// --- HSV steps ------------------------------------------------------------------------------------------------

struct MP_HSV {
    float h; // degrees, 0 <= h < 360
    float s;
    float v;
};

// RGB to HSV: V the largest channel; delta V - min, floored to 0.001; V = 0 (or V <= 0 with zeroBelow) gives
// (0, 0, 0); ties are decided red, green, blue.
inline MP_HSV MP_RGBtoHSV(float r, float g, float b, bool zeroBelow = false) {
    const float V = r > g ? (r > b ? r : b) : (g > b ? g : b);
    const float mn = r < g ? (r < b ? r : b) : (g < b ? g : b);
    float delta = V - mn;
    if (delta <= 0.0f)
        delta = 0.001f;
    if (zeroBelow ? !(V > 0.0f) : V == 0.0f)
        return {0.0f, 0.0f, 0.0f};
    float H;
    if (r == V)
        H = (g - b) / delta;
    else if (g == V)
        H = 2.0f + (b - r) / delta;
    else
        H = 4.0f + (r - g) / delta;
    H *= 60.0f;
    if (H < 0.0f)
        H += 360.0f;
    return {H, delta / V, V};
}

// The sextant x = H / 60 of a hue: H times the float nearest 1/60, or divided by 60 with divide.
inline float MP_HueSextant(float H, bool divide) { return divide ? H / 60.0f : H * 0.016666668f; }

// HSV to RGB for the sextant x = MP_HueSextant(H, divide): i = floor(x) picks the sextant. The hue is an angle:
// whole turns come off a hue outside 0..360, and a hue at 360 degrees or a hair below it, whose sextant rounds
// to 6 (H times the float nearest 1/60 rounds up from 359.99994 on), is hue 0. Only a hue that is no number
// (not a number, or infinite) leaves r, g, b as they were.
inline void MP_HSVtoRGB(float H, float S, float V, float* r, float* g, float* b, bool divide = false) {
    float x = MP_HueSextant(H, divide);
    float fi = std::floor(x);
    if (!(fi >= 0.0f && fi < 6.0f)) {
        if (!std::isfinite(H))
            return;
        H = std::fmod(H, 360.0f);
        if (H < 0.0f)
            H += 360.0f;
        x = MP_HueSextant(H, divide);
        if (!(x < 6.0f))
            x = 0.0f;
        fi = std::floor(x);
    }
    const int i = static_cast<int>(fi);
    const float f = x - fi;
    const float p = V * (1.0f - S);
    const float q = V * (1.0f - S * f);
    const float t = V * (1.0f - S * (1.0f - f));
    switch (i) {
    case 0: *r = V; *g = t; *b = p; break;
    case 1: *r = q; *g = V; *b = p; break;
    case 2: *r = p; *g = V; *b = t; break;
    case 3: *r = p; *g = q; *b = V; break;
    case 4: *r = t; *g = p; *b = V; break;
    default: *r = V; *g = p; *b = q; break;
    }
}

// --- dispatchers (return 0, or -1 when the local-mask buffers cannot be had, destination untouched) ---------
int MP_calcPixelHSL(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp, Params* params);
int MP_calcPixelHueShift(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                         Params* params);
int MP_calcPixelHueExpose(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                          Params* params);
int MP_calcPixelColorPalette(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                             Params* params);

// --- row and table tasks --------------------------------------------------------------------------------------
void MP_calcHSLRowsFull(TaskFuncParams t);
void MP_calcHSLRowsFast(TaskFuncParams t);
void MP_calcHueShiftRowsFull(TaskFuncParams t);
void MP_calcHueShiftRowsFast(TaskFuncParams t);
void MP_calcHueExposeRowsFull(TaskFuncParams t);
void MP_calcHueExposeRowsFast(TaskFuncParams t);
void MP_calcColorPaletteRowsFull(TaskFuncParams t);
void MP_calcColorPaletteRowsFast(TaskFuncParams t);
// Work tables A = x^0.1, B = x^0.6, C = x^0.8, D = sqrt(x) for x = i / 65535.
void MP_calcHueShiftTables(TaskFuncParams t);
