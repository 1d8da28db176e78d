// The frame that every colour kernel and every per-pixel weight kernel shares: safe reading of slider and
// luminance values, the batched row split with its progress reports, the choice between the full and the
// fast row task, and the full row task's finishing loop.
#pragma once

#include "../../mp_layer.h"
#include "../../mp_params.h"
#include "../../mp_tasks.h"
#include "../mp_slot.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

// --- slot and weight values -------------------------------------------------------------------------------

// Slider, colour and position values go through MP_SlotUnit (the weight kernels and the luminance weights,
// the colour operators' sliders that pick a table position or an index: an hour of the day, a colour
// temperature in fixed point; and the sliders and colours whose formulas carry a value far outside 0..1 to a
// black picture: the depth of UnderWater, the solarisation, the mix colour, the sepia tone) or MP_SlotValue
// (the colour operators' other sliders, used as they stand).

// The luminance weights of a record, each limited to 0..1 (0 when not finite). The engine keeps them
// normalised, so valid records pass unchanged; every index derived from them is still clamped to 0..65535.
struct MP_LumWeights {
    float r, g, b;
};
inline MP_LumWeights MP_ReadLumWeights(const Params* p) {
    return {MP_SlotUnit(p->lumr), MP_SlotUnit(p->lumg), MP_SlotUnit(p->lumb)};
}

// A float table index (int)(x * 65535), limited to 0..65535; NaN reads entry 0.
inline int MP_UnitIndex(float x) {
    const float v = x * 65535.0f;
    return v > 0.0f ? (v < 65535.0f ? static_cast<int>(v) : 65535) : 0;
}

// A 16-bit-scale float truncated into 0..65535; NaN gives 0.
inline uint16_t MP_Sat16(float v) { return v > 0.0f ? (v < 65535.0f ? static_cast<uint16_t>(v) : 65535) : 0; }

// --- row batches ------------------------------------------------------------------------------------------

// Number of row batches: max(1, height / (64 * n)).
int MP_ColourBatchCount(int height, int bandsPerBatch);

// End row of band k (1..n) of batch j (0..B-1): ((j * n + k) * height) / (n * B) in 64-bit integers; the last
// band of the last batch ends at height.
inline int MP_ColourBandEnd(int j, int k, int n, int batches, int height) {
    const int64_t num = (static_cast<int64_t>(j) * n + k) * static_cast<int64_t>(height);
    return static_cast<int>(num / (static_cast<int64_t>(n) * batches));
}

// Runs rows 0..height of the task in batches of n = MP_UI_GetThreadCount() bands, waits after each batch and
// reports progress after every batch j that is a multiple of `interval` (0: never) when the kernel runner
// stored a progress step of 0 or more. Empty bands are not started. Returns whether every band started
// (false after an abort; the rows not started keep their former destination content).
bool MP_RunColourRows(MP_TaskFunc rows, TaskFuncParams& tmpl, int height, int interval);

// --- a colour kernel run ----------------------------------------------------------------------------------

// What a colour kernel hands to MP_RunColourKernel after it has stored its own values in KernelJob.
struct MP_ColourKernelRun {
    MP_TaskFunc full = nullptr;  // row task with the finishing step
    MP_TaskFunc fast = nullptr;  // row task writing the effect alone
    MP_TaskFunc table = nullptr; // table task over 0..65536, or null
    int layerSlot = -1;          // -1: no layer slot (always the fast task)
    int geometrySlot = -1;       // -1: no local masks
    int interval = 8;            // progress interval in batches, 0 for none
};

// The common steps of a colour kernel: local-mask preparation (-1 when its buffers cannot be had, destination
// untouched), table tasks, the choice of row task, the common KernelJob values (size, source, destination,
// layer method, opacity, Params) and the row batches. Returns 0. Sizes below 1 do nothing.
int MP_RunColourKernel(int width, int height, uint16_t* src, uint16_t* dst, Params* params,
                       const MP_ColourKernelRun& run);

// MP_RunColourKernel into the engine's scratch image, for kernels whose rows read neighbours of the destination
// rows they write: the result is copied to dst only when the run was not aborted, so after an abort the
// destination keeps its former picture. -1 when the scratch image or the masks cannot be had.
int MP_RunColourKernelViaScratch(int width, int height, uint16_t* src, uint16_t* dst, Params* params,
                                 const MP_ColourKernelRun& run);

// --- full row task ----------------------------------------------------------------------------------------

// The finishing loop of a full row task over row y: a pixel whose mask weight is 0 or less keeps its 16-bit
// source values unchanged (the effect is not computed); every other pixel gets effect(x, source pixel) through
// the layer method, opacity, clamp and mask mix. srcRow and dstRow point at column 0 and may be the same row.
template <class EffectFn>
inline void MP_ColourFinishRow(const MP_FinishState& f, int y, int width, const uint16_t* srcRow, uint16_t* dstRow,
                               EffectFn&& effect) {
    for (int x = 0; x < width; ++x) {
        const uint16_t* s = srcRow + 3 * static_cast<size_t>(x);
        uint16_t* d = dstRow + 3 * static_cast<size_t>(x);
        const float w = MP_FinishWeight(f, x, y);
        if (!(w > 0.0f)) {
            const uint16_t r = s[0], g = s[1], b = s[2];
            d[0] = r;
            d[1] = g;
            d[2] = b;
            continue;
        }
        MP_FinishPixel(f, s, effect(x, s), w, d);
    }
}

// Rows of the task: the source and destination row pointers of row y.
inline const uint16_t* MP_SrcRow(const KernelJobRecord& job, int y) {
    return job.src + static_cast<size_t>(y) * static_cast<size_t>(job.width) * 3;
}
inline uint16_t* MP_DstRow(const KernelJobRecord& job, int y) {
    return job.dst + static_cast<size_t>(y) * static_cast<size_t>(job.width) * 3;
}
