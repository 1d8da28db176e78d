/*
 * Supplies memory, task scheduling and the final blend for the noise kernels. Both allocators
 * consult one process-wide failure flag before asking for memory, so a single switch makes either
 * path return null. The strip runner rewrites one task template for each start and finishes a
 * strip before the next begins. The composite rows then blend a finished effect image with its
 * base pixel by pixel, in a fixed order: addition, layer method, opacity, clamp, mask weight.
 */
#include "mp_noise_frame.h"

#include "../../mp_layer.h"
#include "../../mp_progress.h"
#include "../../mp_settings.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace {
std::atomic<bool> g_failMemory{false};
} // namespace

void MP_NoiseTestFailMemory(bool fail) { g_failMemory = fail; }

uint8_t* MP_NoiseScratch(size_t bytes) {
    // A zero size also arrives here when MP_NoiseImageBytes rejects an empty image, so callers see
    // it as a failed request.
    if (g_failMemory.load() || bytes == 0)
        return nullptr;
    return MP_GetScratchBuffer(bytes);
}

void* MP_NoiseAlloc(size_t bytes) {
    if (g_failMemory.load() || bytes == 0)
        return nullptr;
    return std::malloc(bytes);
}

bool MP_NoiseRunBatches(MP_TaskFunc fn, TaskFuncParams& tmpl, int height, int rowsPerTask, int cadence) {
    // The last two arguments change places here; both are int, so the compiler would not notice a
    // mix-up.
    return MP_RunRowBatches(fn, tmpl, height, cadence, rowsPerTask);
}

bool MP_NoiseRunStrips(MP_TaskFunc fn, TaskFuncParams& tmpl, int width, int height) {
    const int T = std::max(1, MP_UI_GetThreadCount());
    // With 8 threads and width 2000 this gives 2000 / 512 = 3 strips, starting at columns 0, 666
    // and 1333.
    const int S = std::max(1, width / (T * 64));
    const float w = static_cast<float>(width);
    bool complete = true;
    for (int s = 0; s < S; ++s) {
        const int c0 = static_cast<int>(static_cast<float>(s) / static_cast<float>(S) * w);
        // The last strip takes the width itself, so float rounding cannot drop the final column.
        const int c1 = s == S - 1 ? width : static_cast<int>(static_cast<float>(s + 1) / static_cast<float>(S) * w);
        if (c1 > c0) {
            for (int j = 0; j < T && c0 + j < c1; ++j) {
                tmpl.tileStart = c0 + j;
                tmpl.tileEnd = c1;
                tmpl.sliceIndex = j;
                tmpl.sliceCount = T;
                tmpl.firstRow = 0;
                tmpl.endRow = height;
                // The start call stands left of the && so that an earlier failure does not keep
                // later tasks from starting.
                complete = MP_StartTask(fn, tmpl) && complete;
            }
            MP_WaitForAllTasks();
        }
        if (MP_KernelProgress.step >= 0)
            MP_ReportProgress(MP_KernelProgress.step, static_cast<float>(s + 1) / static_cast<float>(S) *
                                                              MP_KernelProgress.scale +
                                                          MP_KernelProgress.offset);
    }
    return complete;
}

namespace {
template <int Slot, bool Additive>
void compositeRows(TaskFuncParams t) {
    const auto* job = static_cast<const KernelJobRecord*>(t.job);
    const Params* params = t.params;
    const int width = job->width;
    const uint16_t* base = job->src;
    const uint16_t* effect = static_cast<const uint16_t*>(job->aux[MP_COMPOSITE_EFFECT]);
    uint16_t* dst = job->dst;
    const int method = job->layerMethod;
    const float o = job->opacity;
    const float k = job->fval[MP_COMPOSITE_K];
    const MP_GeometryBuffers& G = MP_Geometry;
    // If the prepared geometry does not cover the frame, every pixel gets weight 1 and the effect
    // applies everywhere.
    const bool masks = params->geometry_needed != 0 && G.listRows >= job->height && G.termEntries >= width &&
                       G.termEntries >= job->height;
    for (int y = t.firstRow; y < t.endRow; ++y) {
        const size_t row = static_cast<size_t>(y) * static_cast<size_t>(width) * 3;
        for (int x = 0; x < width; ++x) {
            const size_t i = row + 3 * static_cast<size_t>(x);
            const MP_RGB b = MP_ReadPixel(base + i);
            const float w = masks ? MP_calcGeometryMethodOpacity(x, y, width, job->height, Slot, params) : 1.0f;
            if (w <= 0.0f) {
                MP_FinishSourcePixel(base + i, dst + i);
                continue;
            }
            MP_RGB e = MP_ReadPixel(effect + i);
            if (Additive) {
                const float m = 1.0f - k;
                // This equals b + k * e: with b = 0.5, e = 0.4 and k = 0.5 it gives 0.25 + 0.45 =
                // 0.7. Sums above 1 are capped before the layer method sees them.
                e = {m * b.r + k * (e.r + b.r), m * b.g + k * (e.g + b.g), m * b.b + k * (e.b + b.b)};
                e = {e.r > 1.0f ? 1.0f : e.r, e.g > 1.0f ? 1.0f : e.g, e.b > 1.0f ? 1.0f : e.b};
            }
            if (method > 0)
                e = MP_calcLayerMethod(b, e, method);
            if (o < 1.0f) {
                const float m = 1.0f - o;
                e = {m * b.r + o * e.r, m * b.g + o * e.g, m * b.b + o * e.b};
            }
            // Clamping comes before the mask mix, so a partial weight blends the base with the
            // displayable result, not with an overshoot.
            e = {MP_Clamp01(e.r), MP_Clamp01(e.g), MP_Clamp01(e.b)};
            if (w < 1.0f) {
                const float m = 1.0f - w;
                e = {m * b.r + w * e.r, m * b.g + w * e.g, m * b.b + w * e.b};
            }
            // Both inputs of this pixel are already in locals, which is what permits dst to share
            // a buffer with either.
            dst[i] = MP_Store01(e.r);
            dst[i + 1] = MP_Store01(e.g);
            dst[i + 2] = MP_Store01(e.b);
        }
    }
}
} // namespace

void MP_calcLayerCompositeRowsGeo2(TaskFuncParams t) { compositeRows<2, false>(t); }
void MP_calcLayerCompositeRowsGeo4(TaskFuncParams t) { compositeRows<4, false>(t); }
void MP_calcLayerCompositeRowsGeo5(TaskFuncParams t) { compositeRows<5, false>(t); }
void MP_calcLayerCompositeRowsGeo6(TaskFuncParams t) { compositeRows<6, false>(t); }
void MP_calcLayerCompositeRowsGeo7(TaskFuncParams t) { compositeRows<7, false>(t); }
void MP_calcLayerCompositeAddRowsGeo7(TaskFuncParams t) { compositeRows<7, true>(t); }
