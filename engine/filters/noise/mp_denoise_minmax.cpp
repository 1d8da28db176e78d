// DeNoiseMinMax and DeNoiseIterative. The min/max rule pulls each pixel's luminance towards the mean of its
// 3 x 3 plane neighbourhood where the neighbourhood's range is small and leaves edges alone; the iterative
// denoiser runs one variance pass, then 1 to 10 min/max passes of falling strength, and lays the result over
// the source by its layer method, opacity and local masks.
#include "mp_noise_frame.h"
#include "mp_smooth.h"

#include "../../mp_layer.h"
#include "../../mp_progress.h"
#include "../../mp_row_dispatch.h"
#include "../../mp_settings.h"
#include "../../mp_table_tasks.h"
#include "../tone/mp_lumplane.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {
constexpr int kStrength = 0; // fval: k
constexpr int kPanorama = 0; // ival: columns wrap

// Test hook: while non-null, the iterative denoiser appends the strength of each min/max pass
// here. The vector is borrowed, so it must outlive the runs that use it.
std::vector<float>* g_passRecorder = nullptr;
bool g_failVarianceScratch = false;

// The gain of the min/max rule for plane value D0, the range and the sum of its nine plane values.
MP_ROW_INLINE float minMaxGain(int D0, MP_PlaneRange rg, int sum, float k4, float kq) {
    // A black centre or a flat neighbourhood returns gain 1, which leaves the pixel unchanged and
    // keeps the division below away from zero.
    if (D0 <= 0 || rg.hi - rg.lo <= 0)
        return 1.0f;
    // S measures how edge-like the range is; at 1 the gain becomes 1. Higher strength tolerates
    // wider ranges: for k = 0 the factor is 11 and S saturates from a range of 5958, for k = 0.99
    // the factor is about 1.39 and it takes about 47000.
    const float S = std::min(static_cast<float>(rg.hi - rg.lo) * MP_INV65535 * ((1.0f - k4) * 10.0f + 1.0f), 1.0f);
    const float ratio = static_cast<float>(sum) * 0.111111f / (static_cast<float>(D0) + 0.001f);
    // The mean-to-centre ratio is drawn back to 1 by S and then by kq. With ratio 1.1, S 0.2 and
    // kq 0.8 the inner term is 1.08 and the gain 0.2 + 0.864 = 1.064.
    return (1.0f - kq) + (ratio * (1.0f - S) + S) * kq;
}

template <bool Full>
MP_ROW_INLINE void minMaxRows(TaskFuncParams t) {
    const auto* job = static_cast<const KernelJobRecord*>(t.job);
    const int w = job->width;
    const int h = job->height;
    const uint16_t* plane = job->lumPlane;
    const float k = job->fval[kStrength];
    // The fourth power keeps the edge tolerance low until k is large, while the fourth root brings
    // the blend in early: k = 0.5 gives k4 = 0.0625 and kq = 0.84.
    const float k4 = std::pow(k, 4.0f);
    const float kq = std::pow(k, 0.25f);
    const bool pano = job->ival[kPanorama] != 0;
    const float* curve = MP_WorkTableB;
    const MP_FinishState fin = MP_FinishBegin(t.params, w, h, 2, 3);
    for (int y = t.firstRow; y < t.endRow; ++y) {
        // Past the top or bottom the border row is repeated, so row 0 is its own upper neighbour.
        // The cast comes before the multiplication to keep large images from overflowing int.
        const uint16_t* r0 = plane + static_cast<size_t>(std::max(y - 1, 0)) * w;
        const uint16_t* r1 = plane + static_cast<size_t>(y) * w;
        const uint16_t* r2 = plane + static_cast<size_t>(std::min(y + 1, h - 1)) * w;
        const size_t row = static_cast<size_t>(y) * w * 3;
        const uint16_t* srcRow = job->src + row;
        uint16_t* dstRow = job->dst + row;
        auto gainAt = [&](int x) {
            const int xm = MP_LeftColumn(x, w, pano), xp = MP_RightColumn(x, w, pano);
            const MP_PlaneRange rg = MP_PlaneRange3(r0, r1, r2, xm, x, xp);
            const int sum = r0[xm] + r0[x] + r0[xp] + r1[xm] + r1[x] + r1[xp] + r2[xm] + r2[x] + r2[xp];
            return minMaxGain(r1[x], rg, sum, k4, kq);
        };
        if (!Full) {
            // In 16-bit units: E = (1 - t) v + t G v, clamped and truncated.
            for (int x = 0; x < w; ++x) {
                const float G = gainAt(x);
                // The curve is indexed by the pixel's plane value, so brightness decides how much
                // of the gain applies. All three channels share G and tb, which keeps their ratios
                // until clamping.
                const float tb = curve[r1[x]];
                const float ub = 1.0f - tb;
                const uint16_t* sp = srcRow + 3 * x;
                uint16_t* dp = dstRow + 3 * x;
                for (int c = 0; c < 3; ++c) {
                    const float v = static_cast<float>(sp[c]);
                    dp[c] = MP_Store16(ub * v + tb * (G * v));
                }
            }
            continue;
        }
        MP_FinishRow(fin, y, 0, w, srcRow, dstRow, [&](int x, MP_RGB c) -> MP_RGB {
            const float G = gainAt(x);
            const float tb = curve[r1[x]];
            const float ub = 1.0f - tb;
            return {ub * c.r + tb * (G * c.r), ub * c.g + tb * (G * c.g), ub * c.b + tb * (G * c.b)};
        });
    }
}

void fillMinMaxJob(int width, int height, const uint16_t* src, uint16_t* dst, uint16_t* plane, Params* params,
                   float k) {
    KernelJob.width = width;
    KernelJob.height = height;
    KernelJob.src = src;
    KernelJob.dst = dst;
    KernelJob.params = params;
    KernelJob.lumPlane = plane;
    KernelJob.fval[kStrength] = k;
    KernelJob.ival[kPanorama] = MP_UI_GetPanoramaMode() != 0;
}

struct FreeBuffer {
    void operator()(void* p) const { std::free(p); }
};
} // namespace

void MP_DeNoiseIterativeTestRecordPasses(std::vector<float>* strengths) { g_passRecorder = strengths; }
void MP_DeNoiseIterativeTestFailVarianceScratch(bool fail) { g_failVarianceScratch = fail; }

MP_ROW_CLONES void MP_calcDeNoiseMinMaxRowsFull(TaskFuncParams t) { minMaxRows<true>(t); }
MP_ROW_CLONES void MP_calcDeNoiseMinMaxRowsFast(TaskFuncParams t) { minMaxRows<false>(t); }

int MP_calcPixelDeNoiseMinMax(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    if (width <= 0 || height <= 0)
        return 0;
    // The fourth root makes small slider values act strongly: 0.0625 gives 0.5 * 0.99 = 0.495.
    const float k = std::pow(MP_SlotUnit(params->p[0][0]), 0.25f) * 0.99f;
    const size_t pixels = MP_NoiseImageBytes(width, height, 1);
    // Eight bytes a pixel: six for the 16-bit RGB result, two for the luminance plane behind it.
    // Rendering here first lets an aborted run leave dst as it was.
    uint8_t* scratch = MP_NoiseScratch(pixels * 8);
    if (!scratch)
        return -1;
    if (MP_PrepareGeometrySets(width, height, 3, params) < 0)
        return -1;
    auto* plane = reinterpret_cast<uint16_t*>(scratch + pixels * 6);
    bool complete = MP_RunLumPlane(width, height, src, plane, params);
    TaskFuncParams tmpl = KernelTaskTemplate;
    tmpl.params = params;
    tmpl.job = &KernelJob;
    complete = MP_RunTableTasks(MP_calcSplineTableSlot1B, tmpl) && complete;
    if (!complete || MP_UI_GetAbort())
        return 0;
    fillMinMaxJob(width, height, src, reinterpret_cast<uint16_t*>(scratch), plane, params, k);
    const MP_TaskFunc rows = MP_NeedsFullRowTask(params, 2) ? MP_calcDeNoiseMinMaxRowsFull : MP_calcDeNoiseMinMaxRowsFast;
    complete = MP_RunRowBatches(rows, tmpl, height, 8);
    if (complete && !MP_UI_GetAbort())
        std::memcpy(dst, scratch, pixels * 6);
    return 0;
}

int MP_calcPixelDeNoiseIterative(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                                 Params* params) {
    if (width <= 0 || height <= 0)
        return 0;
    // The slider maps to whole passes by truncation: 0 gives 1, 0.5 gives 5.5 and so 5, 1 gives
    // 10.
    int P = MP_TruncToInt(MP_SlotUnit(params->p[1][0]) * 9.0f + 1.0f);
    const float w = MP_SlotUnit(params->p[2][0]) * 0.99f;
    const int method = MP_LayerMethodId(params->p[4][0]);
    const float opacity = MP_LayerOpacity(params, 4);

    // The variance pass's record: its "Schärfe" from slot 2, the mask curve from slot 3, normal layer at
    // 100 %, no local masks; the radius and everything else as the caller's.
    auto copy = std::make_unique<Params>(*params);
    const size_t pixels = MP_NoiseImageBytes(width, height, 1);
    // Fourteen bytes a pixel: two RGB images of six bytes each and the luminance plane of two. The
    // offsets below count 16-bit values, hence 3 and 6 instead of 6 and 12.
    std::unique_ptr<void, FreeBuffer> heap(MP_NoiseAlloc(pixels * 14));
    if (!heap)
        return -1;
    if (g_failVarianceScratch)
        MP_NoiseTestFailMemory(true);
    auto* imageA = static_cast<uint16_t*>(heap.get());
    uint16_t* imageB = imageA + pixels * 3;
    uint16_t* plane = imageA + pixels * 6;

    const MP_ProgressState progress = MP_KernelProgress;
    const float half = progress.scale * 0.5f;
    // The variance pass reports into the first half of the caller's progress range. The min/max
    // passes get the second half through the offset set after it.
    MP_KernelProgress.scale = half;
    copy->p[1][0] = params->p[2][0];
    std::memcpy(copy->p[2], params->p[3], sizeof copy->p[2]);
    copy->p[3][0] = 0.0f;
    copy->p[3][1] = 100.0f;
    std::memset(copy->p[4], 0, sizeof copy->p[4]);
    if (MP_calcPixelDeNoiseVariance(width, height, src, imageA, srcBpp, dstBpp, copy.get()) != 0) {
        MP_KernelProgress = progress;
        return -1;
    }
    MP_KernelProgress.offset = progress.offset + half;
    if (MP_UI_GetAbort())
        return 0;

    if (MP_PrepareGeometrySets(width, height, 5, params) < 0)
        return -1;
    TaskFuncParams tmpl = KernelTaskTemplate;
    tmpl.params = params;
    tmpl.job = &KernelJob;
    bool complete = MP_RunTableTasks(MP_calcSplineTableSlot3B, tmpl);
    P = std::max(P, 1);
    for (int j = 0; j < P && complete; ++j) {
        // The plane is derived again from the current imageA in each pass, so the gains follow the
        // image already smoothed by the passes before.
        complete = MP_RunLumPlane(width, height, imageA, plane, params) && complete;
        // Strength falls linearly and stays above 0 for w > 0: w = 0.8 with P = 4 gives 0.8, 0.6,
        // 0.4, 0.2.
        const float k = w - (static_cast<float>(j) * w) / static_cast<float>(P);
        if (g_passRecorder)
            g_passRecorder->push_back(k);
        fillMinMaxJob(width, height, imageA, imageB, plane, params, k);
        tmpl.params = params;
        // The passes use the fast rows, which ignore layer and masks; those are applied once, in
        // the final composite, and would otherwise act again in every pass.
        complete = complete && MP_RunRowBatches(MP_calcDeNoiseMinMaxRowsFast, tmpl, height, MP_CADENCE_NONE);
        if (!complete || MP_UI_GetAbort())
            return 0;
        std::memcpy(imageA, imageB, pixels * 6);
        if (MP_KernelProgress.step >= 0)
            MP_ReportProgress(MP_KernelProgress.step, static_cast<float>(j + 1) / static_cast<float>(P) *
                                                              MP_KernelProgress.scale +
                                                          MP_KernelProgress.offset);
    }
    if (!complete || MP_UI_GetAbort())
        return 0;

    // The record now points back at the caller's source and destination, with imageA as the effect
    // to lay over the source.
    KernelJob.width = width;
    KernelJob.height = height;
    KernelJob.src = src;
    KernelJob.dst = dst;
    KernelJob.params = params;
    KernelJob.layerMethod = method;
    KernelJob.opacity = opacity;
    KernelJob.aux[MP_COMPOSITE_EFFECT] = imageA;
    MP_RunRowBatches(MP_calcLayerCompositeRowsGeo5, tmpl, height, MP_CADENCE_NONE);
    // The effect lives in the heap buffer that is freed on return, so the shared record must not
    // keep its address.
    KernelJob.aux[MP_COMPOSITE_EFFECT] = nullptr;
    return 0;
}
