#include "mp_curves.h"

#include "../../mp_layer.h"
#include "../../mp_row_dispatch.h"
#include "../../mp_settings.h"
#include "../../mp_support.h"
#include "../../mp_table_tasks.h"
#include "mp_lumplane.h"
#include "mp_tone_frame.h"

#include <cmath>
#include <cstring>

// The fast rows of the gradation curve have hand-written AVX2 and AVX-512 forms beside their plain loops
// (which the compiler leaves half scalar: the table read and the spread of a pixel's gain over its three
// values).
// Under ThreadSanitizer, as for the row clones, only the plain loops are built.
#define OK_CURVES_AVX2 MP_ROW_FORMS
#if OK_CURVES_AVX2
#include <immintrin.h>
#endif

// Every dispatcher: (scratch), local masks, per-run values into KernelJob, table passes, then the rows in
// batches with the full row task (finishing step) or the fast one, progress by the kernel's cadence.

using namespace mp_tone;

namespace {

// KernelJob.fval entries (the posterize step is MP_POSTERIZE_STEP_FVAL = 0).
constexpr int kV0 = 1, kV1 = 2, kV2 = 3, kV3 = 4;
constexpr int kGainTable = 0; // aux: the tone curve's gain table
constexpr int kFlatMask = 0;  // ival: every entry of work table B holds the same bits (BasicTools' mask curve)

// The curve of a slot into table entries [first, end), clamped to 0..1.
void splineInto(float* table, int first, int end, const float* p) {
    float v[12];
    for (int i = 0; i < 12; ++i)
        v[i] = finite(p[i]);
    MP_cubicSplineTable(first, end, table, v[0], v[2], v[4], v[6], v[8], v[10], v[1], v[3], v[5], v[7], v[9], v[11]);
}

struct CurveOp {
    int layerSlot;
    int geoSlot;
    int cadence;
    MP_TaskFunc tables;
    MP_TaskFunc tables2;
    MP_TaskFunc full;
    MP_TaskFunc fast;
    bool maskInB = false; // work table B holds a mask curve that the fast rows may find flat
};

template <class Setup>
int runCurve(const CurveOp& op, int width, int height, uint16_t* src, uint16_t* dst, Params* params,
             size_t scratchBytes, Setup&& setup) {
    if (!params)
        return -2;
    if (width < 1 || height < 1)
        return 0;
    uint8_t* buffer = nullptr;
    if (scratchBytes > 0 && !(buffer = scratch(scratchBytes)))
        return -1;
    if (MP_PrepareGeometrySets(width, height, op.geoSlot, params) < 0)
        return -1;
    TaskFuncParams tmpl = beginJob(width, height, src, dst, params, op.layerSlot);
    KernelJob.aux[kGainTable] = buffer;
    setup(KernelJob.fval);
    bool complete = true;
    if (op.tables)
        complete = MP_RunTableTasks(op.tables, tmpl);
    if (complete && op.tables2)
        complete = MP_RunTableTasks(op.tables2, tmpl);
    if (!complete)
        return 0; // aborted: no row may read a half-built table
    KernelJob.ival[kFlatMask] = op.maskInB && MP_TableHasOneValue(MP_WorkTableB);
    MP_RunRowBatches(MP_NeedsFullRowTask(params, op.layerSlot) ? op.full : op.fast, tmpl, height, op.cadence);
    return 0;
}

const Params* paramsOf(const TaskFuncParams& t) { return job(t).params; }
const float* fv(const TaskFuncParams& t) { return job(t).fval; }

// --- per-pixel effects (fractions in, unclamped fractions out) ---------------------------------------------

// The fast row form of a per-pixel effect: each pixel read, its effect clamped and written, exactly as the
// fast write of the finishing step does it, in a plain loop over the row's values that the compiler can
// run as vectors.
template <class Effect>
MP_ROW_INLINE void fastRows(const TaskFuncParams& t, Effect&& effect) {
    const KernelJobRecord& j = job(t);
    const size_t w3 = static_cast<size_t>(j.width) * 3;
    for (int y = t.firstRow; y < t.endRow; ++y) {
        const uint16_t* s = j.src + static_cast<size_t>(y) * w3;
        uint16_t* d = j.dst + static_cast<size_t>(y) * w3;
        // Source and destination may be one image: a pixel is read before it is written and no pixel reads
        // another, so no value carries from one pixel to the next.
#pragma GCC ivdep
        for (size_t i = 0; i < w3; i += 3) {
            const MP_RGB e = effect(MP_ReadPixel(s + i));
            MP_WritePixelClamped(e, d + i);
        }
    }
}

struct GradationEffect {
    const float* T;
    float lr, lg, lb;
    MP_RGB operator()(const MP_RGB& c) const {
        const float g = T[index16((lr * c.r + lg * c.g) + lb * c.b)];
        const float r = g * c.r, gr = g * c.g, b = g * c.b;
        return MP_RGB{r < 1.0f ? r : 1.0f, gr < 1.0f ? gr : 1.0f, b < 1.0f ? b : 1.0f};
    }
};
GradationEffect gradationEffect(const TaskFuncParams& t) {
    const Params* p = paramsOf(t);
    return {static_cast<const float*>(job(t).aux[kGainTable]), p->lumr, p->lumg, p->lumb};
}

// The last pixels of a row that the vector forms leave over, one at a time, each value as those forms
// compute it: gain x value x 65535, clamped to 0..65535 and truncated.
MP_ROW_INLINE void gradationTailPixels(const GradationEffect& e, const uint16_t* s, uint16_t* d, int count) {
    for (int x = 0; x < count; ++x, s += 3, d += 3) {
        const float r = s[0] * MP_INV65535, g = s[1] * MP_INV65535, b = s[2] * MP_INV65535;
        const float gain = e.T[index16((e.lr * r + e.lg * g) + e.lb * b)];
        for (int k = 0; k < 3; ++k) {
            const float v = gain * (s[k] * MP_INV65535) * 65535.0f;
            const float lo = v <= 0.0f ? 0.0f : v;
            d[k] = static_cast<uint16_t>(static_cast<int32_t>(lo < 65535.0f ? lo : 65535.0f));
        }
    }
}

// The fast rows of the gradation curve, a piece of a row at a time: every pixel's table index from its
// luminance, its gain spread over its three values, then gain x value written value by value. The write
// folds the effect's limit at 1 and the clamped write into one clamp of v * 65535 to 0..65535 (NaN, which
// the limit at 1 turns into 1, writes 65535), so each loop runs as vectors. Source and destination may be
// one image: a value is read before it is written and no value reads another.
constexpr int kGradationPiece = 512;
MP_ROW_INLINE void gradationFastRows(const TaskFuncParams& t, const GradationEffect& e) {
    const KernelJobRecord& j = job(t);
    const size_t w3 = static_cast<size_t>(j.width) * 3;
    int index[kGradationPiece];
    float gain[3 * kGradationPiece];
    for (int y = t.firstRow; y < t.endRow; ++y) {
        for (int x0 = 0; x0 < j.width; x0 += kGradationPiece) {
            const int n = j.width - x0 < kGradationPiece ? j.width - x0 : kGradationPiece;
            const uint16_t* s = j.src + static_cast<size_t>(y) * w3 + 3 * static_cast<size_t>(x0);
            uint16_t* d = j.dst + static_cast<size_t>(y) * w3 + 3 * static_cast<size_t>(x0);
            for (int i = 0; i < n; ++i) {
                const float r = s[3 * i] * MP_INV65535, g = s[3 * i + 1] * MP_INV65535, b = s[3 * i + 2] * MP_INV65535;
                index[i] = index16((e.lr * r + e.lg * g) + e.lb * b);
            }
            for (int i = 0; i < n; ++i) {
                const float g = e.T[index[i]];
                gain[3 * i] = g;
                gain[3 * i + 1] = g;
                gain[3 * i + 2] = g;
            }
#pragma GCC ivdep
            for (int k = 0; k < 3 * n; ++k) {
                const float v = gain[k] * (s[k] * MP_INV65535) * 65535.0f;
                const float lo = v <= 0.0f ? 0.0f : v;
                d[k] = static_cast<uint16_t>(static_cast<int32_t>(lo < 65535.0f ? lo : 65535.0f));
            }
        }
    }
}

#if OK_CURVES_AVX2
namespace avx2 {

// Eight pixels of a row as three vectors of their 24 values (in row order) scaled to fractions, and the
// pixels' red, green and blue values side by side.
struct Pixels8 {
    __m256 v[3];
    __m256 r, g, b;
};

__attribute__((target("avx2"))) inline __m256 lanes(__m256 f0, __m256 f1, __m256 f2, __m256i i0, __m256i i1,
                                                    __m256i i2, int first1, int first2) {
    const __m256 a = _mm256_permutevar8x32_ps(f0, i0);
    const __m256 b = _mm256_permutevar8x32_ps(f1, i1);
    const __m256 c = _mm256_permutevar8x32_ps(f2, i2);
    // Lanes first1 .. first2 - 1 from b, lanes first2 .. 7 from c.
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256 fromB = _mm256_castsi256_ps(_mm256_cmpgt_epi32(lane, _mm256_set1_epi32(first1 - 1)));
    const __m256 fromC = _mm256_castsi256_ps(_mm256_cmpgt_epi32(lane, _mm256_set1_epi32(first2 - 1)));
    return _mm256_blendv_ps(_mm256_blendv_ps(a, b, fromB), c, fromC);
}

__attribute__((target("avx2"))) inline Pixels8 load8(const uint16_t* s) {
    const __m256 inv = _mm256_set1_ps(MP_INV65535);
    Pixels8 p;
    for (int k = 0; k < 3; ++k)
        p.v[k] = _mm256_mul_ps(
            _mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 8 * k)))), inv);
    // Value 3 i + c of pixel i lies in vector (3 i + c) / 8, lane (3 i + c) % 8.
    p.r = lanes(p.v[0], p.v[1], p.v[2], _mm256_setr_epi32(0, 3, 6, 0, 0, 0, 0, 0),
                _mm256_setr_epi32(0, 0, 0, 1, 4, 7, 0, 0), _mm256_setr_epi32(0, 0, 0, 0, 0, 0, 2, 5), 3, 6);
    p.g = lanes(p.v[0], p.v[1], p.v[2], _mm256_setr_epi32(1, 4, 7, 0, 0, 0, 0, 0),
                _mm256_setr_epi32(0, 0, 0, 2, 5, 0, 0, 0), _mm256_setr_epi32(0, 0, 0, 0, 0, 0, 3, 6), 3, 5);
    p.b = lanes(p.v[0], p.v[1], p.v[2], _mm256_setr_epi32(2, 5, 0, 0, 0, 0, 0, 0),
                _mm256_setr_epi32(0, 0, 0, 3, 6, 0, 0, 0), _mm256_setr_epi32(0, 0, 0, 0, 0, 1, 4, 7), 2, 5);
    return p;
}

// index16 of the luminance (lr r + lg g) + lb b of eight pixels.
__attribute__((target("avx2"))) inline __m256i lumIndex8(const Pixels8& p, float lr, float lg, float lb) {
    const __m256 L = _mm256_mul_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(lr), p.r),
                                                               _mm256_mul_ps(_mm256_set1_ps(lg), p.g)),
                                                 _mm256_mul_ps(_mm256_set1_ps(lb), p.b)),
                                   _mm256_set1_ps(65535.0f));
    const __m256 inside = _mm256_and_ps(_mm256_cmp_ps(L, _mm256_set1_ps(-2.0e9f), _CMP_GT_OQ),
                                        _mm256_cmp_ps(L, _mm256_set1_ps(2.0e9f), _CMP_LT_OQ));
    return _mm256_and_si256(_mm256_and_si256(_mm256_cvttps_epi32(L), _mm256_set1_epi32(0xFFFF)),
                            _mm256_castps_si256(inside));
}

// A value per pixel spread over the pixel's three values: the three vectors in row order.
__attribute__((target("avx2"))) inline void spread8(__m256 perPixel, __m256 out[3]) {
    out[0] = _mm256_permutevar8x32_ps(perPixel, _mm256_setr_epi32(0, 0, 0, 1, 1, 1, 2, 2));
    out[1] = _mm256_permutevar8x32_ps(perPixel, _mm256_setr_epi32(2, 3, 3, 3, 4, 4, 4, 5));
    out[2] = _mm256_permutevar8x32_ps(perPixel, _mm256_setr_epi32(5, 5, 6, 6, 6, 7, 7, 7));
}

// trunc of values already inside 0..65535 written as the 24 values of eight pixels.
__attribute__((target("avx2"))) inline void store8(const __m256i o[3], uint16_t* d) {
    const __m256i p01 = _mm256_permute4x64_epi64(_mm256_packus_epi32(o[0], o[1]), 0xD8);
    const __m128i p2 = _mm_packus_epi32(_mm256_castsi256_si128(o[2]), _mm256_extracti128_si256(o[2], 1));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), p01);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), p2);
}

// The gradation's fast rows, eight pixels at a time, each value by the same steps as the plain loops:
// gain from the table at the luminance's index, gain x value x 65535, below or at 0 (and -0) 0, NaN and
// from 65535 on 65535 (maxps keeps its second operand when one is NaN, minps likewise), truncated. A
// pixel's values are loaded before they are written, so source and destination may be one image.
__attribute__((target("avx2"))) void gradationFastRows(const TaskFuncParams& t, const GradationEffect& e) {
    const KernelJobRecord& j = job(t);
    const size_t w3 = static_cast<size_t>(j.width) * 3;
    const __m256 k65535 = _mm256_set1_ps(65535.0f), zero = _mm256_setzero_ps();
    for (int y = t.firstRow; y < t.endRow; ++y) {
        const uint16_t* s = j.src + static_cast<size_t>(y) * w3;
        uint16_t* d = j.dst + static_cast<size_t>(y) * w3;
        int x = 0;
        for (; x + 8 <= j.width; x += 8, s += 24, d += 24) {
            const Pixels8 p = load8(s);
            const __m256 gain = _mm256_i32gather_ps(e.T, lumIndex8(p, e.lr, e.lg, e.lb), 4);
            __m256 g3[3];
            spread8(gain, g3);
            __m256i o[3];
            for (int k = 0; k < 3; ++k) {
                const __m256 v = _mm256_mul_ps(_mm256_mul_ps(g3[k], p.v[k]), k65535);
                o[k] = _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(zero, v), k65535));
            }
            store8(o, d);
        }
        gradationTailPixels(e, s, d, j.width - x);
    }
}

} // namespace avx2

// The gradation's fast rows for AVX-512, sixteen pixels to a vector, in pieces of a row: every pixel's
// table index from its luminance, then the gains of the piece by one gather per sixteen pixels (the
// gathers of a piece do not wait on one another), then gain x value x 65535 clamped as the AVX2 form does
// it. Each value takes the same steps as in the plain loops.
// GCC 12's AVX-512 headers begin their conversions from a vector they leave undefined on purpose, which its
// flow analysis reports as uninitialised once inlined here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
namespace wide {

// Sixteen pixels: their 48 values (row order) in three vectors scaled to fractions, and the pixels' red,
// green and blue values side by side. An index of permutex2var from 16 on takes the second vector.
MP_ROW_WIDE inline void load16(const uint16_t* s, __m512 v[3], __m512& r, __m512& g, __m512& b) {
    const __m512 inv = _mm512_set1_ps(MP_INV65535);
    for (int k = 0; k < 3; ++k)
        v[k] = _mm512_mul_ps(
            _mm512_cvtepi32_ps(_mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 16 * k)))),
            inv);
    // Value 3 i + c of pixel i lies in vector (3 i + c) / 16, lane (3 i + c) % 16: the first permute takes
    // the lanes from the first two vectors, the second keeps those and adds the ones from the third.
    const __m512i r01 = _mm512_setr_epi32(0, 3, 6, 9, 12, 15, 18, 21, 24, 27, 30, 0, 0, 0, 0, 0);
    const __m512i r2 = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 17, 20, 23, 26, 29);
    const __m512i g01 = _mm512_setr_epi32(1, 4, 7, 10, 13, 16, 19, 22, 25, 28, 31, 0, 0, 0, 0, 0);
    const __m512i g2 = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 18, 21, 24, 27, 30);
    const __m512i b01 = _mm512_setr_epi32(2, 5, 8, 11, 14, 17, 20, 23, 26, 29, 0, 0, 0, 0, 0, 0);
    const __m512i b2 = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 16, 19, 22, 25, 28, 31);
    r = _mm512_permutex2var_ps(_mm512_permutex2var_ps(v[0], r01, v[1]), r2, v[2]);
    g = _mm512_permutex2var_ps(_mm512_permutex2var_ps(v[0], g01, v[1]), g2, v[2]);
    b = _mm512_permutex2var_ps(_mm512_permutex2var_ps(v[0], b01, v[1]), b2, v[2]);
}

// index16 of the luminance (lr r + lg g) + lb b of sixteen pixels.
MP_ROW_WIDE inline __m512i lumIndex16(__m512 r, __m512 g, __m512 b, float lr, float lg, float lb) {
    const __m512 L = _mm512_mul_ps(_mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(_mm512_set1_ps(lr), r),
                                                               _mm512_mul_ps(_mm512_set1_ps(lg), g)),
                                                 _mm512_mul_ps(_mm512_set1_ps(lb), b)),
                                   _mm512_set1_ps(65535.0f));
    const __mmask16 inside = _mm512_cmp_ps_mask(L, _mm512_set1_ps(-2.0e9f), _CMP_GT_OQ) &
                             _mm512_cmp_ps_mask(L, _mm512_set1_ps(2.0e9f), _CMP_LT_OQ);
    return _mm512_maskz_and_epi32(inside, _mm512_cvttps_epi32(L), _mm512_set1_epi32(0xFFFF));
}

// A value per pixel spread over the pixel's three values: the three vectors in row order.
MP_ROW_WIDE inline void spread16(__m512 perPixel, __m512 out[3]) {
    out[0] = _mm512_permutexvar_ps(_mm512_setr_epi32(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5), perPixel);
    out[1] = _mm512_permutexvar_ps(_mm512_setr_epi32(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10), perPixel);
    out[2] =
        _mm512_permutexvar_ps(_mm512_setr_epi32(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15), perPixel);
}

constexpr int kPiece = 128;

MP_ROW_WIDE void gradationFastRows(const TaskFuncParams& t, const GradationEffect& e) {
    const KernelJobRecord& j = job(t);
    const size_t w3 = static_cast<size_t>(j.width) * 3;
    const int vectorWidth = j.width / 16 * 16;
    const float* T = e.T;
    const float lr = e.lr, lg = e.lg, lb = e.lb;
    const __m512 k65535 = _mm512_set1_ps(65535.0f), zero = _mm512_setzero_ps(), inv = _mm512_set1_ps(MP_INV65535);
    alignas(64) int32_t index[kPiece];
    alignas(64) float gain[kPiece];
    for (int y = t.firstRow; y < t.endRow; ++y) {
        const uint16_t* srcRow = j.src + static_cast<size_t>(y) * w3;
        uint16_t* dstRow = j.dst + static_cast<size_t>(y) * w3;
        for (int x0 = 0; x0 < vectorWidth; x0 += kPiece) {
            const int n = vectorWidth - x0 < kPiece ? vectorWidth - x0 : kPiece;
            const uint16_t* s = srcRow + 3 * static_cast<size_t>(x0);
            uint16_t* d = dstRow + 3 * static_cast<size_t>(x0);
            for (int i = 0; i < n; i += 16) {
                __m512 v[3], r, g, b;
                load16(s + 3 * i, v, r, g, b);
                _mm512_store_si512(index + i, lumIndex16(r, g, b, lr, lg, lb));
            }
            for (int i = 0; i < n; i += 16)
                _mm512_store_ps(gain + i, _mm512_i32gather_ps(_mm512_load_si512(index + i), T, 4));
            for (int i = 0; i < n; i += 16) {
                __m512 g3[3];
                spread16(_mm512_load_ps(gain + i), g3);
                for (int k = 0; k < 3; ++k) {
                    const uint16_t* sk = s + 3 * i + 16 * k;
                    const __m512 x = _mm512_mul_ps(
                        _mm512_cvtepi32_ps(_mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(sk)))),
                        inv);
                    // Below or at 0 (and -0) 0, NaN and from 65535 on 65535, truncated; the value fits 16 bits.
                    const __m512 v = _mm512_mul_ps(_mm512_mul_ps(g3[k], x), k65535);
                    const __m512i o = _mm512_cvttps_epi32(_mm512_min_ps(_mm512_max_ps(zero, v), k65535));
                    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 3 * i + 16 * k), _mm512_cvtepi32_epi16(o));
                }
            }
        }
        gradationTailPixels(e, srcRow + 3 * static_cast<size_t>(vectorWidth), dstRow + 3 * static_cast<size_t>(vectorWidth),
                            j.width - vectorWidth);
    }
}

} // namespace wide
#pragma GCC diagnostic pop

bool haveAvx2() {
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}
#endif

template <bool Full>
MP_ROW_INLINE void gradationRows(const TaskFuncParams& t) {
    const GradationEffect e = gradationEffect(t);
    if (!Full) {
        gradationFastRows(t, e);
        return;
    }
    pixelRows<Full>(t, 1, 2, [&](int, int, const MP_RGB& c) { return e(c); });
}

struct BasicToolsEffect {
    const float* A;
    const float* B;
    float lr, lg, lb;
    float b, c;
    MP_RGB operator()(const MP_RGB& px) const {
        const float m = B[index16((lr * px.r + lg * px.g) + lb * px.b)];
        const float u = 1.0f - m;
        auto one = [&](float x) {
            const float y = MP_Clamp01(m * ((x + m * b - 0.5f) * c + 0.5f) + u * x);
            return m * A[MP_TableIndex(y * 65535.0f)] + u * x;
        };
        return MP_RGB{one(px.r), one(px.g), one(px.b)};
    }
};
BasicToolsEffect basicToolsEffect(const TaskFuncParams& t) {
    const Params* p = paramsOf(t);
    return {MP_WorkTableA, MP_WorkTableB, p->lumr, p->lumg, p->lumb, fv(t)[kV0], fv(t)[kV1]};
}

// The fast rows of BasicTools, a piece of a row at a time, in loops that run as vectors: every pixel's mask
// value m from its luminance, spread over its three values; each value's contrast result y and its table
// index; the table's values; then the mix written. A clamp of v * 65535 to 0..65535 (NaN 0) gives the same
// as clamping v to 0..1 and scaling, for the table index as for the write. Under a mask curve of one value
// (table B the same everywhere) every pixel's m is B[0], and the luminance and its table read are left out.
MP_ROW_INLINE void basicToolsFastRows(const TaskFuncParams& t, const BasicToolsEffect& e) {
    const KernelJobRecord& j = job(t);
    const size_t w3 = static_cast<size_t>(j.width) * 3;
    const bool flatMask = j.ival[kFlatMask] != 0;
    int index[3 * kGradationPiece];
    float mask[3 * kGradationPiece];
    float table[3 * kGradationPiece];
    if (flatMask)
        for (float& m : mask)
            m = e.B[0];
    for (int y = t.firstRow; y < t.endRow; ++y) {
        for (int x0 = 0; x0 < j.width; x0 += kGradationPiece) {
            const int n = j.width - x0 < kGradationPiece ? j.width - x0 : kGradationPiece;
            const uint16_t* s = j.src + static_cast<size_t>(y) * w3 + 3 * static_cast<size_t>(x0);
            uint16_t* d = j.dst + static_cast<size_t>(y) * w3 + 3 * static_cast<size_t>(x0);
            if (!flatMask) {
                for (int i = 0; i < n; ++i) {
                    const float r = s[3 * i] * MP_INV65535, g = s[3 * i + 1] * MP_INV65535, b = s[3 * i + 2] * MP_INV65535;
                    index[i] = index16((e.lr * r + e.lg * g) + e.lb * b);
                }
                for (int i = 0; i < n; ++i) {
                    const float m = e.B[index[i]];
                    mask[3 * i] = m;
                    mask[3 * i + 1] = m;
                    mask[3 * i + 2] = m;
                }
            }
            for (int k = 0; k < 3 * n; ++k) {
                const float m = mask[k];
                const float u = 1.0f - m;
                const float x = s[k] * MP_INV65535;
                const float v = (m * ((x + m * e.b - 0.5f) * e.c + 0.5f) + u * x) * 65535.0f;
                const float lo = v > 0.0f ? v : 0.0f;
                index[k] = static_cast<int32_t>(lo < 65535.0f ? lo : 65535.0f);
            }
            for (int k = 0; k < 3 * n; ++k)
                table[k] = e.A[index[k]];
#pragma GCC ivdep
            for (int k = 0; k < 3 * n; ++k) {
                const float m = mask[k];
                const float u = 1.0f - m;
                const float x = s[k] * MP_INV65535;
                const float v = (m * table[k] + u * x) * 65535.0f;
                const float lo = v > 0.0f ? v : 0.0f;
                d[k] = static_cast<uint16_t>(static_cast<int32_t>(lo < 65535.0f ? lo : 65535.0f));
            }
        }
    }
}

#if OK_CURVES_AVX2
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
namespace wide {

// Sixteen consecutive values as fractions.
MP_ROW_WIDE inline __m512 values16(const uint16_t* s, __m512 inv) {
    return _mm512_mul_ps(_mm512_cvtepi32_ps(_mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s)))),
                         inv);
}

// v clamped to 0..65535 (NaN 0) and truncated.
MP_ROW_WIDE inline __m512i clampTruncNaNZero(__m512 v) {
    return _mm512_cvttps_epi32(_mm512_min_ps(_mm512_max_ps(v, _mm512_setzero_ps()), _mm512_set1_ps(65535.0f)));
}

// BasicTools' fast rows for AVX-512 in pieces of 64 pixels, each step over the piece before the next, so the
// table gathers of a piece (the mask's, then the power table's) do not wait on one another: the pixels' mask
// values spread over their values, each value's power-table index, the table's values, the mix written.
// Each value takes the same steps as in the plain loops.
constexpr int kBasicToolsPiece = 64;

MP_ROW_WIDE void basicToolsFastRows(const TaskFuncParams& t, const BasicToolsEffect& e) {
    const KernelJobRecord& j = job(t);
    const size_t w3 = static_cast<size_t>(j.width) * 3;
    const int vectorWidth = j.width / 16 * 16;
    const bool flatMask = j.ival[kFlatMask] != 0;
    const __m512 vb = _mm512_set1_ps(e.b), vc = _mm512_set1_ps(e.c), half = _mm512_set1_ps(0.5f),
                 one = _mm512_set1_ps(1.0f), k65535 = _mm512_set1_ps(65535.0f), inv = _mm512_set1_ps(MP_INV65535);
    alignas(64) float mask[3 * kBasicToolsPiece];
    alignas(64) int32_t index[3 * kBasicToolsPiece];
    alignas(64) float table[3 * kBasicToolsPiece];
    if (flatMask)
        for (float& m : mask)
            m = e.B[0];
    for (int y = t.firstRow; y < t.endRow; ++y) {
        const uint16_t* srcRow = j.src + static_cast<size_t>(y) * w3;
        uint16_t* dstRow = j.dst + static_cast<size_t>(y) * w3;
        for (int x0 = 0; x0 < vectorWidth; x0 += kBasicToolsPiece) {
            const int n = vectorWidth - x0 < kBasicToolsPiece ? vectorWidth - x0 : kBasicToolsPiece;
            const uint16_t* s = srcRow + 3 * static_cast<size_t>(x0);
            uint16_t* d = dstRow + 3 * static_cast<size_t>(x0);
            if (!flatMask) {
                for (int i = 0; i < n; i += 16) {
                    __m512 v[3], r, g, b;
                    load16(s + 3 * i, v, r, g, b);
                    _mm512_store_si512(index + i, lumIndex16(r, g, b, e.lr, e.lg, e.lb));
                }
                for (int i = 0; i < n; i += 16) {
                    __m512 m3[3];
                    spread16(_mm512_i32gather_ps(_mm512_load_si512(index + i), e.B, 4), m3);
                    for (int k = 0; k < 3; ++k)
                        _mm512_store_ps(mask + 3 * i + 16 * k, m3[k]);
                }
            }
            for (int k = 0; k < 3 * n; k += 16) {
                const __m512 m = _mm512_load_ps(mask + k), u = _mm512_sub_ps(one, m), x = values16(s + k, inv);
                // m ((x + m b - 0.5) c + 0.5) + u x
                const __m512 c = _mm512_mul_ps(
                    m, _mm512_add_ps(_mm512_mul_ps(_mm512_sub_ps(_mm512_add_ps(x, _mm512_mul_ps(m, vb)), half), vc), half));
                _mm512_store_si512(index + k, clampTruncNaNZero(_mm512_mul_ps(_mm512_add_ps(c, _mm512_mul_ps(u, x)), k65535)));
            }
            for (int k = 0; k < 3 * n; k += 16)
                _mm512_store_ps(table + k, _mm512_i32gather_ps(_mm512_load_si512(index + k), e.A, 4));
            for (int k = 0; k < 3 * n; k += 16) {
                const __m512 m = _mm512_load_ps(mask + k), u = _mm512_sub_ps(one, m), x = values16(s + k, inv);
                const __m512 v =
                    _mm512_mul_ps(_mm512_add_ps(_mm512_mul_ps(m, _mm512_load_ps(table + k)), _mm512_mul_ps(u, x)), k65535);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + k), _mm512_cvtepi32_epi16(clampTruncNaNZero(v)));
            }
        }
        const uint16_t* s = srcRow + 3 * static_cast<size_t>(vectorWidth);
        uint16_t* d = dstRow + 3 * static_cast<size_t>(vectorWidth);
        for (int x = vectorWidth; x < j.width; ++x, s += 3, d += 3) {
            const float r = s[0] * MP_INV65535, g = s[1] * MP_INV65535, b = s[2] * MP_INV65535;
            const float m = flatMask ? e.B[0] : e.B[index16((e.lr * r + e.lg * g) + e.lb * b)];
            const float u = 1.0f - m;
            for (int k = 0; k < 3; ++k) {
                const float xv = s[k] * MP_INV65535;
                const float v = (m * ((xv + m * e.b - 0.5f) * e.c + 0.5f) + u * xv) * 65535.0f;
                const float lo = v > 0.0f ? v : 0.0f;
                const float mixed = (m * e.A[static_cast<int32_t>(lo < 65535.0f ? lo : 65535.0f)] + u * xv) * 65535.0f;
                const float out = mixed > 0.0f ? mixed : 0.0f;
                d[k] = static_cast<uint16_t>(static_cast<int32_t>(out < 65535.0f ? out : 65535.0f));
            }
        }
    }
}

} // namespace wide
#pragma GCC diagnostic pop
#endif

template <bool Full>
MP_ROW_INLINE void basicToolsRows(const TaskFuncParams& t) {
    const BasicToolsEffect e = basicToolsEffect(t);
    if (!Full) {
        basicToolsFastRows(t, e);
        return;
    }
    pixelRows<Full>(t, 4, 5, [&](int, int, const MP_RGB& px) { return e(px); });
}

template <bool Full>
void posterizeRows(const TaskFuncParams& t) {
    const Params* p = paramsOf(t);
    const int32_t wr = intWeight(p->lumr, 16384.0f), wg = intWeight(p->lumg, 16384.0f), wb = intWeight(p->lumb, 16384.0f);
    const float* A = MP_WorkTableA;
    if (Full) {
        const KernelJobRecord& j = job(t);
        pixelRows<true>(t, 1, 2, [&](int x, int y, const MP_RGB& c) {
            const uint16_t* s = j.src + (static_cast<size_t>(y) * j.width + x) * 3;
            const float g = A[intLum(wr, wg, wb, s[0], s[1], s[2])];
            const float r = c.r * g, gg = c.g * g, b = c.b * g;
            return MP_RGB{r < 1.0f ? r : 1.0f, gg < 1.0f ? gg : 1.0f, b < 1.0f ? b : 1.0f};
        });
        return;
    }
    const KernelJobRecord& j = job(t);
    const size_t w3 = static_cast<size_t>(j.width) * 3;
    for (int y = t.firstRow; y < t.endRow; ++y) {
        const uint16_t* s = j.src + y * w3;
        uint16_t* d = j.dst + y * w3;
        for (size_t i = 0; i < w3; i += 3) {
            const float g = A[intLum(wr, wg, wb, s[i], s[i + 1], s[i + 2])];
            const float r = s[i] * g, gg = s[i + 1] * g, b = s[i + 2] * g;
            d[i] = write16(r);
            d[i + 1] = write16(gg);
            d[i + 2] = write16(b);
        }
    }
}

template <bool Full>
void lightShadowRows(const TaskFuncParams& t) {
    const Params* p = paramsOf(t);
    const float Lc = fv(t)[kV0], Sc = fv(t)[kV1];
    const float* A = MP_WorkTableA;
    const float* B = MP_WorkTableB;
    pixelRows<Full>(t, 4, 5, [&](int, int, const MP_RGB& px) {
        float c[3] = {px.r, px.g, px.b};
        const float l = lum(p, px);
        if (l > Lc) {
            const float k = Lc / l;
            for (float& v : c)
                v *= k;
        }
        if (l < Sc)
            c[0] = c[1] = c[2] = 0.0f;
        const float wL = (l - 0.5f) * 2.0f;
        if (wL > 0.0f)
            for (float& v : c)
                v = (1.0f - wL) * v + wL * A[index16(v)];
        const float wS = (0.5f - l) * 2.0f;
        if (wS > 0.0f)
            for (float& v : c)
                v = (1.0f - wS) * v + wS * B[index16(v)];
        return MP_RGB{MP_Clamp01(c[0]), MP_Clamp01(c[1]), MP_Clamp01(c[2])};
    });
}

template <bool Full>
void colorLightShadowRows(const TaskFuncParams& t) {
    const KernelJobRecord& j = job(t);
    const Params* p = j.params;
    const int32_t wr = intWeight(p->lumr, 16384.0f), wg = intWeight(p->lumg, 16384.0f), wb = intWeight(p->lumb, 16384.0f);
    pixelRows<Full>(t, 2, 3, [&](int x, int y, const MP_RGB& c) {
        const uint16_t* s = j.src + (static_cast<size_t>(y) * j.width + x) * 3;
        const int Y = intLum(wr, wg, wb, s[0], s[1], s[2]);
        const bool light = Y >= 32767;
        const float w = light ? (Y * MP_INV65535 - 0.5f) * 2.0f : (0.5f - Y * MP_INV65535) * 2.0f;
        const float* T = light ? MP_WorkTableA : MP_WorkTableB;
        const float sum = T[s[0]] + T[s[1]] + T[s[2]];
        const float k = sum > 0.0f ? w * (c.r + c.g + c.b) / sum : w;
        const float u = 1.0f - w;
        return MP_RGB{MP_Clamp01(u * c.r + k * T[s[0]]), MP_Clamp01(u * c.g + k * T[s[1]]),
                      MP_Clamp01(u * c.b + k * T[s[2]])};
    });
}

template <bool Full>
void whitebalanceRows(const TaskFuncParams& t) {
    const float* col = paramsOf(t)->p[0];
    const float wr = finite(col[2]), wg = finite(col[3]), wb = finite(col[4]);
    const float m = Full ? (wr + wg + wb) / 3.0f + 1.0f : (wr + wg + wb) * 0.33333f + 1.0f;
    const float gR = (m - wr) * (m - wr), gG = (m - wg) * (m - wg), gB = (m - wb) * (m - wb);
    pixelRows<Full>(t, 1, 2, [&](int, int, const MP_RGB& c) {
        return MP_RGB{MP_Clamp01(c.r * gR), MP_Clamp01(c.g * gG), MP_Clamp01(c.b * gB)};
    });
}

template <bool Full>
void bleachRows(const TaskFuncParams& t) {
    const Params* p = paramsOf(t);
    const float grey = fv(t)[kV0];
    const float* A = MP_WorkTableA;
    const float* B = MP_WorkTableB;
    if (Full) {
        pixelRows<true>(t, 3, 4, [&](int, int, const MP_RGB& c) {
            const int i = index16(lum(p, c));
            const float g = A[i];
            const float cr = std::fmin(g * c.r, 1.0f), cg = std::fmin(g * c.g, 1.0f), cb = std::fmin(g * c.b, 1.0f);
            const float L2 = (p->lumr * cr + p->lumg * cg) + p->lumb * cb;
            const float m = B[i];
            auto mix = [&](float x, float cx) { return (1.0f - m) * x + m * (cx * grey + L2 * (1.0f - grey)); };
            return MP_RGB{mix(c.r, cr), mix(c.g, cg), mix(c.b, cb)};
        });
        return;
    }
    const KernelJobRecord& j = job(t);
    const size_t w3 = static_cast<size_t>(j.width) * 3;
    for (int y = t.firstRow; y < t.endRow; ++y) {
        const uint16_t* s = j.src + y * w3;
        uint16_t* d = j.dst + y * w3;
        for (size_t k = 0; k < w3; k += 3) {
            const float R = s[k], G = s[k + 1], Bv = s[k + 2];
            const float l16 = (p->lumr * R + p->lumg * G) + p->lumb * Bv;
            const int i = (l16 > -2.0e9f && l16 < 2.0e9f) ? (static_cast<int>(l16) & 0xFFFF) : 0;
            const float g = A[i];
            const float cr = std::fmin(g * R, 65535.0f), cg = std::fmin(g * G, 65535.0f), cb = std::fmin(g * Bv, 65535.0f);
            const float L2 = (p->lumr * cr + p->lumg * cg) + p->lumb * cb;
            const float m = B[i];
            auto mix = [&](float x, float cx) { return write16((1.0f - m) * x + m * (cx * grey + L2 * (1.0f - grey))); };
            d[k] = mix(R, cr);
            d[k + 1] = mix(G, cg);
            d[k + 2] = mix(Bv, cb);
        }
    }
}

template <bool Full, bool Inverse>
void sinCityRows(const TaskFuncParams& t) {
    const Params* p = paramsOf(t);
    float key[3] = {finite(p->p[1][2]) + 0.001f, finite(p->p[1][3]) + 0.001f, finite(p->p[1][4]) + 0.001f};
    MP_Normalize3(key);
    const float* A = MP_WorkTableA;
    const float* P = MP_WorkTableB;
    pixelRows<Full>(t, 2, 3, [&](int, int, const MP_RGB& c) {
        float n[3] = {c.r + 0.001f, c.g + 0.001f, c.b + 0.001f};
        MP_Normalize3(n);
        const float d = (std::fabs(key[0] - n[0]) + std::fabs(key[1] - n[1]) + std::fabs(key[2] - n[2])) * 0.333333f;
        const int ir = index16(c.r), ig = index16(c.g), ib = index16(c.b);
        const float sum = P[ir] + P[ig] + P[ib];
        const float E = sum > 0.0f ? (c.r + c.g + c.b) / sum : 1.0f;
        const float br = std::fmin(P[ir] * E, 1.0f), bg = std::fmin(P[ig] * E, 1.0f), bb = std::fmin(P[ib] * E, 1.0f);
        const float gv = A[index16(lum(p, c))];
        float s;
        if (Inverse) {
            float dd = d * 1.2f - 0.2f;
            dd = dd > 0.0f ? dd : 0.0f;
            const float e = 1.0f - dd;
            s = 1.0f - (e * e) * (e * e); // colour weight 1 - M
        } else {
            const float e = 1.0f - d;
            const float e2 = e * e, e4 = e2 * e2;
            s = e4 * e4;
        }
        const float u = 1.0f - s;
        return MP_RGB{s * br + u * gv, s * bg + u * gv, s * bb + u * gv};
    });
}

// BasicTools' fast rows where the processor lacks AVX-512: the plain loops, baseline and AVX2.
MP_ROW_CLONES void basicToolsFastCloned(TaskFuncParams t) { basicToolsRows<false>(t); }

const CurveOp kGradation = {1, 2, 8, MP_calcGradationLagrangeTable, nullptr, MP_calcGradationLagrangeRowsFull,
                            MP_calcGradationLagrangeRowsFast};
const CurveOp kBasicTools = {4, 5, 8, MP_calcBasicToolsTable, MP_calcSplineTableSlot3B, MP_calcBasicToolsRowsFull,
                             MP_calcBasicToolsRowsFast, true};
const CurveOp kPosterize = {1, 2, 4, MP_calcPosterizeTable, nullptr, MP_calcPosterizeRowsFull, MP_calcPosterizeRowsFast};
const CurveOp kLightShadow = {4, 5, 8, MP_calcLightShadowTables, nullptr, MP_calcLightShadowRowsFull,
                              MP_calcLightShadowRowsFast};
const CurveOp kColorLightShadow = {2, 3, 8, MP_calcColorLightShadowTables, nullptr, MP_calcColorLightShadowRowsFull,
                                   MP_calcColorLightShadowRowsFast};
const CurveOp kWhitebalance = {1, 2, 8, nullptr, nullptr, MP_calcWhitebalanceRowsFull, MP_calcWhitebalanceRowsFast};
const CurveOp kBleachBypass = {3, 4, 4, MP_calcBleachBypassTables, nullptr, MP_calcBleachBypassRowsFull,
                               MP_calcBleachBypassRowsFast};
const CurveOp kSinCity = {2, 3, 8, MP_calcSinCityTables, nullptr, MP_calcSinCityRowsFull, MP_calcSinCityRowsFast};
const CurveOp kInvSinCity = {2, 3, 8, MP_calcSinCityTables, nullptr, MP_calcInvSinCityRowsFull,
                             MP_calcInvSinCityRowsFast};

// The exponent of the colouring of lights and shadows for slider s.
float colourExponent(float s) {
    float e = s * 0.99f + 0.01f;
    e = e < 0.5f ? e * 0.25f : e - 0.375f;
    return e * 10.0f;
}

} // namespace

// --- table tasks ------------------------------------------------------------------------------------------

void MP_calcGradationLagrangeTable(TaskFuncParams t) {
    auto* T = static_cast<float*>(job(t).aux[kGainTable]);
    splineInto(T, t.firstRow, t.endRow, t.params->p[0]);
    for (int i = t.firstRow; i < t.endRow; ++i)
        T[i] = i > 0 ? T[i] / (static_cast<float>(i) * MP_INV65535) : 0.0f;
}

void MP_calcBasicToolsTable(TaskFuncParams t) {
    const float e = fv(t)[kV2];
    for (int i = t.firstRow; i < t.endRow; ++i)
        MP_WorkTableA[i] = std::pow(static_cast<float>(i) * MP_INV65535, e);
}

void MP_calcPosterizeTable(TaskFuncParams t) {
    const float q = fv(t)[MP_POSTERIZE_STEP_FVAL];
    for (int i = t.firstRow; i < t.endRow; ++i) {
        const float v = static_cast<float>(i) * MP_INV65535;
        MP_WorkTableA[i] = i > 0 ? (v - std::fmod(v, q)) / v * 0.99f + 0.005f : 0.0f;
    }
}

void MP_calcLightShadowTables(TaskFuncParams t) {
    const float pL = fv(t)[kV2], pS = fv(t)[kV3];
    for (int i = t.firstRow; i < t.endRow; ++i) {
        const float v = static_cast<float>(i) * MP_INV65535;
        MP_WorkTableA[i] = std::pow(v, pL);
        MP_WorkTableB[i] = std::pow(v + 0.001f, pS);
    }
}

void MP_calcColorLightShadowTables(TaskFuncParams t) {
    const float eL = fv(t)[kV0], eS = fv(t)[kV1];
    const float l2 = std::log(2.0f);
    const float nL = std::pow(l2, eL), nS = std::pow(l2, eS);
    for (int i = t.firstRow; i < t.endRow; ++i) {
        const float l = std::log(1.0f + static_cast<float>(i) * MP_INV65535);
        MP_WorkTableA[i] = std::pow(l, eL) / nL;
        MP_WorkTableB[i] = std::pow(l, eS) / nS;
    }
}

void MP_calcBleachBypassTables(TaskFuncParams t) {
    const float y2 = fv(t)[kV1], y3 = fv(t)[kV2];
    MP_cubicSplineTable(t.firstRow, t.endRow, MP_WorkTableA, 0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 0.0f, y2, y3,
                        1.0f - y3, 1.0f - y2, 1.0f);
    for (int i = t.firstRow; i < t.endRow; ++i)
        MP_WorkTableA[i] = MP_WorkTableA[i] / (i > 0 ? static_cast<float>(i) * MP_INV65535 : MP_INV65535);
    splineInto(MP_WorkTableB, t.firstRow, t.endRow, t.params->p[2]);
}

void MP_calcSinCityTables(TaskFuncParams t) {
    splineInto(MP_WorkTableA, t.firstRow, t.endRow, t.params->p[0]);
    const float a = fv(t)[kV0];
    for (int i = t.firstRow; i < t.endRow; ++i) {
        const float l = std::log(1.0f + static_cast<float>(i) * MP_INV65535);
        MP_WorkTableB[i] = l * l * l * a;
    }
}

// --- row tasks --------------------------------------------------------------------------------------------

void MP_calcGradationLagrangeRowsFull(TaskFuncParams t) { gradationRows<true>(t); }
void MP_calcGradationLagrangeRowsFast(TaskFuncParams t) {
#if OK_CURVES_AVX2
    if (MP_RowWide()) {
        wide::gradationFastRows(t, gradationEffect(t));
        return;
    }
    if (haveAvx2()) {
        avx2::gradationFastRows(t, gradationEffect(t));
        return;
    }
#endif
    gradationRows<false>(t);
}
void MP_calcBasicToolsRowsFull(TaskFuncParams t) { basicToolsRows<true>(t); }
void MP_calcBasicToolsRowsFast(TaskFuncParams t) {
#if OK_CURVES_AVX2
    if (MP_RowWide()) {
        wide::basicToolsFastRows(t, basicToolsEffect(t));
        return;
    }
#endif
    basicToolsFastCloned(t);
}
void MP_calcPosterizeRowsFull(TaskFuncParams t) { posterizeRows<true>(t); }
void MP_calcPosterizeRowsFast(TaskFuncParams t) { posterizeRows<false>(t); }
void MP_calcLightShadowRowsFull(TaskFuncParams t) { lightShadowRows<true>(t); }
void MP_calcLightShadowRowsFast(TaskFuncParams t) { lightShadowRows<false>(t); }
void MP_calcColorLightShadowRowsFull(TaskFuncParams t) { colorLightShadowRows<true>(t); }
void MP_calcColorLightShadowRowsFast(TaskFuncParams t) { colorLightShadowRows<false>(t); }
void MP_calcWhitebalanceRowsFull(TaskFuncParams t) { whitebalanceRows<true>(t); }
void MP_calcWhitebalanceRowsFast(TaskFuncParams t) { whitebalanceRows<false>(t); }
void MP_calcBleachBypassRowsFull(TaskFuncParams t) { bleachRows<true>(t); }
void MP_calcBleachBypassRowsFast(TaskFuncParams t) { bleachRows<false>(t); }
void MP_calcSinCityRowsFull(TaskFuncParams t) { sinCityRows<true, false>(t); }
void MP_calcSinCityRowsFast(TaskFuncParams t) { sinCityRows<false, false>(t); }
void MP_calcInvSinCityRowsFull(TaskFuncParams t) { sinCityRows<true, true>(t); }
void MP_calcInvSinCityRowsFast(TaskFuncParams t) { sinCityRows<false, true>(t); }

// --- dispatchers ------------------------------------------------------------------------------------------

int MP_calcPixelGradationLagrange(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    return runCurve(kGradation, width, height, src, dst, params, 65536 * sizeof(float), [](float*) {});
}

int MP_calcPixelBasicTools(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    return runCurve(kBasicTools, width, height, src, dst, params, 0, [params](float* f) {
        f[kV0] = (slider(params, 0) - 0.5f) * 2.0f;
        f[kV1] = slider(params, 1) * 2.0f;
        const float e = (1.0f - slider(params, 2)) * 1.99f + 0.005f;
        f[kV2] = e >= 1.0f ? e * e : e;
    });
}

int MP_calcPixelPosterize(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    return runCurve(kPosterize, width, height, src, dst, params, 0, [params](float* f) {
        f[MP_POSTERIZE_STEP_FVAL] = (0.30f - 0.30f * slider(params, 0)) * 0.99f + 0.005f;
    });
}

int MP_calcPixelLightShadow(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    return runCurve(kLightShadow, width, height, src, dst, params, 0, [params](float* f) {
        f[kV0] = slider(params, 0) * 0.5f + 0.5f;
        f[kV1] = slider(params, 1) * 0.5f;
        f[kV2] = (1.0f - slider(params, 2)) * 1.99f + 0.01f;
        f[kV3] = (1.0f - slider(params, 3)) * 1.99f + 0.01f;
    });
}

int MP_calcPixelColorLightShadow(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    return runCurve(kColorLightShadow, width, height, src, dst, params, 0, [params](float* f) {
        f[kV0] = colourExponent(slider(params, 0));
        f[kV1] = colourExponent(slider(params, 1));
    });
}

int MP_calcPixelWhitebalance(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    return runCurve(kWhitebalance, width, height, src, dst, params, 0, [](float*) {});
}

int MP_calcPixelBleachBypass(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    return runCurve(kBleachBypass, width, height, src, dst, params, 0, [params](float* f) {
        const float s0 = unitSlider(params, 0);
        f[kV0] = 1.0f - unitSlider(params, 1);
        f[kV1] = std::pow(0.2f, s0 + 1.0f);
        f[kV2] = std::pow(0.4f, s0 + 1.0f);
    });
}

namespace {
void sinCitySetup(float* f) {
    const double l = std::log(2.0);
    f[kV0] = static_cast<float>(1.0 / (l * l * l));
    f[kV1] = 3.0f;
}
} // namespace

int MP_calcPixelSinCity(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    return runCurve(kSinCity, width, height, src, dst, params, 0, sinCitySetup);
}

int MP_calcPixelInvSinCity(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    return runCurve(kInvSinCity, width, height, src, dst, params, 0, sinCitySetup);
}
