/*
 * Recolours pixels by hue: each operator takes a pixel to hue, saturation and value, changes it by
 * slider strengths and returns floats. A dispatcher turns the sliders into numbers in KernelJob
 * and calls runMember, which names the row tasks, the table task and the slots for the common
 * runner. Each row task then builds its operator from KernelJob and Params and runs it through
 * fastRows or fullRows. KernelJob and the work tables are shared between the kernels, so one run
 * has to end before the next dispatcher stores its values.
 */
#include "mp_colour_hsv.h"

#include "mp_colour_frame.h"

#include "../../mp_settings.h"
#include "../../mp_support.h"
#include "../../mp_table_tasks.h"

#include <algorithm>
#include <cmath>

// Operators as in the per-pixel colour family: effect(s) gives the effect as floats, fast(s, d) writes it; the
// templates run them over the rows of a task. Fast tasks clamp when writing, so no value outside 0..65535
// reaches the 16-bit conversion.

namespace {

const KernelJobRecord& jobOf(const TaskFuncParams& t) { return *static_cast<const KernelJobRecord*>(t.job); }

// The operator is built once per band, so the slider values and palette references are prepared
// outside the pixel loop.
template <class Op>
void fastRows(const TaskFuncParams& t) {
    const KernelJobRecord& job = jobOf(t);
    const Op op(job, *t.params);
    for (int y = t.firstRow; y < t.endRow; ++y) {
        const uint16_t* s = MP_SrcRow(job, y);
        uint16_t* d = MP_DstRow(job, y);
        for (int x = 0; x < job.width; ++x)
            MP_WritePixelClamped(op.effect(s + 3 * static_cast<size_t>(x)), d + 3 * static_cast<size_t>(x));
    }
}

// Uses the same effect as the fast rows; layer mode, opacity and masks are added by the finishing
// loop. The lambda drops the column because these operators depend on the pixel values alone.
template <class Op>
void fullRows(const TaskFuncParams& t) {
    const KernelJobRecord& job = jobOf(t);
    const Op op(job, *t.params);
    const MP_FinishState f = MP_FinishBegin(t.params, job.width, job.height, Op::kLayer, Op::kGeometry);
    for (int y = t.firstRow; y < t.endRow; ++y)
        MP_ColourFinishRow(f, y, job.width, MP_SrcRow(job, y), MP_DstRow(job, y),
                           [&op](int, const uint16_t* s) { return op.effect(s); });
}

inline MP_RGB readRGB(const uint16_t* s) { return {s[0] * MP_INV65535, s[1] * MP_INV65535, s[2] * MP_INV65535}; }

// The float nearest 1/30.
constexpr float kInv30 = 0.033333335f;

// Hue range of H: its index 0..5 (red, yellow, green, cyan, blue, violet) and the distance from the range's
// centre; -1 for a hue in no range (only a not-a-number hue).
inline int hueRange(float H, float* d) {
    // Red is the one range that crosses 0 degrees, so its distance is measured from both ends: 350
    // gives 10 and 20 gives 20.
    if (H >= 330.0f || H < 30.0f) {
        *d = H >= 330.0f ? 360.0f - H : H;
        return 0;
    }
    if (H < 90.0f) {
        *d = std::fabs(H - 60.0f);
        return 1;
    }
    if (H < 150.0f) {
        *d = std::fabs(H - 120.0f);
        return 2;
    }
    if (H < 210.0f) {
        *d = std::fabs(H - 180.0f);
        return 3;
    }
    if (H < 270.0f) {
        *d = std::fabs(H - 240.0f);
        return 4;
    }
    if (H < 330.0f) {
        *d = std::fabs(H - 300.0f);
        return 5;
    }
    *d = 0.0f;
    return -1;
}

// --- hue shift ----------------------------------------------------------------------------------------------

struct HueShiftOp {
    // The six hue sliders occupy slots 0..5, which puts the layer at 6 and the masks at 7. The
    // dispatcher's layer slot must agree with this value.
    static constexpr int kLayer = 6;
    static constexpr int kGeometry = 7;
    float shift[6];
    HueShiftOp(const KernelJobRecord& job, const Params&) {
        for (int i = 0; i < 6; ++i)
            shift[i] = job.fval[i];
    }
    inline MP_RGB effect(const uint16_t* px) const {
        const MP_RGB c = readRGB(px);
        // The hue is taken from the squared channels. Table D, the square root, later brings the
        // shifted colour back to the source scale, where the two are mixed.
        float r = c.r * c.r, g = c.g * c.g, b = c.b * c.b;
        const MP_HSV hsv = MP_RGBtoHSV(r, g, b);
        float d;
        const int range = hueRange(hsv.h, &d);
        float w = 0.0f;
        float sh = 0.0f;
        if (range >= 0) {
            // At a range edge 1 - 30 * (float)(1/30) is a hair below 0: the weight there is 0.
            const float k = std::max(0.0f, 1.0f - d * kInv30);
            // The curves differ in how fast the shift fades away from the range's centre. Halfway
            // out, at k = 0.5, red and yellow weigh 0.5, green about 0.57, cyan and violet about
            // 0.66 and blue about 0.71.
            switch (range) {
            case 0:
            case 1: w = k; break;
            case 2: w = MP_WorkTableC[MP_UnitIndex(k)]; break;
            case 3:
            case 5: w = MP_WorkTableB[MP_UnitIndex(k)]; break;
            default: w = std::sqrt(k); break;
            }
            sh = shift[range];
        }
        // A slider within 0..1 shifts by at most 180 degrees, so one correction in either
        // direction brings the hue back into 0..360.
        float H = hsv.h + sh;
        if (H < 0.0f)
            H += 360.0f;
        if (H >= 360.0f)
            H -= 360.0f;
        const float S = std::min(std::max(hsv.s, 0.001f), 1.0f);
        // Saturation to the power 0.1 falls slowly: 0.1 still weighs about 0.79, and the floor of
        // 0.001 about 0.5.
        w *= MP_WorkTableA[MP_UnitIndex(S)];
        MP_HSVtoRGB(H, S, hsv.v, &r, &g, &b);
        const float* D = MP_WorkTableD;
        const float u = 1.0f - w;
        return {w * D[MP_UnitIndex(r)] + u * c.r, w * D[MP_UnitIndex(g)] + u * c.g, w * D[MP_UnitIndex(b)] + u * c.b};
    }
};

// --- hue exposure -------------------------------------------------------------------------------------------

struct HueExposeOp {
    static constexpr int kLayer = 6;
    static constexpr int kGeometry = 7;
    float strength[6];
    MP_LumWeights l;
    HueExposeOp(const KernelJobRecord& job, const Params& p) : l(MP_ReadLumWeights(&p)) {
        for (int i = 0; i < 6; ++i)
            strength[i] = job.fval[i];
    }
    inline MP_RGB effect(const uint16_t* px) const {
        const MP_RGB c = readRGB(px);
        const float lum = l.r * c.r + l.g * c.g + l.b * c.b;
        // Squaring affects only the choice of range and the saturation here; the gain below
        // multiplies the unsquared channels.
        const MP_HSV hsv = MP_RGBtoHSV(c.r * c.r, c.g * c.g, c.b * c.b);
        float d;
        const int range = hueRange(hsv.h, &d);
        float w = 0.0f;
        float K = 0.0f;
        if (range >= 0) {
            w = 1.0f - d * 0.0333333f;
            K = strength[range];
        }
        // Full saturation at a range centre with K = 1 doubles the pixel, and K = -1 turns it
        // black. The 0.001 avoids 0 / 0 on black and makes the gain slightly smaller: at luminance
        // 0.5 a neutral slider gives 0.998.
        const float gain = (std::sqrt(std::max(w, 0.0f)) * hsv.s * K + 1.0f) * lum / (lum + 0.001f);
        return {MP_Clamp01(c.r * gain), MP_Clamp01(c.g * gain), MP_Clamp01(c.b * gain)};
    }
};

// --- hue, saturation, value ---------------------------------------------------------------------------------

struct HSLOp {
    static constexpr int kLayer = 4;
    static constexpr int kGeometry = 5;
    float hue;   // degrees
    float sat;   // -1..1
    float value; // -1..1
    MP_LumWeights l;
    // The stored hue value is -0.5..0.5 for a slider within 0..1, hence -180..180 degrees after
    // the scaling.
    HSLOp(const KernelJobRecord& job, const Params& p)
        : hue(job.fval[0] * 360.0f), sat(job.fval[1]), value(job.fval[2]), l(MP_ReadLumWeights(&p)) {}
    inline MP_RGB effect(const uint16_t* px) const {
        const MP_RGB c = readRGB(px);
        const float lum = l.r * c.r + l.g * c.g + l.b * c.b;
        const MP_HSV hsv = MP_RGBtoHSV(c.r, c.g, c.b);
        const float V = MP_Clamp01(hsv.v + value);
        const float S = std::min(std::max(hsv.s + sat, 0.001f), 1.0f);
        float H = hsv.h + hue;
        if (H < 0.0f)
            H += 360.0f;
        if (H >= 360.0f)
            H -= 360.0f;
        // Starts from the source colour because MP_HSVtoRGB leaves its outputs alone when the hue
        // is not a finite number.
        float r = c.r, g = c.g, b = c.b;
        MP_HSVtoRGB(H, S, V, &r, &g, &b);
        // Table B holds the curve written by the table task of this run; the source luminance
        // picks how much of the changed colour is mixed in.
        const float t = MP_WorkTableB[MP_UnitIndex(lum)];
        const float u = 1.0f - t;
        return {u * c.r + t * r, u * c.g + t * g, u * c.b + t * b};
    }
};

// --- colour palette -----------------------------------------------------------------------------------------

constexpr float kPaletteRefs[8][3] = {{1.0f, 0.01f, 0.01f}, {1.0f, 0.5f, 0.01f}, {1.0f, 1.0f, 0.01f},
                                      {0.01f, 1.0f, 0.01f}, {0.01f, 1.0f, 1.0f}, {0.01f, 0.01f, 1.0f},
                                      {1.0f, 0.01f, 1.0f},  {1.0f, 0.05f, 0.5f}};
// A higher exponent narrows the reach of a palette colour: a closeness of 0.9 counts 0.81 with
// exponent 2 but only about 0.28 with 12.
constexpr int kPaletteExponents[8] = {4, 12, 12, 3, 7, 2, 12, 12};

// Raises or lowers the saturation of a pixel according to how close its colour direction lies to
// eight reference colours. Brightness does not matter for the closeness, as both sides are
// compared after normalising.
struct ColorPaletteOp {
    static constexpr int kLayer = 8;
    static constexpr int kGeometry = 9;
    float strength[8];
    float ref[8][3];
    ColorPaletteOp(const KernelJobRecord& job, const Params&) {
        for (int k = 0; k < 8; ++k) {
            strength[k] = job.fval[k];
            float v[3] = {kPaletteRefs[k][0], kPaletteRefs[k][1], kPaletteRefs[k][2]};
            MP_Normalize3(v);
            ref[k][0] = v[0];
            ref[k][1] = v[1];
            ref[k][2] = v[2];
        }
    }
    inline MP_RGB effect(const uint16_t* px) const {
        const MP_RGB c = readRGB(px);
        // The offset keeps the length above zero, so black gets the grey direction instead of a
        // division by zero.
        const float a = c.r + 0.001f, b = c.g + 0.001f, e = c.b + 0.001f;
        const float len = std::sqrt(a * a + b * b + e * e);
        const float n[3] = {a / len, b / len, e / len};
        float I = 0.0f;
        for (int k = 0; k < 8; ++k) {
            const float d = std::fabs(n[0] - ref[k][0]) + std::fabs(n[1] - ref[k][1]) + std::fabs(n[2] - ref[k][2]);
            // Between two directions of unit length without negative parts the summed difference
            // stays below 2.5, so w stays positive and its powers fall smoothly.
            const float w = 1.0f - d * 0.3333f;
            float p = w;
            for (int i = 1; i < kPaletteExponents[k]; ++i)
                p *= w;
            I += strength[k] * p;
        }
        const MP_HSV hsv = MP_RGBtoHSV(c.r, c.g, c.b, true);
        // The square root ties the change to the saturation already present: s = 0.25 with I = 0.5
        // gives 0.25 + 0.5 * 0.5 = 0.5, while nearly grey pixels move little.
        const float S = std::min(std::max(hsv.s + std::sqrt(hsv.s) * I, 0.001f), 1.0f);
        float r = c.r, g = c.g, bl = c.b;
        MP_HSVtoRGB(hsv.h, S, hsv.v, &r, &g, &bl, true);
        return {r, g, bl};
    }
};

// Relies on the slot layout of this family, where the mask slot directly follows the layer slot.
// The layerSlot passed in must equal kLayer of the operator behind the two row tasks.
int runMember(int width, int height, uint16_t* src, uint16_t* dst, Params* params, MP_TaskFunc full,
              MP_TaskFunc fast, MP_TaskFunc table, int layerSlot, int interval) {
    MP_ColourKernelRun run;
    run.full = full;
    run.fast = fast;
    run.table = table;
    run.layerSlot = layerSlot;
    run.geometrySlot = layerSlot + 1;
    run.interval = interval;
    return MP_RunColourKernel(width, height, src, dst, params, run);
}

} // namespace

// Fills only its own share of the entries, so several tasks can work on the four tables at once.
// The bounds are limited to the table because the band may reach past it.
void MP_calcHueShiftTables(TaskFuncParams t) {
    const int first = std::max(0, t.firstRow);
    const int end = std::min(MP_TABLE_SIZE, t.endRow);
    for (int i = first; i < end; ++i) {
        const float x = static_cast<float>(i) * MP_INV65535;
        MP_WorkTableA[i] = std::pow(x, 0.1f);
        MP_WorkTableB[i] = std::pow(x, 0.6f);
        MP_WorkTableC[i] = std::pow(x, 0.8f);
        MP_WorkTableD[i] = std::sqrt(x);
    }
}

void MP_calcHSLRowsFull(TaskFuncParams t) { fullRows<HSLOp>(t); }
void MP_calcHSLRowsFast(TaskFuncParams t) { fastRows<HSLOp>(t); }
void MP_calcHueShiftRowsFull(TaskFuncParams t) { fullRows<HueShiftOp>(t); }
void MP_calcHueShiftRowsFast(TaskFuncParams t) { fastRows<HueShiftOp>(t); }
void MP_calcHueExposeRowsFull(TaskFuncParams t) { fullRows<HueExposeOp>(t); }
void MP_calcHueExposeRowsFast(TaskFuncParams t) { fastRows<HueExposeOp>(t); }
void MP_calcColorPaletteRowsFull(TaskFuncParams t) { fullRows<ColorPaletteOp>(t); }
void MP_calcColorPaletteRowsFast(TaskFuncParams t) { fastRows<ColorPaletteOp>(t); }

int MP_calcPixelHSL(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    // All three sliders are neutral at 0.5. The values must be stored before runMember, as the row
    // tasks read them from KernelJob.
    KernelJob.fval[0] = MP_SlotValue(params->p[0][0]) - 0.5f;
    KernelJob.fval[1] = MP_SlotValue(params->p[1][0]) * 2.0f - 1.0f;
    KernelJob.fval[2] = MP_SlotValue(params->p[2][0]) * 2.0f - 1.0f;
    return runMember(width, height, src, dst, params, MP_calcHSLRowsFull, MP_calcHSLRowsFast,
                     MP_calcSplineTableSlot3B, 4, 8);
}

int MP_calcPixelHueShift(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    // Example: 0.5 gives no shift and 0.75 gives 90 degrees.
    for (int i = 0; i < 6; ++i)
        KernelJob.fval[i] = MP_SlotValue(params->p[i][0]) * 360.0f - 180.0f;
    return runMember(width, height, src, dst, params, MP_calcHueShiftRowsFull, MP_calcHueShiftRowsFast,
                     MP_calcHueShiftTables, 6, 8);
}

int MP_calcPixelHueExpose(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    for (int i = 0; i < 6; ++i)
        KernelJob.fval[i] = MP_SlotValue(params->p[i][0]) * 2.0f - 1.0f;
    return runMember(width, height, src, dst, params, MP_calcHueExposeRowsFull, MP_calcHueExposeRowsFast, nullptr, 6,
                     8);
}

int MP_calcPixelColorPalette(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    // A slider of 0.5 gives strength 0, so that palette colour adds nothing to the sum.
    for (int i = 0; i < 8; ++i)
        KernelJob.fval[i] = MP_SlotValue(params->p[i][0]) * 2.0f - 1.0f;
    return runMember(width, height, src, dst, params, MP_calcColorPaletteRowsFull, MP_calcColorPaletteRowsFast,
                     nullptr, 8, 4);
}
