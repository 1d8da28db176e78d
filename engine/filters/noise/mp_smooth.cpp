// The disc kernels of the denoise and smoothing family: DeNoiseVariance, ChannelSmooth, ImageSmooth,
// VeilingGlare, ColorSmooth (also run as SkySmooth) and Focus. Each pixel takes an edge-preserving mean of
// its disc (spatial weight table times a range weight that falls with the luminance difference) and mixes
// it with itself by the kernel's rule. The rows write a scratch image that is copied to the destination
// at the end (not after an abort), so source and destination may be one buffer.
#include "mp_smooth.h"
#include "mp_noise_frame.h"

#include "../../mp_catalogue.h"
#include "../../mp_layer.h"
#include "../../mp_row_dispatch.h"
#include "../../mp_settings.h"
#include "../../mp_table_tasks.h"
#include "../tone/mp_lumplane.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// The AVX-512 form of the block sums where the row forms are built (not under ThreadSanitizer).
#define OK_SMOOTH_WIDE MP_ROW_FORMS
#if OK_SMOOTH_WIDE
#include "mp_rgb_lanes.h"
#endif

namespace {
enum Kind { kVariance = 0, kChannel = 1, kImage = 2, kVeiling = 3, kColor = 4, kFocus = 5 };

constexpr int kWindow = 0; // aux: the MP_Neighbourhood of the run
constexpr int kValues = 1; // aux: the DiscValues of the run

// The per-run values the rows read.
struct DiscValues {
    float amount[3] = {0.0f, 0.0f, 0.0f}; // ChannelSmooth: aR, aG, aB
    float strength = 0.0f;                // VeilingGlare: s
    float ref[3] = {0.0f, 0.0f, 0.0f};    // ColorSmooth: reference direction q
    float V = 0.0f;                       // Focus
    float cx = 0.5f, cy = 0.5f;           // Focus: centre
    float rangeConstant = 0.05f;          // the constant of work table C
};

// Row-table constant of work table C per kind.
constexpr float rangeConstantOf(int kind) {
    return kind == kVeiling ? 0.010000001f : (kind == kFocus ? 0.25f : 0.05f);
}

inline const float* weightRow(int ky) {
    return MP_SpatialWeights + static_cast<size_t>(MP_MAX_KERNEL_HEIGHT + ky) * MP_WEIGHT_TABLE_SIZE +
           MP_MAX_KERNEL_HEIGHT;
}

template <int K>
constexpr bool withA() {
    return K == kVariance || K == kImage || K == kColor;
}

// The range weight of luminance difference d (0..65535): entry d of work table C, computed as the table is
// built (the same correctly rounded operations give the same value), so lanes need no table read.
template <int K>
inline float rangeWeight(int d) {
    return 1.0f / (static_cast<float>(d) * MP_INV65535 + rangeConstantOf(K));
}

struct Sums {
    float sw = 0.0f, sr = 0.0f, sg = 0.0f, sb = 0.0f, sa = 0.0f;
    int n = 0;
};

struct Ctx {
    int w, h;
    const MP_Neighbourhood* nb;
    const DiscValues* v;
    const uint16_t* plane;
    const uint16_t* src;
    const float* A;
    const float* B;
    float lr, lg, lb;
};

// The centre luminance of colour c as a table index: the variance denoiser sums R, G, B in that order, the
// smoothing family G, R, B.
template <int K>
inline int centreLum(const Ctx& k, MP_RGB c) {
    const float L = K == kVariance ? k.lr * c.r + k.lg * c.g + k.lb * c.b : (c.g * k.lg + c.r * k.lr) + c.b * k.lb;
    return MP_TableIndex(L * 65535.0f);
}

// The sums of pixel (x, y) through the window's clipping or wrapping, in the window's row-major order.
template <int K>
inline Sums pixelSums(const Ctx& k, int x, int y, int Lc) {
    Sums s;
    const int w = k.w;
    s.n = k.nb->visit(x, y, [&](int ky, int kx, int sy, int sx) {
        const size_t i = static_cast<size_t>(sy) * w + sx;
        const int d = Lc - static_cast<int>(k.plane[i]);
        const int ad = d < 0 ? -d : d;
        const float wt = weightRow(ky)[kx] * rangeWeight<K>(ad);
        const uint16_t* px = k.src + 3 * i;
        s.sw += wt;
        s.sr += static_cast<float>(px[0]) * wt;
        s.sg += static_cast<float>(px[1]) * wt;
        s.sb += static_cast<float>(px[2]) * wt;
        if (withA<K>())
            s.sa += k.A[ad] * wt;
    });
    return s;
}

// The effect colour of pixel (x, y) of colour c from its window sums. A window without a sample (a loop step
// wider than the radius at the first row or column) leaves the pixel as it is.
template <int K>
inline MP_RGB effectOf(const Ctx& k, int x, int y, MP_RGB c, int Lc, const Sums& s) {
    if (s.n == 0 || !(s.sw > 0.0f))
        return c;
    const DiscValues& v = *k.v;
    if (K == kVariance) {
        const float inv = 1.0f / s.sw;
        const float va = s.sa * inv;
        const float g = inv * ((1.0f - va) * MP_INV65535);
        const MP_RGB e = {s.sr * g + va * c.r, s.sg * g + va * c.g, s.sb * g + va * c.b};
        const float t = k.B[Lc];
        const float u = 1.0f - t;
        return {t * e.r + u * c.r, t * e.g + u * c.g, t * e.b + u * c.b};
    }
    const float f = (1.0f / s.sw) * MP_INV65535;
    const MP_RGB m = {s.sr * f, s.sg * f, s.sb * f};
    if (K == kChannel) {
        const float* a = v.amount;
        return {(1.0f - a[0]) * c.r + a[0] * m.r, (1.0f - a[1]) * c.g + a[1] * m.g, (1.0f - a[2]) * c.b + a[2] * m.b};
    }
    if (K == kImage || K == kColor) {
        const float va = s.sa * (1.0f / s.sw);
        const float ua = 1.0f - va;
        const MP_RGB e1 = {va * c.r + ua * m.r, va * c.g + ua * m.g, va * c.b + ua * m.b};
        float t;
        if (K == kImage) {
            t = k.B[Lc];
        } else {
            const float nr = s.sr + 0.001f, ng = s.sg + 0.001f, nb = s.sb + 0.001f;
            const float len = std::sqrt(nr * nr + ng * ng + nb * nb);
            const float delta =
                (std::fabs(v.ref[0] - nr / len) + std::fabs(v.ref[1] - ng / len) + std::fabs(v.ref[2] - nb / len)) *
                0.33333f;
            t = k.B[MP_ModIndex((1.0f - delta) * 65535.0f)];
            const float u = 1.0f - t;
            return {t * e1.r + u * c.r, t * e1.g + u * c.g, t * e1.b + u * c.b};
        }
        const float u = 1.0f - t;
        return {u * c.r + t * e1.r, u * c.g + t * e1.g, u * c.b + t * e1.b};
    }
    if (K == kVeiling) {
        const float sv = v.strength;
        const float ch[3] = {c.r, c.g, c.b};
        const float mm[3] = {m.r, m.g, m.b};
        float o[3];
        for (int i = 0; i < 3; ++i) {
            const float cc = ch[i], a = mm[i];
            const float g = a <= cc ? cc + k.A[MP_ModIndex((cc - a) * 65535.0f)] : cc - k.A[MP_ModIndex((a - cc) * 65535.0f)];
            o[i] = MP_Clamp01(sv * g + (1.0f - sv) * cc);
        }
        const float t = k.B[Lc & 0xFFFF];
        const float u = 1.0f - t;
        return {t * o[0] + u * c.r, t * o[1] + u * c.g, t * o[2] + u * c.b};
    }
    // Focus.
    const float sd = std::min(static_cast<float>(k.w), static_cast<float>(k.h));
    const float dy = (static_cast<float>(y) * (1.0f / static_cast<float>(k.h)) - v.cy) * (static_cast<float>(k.h) / sd);
    const float dx = (static_cast<float>(x) * (1.0f / static_cast<float>(k.w)) - v.cx) * (static_cast<float>(k.w) / sd);
    const float dz = 2.0f - std::fabs(v.V);
    const float z = dz / std::sqrt(dx * dx + dy * dy + dz * dz);
    const float al = z * z * (z * z);
    const float u = 1.0f - al;
    return {al * c.r + u * m.r, al * c.g + u * m.g, al * c.b + u * m.b};
}

// --- blocks of adjacent pixels -------------------------------------------------------------------------------
//
// Far from the left and right edges every pixel of a row has the same window shape and sample (ky, kx) of
// pixel x + i sits at column x + i + kx: kLanes adjacent pixels read kLanes adjacent samples with one spatial
// weight. Their sums are kept side by side, so the compiler computes them as vectors, while each pixel still
// adds its samples in the window's row-major order, exactly as pixelSums does.

constexpr int kLanes = 16;
constexpr int kTileColumns = 512;
static_assert(kTileColumns <= MP_FINISH_CHUNK, "a tile's mask weights are computed in one call");

struct LaneSums {
    float sw[kLanes], sr[kLanes], sg[kLanes], sb[kLanes], sa[kLanes];
    void clear() {
        for (int i = 0; i < kLanes; ++i)
            sw[i] = sr[i] = sg[i] = sb[i] = sa[i] = 0.0f;
    }
};

template <int K>
MP_ROW_INLINE int laneSums(const Ctx& c, int x, int y, const int* Lc, LaneSums& s) {
    s.clear();
    const MP_Neighbourhood& nb = *c.nb;
    int first, last;
    nb.rows(y, first, last);
    const int step = nb.step;
    const float* A = c.A;
    int count = 0;
    for (int ky = first; ky <= last; ky += step) {
        const int h = nb.half[MP_MAX_KERNEL_HEIGHT + ky];
        const size_t at = static_cast<size_t>(y + ky) * c.w + x;
        const uint16_t* row = c.plane + at;
        const uint16_t* rgb = c.src + 3 * at;
        const float* wrow = weightRow(ky);
        for (int kx = -h; kx <= h; kx += step, ++count) {
            const float wv = wrow[kx];
            const uint16_t* p = row + kx;
            const uint16_t* q = rgb + 3 * kx;
            for (int i = 0; i < kLanes; ++i) {
                const int d = Lc[i] - static_cast<int>(p[i]);
                const int ad = d < 0 ? -d : d;
                const float wt = wv * rangeWeight<K>(ad);
                s.sw[i] += wt;
                s.sr[i] += static_cast<float>(q[3 * i]) * wt;
                s.sg[i] += static_cast<float>(q[3 * i + 1]) * wt;
                s.sb[i] += static_cast<float>(q[3 * i + 2]) * wt;
                if (withA<K>())
                    s.sa[i] += A[ad] * wt;
            }
        }
    }
    return count;
}

#if OK_SMOOTH_WIDE
// laneSums with 512-bit vectors: the sixteen lanes of a block are one vector, and each lane takes the same
// single-precision steps in the same order as in laneSums (no fused multiply-add: the project compiles with
// -ffp-contract=off, which holds for these operations too). The sixteen pixels' 48 channel values are
// loaded as they lie and sorted into red, green and blue by two-vector permutes of 16-bit lanes.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
MP_ROW_WIDE inline __m512 channel16(__m512i lo, __m512i hi, __m512i pick) {
    return _mm512_cvtepi32_ps(MP_Channel16(lo, hi, pick));
}

// The running sums of sixteen lanes (one pixel each) in registers.
struct WideSums {
    __m512 sw, sr, sg, sb, sa;
};

// One sample of the window in the lanes of m: its weight, the row's spatial weight wv times
// 1 / (|lc - l| / 65535 + range), added to sw, and the sample's channels (and the table value at the
// difference) times the weight to the channel sums. The lanes outside m keep their sums.
template <int K>
MP_ROW_WIDE inline void addSample(WideSums& a, __mmask16 m, __m512 wv, __m512i lc, __m512i l, __m512 r, __m512 g,
                                  __m512 b, const float* A) {
    const __m512i ad = _mm512_abs_epi32(_mm512_sub_epi32(lc, l));
    const __m512 den = _mm512_add_ps(_mm512_mul_ps(_mm512_cvtepi32_ps(ad), _mm512_set1_ps(MP_INV65535)),
                                     _mm512_set1_ps(rangeConstantOf(K)));
    const __m512 wt = _mm512_mul_ps(wv, _mm512_div_ps(_mm512_set1_ps(1.0f), den));
    a.sw = _mm512_mask_add_ps(a.sw, m, a.sw, wt);
    a.sr = _mm512_mask_add_ps(a.sr, m, a.sr, _mm512_mul_ps(r, wt));
    a.sg = _mm512_mask_add_ps(a.sg, m, a.sg, _mm512_mul_ps(g, wt));
    a.sb = _mm512_mask_add_ps(a.sb, m, a.sb, _mm512_mul_ps(b, wt));
    if (withA<K>())
        a.sa = _mm512_mask_add_ps(a.sa, m, a.sa, _mm512_mul_ps(_mm512_i32gather_ps(ad, A, 4), wt));
}

// The sums of a run of blocks of one tile row, x0, x0 + 16, ..., taken window row by window row: each row of
// the image the windows read is copied once into planar single-precision red, green and blue and 32-bit
// luminances (seg, 4 x segLen values), and every block then adds that row's samples from there, its sums
// kept in s between rows. A lane takes the same steps in the same order as in laneSums (window rows top to
// bottom, each row left to right); only the order in which the blocks take their turns changes, and the
// copies are read from the first level cache instead of the picture. Blocks whose `needed` is false are
// left out. Returns the window's sample count.
template <int K>
MP_ROW_WIDE int tileSumsWide(const Ctx& c, int x0, int y, int blocks, const bool* needed, const int* Lc, LaneSums* s,
                             float* seg, size_t segLen) {
    static_assert(kLanes == 16, "one 512-bit vector of lanes");
    const __m512i pickR = _mm512_load_si512(MP_PickRGB16[0]);
    const __m512i pickG = _mm512_load_si512(MP_PickRGB16[1]);
    const __m512i pickB = _mm512_load_si512(MP_PickRGB16[2]);
    float* R = seg;
    float* G = seg + segLen;
    float* B = seg + 2 * segLen;
    auto* L = reinterpret_cast<int32_t*>(seg + 3 * segLen);
    for (int b = 0; b < blocks; ++b)
        if (needed[b])
            s[b].clear();
    const MP_Neighbourhood& nb = *c.nb;
    int first, last;
    nb.rows(y, first, last);
    const int step = nb.step;
    const float* A = c.A;
    int count = 0;
    for (int ky = first; ky <= last; ky += step) {
        const int h = nb.half[MP_MAX_KERNEL_HEIGHT + ky];
        count += h >= 0 ? 2 * h / step + 1 : 0;
        // Columns x0 - h .. x0 + 16 * blocks + h - 1 of image row y + ky. Columns outside the picture take the
        // wrapped column in panorama mode, else zeros that no lane adds (see below).
        const int n = kLanes * blocks + 2 * h;
        const int c0 = x0 - h;
        const size_t rowAt = static_cast<size_t>(y + ky) * c.w;
        const int in0 = std::max(0, -c0), in1 = std::min(n, c.w - c0); // entries inside the picture
        for (int j = 0; j < n; ++j) {
            if (j == in0 && in1 > in0)
                j = in1;
            if (j >= n)
                break;
            const int col = c0 + j;
            if (nb.panorama) {
                const size_t i = rowAt + static_cast<size_t>(nb.wrap[nb.widest + col]);
                R[j] = static_cast<float>(c.src[3 * i]);
                G[j] = static_cast<float>(c.src[3 * i + 1]);
                B[j] = static_cast<float>(c.src[3 * i + 2]);
                L[j] = c.plane[i];
            } else {
                R[j] = G[j] = B[j] = 0.0f;
                L[j] = 0;
            }
        }
        const uint16_t* prow = c.plane + rowAt + c0;
        const uint16_t* qrow = c.src + 3 * (rowAt + c0);
        int j = in0;
        for (; j + kLanes <= in1; j += kLanes) {
            const uint16_t* q = qrow + 3 * j;
            const __m512i lo = _mm512_loadu_si512(q);
            const __m512i hi = _mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 32)));
            _mm512_storeu_ps(R + j, channel16(lo, hi, pickR));
            _mm512_storeu_ps(G + j, channel16(lo, hi, pickG));
            _mm512_storeu_ps(B + j, channel16(lo, hi, pickB));
            _mm512_storeu_si512(L + j,
                                _mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(prow + j))));
        }
        for (; j < in1; ++j) {
            R[j] = static_cast<float>(qrow[3 * j]);
            G[j] = static_cast<float>(qrow[3 * j + 1]);
            B[j] = static_cast<float>(qrow[3 * j + 2]);
            L[j] = prow[j];
        }
        const float* wrow = weightRow(ky);
        for (int b = 0; b < blocks; ++b) {
            if (!needed[b])
                continue;
            LaneSums& o = s[b];
            WideSums a{_mm512_loadu_ps(o.sw), _mm512_loadu_ps(o.sr), _mm512_loadu_ps(o.sg), _mm512_loadu_ps(o.sb),
                       _mm512_loadu_ps(o.sa)};
            const __m512i lc = _mm512_loadu_si512(Lc + kLanes * b);
            // Column x0 + 16 b + kx of the row is entry 16 b + h + kx of the copies.
            const int base = kLanes * b + h;
            const int bx = x0 + kLanes * b;
            if (!nb.panorama && (bx - h < 0 || bx + kLanes - 1 + h > c.w - 1)) {
                // A block near the left or right edge: a lane leaves out the samples outside the picture, as
                // the window's clipping does, and adds the others in the same order.
                const __m512i cols = _mm512_add_epi32(_mm512_set1_epi32(bx), _mm512_set_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0));
                const __m512i lastCol = _mm512_set1_epi32(c.w - 1);
                for (int kx = -h; kx <= h; kx += step) {
                    const int e = base + kx;
                    const __m512i col = _mm512_add_epi32(cols, _mm512_set1_epi32(kx));
                    const __mmask16 m = _mm512_cmpge_epi32_mask(col, _mm512_setzero_si512()) &
                                        _mm512_cmple_epi32_mask(col, lastCol);
                    addSample<K>(a, m, _mm512_set1_ps(wrow[kx]), lc, _mm512_loadu_si512(L + e), _mm512_loadu_ps(R + e),
                                 _mm512_loadu_ps(G + e), _mm512_loadu_ps(B + e), A);
                }
            } else
                for (int kx = -h; kx <= h; kx += step) {
                    const int e = base + kx;
                    addSample<K>(a, 0xFFFF, _mm512_set1_ps(wrow[kx]), lc, _mm512_loadu_si512(L + e),
                                 _mm512_loadu_ps(R + e), _mm512_loadu_ps(G + e), _mm512_loadu_ps(B + e), A);
                }
            _mm512_storeu_ps(o.sw, a.sw);
            _mm512_storeu_ps(o.sr, a.sr);
            _mm512_storeu_ps(o.sg, a.sg);
            _mm512_storeu_ps(o.sb, a.sb);
            _mm512_storeu_ps(o.sa, a.sa);
        }
    }
    return count;
}
#pragma GCC diagnostic pop
#endif

template <int K, bool Full>
MP_ROW_INLINE void discRows(TaskFuncParams t) {
    const auto* job = static_cast<const KernelJobRecord*>(t.job);
    const Params* params = t.params;
    const int w = job->width;
    const int h = job->height;
    Ctx c;
    c.w = w;
    c.h = h;
    c.nb = static_cast<const MP_Neighbourhood*>(job->aux[kWindow]);
    c.v = static_cast<const DiscValues*>(job->aux[kValues]);
    c.plane = job->lumPlane;
    c.src = job->src;
    c.A = MP_WorkTableA;
    c.B = MP_WorkTableB;
    c.lr = params->lumr;
    c.lg = params->lumg;
    c.lb = params->lumb;
    const int layerSlot = K == kChannel ? 4 : 3;
    const MP_FinishState fin = MP_FinishBegin(params, w, h, layerSlot, layerSlot + 1);
    const int lo = c.nb->widest;
    const int hi = w - c.nb->widest;
#if OK_SMOOTH_WIDE
    const bool wide = MP_RowWide();
    // With the 512-bit sums blocks cover the edge columns too (their lanes clip or wrap the window).
    const int blockLo = wide ? 0 : lo, blockHi = wide ? w : hi;
    // The copies of one window row: the tile's columns and the widest half-width on either side.
    const size_t segLen = static_cast<size_t>(kTileColumns) + 2 * static_cast<size_t>(lo > 0 ? lo : 0) + kLanes;
    std::vector<float> seg(wide ? 4 * segLen : 0);
    LaneSums tileSums[kTileColumns / kLanes];
    int tileLc[kTileColumns];
    bool tileNeeded[kTileColumns / kLanes];
#else
    const int blockLo = lo, blockHi = hi;
#endif
    for (int tx = 0; tx < w; tx += kTileColumns) {
        const int tend = w - tx > kTileColumns ? tx + kTileColumns : w;
        for (int y = t.firstRow; y < t.endRow; ++y) {
            const size_t row = static_cast<size_t>(y) * w * 3;
            const uint16_t* srcRow = job->src + row;
            uint16_t* dstRow = job->dst + row;
            auto single = [&](int x, MP_RGB px) {
                const int Lc = centreLum<K>(c, px);
                return effectOf<K>(c, x, y, px, Lc, pixelSums<K>(c, x, y, Lc));
            };
            const MP_TileRowFinish<Full> emit(fin, y, tx, tend, srcRow, dstRow);
#if OK_SMOOTH_WIDE
            // With the 512-bit sums walkBlocks visits the blocks tx, tx + 16, ... while a whole block fits in
            // the tile, and the needed ones: their sums are taken here together, window row by window row,
            // and each block below only finishes its columns from them.
            const int blocks = wide ? (tend - tx) / kLanes : 0;
            int tileCount = 0;
            if (blocks > 0) {
                bool any = false;
                for (int b = 0; b < blocks; ++b) {
                    const int x = tx + kLanes * b;
                    const bool needed = emit.template blockNeeded<kLanes>(x);
                    tileNeeded[b] = needed;
                    any = any || needed;
                    if (needed)
                        for (int i = 0; i < kLanes; ++i)
                            tileLc[kLanes * b + i] = centreLum<K>(c, MP_ReadPixel(srcRow + 3 * (x + i)));
                }
                if (any)
                    tileCount = tileSumsWide<K>(c, tx, y, blocks, tileNeeded, tileLc, tileSums, seg.data(), segLen);
            }
#endif
            emit.template walkBlocks<kLanes>(blockLo, blockHi, single, [&](int x, bool needed) {
                // With local masks a block whose pixels all lie outside them computes no window.
                LaneSums s;
                const LaneSums* sp = &s;
                int Lc[kLanes];
                const int* lp = Lc;
                int count = 0;
                if (needed) {
#if OK_SMOOTH_WIDE
                    if (wide) {
                        const int b = (x - tx) / kLanes;
                        sp = tileSums + b;
                        lp = tileLc + kLanes * b;
                        count = tileCount;
                    } else
#endif
                    {
                        for (int i = 0; i < kLanes; ++i)
                            Lc[i] = centreLum<K>(c, MP_ReadPixel(srcRow + 3 * (x + i)));
                        count = laneSums<K>(c, x, y, Lc, s);
                    }
                }
                const int x0 = x;
                emit(x, x + kLanes, [&](int xx, MP_RGB px) {
                    const int i = xx - x0;
                    Sums d;
                    d.sw = sp->sw[i];
                    d.sr = sp->sr[i];
                    d.sg = sp->sg[i];
                    d.sb = sp->sb[i];
                    d.sa = sp->sa[i];
                    d.n = count;
                    return effectOf<K>(c, xx, y, px, lp[i], d);
                });
            });
        }
    }
}

// Entries [first, end) of work table C = 1 / (x + k).
inline void rangeTable(int first, int end, float k) {
    for (int i = first; i < end; ++i)
        MP_WorkTableC[i] = 1.0f / (static_cast<float>(i) * MP_INV65535 + k);
}

inline void powerTable(float* table, int first, int end, float e) {
    for (int i = first; i < end; ++i)
        table[i] = std::pow(static_cast<float>(i) * MP_INV65535, e);
}

inline void curveTable(const Params* p, int slot, int first, int end, float* table) {
    const float* q = p->p[slot];
    MP_cubicSplineTable(first, end, table, q[0], q[2], q[4], q[6], q[8], q[10], q[1], q[3], q[5], q[7], q[9], q[11]);
}

struct KindInfo {
    MP_TaskFunc full, fast, tables;
    int layerSlot;
};

const KindInfo& infoOf(int kind) {
    static const KindInfo info[6] = {
        {MP_calcDeNoiseVarianceRowsFull, MP_calcDeNoiseVarianceRowsFast, MP_calcVarianceTables, 3},
        {MP_calcChannelSmoothRowsFull, MP_calcChannelSmoothRowsFast, MP_calcChannelSmoothTable, 4},
        {MP_calcImageSmoothRowsFull, MP_calcImageSmoothRowsFast, MP_calcVarianceTables, 3},
        {MP_calcVeilingGlareRowsFull, MP_calcVeilingGlareRowsFast, MP_calcVeilingGlareTables, 3},
        {MP_calcColorSmoothRowsFull, MP_calcColorSmoothRowsFast, MP_calcColorSmoothTables, 3},
        {MP_calcFocusRowsFull, MP_calcFocusRowsFast, MP_calcFocusTable, 3},
    };
    return info[kind];
}

int runDisc(int kind, int width, int height, uint16_t* src, uint16_t* dst, Params* params) {
    if (width <= 0 || height <= 0)
        return 0;
    const KindInfo& k = infoOf(kind);
    const float s0 = MP_SlotUnit(params->p[0][0]);
    const float s1 = MP_SlotUnit(params->p[1][0]);
    int r, step, disc;
    if (kind == kVariance) {
        // Radius up to 50 at loop step 1, not rounded to a lattice; the disc of the runner's margin s0 x 50.
        const float r0 = s0 * 50.0f * params->previewscalingfactor * params->unit_kernel_multiplier;
        r = std::min(std::max(MP_TruncToInt(r0), 1), MP_MAX_KERNEL_HEIGHT);
        step = 1;
        const int margin = MP_TruncToInt(s0 * 50.0f * params->previewscalingfactor);
        disc = MP_TruncToInt(static_cast<float>(margin) * params->unit_kernel_multiplier);
    } else {
        const MP_RadiusStep rs = MP_calcLoopstep(s0, 500.0f, params);
        r = rs.radius;
        step = rs.step;
        const int margin = MP_TruncToInt(s0 * 500.0f * params->previewscalingfactor);
        disc = MP_TruncToInt(static_cast<float>(margin) * params->unit_kernel_multiplier);
    }
    disc = std::min(std::max(disc, 1), MP_MAX_KERNEL_HEIGHT);

    DiscValues v;
    v.rangeConstant = rangeConstantOf(kind);
    float exponent = 1.0f;
    if (kind == kVariance)
        exponent = s1 * 0.999f + 0.001f;
    else if (kind == kImage || kind == kColor)
        exponent = (s1 * 0.999f + 0.001f) * 2.0f;
    else if (kind == kVeiling) {
        v.strength = s1;
        exponent = 1.0f - s1 * 0.5f;
    } else if (kind == kChannel) {
        v.amount[0] = s1;
        v.amount[1] = MP_SlotUnit(params->p[2][0]);
        v.amount[2] = MP_SlotUnit(params->p[3][0]);
    } else if (kind == kFocus) {
        v.V = 1.99f * std::pow(1.0f - s1, 0.33f);
        v.cx = MP_SlotUnit(params->p[2][0]);
        v.cy = MP_SlotUnit(params->p[2][1]);
    }
    if (kind == kColor) {
        float q[3] = {MP_SlotUnit(params->p[2][2]) + 0.001f, MP_SlotUnit(params->p[2][3]) + 0.001f,
                      MP_SlotUnit(params->p[2][4]) + 0.001f};
        MP_Normalize3(q);
        v.ref[0] = q[0];
        v.ref[1] = q[1];
        v.ref[2] = q[2];
    }

    const size_t pixels = MP_NoiseImageBytes(width, height, 1);
    // The scratch image, then the luminance plane of the neighbours.
    uint8_t* scratch = MP_NoiseScratch(pixels * 8);
    if (!scratch)
        return -1;
    if (MP_PrepareGeometrySets(width, height, k.layerSlot + 1, params) < 0)
        return -1;
    MP_Neighbourhood nb;
    const bool pano = kind != kFocus && MP_UI_GetPanoramaMode() != 0;
    if (nb.prepare(width, height, r, step, pano, params, disc) != 0)
        return -1;

    auto* plane = reinterpret_cast<uint16_t*>(scratch + pixels * 6);
    const float scale = 65535.0f / static_cast<float>(r * 2 * r);
    bool complete = MP_RunLumPlane(width, height, src, plane, params);
    complete = MP_RunGaussWeightTable(r, scale, nb.widest) && complete;
    TaskFuncParams tmpl = KernelTaskTemplate;
    tmpl.params = params;
    tmpl.job = &KernelJob;
    KernelJob.powerExponent = exponent;
    complete = MP_RunTableTasks(k.tables, tmpl) && complete;
    if (!complete || MP_UI_GetAbort())
        return 0;

    KernelJob.width = width;
    KernelJob.height = height;
    KernelJob.src = src;
    KernelJob.dst = reinterpret_cast<uint16_t*>(scratch);
    KernelJob.params = params;
    KernelJob.radius = r;
    KernelJob.step = step;
    KernelJob.weightScale = scale;
    KernelJob.scratch = scratch;
    KernelJob.lumPlane = plane;
    KernelJob.layerMethod = MP_LayerMethodId(params->p[k.layerSlot][0]);
    KernelJob.opacity = MP_LayerOpacity(params, k.layerSlot);
    KernelJob.aux[kWindow] = &nb;
    KernelJob.aux[kValues] = &v;
    const MP_TaskFunc rows = MP_NeedsFullRowTask(params, k.layerSlot) ? k.full : k.fast;
    complete = MP_RunRowBatches(rows, tmpl, height, MP_CADENCE_EVERY);
    KernelJob.aux[kWindow] = nullptr;
    KernelJob.aux[kValues] = nullptr;
    if (complete && !MP_UI_GetAbort())
        std::memcpy(dst, scratch, pixels * 6);
    return 0;
}
} // namespace

void MP_calcVarianceTables(TaskFuncParams t) {
    const auto* job = static_cast<const KernelJobRecord*>(t.job);
    powerTable(MP_WorkTableA, t.firstRow, t.endRow, job->powerExponent);
    curveTable(t.params, 2, t.firstRow, t.endRow, MP_WorkTableB);
    rangeTable(t.firstRow, t.endRow, 0.05f);
}

void MP_calcChannelSmoothTable(TaskFuncParams t) { rangeTable(t.firstRow, t.endRow, 0.05f); }

void MP_calcVeilingGlareTables(TaskFuncParams t) {
    const auto* job = static_cast<const KernelJobRecord*>(t.job);
    powerTable(MP_WorkTableA, t.firstRow, t.endRow, job->powerExponent);
    curveTable(t.params, 2, t.firstRow, t.endRow, MP_WorkTableB);
    rangeTable(t.firstRow, t.endRow, 0.010000001f);
}

void MP_calcColorSmoothTables(TaskFuncParams t) {
    const auto* job = static_cast<const KernelJobRecord*>(t.job);
    powerTable(MP_WorkTableA, t.firstRow, t.endRow, job->powerExponent);
    powerTable(MP_WorkTableB, t.firstRow, t.endRow, 24.0f);
    rangeTable(t.firstRow, t.endRow, 0.05f);
}

void MP_calcFocusTable(TaskFuncParams t) { rangeTable(t.firstRow, t.endRow, 0.25f); }

MP_ROW_CLONES void MP_calcDeNoiseVarianceRowsFull(TaskFuncParams t) { discRows<kVariance, true>(t); }
MP_ROW_CLONES void MP_calcDeNoiseVarianceRowsFast(TaskFuncParams t) { discRows<kVariance, false>(t); }
MP_ROW_CLONES void MP_calcChannelSmoothRowsFull(TaskFuncParams t) { discRows<kChannel, true>(t); }
MP_ROW_CLONES void MP_calcChannelSmoothRowsFast(TaskFuncParams t) { discRows<kChannel, false>(t); }
MP_ROW_CLONES void MP_calcImageSmoothRowsFull(TaskFuncParams t) { discRows<kImage, true>(t); }
MP_ROW_CLONES void MP_calcImageSmoothRowsFast(TaskFuncParams t) { discRows<kImage, false>(t); }
MP_ROW_CLONES void MP_calcVeilingGlareRowsFull(TaskFuncParams t) { discRows<kVeiling, true>(t); }
MP_ROW_CLONES void MP_calcVeilingGlareRowsFast(TaskFuncParams t) { discRows<kVeiling, false>(t); }
MP_ROW_CLONES void MP_calcColorSmoothRowsFull(TaskFuncParams t) { discRows<kColor, true>(t); }
MP_ROW_CLONES void MP_calcColorSmoothRowsFast(TaskFuncParams t) { discRows<kColor, false>(t); }
MP_ROW_CLONES void MP_calcFocusRowsFull(TaskFuncParams t) { discRows<kFocus, true>(t); }
MP_ROW_CLONES void MP_calcFocusRowsFast(TaskFuncParams t) { discRows<kFocus, false>(t); }

int MP_calcPixelDeNoiseVariance(int w, int h, uint16_t* s, uint16_t* d, int, int, Params* p) {
    return runDisc(kVariance, w, h, s, d, p);
}
int MP_calcPixelChannelSmooth(int w, int h, uint16_t* s, uint16_t* d, int, int, Params* p) {
    return runDisc(kChannel, w, h, s, d, p);
}
int MP_calcPixelImageSmooth(int w, int h, uint16_t* s, uint16_t* d, int, int, Params* p) {
    return runDisc(kImage, w, h, s, d, p);
}
int MP_calcPixelVeilingGlare(int w, int h, uint16_t* s, uint16_t* d, int, int, Params* p) {
    return runDisc(kVeiling, w, h, s, d, p);
}
int MP_calcPixelColorSmooth(int w, int h, uint16_t* s, uint16_t* d, int, int, Params* p) {
    return runDisc(kColor, w, h, s, d, p);
}
int MP_calcPixelFocus(int w, int h, uint16_t* s, uint16_t* d, int, int, Params* p) {
    return runDisc(kFocus, w, h, s, d, p);
}
