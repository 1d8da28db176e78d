/*
 * Runs one colour kernel over an image, from the common job values through the table tasks to the
 * row tasks. The kernel stores its own derived values in KernelJob first; MP_RunColourKernel then
 * adds sizes, pointers, layer method and opacity, and hands the shared task template to
 * MP_RunColourRows. The rows go out in bands, with a wait after each batch. The scratch variant
 * wraps the same run and copies the finished picture afterwards.
 */
#include "mp_colour_frame.h"

#include "../../mp_progress.h"
#include "../../mp_settings.h"
#include "../noise/mp_noise_frame.h"

#include <algorithm>
#include <cstring>

int MP_ColourBatchCount(int height, int bandsPerBatch) {
    const int64_t perBatch = 64 * static_cast<int64_t>(std::max(1, bandsPerBatch));
    // Example: 4000 rows and 8 bands per batch give 4000 / 512 = 7 batches; a picture lower than
    // one full batch still gets 1.
    return static_cast<int>(std::max<int64_t>(1, height / perBatch));
}

bool MP_RunColourRows(MP_TaskFunc rows, TaskFuncParams& tmpl, int height, int interval) {
    if (height <= 0)
        return true;
    const int n = std::max(1, MP_UI_GetThreadCount());
    const int B = MP_ColourBatchCount(height, n);
    bool complete = true;
    int prev = 0;
    for (int j = 0; j < B; ++j) {
        for (int k = 1; k <= n; ++k) {
            const int end = MP_ColourBandEnd(j, k, n, B, height);
            if (end > prev) {
                tmpl.firstRow = prev;
                tmpl.endRow = end;
                // The start stands left of && so that it is still tried after an earlier one has
                // failed.
                complete = MP_StartTask(rows, tmpl) && complete;
                prev = end;
            }
        }
        MP_WaitForAllTasks();
        if (interval > 0 && j % interval == 0 && MP_KernelProgress.step >= 0) {
            const float value = static_cast<float>(prev) / static_cast<float>(height) * MP_KernelProgress.scale +
                                MP_KernelProgress.offset;
            MP_ReportProgress(MP_KernelProgress.step, value);
        }
    }
    return complete;
}

int MP_RunColourKernel(int width, int height, uint16_t* src, uint16_t* dst, Params* params,
                       const MP_ColourKernelRun& run) {
    if (width <= 0 || height <= 0 || !src || !dst || !params)
        return 0;
    // Comes first because it can fail: at this point the function has touched neither the job
    // record nor the destination.
    if (run.geometrySlot >= 0 && MP_PrepareGeometrySets(width, height, run.geometrySlot, params) < 0)
        return -1;

    KernelJob.width = width;
    KernelJob.height = height;
    KernelJob.src = src;
    KernelJob.dst = dst;
    KernelJob.params = params;
    if (run.layerSlot >= 0) {
        KernelJob.layerMethod = MP_LayerMethodId(params->p[run.layerSlot][0]);
        KernelJob.opacity = MP_LayerOpacity(params, run.layerSlot);
    } else {
        KernelJob.layerMethod = 0;
        KernelJob.opacity = 1.0f;
    }
    KernelTaskTemplate.params = params;
    KernelTaskTemplate.job = &KernelJob;

    if (run.table)
        MP_RunTableTasks(run.table, KernelTaskTemplate);

    // Without a layer slot the && chain stops early, so the index -1 never reaches
    // MP_NeedsFullRowTask.
    const bool full = run.full && run.layerSlot >= 0 && MP_NeedsFullRowTask(params, run.layerSlot);
    MP_RunColourRows(full ? run.full : run.fast, KernelTaskTemplate, height, run.interval);
    return 0;
}

int MP_RunColourKernelViaScratch(int width, int height, uint16_t* src, uint16_t* dst, Params* params,
                                 const MP_ColourKernelRun& run) {
    if (width <= 0 || height <= 0 || !src || !dst || !params)
        return 0;
    const size_t bytes = MP_NoiseImageBytes(width, height);
    auto* scratch = reinterpret_cast<uint16_t*>(MP_NoiseScratch(bytes));
    if (!scratch)
        return -1;
    if (MP_RunColourKernel(width, height, src, scratch, params, run) < 0)
        return -1;
    if (MP_UI_GetAbort())
        return 0;
    std::memcpy(dst, scratch, bytes);
    return 0;
}
