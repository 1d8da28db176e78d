#include "mp_colour_space.h"

#include "mp_colour_frame.h"
#include "../../mp_row_dispatch.h"
#include "../../mp_settings.h"

#include <cstddef>

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#include <immintrin.h>
#define MP_COLOUR_SPACE_WIDE 1
#endif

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

#ifdef MP_COLOUR_SPACE_WIDE
// The same row by hand for processors with AVX-512BW, 16 pixels a step, the rest through convertRow32.
// The 48 interleaved 16-bit values of a step are read as one 512-bit and one 256-bit piece and rearranged
// by word permutations: one register holds each pixel's red and green as the two halves of a 32-bit lane,
// another its blue. The first product then takes pairwise 16-bit multiply-adds: with the top bit of every
// value flipped, R ^ 0x8000 = R - 32768 is a signed 16-bit value, and 32768 (a0 + a1 + a2) added back
// gives the exact sum (the coefficients fit 16 bits, a pair of products stays below 2^30, and the true sum
// fits 32 bits, so the wrapping adds end on it). The second product takes 32-bit multiplications; packing
// with unsigned saturation limits each channel to 0..65535, and two more word permutations interleave the
// channels for the write. Whole steps are read before they are written, so the row may be converted in place.
// The packed word that output word o (0..47) of a step takes.
uint16_t packedWord(int o) {
    const int i = o / 3, c = o % 3, at = 8 * (i / 4) + i % 4;
    return static_cast<uint16_t>(c == 0 ? at : (c == 1 ? at + 4 : 32 + at));
}

struct WideIndexes {
    alignas(64) uint16_t redGreen[32], blue[32], out0[32], out1[32];
    WideIndexes() : redGreen(), blue(), out0(), out1() {
        for (int i = 0; i < 16; ++i) {
            redGreen[2 * i] = static_cast<uint16_t>(3 * i);
            redGreen[2 * i + 1] = static_cast<uint16_t>(3 * i + 1);
            blue[2 * i] = blue[2 * i + 1] = static_cast<uint16_t>(3 * i + 2);
        }
        // Packed words: lane L of the red/green register holds red of pixels 4L..4L+3 in words 8L..8L+3 and
        // green in 8L+4..8L+7; the blue register (index 32 on) the same as red.
        for (int o = 0; o < 32; ++o)
            out0[o] = packedWord(o);
        for (int o = 0; o < 16; ++o)
            out1[o] = packedWord(32 + o);
    }
};

bool wideUsable() {
    static const bool usable = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    return usable;
}

inline uint32_t wordPair(int32_t low, int32_t high) {
    return (static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16) | static_cast<uint16_t>(low);
}

__attribute__((target("avx512f,avx512bw"))) int convertRowWide(const uint16_t* s, uint16_t* d, int width,
                                                              const int32_t* m1, const int32_t* m2) {
    static const WideIndexes ix;
    const __m512i redGreen = _mm512_load_si512(ix.redGreen), blue = _mm512_load_si512(ix.blue);
    const __m512i out0 = _mm512_load_si512(ix.out0), out1 = _mm512_load_si512(ix.out1);
    const __m512i flip = _mm512_set1_epi16(static_cast<int16_t>(0x8000));
    const __mmask16 all = 0xFFFF; // the masked shifts, as GCC 12's plain ones start from an undefined register
    __m512i rg[3], bz[3], k[3], b[9];
    for (int r = 0; r < 3; ++r) {
        rg[r] = _mm512_set1_epi32(static_cast<int32_t>(wordPair(m1[3 * r], m1[3 * r + 1])));
        bz[r] = _mm512_set1_epi32(static_cast<int32_t>(wordPair(m1[3 * r + 2], 0)));
        const int64_t back = 32768 * (int64_t(m1[3 * r]) + m1[3 * r + 1] + m1[3 * r + 2]);
        k[r] = _mm512_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(back)));
    }
    for (int i = 0; i < 9; ++i)
        b[i] = _mm512_set1_epi32(m2[i]);
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const uint16_t* p = s + 3 * static_cast<size_t>(x);
        const __m512i lo = _mm512_loadu_si512(p);
        const __m512i hi = _mm512_maskz_loadu_epi16(0xFFFF, p + 32);
        const __m512i vrg = _mm512_xor_si512(_mm512_permutex2var_epi16(lo, redGreen, hi), flip);
        const __m512i vb = _mm512_xor_si512(_mm512_permutex2var_epi16(lo, blue, hi), flip);
        __m512i t[3];
        for (int r = 0; r < 3; ++r)
            t[r] = _mm512_maskz_srai_epi32(
                all, _mm512_add_epi32(_mm512_add_epi32(_mm512_madd_epi16(vrg, rg[r]), _mm512_madd_epi16(vb, bz[r])), k[r]),
                8);
        __m512i v[3];
        for (int c = 0; c < 3; ++c)
            v[c] = _mm512_maskz_srai_epi32(all, _mm512_add_epi32(_mm512_add_epi32(_mm512_mullo_epi32(b[3 * c], t[0]),
                                                                       _mm512_mullo_epi32(b[3 * c + 1], t[1])),
                                                      _mm512_mullo_epi32(b[3 * c + 2], t[2])),
                                           12);
        const __m512i packed01 = _mm512_packus_epi32(v[0], v[1]);
        const __m512i packed2 = _mm512_packus_epi32(v[2], v[2]);
        uint16_t* q = d + 3 * static_cast<size_t>(x);
        _mm512_storeu_si512(q, _mm512_permutex2var_epi16(packed01, out0, packed2));
        _mm512_mask_storeu_epi16(q + 32, 0xFFFF, _mm512_permutex2var_epi16(packed01, out1, packed2));
    }
    return x;
}

// Whether the hand-written row may take this matrix: the processor has it and the first coefficients fit
// 16 bits.
bool wideFits(const int32_t* m1) {
    if (!wideUsable())
        return false;
    for (int i = 0; i < 9; ++i)
        if (m1[i] < -32768 || m1[i] > 32767)
            return false;
    return true;
}
#endif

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
#ifdef MP_COLOUR_SPACE_WIDE
        if (wideFits(n1)) {
            for (int y = t.firstRow; y < t.endRow; ++y) {
                const uint16_t* s = MP_SrcRow(job, y);
                uint16_t* d = MP_DstRow(job, y);
                const int done = convertRowWide(s, d, job.width, n1, n2);
                if (done < job.width)
                    convertRow32(s + 3 * static_cast<size_t>(done), d + 3 * static_cast<size_t>(done),
                                 job.width - done, n1, n2);
            }
            return;
        }
#endif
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
