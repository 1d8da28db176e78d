// The frame every texture kernel shares: the slot a texture slider names, the texture read from the
// registry, the scratch image the rows write into (the source may be the destination), the test that gives
// up before anything is written, the local masks, the table phases, the row batches with their progress
// cadence, and the copy back, which happens only when every batch ran.
#pragma once

#include "../../mp_params.h"
#include "../../mp_tasks.h"
#include "../colour/mp_colour_frame.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace mp_texture {

// KernelJob entries every texture kernel fills through setTexture().
constexpr int kTexData = 0;   // aux: the texels (16-bit RGB, rows packed)
constexpr int kTexWidth = 0;  // ival
constexpr int kTexHeight = 1; // ival

// A slider, position or colour value: 0 when not finite, limited to 0..1.
inline float unit(const Params* p, int slot, int entry = 0) { return MP_SlotUnit(p->p[slot][entry]); }
// The preview scale, read the same way.
inline float previewScale(const Params* p) { return MP_SlotUnit(p->previewscalingfactor); }

// The slot a texture slider names: first + trunc(v * (last - first) + 0.05) in single precision, v read by
// unit(), so the slot always lies in first..last.
inline int textureSlot(const Params* p, int sliderSlot, int first, int last) {
    const float v = unit(p, sliderSlot);
    return first + static_cast<int>(v * static_cast<float>(last - first) + 0.05f);
}

// A registry texture; empty when the slot holds none.
struct Texture {
    const uint16_t* data = nullptr;
    int width = -1;
    int height = -1;
    bool empty() const { return !data || width < 1 || height < 1; }
    size_t bytes() const { return empty() ? 0 : static_cast<size_t>(width) * static_cast<size_t>(height) * 6; }
};
Texture readTexture(int slot);

// A buffer of the kernel's own (a turned texture copy), freed on every way out.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using OwnBuffer = std::unique_ptr<uint16_t, FreeDeleter>;
// texture-sized (or any) buffer through the memory hook of the kernel frame; null when refused.
OwnBuffer allocate(size_t bytes);

// What a dispatcher that follows the whole frame runs.
struct Frame {
    int layerSlot;
    int geometrySlot;
    int cadence;              // progress after the batches whose index is a multiple of it (0: never)
    MP_TaskFunc table;        // table phase over the entries 0..65536, or null
    MP_TaskFunc full;         // row task with the finishing step
    MP_TaskFunc fast;         // row task without it (null: the full one always)
};

// Steps 3 and 4: the scratch image of width x height pixels, or null when the texture is empty, a buffer of
// the kernel's own was refused (ownOk false) or the scratch buffer cannot be had. Nothing is written then.
uint16_t* scratchImage(const Texture& tex, bool ownOk, int width, int height);

// Fills KernelJob for rows that read src and write `out` with the layer slot's method and opacity and the
// texture, and returns the task template.
TaskFuncParams beginJob(int width, int height, const uint16_t* src, uint16_t* out, Params* params, int layerSlot,
                        const Texture& tex);

// The texture a row task reads.
inline Texture jobTexture(const KernelJobRecord& j) {
    Texture t;
    t.data = static_cast<const uint16_t*>(j.aux[kTexData]);
    t.width = j.ival[kTexWidth];
    t.height = j.ival[kTexHeight];
    return t;
}

// Steps 6 to 8: the table phase, then the row batches (full or fast task chosen once) with progress by the
// cadence. Returns whether every task started (false after an abort).
bool runPhases(const Frame& f, TaskFuncParams& tmpl, int height);

// Copies a width x height engine image (a memmove, so the two may overlap).
void copyImage(uint16_t* dst, const uint16_t* src, int width, int height);

// The whole frame for kernels that compute into the scratch image: scratch and test, before() (work that
// must succeed before the masks are prepared; false gives -1), masks, setup(KernelJob) (the kernel's own
// job values after beginJob), phases and the copy to the destination when every batch ran. Returns 0, or -1
// (destination untouched) when the texture is empty, memory is refused or the masks cannot be prepared.
template <class Before, class Setup>
int run(const Frame& f, const Texture& tex, bool ownOk, int width, int height, const uint16_t* src, uint16_t* dst,
        Params* params, Before&& before, Setup&& setup) {
    if (!params || !src || !dst || tex.empty() || !ownOk)
        return -1;
    if (width <= 0 || height <= 0)
        return 0;
    uint16_t* image = scratchImage(tex, ownOk, width, height);
    if (!image)
        return -1;
    if (!before())
        return -1;
    if (MP_PrepareGeometrySets(width, height, f.geometrySlot, params) < 0)
        return -1;
    TaskFuncParams tmpl = beginJob(width, height, src, image, params, f.layerSlot, tex);
    setup(KernelJob);
    if (runPhases(f, tmpl, height))
        copyImage(dst, image, width, height);
    return 0;
}

} // namespace mp_texture
