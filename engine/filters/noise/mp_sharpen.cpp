// Sharpen and SubSharpen: a gain from the pixel's place within the luminance range of its 3 x 3
// neighbourhood, read from the 16-bit luminance plane in the scratch buffer. The rows read neighbours only
// from the plane and the source only at the pixel they write, so the kernels run in place.
#include "mp_noise.h"
#include "mp_noise_frame.h"

#include "../../mp_layer.h"
#include "../../mp_settings.h"
#include "../../mp_table_tasks.h"
#include "../tone/mp_lumplane.h"
#include "../mp_slot.h"

#include <algorithm>

namespace {
// KernelJob values of this file.
constexpr int kStrength = 0;  // fval: s (Sharpen) or intensity i (SubSharpen)
constexpr int kScale = 1;     // fval: sc (SubSharpen)
constexpr int kPanorama = 0;  // ival: columns wrap

// Columns per piece of a row: the ranges and gains of a piece are kept in arrays on the stack.
constexpr int kPiece = MP_FINISH_CHUNK;

// lo[i], hi[i]: the range of the 3 x 3 neighbourhood of column x0 + i (MP_PlaneRange3 with its edge columns)
// for i < n. The minimum and maximum of integers do not depend on the order they are taken in, so the three
// rows are reduced first and then the three columns, a loop the compiler runs as vectors.
MP_ROW_INLINE void planeRanges(const uint16_t* r0, const uint16_t* r1, const uint16_t* r2, int w, bool pano, int x0,
                               int n, int* lo, int* hi) {
    // Column x0 - 1 + i of the three rows' minimum and maximum at index i, for i in 0 .. n + 1.
    int vlo[kPiece + 2], vhi[kPiece + 2];
    auto column = [&](int i, int x) {
        const int a = r0[x], b = r1[x], c = r2[x];
        const int l = a < b ? a : b, h = a > b ? a : b;
        vlo[i] = c < l ? c : l;
        vhi[i] = c > h ? c : h;
    };
    column(0, MP_LeftColumn(x0, w, pano));
    column(n + 1, MP_RightColumn(x0 + n - 1, w, pano));
    for (int i = 1; i <= n; ++i) {
        const int x = x0 + i - 1;
        const int a = r0[x], b = r1[x], c = r2[x];
        const int l = a < b ? a : b, h = a > b ? a : b;
        vlo[i] = c < l ? c : l;
        vhi[i] = c > h ? c : h;
    }
    for (int i = 0; i < n; ++i) {
        const int l = vlo[i] < vlo[i + 1] ? vlo[i] : vlo[i + 1];
        const int h = vhi[i] > vhi[i + 1] ? vhi[i] : vhi[i + 1];
        lo[i] = vlo[i + 2] < l ? vlo[i + 2] : l;
        hi[i] = vhi[i + 2] > h ? vhi[i + 2] : h;
    }
}

// The gain g of column x0 + i (valid where hi > lo) and the mask curve's value tb at its luminance.
MP_ROW_INLINE void sharpenGains(const uint16_t* r1, int x0, int n, const int* lo, const int* hi, float s,
                                const float* curve, float* g, float* tb) {
    for (int i = 0; i < n; ++i) {
        const int D = r1[x0 + i];
        const float qr = static_cast<float>(hi[i] - lo[i]) * 0.00030518044f;
        const float q = qr < 1.0f ? qr : 1.0f;
        const int lo2 = lo[i] >> 1;
        const int hi2 = hi[i] >> 1;
        const float f = static_cast<float>(D - lo2) /
                        (static_cast<float>(hi2 - lo2 + 32768) * (static_cast<float>(D) * MP_INV65535 + 0.001f));
        g[i] = (f * q + (1.0f - q)) * s + (1.0f - s);
        tb[i] = curve[D];
    }
}

// Sharpen's effect on colour c with gain g (applied only where the neighbourhood has a range) and mask curve
// value tb.
MP_ROW_INLINE MP_RGB sharpenEffect(MP_RGB c, bool range, float g, float tb) {
    const MP_RGB sh = range ? MP_RGB{g * c.r, g * c.g, g * c.b} : c;
    const float ub = 1.0f - tb;
    return {tb * sh.r + ub * c.r, tb * sh.g + ub * c.g, tb * sh.b + ub * c.b};
}

template <bool Full>
MP_ROW_INLINE void sharpenRows(TaskFuncParams t) {
    const auto* job = static_cast<const KernelJobRecord*>(t.job);
    const int w = job->width;
    const int h = job->height;
    const uint16_t* plane = job->lumPlane;
    const float s = job->fval[kStrength];
    const bool pano = job->ival[kPanorama] != 0;
    const float* curve = MP_WorkTableB;
    const MP_FinishState fin = MP_FinishBegin(t.params, w, h, 2, 3);
    int lo[kPiece], hi[kPiece];
    float g[kPiece], tb[kPiece];
    for (int y = t.firstRow; y < t.endRow; ++y) {
        const uint16_t* r0 = plane + static_cast<size_t>(std::max(y - 1, 0)) * w;
        const uint16_t* r1 = plane + static_cast<size_t>(y) * w;
        const uint16_t* r2 = plane + static_cast<size_t>(std::min(y + 1, h - 1)) * w;
        const size_t row = static_cast<size_t>(y) * w * 3;
        const uint16_t* srcRow = job->src + row;
        uint16_t* dstRow = job->dst + row;
        for (int x0 = 0; x0 < w; x0 += kPiece) {
            const int n = w - x0 < kPiece ? w - x0 : kPiece;
            planeRanges(r0, r1, r2, w, pano, x0, n, lo, hi);
            sharpenGains(r1, x0, n, lo, hi, s, curve, g, tb);
            if (Full) {
                MP_FinishRow(fin, y, x0, x0 + n, srcRow, dstRow, [&](int x, MP_RGB c) {
                    const int i = x - x0;
                    return sharpenEffect(c, hi[i] - lo[i] > 0, g[i], tb[i]);
                });
                continue;
            }
            const uint16_t* sp = srcRow + 3 * static_cast<size_t>(x0);
            uint16_t* dp = dstRow + 3 * static_cast<size_t>(x0);
            for (int i = 0; i < n; ++i)
                MP_WritePixelClamped(sharpenEffect(MP_ReadPixel(sp + 3 * i), hi[i] - lo[i] > 0, g[i], tb[i]),
                                     dp + 3 * i);
        }
    }
}

// SubSharpen's gain of column x0 + i from its neighbourhood range. The 64-bit mix of the plane value with the
// range is exact in double precision (below 2^38), so its conversion to float rounds as the integer's would,
// and the loop runs as vectors.
MP_ROW_INLINE void subSharpenGains(const uint16_t* r1, int x0, int n, const int* lo, const int* hi, int64_t P,
                                   float in, float* g) {
    const double p = static_cast<double>(P);
    const double q = static_cast<double>(16384 - P);
    for (int i = 0; i < n; ++i) {
        const int U = r1[x0 + i];
        const double W = q * static_cast<double>(U);
        const float low = static_cast<float>(W + p * static_cast<double>(lo[i])) * 4.656684e-10f;
        const float high = static_cast<float>(W + p * static_cast<double>(hi[i])) * 4.656684e-10f + 0.5f;
        const float u = static_cast<float>(U) * MP_INV65535;
        g[i] = (1.0f - in) + in * (u - low) / ((high - low) * (u + 0.001f));
    }
}

template <bool Full>
MP_ROW_INLINE void subSharpenRows(TaskFuncParams t) {
    const auto* job = static_cast<const KernelJobRecord*>(t.job);
    const Params* params = t.params;
    const int w = job->width;
    const int h = job->height;
    const uint16_t* plane = job->lumPlane;
    const float in = job->fval[kStrength];
    const int64_t P = MP_Fixed14(job->fval[kScale]);
    const bool pano = job->ival[kPanorama] != 0;
    const MP_FinishState fin = MP_FinishBegin(params, w, h, 0, 2);
    const bool masks = Full && fin.masks;
    int lo[kPiece], hi[kPiece];
    float g[kPiece], m[kPiece];
    for (int y = t.firstRow; y < t.endRow; ++y) {
        const uint16_t* r0 = plane + static_cast<size_t>(std::max(y - 1, 0)) * w;
        const uint16_t* r1 = plane + static_cast<size_t>(y) * w;
        const uint16_t* r2 = plane + static_cast<size_t>(std::min(y + 1, h - 1)) * w;
        const size_t row = static_cast<size_t>(y) * w * 3;
        const uint16_t* srcRow = job->src + row;
        uint16_t* dstRow = job->dst + row;
        for (int x0 = 0; x0 < w; x0 += kPiece) {
            const int n = w - x0 < kPiece ? w - x0 : kPiece;
            if (masks)
                MP_FinishWeights(fin, y, x0, n, m);
            planeRanges(r0, r1, r2, w, pano, x0, n, lo, hi);
            subSharpenGains(r1, x0, n, lo, hi, P, in, g);
            const uint16_t* sp = srcRow + 3 * static_cast<size_t>(x0);
            uint16_t* dp = dstRow + 3 * static_cast<size_t>(x0);
            for (int i = 0; i < n; ++i, sp += 3, dp += 3) {
                const float mi = masks ? m[i] : 1.0f;
                if (mi <= 0.0f) {
                    MP_FinishSourcePixel(sp, dp);
                    continue;
                }
                for (int c = 0; c < 3; ++c) {
                    const float v = static_cast<float>(sp[c]);
                    float nv = std::min(v * g[i], 65535.0f);
                    if (mi < 1.0f)
                        nv = mi * nv + (1.0f - mi) * v;
                    dp[c] = MP_Store16(nv);
                }
            }
        }
    }
}

void fillJob(int width, int height, uint16_t* src, uint16_t* dst, Params* params, uint8_t* scratch) {
    KernelJob.width = width;
    KernelJob.height = height;
    KernelJob.src = src;
    KernelJob.dst = dst;
    KernelJob.params = params;
    KernelJob.scratch = scratch;
    KernelJob.lumPlane = reinterpret_cast<uint16_t*>(scratch);
    KernelJob.ival[kPanorama] = MP_UI_GetPanoramaMode() != 0;
}
} // namespace

MP_ROW_CLONES void MP_calcSharpenRowsFull(TaskFuncParams t) { sharpenRows<true>(t); }
MP_ROW_CLONES void MP_calcSharpenRowsFast(TaskFuncParams t) { sharpenRows<false>(t); }
MP_ROW_CLONES void MP_calcSubSharpenRowsFull(TaskFuncParams t) { subSharpenRows<true>(t); }
MP_ROW_CLONES void MP_calcSubSharpenRowsFast(TaskFuncParams t) { subSharpenRows<false>(t); }

int MP_calcPixelSharpen(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    if (width <= 0 || height <= 0)
        return 0;
    const float s = MP_SlotValue(params->p[0][0]);
    uint8_t* scratch = MP_NoiseScratch(MP_NoiseImageBytes(width, height, 2));
    if (!scratch)
        return -1;
    if (MP_PrepareGeometrySets(width, height, 3, params) < 0)
        return -1;
    bool complete = MP_RunLumPlane(width, height, src, reinterpret_cast<uint16_t*>(scratch), params);
    TaskFuncParams tmpl = KernelTaskTemplate;
    tmpl.params = params;
    tmpl.job = &KernelJob;
    complete = MP_RunTableTasks(MP_calcSplineTableSlot1B, tmpl) && complete;
    if (!complete || MP_UI_GetAbort())
        return 0;
    fillJob(width, height, src, dst, params, scratch);
    KernelJob.fval[kStrength] = s;
    const MP_TaskFunc rows = MP_NeedsFullRowTask(params, 2) ? MP_calcSharpenRowsFull : MP_calcSharpenRowsFast;
    MP_RunRowBatches(rows, tmpl, height, 8);
    return 0;
}

int MP_calcPixelSubSharpen(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    if (width <= 0 || height <= 0)
        return 0;
    const float i = MP_SlotValue(params->p[0][0]);
    const float sc = MP_SlotValue(params->p[1][0]);
    if (MP_PrepareGeometrySets(width, height, 2, params) < 0)
        return -1;
    uint8_t* scratch = MP_NoiseScratch(MP_NoiseImageBytes(width, height, 2));
    if (!scratch)
        return -1;
    if (!MP_RunLumPlane(width, height, src, reinterpret_cast<uint16_t*>(scratch), params) || MP_UI_GetAbort())
        return 0;
    fillJob(width, height, src, dst, params, scratch);
    KernelJob.fval[kStrength] = i;
    KernelJob.fval[kScale] = sc;
    TaskFuncParams tmpl = KernelTaskTemplate;
    tmpl.params = params;
    tmpl.job = &KernelJob;
    const MP_TaskFunc rows = params->geometry_needed != 0 ? MP_calcSubSharpenRowsFull : MP_calcSubSharpenRowsFast;
    MP_RunRowBatches(rows, tmpl, height, 8);
    return 0;
}
