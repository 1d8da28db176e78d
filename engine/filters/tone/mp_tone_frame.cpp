/*
 * Memory requests that one atomic flag can turn into null results, and a set-up that fills the
 * global KernelJob. Tasks point at that one record, so a job's rows must finish before the next
 * set-up overwrites it.
 */
#include "mp_tone_frame.h"

#include <atomic>
#include <cstdlib>

namespace {
std::atomic<bool> g_failScratch{false};
} // namespace

void MP_TestFailToneScratch(bool fail) { g_failScratch.store(fail); }

namespace mp_tone {

uint8_t* scratch(size_t bytes) { return g_failScratch.load() ? nullptr : MP_GetScratchBuffer(bytes); }

// The caller owns the block and releases it with std::free.
void* allocate(size_t bytes) { return g_failScratch.load() ? nullptr : std::malloc(bytes); }

TaskFuncParams beginJob(int width, int height, const uint16_t* src, uint16_t* dst, Params* params, int layerSlot) {
    KernelJob.width = width;
    KernelJob.height = height;
    KernelJob.src = src;
    KernelJob.dst = dst;
    KernelJob.params = params;
    // Bytes per pixel: three 16-bit channels, 3 * 2 = 6.
    KernelJob.srcBpp = 6;
    KernelJob.dstBpp = 6;
    // Both branches set both fields, since KernelJob still holds the previous job's values.
    if (layerSlot >= 0) {
        KernelJob.layerMethod = MP_LayerMethodId(params->p[layerSlot][0]);
        KernelJob.opacity = MP_LayerOpacity(params, layerSlot);
    } else {
        KernelJob.layerMethod = 0;
        KernelJob.opacity = 1.0f;
    }
    // A copy, so the shared template stays unchanged.
    TaskFuncParams t = KernelTaskTemplate;
    t.params = params;
    t.job = &KernelJob;
    return t;
}

} // namespace mp_tone
