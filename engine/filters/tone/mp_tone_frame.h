// Helpers the tone and detail kernels share: safe slider reads, the one 16-bit write, table indexes,
// their scratch requests (with a test hook that makes them fail), the job set-up and the pixel loop of
// the full and fast row tasks.
#pragma once

#include "../../mp_layer.h"
#include "../../mp_params.h"
#include "../../mp_support.h"
#include "../../mp_tasks.h"
#include "../mp_slot.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

// Tests only: while set, every scratch request of the tone and detail kernels fails (the shared scratch
// buffer, the grain plane and the re-exposure table).
void MP_TestFailToneScratch(bool fail);

namespace mp_tone {

// A value read from a record: non-finite values (damaged preset files) count as 0.
inline float finite(float v) { return std::isfinite(v) ? v : 0.0f; }
inline float slider(const Params* p, int slot, int entry = 0) { return finite(p->p[slot][entry]); }
// A slider whose formula carries a value far outside its 0..1 range to a black picture (the exposure, the
// black and white points, the bleach strength): held to 0..1, non-finite values 0.
inline float unitSlider(const Params* p, int slot, int entry = 0) { return MP_SlotUnit(p->p[slot][entry]); }

// Every 16-bit channel a kernel of this family writes: the value in channel scale (0..65535) truncated,
// clamped to 0..65535, NaN as 0.
inline uint16_t write16(float v) {
    return v > 0.0f ? (v < 65535.0f ? static_cast<uint16_t>(v) : static_cast<uint16_t>(65535)) : static_cast<uint16_t>(0);
}
inline uint16_t write16d(double v) {
    return v > 0.0 ? (v < 65535.0 ? static_cast<uint16_t>(v) : static_cast<uint16_t>(65535)) : static_cast<uint16_t>(0);
}

// index(v): trunc(v * 65535) kept to its low 16 bits; values that cannot be truncated read entry 0.
inline int index16(float v) {
    const float s = v * 65535.0f;
    if (!(s > -2.0e9f && s < 2.0e9f))
        return 0;
    return static_cast<int>(s) & 0xFFFF;
}

// trunc(w * scale) of a luminance weight as an integer, non-finite as 0, limited to +-2^20.
inline int32_t intWeight(float w, float scale) {
    const float v = w * scale;
    if (!(v > -1048576.0f && v < 1048576.0f))
        return v >= 1048576.0f ? 1048576 : (v <= -1048576.0f ? -1048576 : 0);
    return static_cast<int32_t>(v);
}

// An integer luminance (weights already integer, sum shifted right by 14) kept inside 0..65535.
inline int intLum(int32_t wr, int32_t wg, int32_t wb, int r, int g, int b) {
    const int64_t s = (static_cast<int64_t>(wr) * r + static_cast<int64_t>(wg) * g + static_cast<int64_t>(wb) * b) >> 14;
    return static_cast<int>(s < 0 ? 0 : (s > 65535 ? 65535 : s));
}

// lum = (lumr * R + lumg * G) + lumb * B on fractions.
inline float lum(const Params* p, const MP_RGB& c) { return (p->lumr * c.r + p->lumg * c.g) + p->lumb * c.b; }

// Clamp of a float to lo..hi with NaN as lo.
inline float clampf(float v, float lo, float hi) { return v > lo ? (v < hi ? v : hi) : lo; }

// The shared scratch buffer of `bytes` bytes, or null (also while the test hook is set).
uint8_t* scratch(size_t bytes);
// A buffer of the kernel's own (std::malloc), or null (also while the test hook is set).
void* allocate(size_t bytes);

// Fills width, height, source, destination, Params and the layer method and opacity of `layerSlot`
// (-1: none) into KernelJob and returns the task template for it.
TaskFuncParams beginJob(int width, int height, const uint16_t* src, uint16_t* dst, Params* params, int layerSlot);

inline const KernelJobRecord& job(const TaskFuncParams& t) { return *static_cast<const KernelJobRecord*>(t.job); }

// The pixel loop of a row task over rows [firstRow, endRow) of job.src into job.dst. effect(x, y, B)
// returns the kernel's effect (fractions, unclamped) for the source colour B. Full: the finishing step with
// the given slots (a pixel of mask weight 0 is written back unchanged and its effect is not computed);
// fast: the effect clamped to 0..1 and written.
template <bool Full, class Effect>
inline void pixelRows(const TaskFuncParams& t, int layerSlot, int geometrySlot, Effect&& effect) {
    const KernelJobRecord& j = job(t);
    const int w = j.width;
    MP_FinishState fin{};
    if (Full)
        fin = MP_FinishBegin(j.params, j.width, j.height, layerSlot, geometrySlot);
    for (int y = t.firstRow; y < t.endRow; ++y) {
        const uint16_t* srcRow = j.src + static_cast<size_t>(y) * w * 3;
        uint16_t* dstRow = j.dst + static_cast<size_t>(y) * w * 3;
        MP_FinishOrStoreRow<Full>(fin, y, 0, w, srcRow, dstRow,
                                  [&](int x, const MP_RGB& b) { return effect(x, y, b); });
    }
}

} // namespace mp_tone
