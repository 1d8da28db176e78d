// The frame of the warp and path-blur kernels: slot reads, the sample-or-black of the mapping kernels, the
// row loop of the full and fast tasks and the dispatcher steps (scratch image, mask sets, table phase, row
// batches, copy to the destination).
#pragma once

#include "../../mp_layer.h"
#include "../../mp_params.h"
#include "../../mp_support.h"
#include "../../mp_tasks.h"
#include "../colour/mp_colour_frame.h"
#include "../noise/mp_noise_frame.h"
#include "../tone/mp_tone_frame.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace mp_warp {

// A slider, position or line value as the kernels read it: 0 when not finite, limited to 0..1 (a damaged
// preset file cannot give a zoom of 0 or a centre outside the image).
inline float unit(const Params* p, int slot, int entry = 0) { return MP_SlotUnit(p->p[slot][entry]); }

inline const KernelJobRecord& job(const TaskFuncParams& t) { return *static_cast<const KernelJobRecord*>(t.job); }

// The bilinear sample at (sx, sy) when 0 <= sx < width and 0 <= sy < height, else black.
inline MP_RGB sampleOrBlack(float sx, float sy, int width, int height, const uint16_t* src) {
    if (sx >= 0.0f && sx < static_cast<float>(width) && sy >= 0.0f && sy < static_cast<float>(height))
        return MP_tex2D16intBilinear(sx, sy, width, height, src);
    return {0.0f, 0.0f, 0.0f};
}

// Rows [firstRow, endRow) of src into dst. makeRow(y) returns the effect of row y as a callable (x, B) -> MP_RGB,
// B being the source colour of (x, y). Full: the finishing step with the layer and geometry slots (a pixel
// of mask weight 0 keeps its source values and its effect is not computed); fast: the effect clamped and
// written.
template <bool Full, class MakeRow>
inline void rowsOf(const TaskFuncParams& t, int width, int height, const uint16_t* src, uint16_t* dst, int layerSlot,
                   int geometrySlot, MakeRow&& makeRow) {
    MP_FinishState fin{};
    if (Full)
        fin = MP_FinishBegin(t.params, width, height, layerSlot, geometrySlot);
    for (int y = t.firstRow; y < t.endRow; ++y) {
        const size_t row = static_cast<size_t>(y) * static_cast<size_t>(width) * 3;
        MP_FinishOrStoreRow<Full>(fin, y, 0, width, src + row, dst + row, makeRow(y));
    }
}

// What a dispatcher runs: its layer and geometry slots, the progress cadence of its batches, its table task
// (or none) and its full and fast row tasks (no fast task: the full one always).
struct Frame {
    int layerSlot;
    int geometrySlot;
    int cadence;
    MP_TaskFunc table;
    MP_TaskFunc full;
    MP_TaskFunc fast;
};

// The dispatcher steps. setup(image) fills the job values (the row tasks write into `image`, the scratch
// image) and returns the job record the tasks read. Returns 0, or -1 when the scratch image or the mask
// sets cannot be had (nothing written). The destination is written only when every batch ran.
template <class Setup>
int run(const Frame& f, int width, int height, const uint16_t* src, uint16_t* dst, Params* params, Setup&& setup) {
    if (!params || !src || !dst)
        return -1;
    if (width <= 0 || height <= 0)
        return 0;
    const size_t bytes = MP_NoiseImageBytes(width, height);
    auto* image = reinterpret_cast<uint16_t*>(MP_NoiseScratch(bytes));
    if (!image)
        return -1;
    if (MP_PrepareGeometrySets(width, height, f.geometrySlot, params) < 0)
        return -1;
    TaskFuncParams tmpl = mp_tone::beginJob(width, height, src, image, params, f.layerSlot);
    tmpl.job = setup(image);
    if (f.table && !MP_RunTableTasks(f.table, tmpl))
        return 0;
    const MP_TaskFunc rows = !f.fast || MP_NeedsFullRowTask(params, f.layerSlot) ? f.full : f.fast;
    if (MP_RunRowBatches(rows, tmpl, height, f.cadence))
        std::memcpy(dst, image, bytes);
    return 0;
}

} // namespace mp_warp
