// The conventions every HDR weight kernel shares (the per-pixel kernels of mp_merge.cpp, the neighbourhood
// kernels of mp_hdr_neighbourhood.cpp and the focus-stacking kernels of mp_focus_stack.cpp): the weight a value
// becomes, the slot values and what they turn into, the job set-up, the luminance index and the memory switch
// of the tests.
#pragma once

#include "../filters/colour/mp_colour_frame.h"
#include "../mp_params.h"
#include "../mp_settings.h"
#include "../mp_tasks.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

// True while MP_TestFailFusionMemory has switched the fusion's memory off.
bool MP_FusionMemoryRefused();

namespace mp_weights {

constexpr float kX = 1.5259022e-05f; // i -> x = i / 65535
constexpr size_t kWeightTableBytes = 65536 * sizeof(uint16_t);

// A computed weight value limited to 0..1 (NaN as 0) and written as (int)(v * 65534 + 1): 1..65535.
inline uint16_t weightOf(float v) { return static_cast<uint16_t>(static_cast<int>(MP_Clamp01(v) * 65534.0f + 1.0f)); }

// Slot values of the family: s0..s3 as sliders, s5 (the luminance exponent) 1 when not finite.
struct WeightSlots {
    float s1, s2, s3, s5, W, bp;
    explicit WeightSlots(const Params* p) {
        s1 = MP_SlotUnit(p->p[1][0]);
        s2 = MP_SlotUnit(p->p[2][0]);
        s3 = MP_SlotUnit(p->p[3][0]);
        s5 = std::isfinite(p->p[5][0]) ? p->p[5][0] : 1.0f;
        W = MP_Pow(2.0f * s2, 3.0f);
        bp = (1.0f - s1) * 1.99f + 0.001f;
    }
};

// KernelJob values of the family: fval[0] s3, fval[1] W, fval[2] bp, fval[3] s5, ival[0] the constant weight,
// aux[0] the u16 table in the scratch buffer.
inline void storeSlots(const WeightSlots& s) {
    KernelJob.fval[0] = s.s3;
    KernelJob.fval[1] = s.W;
    KernelJob.fval[2] = s.bp;
    KernelJob.fval[3] = s.s5;
}

inline void startJob(int width, int height, uint16_t* src, uint16_t* dst, Params* params) {
    KernelJob.width = width;
    KernelJob.height = height;
    KernelJob.src = src;
    KernelJob.dst = dst;
    KernelJob.params = params;
    KernelJob.layerMethod = 0;
    KernelJob.opacity = 1.0f;
    KernelTaskTemplate.params = params;
    KernelTaskTemplate.job = &KernelJob;
}

// Luminance weights (each 0..1) times m, truncated.
inline void lumInts(const Params* p, float m, uint32_t k[3]) {
    const MP_LumWeights l = MP_ReadLumWeights(p);
    k[0] = static_cast<uint32_t>(l.r * m);
    k[1] = static_cast<uint32_t>(l.g * m);
    k[2] = static_cast<uint32_t>(l.b * m);
}

inline uint32_t lumIndex(const uint32_t k[3], const uint16_t* s) {
    const uint32_t v = (s[0] * k[0] + s[1] * k[1] + s[2] * k[2]) >> 14;
    return v < 65535u ? v : 65535u;
}

inline const KernelJobRecord& jobOf(const TaskFuncParams& t) { return *static_cast<const KernelJobRecord*>(t.job); }

inline uint16_t* tableOf(const KernelJobRecord& job) { return static_cast<uint16_t*>(job.aux[0]); }

inline void tableRange(const TaskFuncParams& t, int* first, int* end) {
    *first = std::max(0, t.firstRow);
    *end = std::min(MP_TABLE_SIZE, t.endRow);
}

// The scratch buffer of a weight kernel, or null when it cannot be had (or the tests refuse it).
inline uint8_t* weightScratch(size_t bytes) { return MP_FusionMemoryRefused() ? nullptr : MP_GetScratchBuffer(bytes); }

} // namespace mp_weights
