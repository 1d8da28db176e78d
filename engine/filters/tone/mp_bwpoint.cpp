/*
 * Moves the black, middle and white points of a picture and changes its exposure, mostly by
 * looking 16-bit values up in tables of 65536 entries. A dispatcher checks its arguments, gets
 * memory, opens a job, stores its quantities in the shared KernelJob record and then starts the
 * tasks. Table tasks must finish before the row tasks that read their table, and an aborted table
 * pass ends the call without touching a row. The black and white points reach the table task
 * through lummin and lummax of the Params. The percentile filter has no table task: it counts a
 * histogram on the calling thread and hands three points to its rows.
 */
#include "mp_bwpoint.h"

#include "../../mp_layer.h"
#include "../../mp_settings.h"
#include "mp_lumplane.h"
#include "mp_tone_frame.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// The table kernels run one pass of T tasks for each table and one for the rows, without batches and
// without progress. The scratch request comes first: when it fails nothing else happens (no local masks
// prepared, no Params field written).

using namespace mp_tone;

namespace {

// One entry for each 16-bit value, so a uint16 channel can index a table without a range check.
constexpr size_t kTableBytes = 65536 * sizeof(uint16_t);

// KernelJob fields of this family.
constexpr int kTable = 0;      // aux: the uint16 table the table pass fills / the first table for the rows
constexpr int kLayerSlot = 0;  // ival
constexpr int kGeoSlot = 1;    // ival
constexpr int kWhite = 0;      // fval: percentile points
constexpr int kMiddle = 1;
constexpr int kBlack = 2;
constexpr int kStrength = 3;   // synthesis strength st
constexpr int kExponent = 4;   // synthesis exponent vex
constexpr int kInvOld = 5;     // re-exposure: 1 / old factor
constexpr int kNew = 6;        // re-exposure: new factor

// The 16-bit channel value v back from its fraction v * c (rounded: v * c * 65535 lies within 0.01 of v).
inline int value16(float x) { return write16(x * 65535.0f + 0.5f); }

const uint16_t* tableOf(const TaskFuncParams& t) { return static_cast<const uint16_t*>(job(t).aux[kTable]); }

// One table pass into `table` from the record's lummin and lummax.
bool tablePass(TaskFuncParams& tmpl, uint16_t* table) {
    // Leaves the shared record pointing at this table, so a caller that fills several must set the
    // pointer again before its rows run.
    KernelJob.aux[kTable] = table;
    return MP_RunTableTasks(MP_calcBwPointTable, tmpl);
}

// The black/white-point kernels with one table: bwpoint (no layer slot), manual and automatic.
int runBwPoint(int width, int height, uint16_t* src, uint16_t* dst, Params* params, int layerSlot, int geoSlot,
               bool manual, MP_TaskFunc full) {
    // Results are -2 without Params, 0 for an empty picture or an aborted table pass, and -1 when
    // memory or the masks cannot be had.
    if (!params)
        return -2;
    if (width < 1 || height < 1)
        return 0;
    auto* table = reinterpret_cast<uint16_t*>(scratch(kTableBytes));
    if (!table)
        return -1;
    // A negative geoSlot means the filter has no local masks to prepare.
    if (geoSlot >= 0 && MP_PrepareGeometrySets(width, height, geoSlot, params) < 0)
        return -1;
    // Black lands in 0 to 0.499 and white in 0.501 to 1, so the two cannot meet or cross for
    // sliders in 0 to 1. Both sliders at 0.5 give 0.2495 and 0.7505. Without manual the table uses
    // whatever lummin and lummax the caller has set.
    if (manual) {
        params->lummin = unitSlider(params, 0) * 0.499f;
        params->lummax = unitSlider(params, 1) * 0.499f + 0.501f;
    }
    TaskFuncParams tmpl = beginJob(width, height, src, dst, params, layerSlot);
    KernelJob.ival[kLayerSlot] = layerSlot;
    KernelJob.ival[kGeoSlot] = geoSlot;
    if (!tablePass(tmpl, table))
        return 0; // aborted: no row may read a half-built table
    // With no full task given, the test stops before MP_NeedsFullRowTask would be asked about slot
    // -1.
    const bool useFull = full && MP_NeedsFullRowTask(params, layerSlot);
    MP_RunSlices(useFull ? full : MP_calcBwPointRowsFast, tmpl, height);
    return 0;
}

// Expects three tables in one block, red, green and blue, with aux pointing at the first.
template <bool Full>
void rgbPointRows(const TaskFuncParams& t) {
    const uint16_t* T0 = tableOf(t);
    const uint16_t* T1 = T0 + 65536;
    const uint16_t* T2 = T1 + 65536;
    if (Full) {
        // This path delivers colours as fractions, so each is turned back into its 16-bit value to
        // index the table; the fast path below uses the stored values directly.
        pixelRows<true>(t, 6, 7, [&](int, int, const MP_RGB& b) {
            return MP_RGB{T0[value16(b.r)] * MP_INV65535, T1[value16(b.g)] * MP_INV65535,
                          T2[value16(b.b)] * MP_INV65535};
        });
        return;
    }
    const KernelJobRecord& j = job(t);
    const size_t w3 = static_cast<size_t>(j.width) * 3;
    for (int y = t.firstRow; y < t.endRow; ++y) {
        const uint16_t* s = j.src + y * w3;
        uint16_t* d = j.dst + y * w3;
        for (size_t i = 0; i < w3; i += 3) {
            d[i] = T0[s[i]];
            d[i + 1] = T1[s[i + 1]];
            d[i + 2] = T2[s[i + 2]];
        }
    }
}

// Serves both the manual and the automatic filter: the layer and geometry slots come from the
// record, set by runBwPoint as 2 and 3 or 0 and 1.
template <bool Full>
void tableRowsFull(const TaskFuncParams& t) {
    const uint16_t* T = tableOf(t);
    const KernelJobRecord& j = job(t);
    auto entry = [T](float x) { return T[value16(x)] * MP_INV65535; };
    pixelRows<Full>(t, j.ival[kLayerSlot], j.ival[kGeoSlot],
                    [&](int, int, const MP_RGB& b) { return MP_RGB{entry(b.r), entry(b.g), entry(b.b)}; });
}

// The percentile gain of luminance l.
struct PercentCurve {
    // White, middle and black points as fractions, followed by the reciprocals of the white-middle
    // and middle-black distances.
    float W, M, B, rW, rM;
    float gain(float l) const {
        // Dividing the target brightness by the luminance gives a factor for all three channels;
        // the 0.001 keeps black from dividing by zero.
        const float L = l + 0.001f;
        // Here u is just W - l, so the target falls off slightly above the white point: 0.2 beyond
        // it gives (1 - 0.04) * 0.5 + 0.5 = 0.98.
        if (l >= W) {
            const float u = 1.0f - ((l - W) + 1.0f);
            return ((1.0f - u * u) * 0.5f + 0.5f) / L;
        }
        if (l >= M) {
            // Rises from 0.5 at M to about 1 at W, flattening towards white. With M = 0.5 and W =
            // 0.9, l = 0.7 gives u near 0.5 and a target near 0.875.
            const float u = 1.0f - (l - M) * rW;
            return ((1.0f - u * u) * 0.5f + 0.5f) / L;
        }
        if (l >= B) {
            // Rises from 0 at B to about 0.5 at M, slowly at first. With B = 0.1 and M = 0.5, l =
            // 0.3 gives u near 0.5 and a target near 0.125.
            const float u = (l - B) * rM;
            return u * u * 0.5f / L;
        }
        // Anything darker than the black point becomes pure black.
        return 0.0f;
    }
};

template <bool Full>
void percentRows(const TaskFuncParams& t) {
    const KernelJobRecord& j = job(t);
    PercentCurve pc;
    pc.W = j.fval[kWhite];
    pc.M = j.fval[kMiddle];
    pc.B = j.fval[kBlack];
    // Points can coincide, for instance in a picture of one colour; the 0.001 keeps both divisors
    // above zero.
    pc.rW = 1.0f / (pc.W - pc.M + 0.001f);
    pc.rM = 1.0f / (pc.M - pc.B + 0.001f);
    const Params* p = j.params;
    pixelRows<Full>(t, 3, 4, [&](int, int, const MP_RGB& c) {
        // One gain for the three channels keeps their ratios, so brightness changes and hue does
        // not.
        const float g = pc.gain(lum(p, c));
        return MP_RGB{c.r * g, c.g * g, c.b * g};
    });
}

// Scales each pixel by a power of its luminance, then shifts it up or down by a share of the
// strength.
template <bool Brighter>
void synthRows(const TaskFuncParams& t) {
    const KernelJobRecord& j = job(t);
    const Params* p = j.params;
    const float st = j.fval[kStrength];
    // The downward shift is a quarter of the upward one: at full strength 0.125 against 0.5.
    const float add = Brighter ? st * 0.5f : st * 0.125f;
    const float* A = MP_WorkTableA;
    const size_t w3 = static_cast<size_t>(j.width) * 3;
    for (int y = t.firstRow; y < t.endRow; ++y) {
        const uint16_t* s = j.src + y * w3;
        uint16_t* d = j.dst + y * w3;
        for (size_t i = 0; i < w3; i += 3) {
            const MP_RGB c = MP_ReadPixel(s + i);
            // The table holds powers with exponent vex - 1, so multiplying the colour by E takes
            // luminance l to about l to the power vex. The 0.001 moves black off entry 0, which is
            // infinite when the exponent is negative.
            const float E = A[MP_TableIndex((lum(p, c) + 0.001f) * 65535.0f)];
            float o[3] = {E * c.r, E * c.g, E * c.b};
            for (int k = 0; k < 3; ++k) {
                float v = Brighter ? o[k] + add : o[k] - add;
                // Only the side towards which the shift pushes is limited here: 1 when
                // brightening, 0 when darkening.
                v = Brighter ? (v < 1.0f ? v : 1.0f) : (v > 0.0f ? v : 0.0f);
                d[i + k] = write16(v * 65535.0f);
            }
        }
    }
}

} // namespace

// --- table tasks ------------------------------------------------------------------------------------------

void MP_calcBwPointTable(TaskFuncParams t) {
    // In table tasks firstRow and endRow are a range of table indices, not picture rows.
    auto* T = static_cast<uint16_t*>(job(t).aux[kTable]);
    const float lo = t.params->lummin;
    const float d = t.params->lummax - lo;
    // Falls back to a slope of 1 when white does not lie above black, which avoids dividing by
    // zero or inverting the picture.
    const float k = d > 0.0f ? 1.0f / d : 1.0f;
    for (int i = t.firstRow; i < t.endRow; ++i) {
        const float x = static_cast<float>(i) * MP_INV65535;
        // Black maps to 0 and white to 65535, with everything outside cut off. For points 0.25 and
        // 0.75 an input of 0.3 becomes 0.1.
        T[i] = write16(MP_Clamp01((x - lo) * k) * 65535.0f);
    }
}

void MP_calcSyntheticExposeTable(TaskFuncParams t) {
    // One less than vex, because the rows multiply by the colour once more. At full brightening
    // vex is 1/3: luminance 0.125 gets a factor of about 4 and ends near 0.5 before the shift.
    const float e = job(t).fval[kExponent] - 1.0f;
    for (int i = t.firstRow; i < t.endRow; ++i)
        MP_WorkTableA[i] = std::pow(static_cast<float>(i) * MP_INV65535, e);
}

void MP_calcReExposeTable(TaskFuncParams t) {
    const KernelJobRecord& j = job(t);
    auto* T = static_cast<uint16_t*>(j.aux[kTable]);
    // Undoes the old factor and applies the new one in a single exponent; equal factors give about
    // 1 and leave the picture practically unchanged.
    const float q = j.fval[kNew] * j.fval[kInvOld];
    for (int i = t.firstRow; i < t.endRow; ++i) {
        const float x = static_cast<float>(i) * MP_INV65535;
        T[i] = write16d(std::pow(static_cast<double>(x), static_cast<double>(q)) * 65535.0);
    }
}

// --- row tasks --------------------------------------------------------------------------------------------

void MP_calcBwPointRowsFast(TaskFuncParams t) {
    // Also used for re-exposure: it applies whatever table the record holds to every channel value
    // alike.
    const uint16_t* T = tableOf(t);
    const KernelJobRecord& j = job(t);
    const size_t w3 = static_cast<size_t>(j.width) * 3;
    for (int y = t.firstRow; y < t.endRow; ++y) {
        const uint16_t* s = j.src + y * w3;
        uint16_t* d = j.dst + y * w3;
        for (size_t i = 0; i < w3; ++i)
            d[i] = T[s[i]];
    }
}

void MP_calcManualBwPointRowsFull(TaskFuncParams t) { tableRowsFull<true>(t); }
void MP_calcAutomaticBwPointRowsFull(TaskFuncParams t) { tableRowsFull<true>(t); }
void MP_calcManualRGBPointRowsFull(TaskFuncParams t) { rgbPointRows<true>(t); }
void MP_calcManualRGBPointRowsFast(TaskFuncParams t) { rgbPointRows<false>(t); }
void MP_calcPercentBwPointRowsFull(TaskFuncParams t) { percentRows<true>(t); }
void MP_calcPercentBwPointRowsFast(TaskFuncParams t) { percentRows<false>(t); }
void MP_calcSyntheticExposeBrighterRows(TaskFuncParams t) { synthRows<true>(t); }
void MP_calcSyntheticExposeDarkerRows(TaskFuncParams t) { synthRows<false>(t); }

// --- percentile points ------------------------------------------------------------------------------------

void MP_PercentThresholds(int64_t pixels, float black, float middle, float white, int64_t out[3]) {
    const float f[3] = {black, middle, white};
    for (int k = 0; k < 3; ++k) {
        // Counted in double and cut to 0..pixels, so a threshold stays within the last cumulative
        // count. For 1000 pixels a share of 0.0206 gives 20.
        const double v = static_cast<double>(pixels) * static_cast<double>(f[k]);
        out[k] = v > 0.0 ? (v < static_cast<double>(pixels) ? static_cast<int64_t>(v) : pixels) : 0;
    }
}

MP_PercentPoints MP_FindPercentPoints(const int* cumulative, const int64_t thresholds[3]) {
    int found[3] = {-1, -1, -1};
    // Finds the first value whose cumulative count reaches each threshold: with counts 15 at 99
    // and 25 at 100 a threshold of 20 gives 100. A threshold of 0 is met at once, at value 0.
    for (int i = 0; i < 65536; ++i)
        for (int k = 0; k < 3; ++k)
            if (found[k] < 0 && cumulative[i] >= thresholds[k])
                found[k] = i;
    // The fallbacks, lowest, middle and highest value, apply only if the counts never reach a
    // threshold.
    return {found[0] >= 0 ? found[0] : 0, found[1] >= 0 ? found[1] : 32768, found[2] >= 0 ? found[2] : 65535};
}

// --- dispatchers ------------------------------------------------------------------------------------------

int MP_calcPixelbwpoint(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    // Has no sliders of its own here: the points are lummin and lummax as they stand in the
    // Params.
    return runBwPoint(width, height, src, dst, params, -1, -1, false, nullptr);
}

int MP_calcPixelmanualbwpoint(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    return runBwPoint(width, height, src, dst, params, 2, 3, true, MP_calcManualBwPointRowsFull);
}

int MP_calcPixelautomaticbwpoint(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    return runBwPoint(width, height, src, dst, params, 0, 1, false, MP_calcAutomaticBwPointRowsFull);
}

int MP_calcPixelManualRGBpoint(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    if (!params)
        return -2;
    if (width < 1 || height < 1)
        return 0;
    // One request covers all three tables, laid end to end as rgbPointRows expects.
    auto* tables = reinterpret_cast<uint16_t*>(scratch(3 * kTableBytes));
    if (!tables)
        return -1;
    if (MP_PrepareGeometrySets(width, height, 7, params) < 0)
        return -1;
    TaskFuncParams tmpl = beginJob(width, height, src, dst, params, 6);
    // The passes share lummin and lummax, so each must finish before the next channel's points
    // overwrite them. Sliders 0 and 1 belong to red, 2 and 3 to green, 4 and 5 to blue.
    for (int k = 0; k < 3; ++k) {
        params->lummin = slider(params, 2 * k) * 0.499f;
        params->lummax = slider(params, 2 * k + 1) * 0.499f + 0.501f;
        if (!tablePass(tmpl, tables + 65536 * k))
            return 0;
    }
    // The last pass left the record at the blue table; the rows need the start of the block.
    KernelJob.aux[kTable] = tables;
    MP_RunSlices(MP_NeedsFullRowTask(params, 6) ? MP_calcManualRGBPointRowsFull : MP_calcManualRGBPointRowsFast, tmpl,
                 height);
    return 0;
}

int MP_calcPixelpercentbwpoint(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    if (!params)
        return -2;
    if (width < 1 || height < 1)
        return 0;
    // The powers give finer control near the ends: a slider of 0.5 becomes 0.0625 for black and
    // about 0.84 for white. The middle slider runs backwards.
    const float a = std::pow(slider(params, 0), 4.0f);
    const float b = 1.0f - slider(params, 1);
    const float h = std::pow(slider(params, 2), 0.25f);
    if (MP_PrepareGeometrySets(width, height, 4, params) < 0)
        return -1;

    // Histogram of the integer luminance, then cumulative counts (bins kept inside the table whatever the
    // weights).
    int* H = MP_WorkTableInt;
    std::memset(H, 0, sizeof(int) * 65536);
    const int32_t wr = intWeight(params->lumr, 16383.0f), wg = intWeight(params->lumg, 16383.0f),
                  wb = intWeight(params->lumb, 16383.0f);
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t i = 0; i < n; ++i) {
        const uint16_t* px = src + 3 * i;
        ++H[intLum(wr, wg, wb, px[0], px[1], px[2])];
    }
    // After this H[i] is the number of pixels at or below value i, and the last entry equals n.
    for (int i = 1; i < 65536; ++i)
        H[i] += H[i - 1];
    int64_t thr[3];
    // Black takes a share of up to 33 percent, middle 33.5 to 66.5 and white 67 to 100, so for
    // sliders in 0 to 1 the three points come out in ascending order.
    MP_PercentThresholds(static_cast<int64_t>(n), a * 0.33f, b * 0.33f + 0.335f, h * 0.33f + 0.67f, thr);
    const MP_PercentPoints pts = MP_FindPercentPoints(H, thr);

    TaskFuncParams tmpl = beginJob(width, height, src, dst, params, 3);
    KernelJob.fval[kWhite] = static_cast<float>(pts.white) / 65536.0f;
    KernelJob.fval[kMiddle] = static_cast<float>(pts.middle) / 65536.0f;
    KernelJob.fval[kBlack] = static_cast<float>(pts.black) / 65536.0f;
    MP_RunSlices(MP_NeedsFullRowTask(params, 3) ? MP_calcPercentBwPointRowsFull : MP_calcPercentBwPointRowsFast, tmpl,
                 height);
    return 0;
}

int MP_calcPixelSyntheticExposePicture(int width, int height, uint16_t* src, uint16_t* dst, int, int,
                                       Params* params) {
    if (!params)
        return -2;
    if (width < 1 || height < 1)
        return 0;
    const float s = unitSlider(params, 0);
    const bool brighter = s > 0.5f;
    // Strength is the distance from the slider's middle. 0.75 gives st = 0.5 and exponent 0.5,
    // 0.25 gives st = 0.5 and exponent 2; exactly 0.5 takes the darker path with strength 0 and
    // exponent 1.
    const float st = brighter ? (s - 0.5f) * 2.0f : (0.5f - s) * 2.0f;
    const float vex = brighter ? 1.0f / (st * 2.0f + 1.0f) : st * 2.0f + 1.0f;
    TaskFuncParams tmpl = beginJob(width, height, src, dst, params, -1);
    KernelJob.fval[kStrength] = st;
    KernelJob.fval[kExponent] = vex;
    if (!MP_RunTableTasks(MP_calcSyntheticExposeTable, tmpl))
        return 0;
    MP_RunSlices(brighter ? MP_calcSyntheticExposeBrighterRows : MP_calcSyntheticExposeDarkerRows, tmpl, height);
    return 0;
}

int MP_calcPixelReExposePicture(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    if (!params)
        return -2;
    if (width < 1 || height < 1)
        return 0;
    // This table is allocated for the call rather than taken from scratch, so every path after
    // this point has to reach the free below.
    auto* table = static_cast<uint16_t*>(allocate(kTableBytes));
    if (!table)
        return -1;
    // Sliders from 0 to 1 give bases from 1.5 down to 0.5, so the old factor stays above zero and
    // its reciprocal is finite.
    const float e = MP_Pow((1.0f - unitSlider(params, 0)) + 0.5f, 1.3f);
    const float f = MP_Pow((1.0f - unitSlider(params, 1)) + 0.5f, 1.3f);
    TaskFuncParams tmpl = beginJob(width, height, src, dst, params, -1);
    KernelJob.fval[kInvOld] = 1.0f / e;
    KernelJob.fval[kNew] = f;
    KernelJob.aux[kTable] = table;
    // An aborted table pass skips the rows but not the cleanup.
    if (MP_RunTableTasks(MP_calcReExposeTable, tmpl))
        MP_RunSlices(MP_calcBwPointRowsFast, tmpl, height);
    // The record outlives this call, so its pointer is cleared before the memory goes.
    KernelJob.aux[kTable] = nullptr;
    std::free(table);
    return 0;
}
