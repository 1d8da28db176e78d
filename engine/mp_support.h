// Numeric routines every CPU kernel shares: samplers of 16-bit RGB engine images, the six-point cubic
// spline of a curve slot, the iterated box blur of one-channel planes, the swirl-rotate-zoom resampler, the
// detail mix of the tone-mapping kernels and their power table.
#pragma once

#include "mp_params.h"
#include "mp_row_dispatch.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

// 1/65535 rounded to single precision: a 16-bit channel v reads as v * MP_INV65535.
constexpr float MP_INV65535 = 1.5259022e-05f;
constexpr float MP_PI = 3.1415927f;
// Detail factors of the tone-mapping detail mix.
constexpr float MP_TM_MIKRO_MUL = 5.0f;
constexpr float MP_TM_MAKRO_MUL = 1.3f;

// A colour as three floats (0..1 for valid pixels).
struct MP_RGB {
    float r, g, b;
};

// Channels R and G of a bilinear sample.
struct MP_RG {
    float r, g;
};

// --- samplers (x, y in pixels; width, height >= 1; image = 16-bit RGB, rows of 3 * width values) ----------

// A coordinate made safe to truncate: non-finite reads as 0; beyond +-1e9 every float is a whole number,
// so limiting there changes neither the clamped index nor the (zero) fraction.
inline float MP_SamplerCoord(float v) {
    if (v > -1e9f && v < 1e9f)
        return v;
    if (!std::isfinite(v))
        return 0.0f;
    return v > 0.0f ? 1e9f : -1e9f;
}

// The clamped bilinear computation of all three channels as unscaled ints: 14-bit weights, coordinates
// truncated toward zero and clamped. Right of and below the image the edge repeats; left of or above it
// the negative fraction extrapolates from the first two columns (rows). Non-finite coordinates read as 0.
// The products are 64-bit: with both fractions negative they exceed 32 bits.
inline void MP_BilinearClamped(float x, float y, int width, int height, const uint16_t* img, int out[3]) {
    x = MP_SamplerCoord(x);
    y = MP_SamplerCoord(y);
    const int tx = static_cast<int>(x);
    const int ty = static_cast<int>(y);
    const int x0 = tx < 0 ? 0 : (tx >= width ? width - 1 : tx);
    const int y0 = ty < 0 ? 0 : (ty >= height ? height - 1 : ty);
    const int x1 = x0 + 1 >= width ? width - 1 : x0 + 1;
    const int y1 = y0 + 1 >= height ? height - 1 : y0 + 1;
    const int64_t fx = static_cast<int>((x - static_cast<float>(tx)) * 16384.0f);
    const int64_t fy = static_cast<int>((y - static_cast<float>(ty)) * 16384.0f);
    const uint16_t* p00 = img + (static_cast<size_t>(y0) * width + x0) * 3;
    const uint16_t* p01 = img + (static_cast<size_t>(y1) * width + x0) * 3;
    const uint16_t* p10 = p00 + (x1 - x0) * 3;
    const uint16_t* p11 = p01 + (x1 - x0) * 3;
    for (int c = 0; c < 3; ++c) {
        const int64_t left = (p00[c] * (16384 - fy) + p01[c] * fy) >> 14;
        const int64_t right = (p10[c] * (16384 - fy) + p11[c] * fy) >> 14;
        out[c] = static_cast<int>((left * (16384 - fx) + right * fx) >> 14);
    }
}

// Bilinear with clamped coordinates (MP_BilinearClamped), as floats v * MP_INV65535.
inline MP_RGB MP_tex2D16intBilinear(float x, float y, int width, int height, const uint16_t* image) {
    int v[3];
    MP_BilinearClamped(x, y, width, height, image, v);
    return {v[0] * MP_INV65535, v[1] * MP_INV65535, v[2] * MP_INV65535};
}
inline MP_RG MP_SampleBilinearRG(float x, float y, int width, int height, const uint16_t* image) {
    int v[3];
    MP_BilinearClamped(x, y, width, height, image, v);
    return {v[0] * MP_INV65535, v[1] * MP_INV65535};
}
// The same computation, each channel as an unscaled int (0..65535 for points inside the image).
inline void MP_SampleBilinearInt(float x, float y, int width, int height, const uint16_t* image, int* r, int* g,
                                 int* b) {
    int v[3];
    MP_BilinearClamped(x, y, width, height, image, v);
    *r = v[0];
    *g = v[1];
    *b = v[2];
}
inline int MP_SampleGreen(float x, float y, int width, int height, const uint16_t* image) {
    int v[3];
    MP_BilinearClamped(x, y, width, height, image, v);
    return v[1];
}
// The pixel at (trunc x, trunc y), each clamped to the image.
void MP_SampleNearest(float x, float y, int width, int height, const uint16_t* image, int* r, int* g, int* b);
// The pixel at (trunc x, trunc y), each wrapped into the image.
MP_RGB MP_tex2D16intSeemless(float x, float y, int width, int height, const uint16_t* image);
// Bilinear with wrap-around on both axes.
MP_RGB MP_tex2D16intBilinearSeemless(float x, float y, int width, int height, const uint16_t* image);
float MP_SampleWrapG(float x, float y, int width, int height, const uint16_t* image);

// --- six-point spline -------------------------------------------------------------------------------------
// The curve through (x1..x6, y1..y6); x1 and x6 are replaced by the fixed end knots -0.01 and 1.01.

// The curve at x; clamped to 0..1 only when clamp is not 0. All six y equal: y1, unclamped.
float MP_cubicSpline(float x, float x1, float x2, float x3, float x4, float x5, float x6, float y1, float y2,
                     float y3, float y4, float y5, float y6, int clamp);
// Writes a, b, c, d and xp of the record (index 0: lead-in, 1..5: segments, 6: flat continuation).
void MP_calcSplineCoefficients(float x1, float x2, float x3, float x4, float x5, float x6, float y1, float y2,
                               float y3, float y4, float y5, float y6, Params* params);
// table[i] = curve at i / 65535, clamped to 0..1, for i = first .. end - 1.
void MP_cubicSplineTable(int first, int end, float* table, float x1, float x2, float x3, float x4, float x5,
                         float x6, float y1, float y2, float y3, float y4, float y5, float y6);

// --- box blur ---------------------------------------------------------------------------------------------
// Iterated box blur of a one-channel plane read as signed 16-bit values: radius trunc(p[0][0] / p[1][0]),
// trunc(p[1][0]) passes, each horizontal then vertical over 2r values. Source and destination may be one
// plane. Each pass runs its rows, then its columns, on the task pool (MP_UI_GetThreadCount tasks) and gives the
// same bytes for any task count; a slice the pool refuses (abort) runs on the calling thread, so the blur always
// completes. The temporary plane is kept for the next blur (one plane, grown to the largest size asked).
// Returns 0, or -1 (destination untouched) when its buffers cannot be allocated.
int MP_BoxBlur16(int width, int height, const uint16_t* src, uint16_t* dst, int srcBytes, int dstBytes,
                 const Params* params);
// As MP_BoxBlur16, wrapping around the plane's edges instead of repeating them.
int MP_BoxBlur16Wrap(int width, int height, const uint16_t* src, uint16_t* dst, int srcBytes, int dstBytes,
                     const Params* params);
// Test hook: while set, the box blurs and the swirl resampler cannot have their own buffers (they return
// -1 as when the memory is refused).
void MP_SupportTestFailMemory(bool fail);

// --- swirl resampler --------------------------------------------------------------------------------------
// Turns, swirls and zooms the source about a centre (relative 0..1) into dst. angle 0.5, swirl 0.5, zoom 0
// is the identity up to the zoom factor 1/0.9995. seamless != 0 samples with wrap-around, else clamped with
// black outside. Uses work table A and PreviewJob's task template. Returns 0, or -1 (destination untouched)
// when its scratch image cannot be allocated.
int MP_StructureSwirl(int width, int height, const uint16_t* src, uint16_t* dst, float angle, float swirl,
                      float zoom, float centerX, float centerY, int seamless);
// Row task of the seamless swirl: the job pointer is an MP_RotateJob.
void MP_calcStructureSwirlRows(TaskFuncParams t);

// --- tone-mapping detail mix and power table --------------------------------------------------------------
// Mixes the effect colour ce with the base colour c0 by brightness damping l, detail and micro-detail and
// fades to c0 by the base luminance lum0. The result is returned and stored into ce.
// Inlined into the tone-mapping row tasks, which take it once per pixel.
MP_ROW_INLINE MP_RGB MP_calcTMdampdetdark(const MP_RGB& c0, MP_RGB& ce, const MP_RGB& w, float l, float lumdet,
                                          float detail, float microdetail, float lum0) {
    const float lumw = ce.g * w.g + ce.r * w.r + ce.b * w.b;
    const float lume = lumw > 0.0f ? (lumw < 1.0f ? lumw : 1.0f) : 0.0f;
    const float v = 1.0f - lume * l;
    float m = std::sqrt(ce.r * ce.r + ce.g * ce.g + ce.b * ce.b);
    // A black effect colour has no length; the floor keeps the micro-detail term finite.
    if (!(m >= 1e-6f))
        m = 1e-6f;
    const float F = ((1.0f / m * MP_TM_MIKRO_MUL * lumdet + 1.0f) * microdetail +
                     (lumdet * MP_TM_MAKRO_MUL + 1.0f) * (1.0f - microdetail)) *
                        detail +
                    (1.0f - detail);
    const float q = (0.5f - lum0) * 2.0f;
    const float q3 = q * q * q;
    const float wgt = 1.0f - q3 * q3;
    const float ke = wgt * F * v;
    const float k0 = (1.0f - v) * wgt * F + (1.0f - wgt);
    const MP_RGB out = {ce.r * ke + c0.r * k0, ce.g * ke + c0.g * k0, ce.b * ke + c0.b * k0};
    ce = out;
    return out;
}
// MP_PowerTable[i] = (i / 65535) ^ (s * 0.999 + 1.001). Uses KernelJob.powerExponent.
void MP_BuildPowerTable(float s);
void MP_calcPowerTable(TaskFuncParams t);
extern float MP_PowerTable[65536];
