/*
 * Four effects that change each pixel on its own: negative, sepia tone, gamma per channel and
 * colour balance. An entry point stores its derived values in KernelJob.fval where it has any,
 * then runMember passes its tasks to MP_RunColourKernel. The row tasks are templates over small
 * operator types, built once per task from the job. Sepia and gamma operators read the shared work
 * tables, so the table task must finish before the rows start. Colour balance reuses the gamma
 * tables and rows and differs only in how its exponents are found.
 */
#include "mp_channel_ops.h"

#include "mp_colour_frame.h"

#include "../../mp_row_dispatch.h"
#include "../../mp_settings.h"
#include "../../mp_support.h"

#include <algorithm>
#include <cmath>

// KernelJob values of this family:
//   Sepia:                 fval[0..2] the tone factors, fval[3..5] the luminance weights.
//   GammaColor, balance:   fval[0..2] the red, green and blue exponents (read by the table task only).

namespace {

// Valid only for tasks whose untyped job pointer refers to a KernelJobRecord.
const KernelJobRecord& jobOf(const TaskFuncParams& t) { return *static_cast<const KernelJobRecord*>(t.job); }

// Writes a 0..1 float channel as a 16-bit value: truncated, limited to 0..65535, NaN as 0.
MP_ROW_INLINE uint16_t write16(float v) { return MP_Sat16(v * 65535.0f); }

// --- operators: fast(s, d) writes the effect of source pixel s into d, effect(s) returns it as floats ----------

struct NegativeOp {
    // Parameter slots for the finishing step in fullRows. They must match the layerSlot the entry
    // point gives runMember, which takes the next slot for the geometry.
    static constexpr int kLayer = 0;
    static constexpr int kGeometry = 1;
    // The job is unused, but the row templates construct every operator from one.
    explicit NegativeOp(const KernelJobRecord&) {}
    MP_ROW_INLINE void fast(const uint16_t* s, uint16_t* d) const {
        const uint16_t r = s[0], g = s[1], b = s[2];
        // Integer arithmetic is exact here: 0 becomes 65535, and a 16-bit value cannot take the
        // result below 0.
        d[0] = static_cast<uint16_t>(65535 - r);
        d[1] = static_cast<uint16_t>(65535 - g);
        d[2] = static_cast<uint16_t>(65535 - b);
    }
    MP_ROW_INLINE MP_RGB effect(const uint16_t* s) const {
        return {1.0f - s[0] * MP_INV65535, 1.0f - s[1] * MP_INV65535, 1.0f - s[2] * MP_INV65535};
    }
};

// Replaces a pixel by its toned luminance, in a proportion that a curve over the luminance
// decides. The fval order here must match the one MP_calcPixelSepia writes.
struct SepiaOp {
    static constexpr int kLayer = 2;
    static constexpr int kGeometry = 3;
    float k[3];
    float lr, lg, lb;
    const float* curve;
    explicit SepiaOp(const KernelJobRecord& job)
        : k{job.fval[0], job.fval[1], job.fval[2]}, lr(job.fval[3]), lg(job.fval[4]), lb(job.fval[5]),
          curve(MP_WorkTableA) {}
    MP_ROW_INLINE MP_RGB effect(const uint16_t* s) const {
        const float R = s[0] * MP_INV65535, G = s[1] * MP_INV65535, B = s[2] * MP_INV65535;
        const float lum = lr * R + lg * G + lb * B;
        // w is the share of the tone: 0 leaves the source, 1 gives the pure tone. With lum 0.5,
        // factor 1.2, w 0.25 and R 0.4, red becomes 0.5 * 1.2 * 0.25 + 0.75 * 0.4 = 0.45.
        const float w = curve[MP_UnitIndex(lum)];
        return {lum * k[0] * w + (1.0f - w) * R, lum * k[1] * w + (1.0f - w) * G, lum * k[2] * w + (1.0f - w) * B};
    }
    MP_ROW_INLINE void fast(const uint16_t* s, uint16_t* d) const {
        // The whole pixel is computed before the first write, so s and d may be the same pixel.
        const MP_RGB e = effect(s);
        // A tone factor above 1 can push a bright channel past 1, hence the limit.
        d[0] = write16(std::min(e.r, 1.0f));
        d[1] = write16(std::min(e.g, 1.0f));
        d[2] = write16(std::min(e.b, 1.0f));
    }
};

// The 16-bit channel value is itself the table index, so there is no pow and no rounding of an
// index per pixel. Each channel has its own table.
struct GammaOp {
    static constexpr int kLayer = 3;
    static constexpr int kGeometry = 4;
    const float* a;
    const float* b;
    const float* c;
    explicit GammaOp(const KernelJobRecord&) : a(MP_WorkTableA), b(MP_WorkTableB), c(MP_WorkTableC) {}
    MP_ROW_INLINE MP_RGB effect(const uint16_t* s) const { return {a[s[0]], b[s[1]], c[s[2]]}; }
    MP_ROW_INLINE void fast(const uint16_t* s, uint16_t* d) const {
        const float r = a[s[0]], g = b[s[1]], bl = c[s[2]];
        d[0] = write16(r);
        d[1] = write16(g);
        d[2] = write16(bl);
    }
};

template <class Op>
MP_ROW_INLINE void fastRows(const TaskFuncParams& t) {
    const KernelJobRecord& job = jobOf(t);
    // Built once for the task, so the job values and table pointers are not fetched again for each
    // pixel.
    const Op op(job);
    for (int y = t.firstRow; y < t.endRow; ++y) {
        const uint16_t* s = MP_SrcRow(job, y);
        uint16_t* d = MP_DstRow(job, y);
        for (int x = 0; x < job.width; ++x)
            op.fast(s + 3 * static_cast<size_t>(x), d + 3 * static_cast<size_t>(x));
    }
}

// The counterpart of fastRows for layer method and masks: the operator returns its effect as
// floats and MP_ColourFinishRow stores the result. The column is ignored because the effect
// depends on the pixel's colour alone.
template <class Op>
void fullRows(const TaskFuncParams& t) {
    const KernelJobRecord& job = jobOf(t);
    const Op op(job);
    const MP_FinishState f = MP_FinishBegin(t.params, job.width, job.height, Op::kLayer, Op::kGeometry);
    for (int y = t.firstRow; y < t.endRow; ++y)
        MP_ColourFinishRow(f, y, job.width, MP_SrcRow(job, y), MP_DstRow(job, y),
                           [&op](int, const uint16_t* s) { return op.effect(s); });
}

// Gathers the settings all four effects share. A null table is passed for an effect that needs
// none, as the negative does.
int runMember(int width, int height, uint16_t* src, uint16_t* dst, Params* params, MP_TaskFunc full,
              MP_TaskFunc fast, MP_TaskFunc table, int layerSlot) {
    MP_ColourKernelRun run;
    run.full = full;
    run.fast = fast;
    run.table = table;
    run.layerSlot = layerSlot;
    run.geometrySlot = layerSlot + 1;
    run.interval = 8;
    return MP_RunColourKernel(width, height, src, dst, params, run);
}

} // namespace

// --- derived values ---------------------------------------------------------------------------------------------

float MP_GammaColorExponent(float s) { return (1.0f - MP_SlotValue(s)) * 1.99f + 0.005f; }

// Each channel's exponent is its own slider's, corrected by half the difference between the other
// two channels' distances from 1. With cyanRed 0.6 and the others 0.5, the plain exponents are
// 0.801, 1 and 1, and the results 0.801, 0.9005 and 0.9005: the other channels follow half way.
void MP_ColorBalanceExponents(float cyanRed, float magentaGreen, float yellowBlue, float e[3]) {
    const float gr = MP_GammaColorExponent(cyanRed);
    const float gg = MP_GammaColorExponent(magentaGreen);
    const float gb = MP_GammaColorExponent(yellowBlue);
    const float dr = std::fabs(1.0f - gr), dg = std::fabs(1.0f - gg), db = std::fabs(1.0f - gb);
    e[0] = gr - (dg - db) * 0.5f;
    e[1] = gg - (dr - db) * 0.5f;
    e[2] = gb - (dr - dg) * 0.5f;
    for (int c = 0; c < 3; ++c) {
        // A NaN (from infinite differences of huge slider values) reads as the neutral exponent 1.
        if (!std::isfinite(e[c]))
            e[c] = std::isnan(e[c]) ? 1.0f : (e[c] > 0.0f ? 4.0f : 0.0f);
        // The lower limit matters for the table: a negative exponent would make its entry for 0
        // infinite.
        e[c] = std::clamp(e[c], 0.0f, 4.0f);
    }
}

// Each factor is 1 plus the channel's distance from the tone's mean, so the three average 1 and a
// grey tone gives 1, 1, 1. The tone 0.8, 0.5, 0.2 has mean 0.5 and gives 1.3, 1.0, 0.7.
void MP_SepiaFactors(float r, float g, float b, float k[3]) {
    r = MP_SlotUnit(r);
    g = MP_SlotUnit(g);
    b = MP_SlotUnit(b);
    const float m = (r + g + b) / 3.0f;
    k[0] = r - m + 1.0f;
    k[1] = g - m + 1.0f;
    k[2] = b - m + 1.0f;
}

// --- table tasks ------------------------------------------------------------------------------------------------

void MP_calcSplineTableSlot0A(TaskFuncParams t) {
    // Slot 0 interleaves its twelve values in pairs; the spline call wants the six even entries
    // first and then the six odd ones.
    const float* p = t.params->p[0];
    MP_cubicSplineTable(t.firstRow, t.endRow, MP_WorkTableA, p[0], p[2], p[4], p[6], p[8], p[10], p[1], p[3], p[5],
                        p[7], p[9], p[11]);
}

// Fills the three channel tables in one pass, with the task's rows serving as table entries.
void MP_calcGammaTables(TaskFuncParams t) {
    const KernelJobRecord& job = jobOf(t);
    const float er = job.fval[0], eg = job.fval[1], eb = job.fval[2];
    const int first = std::max(0, t.firstRow);
    const int end = std::min(MP_TABLE_SIZE, t.endRow);
    for (int i = first; i < end; ++i) {
        // Maps the entry to 0..1, so entry 65535 gives 1 and stays 1 under any exponent, while
        // entry 0 stays 0 for an exponent above 0.
        const float x = static_cast<float>(i) * 1.52590219e-05f;
        MP_WorkTableA[i] = std::pow(x, er);
        MP_WorkTableB[i] = std::pow(x, eg);
        MP_WorkTableC[i] = std::pow(x, eb);
    }
}

// --- row tasks --------------------------------------------------------------------------------------------------

MP_ROW_CLONES void MP_calcNegativeRowsFast(TaskFuncParams t) { fastRows<NegativeOp>(t); }
void MP_calcNegativeRowsFull(TaskFuncParams t) { fullRows<NegativeOp>(t); }
MP_ROW_CLONES void MP_calcSepiaRowsFast(TaskFuncParams t) { fastRows<SepiaOp>(t); }
void MP_calcSepiaRowsFull(TaskFuncParams t) { fullRows<SepiaOp>(t); }
MP_ROW_CLONES void MP_calcGammaColorRowsFast(TaskFuncParams t) { fastRows<GammaOp>(t); }
void MP_calcGammaColorRowsFull(TaskFuncParams t) { fullRows<GammaOp>(t); }
// By the time rows run, the exponents are already in the tables, so balance needs no row code of
// its own.
void MP_calcColorBalanceRowsFast(TaskFuncParams t) { MP_calcGammaColorRowsFast(t); }
void MP_calcColorBalanceRowsFull(TaskFuncParams t) { MP_calcGammaColorRowsFull(t); }

// --- dispatchers ------------------------------------------------------------------------------------------------

int MP_calcPixelNegative(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    // The negative has no derived values, so it sets no fval.
    return runMember(width, height, src, dst, params, MP_calcNegativeRowsFull, MP_calcNegativeRowsFast, nullptr, 0);
}

int MP_calcPixelSepia(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    if (!params)
        return 0;
    float k[3];
    MP_SepiaFactors(params->p[1][2], params->p[1][3], params->p[1][4], k);
    const MP_LumWeights l = MP_ReadLumWeights(params);
    // Filled before runMember, since SepiaOp copies these six values when a row task starts.
    KernelJob.fval[0] = k[0];
    KernelJob.fval[1] = k[1];
    KernelJob.fval[2] = k[2];
    KernelJob.fval[3] = l.r;
    KernelJob.fval[4] = l.g;
    KernelJob.fval[5] = l.b;
    return runMember(width, height, src, dst, params, MP_calcSepiaRowsFull, MP_calcSepiaRowsFast,
                     MP_calcSplineTableSlot0A, 2);
}

// The three sliders sit in the first entry of slots 0 to 2. A slider of 0.5 gives the exponent 1,
// which leaves its channel unchanged but for rounding.
int MP_calcPixelGammaColor(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    if (!params)
        return 0;
    for (int c = 0; c < 3; ++c)
        KernelJob.fval[c] = MP_GammaColorExponent(params->p[c][0]);
    return runMember(width, height, src, dst, params, MP_calcGammaColorRowsFull, MP_calcGammaColorRowsFast,
                     MP_calcGammaTables, 3);
}

int MP_calcPixelColorBalance(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    if (!params)
        return 0;
    float e[3];
    // All three sliders are needed at once, because each exponent depends on the other two
    // channels as well.
    MP_ColorBalanceExponents(params->p[0][0], params->p[1][0], params->p[2][0], e);
    for (int c = 0; c < 3; ++c)
        KernelJob.fval[c] = e[c];
    return runMember(width, height, src, dst, params, MP_calcColorBalanceRowsFull, MP_calcColorBalanceRowsFast,
                     MP_calcGammaTables, 3);
}
