/*
 * Applies colour effects that need only the pixel itself, its luminance or its row, such as a
 * colour temperature, a grey conversion or a red correction. A dispatcher derives numbers from the
 * sliders, stores them in KernelJob and calls runMember; the common runner fills the tables the
 * effect needs and then starts the full or the fast row tasks. Those tasks build an operator that
 * reads KernelJob, Params and the tables. Because KernelJob, the work tables and g_powerTable are
 * shared, a run must be finished before another dispatcher stores its values.
 */
#include "mp_colour_pixel.h"

#include "mp_colour_frame.h"

#include "../../image/mp_statistics.h"
#include "../../mp_run_state.h"
#include "../../mp_settings.h"
#include "../../mp_support.h"
#include "../../mp_table_tasks.h"

#include <algorithm>
#include <cmath>

// Every operator below is a small struct read once per row task from KernelJob and the Params record:
//   fast(s, d)   writes the effect of source pixel s into d (16-bit values),
//   effect(s)    returns the effect as floats 0..1 for the finishing step of the full row task,
//   setRow(y)    per-row values (only the under-water cast has any).
// The row task templates run an operator over the rows of a task.

namespace {

// The second integer table of the family (the power table of the time of day); the mask tables use the
// engine's integer work table.
int g_powerTable[MP_TABLE_SIZE];

const KernelJobRecord& jobOf(const TaskFuncParams& t) { return *static_cast<const KernelJobRecord*>(t.job); }

// The operator is a local, non-const object because setRow changes it: bands running at the same
// time each have their own per-row values. setRow gets the row number within the whole image, so
// bands join without a step.
template <class Op>
void fastRows(const TaskFuncParams& t) {
    const KernelJobRecord& job = jobOf(t);
    Op op(job, *t.params);
    for (int y = t.firstRow; y < t.endRow; ++y) {
        op.setRow(y);
        const uint16_t* s = MP_SrcRow(job, y);
        uint16_t* d = MP_DstRow(job, y);
        for (int x = 0; x < job.width; ++x)
            op.fast(s + 3 * static_cast<size_t>(x), d + 3 * static_cast<size_t>(x));
    }
}

template <class Op>
void fullRows(const TaskFuncParams& t) {
    const KernelJobRecord& job = jobOf(t);
    Op op(job, *t.params);
    // kLayer and kGeometry have to be the slots that the dispatcher gave to runMember, otherwise
    // the finishing step would read other slots than the ones the runner prepared.
    const MP_FinishState f = MP_FinishBegin(t.params, job.width, job.height, Op::kLayer, Op::kGeometry);
    for (int y = t.firstRow; y < t.endRow; ++y) {
        op.setRow(y);
        MP_ColourFinishRow(f, y, job.width, MP_SrcRow(job, y), MP_DstRow(job, y),
                           [&op](int, const uint16_t* s) { return op.effect(s); });
    }
}

inline MP_RGB readRGB(const uint16_t* s) { return {s[0] * MP_INV65535, s[1] * MP_INV65535, s[2] * MP_INV65535}; }

// Q14 luminance weights as unsigned ints (each 0..16384 since the weights are limited to 0..1).
inline void lumQ14(const Params* p, int out[3]) {
    // Truncation may leave the sum just under 16384. Weights 0.299, 0.587 and 0.114 become 4898,
    // 9617 and 1867, together 16382, so white reads entry 65527 instead of 65535.
    const MP_LumWeights l = MP_ReadLumWeights(p);
    out[0] = static_cast<int>(l.r * 16384.0f);
    out[1] = static_cast<int>(l.g * 16384.0f);
    out[2] = static_cast<int>(l.b * 16384.0f);
}

// Index (Q14(lb)·B + Q14(lg)·G + Q14(lr)·R) >> 14, clamped to 65535. Unsigned: three weights of up to 16384
// times 65535 exceed the signed range.
inline uint32_t lumIndex14(const uint32_t q[3], const uint16_t* s) {
    // The largest possible sum, 3 * 16384 * 65535 = 3221176320, still fits into 32 unsigned bits.
    // The clamp matters when the weights add up to more than 1.
    const uint32_t v = (q[2] * s[2] + q[1] * s[1] + q[0] * s[0]) >> 14;
    return v < 65535u ? v : 65535u;
}

// The slot-1 curve into the integer mask table (0..32767), through work table D, for entries [first, end).
void maskTableQ15(const TaskFuncParams& t) {
    // The slot stores the curve's values interleaved; the spline call takes the six even entries
    // first and then the six odd ones.
    const float* c = t.params->p[1];
    MP_cubicSplineTable(t.firstRow, t.endRow, MP_WorkTableD, c[0], c[2], c[4], c[6], c[8], c[10], c[1], c[3], c[5],
                        c[7], c[9], c[11]);
    const int first = std::max(0, t.firstRow);
    const int end = std::min(MP_TABLE_SIZE, t.endRow);
    // The scale is 32767 and not 32768 so that the weight and its complement 32767 - w are both
    // non-negative for curve values within 0..1. Work table D is only an intermediate step here.
    for (int i = first; i < end; ++i)
        MP_WorkTableInt[i] = static_cast<int>(MP_WorkTableD[i] * 32767.0f);
}

// --- colour temperature and time of day -------------------------------------------------------------------

// Shared per-pixel arithmetic of both: channel factor in Q14, then the Q15 mask mix with the source; `power`
// maps the factored channel (identity for the temperature).
struct TemperatureCore {
    // q holds the luminance weights from ival[0..2] and f the channel factors from ival[3..5],
    // both with 16384 standing for 1.
    uint32_t q[3];
    uint32_t f[3];
    // Points into the shared integer table, so the table tasks of the run must have filled it
    // before a row is processed.
    const int* mask;

    explicit TemperatureCore(const KernelJobRecord& job) : mask(MP_WorkTableInt) {
        for (int c = 0; c < 3; ++c) {
            q[c] = static_cast<uint32_t>(job.ival[c]);
            f[c] = static_cast<uint32_t>(job.ival[3 + c]);
        }
    }
    // Power is fixed at compile time, so the temperature needs no table and may pass a null
    // powerTable.
    template <bool Power>
    inline void calc(const uint16_t* s, uint32_t out[3], const int* powerTable) const {
        // The weight comes from the luminance of the source pixel and is the same for all three
        // channels, so the mask mix does not shift the hue by itself.
        const uint32_t w = static_cast<uint32_t>(mask[lumIndex14(q, s)]);
        for (int c = 0; c < 3; ++c) {
            uint32_t v = (s[c] * f[c]) >> 14;
            // Limits the value before it serves as an index into the power table and before the
            // product with w below.
            v = v < 65535u ? v : 65535u;
            if (Power)
                v = static_cast<uint32_t>(powerTable[v]);
            // Example: a channel of 40000 with factor 20480 (1.25) becomes 50000; with w = 16383
            // the mix gives 44998, about halfway. The weights add up to 32767 while the shift
            // divides by 32768, so an unchanged 65535 comes out as 65533.
            out[c] = (v * w + (32767u - w) * s[c]) >> 15;
        }
    }
};

struct TemperatureOp {
    // Slot 0 is the slider and slot 1 the mask curve, so the layer follows at 2 and the masks at
    // 3.
    static constexpr int kLayer = 2;
    static constexpr int kGeometry = 3;
    TemperatureCore core;
    TemperatureOp(const KernelJobRecord& job, const Params&) : core(job) {}
    void setRow(int) {}
    inline void fast(const uint16_t* s, uint16_t* d) const {
        uint32_t o[3];
        core.calc<false>(s, o, nullptr);
        d[0] = static_cast<uint16_t>(o[0]);
        d[1] = static_cast<uint16_t>(o[1]);
        d[2] = static_cast<uint16_t>(o[2]);
    }
    inline MP_RGB effect(const uint16_t* s) const {
        uint32_t o[3];
        core.calc<false>(s, o, nullptr);
        return {o[0] * MP_INV65535, o[1] * MP_INV65535, o[2] * MP_INV65535};
    }
};

// Same arithmetic as the temperature, with one more step: the factored channel goes through
// g_powerTable, which carries the brightness of the hour. The mask then mixes this result with the
// source.
struct DaytimeOp {
    static constexpr int kLayer = 2;
    static constexpr int kGeometry = 3;
    TemperatureCore core;
    DaytimeOp(const KernelJobRecord& job, const Params&) : core(job) {}
    void setRow(int) {}
    inline void fast(const uint16_t* s, uint16_t* d) const {
        uint32_t o[3];
        core.calc<true>(s, o, g_powerTable);
        d[0] = static_cast<uint16_t>(o[0]);
        d[1] = static_cast<uint16_t>(o[1]);
        d[2] = static_cast<uint16_t>(o[2]);
    }
    inline MP_RGB effect(const uint16_t* s) const {
        uint32_t o[3];
        core.calc<true>(s, o, g_powerTable);
        return {o[0] * MP_INV65535, o[1] * MP_INV65535, o[2] * MP_INV65535};
    }
};

// Hour tables of the time of day: light and temperature (relative, as the temperature slider) by hour 0..24.
constexpr float kDayLight[25] = {0.0f,  0.02f, 0.1f,  0.25f, 0.5f, 0.8f,  0.9f,  0.94f, 0.96f,
                                 0.98f, 0.99f, 1.01f, 1.0f,  0.99f, 0.97f, 0.95f, 0.93f, 0.9f,
                                 0.8f,  0.5f,  0.25f, 0.1f,  0.02f, 0.0f,  0.0f};
// Entries are on the scale of the temperature slider, so 0.3538 at noon stands for 0.3538 * 15500
// + 1000 = 6484 kelvin and 0.13 at night for 3015. Entry 24 exists for the interpolation of the
// last hour.
constexpr float kDayTemperature[25] = {0.13f, 0.13f,   0.13f,   0.16f, 0.24f, 0.38f, 0.43f, 0.42f, 0.41f,
                                       0.38f, 0.36f,   0.3538f, 0.3538f, 0.36f, 0.38f, 0.41f, 0.43f, 0.45f,
                                       0.35f, 0.25f,   0.16f,   0.13f,  0.13f, 0.13f, 0.13f};

// --- grey conversion --------------------------------------------------------------------------------------

struct GreyscaleOp {
    static constexpr int kLayer = 6;
    static constexpr int kGeometry = 7;
    // One weight for each hue centre at 0, 60, 120, 180, 240 and 300 degrees; 1 is neutral.
    float wt[6];
    GreyscaleOp(const KernelJobRecord& job, const Params&) {
        for (int i = 0; i < 6; ++i)
            wt[i] = job.fval[i];
    }
    void setRow(int) {}
    // The grey value on the 16-bit scale.
    inline float grey(const uint16_t* s) const {
        const int R = s[0], G = s[1], B = s[2];
        const int mx = std::max(R, std::max(G, B));
        const int mn = std::min(R, std::min(G, B));
        float d = static_cast<float>(mx - mn);
        // Equal channels would divide by zero below. The small floor gives them hue 0 and a
        // saturation near 0, so the hue weights have almost no say in a grey pixel.
        if (d <= 0.0f)
            d = 0.001f;
        float h = 0.0f;
        float S = 0.0f;
        if (mx > 0) {
            S = std::min(d / static_cast<float>(mx), 1.0f);
            if (R == mx)
                h = static_cast<float>(G - B) / d;
            else if (G == mx)
                h = static_cast<float>(B - R) / d + 2.0f;
            else
                h = static_cast<float>(R - G) / d + 4.0f;
            h *= 60.0f;
            if (h < 0.0f)
                h += 360.0f;
        }
        // Triangular hue weights of height 60 around red, yellow, green, cyan, blue and magenta.
        float sum = 0.0f;
        // Red has its peak at 0 degrees and therefore needs two separate branches, one on each
        // side of the wrap. At any hue the neighbouring triangles add up to 60: at 30 degrees red
        // and yellow count 30 each.
        if (h <= 60.0f)
            sum += wt[0] * (60.0f - h);
        if (h >= 300.0f)
            sum += wt[0] * (h - 300.0f);
        if (h < 60.0f)
            sum += wt[1] * h;
        else if (h < 120.0f)
            sum += wt[1] * (120.0f - h);
        if (h >= 60.0f && h < 120.0f)
            sum += wt[2] * (h - 60.0f);
        else if (h >= 120.0f && h < 180.0f)
            sum += wt[2] * (180.0f - h);
        if (h >= 120.0f && h < 180.0f)
            sum += wt[3] * (h - 120.0f);
        else if (h >= 180.0f && h < 240.0f)
            sum += wt[3] * (240.0f - h);
        if (h >= 180.0f && h < 240.0f)
            sum += wt[4] * (h - 180.0f);
        else if (h >= 240.0f && h < 300.0f)
            sum += wt[4] * (300.0f - h);
        if (h >= 240.0f && h < 300.0f)
            sum += wt[5] * (h - 240.0f);
        else if (h >= 300.0f && h < 360.0f)
            sum += wt[5] * (360.0f - h);
        // The factor is a little below one third, so white gives about 65528 with neutral weights.
        const float M = static_cast<float>(R + G + B) * 0.3333f;
        // Splits the mean M into a coloured part, scaled by the hue weight, and a grey part that
        // the sliders do not touch. Pure red of 65535 has M = 21843 and S = 1, so a red weight of
        // 2 gives about 43686.
        return M * S * sum * (1.0f / 60.0f) + (1.0f - S) * M;
    }
    inline void fast(const uint16_t* s, uint16_t* d) const {
        // Weights can carry the grey value outside the 16-bit range, and MP_Sat16 limits it before
        // it is stored.
        const uint16_t v = MP_Sat16(grey(s));
        d[0] = d[1] = d[2] = v;
    }
    inline MP_RGB effect(const uint16_t* s) const {
        const float v = MP_Clamp01(grey(s) / 65535.0f);
        return {v, v, v};
    }
};

// --- under-water cast -------------------------------------------------------------------------------------

struct UnderWaterOp {
    static constexpr int kLayer = 1;
    static constexpr int kGeometry = 2;
    float s0;
    float height;
    // Neutral until setRow has run; both row templates call it before the first pixel of each row.
    uint32_t k[3] = {16384, 16384, 16384};
    UnderWaterOp(const KernelJobRecord& job, const Params&) : s0(job.fval[0]), height(static_cast<float>(job.height)) {}
    void setRow(int y) {
        // The depth grows by up to 0.2 from the top row to the bottom. The division is defined
        // because the runner starts no rows for heights below 1.
        const float d = s0 + (static_cast<float>(y) / height) * 0.2f;
        // Red fades first, green from depth 0.25 and blue from 0.5. At depth 0.5 the factors are
        // 4096, 10240 and 16384, which leaves a quarter of red, five eighths of green and all of
        // blue.
        const float a[3] = {1.5f * d, 1.5f * (d - 0.25f), 1.5f * (d - 0.5f)};
        for (int c = 0; c < 3; ++c)
            k[c] = static_cast<uint32_t>(16384 - static_cast<int>(MP_Clamp01(a[c]) * 16384.0f));
    }
    inline void fast(const uint16_t* s, uint16_t* d) const {
        // No clamp is needed: a factor is at most 16384, so the result cannot exceed the source
        // value.
        for (int c = 0; c < 3; ++c)
            d[c] = static_cast<uint16_t>((s[c] * k[c]) >> 14);
    }
    inline MP_RGB effect(const uint16_t* s) const {
        return {((s[0] * k[0]) >> 14) * MP_INV65535, ((s[1] * k[1]) >> 14) * MP_INV65535,
                ((s[2] * k[2]) >> 14) * MP_INV65535};
    }
};

// --- colour solarisation ----------------------------------------------------------------------------------

struct SolarizeOp {
    static constexpr int kLayer = 1;
    static constexpr int kGeometry = 2;
    float k;
    MP_LumWeights l;
    SolarizeOp(const KernelJobRecord& job, const Params& p) : k(job.fval[0]), l(MP_ReadLumWeights(&p)) {}
    void setRow(int) {}
    inline MP_RGB effect(const uint16_t* s) const {
        const MP_RGB c = readRGB(s);
        const float Y = l.r * c.r + l.g * c.g + l.b * c.b;
        // The luminance runs along a triangle wave of period 2, rising over 0..1 and falling over
        // 1..2. Example: Y = 0.5 with k = 3.499 gives t = 1.7495 and a folded value of 0.2505.
        float t = Y * k;
        if (t >= 2.0f)
            t -= 2.0f;
        // A second step is needed because k reaches 5.999; with weights that add up to 1, t is
        // then below 6 and two subtractions bring it under 2.
        if (t >= 2.0f)
            t -= 2.0f;
        const float v = t > 1.0f ? 2.0f - t : t;
        if (t > 0.0f && Y > 0.0f) {
            const float a = 1.0f / std::sqrt(c.r * c.r + c.g * c.g + c.b * c.b + 0.001f);
            const MP_RGB n = {a * c.r, a * c.g, a * c.b};
            const float mx = std::max(n.r, std::max(n.g, n.b));
            if (mx > 0.0f) {
                // Scales the colour so that its largest channel becomes v while the ratios between
                // the channels stay. The length factor a cancels out in the result.
                const float m = v / mx;
                return {n.r * m, n.g * m, n.b * m};
            }
        }
        // Black pixels and a t of exactly 0 have no direction or brightness to work with and keep
        // the source colour.
        return c;
    }
    inline void fast(const uint16_t* s, uint16_t* d) const { MP_WritePixelClamped(effect(s), d); }
};

// --- colour vividness -------------------------------------------------------------------------------------

struct IntensityOp {
    static constexpr int kLayer = 2;
    static constexpr int kGeometry = 3;
    MP_LumWeights l;
    // Both tables are written by MP_calcColorIntensityTable: A bends each channel, B turns the
    // luminance into the mix weight.
    const float* power = MP_WorkTableA;
    const float* mask = MP_WorkTableB;
    IntensityOp(const KernelJobRecord&, const Params& p) : l(MP_ReadLumWeights(&p)) {}
    void setRow(int) {}
    inline MP_RGB effect(const uint16_t* s) const {
        const MP_RGB c = readRGB(s);
        const float vr = power[MP_UnitIndex(c.r)];
        const float vg = power[MP_UnitIndex(c.g)];
        const float vb = power[MP_UnitIndex(c.b)];
        const float sum = vr + vg + vb;
        // F restores the channel sum, so the curve spreads the channels apart without brightening
        // the pixel, apart from the limit at 1. With exponent 2, (0.8, 0.4, 0.4) becomes about
        // (0.97, 0.32, 0.32), again a sum of 1.6. A zero sum takes F = 1 to avoid the division.
        const float F = sum > 0.0f ? (c.r + c.g + c.b) / sum : 1.0f;
        const float w = mask[MP_UnitIndex(l.r * c.r + l.g * c.g + l.b * c.b)];
        const float u = 1.0f - w;
        return {u * c.r + w * std::min(vr * F, 1.0f), u * c.g + w * std::min(vg * F, 1.0f),
                u * c.b + w * std::min(vb * F, 1.0f)};
    }
    inline void fast(const uint16_t* s, uint16_t* d) const { MP_WritePixelClamped(effect(s), d); }
};

// --- colour mix -------------------------------------------------------------------------------------------

struct ColorMixOp {
    static constexpr int kLayer = 2;
    static constexpr int kGeometry = 3;
    float s;
    MP_RGB colour;
    MP_LumWeights l;
    ColorMixOp(const KernelJobRecord& job, const Params& p)
        : s(job.fval[0]), colour{job.fval[1], job.fval[2], job.fval[3]}, l(MP_ReadLumWeights(&p)) {}
    void setRow(int) {}
    // One pass: the direction of base + colour, scaled to the luminance of `lumOf`, mixed with the source.
    inline MP_RGB pass(const MP_RGB& base, const MP_RGB& src) const {
        const MP_RGB u = {base.r + colour.r, base.g + colour.g, base.b + colour.b};
        const float q = u.r * u.r + u.g * u.g + u.b * u.b;
        // Grey direction, each part 1 / sqrt(3), for the case that base and colour are both black
        // and no direction can be computed.
        MP_RGB n = {0.57734996f, 0.57734996f, 0.57734996f};
        if (q > 0.0f) {
            const float len = std::sqrt(q);
            n = {u.r / len, u.g / len, u.b / len};
        }
        const float Y = l.r * base.r + l.g * base.g + l.b * base.b;
        // Gives the new direction the luminance of base, weighted by s. The 0.001 keeps the
        // divisor positive even when the luminance weights are all 0.
        const float k = Y / (l.r * n.r + l.g * n.g + l.b * n.b + 0.001f) * s;
        const float o = 1.0f - s;
        return {n.r * k + o * src.r, n.g * k + o * src.g, n.b * k + o * src.b};
    }
    inline MP_RGB effect(const uint16_t* px) const {
        const MP_RGB c = readRGB(px);
        // The second pass starts from the result of the first and so moves further towards the
        // colour, but both mix with the original pixel. With s = 0 the source comes back
        // unchanged.
        return pass(pass(c, c), c);
    }
    inline void fast(const uint16_t* s, uint16_t* d) const { MP_WritePixelClamped(effect(s), d); }
};

// --- grey ink ---------------------------------------------------------------------------------------------

struct TintOp {
    static constexpr int kLayer = 2;
    static constexpr int kGeometry = 3;
    float t;
    MP_LumWeights l;
    const float* mask = MP_WorkTableB;
    TintOp(const KernelJobRecord& job, const Params& p) : t(job.fval[0]), l(MP_ReadLumWeights(&p)) {}
    void setRow(int) {}
    inline MP_RGB effect(const uint16_t* s) const {
        const MP_RGB c = readRGB(s);
        const float m = mask[MP_UnitIndex(l.r * c.r + l.g * c.g + l.b * c.b)];
        const float u = 1.0f - m;
        const float k = 1.0f - t;
        // Moves each channel towards white by t, as far as the mask allows: a channel of 0.5 with
        // t = 0.5 and m = 1 becomes 0.75.
        return {u * c.r + m * (k * c.r + t), u * c.g + m * (k * c.g + t), u * c.b + m * (k * c.b + t)};
    }
    inline void fast(const uint16_t* s, uint16_t* d) const {
        // Works on the 16-bit scale directly and spares the conversion to floats 0..1 and back.
        // The index limits match those of MP_UnitIndex, including entry 0 for a value that is not
        // a number.
        const float Y = l.r * s[0] + l.g * s[1] + l.b * s[2];
        const float m = mask[Y > 0.0f ? (Y < 65535.0f ? static_cast<int>(Y) : 65535) : 0];
        const float u = 1.0f - m;
        const float k = 1.0f - t;
        const float white = t * 65535.0f;
        for (int c = 0; c < 3; ++c) {
            const float V = s[c];
            d[c] = MP_Sat16(u * V + m * (k * V + white));
        }
    }
};

// --- red-eye reduction ------------------------------------------------------------------------------------

struct RedEyesOp {
    static constexpr int kLayer = 1;
    static constexpr int kGeometry = 2;
    float k;
    RedEyesOp(const KernelJobRecord& job, const Params&) : k(job.fval[0]) {}
    void setRow(int) {}
    // The new red of (r, g, b), all on one scale; the floor 0.001 is in the units of that scale.
    inline float red(float r, float g, float b) const {
        // Compares red with the mean of green and blue and acts only above the threshold k. With k
        // = 2, the pixel (0.9, 0.3, 0.3) has q = 3, so o = 0.75 and red falls to 0.45.
        float h = (g + b) * 0.5f;
        if (h <= 0.0f)
            h = 0.001f;
        const float q = r / h;
        if (q > k) {
            // The correction starts at 0 on the threshold, which avoids a visible edge, and is
            // complete once q lies 4/3 above k; red then equals the mean of the other two.
            const float o = std::min((q - k) * 0.75f, 1.0f);
            return (1.0f - o) * r + o * (g + b) * 0.5f;
        }
        return r;
    }
    inline MP_RGB effect(const uint16_t* s) const {
        const MP_RGB c = readRGB(s);
        return {red(c.r, c.g, c.b), c.g, c.b};
    }
    inline void fast(const uint16_t* s, uint16_t* d) const {
        const uint16_t g = s[1], b = s[2];
        d[0] = MP_Sat16(red(s[0], g, b));
        d[1] = g;
        d[2] = b;
    }
};

// Runs a member: the derived values are already in KernelJob.
int runMember(int width, int height, uint16_t* src, uint16_t* dst, Params* params, MP_TaskFunc full,
              MP_TaskFunc fast, MP_TaskFunc table, int layerSlot, int interval) {
    MP_ColourKernelRun run;
    run.full = full;
    run.fast = fast;
    run.table = table;
    run.layerSlot = layerSlot;
    // The mask slot follows the layer slot in every operator above, so callers pass only the
    // layer.
    run.geometrySlot = layerSlot + 1;
    run.interval = interval;
    return MP_RunColourKernel(width, height, src, dst, params, run);
}

// Fills ival[0..2], which TemperatureCore reads as its luminance weights; the factors go to
// ival[3..5] separately.
void storeLumQ14(const Params* p) {
    int q[3];
    lumQ14(p, q);
    for (int c = 0; c < 3; ++c)
        KernelJob.ival[c] = q[c];
}

} // namespace

// --- derived values ---------------------------------------------------------------------------------------------

void MP_ColourTemperatureFactors(float kelvin, int factors[3]) {
    float g[3];
    MP_ColorTemperatureToRGB(kelvin, &g[0], &g[1], &g[2]);
    const float m = (g[0] + g[1] + g[2]) / 3.0f;
    const int mq = static_cast<int>(m * 16384.0f);
    for (int c = 0; c < 3; ++c)
        factors[c] = mq - static_cast<int>(g[c] * 16384.0f) + 16384;
}

void MP_DaytimeValues(float s0, float* power, float* kelvin) {
    // The factor 0.9999 keeps t below 24, so the entry i + 1 used for the interpolation stays
    // within the 25 values.
    const float t = MP_SlotUnit(s0) * 24.0f * 0.9999f;
    const int i = std::min(23, static_cast<int>(t));
    const float f = t - static_cast<float>(i);
    const float l = (1.0f - f) * kDayLight[i] + f * kDayLight[i + 1];
    // More light gives a smaller exponent and a brighter picture. Full light 1 gives an exponent
    // of 1; midnight with light 0 gives 1.995, which the square below raises to about 3.98.
    float p = (1.0f - 0.5f * l) * 1.99f + 0.005f;
    if (p >= 1.0f)
        p = p * p;
    *power = p;
    *kelvin = ((1.0f - f) * kDayTemperature[i] + f * kDayTemperature[i + 1]) * 15500.0f + 1000.0f;
}

// --- table tasks ------------------------------------------------------------------------------------------------

void MP_calcColorTemperatureMaskTable(TaskFuncParams t) { maskTableQ15(t); }

void MP_calcDaytimeTables(TaskFuncParams t) {
    // Mask and power table are filled in one task over the same entries, because the runner takes
    // a single table task.
    maskTableQ15(t);
    const float p = jobOf(t).fval[0];
    const int first = std::max(0, t.firstRow);
    const int end = std::min(MP_TABLE_SIZE, t.endRow);
    // The exponent is positive for the light values in use, so the ends stay fixed: 0 maps to 0
    // and 65535 to 65535.
    for (int i = first; i < end; ++i)
        g_powerTable[i] = static_cast<int>(std::pow(static_cast<float>(i) / 65535.0f, p) * 65535.0f);
}

void MP_calcColorIntensityTable(TaskFuncParams t) {
    const KernelJobRecord& job = jobOf(t);
    const float p = job.fval[0];
    const float q = job.fval[1];
    const int first = std::max(0, t.firstRow);
    const int end = std::min(MP_TABLE_SIZE, t.endRow);
    // q is the inverse of ln(2) to the power p, which makes the curve reach 1 at the last 16-bit
    // value whatever the exponent.
    for (int i = first; i < end; ++i)
        MP_WorkTableA[i] = std::pow(std::log(static_cast<float>(i) * MP_INV65535 + 1.0f), p) * q;
    // The mask curve in table B belongs to the same run and covers the same entries as the loop
    // above.
    MP_calcSplineTableSlot1B(t);
}

void MP_calcColorTintMaskTable(TaskFuncParams t) {
    // Same curve arguments as in maskTableQ15, but the floats stay in table B, where TintOp looks
    // them up.
    const float* c = t.params->p[1];
    MP_cubicSplineTable(t.firstRow, t.endRow, MP_WorkTableB, c[0], c[2], c[4], c[6], c[8], c[10], c[1], c[3], c[5],
                        c[7], c[9], c[11]);
}

// --- row tasks --------------------------------------------------------------------------------------------------

void MP_calcColorTemperatureRowsFull(TaskFuncParams t) { fullRows<TemperatureOp>(t); }
void MP_calcColorTemperatureRowsFast(TaskFuncParams t) { fastRows<TemperatureOp>(t); }
void MP_calcDaytimeRowsFull(TaskFuncParams t) { fullRows<DaytimeOp>(t); }
void MP_calcDaytimeRowsFast(TaskFuncParams t) { fastRows<DaytimeOp>(t); }
void MP_calcGreyscaleRowsFull(TaskFuncParams t) { fullRows<GreyscaleOp>(t); }
void MP_calcGreyscaleRowsFast(TaskFuncParams t) { fastRows<GreyscaleOp>(t); }
void MP_calcUnderWaterRowsFull(TaskFuncParams t) { fullRows<UnderWaterOp>(t); }
void MP_calcUnderWaterRowsFast(TaskFuncParams t) { fastRows<UnderWaterOp>(t); }
void MP_calcColorSolarizeRowsFull(TaskFuncParams t) { fullRows<SolarizeOp>(t); }
void MP_calcColorSolarizeRowsFast(TaskFuncParams t) { fastRows<SolarizeOp>(t); }
void MP_calcColorIntensityRowsFull(TaskFuncParams t) { fullRows<IntensityOp>(t); }
void MP_calcColorIntensityRowsFast(TaskFuncParams t) { fastRows<IntensityOp>(t); }
void MP_calcColorMixRowsFull(TaskFuncParams t) { fullRows<ColorMixOp>(t); }
void MP_calcColorMixRowsFast(TaskFuncParams t) { fastRows<ColorMixOp>(t); }
void MP_calcColorTintRowsFull(TaskFuncParams t) { fullRows<TintOp>(t); }
void MP_calcColorTintRowsFast(TaskFuncParams t) { fastRows<TintOp>(t); }
void MP_calcRedEyesRowsFull(TaskFuncParams t) { fullRows<RedEyesOp>(t); }
void MP_calcRedEyesRowsFast(TaskFuncParams t) { fastRows<RedEyesOp>(t); }

// --- dispatchers ------------------------------------------------------------------------------------------------

int MP_calcPixelColorTemperature(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    // Maps the slider to 1000..16500 kelvin.
    const float kelvin = MP_SlotUnit(params->p[0][0]) * 15500.0f + 1000.0f;
    int f[3];
    MP_ColourTemperatureFactors(kelvin, f);
    storeLumQ14(params);
    for (int c = 0; c < 3; ++c)
        KernelJob.ival[3 + c] = f[c];
    return runMember(width, height, src, dst, params, MP_calcColorTemperatureRowsFull,
                     MP_calcColorTemperatureRowsFast, MP_calcColorTemperatureMaskTable, 2, 8);
}

int MP_calcPixelDaytime(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    float power, kelvin;
    MP_DaytimeValues(params->p[0][0], &power, &kelvin);
    int f[3];
    MP_ColourTemperatureFactors(kelvin, f);
    storeLumQ14(params);
    for (int c = 0; c < 3; ++c)
        KernelJob.ival[3 + c] = f[c];
    // Only the table task reads this exponent; the row tasks see it through g_powerTable.
    KernelJob.fval[0] = power;
    return runMember(width, height, src, dst, params, MP_calcDaytimeRowsFull, MP_calcDaytimeRowsFast,
                     MP_calcDaytimeTables, 2, 8);
}

int MP_calcPixelGreyscale(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    // A slider of 0.5 gives weight 1, and with all six there the result is the plain channel mean.
    for (int i = 0; i < 6; ++i)
        KernelJob.fval[i] = MP_SlotValue(params->p[i][0]) * 2.0f;
    return runMember(width, height, src, dst, params, MP_calcGreyscaleRowsFull, MP_calcGreyscaleRowsFast, nullptr,
                     6, 4);
}

int MP_calcPixelUnderWater(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    KernelJob.fval[0] = MP_SlotUnit(params->p[0][0]);
    return runMember(width, height, src, dst, params, MP_calcUnderWaterRowsFull, MP_calcUnderWaterRowsFast, nullptr,
                     1, 8);
}

int MP_calcPixelColorSolarize(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    KernelJob.fval[0] = MP_SlotUnit(params->p[0][0]) * 5.0f + 0.999f;
    return runMember(width, height, src, dst, params, MP_calcColorSolarizeRowsFull, MP_calcColorSolarizeRowsFast,
                     nullptr, 1, 8);
}

int MP_calcPixelColorIntensity(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    const float s0 = MP_SlotUnit(params->p[0][0]);
    // Two straight pieces that meet at 0.5 with p = 1.25; the upper one is four times as steep and
    // ends at 6.25. At slider 0 the exponent is 0, all table entries are equal and the effect is a
    // grey of the channel mean.
    const float p = s0 < 0.5f ? 10.0f * (s0 / 4.0f) : 10.0f * (s0 - 0.375f);
    KernelJob.fval[0] = p;
    KernelJob.fval[1] = 1.0f / static_cast<float>(std::pow(std::log(2.0), static_cast<double>(p)));
    return runMember(width, height, src, dst, params, MP_calcColorIntensityRowsFull, MP_calcColorIntensityRowsFast,
                     MP_calcColorIntensityTable, 2, 8);
}

int MP_calcPixelColorMix(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    KernelJob.fval[0] = MP_SlotUnit(params->p[0][0]);
    // The mix colour sits in entries 2..4 of slot 1. These must be stored as fval[1..3], where the
    // operator's constructor expects them.
    for (int c = 0; c < 3; ++c)
        KernelJob.fval[1 + c] = MP_SlotUnit(params->p[1][2 + c]);
    return runMember(width, height, src, dst, params, MP_calcColorMixRowsFull, MP_calcColorMixRowsFast, nullptr, 2,
                     8);
}

int MP_calcPixelColorTint(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    KernelJob.fval[0] = MP_SlotValue(params->p[0][0]);
    return runMember(width, height, src, dst, params, MP_calcColorTintRowsFull, MP_calcColorTintRowsFast,
                     MP_calcColorTintMaskTable, 2, 8);
}

int MP_calcPixelRedEyes(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    // A higher slider lowers the ratio at which red is corrected: 0.6 gives a threshold of 2, and
    // 1 gives 0, so any pixel with red in it is affected.
    KernelJob.fval[0] = (1.0f - MP_SlotValue(params->p[0][0])) * 5.0f;
    return runMember(width, height, src, dst, params, MP_calcRedEyesRowsFull, MP_calcRedEyesRowsFast, nullptr, 1, 8);
}

// Adds the address and byte size of the one table that this unit owns itself. The table is static,
// so the pointer stays valid as long as the program runs.
void MP_ColourPixelRunState(std::vector<MP_StateBlock>& blocks) {
    blocks.push_back({g_powerTable, sizeof g_powerTable});
}
