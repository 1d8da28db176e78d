#include "mp_colour_space.h"

#include "mp_colour_frame.h"
#include "../../mp_settings.h"

#include <cstddef>

// Per pixel: t = (M1·c) in Q10 shifted right by 8, then s = (M2·t) in Q10 shifted right by 12, each channel
// limited to 0..65535. The sums are 64-bit, so saturated coefficients cannot overflow them; the intermediate
// colour is held within +-2^30, far beyond any colour a conversion matrix produces, which keeps the second
// product inside 64 bits as well.

namespace {
constexpr int64_t kIntermediateLimit = int64_t(1) << 30;

inline int64_t limitIntermediate(int64_t v) {
    return v < -kIntermediateLimit ? -kIntermediateLimit : (v > kIntermediateLimit ? kIntermediateLimit : v);
}
} // namespace

int32_t MP_ColourSpaceQ10(float coefficient) { return MP_TruncToInt(coefficient * 1024.0f); }

void MP_calcColorSpaceConversionRows(TaskFuncParams t) {
    const KernelJobRecord& job = *static_cast<const KernelJobRecord*>(t.job);
    int64_t m1[9], m2[9];
    for (int i = 0; i < 9; ++i) {
        m1[i] = MP_ColourSpaceQ10(t.params->p[3][i]);
        m2[i] = MP_ColourSpaceQ10(t.params->p[4][i]);
    }
    for (int y = t.firstRow; y < t.endRow; ++y) {
        const uint16_t* s = MP_SrcRow(job, y);
        uint16_t* d = MP_DstRow(job, y);
        for (int x = 0; x < job.width; ++x) {
            const int64_t R = s[0], G = s[1], B = s[2];
            const int64_t t0 = limitIntermediate((m1[0] * R + m1[1] * G + m1[2] * B) >> 8);
            const int64_t t1 = limitIntermediate((m1[3] * R + m1[4] * G + m1[5] * B) >> 8);
            const int64_t t2 = limitIntermediate((m1[6] * R + m1[7] * G + m1[8] * B) >> 8);
            for (int c = 0; c < 3; ++c) {
                const int64_t v = (m2[3 * c] * t0 + m2[3 * c + 1] * t1 + m2[3 * c + 2] * t2) >> 12;
                d[c] = static_cast<uint16_t>(v < 0 ? 0 : (v > 65535 ? 65535 : v));
            }
            s += 3;
            d += 3;
        }
    }
}

int MP_calcPixelColorSpaceConversion(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    MP_ColourKernelRun run;
    run.fast = MP_calcColorSpaceConversionRows;
    run.interval = 0;
    return MP_RunColourKernel(width, height, src, dst, params, run);
}
