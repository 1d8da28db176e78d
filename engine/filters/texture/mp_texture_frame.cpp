/*
 * Reads the texture, obtains the memory, fills the global KernelJob and starts the tasks for the
 * texture kernels. run() calls scratchImage, beginJob, the kernel's own setup and runPhases in
 * that order, and copyImage only when runPhases succeeded. Tasks see their inputs through
 * KernelJob, so it has to be complete before the first one starts.
 */
#include "mp_texture_frame.h"

#include "../../mp_layer.h"
#include "../../mp_settings.h"
#include "../noise/mp_noise_frame.h"

#include <cstring>

namespace mp_texture {

Texture readTexture(int slot) {
    Texture t;
    t.data = MP_GetTextureData(slot);
    t.width = MP_GetTextureWidth(slot);
    t.height = MP_GetTextureHeight(slot);
    // One unusable field resets all three, so later code meets a single empty state.
    if (t.empty())
        t = Texture();
    return t;
}

OwnBuffer allocate(size_t bytes) { return OwnBuffer(static_cast<uint16_t*>(MP_NoiseAlloc(bytes))); }

uint16_t* scratchImage(const Texture& tex, bool ownOk, int width, int height) {
    // The scratch buffer is asked for first, as the frame does, and the test covers every request at once.
    auto* image = reinterpret_cast<uint16_t*>(MP_NoiseScratch(MP_NoiseImageBytes(width, height)));
    if (tex.empty() || !ownOk || !image)
        return nullptr;
    return image;
}

TaskFuncParams beginJob(int width, int height, const uint16_t* src, uint16_t* out, Params* params, int layerSlot,
                        const Texture& tex) {
    KernelJob.width = width;
    KernelJob.height = height;
    KernelJob.src = src;
    KernelJob.dst = out;
    KernelJob.params = params;
    KernelJob.srcBpp = 6;
    KernelJob.dstBpp = 6;
    // A negative layer slot means no layer: method 0 at full opacity.
    KernelJob.layerMethod = layerSlot >= 0 ? MP_LayerMethodId(params->p[layerSlot][0]) : 0;
    KernelJob.opacity = layerSlot >= 0 ? MP_LayerOpacity(params, layerSlot) : 1.0f;
    KernelJob.aux[kTexData] = const_cast<uint16_t*>(tex.data);
    KernelJob.ival[kTexWidth] = tex.width;
    KernelJob.ival[kTexHeight] = tex.height;
    TaskFuncParams t = KernelTaskTemplate;
    t.params = params;
    t.job = &KernelJob;
    return t;
}

bool runPhases(const Frame& f, TaskFuncParams& tmpl, int height) {
    // The rows may read the table, so a failed table phase must keep them from starting.
    if (f.table && !MP_RunTableTasks(f.table, tmpl))
        return false;
    const MP_TaskFunc rows = !f.fast || MP_NeedsFullRowTask(tmpl.params, f.layerSlot) ? f.full : f.fast;
    return MP_RunRowBatches(rows, tmpl, height, f.cadence);
}

void copyImage(uint16_t* dst, const uint16_t* src, int width, int height) {
    // Equal pointers mean the result is already in place.
    if (dst != src)
        std::memmove(dst, src, MP_NoiseImageBytes(width, height));
}

} // namespace mp_texture
