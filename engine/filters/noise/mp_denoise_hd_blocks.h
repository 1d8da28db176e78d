// The non-local-means kernels' shared part: the patch, the per-pixel road for pixels near the edges, and the
// blocks of the R, G, B pair in their narrow (8 pixels) and wide (16 pixels, AVX-512) forms. The forms compile
// in files of their own, side by side: the R, G, B pair's baseline form in mp_denoise_hd.cpp, its AVX2 form in
// mp_denoise_hd_avx2.cpp, its wide form in mp_denoise_hd_wide.cpp, the luminance pair in
// mp_denoise_hd_lum.cpp; all include this file, so every form runs the same code.
#pragma once

#include "mp_hd_weights.h"
#include "mp_noise.h"
#include "mp_noise_frame.h"

#include "../../mp_layer.h"
#include "../../mp_row_dispatch.h"
#include "../../mp_settings.h"
#include "../../mp_support.h"
#include "../tone/mp_lumplane.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

// The R, G, B pair's blocks are functions of their own, one per patch size and kind of block, compiled for the
// instruction set of the file that includes this one: MP_HD_FORM, defined there before the include (nothing for
// the baseline form). Inlined into one function, a form's blocks made a function of more than a megabyte of code
// that took the compiler minutes (with the sanitizers, over three); a call does the work of a whole block.
// (Their rows' table indexes as functions of their own too compiled faster still, but slowed the kernel.)
#ifndef MP_HD_FORM
#define MP_HD_FORM
#endif
#define MP_HD_BLOCK MP_HD_FORM __attribute__((noinline))

// While set, every pixel takes the general road (a test hook).
extern std::atomic<bool> MP_HDForceGeneral;

// The AVX2 form of the R, G, B pair compiles in a file of its own and is taken where the processor has AVX2, as
// the loader chooses for MP_ROW_CLONES; where there are no clones (mp_row_dispatch.h) the baseline form serves.
#if MP_ROW_FORMS
#define MP_ROW_AVX2 __attribute__((target("avx2")))
inline bool MP_RowAvx2() { return __builtin_cpu_supports("avx2"); }
#else
#define MP_ROW_AVX2
inline bool MP_RowAvx2() { return false; }
#endif

// The R, G, B pair's rows in the AVX2 form (MP_RowAvx2()) and in the wide form, on a processor with AVX-512
// (MP_RowWide()).
MP_ROW_AVX2 void MP_HDChromaRowsAvx2(TaskFuncParams t, int effect, bool full);
MP_ROW_WIDE void MP_HDChromaRowsWide(TaskFuncParams t, int effect, bool full);

namespace {
constexpr int kH = 0;       // fval: distance width h
constexpr int kCopy = 0;    // aux: float copy
constexpr int kPatchK = 0;  // ival: patch radius K
constexpr int kSearchL = 1; // ival: search radius L
constexpr int kZeroFrom = 2; // ival: the first entry of work table A from which every entry is 0
constexpr int kMaxPatch = 64;
constexpr int kMaxSearch = 20; // the largest search radius L

enum Effect { kMean = 0, kSharpen = 1, kLumSharpen = 2 };

// One patch: offsets into the copy (in pixels) and their weights.
struct Patch {
    int n = 0;
    long off[kMaxPatch];
    float wt[kMaxPatch];
    float sum = 0.0f;
};

// The diamond |kx| + |ky| <= K clipped to ka..kb, kc..kd; the luminance pair keeps |kx|, |ky| <= 2 too.
void buildPatch(Patch& p, int K, bool lum, int ka, int kb, int kc, int kd, int width, float norm) {
    p.n = 0;
    p.sum = 0.0f;
    for (int ky = kc; ky <= kd; ++ky)
        for (int kx = ka; kx <= kb; ++kx) {
            if (std::abs(kx) + std::abs(ky) > K || (lum && (std::abs(kx) > 2 || std::abs(ky) > 2)))
                continue;
            const float g = MP_HDPatchWeight(kx, ky);
            p.off[p.n] = static_cast<long>(ky) * width + kx;
            p.wt[p.n] = g;
            p.sum += g;
            ++p.n;
        }
    if (norm > 0.0f)
        for (int i = 0; i < p.n; ++i)
            p.wt[i] = p.wt[i] * (norm / p.sum);
}

struct HDContext {
    int w, h, K, L;
    const float* copy;  // R, G, B of every pixel
    const float* plane; // the luminance plane (luminance pair)
    int stride;         // floats per pixel of the copy: 3
    float zeroFrom;     // every entry of work table A from this one on is 0
    bool lum;
    int effect;
    bool full;
    MP_FinishState fin;
    const uint16_t* src;
    uint16_t* dst;
    float lr, lg, lb;
    Patch interior; // the whole patch, weights pre-scaled by 65535 / sum
};

void writePixel(const HDContext& c, int x, int y, const float P[3], const float M[3]) {
    const float Y = c.lg * P[1] + c.lr * P[0] + c.lb * P[2];
    const float v = MP_WorkTableB[MP_ModIndex(Y * 65535.0f)];
    MP_RGB e;
    float E[3];
    for (int k = 0; k < 3; ++k) {
        float t = M[k];
        if (c.effect != kMean) {
            t = (P[k] + P[k]) - M[k];
            if (c.effect == kLumSharpen)
                t = t + (t - P[k]) * 0.2f;
        }
        E[k] = v * t + (1.0f - v) * P[k];
    }
    e = {E[0], E[1], E[2]};
    uint16_t* d = c.dst + (static_cast<size_t>(y) * c.w + x) * 3;
    if (!c.full) {
        d[0] = MP_Store01(e.r);
        d[1] = MP_Store01(e.g);
        d[2] = MP_Store01(e.b);
        return;
    }
    const MP_RGB b = {P[0], P[1], P[2]};
    const float m = MP_FinishWeight(c.fin, x, y);
    if (m <= 0.0f) {
        MP_FinishSourcePixel(c.src + (static_cast<size_t>(y) * c.w + x) * 3, d);
        return;
    }
    if (c.fin.method > 0)
        e = MP_calcLayerMethod(b, e, c.fin.method);
    const float o = c.fin.opacity;
    if (o < 1.0f)
        e = {(1.0f - o) * b.r + o * e.r, (1.0f - o) * b.g + o * e.g, (1.0f - o) * b.b + o * e.b};
    e = {MP_Clamp01(e.r), MP_Clamp01(e.g), MP_Clamp01(e.b)};
    if (m < 1.0f)
        e = {(1.0f - m) * b.r + m * e.r, (1.0f - m) * b.g + m * e.g, (1.0f - m) * b.b + m * e.b};
    d[0] = MP_Store01(e.r);
    d[1] = MP_Store01(e.g);
    d[2] = MP_Store01(e.b);
}

MP_ROW_INLINE void pixel(const HDContext& c, Patch& local, int x, int y) {
    const int K = c.K, L = c.L, w = c.w, h = c.h;
    const int ka = std::max(-K, -x), kb = std::min(K, w - 1 - x);
    const int kc = std::max(-K, -y), kd = std::min(K, h - 1 - y);
    const bool interior = !MP_HDForceGeneral.load(std::memory_order_relaxed) && x >= K + L && y >= K + L &&
                          x < w - K - L && y < h - K - L;
    const Patch* patch = &c.interior;
    float scale = 1.0f;
    if (!interior) {
        buildPatch(local, K, c.lum, ka, kb, kc, kd, w, 0.0f);
        patch = &local;
        scale = 65535.0f / local.sum;
    }
    const int S = c.stride;
    const float* base = c.copy + (static_cast<size_t>(y) * w + x) * S;
    const int n = patch->n;
    float sum[3] = {0, 0, 0};
    float sumw[3] = {0, 0, 0};
    const int dy0 = std::max(-L, -(y + kc)), dy1 = std::min(L, h - 1 - (y + kd));
    for (int dy = dy0; dy <= dy1; ++dy) {
        const int lrow = L - std::abs(dy);
        const int dx0 = std::max(-lrow, -(x + ka)), dx1 = std::min(lrow, w - 1 - (x + kb));
        if (c.lum) {
            const float* cand = base + (static_cast<long>(dy) * w + dx0) * S;
            const float* lbase = c.plane + static_cast<size_t>(y) * w + x;
            const float* lcand = lbase + static_cast<long>(dy) * w + dx0;
            // The distances of the row's candidates dx0 .. dx1, patch offset by patch offset: each
            // candidate's sum takes its offsets in order, while the candidates side by side run as
            // vectors. Their weights then enter the sums candidate by candidate, in order.
            float D[2 * kMaxSearch + 1];
            const int count = dx1 - dx0 + 1;
            for (int j = 0; j < count; ++j)
                D[j] = 0.0f;
            for (int i = 0; i < n; ++i) {
                const long o = patch->off[i];
                const float b = lbase[o];
                const float g = patch->wt[i];
                const float* cl = lcand + o;
                for (int j = 0; j < count; ++j) {
                    const float d = cl[j] - b;
                    D[j] += g * (d * d);
                }
            }
            for (int j = 0; j < count; ++j) {
                const float wt = MP_WorkTableA[MP_TableIndex(D[j] * scale)];
                for (int k = 0; k < 3; ++k) {
                    sum[k] += wt * cand[3 * j + k];
                    sumw[k] += wt;
                }
            }
            continue;
        }
        for (int dx = dx0; dx <= dx1; ++dx) {
            const float* cand = base + (static_cast<long>(dy) * w + dx) * S;
            float D[3] = {0, 0, 0};
            for (int i = 0; i < n; ++i) {
                const long o = patch->off[i] * S;
                for (int k = 0; k < 3; ++k) {
                    const float d = cand[o + k] - base[o + k];
                    D[k] += patch->wt[i] * (d * d);
                }
            }
            for (int k = 0; k < 3; ++k) {
                const float wt = MP_WorkTableA[MP_TableIndex(D[k] * scale)];
                sum[k] += wt * cand[k];
                sumw[k] += wt;
            }
        }
    }
    const float M[3] = {sum[0] / sumw[0], sum[1] / sumw[1], sum[2] / sumw[2]};
    writePixel(c, x, y, base, M);
}

HDContext context(TaskFuncParams t, bool lum, int effect, bool full) {
    const auto* job = static_cast<const KernelJobRecord*>(t.job);
    HDContext c;
    c.w = job->width;
    c.h = job->height;
    c.K = std::min(std::max(job->ival[kPatchK], 0), lum ? 5 : 20);
    c.L = std::min(std::max(job->ival[kSearchL], 0), kMaxSearch);
    // The patch list holds at most kMaxPatch offsets; the quality tables give K <= 3 (25 offsets).
    c.K = std::min(c.K, 3);
    c.copy = static_cast<const float*>(job->aux[kCopy]);
    c.plane = c.copy + static_cast<size_t>(c.w) * c.h * 3;
    c.stride = 3;
    c.zeroFrom = static_cast<float>(std::min(std::max(job->ival[kZeroFrom], 0), 65535));
    c.lum = lum;
    c.effect = effect;
    c.full = full;
    c.fin = MP_FinishBegin(t.params, c.w, c.h, 3, 4);
    c.src = job->src;
    c.dst = job->dst;
    c.lr = t.params->lumr;
    c.lg = t.params->lumg;
    c.lb = t.params->lumb;
    buildPatch(c.interior, c.K, lum, -c.K, c.K, -c.K, c.K, c.w, 65535.0f);
    return c;
}

// --- blocks inside the image ------------------------------------------------------------------------------
//
// A block is kBlockPixels (the AVX-512 form of the R, G, B pair: kWideBlockPixels) adjacent pixels of up to
// kTileRows rows, all far enough from the edges for the whole patch and search window (x >= K + L,
// x + kBlockPixels - 1 < w - K - L, K + L <= y < h - K - L). For each
// candidate shift, in pixel()'s order, the block first squares the differences between the shifted copy and
// the copy over its rows and columns widened by K (a difference tile): the term d * d of a patch offset at a
// pixel is the tile's value at the pixel moved by that offset. The distances then sum those values times the
// patch weights, each pixel's in pixel()'s order of offsets, for many pixels side by side; their weights
// enter the sums candidate by candidate. So every pixel gets the same operations in the same order as in
// pixel(), while the block's independent sums run as vectors and overlap.

// Eight floats side by side (the compiler's vector type; two halves on a processor without AVX), and sixteen
// for the AVX-512 form of the R, G, B blocks. Their arithmetic is value by value, in single precision, exactly
// as the scalar expressions.
typedef float V8 __attribute__((vector_size(32)));
typedef int I8 __attribute__((vector_size(32)));
typedef float V16 __attribute__((vector_size(64)));
typedef int I16 __attribute__((vector_size(64)));
// The helpers below are always inlined, so no call passes such a vector by the processor's calling convention.
#pragma GCC diagnostic ignored "-Wpsabi"

// The vector types of a block of W pixels a row (one vector per channel row).
template <int W>
struct Lanes;
template <>
struct Lanes<8> {
    typedef V8 F;
    typedef I8 I;
};
template <>
struct Lanes<16> {
    typedef V16 F;
    typedef I16 I;
};

constexpr int kBlockPixels = 8;
constexpr int kWideBlockPixels = 16; // the R, G, B blocks of the AVX-512 form
constexpr int kTileRows = 32;
constexpr int kLumStride = 16;    // floats a row of the luminance difference tile takes (8 + 2 K <= 14)
constexpr int kTileK = 3;         // the largest patch radius of a block
constexpr int kShiftGroup = 4;    // candidate shifts whose weights enter the sums in one pass

// Floats a row of the R, G, B difference tile takes for blocks of W pixels: 3 x (W + 2 K), rounded up to
// whole vectors of eight.
template <int W>
constexpr int chromaStride() {
    return (3 * (W + 2 * kTileK) + 7) / 8 * 8;
}

template <class V = V8>
MP_ROW_INLINE V loadv(const float* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <class V>
MP_ROW_INLINE void storev(float* p, V v) {
    std::memcpy(p, &v, sizeof v);
}
MP_ROW_INLINE V8 load8(const float* p) { return loadv<V8>(p); }

// MP_TableIndex of a vector of distances, stored at i, except that an index beyond `top` (all of whose entries
// from `top` on are 0, as is entry `top`) reads entry `top`: the same weight, from a smaller part of the table.
template <class V>
MP_ROW_INLINE void tableIndexes(int* i, V D, V top) {
    typedef typename Lanes<sizeof(V) / sizeof(float)>::I IV;
    V v = D >= top ? top : D;
    v = v > V{} ? v : V{}; // NaN reads entry 0
    const IV n = __builtin_convertvector(v, IV);
    std::memcpy(i, &n, sizeof n);
}

// Work table A at `count` indexes. One plain loop over a whole block's distances keeps many reads of the table
// in flight.
MP_ROW_INLINE void distanceWeights(float* w, const int* i, int count) {
    for (int m = 0; m < count; ++m)
        w[m] = MP_WorkTableA[i[m]];
}

// The interior patch as offsets into a difference tile (values per pixel `values`, a row `stride` floats),
// with its weights once per lane, in the order of the patch list.
template <class V>
struct TilePatchOf {
    int n = 0;
    int q[kMaxPatch];
    V g[kMaxPatch];
};
typedef TilePatchOf<V8> TilePatch;

template <class V>
void tilePatch(TilePatchOf<V>& t, const HDContext& c, const Patch& weights, int stride, int values) {
    const int K = c.K;
    t.n = 0;
    for (int ky = -K; ky <= K; ++ky)
        for (int kx = -K; kx <= K; ++kx) {
            if (std::abs(kx) + std::abs(ky) > K || (c.lum && (std::abs(kx) > 2 || std::abs(ky) > 2)))
                continue;
            t.q[t.n] = (ky + K) * stride + (kx + K) * values;
            t.g[t.n] = V{} + weights.wt[t.n];
            ++t.n;
        }
}

// Squared differences of the shifted copy and the copy: `rows` rows of Count floats from a (shifted) and b,
// row strides `step` in the copy and `stride` in the tile. The last vector of a row may overlap the one before.
template <int Count, class V = V8>
MP_ROW_INLINE void differenceTile(float* q, const float* a, const float* b, long step, int stride, int rows) {
    constexpr int n = sizeof(V) / sizeof(float);
    static_assert(Count >= n, "a vector a row at least");
    for (int r = 0; r < rows; ++r, a += step, b += step, q += stride) {
#pragma GCC unroll 8
        for (int v = 0; v < Count; v += n) {
            const int u = v + n <= Count ? v : Count - n;
            const V d = loadv<V>(a + u) - loadv<V>(b + u);
            storev(q + u, d * d);
        }
    }
}

// Distances of R rows of a R, G, B block of W pixels from the difference tile (q at the block's first row),
// three vectors a row.
// Edge: the patch weights differ value by value, gk[i][k] for vector k of a row. N = 0: tp.n offsets.
template <int N, int R, int W, bool Edge = false>
MP_ROW_INLINE void chromaDistances(const TilePatchOf<typename Lanes<W>::F>& tp, const float* q,
                                   typename Lanes<W>::F (&D)[R][3], const typename Lanes<W>::F (*gk)[3]) {
    typedef typename Lanes<W>::F V;
    constexpr int S = chromaStride<W>();
    for (int r = 0; r < R; ++r)
        for (int k = 0; k < 3; ++k)
            D[r][k] = V{};
    const int n = N > 0 ? N : tp.n;
#pragma GCC unroll 32
    for (int i = 0; i < n; ++i) {
        const float* p = q + tp.q[i];
        const V g = tp.g[i];
        for (int r = 0; r < R; ++r)
            for (int k = 0; k < 3; ++k)
                D[r][k] += (Edge ? gk[i][k] : g) * loadv<V>(p + r * S + W * k);
    }
}

// The table indexes of R rows; Scaled: the distances are multiplied by `scale` first (patch weights not
// divided by their sum in advance), value by value (scale[k] for the values of vector k of a row).
template <int N, int R, bool Scaled, int W, bool Edge>
MP_ROW_INLINE void chromaIndexes(const TilePatchOf<typename Lanes<W>::F>& tp, const float* Q, int* I, int r,
                                 typename Lanes<W>::F top, const typename Lanes<W>::F* scale,
                                 const typename Lanes<W>::F (*gk)[3]) {
    typename Lanes<W>::F D[R][3];
    chromaDistances<N, R, W, Edge>(tp, Q + r * chromaStride<W>(), D, gk);
    for (int i = 0; i < R; ++i)
        for (int k = 0; k < 3; ++k)
            tableIndexes(I + (r + i) * 3 * W + W * k, Scaled ? D[i][k] * scale[k] : D[i][k], top);
}

// The weights of `group` consecutive candidates (Wt[i] for the candidate at cand + 3 i) enter the sums of
// rows r0 .. r1 - 1 of the R, G, B block, one candidate after the other. Edge: candidate i's column shift is
// dx + i, and a value whose pixel's window does not hold that shift (outside lo[k] .. hi[k]) takes the weight
// 0: its sums stay as they are, exactly.
template <int G, int W, bool Edge = false>
MP_ROW_INLINE void chromaAccumulate(typename Lanes<W>::F (*sum)[3], typename Lanes<W>::F (*sumw)[3],
                                    const float (*Wt)[kTileRows * 3 * W], const float* cand, long step, int r0,
                                    int r1, const typename Lanes<W>::F* lo = nullptr,
                                    const typename Lanes<W>::F* hi = nullptr, float dx = 0.0f) {
    typedef typename Lanes<W>::F V;
    V keep[G][3];
    if (Edge)
        for (int i = 0; i < G; ++i)
            for (int k = 0; k < 3; ++k) {
                const V d = V{} + (dx + static_cast<float>(i));
                keep[i][k] = (d >= lo[k]) & (d <= hi[k]) ? V{} + 1.0f : V{};
            }
    cand += r0 * step;
    for (int r = r0; r < r1; ++r, cand += step)
        for (int k = 0; k < 3; ++k) {
            V s = sum[r][k], t = sumw[r][k];
            for (int i = 0; i < G; ++i) {
                V g = loadv<V>(Wt[i] + r * 3 * W + W * k);
                if (Edge)
                    g = keep[i][k] != V{} ? g : V{};
                s += g * loadv<V>(cand + 3 * i + W * k);
                t += g;
            }
            sum[r][k] = s;
            sumw[r][k] = t;
        }
}

// The R, G, B pair's block at columns x .. x + W - 1, rows y0 .. y0 + rows - 1; K is the patch radius, N the
// patch's size. Inside, the window is whole and tp holds the interior patch. Scaled: rows near the top or the
// bottom whose window the image cuts while their patch stays whole, with pixel()'s weights for such pixels
// (tp the patch's own weights, `scale` 65535 / their sum); a candidate row dy then counts for the rows whose
// cut window holds it, a run of the block's rows. Edge: rows inside, columns near the left or the right edge
// whose window the image cuts while their patch stays whole; tp holds each value's own patch weights and
// `scales` its scale (1 for an interior pixel), lo and hi bound the column shifts its window holds; gk holds
// the patch weights value by value (tp only the offsets). Cut: one row whose patch the image cuts at the top or
// the bottom to the rows kc .. kd (tp the cut patch's own weights from its row kc on, `scales` 65535 / their
// sum), with the window pixel() gives it; its columns lie inside.
template <int K, int N, bool Scaled, int W, bool Edge = false, bool Cut = false>
MP_HD_BLOCK void chromaBlock(const HDContext& c, const TilePatchOf<typename Lanes<W>::F>& tp, int x, int y0,
                             int rows, const typename Lanes<W>::F* scales, const typename Lanes<W>::F* lo = nullptr,
                             const typename Lanes<W>::F* hi = nullptr, const typename Lanes<W>::F (*gk)[3] = nullptr,
                             int kc = 0, int kd = 0) {
    typedef typename Lanes<W>::F V;
    constexpr int S = chromaStride<W>();
    const int L = c.L, w = c.w;
    const long step = static_cast<long>(w) * 3;
    const V top = V{} + c.zeroFrom;
    alignas(64) float Q[(kTileRows + 2 * kTileK) * S];
    alignas(64) int I[kTileRows * 3 * W];
    alignas(64) float Wt[kShiftGroup][kTileRows * 3 * W];
    V sum[kTileRows][3], sumw[kTileRows][3];
    for (int r = 0; r < rows; ++r)
        for (int k = 0; k < 3; ++k)
            sum[r][k] = sumw[r][k] = V{};
    const float* corner = c.copy + (static_cast<size_t>(y0 + (Cut ? kc : -K)) * w + (x - K)) * 3;
    const float* base = c.copy + (static_cast<size_t>(y0) * w + x) * 3;
    // Row y's window holds the candidate rows max(-L, K - y) .. min(L, h - 1 - K - y); with a cut patch
    // max(-L, -(y + kc)) .. min(L, h - 1 - (y + kd)).
    const int dyFirst = Cut ? std::max(-L, -(y0 + kc)) : (Scaled ? std::max(-L, K - (y0 + rows - 1)) : -L);
    const int dyLast = Cut ? std::min(L, c.h - 1 - (y0 + kd)) : (Scaled ? std::min(L, c.h - 1 - K - y0) : L);
    const int extraRows = Cut ? kd - kc : 2 * K; // tile rows beyond the block's rows
    // Edge: only the column shifts some pixel's window holds, -lrow .. lrow cut to dxMin .. dxMax.
    const int dxMin = Edge ? K - (x + W - 1) : -L;
    const int dxMax = Edge ? c.w - 1 - K - x : L;
    for (int dy = dyFirst; dy <= dyLast; ++dy) {
        const int r0 = Scaled && !Cut ? std::max(0, K - dy - y0) : 0;
        const int r1 = Scaled && !Cut ? std::min(rows, c.h - K - dy - y0) : rows;
        if (r0 >= r1)
            continue;
        const int lrow = L - std::abs(dy);
        const int dxEnd = std::min(lrow, dxMax);
        for (int dx = std::max(-lrow, dxMin); dx <= dxEnd; dx += kShiftGroup) {
            const int group = std::min(kShiftGroup, dxEnd - dx + 1);
            const long shift = (static_cast<long>(dy) * w + dx) * 3;
            for (int i = 0; i < group; ++i) {
                differenceTile<3 * (W + 2 * K), V>(Q + r0 * S, corner + r0 * step + shift + 3 * i,
                                                   corner + r0 * step, step, S, r1 - r0 + extraRows);
                int r = r0;
                for (; r + 2 <= r1; r += 2)
                    chromaIndexes<N, 2, Scaled, W, Edge>(tp, Q, I, r, top, scales, gk);
                if (r < r1)
                    chromaIndexes<N, 1, Scaled, W, Edge>(tp, Q, I, r, top, scales, gk);
                distanceWeights(Wt[i] + r0 * 3 * W, I + r0 * 3 * W, (r1 - r0) * 3 * W);
            }
            const float fdx = static_cast<float>(dx);
            switch (group) {
            case 1: chromaAccumulate<1, W, Edge>(sum, sumw, Wt, base + shift, step, r0, r1, lo, hi, fdx); break;
            case 2: chromaAccumulate<2, W, Edge>(sum, sumw, Wt, base + shift, step, r0, r1, lo, hi, fdx); break;
            case 3: chromaAccumulate<3, W, Edge>(sum, sumw, Wt, base + shift, step, r0, r1, lo, hi, fdx); break;
            default: chromaAccumulate<4, W, Edge>(sum, sumw, Wt, base + shift, step, r0, r1, lo, hi, fdx); break;
            }
        }
    }
    for (int r = 0; r < rows; ++r) {
        float S3[3 * W], W3[3 * W];
        std::memcpy(S3, sum[r], sizeof S3);
        std::memcpy(W3, sumw[r], sizeof W3);
        for (int j = 0; j < W; ++j) {
            const float M[3] = {S3[3 * j] / W3[3 * j], S3[3 * j + 1] / W3[3 * j + 1], S3[3 * j + 2] / W3[3 * j + 2]};
            writePixel(c, x + j, y0 + r, base + r * step + 3 * j, M);
        }
    }
}

// Pixels x .. x + W - 1 of rows y .. y + rows - 1 as a block of patch radius K; false when the patch has no
// block form.
template <bool Scaled, int W, bool Edge = false>
MP_ROW_INLINE bool chromaBlockOf(const HDContext& c, const TilePatchOf<typename Lanes<W>::F>& tp, int x, int y,
                                 int rows, const typename Lanes<W>::F* scales,
                                 const typename Lanes<W>::F* lo = nullptr, const typename Lanes<W>::F* hi = nullptr,
                                 const typename Lanes<W>::F (*gk)[3] = nullptr) {
    switch (tp.n) {
    case 5: chromaBlock<1, 5, Scaled, W, Edge>(c, tp, x, y, rows, scales, lo, hi, gk); return true;
    case 13: chromaBlock<2, 13, Scaled, W, Edge>(c, tp, x, y, rows, scales, lo, hi, gk); return true;
    case 25: chromaBlock<3, 25, Scaled, W, Edge>(c, tp, x, y, rows, scales, lo, hi, gk); return true;
    default: return false;
    }
}

// Row y as blocks of W pixels from column x on, far enough from the left and the right edge, when the image cuts
// the row's patch at the top or the bottom: the patch, its weights and its window as pixel() takes them. Returns
// the first column after the blocks.
template <int W>
MP_ROW_INLINE int chromaCutBlocks(const HDContext& c, int x, int y) {
    typedef typename Lanes<W>::F V;
    const int K = c.K, edge = c.K + c.L;
    const int kc = std::max(-K, -y), kd = std::min(K, c.h - 1 - y);
    Patch cut;
    buildPatch(cut, K, false, -K, K, kc, kd, c.w, 0.0f);
    TilePatchOf<V> tp;
    tp.n = 0;
    for (int ky = kc; ky <= kd; ++ky)
        for (int kx = -K; kx <= K; ++kx) {
            if (std::abs(kx) + std::abs(ky) > K)
                continue;
            tp.q[tp.n] = (ky - kc) * chromaStride<W>() + (kx + K) * 3;
            tp.g[tp.n] = V{} + cut.wt[tp.n];
            ++tp.n;
        }
    const float scale = 65535.0f / cut.sum;
    const V scales[3] = {V{} + scale, V{} + scale, V{} + scale};
    for (; x + W <= c.w - edge; x += W) {
        switch (K) {
        case 1: chromaBlock<1, 0, true, W, false, true>(c, tp, x, y, 1, scales, nullptr, nullptr, nullptr, kc, kd); break;
        case 2: chromaBlock<2, 0, true, W, false, true>(c, tp, x, y, 1, scales, nullptr, nullptr, nullptr, kc, kd); break;
        default: chromaBlock<3, 0, true, W, false, true>(c, tp, x, y, 1, scales, nullptr, nullptr, nullptr, kc, kd); break;
        }
    }
    return x;
}

// The interior patch and the whole patch with pixel()'s weights for a pixel outside the interior (for the rows
// near the top and the bottom whose patch the image does not cut), as blocks of W pixels read them.
template <int W>
struct ChromaPatches {
    TilePatchOf<typename Lanes<W>::F> inner, whole;
    ChromaPatches(const HDContext& c, const Patch& wholeWeights) {
        tilePatch(inner, c, c.interior, chromaStride<W>(), 3);
        tilePatch(whole, c, wholeWeights, chromaStride<W>(), 3);
    }
};

// Blocks of W pixels from column xe on while they stay far enough from the right edge; the first column after
// them.
template <int W>
MP_ROW_INLINE int chromaBlocks(const HDContext& c, const ChromaPatches<W>& p, int xe, int y, int rows, bool inside,
                               float wholeScale) {
    typedef typename Lanes<W>::F V;
    const V scales[3] = {V{} + wholeScale, V{} + wholeScale, V{} + wholeScale};
    for (; xe + W <= c.w - (c.K + c.L); xe += W) {
        const bool done = inside ? chromaBlockOf<false, W>(c, p.inner, xe, y, rows, scales)
                                 : chromaBlockOf<true, W>(c, p.whole, xe, y, rows, scales);
        if (!done)
            break;
    }
    return xe;
}

// Rows inside, pixels x .. x + 7 with whole patches (K <= x, x + 7 <= w - 1 - K), some of whose windows the
// image cuts at the left or the right: each value takes its pixel's patch weights, scale and column shifts.
// Every read stays inside the copy: a row inside lies at least K + L rows from the top and the bottom.
MP_ROW_INLINE bool chromaEdgeBlock(const HDContext& c, const Patch& whole, float wholeScale, int x, int y,
                                   int rows) {
    const int edge = c.K + c.L;
    TilePatch tp;
    tilePatch(tp, c, whole, chromaStride<kBlockPixels>(), 3);
    V8 gk[kMaxPatch][3], scales[3], lo[3], hi[3];
    for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 8; ++l) {
            const int px = x + (8 * k + l) / 3;
            const bool interior = px >= edge && px < c.w - edge;
            for (int i = 0; i < tp.n; ++i)
                gk[i][k][l] = interior ? c.interior.wt[i] : whole.wt[i];
            scales[k][l] = interior ? 1.0f : wholeScale;
            lo[k][l] = static_cast<float>(c.K - px);
            hi[k][l] = static_cast<float>(c.w - 1 - c.K - px);
        }
    return chromaBlockOf<true, kBlockPixels, true>(c, tp, x, y, rows, scales, lo, hi, gk);
}

// Wide: blocks of 16 pixels first (the AVX-512 form), then of 8. The effect and whether the finish runs are
// read per pixel (writePixel), so one form serves all four tasks.
template <bool Wide>
MP_ROW_INLINE void chromaRows(TaskFuncParams t, int effect, bool full) {
    const HDContext c = context(t, false, effect, full);
    Patch local;
    Patch whole;
    buildPatch(whole, c.K, false, -c.K, c.K, -c.K, c.K, c.w, 0.0f);
    const ChromaPatches<kBlockPixels> narrow(c, whole);
    const ChromaPatches<Wide ? kWideBlockPixels : kBlockPixels> wide(c, whole);
    const float wholeScale = 65535.0f / whole.sum;
    const int K = c.K, L = c.L;
    const int edge = K + L;
    const bool blocks = !MP_HDForceGeneral.load(std::memory_order_relaxed) && K <= kTileK;
    const bool edgeBlocks = blocks && (whole.n == 5 || whole.n == 13 || whole.n == 25) && c.w >= 2 * K + kBlockPixels;
    for (int y = t.firstRow; y < t.endRow;) {
        // Rows inside, or a run of rows near the top or the bottom whose patch the image does not cut.
        const bool inside = y >= edge && y < c.h - edge;
        const bool band = !inside && y >= K && y < c.h - K;
        const int runEnd = inside ? c.h - edge : (band ? (y < edge ? std::min(edge, c.h - K) : c.h - K) : y + 1);
        const int rows = std::min(kTileRows, std::min(t.endRow, runEnd) - y);
        // Columns 0 .. gl - 1 and gr .. w - 1 take the general path.
        int gl = 0, gr = 0;
        if (blocks && !inside && !band && K >= 1 && edge < c.w) {
            // A row whose patch the image cuts at the top or the bottom.
            int xe = edge;
            if (Wide)
                xe = chromaCutBlocks<kWideBlockPixels>(c, xe, y);
            gl = edge;
            gr = chromaCutBlocks<kBlockPixels>(c, xe, y);
        } else if (blocks && (inside || band)) {
            const bool edges = edgeBlocks && inside;
            int xe = edge;
            gl = edge;
            if (edges) {
                // The columns left of the interior whose patch the image does not cut, 8 at a time.
                gl = K;
                for (xe = K; xe < edge && xe + kBlockPixels <= c.w - K; xe += kBlockPixels)
                    chromaEdgeBlock(c, whole, wholeScale, xe, y, rows);
            }
            if (Wide)
                xe = chromaBlocks(c, wide, xe, y, rows, inside, wholeScale);
            xe = chromaBlocks(c, narrow, xe, y, rows, inside, wholeScale);
            gr = xe;
            if (edges) {
                // The columns right of them up to the last whole patch; the last block may overlap the one before
                // and then computes a few pixels again, to the same values.
                for (int x = xe; x < c.w - K; x += kBlockPixels)
                    chromaEdgeBlock(c, whole, wholeScale, std::min(x, c.w - K - kBlockPixels), y, rows);
                gr = std::max(xe, c.w - K);
            }
        }
        for (int r = y; r < y + rows; ++r) {
            for (int x = 0; x < std::min(std::min(gl, gr), c.w); ++x)
                pixel(c, local, x, r);
            for (int x = gr; x < c.w; ++x)
                pixel(c, local, x, r);
        }
        y += rows;
    }
}

} // namespace
