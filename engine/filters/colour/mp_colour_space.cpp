#include "mp_colour_space.h"

#include "mp_colour_frame.h"
#include "../../mp_row_dispatch.h"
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

namespace {

// Whether every sum of both products stays inside 32 bits for any 16-bit colour: the first sums lie within
// 65535 x the largest row of |M1|, the intermediate colour (shifted by 8, rounded down) within that / 256
// + 1, which also keeps it inside the +-2^30 limit, and the second sums within the largest row of |M2| times
// that. The common matrices (coefficients up to a few units) pass by far.
bool fitsIn32Bits(const int64_t* m1, const int64_t* m2) {
    int64_t a1 = 0, a2 = 0;
    for (int r = 0; r < 3; ++r) {
        int64_t s1 = 0, s2 = 0;
        for (int c = 0; c < 3; ++c) {
            s1 += m1[3 * r + c] < 0 ? -m1[3 * r + c] : m1[3 * r + c];
            s2 += m2[3 * r + c] < 0 ? -m2[3 * r + c] : m2[3 * r + c];
        }
        a1 = s1 > a1 ? s1 : a1;
        a2 = s2 > a2 ? s2 : a2;
    }
    const int64_t limit = (int64_t(1) << 31) - 1;
    if (a1 > limit / 65535)
        return false;
    const int64_t tMax = (65535 * a1 >> 8) + 1;
    return a2 == 0 || tMax <= limit / a2;
}

// One row in 32-bit arithmetic (fitsIn32Bits holds): the same sums, shifts (rounding down, as the 64-bit
// ones do) and limits. A piece of the row goes in two loops that run as vectors over adjacent pixels: the
// first product into three planes of the intermediate colour, then the second product and the write. Each
// loop holds only its own nine coefficients, so they stay in registers. A piece is read whole before it is
// written, so source and destination may be the same row.
constexpr int kPiece = 256;

MP_ROW_CLONES void convertRow32(const uint16_t* s, uint16_t* d, int width, const int32_t* m1,
                                const int32_t* m2) {
    const int32_t a0 = m1[0], a1 = m1[1], a2 = m1[2], a3 = m1[3], a4 = m1[4], a5 = m1[5], a6 = m1[6], a7 = m1[7],
                  a8 = m1[8];
    const int32_t b0 = m2[0], b1 = m2[1], b2 = m2[2], b3 = m2[3], b4 = m2[4], b5 = m2[5], b6 = m2[6], b7 = m2[7],
                  b8 = m2[8];
    for (int x0 = 0; x0 < width; x0 += kPiece) {
        const int n = width - x0 < kPiece ? width - x0 : kPiece;
        int32_t t0[kPiece], t1[kPiece], t2[kPiece];
        const uint16_t* sp = s + 3 * static_cast<size_t>(x0);
        for (int x = 0; x < n; ++x) {
            const int32_t R = sp[3 * x], G = sp[3 * x + 1], B = sp[3 * x + 2];
            t0[x] = (a0 * R + a1 * G + a2 * B) >> 8;
            t1[x] = (a3 * R + a4 * G + a5 * B) >> 8;
            t2[x] = (a6 * R + a7 * G + a8 * B) >> 8;
        }
        uint16_t* dp = d + 3 * static_cast<size_t>(x0);
        for (int x = 0; x < n; ++x) {
            const int32_t u0 = t0[x], u1 = t1[x], u2 = t2[x];
            const int32_t v0 = (b0 * u0 + b1 * u1 + b2 * u2) >> 12;
            const int32_t v1 = (b3 * u0 + b4 * u1 + b5 * u2) >> 12;
            const int32_t v2 = (b6 * u0 + b7 * u1 + b8 * u2) >> 12;
            dp[3 * x] = static_cast<uint16_t>(v0 < 0 ? 0 : (v0 > 65535 ? 65535 : v0));
            dp[3 * x + 1] = static_cast<uint16_t>(v1 < 0 ? 0 : (v1 > 65535 ? 65535 : v1));
            dp[3 * x + 2] = static_cast<uint16_t>(v2 < 0 ? 0 : (v2 > 65535 ? 65535 : v2));
        }
    }
}

} // namespace

void MP_calcColorSpaceConversionRows(TaskFuncParams t) {
    const KernelJobRecord& job = *static_cast<const KernelJobRecord*>(t.job);
    int64_t m1[9], m2[9];
    for (int i = 0; i < 9; ++i) {
        m1[i] = MP_ColourSpaceQ10(t.params->p[3][i]);
        m2[i] = MP_ColourSpaceQ10(t.params->p[4][i]);
    }
    if (fitsIn32Bits(m1, m2)) {
        int32_t n1[9], n2[9];
        for (int i = 0; i < 9; ++i) {
            n1[i] = static_cast<int32_t>(m1[i]);
            n2[i] = static_cast<int32_t>(m2[i]);
        }
        for (int y = t.firstRow; y < t.endRow; ++y)
            convertRow32(MP_SrcRow(job, y), MP_DstRow(job, y), job.width, n1, n2);
        return;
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
