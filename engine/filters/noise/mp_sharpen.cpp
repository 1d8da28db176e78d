// Sharpen and SubSharpen: a gain from the pixel's place within the luminance range of its 3 x 3
// neighbourhood, read from the 16-bit luminance plane in the scratch buffer. The rows read neighbours only
// from the plane and the source only at the pixel they write, so the kernels run in place.
#include "mp_noise.h"
#include "mp_noise_frame.h"

#include "../../mp_layer.h"
#include "../../mp_settings.h"
#include "../../mp_table_tasks.h"
#include "../tone/mp_lumplane.h"

#include <algorithm>

namespace {
// KernelJob values of this file.
constexpr int kStrength = 0;  // fval: s (Sharpen) or intensity i (SubSharpen)
constexpr int kScale = 1;     // fval: sc (SubSharpen)
constexpr int kPanorama = 0;  // ival: columns wrap

template <bool Full>
void sharpenRows(TaskFuncParams t) {
    const auto* job = static_cast<const KernelJobRecord*>(t.job);
    const int w = job->width;
    const int h = job->height;
    const uint16_t* plane = job->lumPlane;
    const float s = job->fval[kStrength];
    const bool pano = job->ival[kPanorama] != 0;
    const float* curve = MP_WorkTableB;
    const MP_FinishState fin = MP_FinishBegin(t.params, w, h, 2, 3);
    for (int y = t.firstRow; y < t.endRow; ++y) {
        const uint16_t* r0 = plane + static_cast<size_t>(std::max(y - 1, 0)) * w;
        const uint16_t* r1 = plane + static_cast<size_t>(y) * w;
        const uint16_t* r2 = plane + static_cast<size_t>(std::min(y + 1, h - 1)) * w;
        const size_t row = static_cast<size_t>(y) * w * 3;
        const uint16_t* srcRow = job->src + row;
        uint16_t* dstRow = job->dst + row;
        auto effect = [&](int x, MP_RGB c) -> MP_RGB {
            const MP_PlaneRange rg =
                MP_PlaneRange3(r0, r1, r2, MP_LeftColumn(x, w, pano), x, MP_RightColumn(x, w, pano));
            const int D = r1[x];
            MP_RGB sh = c;
            if (rg.hi - rg.lo > 0) {
                const float q = std::min(static_cast<float>(rg.hi - rg.lo) * 0.00030518044f, 1.0f);
                const int lo2 = rg.lo >> 1;
                const int hi2 = rg.hi >> 1;
                const float f = static_cast<float>(D - lo2) /
                                (static_cast<float>(hi2 - lo2 + 32768) * (static_cast<float>(D) * MP_INV65535 + 0.001f));
                const float g = (f * q + (1.0f - q)) * s + (1.0f - s);
                sh = {g * c.r, g * c.g, g * c.b};
            }
            const float tb = curve[D];
            const float ub = 1.0f - tb;
            return {tb * sh.r + ub * c.r, tb * sh.g + ub * c.g, tb * sh.b + ub * c.b};
        };
        MP_FinishOrStoreRow<Full>(fin, y, 0, w, srcRow, dstRow, effect);
    }
}

template <bool Full>
void subSharpenRows(TaskFuncParams t) {
    const auto* job = static_cast<const KernelJobRecord*>(t.job);
    const Params* params = t.params;
    const int w = job->width;
    const int h = job->height;
    const uint16_t* plane = job->lumPlane;
    const float in = job->fval[kStrength];
    const int64_t P = MP_Fixed14(job->fval[kScale]);
    const bool pano = job->ival[kPanorama] != 0;
    const bool masks = Full && MP_FinishBegin(params, w, h, 0, 2).masks;
    for (int y = t.firstRow; y < t.endRow; ++y) {
        const uint16_t* r0 = plane + static_cast<size_t>(std::max(y - 1, 0)) * w;
        const uint16_t* r1 = plane + static_cast<size_t>(y) * w;
        const uint16_t* r2 = plane + static_cast<size_t>(std::min(y + 1, h - 1)) * w;
        const size_t row = static_cast<size_t>(y) * w * 3;
        const uint16_t* srcRow = job->src + row;
        uint16_t* dstRow = job->dst + row;
        for (int x = 0; x < w; ++x) {
            const uint16_t* sp = srcRow + 3 * x;
            uint16_t* dp = dstRow + 3 * x;
            float m = 1.0f;
            if (masks) {
                m = MP_calcGeometryMethodOpacity(x, y, w, h, 2, params);
                if (m <= 0.0f) {
                    dp[0] = sp[0];
                    dp[1] = sp[1];
                    dp[2] = sp[2];
                    continue;
                }
            }
            const MP_PlaneRange rg =
                MP_PlaneRange3(r0, r1, r2, MP_LeftColumn(x, w, pano), x, MP_RightColumn(x, w, pano));
            const int64_t U = r1[x];
            const int64_t W = (16384 - P) * U;
            const float low = static_cast<float>(W + P * rg.lo) * 4.656684e-10f;
            const float high = static_cast<float>(W + P * rg.hi) * 4.656684e-10f + 0.5f;
            const float u = static_cast<float>(U) * MP_INV65535;
            const float g = (1.0f - in) + in * (u - low) / ((high - low) * (u + 0.001f));
            for (int c = 0; c < 3; ++c) {
                const float v = static_cast<float>(sp[c]);
                float nv = std::min(v * g, 65535.0f);
                if (m < 1.0f)
                    nv = m * nv + (1.0f - m) * v;
                dp[c] = MP_Store16(nv);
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

void MP_calcSharpenRowsFull(TaskFuncParams t) { sharpenRows<true>(t); }
void MP_calcSharpenRowsFast(TaskFuncParams t) { sharpenRows<false>(t); }
void MP_calcSubSharpenRowsFull(TaskFuncParams t) { subSharpenRows<true>(t); }
void MP_calcSubSharpenRowsFast(TaskFuncParams t) { subSharpenRows<false>(t); }

int MP_calcPixelSharpen(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    if (width <= 0 || height <= 0)
        return 0;
    const float s = params->p[0][0];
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
    const float i = params->p[0][0];
    const float sc = params->p[1][0];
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
