// DeNoiseAverage, SubDeNoiseAverage and DeNoiseMedian: fixed 3 x 3 neighbourhoods. Their rows write a result
// buffer that the dispatcher copies to the destination after the last batch, so they run in place. After an
// abort the copy is left out and the destination keeps its content.
#include "mp_noise.h"
#include "mp_noise_frame.h"

#include "../../mp_layer.h"
#include "../../mp_row_dispatch.h"
#include "../../mp_settings.h"
#include "../../mp_table_tasks.h"
#include "../tone/mp_lumplane.h"
#include "../mp_slot.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

// The AVX-512 forms of the two average kernels' rows where the row forms are built (not under ThreadSanitizer).
#define OK_SUB_WIDE MP_ROW_FORMS
#if OK_SUB_WIDE
#include "mp_rgb_lanes.h"
#endif

namespace {
constexpr int kStrength = 0;  // fval: s, or intensity i (SubDeNoiseAverage)
constexpr int kScale = 1;     // fval: sc (SubDeNoiseAverage)
constexpr int kPanorama = 0;  // ival
constexpr int kFlatCurve = 1; // ival: every entry of the mask curve table holds the same bits (DeNoiseMedian)
constexpr int kResult = 0;    // aux: result buffer
constexpr int kCopyTo = 1;    // aux: the destination the result is copied to

// The 14-bit luminance weights formed with 16383 of the two average kernels.
struct Weights16383 {
    int64_t r, g, b;
};
inline int64_t weight16383(float w) {
    const float v = w * 16383.0f;
    if (!(v > -1048576.0f && v < 1048576.0f))
        return v >= 1048576.0f ? 1048576 : (v <= -1048576.0f ? -1048576 : 0);
    return static_cast<int64_t>(v);
}
inline Weights16383 weights16383(const Params* p) { return {weight16383(p->lumr), weight16383(p->lumg), weight16383(p->lumb)}; }
inline int64_t lum16383(const Weights16383& w, const uint16_t* px) {
    return (w.r * px[0] + w.g * px[1] + w.b * px[2]) >> 14;
}

inline int leftOf(int x, int w, bool pano) { return x > 0 ? x - 1 : (pano ? w - 1 : 0); }
inline int rightOf(int x, int w, bool pano) { return x < w - 1 ? x + 1 : (pano ? 0 : w - 1); }

// --- DeNoiseAverage ----------------------------------------------------------------------------------------
// A row goes piece by piece. A piece copies its three rows' pixels with the edge columns (repeated, or wrapped
// in panorama mode) beside them, takes each neighbour's luminance once instead of once for each of its nine
// readers, sums the channels of three rows per column and then of three columns (integers: any order gives
// the same sum) and adds the nine table values of each pixel in the order rows top to bottom, columns left to
// right, as the rule says. Every loop runs over adjacent pixels, so the compiler runs it as vectors.
constexpr int kAvgPiece = 256;

// Whether every neighbour luminance and its products stay within 32 bits: non-negative 14-bit weights that
// sum to at most 16384 (the engine's normalised weights) keep the weighted sum below 16384 x 65536 = 2^30.
inline bool smallWeights(const Weights16383& w) {
    return w.r >= 0 && w.g >= 0 && w.b >= 0 && w.r + w.g + w.b <= 16384;
}

#if OK_SUB_WIDE
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// The table sums of averageSums for pixels 0 .. 16 k - 1 (the largest k with 16 k <= n), sixteen lanes at a
// time with gathered table reads, each lane adding its nine values in the same order. Returns 16 k.
MP_ROW_WIDE int averageTableSumsWide(const int* L0, const int32_t* up, const int32_t* mid, const int32_t* down, int n,
                                     const float* A, float* sa) {
    const int32_t* rows[3] = {up, mid, down};
    const __m512i top = _mm512_set1_epi32(65535);
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m512i l0 = _mm512_loadu_si512(L0 + i);
        __m512 s = _mm512_setzero_ps();
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k) {
                const __m512i ad = _mm512_abs_epi32(_mm512_sub_epi32(l0, _mm512_loadu_si512(rows[r] + i + k)));
                s = _mm512_add_ps(s, _mm512_i32gather_ps(_mm512_min_epi32(ad, top), A, 4));
            }
        _mm512_storeu_ps(sa + i, s);
    }
    return i;
}
#pragma GCC diagnostic pop
#endif

struct AveragePiece {
    int32_t S[3 * kAvgPiece]; // channel sums of the nine samples
    float sa[kAvgPiece];      // sum of the nine table values
    int L0[kAvgPiece];        // the pixel's own luminance (float weights)
};

// The sums of pixels x0 .. x0 + n - 1 of row `mid`, with rows `up` and `down` above and below (edge rows
// repeated by the caller) and the columns beside the row's ends clamped or wrapped.
MP_ROW_CLONES_WIDE void averageSums(const uint16_t* up, const uint16_t* mid, const uint16_t* down, int w, bool pano,
                               int x0, int n, int32_t wr, int32_t wg, int32_t wb, float lr, float lg, float lb,
                               const float* A, AveragePiece& out) {
    constexpr int kCols = kAvgPiece + 2;
    uint16_t seg[3][3 * kCols];
    const uint16_t* rows[3] = {up, mid, down};
    const int left = leftOf(x0, w, pano), right = rightOf(x0 + n - 1, w, pano);
    for (int r = 0; r < 3; ++r) {
        const uint16_t* row = rows[r];
        for (int c = 0; c < 3; ++c) {
            seg[r][c] = row[3 * left + c];
            seg[r][3 * (n + 1) + c] = row[3 * right + c];
        }
        std::memcpy(&seg[r][3], row + 3 * static_cast<size_t>(x0), 3 * static_cast<size_t>(n) * sizeof(uint16_t));
    }
    int32_t Ln[3][kCols];
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i < n + 2; ++i)
            Ln[r][i] = (wr * seg[r][3 * i] + wg * seg[r][3 * i + 1] + wb * seg[r][3 * i + 2]) >> 14;
    int32_t V[3 * kCols];
    for (int j = 0; j < 3 * (n + 2); ++j)
        V[j] = seg[0][j] + seg[1][j] + seg[2][j];
    for (int j = 0; j < 3 * n; ++j)
        out.S[j] = V[j] + V[j + 3] + V[j + 6];
    for (int i = 0; i < n; ++i) {
        const uint16_t* px = &seg[1][3 * (i + 1)];
        const float r = px[0] * MP_INV65535, g = px[1] * MP_INV65535, b = px[2] * MP_INV65535;
        out.L0[i] = MP_TableIndex(((lg * g + lr * r) + lb * b) * 65535.0f);
    }
    // Each pixel's nine table values summed in a register, one pixel a lane.
    int i0 = 0;
#if OK_SUB_WIDE
    if (MP_RowWide())
        i0 = averageTableSumsWide(out.L0, Ln[0], Ln[1], Ln[2], n, A, out.sa);
#endif
    for (int i = i0; i < n; ++i) {
        const int32_t L0 = out.L0[i];
        float sa = 0.0f;
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k) {
                const int32_t d = L0 - Ln[r][i + k];
                const int32_t ad = d < 0 ? -d : d;
                sa += A[ad > 65535 ? 65535 : ad];
            }
        out.sa[i] = sa;
    }
}

// The fast write of a piece: the effect and the mask curve of every pixel, clamped to 0..1 and written as
// trunc(v * 65535), value by value.
MP_ROW_CLONES_WIDE void averageStore(const AveragePiece& pc, const uint16_t* src, int n, const float* curve, uint16_t* dst) {
    float v3[3 * kAvgPiece], f3[3 * kAvgPiece], t3[3 * kAvgPiece];
    for (int i = 0; i < n; ++i) {
        const float v = pc.sa[i] * 0.11111111f;
        const float f = (1.0f - v) * 1.6954469e-06f;
        const float tb = curve[pc.L0[i]];
        v3[3 * i] = v3[3 * i + 1] = v3[3 * i + 2] = v;
        f3[3 * i] = f3[3 * i + 1] = f3[3 * i + 2] = f;
        t3[3 * i] = t3[3 * i + 1] = t3[3 * i + 2] = tb;
    }
    for (int j = 0; j < 3 * n; ++j) {
        const float c = src[j] * MP_INV65535;
        const float e = static_cast<float>(pc.S[j]) * f3[j] + v3[j] * c;
        const float tb = t3[j];
        const float o = (1.0f - tb) * c + tb * e;
        const float k = o > 0.0f ? (o < 1.0f ? o : 1.0f) : 0.0f;
        dst[j] = static_cast<uint16_t>(k * 65535.0f);
    }
}

template <bool Full>
void averageRows(TaskFuncParams t) {
    const auto* job = static_cast<const KernelJobRecord*>(t.job);
    const Params* params = t.params;
    const int w = job->width;
    const int h = job->height;
    const bool pano = job->ival[kPanorama] != 0;
    const Weights16383 lw = weights16383(params);
    const float lr = params->lumr, lg = params->lumg, lb = params->lumb;
    const float* A = MP_WorkTableA;
    const float* curve = MP_WorkTableB;
    auto* out = static_cast<uint16_t*>(job->aux[kResult]);
    const MP_FinishState fin = MP_FinishBegin(params, w, h, 2, 3);
    const bool pieces = smallWeights(lw);
    AveragePiece pc;
    for (int y = t.firstRow; y < t.endRow; ++y) {
        const uint16_t* rows[3] = {job->src + static_cast<size_t>(std::max(y - 1, 0)) * w * 3,
                                   job->src + static_cast<size_t>(y) * w * 3,
                                   job->src + static_cast<size_t>(std::min(y + 1, h - 1)) * w * 3};
        const uint16_t* srcRow = rows[1];
        uint16_t* dstRow = out + static_cast<size_t>(y) * w * 3;
        auto blend = [&](MP_RGB c, const int64_t S[3], float sa, int L0) -> MP_RGB {
            const float v = sa * 0.11111111f;
            const float f = (1.0f - v) * 1.6954469e-06f;
            const MP_RGB e = {static_cast<float>(S[0]) * f + v * c.r, static_cast<float>(S[1]) * f + v * c.g,
                              static_cast<float>(S[2]) * f + v * c.b};
            const float tb = curve[L0];
            const float ub = 1.0f - tb;
            return {ub * c.r + tb * e.r, ub * c.g + tb * e.g, ub * c.b + tb * e.b};
        };
        if (!pieces) {
            // Weights outside the engine's normalised range: 64-bit luminances, pixel by pixel.
            auto effect = [&](int x, MP_RGB c) -> MP_RGB {
                const int L0 = MP_TableIndex(((lg * c.g + lr * c.r) + lb * c.b) * 65535.0f);
                const int cols[3] = {leftOf(x, w, pano), x, rightOf(x, w, pano)};
                float sa = 0.0f;
                int64_t S[3] = {0, 0, 0};
                for (int r = 0; r < 3; ++r)
                    for (int k = 0; k < 3; ++k) {
                        const uint16_t* n = rows[r] + 3 * cols[k];
                        int64_t d = L0 - lum16383(lw, n);
                        d = d < 0 ? -d : d;
                        sa += A[d > 65535 ? 65535 : d];
                        S[0] += n[0];
                        S[1] += n[1];
                        S[2] += n[2];
                    }
                return blend(c, S, sa, L0);
            };
            MP_FinishOrStoreRow<Full>(fin, y, 0, w, srcRow, dstRow, effect);
            continue;
        }
        for (int x0 = 0; x0 < w; x0 += kAvgPiece) {
            const int n = std::min(kAvgPiece, w - x0);
            averageSums(rows[0], rows[1], rows[2], w, pano, x0, n, static_cast<int32_t>(lw.r),
                        static_cast<int32_t>(lw.g), static_cast<int32_t>(lw.b), lr, lg, lb, A, pc);
            if (!Full) {
                averageStore(pc, srcRow + 3 * static_cast<size_t>(x0), n, curve, dstRow + 3 * static_cast<size_t>(x0));
                continue;
            }
            auto effect = [&](int x, MP_RGB c) -> MP_RGB {
                const int i = x - x0;
                const int64_t S[3] = {pc.S[3 * i], pc.S[3 * i + 1], pc.S[3 * i + 2]};
                return blend(c, S, pc.sa[i], pc.L0[i]);
            };
            MP_FinishOrStoreRow<true>(fin, y, x0, x0 + n, srcRow, dstRow, effect);
        }
    }
}

// --- SubDeNoiseAverage -------------------------------------------------------------------------------------
// One pixel of SubDeNoiseAverage from the channel sums S of its k window samples (K = k known at compile
// time, or 0).
template <int K>
inline void subAveragePixel(const Weights16383& lw, int64_t P, float sc, float in, const uint16_t* sp,
                            const int64_t* S, int64_t kRun, float m, uint16_t* dp) {
    const int64_t k = K > 0 ? K : kRun;
    const int64_t L0 = lum16383(lw, sp);
    const int64_t Lm = ((lw.r * S[0] + lw.g * S[1] + lw.b * S[2]) / k) >> 14;
    const int64_t mix = (((16384 - P) * L0 + P * Lm) >> 14) / k;
    const int64_t d = L0 > mix ? L0 - mix : mix - L0;
    const float inv = 1.0f / static_cast<float>(k);
    const float wd = static_cast<float>(d) * inv * MP_INV65535;
    const float a = inv * sc * (1.0f - wd) * in;
    const float b = ((1.0f - sc) * (1.0f - wd) + wd) * in + (1.0f - in);
    for (int c = 0; c < 3; ++c) {
        const float v = static_cast<float>(sp[c]);
        float nv = static_cast<float>(S[c]) * a + v * b;
        if (m < 1.0f)
            nv = m * nv + (1.0f - m) * v;
        dp[c] = MP_Store16(nv);
    }
}

// Interior pixels x0 .. x0 + n - 1 (x0 >= 1, x0 + n <= width - 1, n <= kSubPiece) of a row with both
// neighbour rows r0 and r2, without local masks: the same values as subAveragePixel<9>, in loops that run as
// vectors. The 64-bit integer steps are taken in double precision, where they are exact: every product and
// sum stays below 2^46 (weights and the scale within +-2^20, sums of nine 16-bit values below 2^20), >> 14 is
// floor(v / 16384), a division by a power of two, and the truncated quotient of an integer v by 9 is
// floor((|v| + 0.5) / 9) with the sign of v: (|v| + 0.5) / 9 lies at least 1/18 away from every integer,
// much farther than the rounding error of the product with 1/9 (below 2^-10 for |v| < 2^42).
constexpr int kSubPiece = 256;

inline double quotientBy9(double v) {
    return std::copysign(std::floor((std::fabs(v) + 0.5) * (1.0 / 9.0)), v);
}

#if OK_SUB_WIDE
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// quotientBy9 and std::floor of eight doubles, and entries pick of the 32-bit values lo, hi as doubles.
MP_ROW_WIDE inline __m512d floorWide(__m512d v) { return _mm512_roundscale_pd(v, _MM_FROUND_TO_NEG_INF); }
MP_ROW_WIDE inline __m512d quotientBy9Wide(__m512d v) {
    const __m512i signBit = _mm512_set1_epi64(INT64_MIN);
    const __m512i bits = _mm512_castpd_si512(v);
    const __m512d m = _mm512_castsi512_pd(_mm512_andnot_si512(signBit, bits));
    const __m512d f = floorWide(_mm512_mul_pd(_mm512_add_pd(m, _mm512_set1_pd(0.5)), _mm512_set1_pd(1.0 / 9.0)));
    return _mm512_castsi512_pd(_mm512_or_si512(_mm512_castpd_si512(f), _mm512_and_si512(bits, signBit)));
}
MP_ROW_WIDE inline __m512d splitWide(__m512i lo, __m512i hi, __m512i pick) {
    return _mm512_cvtepi32_pd(_mm512_castsi512_si256(_mm512_permutex2var_epi32(lo, pick, hi)));
}

// Interior pixels x0 .. x0 + m - 1 of subAveragePiece, m the largest multiple of 8 up to n, eight at a time in
// 512-bit vectors from the three rows to the result: the channel sums in 32-bit integers, the factors in
// doubles and floats, the mix in floats; every value takes the steps of the plain loops in the same order.
// Returns m.
MP_ROW_WIDE int subAverageWide(const uint16_t* r0, const uint16_t* r1, const uint16_t* r2, int x0, int n, double wr,
                               double wg, double wb, double p, double q, float sc, float in, uint16_t* dstRow) {
    alignas(64) static constexpr int32_t kPick[3][16] = {{0, 3, 6, 9, 12, 15, 18, 21, 0, 0, 0, 0, 0, 0, 0, 0},
                                                         {1, 4, 7, 10, 13, 16, 19, 22, 0, 0, 0, 0, 0, 0, 0, 0},
                                                         {2, 5, 8, 11, 14, 17, 20, 23, 0, 0, 0, 0, 0, 0, 0, 0}};
    alignas(64) static constexpr int32_t kSpread[24] = {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3,
                                                        4, 4, 4, 5, 5, 5, 6, 6, 6, 7, 7, 7};
    const __m512i pick0 = _mm512_load_si512(kPick[0]), pick1 = _mm512_load_si512(kPick[1]),
                  pick2 = _mm512_load_si512(kPick[2]);
    const __m512i spreadLo = _mm512_load_si512(kSpread);
    const __m256i spreadHi = _mm256_load_si256(reinterpret_cast<const __m256i*>(kSpread + 16));
    const __m512d vwr = _mm512_set1_pd(wr), vwg = _mm512_set1_pd(wg), vwb = _mm512_set1_pd(wb);
    const __m512d vp = _mm512_set1_pd(p), vq = _mm512_set1_pd(q);
    const __m512d quarter14 = _mm512_set1_pd(1.0 / 16384.0);
    const __m256 inv = _mm256_set1_ps(1.0f / 9.0f), unit = _mm256_set1_ps(MP_INV65535), one = _mm256_set1_ps(1.0f);
    const __m256 vsc = _mm256_set1_ps(sc), vin = _mm256_set1_ps(in);
    const __m256 usc = _mm256_set1_ps(1.0f - sc), uin = _mm256_set1_ps(1.0f - in);
    const __m512 zero = _mm512_setzero_ps(), top = _mm512_set1_ps(65535.0f);
    const uint16_t* rows[3] = {r0, r1, r2};
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        // Eight pixels: 24 values; the sums of their nine samples, then split into red, green and blue.
        const int k = 3 * (x0 + i);
        __m512i slo = _mm512_setzero_si512();
        __m256i shi = _mm256_setzero_si256();
        for (int r = 0; r < 3; ++r)
            for (int o = -3; o <= 3; o += 3) {
                const uint16_t* v = rows[r] + k + o;
                slo = _mm512_add_epi32(slo, _mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(v))));
                shi = _mm256_add_epi32(shi, _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v + 16))));
            }
        const __m512i clo = _mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(r1 + k)));
        const __m256i chi = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + k + 16)));
        const __m512i shiW = _mm512_castsi256_si512(shi), chiW = _mm512_castsi256_si512(chi);
        const __m512d sr = splitWide(slo, shiW, pick0), sg = splitWide(slo, shiW, pick1), sb = splitWide(slo, shiW, pick2);
        const __m512d pr = splitWide(clo, chiW, pick0), pg = splitWide(clo, chiW, pick1), pb = splitWide(clo, chiW, pick2);
        const __m512d L0 = floorWide(_mm512_mul_pd(
            _mm512_add_pd(_mm512_add_pd(_mm512_mul_pd(vwr, pr), _mm512_mul_pd(vwg, pg)), _mm512_mul_pd(vwb, pb)),
            quarter14));
        const __m512d X =
            _mm512_add_pd(_mm512_add_pd(_mm512_mul_pd(vwr, sr), _mm512_mul_pd(vwg, sg)), _mm512_mul_pd(vwb, sb));
        const __m512d Lm = floorWide(_mm512_mul_pd(quotientBy9Wide(X), quarter14));
        const __m512d mix = quotientBy9Wide(
            floorWide(_mm512_mul_pd(_mm512_add_pd(_mm512_mul_pd(vq, L0), _mm512_mul_pd(vp, Lm)), quarter14)));
        const __m512d d = _mm512_abs_pd(_mm512_sub_pd(L0, mix));
        const __m256 wd = _mm256_mul_ps(_mm256_mul_ps(_mm512_cvtpd_ps(d), inv), unit);
        const __m256 uwd = _mm256_sub_ps(one, wd);
        const __m256 a = _mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(inv, vsc), uwd), vin);
        const __m256 b = _mm256_add_ps(_mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(usc, uwd), wd), vin), uin);
        // Each pixel's factors over its three values, the mix, and the write clamped to 0 .. 65535 (NaN 0).
        const __m512 alo = _mm512_permutexvar_ps(spreadLo, _mm512_castps256_ps512(a));
        const __m512 blo = _mm512_permutexvar_ps(spreadLo, _mm512_castps256_ps512(b));
        const __m256 ahi = _mm256_permutevar8x32_ps(a, spreadHi), bhi = _mm256_permutevar8x32_ps(b, spreadHi);
        const __m512 nlo = _mm512_add_ps(_mm512_mul_ps(_mm512_cvtepi32_ps(slo), alo),
                                         _mm512_mul_ps(_mm512_cvtepi32_ps(clo), blo));
        const __m256 nhi = _mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(shi), ahi),
                                         _mm256_mul_ps(_mm256_cvtepi32_ps(chi), bhi));
        const __m512i olo = _mm512_cvttps_epi32(_mm512_min_ps(_mm512_max_ps(nlo, zero), top));
        const __m256i ohi = _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(nhi, _mm512_castps512_ps256(zero)),
                                                              _mm512_castps512_ps256(top)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dstRow + k), _mm512_cvtepi32_epi16(olo));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dstRow + k + 16), _mm256_cvtepi32_epi16(ohi));
    }
    return i;
}

// The sixteen-pixel form of subAverageWide for the engine's usual weights (smallWeights) and a scale with
// 0 <= P <= 16384, where every integer of the rule is non-negative and the steps fit in 32-bit lanes:
// L0 = U >> 14 with U = wr R + wg G + wb B < 2^30; Lm = floor(X / 9) >> 14 = floor(floor(X / 16384) / 9),
// X = wr SR + wg SG + wb SB formed from the sums' high (S >> 6) and low (S & 63) parts, floor(X / 16384) =
// (XH + (XL >> 6)) >> 8; mix = floor(((q L0 + P Lm) >> 14) / 9). A quotient by nine of an integer v < 2^21 is
// floor((v + 0.5) / 9) in single precision: (v + 0.5) / 9 lies at least 1/18 away from every integer and the
// product's rounding error stays below 0.015. The factors and the mix take the steps of the plain loops in
// the same order. A row goes in pieces of kSub16 pixels: each piece first sums its columns' three values
// (red, green and blue apart) and keeps the row's own values, all in the first level cache.
constexpr int kSub16 = 256;

MP_ROW_WIDE inline __m512i quotientBy9Small(__m512i v) {
    const __m512 f = _mm512_mul_ps(_mm512_add_ps(_mm512_cvtepi32_ps(v), _mm512_set1_ps(0.5f)), _mm512_set1_ps(1.0f / 9.0f));
    return _mm512_cvttps_epi32(_mm512_roundscale_ps(f, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
}

// Red, green and blue of the sixteen pixels at p as 32-bit lanes.
MP_ROW_WIDE inline void planar16(const uint16_t* p, const __m512i pick[3], __m512i out[3]) {
    const __m512i lo = _mm512_loadu_si512(p);
    const __m512i hi = _mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32)));
    for (int c = 0; c < 3; ++c)
        out[c] = MP_Channel16(lo, hi, pick[c]);
}

// Pixels x0 .. x0 + m - 1 (m the largest multiple of 16 up to n; x0 >= 1, x0 + n <= width - 1) of the row r1
// with the rows r0 above and r2 below. Returns m.
MP_ROW_WIDE int subAverageWide16(const uint16_t* r0, const uint16_t* r1, const uint16_t* r2, int x0, int n, int32_t wr,
                                 int32_t wg, int32_t wb, int32_t P, float sc, float in, uint16_t* dstRow) {
    // Value j of the 48 written: channel j % 3 of pixel j / 3, red from lanes 0..15, green 16..31, blue 32..47
    // of (red | green, blue).
    alignas(64) static constexpr uint16_t kWeave[48] = {
        0,  16, 32, 1,  17, 33, 2,  18, 34, 3,  19, 35, 4,  20, 36, 5,  21, 37, 6,  22, 38, 7,  23, 39,
        8,  24, 40, 9,  25, 41, 10, 26, 42, 11, 27, 43, 12, 28, 44, 13, 29, 45, 14, 30, 46, 15, 31, 47};
    const __m512i pick[3] = {_mm512_load_si512(MP_PickRGB16[0]), _mm512_load_si512(MP_PickRGB16[1]),
                             _mm512_load_si512(MP_PickRGB16[2])};
    const __m512i weaveLo = _mm512_load_si512(kWeave);
    const __m512i weaveHi = _mm512_castsi256_si512(_mm256_load_si256(reinterpret_cast<const __m256i*>(kWeave + 32)));
    const __m512i vw[3] = {_mm512_set1_epi32(wr), _mm512_set1_epi32(wg), _mm512_set1_epi32(wb)};
    const __m512i vP = _mm512_set1_epi32(P), vq = _mm512_set1_epi32(16384 - P);
    const __m512i low6 = _mm512_set1_epi32(63);
    const __m512 inv = _mm512_set1_ps(1.0f / 9.0f), unit = _mm512_set1_ps(MP_INV65535), one = _mm512_set1_ps(1.0f);
    const __m512 invSc = _mm512_mul_ps(inv, _mm512_set1_ps(sc)), vin = _mm512_set1_ps(in);
    const __m512 usc = _mm512_set1_ps(1.0f - sc), uin = _mm512_set1_ps(1.0f - in);
    const __m512 zero = _mm512_setzero_ps(), top = _mm512_set1_ps(65535.0f);
    const uint16_t* rows[3] = {r0, r1, r2};
    // Entry e of a piece is pixel x0 + p0 - 1 + e: the column sums V of the three rows and the row's own
    // values C, channel by channel.
    alignas(64) int32_t V[3][kSub16 + 16], C[3][kSub16 + 16];
    const int m = n - n % 16;
    for (int p0 = 0; p0 < m; p0 += kSub16) {
        const int len = std::min(kSub16, m - p0); // a multiple of 16
        const int first = x0 + p0 - 1;
        int e = 0;
        for (; e + 16 <= len + 2; e += 16) {
            // The row below is new to the caches: its next piece is asked for ahead.
            const char* ahead = reinterpret_cast<const char*>(r2 + 3 * static_cast<size_t>(first + e + kSub16));
            _mm_prefetch(ahead, _MM_HINT_T0);
            _mm_prefetch(ahead + 64, _MM_HINT_T0);
            __m512i s[3], ch[3];
            planar16(r1 + 3 * static_cast<size_t>(first + e), pick, s);
            for (int c = 0; c < 3; ++c)
                _mm512_store_si512(C[c] + e, s[c]);
            for (int r = 0; r < 3; r += 2) {
                planar16(rows[r] + 3 * static_cast<size_t>(first + e), pick, ch);
                for (int c = 0; c < 3; ++c)
                    s[c] = _mm512_add_epi32(s[c], ch[c]);
            }
            for (int c = 0; c < 3; ++c)
                _mm512_store_si512(V[c] + e, s[c]);
        }
        for (; e < len + 2; ++e) {
            const size_t k = 3 * static_cast<size_t>(first + e);
            for (int c = 0; c < 3; ++c) {
                C[c][e] = r1[k + c];
                V[c][e] = r0[k + c] + r1[k + c] + r2[k + c];
            }
        }
        for (int i = 0; i < len; i += 16) {
            __m512i S[3], Cc[3], hi = _mm512_setzero_si512(), lo = _mm512_setzero_si512(), U = _mm512_setzero_si512();
            for (int c = 0; c < 3; ++c) {
                Cc[c] = _mm512_loadu_si512(C[c] + i + 1);
                S[c] = _mm512_add_epi32(_mm512_add_epi32(_mm512_load_si512(V[c] + i), _mm512_loadu_si512(V[c] + i + 1)),
                                        _mm512_loadu_si512(V[c] + i + 2));
                hi = _mm512_add_epi32(hi, _mm512_mullo_epi32(vw[c], _mm512_srli_epi32(S[c], 6)));
                lo = _mm512_add_epi32(lo, _mm512_mullo_epi32(vw[c], _mm512_and_si512(S[c], low6)));
                U = _mm512_add_epi32(U, _mm512_mullo_epi32(vw[c], Cc[c]));
            }
            const __m512i L0 = _mm512_srli_epi32(U, 14);
            const __m512i Lm = quotientBy9Small(_mm512_srli_epi32(_mm512_add_epi32(hi, _mm512_srli_epi32(lo, 6)), 8));
            const __m512i mix = quotientBy9Small(
                _mm512_srli_epi32(_mm512_add_epi32(_mm512_mullo_epi32(vq, L0), _mm512_mullo_epi32(vP, Lm)), 14));
            const __m512 wd = _mm512_mul_ps(_mm512_mul_ps(_mm512_cvtepi32_ps(_mm512_abs_epi32(_mm512_sub_epi32(L0, mix))), inv), unit);
            const __m512 uwd = _mm512_sub_ps(one, wd);
            const __m512 a = _mm512_mul_ps(_mm512_mul_ps(invSc, uwd), vin);
            const __m512 b = _mm512_add_ps(_mm512_mul_ps(_mm512_add_ps(_mm512_mul_ps(usc, uwd), wd), vin), uin);
            __m256i o[3];
            for (int c = 0; c < 3; ++c) {
                const __m512 nv = _mm512_add_ps(_mm512_mul_ps(_mm512_cvtepi32_ps(S[c]), a), _mm512_mul_ps(_mm512_cvtepi32_ps(Cc[c]), b));
                o[c] = _mm512_cvtepi32_epi16(_mm512_cvttps_epi32(_mm512_min_ps(_mm512_max_ps(nv, zero), top)));
            }
            const __m512i rg = _mm512_inserti64x4(_mm512_castsi256_si512(o[0]), o[1], 1);
            const __m512i bb = _mm512_castsi256_si512(o[2]);
            uint16_t* dp = dstRow + 3 * static_cast<size_t>(x0 + p0 + i);
            _mm512_storeu_si512(dp, _mm512_permutex2var_epi16(rg, weaveLo, bb));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dp + 32),
                                _mm512_castsi512_si256(_mm512_permutex2var_epi16(rg, weaveHi, bb)));
        }
    }
    return m;
}
#pragma GCC diagnostic pop
#endif

MP_ROW_CLONES_WIDE void subAveragePiece(const uint16_t* r0, const uint16_t* r1, const uint16_t* r2, int x0, int n,
                                        const Weights16383& lw, int64_t P, float sc, float in, uint16_t* dstRow) {
    int32_t S[3 * kSubPiece];
    const int j0 = 3 * x0;
    for (int j = 0; j < 3 * n; ++j) {
        const int k = j0 + j;
        S[j] = (r0[k - 3] + r0[k] + r0[k + 3]) + (r1[k - 3] + r1[k] + r1[k + 3]) + (r2[k - 3] + r2[k] + r2[k + 3]);
    }
    const double wr = static_cast<double>(lw.r), wg = static_cast<double>(lw.g), wb = static_cast<double>(lw.b);
    const double p = static_cast<double>(P), q = 16384.0 - p;
    const float inv = 1.0f / 9.0f;
    // The two factors of every pixel, from its own channels and its channel sums.
    float a[kSubPiece], b[kSubPiece];
    const uint16_t* sp = r1 + j0;
    for (int i = 0; i < n; ++i) {
        const double L0 = std::floor((wr * sp[3 * i] + wg * sp[3 * i + 1] + wb * sp[3 * i + 2]) * (1.0 / 16384.0));
        const double X = wr * S[3 * i] + wg * S[3 * i + 1] + wb * S[3 * i + 2];
        const double Lm = std::floor(quotientBy9(X) * (1.0 / 16384.0));
        const double mix = quotientBy9(std::floor((q * L0 + p * Lm) * (1.0 / 16384.0)));
        const double d = std::fabs(L0 - mix);
        const float wd = static_cast<float>(d) * inv * MP_INV65535;
        a[i] = inv * sc * (1.0f - wd) * in;
        b[i] = ((1.0f - sc) * (1.0f - wd) + wd) * in + (1.0f - in);
    }
    float a3[3 * kSubPiece], b3[3 * kSubPiece];
    for (int i = 0; i < n; ++i) {
        a3[3 * i] = a3[3 * i + 1] = a3[3 * i + 2] = a[i];
        b3[3 * i] = b3[3 * i + 1] = b3[3 * i + 2] = b[i];
    }
    uint16_t* dp = dstRow + j0;
    for (int j = 0; j < 3 * n; ++j) {
        const float nv = static_cast<float>(S[j]) * a3[j] + static_cast<float>(sp[j]) * b3[j];
        // MP_Store16 in a form without branches: below 0 (and NaN) 0, above 65535 65535, else trunc.
        const float lo = nv > 0.0f ? nv : 0.0f;
        dp[j] = static_cast<uint16_t>(static_cast<int32_t>(lo < 65535.0f ? lo : 65535.0f));
    }
}

template <bool Full>
void subAverageRows(TaskFuncParams t) {
    const auto* job = static_cast<const KernelJobRecord*>(t.job);
    const Params* params = t.params;
    const int w = job->width;
    const int h = job->height;
    const bool pano = job->ival[kPanorama] != 0;
    const Weights16383 lw = weights16383(params);
    const float in = job->fval[kStrength];
    const float sc = job->fval[kScale];
    const int64_t P = MP_Fixed14(sc);
    auto* out = static_cast<uint16_t*>(job->aux[kResult]);
    const bool masks = Full && MP_FinishBegin(params, w, h, 0, 2).masks;
#if OK_SUB_WIDE
    const bool wide = MP_RowWide();
    const double wr = static_cast<double>(lw.r), wg = static_cast<double>(lw.g), wb = static_cast<double>(lw.b);
    const double pd = static_cast<double>(P), qd = 16384.0 - pd;
    const bool small = smallWeights(lw) && P >= 0 && P <= 16384;
#endif
    for (int y = t.firstRow; y < t.endRow; ++y) {
        // Outside panorama mode the rows repeat at the edges and columns outside are left out; in panorama
        // mode columns wrap and rows outside are left out.
        const uint16_t* rows[3];
        int nrows = 0;
        for (int dy = -1; dy <= 1; ++dy) {
            int sy = y + dy;
            if (sy < 0 || sy >= h) {
                if (pano)
                    continue;
                sy = sy < 0 ? 0 : h - 1;
            }
            rows[nrows++] = job->src + static_cast<size_t>(sy) * w * 3;
        }
        const uint16_t* srcRow = job->src + static_cast<size_t>(y) * w * 3;
        uint16_t* dstRow = out + static_cast<size_t>(y) * w * 3;
        // Without masks the inner columns go piece by piece as vectors; the edge columns below.
        const bool pieces = !masks && nrows == 3 && w >= 3;
        if (pieces) {
            int x1 = 1;
#if OK_SUB_WIDE
            if (wide) {
                if (small)
                    x1 += subAverageWide16(rows[0], rows[1], rows[2], 1, w - 2, static_cast<int32_t>(lw.r),
                                           static_cast<int32_t>(lw.g), static_cast<int32_t>(lw.b),
                                           static_cast<int32_t>(P), sc, in, dstRow);
                x1 += subAverageWide(rows[0], rows[1], rows[2], x1, w - 1 - x1, wr, wg, wb, pd, qd, sc, in, dstRow);
            }
#endif
            for (int x0 = x1; x0 < w - 1; x0 += kSubPiece)
                subAveragePiece(rows[0], rows[1], rows[2], x0, std::min(kSubPiece, w - 1 - x0), lw, P, sc, in, dstRow);
        }
        for (int x = 0; x < w; ++x) {
            if (pieces && x == 1)
                x = w - 1;
            const uint16_t* sp = srcRow + 3 * x;
            uint16_t* dp = dstRow + 3 * x;
            float m = 1.0f;
            if (masks) {
                m = MP_calcGeometryMethodOpacity(x, y, w, h, 2, params);
                if (m <= 0.0f) {
                    dp[0] = sp[0];
                    dp[1] = sp[1];
                    dp[2] = sp[2];
                    continue;
                }
            }
            // Inside the image (three rows, both neighbour columns) the window holds nine samples; the
            // constant count lets the divisions become multiplications.
            if (nrows == 3 && x > 0 && x < w - 1) {
                int64_t S[3] = {0, 0, 0};
                for (int r = 0; r < 3; ++r) {
                    const uint16_t* n = rows[r] + 3 * (x - 1);
                    S[0] += n[0] + n[3] + n[6];
                    S[1] += n[1] + n[4] + n[7];
                    S[2] += n[2] + n[5] + n[8];
                }
                subAveragePixel<9>(lw, P, sc, in, sp, S, 9, m, dp);
                continue;
            }
            int cols[3];
            int ncols = 0;
            for (int dx = -1; dx <= 1; ++dx) {
                const int sx = x + dx;
                if (sx >= 0 && sx < w)
                    cols[ncols++] = sx;
                else if (pano)
                    cols[ncols++] = sx < 0 ? w - 1 : 0;
            }
            int64_t S[3] = {0, 0, 0};
            for (int r = 0; r < nrows; ++r)
                for (int k = 0; k < ncols; ++k) {
                    const uint16_t* n = rows[r] + 3 * cols[k];
                    S[0] += n[0];
                    S[1] += n[1];
                    S[2] += n[2];
                }
            subAveragePixel<0>(lw, P, sc, in, sp, S, static_cast<int64_t>(nrows) * ncols, m, dp);
        }
    }
}

// --- DeNoiseMedian -----------------------------------------------------------------------------------------
inline void cx(uint16_t* v, int i, int j) {
    const uint16_t a = v[i], b = v[j];
    v[i] = std::min(a, b);
    v[j] = std::max(a, b);
}

// The exchange network that sorts six values (an edge pixel's neighbourhood).
constexpr int kSortSix[12][2] = {{0, 5}, {1, 3}, {2, 4}, {1, 2}, {3, 4}, {0, 3},
                                 {2, 5}, {0, 1}, {2, 3}, {4, 5}, {1, 2}, {3, 4}};

// Pixels per chunk of a row: their medians are found first, side by side, then finished one by one.
constexpr int kMedianChunk = 256;

// Medians of the interior values j in [j0, j1) of a row (j = 3 x + channel, 1 <= x <= width - 2, at most
// 3 * kMedianChunk values), from the row above (a), the row itself (b) and the row below (c): the median of
// the nine values j - 3, j, j + 3 of the three rows, handed to put(i, median) for i = j - j0. A median is the
// same whatever finds it, so instead of MP_MedianOf's exchange network each value column (a[j], b[j], c[j])
// is sorted once and shared by the three medians that read it; the median of nine is then the median of the
// largest low, the median of the middles and the smallest high of its three columns. Every value is
// independent of its neighbours, so both loops run as vectors of adjacent values.
template <class Put>
MP_ROW_INLINE void medianColumns(const uint16_t* a, const uint16_t* b, const uint16_t* c, int j0, int j1, Put&& put) {
    constexpr int kCols = 3 * kMedianChunk + 6;
    uint16_t lo[kCols], mid[kCols], hi[kCols];
    const int n = j1 - j0 + 6;
    const int base = j0 - 3;
    for (int i = 0; i < n; ++i) {
        const uint16_t p = a[base + i], q = b[base + i], r = c[base + i];
        const uint16_t pq0 = p < q ? p : q, pq1 = p < q ? q : p;
        const uint16_t h = pq1 < r ? r : pq1;
        const uint16_t r1 = pq1 < r ? pq1 : r;
        lo[i] = pq0 < r1 ? pq0 : r1;
        mid[i] = pq0 < r1 ? r1 : pq0;
        hi[i] = h;
    }
    for (int i = 0; i < j1 - j0; ++i) {
        const uint16_t l01 = lo[i] < lo[i + 3] ? lo[i + 3] : lo[i];
        const uint16_t l = l01 < lo[i + 6] ? lo[i + 6] : l01;
        const uint16_t h01 = hi[i] < hi[i + 3] ? hi[i] : hi[i + 3];
        const uint16_t h = h01 < hi[i + 6] ? h01 : hi[i + 6];
        const uint16_t m0 = mid[i] < mid[i + 3] ? mid[i] : mid[i + 3];
        const uint16_t m1 = mid[i] < mid[i + 3] ? mid[i + 3] : mid[i];
        const uint16_t m2 = m1 < mid[i + 6] ? m1 : mid[i + 6];
        const uint16_t m = m0 < m2 ? m2 : m0;
        const uint16_t x0 = l < m ? l : m;
        const uint16_t x1 = l < m ? m : l;
        const uint16_t x2 = x1 < h ? x1 : h;
        put(i, x0 < x2 ? x2 : x0);
    }
}

MP_ROW_CLONES void medianOfNine(const uint16_t* a, const uint16_t* b, const uint16_t* c, int j0, int j1, uint16_t* out) {
    medianColumns(a, b, c, j0, j1, [out](int i, uint16_t m) { out[i] = m; });
}

// The fast write under a mask curve of one value tb (see medianFlatChunk) of value j's median m and source
// value sv: the steps of medianFastChunk, whose table read gives tb for every pixel.
MP_ROW_INLINE uint16_t flatWrite(uint16_t m, uint16_t sv, float tb, float k, float rest) {
    const float c = sv * MP_INV65535;
    const float ub = 1.0f - tb;
    const float v = (tb * (static_cast<float>(m) * k + rest * c) + ub * c) * 65535.0f;
    const float hi = v < 65535.0f ? v : 65535.0f;
    return static_cast<uint16_t>(static_cast<int32_t>(v > 0.0f ? hi : 0.0f));
}
// The same for tb 1 and strength 1 (the hot-pixel pass of RAW development): the pixel's own share is then
// exactly +0 (rest and ub are 0, c is finite), so the written value is the median's alone; k is 1/65535,
// so v is never below 0 nor NaN and only the upper clamp can act.
MP_ROW_INLINE uint16_t medianOnlyWrite(uint16_t m, float k) {
    const float v = (static_cast<float>(m) * k) * 65535.0f;
    return static_cast<uint16_t>(static_cast<int32_t>(v < 65535.0f ? v : 65535.0f));
}

// Interior values [j0, j1) of a row under a mask curve of one value, median and write in one pass: s the
// source row, d the result row.
MP_ROW_CLONES void medianOfNineFlat(const uint16_t* a, const uint16_t* b, const uint16_t* c, int j0, int j1,
                                    float tb, float strength, const uint16_t* s, uint16_t* d) {
    const float k = strength * MP_INV65535;
    const float rest = 1.0f - strength;
    const uint16_t* sj = s + j0;
    uint16_t* dj = d + j0;
    if (tb == 1.0f && strength == 1.0f)
        medianColumns(a, b, c, j0, j1, [dj, k](int i, uint16_t m) { dj[i] = medianOnlyWrite(m, k); });
    else
        medianColumns(a, b, c, j0, j1,
                      [sj, dj, tb, k, rest](int i, uint16_t m) { dj[i] = flatWrite(m, sj[i], tb, k, rest); });
}

// Medians of the inner values j in [j0, j1) of the first or last row (1 <= x <= width - 2), whose
// neighbourhood holds two rows, a and b: entry 3 of the sorted list of the six values j - 3, j, j + 3 of
// both rows, as MP_MedianOf gives it, sorted here by its network of twelve exchanges over vectors of adjacent
// values.
MP_ROW_CLONES void medianOfSix(const uint16_t* a, const uint16_t* b, int j0, int j1, uint16_t* out) {
    for (int j = j0; j < j1; ++j) {
        uint16_t v[6] = {a[j - 3], a[j], a[j + 3], b[j - 3], b[j], b[j + 3]};
        for (const auto& e : kSortSix) {
            const uint16_t p = v[e[0]], q = v[e[1]];
            v[e[0]] = p < q ? p : q;
            v[e[1]] = p < q ? q : p;
        }
        out[j - j0] = v[3];
    }
}

// The fast write of a chunk of n pixels: s the source pixels, med their medians, d the destination pixels.
// Each value takes the same steps as through the effect and the clamped write, in plain loops the compiler
// runs as vectors: the curve index of every pixel from its luminance, the curve's weights spread over the
// pixel's three values, then the mix and the write value by value. The write clamps v * 65535 to 0..65535,
// which gives the same value as clamping v to 0..1 first (NaN 0 in both).
MP_ROW_CLONES void medianFastChunk(const uint16_t* s, const uint16_t* med, int n, float lr, float lg, float lb,
                                   const float* curve, float strength, uint16_t* d) {
    int index[kMedianChunk];
    for (int i = 0; i < n; ++i) {
        const float r = s[3 * i] * MP_INV65535, g = s[3 * i + 1] * MP_INV65535, b = s[3 * i + 2] * MP_INV65535;
        const float L = (lg * g + lr * r) + lb * b;
        index[i] = MP_ModIndex(L * 65535.0f);
    }
    float tb3[3 * kMedianChunk];
    for (int i = 0; i < n; ++i) {
        const float tb = curve[index[i]];
        tb3[3 * i] = tb;
        tb3[3 * i + 1] = tb;
        tb3[3 * i + 2] = tb;
    }
    const float k = strength * MP_INV65535;
    const float rest = 1.0f - strength;
    for (int j = 0; j < 3 * n; ++j) {
        const float c = s[j] * MP_INV65535;
        const float tb = tb3[j];
        const float ub = 1.0f - tb;
        const float v = (tb * (static_cast<float>(med[j]) * k + rest * c) + ub * c) * 65535.0f;
        const float hi = v < 65535.0f ? v : 65535.0f;
        d[j] = static_cast<uint16_t>(static_cast<int32_t>(v > 0.0f ? hi : 0.0f));
    }
}

// The fast write of a chunk under a mask curve that is one value tb everywhere (the hot-pixel pass of RAW
// development, and the operator's flat curve): the same steps as medianFastChunk, whose table read then
// gives tb for every pixel, without the luminance and the table read.
MP_ROW_CLONES void medianFlatChunk(const uint16_t* s, const uint16_t* med, int n, float tb, float strength,
                                   uint16_t* d) {
    const float k = strength * MP_INV65535;
    const float rest = 1.0f - strength;
    if (tb == 1.0f && strength == 1.0f) {
        for (int j = 0; j < 3 * n; ++j)
            d[j] = medianOnlyWrite(med[j], k);
        return;
    }
    for (int j = 0; j < 3 * n; ++j)
        d[j] = flatWrite(med[j], s[j], tb, k, rest);
}

template <bool Full>
void medianRows(TaskFuncParams t) {
    const auto* job = static_cast<const KernelJobRecord*>(t.job);
    const Params* params = t.params;
    const int w = job->width;
    const int h = job->height;
    const bool pano = job->ival[kPanorama] != 0;
    const float s = job->fval[kStrength];
    const float lr = params->lumr, lg = params->lumg, lb = params->lumb;
    const float* curve = MP_WorkTableB;
    const bool flatCurve = job->ival[kFlatCurve] != 0;
    auto* out = static_cast<uint16_t*>(job->aux[kResult]);
    const MP_FinishState fin = MP_FinishBegin(params, w, h, 2, 3);
    uint16_t chunk[3 * kMedianChunk];
    for (int y = t.firstRow; y < t.endRow; ++y) {
        const uint16_t* rows[3];
        int nrows = 0;
        for (int dy = -1; dy <= 1; ++dy)
            if (y + dy >= 0 && y + dy < h)
                rows[nrows++] = job->src + static_cast<size_t>(y + dy) * w * 3;
        const uint16_t* srcRow = job->src + static_cast<size_t>(y) * w * 3;
        uint16_t* dstRow = out + static_cast<size_t>(y) * w * 3;
        // The median of one channel of pixel x from its clipped or wrapped neighbourhood.
        auto edgeMedians = [&](int x, uint16_t* med) {
            int cols[3];
            int ncols = 0;
            for (int dx = -1; dx <= 1; ++dx) {
                const int sx = x + dx;
                if (sx >= 0 && sx < w)
                    cols[ncols++] = sx;
                else if (pano && w > 1)
                    cols[ncols++] = sx < 0 ? w - 1 : 0;
            }
            uint16_t v[3][9];
            int n = 0;
            for (int r = 0; r < nrows; ++r)
                for (int k = 0; k < ncols; ++k, ++n) {
                    const uint16_t* px = rows[r] + 3 * cols[k];
                    v[0][n] = px[0];
                    v[1][n] = px[1];
                    v[2][n] = px[2];
                }
            med[0] = MP_MedianOf(v[0], n);
            med[1] = MP_MedianOf(v[1], n);
            med[2] = MP_MedianOf(v[2], n);
        };
        const uint16_t* ahead = y + 2 < h ? job->src + static_cast<size_t>(y + 2) * w * 3 : nullptr;
        for (int x0 = 0; x0 < w; x0 += kMedianChunk) {
            const int x1 = w - x0 > kMedianChunk ? x0 + kMedianChunk : w;
            if (ahead)
                for (int j = 3 * x0; j < 3 * x1; j += 32)
                    __builtin_prefetch(ahead + j);
            // Columns with both neighbours inside the row, in a row with both neighbour rows, take the network
            // over vectors; the others the clipped or wrapped neighbourhood.
            int i0 = x1, i1 = x1;
            if (nrows >= 2) {
                i0 = x0 > 1 ? x0 : 1;
                i1 = x1 < w - 1 ? x1 : w - 1;
                if (i1 < i0)
                    i0 = i1 = x1;
            }
            for (int x = x0; x < i0; ++x)
                edgeMedians(x, chunk + 3 * (x - x0));
            for (int x = i1; x < x1; ++x)
                edgeMedians(x, chunk + 3 * (x - x0));
            if (nrows == 2) {
                // The first or last row: six samples for the inner columns, through the chunk.
                if (i1 > i0)
                    medianOfSix(rows[0], rows[1], 3 * i0, 3 * i1, chunk + 3 * (i0 - x0));
            } else if (!Full && flatCurve) {
                // The interior straight into the result row, the edge pixels through the chunk.
                if (i1 > i0)
                    medianOfNineFlat(rows[0], rows[1], rows[2], 3 * i0, 3 * i1, curve[0], s, srcRow, dstRow);
                if (i0 > x0)
                    medianFlatChunk(srcRow + 3 * x0, chunk, i0 - x0, curve[0], s, dstRow + 3 * x0);
                if (x1 > i1)
                    medianFlatChunk(srcRow + 3 * i1, chunk + 3 * (i1 - x0), x1 - i1, curve[0], s, dstRow + 3 * i1);
                continue;
            }
            else if (i1 > i0)
                medianOfNine(rows[0], rows[1], rows[2], 3 * i0, 3 * i1, chunk + 3 * (i0 - x0));
            if (!Full && flatCurve) {
                medianFlatChunk(srcRow + 3 * x0, chunk, x1 - x0, curve[0], s, dstRow + 3 * x0);
                continue;
            }
            if (!Full) {
                medianFastChunk(srcRow + 3 * x0, chunk, x1 - x0, lr, lg, lb, curve, s, dstRow + 3 * x0);
                continue;
            }
            auto effect = [&](int x, MP_RGB c) -> MP_RGB {
                const uint16_t* m = chunk + 3 * (x - x0);
                const float med[3] = {static_cast<float>(m[0]), static_cast<float>(m[1]), static_cast<float>(m[2])};
                const float L = (lg * c.g + lr * c.r) + lb * c.b;
                const float tb = curve[MP_ModIndex(L * 65535.0f)];
                const float ub = 1.0f - tb;
                const float k = s * MP_INV65535;
                const float rest = 1.0f - s;
                return {tb * (med[0] * k + rest * c.r) + ub * c.r, tb * (med[1] * k + rest * c.g) + ub * c.g,
                        tb * (med[2] * k + rest * c.b) + ub * c.b};
            };
            MP_FinishOrStoreRow<Full>(fin, y, x0, x1, srcRow, dstRow, effect);
        }
    }
}

// Rows [firstRow, endRow) of the result buffer copied to the destination.
void copyRows(TaskFuncParams t) {
    const auto* job = static_cast<const KernelJobRecord*>(t.job);
    const size_t row = static_cast<size_t>(job->width) * 3;
    const auto* from = static_cast<const uint16_t*>(job->aux[kResult]) + row * t.firstRow;
    auto* to = static_cast<uint16_t*>(job->aux[kCopyTo]) + row * t.firstRow;
    std::memcpy(to, from, row * (t.endRow - t.firstRow) * sizeof(uint16_t));
}

// Common end of the three dispatchers: rows into the result buffer, then the copy unless aborted.
void runRows(MP_TaskFunc rows, int width, int height, uint16_t* src, uint16_t* dst, Params* params,
             uint16_t* result, int cadence) {
    KernelJob.width = width;
    KernelJob.height = height;
    KernelJob.src = src;
    KernelJob.dst = result;
    KernelJob.params = params;
    KernelJob.radius = 1;
    KernelJob.aux[kResult] = result;
    KernelJob.ival[kPanorama] = MP_UI_GetPanoramaMode() != 0;
    TaskFuncParams tmpl = KernelTaskTemplate;
    tmpl.params = params;
    tmpl.job = &KernelJob;
    const bool complete = MP_RunRowBatches(rows, tmpl, height, cadence);
    if (complete && !MP_UI_GetAbort()) {
        // The copy in bands on the engine's tasks. Once begun it is finished whatever the abort flag says
        // since: a band that did not start is covered by copying the whole result, so the destination never
        // holds part of a result.
        KernelJob.aux[kCopyTo] = dst;
        if (!MP_RunSlices(copyRows, tmpl, height))
            std::memcpy(dst, result, MP_NoiseImageBytes(width, height));
        KernelJob.aux[kCopyTo] = nullptr;
    }
    KernelJob.aux[kResult] = nullptr;
}
} // namespace

uint16_t MP_MedianOf(uint16_t* v, int n) {
    if (n <= 0)
        return 0;
    if (n == 9) {
        static const int net[19][2] = {{1, 2}, {4, 5}, {7, 8}, {0, 1}, {3, 4}, {6, 7}, {1, 2}, {4, 5}, {7, 8}, {0, 3},
                                       {5, 8}, {4, 7}, {3, 6}, {1, 4}, {2, 5}, {4, 7}, {4, 2}, {6, 4}, {4, 2}};
        for (const auto& e : net)
            cx(v, e[0], e[1]);
        return v[4];
    }
    // Fewer samples at the edges: a full sort, so entry n / 2 is the median for every count. The six of an
    // edge and the four of a corner go through exchange networks that sort every list, without branches.
    if (n == 6) {
        for (const auto& e : kSortSix)
            cx(v, e[0], e[1]);
        return v[3];
    }
    if (n == 4) {
        static const int net[5][2] = {{0, 1}, {2, 3}, {0, 2}, {1, 3}, {1, 2}};
        for (const auto& e : net)
            cx(v, e[0], e[1]);
        return v[2];
    }
    for (int i = 1; i < n; ++i)
        for (int j = i; j > 0 && v[j - 1] > v[j]; --j)
            std::swap(v[j - 1], v[j]);
    return v[n / 2];
}

void MP_calcDeNoiseAverageTable(TaskFuncParams t) {
    const auto* job = static_cast<const KernelJobRecord*>(t.job);
    const float e = job->fval[kStrength] + 0.005f;
    for (int i = t.firstRow; i < t.endRow; ++i)
        MP_WorkTableA[i] = std::pow(static_cast<float>(i) * MP_INV65535, e);
}

void MP_calcDeNoiseAverageRowsFull(TaskFuncParams t) { averageRows<true>(t); }
void MP_calcDeNoiseAverageRowsFast(TaskFuncParams t) { averageRows<false>(t); }
void MP_calcSubDeNoiseAverageRowsFull(TaskFuncParams t) { subAverageRows<true>(t); }
void MP_calcSubDeNoiseAverageRowsFast(TaskFuncParams t) { subAverageRows<false>(t); }
void MP_calcDeNoiseMedianRowsFull(TaskFuncParams t) { medianRows<true>(t); }
void MP_calcDeNoiseMedianRowsFast(TaskFuncParams t) { medianRows<false>(t); }

int MP_calcPixelDeNoiseAverage(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    const size_t bytes = MP_NoiseImageBytes(width, height);
    if (bytes == 0)
        return 0;
    uint8_t* scratch = MP_NoiseScratch(bytes);
    if (!scratch)
        return -1;
    if (MP_PrepareGeometrySets(width, height, 3, params) < 0)
        return -1;
    KernelJob.fval[kStrength] = MP_SlotValue(params->p[0][0]);
    TaskFuncParams tmpl = KernelTaskTemplate;
    tmpl.params = params;
    tmpl.job = &KernelJob;
    bool complete = MP_RunTableTasks(MP_calcDeNoiseAverageTable, tmpl);
    complete = MP_RunTableTasks(MP_calcSplineTableSlot1B, tmpl) && complete;
    if (!complete || MP_UI_GetAbort())
        return 0;
    const MP_TaskFunc rows =
        MP_NeedsFullRowTask(params, 2) ? MP_calcDeNoiseAverageRowsFull : MP_calcDeNoiseAverageRowsFast;
    runRows(rows, width, height, src, dst, params, reinterpret_cast<uint16_t*>(scratch), 4);
    return 0;
}

int MP_calcPixelSubDeNoiseAverage(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    const size_t bytes = MP_NoiseImageBytes(width, height);
    if (bytes == 0)
        return 0;
    if (MP_PrepareGeometrySets(width, height, 2, params) < 0)
        return -1;
    uint8_t* scratch = MP_NoiseScratch(bytes);
    if (!scratch)
        return -1;
    KernelJob.fval[kStrength] = MP_SlotValue(params->p[0][0]);
    KernelJob.fval[kScale] = MP_SlotValue(params->p[1][0]);
    const MP_TaskFunc rows =
        params->geometry_needed != 0 ? MP_calcSubDeNoiseAverageRowsFull : MP_calcSubDeNoiseAverageRowsFast;
    runRows(rows, width, height, src, dst, params, reinterpret_cast<uint16_t*>(scratch), 8);
    return 0;
}

int MP_calcPixelDeNoiseMedian(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    const size_t bytes = MP_NoiseImageBytes(width, height);
    if (bytes == 0)
        return 0;
    uint8_t* scratch = MP_NoiseScratch(bytes);
    if (!scratch)
        return -1;
    if (MP_PrepareGeometrySets(width, height, 3, params) < 0)
        return -1;
    TaskFuncParams tmpl = KernelTaskTemplate;
    tmpl.params = params;
    tmpl.job = &KernelJob;
    if (MP_RunTableTasks(MP_calcSplineTableSlot1B, tmpl) && !MP_UI_GetAbort()) {
        KernelJob.fval[kStrength] = MP_SlotValue(params->p[0][0]);
        KernelJob.ival[kFlatCurve] = MP_TableHasOneValue(MP_WorkTableB);
        const MP_TaskFunc rows =
            MP_NeedsFullRowTask(params, 2) ? MP_calcDeNoiseMedianRowsFull : MP_calcDeNoiseMedianRowsFast;
        runRows(rows, width, height, src, dst, params, reinterpret_cast<uint16_t*>(scratch), 8);
    }
    return 0;
}
