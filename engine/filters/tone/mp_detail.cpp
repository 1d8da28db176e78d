#include "mp_detail.h"

#include "../../mp_layer.h"
#include "../../mp_row_dispatch.h"
#include "../../mp_settings.h"
#include "../../mp_support.h"
#include "../../mp_table_tasks.h"
#include "mp_lumplane.h"
#include "mp_tone_frame.h"

#include <cmath>
#include <cstring>

// Phases of every run, one after the other: scratch memory, local masks, the neighbourhood window (the
// disc of the margin rule, the panorama wrap table), the luminance plane, the spatial weights
// out to the widest half-width, the tables, then the rows in batches with progress after every batch.
// ColorEnhance and Oilpaint write their rows into a scratch image that is copied to the destination at the
// end (after an abort the copy is left out), so every kernel may run in place.

using namespace mp_tone;

namespace {

enum Kind { kEnhance, kColor, kArtwork, kOil };

constexpr int kWindow = 0;                          // KernelJob.aux
// ArtworkEnhance truncates its mean luminance with this tolerance (in 16-bit units).
constexpr double kMeanTolerance = 1e-6;
constexpr int kS1 = 0, kS2 = 1, kCr = 2, kCg = 3, kCb = 4; // KernelJob.fval

struct Ctx {
    const KernelJobRecord* j;
    const MP_Neighbourhood* nb;
    const uint16_t* plane;
    const float* W; // centre of the spatial weights
    int w;
    float lumr, lumg, lumb;
    explicit Ctx(const TaskFuncParams& t) {
        j = &job(t);
        nb = static_cast<const MP_Neighbourhood*>(j->aux[kWindow]);
        plane = j->lumPlane;
        W = MP_SpatialWeights + static_cast<size_t>(MP_MAX_KERNEL_HEIGHT) * MP_WEIGHT_TABLE_SIZE + MP_MAX_KERNEL_HEIGHT;
        w = j->width;
        lumr = j->params->lumr;
        lumg = j->params->lumg;
        lumb = j->params->lumb;
    }
    int q0(const MP_RGB& c) const { return MP_TableIndex(((c.g * lumg + c.r * lumr) + c.b * lumb) * 65535.0f); }
    float weight(int ky, int kx) const { return W[ky * MP_WEIGHT_TABLE_SIZE + kx]; }
    int lumAt(int sy, int sx) const { return plane[static_cast<size_t>(sy) * w + sx]; }
};

// --- blocks of adjacent pixels -----------------------------------------------------------------------------
//
// Far from the left and right edges every pixel of a row has the same window shape and sample (ky, kx) of
// pixel x + i sits at column x + i + kx: kLanes adjacent pixels read kLanes adjacent plane values with one
// spatial weight. Each kernel keeps its lanes' sums side by side, so the compiler computes them as vectors,
// while every pixel still adds its samples in the window's row-major order, exactly as the window walk of a
// single pixel does. Table entries that are a plain division or root are computed as their tables are built
// (the same correctly rounded operations give the same values) instead of being read per lane.

constexpr int kLanes = 16;
// Columns per tile: a task walks its rows tile by tile, so the rows under a window stay in cache.
constexpr int kTileColumns = 512;
static_assert(kTileColumns <= MP_FINISH_CHUNK, "a tile's mask weights are computed in one call");

// 1 / (a / 65535 + 0.001): entry a of the reciprocal tables.
inline float reciprocal(int a) { return 1.0f / (static_cast<float>(a) * MP_INV65535 + 0.001f); }
// sqrt(a / 65535): entry a of Enhance's root table.
inline float root(int a) { return std::sqrt(static_cast<float>(a) * MP_INV65535); }

// Calls fn(wv, lum, rgb) for every sample of pixels x .. x + kLanes - 1 of row y in the window's row-major
// order: wv the spatial weight, lum the plane at the sample of lane 0 (lane i at lum[i]), rgb the source
// pixel there (lane i at rgb[3 * i]). Every window column must lie inside the image. Returns the samples per
// pixel.
template <class Fn>
MP_ROW_INLINE int visitLanes(const Ctx& c, const uint16_t* src, int x, int y, Fn&& fn) {
    const MP_Neighbourhood& nb = *c.nb;
    int first, last;
    nb.rows(y, first, last);
    const int step = nb.step;
    int count = 0;
    for (int ky = first; ky <= last; ky += step) {
        const int h = nb.half[MP_MAX_KERNEL_HEIGHT + ky];
        const size_t at = static_cast<size_t>(y + ky) * c.w + x;
        const uint16_t* lum = c.plane ? c.plane + at : nullptr;
        const uint16_t* rgb = src + 3 * at;
        const float* wrow = c.W + ky * MP_WEIGHT_TABLE_SIZE;
        for (int kx = -h; kx <= h; kx += step, ++count)
            fn(wrow[kx], lum ? lum + kx : nullptr, rgb + 3 * kx);
    }
    return count;
}

// The row loop of every detail kernel: column tiles, blocks of kLanes pixels where no window column is
// clipped, single pixels elsewhere. K provides Sums, one(x, y, px) -> Sums for a single pixel,
// block(x, y, px[], sums[]) for a block and effect(px, sums) -> MP_RGB. Full ends with the finishing step
// (a pixel of mask weight 0 is written back unchanged and its effect is not computed; a block of such
// pixels computes no window), the fast form clamps.
template <bool Full, class K>
MP_ROW_INLINE void detailRows(const TaskFuncParams& t, const Ctx& c, int layerSlot, int geometrySlot, K& k) {
    const KernelJobRecord& j = *c.j;
    const int w = c.w;
    MP_FinishState fin{};
    if (Full)
        fin = MP_FinishBegin(j.params, j.width, j.height, layerSlot, geometrySlot);
    const int lo = c.nb->widest;
    const int hi = w - c.nb->widest;
    for (int tx = 0; tx < w; tx += kTileColumns) {
        const int tend = w - tx > kTileColumns ? tx + kTileColumns : w;
        for (int y = t.firstRow; y < t.endRow; ++y) {
            const uint16_t* srcRow = j.src + static_cast<size_t>(y) * w * 3;
            uint16_t* dstRow = j.dst + static_cast<size_t>(y) * w * 3;
            const MP_TileRowFinish<Full> emit(fin, y, tx, tend, srcRow, dstRow);
            auto single = [&](int xx, const MP_RGB& px) { return k.effect(px, k.one(xx, y, px)); };
            emit.template walkBlocks<kLanes>(lo, hi, single, [&](int x, bool needed) {
                typename K::Sums sums[kLanes];
                if (needed) {
                    MP_RGB px[kLanes];
                    for (int i = 0; i < kLanes; ++i)
                        px[i] = MP_ReadPixel(srcRow + 3 * (x + i));
                    k.block(x, y, px, sums);
                }
                const int x0 = x;
                emit(x, x + kLanes, [&](int xx, const MP_RGB& px) { return k.effect(px, sums[xx - x0]); });
            });
        }
    }
}

struct EnhanceKernel {
    const Ctx& c;
    float s1, s2;
    const float* A;
    const float* B;
    const float* C;
    struct Sums {
        float wsum, det;
        int q0;
    };
    Sums one(int x, int y, const MP_RGB& px) const {
        Sums s{0.0f, 0.0f, c.q0(px)};
        const int q0 = s.q0;
        c.nb->visit(x, y, [&](int ky, int kx, int sy, int sx) {
            const int d = q0 - c.lumAt(sy, sx);
            const int a = d < 0 ? -d : d;
            const float wv = c.weight(ky, kx) * A[a];
            s.wsum += wv;
            const float bw = wv * B[a];
            s.det += d < 0 ? -bw : bw;
        });
        return s;
    }
    MP_ROW_INLINE void block(int x, int y, const MP_RGB* px, Sums* out) const {
        int q0[kLanes];
        float wsum[kLanes], det[kLanes];
        for (int i = 0; i < kLanes; ++i) {
            q0[i] = c.q0(px[i]);
            wsum[i] = det[i] = 0.0f;
        }
        visitLanes(c, c.j->src, x, y, [&](float wt, const uint16_t* lum, const uint16_t*) {
            for (int i = 0; i < kLanes; ++i) {
                const int d = q0[i] - lum[i];
                const int a = d < 0 ? -d : d;
                const float wv = wt * reciprocal(a);
                wsum[i] += wv;
                const float bw = wv * root(a);
                det[i] += d < 0 ? -bw : bw;
            }
        });
        for (int i = 0; i < kLanes; ++i)
            out[i] = {wsum[i], det[i], q0[i]};
    }
    MP_RGB effect(const MP_RGB& px, const Sums& s) const {
        const float det = s.wsum > 0.0f ? s.det * (1.0f / s.wsum) : 0.0f; // an empty window leaves the pixel as it is
        const float n = std::sqrt(px.r * px.r + px.g * px.g + px.b * px.b);
        const float g = ((MP_TM_MIKRO_MUL * det / (n + 0.001f) + 1.0f) * s2 + (det * MP_TM_MAKRO_MUL + 1.0f) * (1.0f - s2)) * s1 +
                        (1.0f - s1);
        const float m = C[s.q0], u = 1.0f - m;
        return MP_RGB{u * px.r + m * (g * px.r), u * px.g + m * (g * px.g), u * px.b + m * (g * px.b)};
    }
};

template <bool Full>
MP_ROW_INLINE void enhanceRows(const TaskFuncParams& t) {
    const Ctx c(t);
    EnhanceKernel k{c, c.j->fval[kS1], c.j->fval[kS2], MP_WorkTableA, MP_WorkTableB, MP_WorkTableC};
    detailRows<Full>(t, c, 4, 5, k);
}

struct ColorEnhanceKernel {
    const Ctx& c;
    float s2;
    float nt[3];
    const float* A;
    const float* B;
    const float* C;
    const uint16_t* src;
    struct Sums {
        float wsum, det, sr, sg, sb;
    };
    Sums one(int x, int y, const MP_RGB& px) const {
        const int q0 = c.q0(px);
        Sums s{0.0001f, 0.0f, 0.0f, 0.0f, 0.0f};
        c.nb->visit(x, y, [&](int ky, int kx, int sy, int sx) {
            const int d = q0 - c.lumAt(sy, sx);
            const int a = d < 0 ? -d : d;
            const float wv = c.weight(ky, kx) * C[a];
            s.wsum += wv;
            // sign(d): an equal neighbour adds nothing, also where a power below 0 (sliders beyond
            // their range) makes A[0] infinite.
            if (d != 0) {
                const float aw = wv * A[a];
                s.det += d < 0 ? -aw : aw;
            }
            const uint16_t* q = src + (static_cast<size_t>(sy) * c.w + sx) * 3;
            s.sr += q[0] * wv;
            s.sg += q[1] * wv;
            s.sb += q[2] * wv;
        });
        return s;
    }
    MP_ROW_INLINE void block(int x, int y, const MP_RGB* px, Sums* out) const {
        int q0[kLanes];
        float wsum[kLanes], det[kLanes], sr[kLanes], sg[kLanes], sb[kLanes];
        for (int i = 0; i < kLanes; ++i) {
            q0[i] = c.q0(px[i]);
            wsum[i] = 0.0001f;
            det[i] = sr[i] = sg[i] = sb[i] = 0.0f;
        }
        visitLanes(c, src, x, y, [&](float wt, const uint16_t* lum, const uint16_t* rgb) {
            for (int i = 0; i < kLanes; ++i) {
                const int d = q0[i] - lum[i];
                const int a = d < 0 ? -d : d;
                const float wv = wt * reciprocal(a);
                wsum[i] += wv;
                // An equal neighbour adds +0, which leaves a sum that started at +0 as it is.
                const float aw = wv * A[a];
                det[i] += d < 0 ? -aw : (d > 0 ? aw : 0.0f);
                sr[i] += static_cast<float>(rgb[3 * i]) * wv;
                sg[i] += static_cast<float>(rgb[3 * i + 1]) * wv;
                sb[i] += static_cast<float>(rgb[3 * i + 2]) * wv;
            }
        });
        for (int i = 0; i < kLanes; ++i)
            out[i] = {wsum[i], det[i], sr[i], sg[i], sb[i]};
    }
    MP_RGB effect(const MP_RGB& px, const Sums& s) const {
        const float inv = 1.0f / s.wsum;
        const float det = s.det * inv;
        const float k = inv * MP_INV65535;
        const float mr = s.sr * k, mg = s.sg * k, mb = s.sb * k;
        const float ml = std::sqrt(mr * mr + mg * mg + mb * mb) + 0.001f;
        const float sd = std::fabs(nt[0] - mr / ml) + std::fabs(nt[1] - mg / ml) + std::fabs(nt[2] - mb / ml);
        const float v = B[MP_TableIndex((1.0f - sd * 0.333333f) * 65535.0f)];
        const float n = std::sqrt(px.r * px.r + px.g * px.g + px.b * px.b);
        const float g = v * ((MP_TM_MIKRO_MUL * det / (n + 0.001f) + 1.0f) * s2 + (det + 1.0f) * (1.0f - s2)) + (1.0f - v);
        return MP_RGB{g * px.r, g * px.g, g * px.b};
    }
};

template <bool Full>
MP_ROW_INLINE void colorEnhanceRows(const TaskFuncParams& t) {
    const Ctx c(t);
    ColorEnhanceKernel k{c, c.j->fval[kS2], {c.j->fval[kCr] + 0.001f, c.j->fval[kCg] + 0.001f, c.j->fval[kCb] + 0.001f},
                         MP_WorkTableA, MP_WorkTableB, MP_WorkTableC, c.j->src};
    MP_Normalize3(k.nt);
    detailRows<Full>(t, c, 4, 5, k);
}

struct ArtworkKernel {
    const Ctx& c;
    const float* A;
    const float* C;
    struct Sums {
        bool empty;
        float wsum2, det;
    };
    // The bilateral mean in double: its truncation is the formula's value. Over a uniform window the sums
    // give the plane value itself up to a rounding far below 1e-6, which the tolerance absorbs, so a flat
    // grey is not pushed one below its own level (where the steep power would darken it).
    static int meanIndex(double wsum, double lsum) {
        const double mean = lsum / wsum + kMeanTolerance;
        return mean >= 65535.0 ? 65535 : (mean > 0.0 ? static_cast<int>(mean) : 0);
    }
    Sums one(int x, int y, const MP_RGB& px) const {
        const int q0 = c.q0(px);
        double wsum = 0.0, lsum = 0.0;
        c.nb->visit(x, y, [&](int ky, int kx, int sy, int sx) {
            const int l = c.lumAt(sy, sx);
            const int d = q0 - l;
            const double wv = c.weight(ky, kx) * C[d < 0 ? -d : d];
            wsum += wv;
            lsum += static_cast<double>(l) * wv;
        });
        if (!(wsum > 0.0))
            return {true, 0.0f, 0.0f}; // an empty window: det 0, gain 1
        const int qm = meanIndex(wsum, lsum);
        Sums s{false, 0.0f, 0.0f};
        c.nb->visit(x, y, [&](int ky, int kx, int sy, int sx) {
            const int d = qm - c.lumAt(sy, sx);
            const int a = d < 0 ? -d : d;
            const float wv = c.weight(ky, kx) * C[a];
            s.wsum2 += wv;
            // sign(d): an equal neighbour adds nothing.
            if (d != 0) {
                const float aw = wv * A[a];
                s.det += d < 0 ? -aw : aw;
            }
        });
        return s;
    }
    MP_ROW_INLINE void block(int x, int y, const MP_RGB* px, Sums* out) const {
        int q[kLanes];
        double wsum[kLanes], lsum[kLanes];
        for (int i = 0; i < kLanes; ++i) {
            q[i] = c.q0(px[i]);
            wsum[i] = lsum[i] = 0.0;
        }
        const uint16_t* src = c.j->src;
        visitLanes(c, src, x, y, [&](float wt, const uint16_t* lum, const uint16_t*) {
            for (int i = 0; i < kLanes; ++i) {
                const int l = lum[i];
                const int d = q[i] - l;
                const double wv = wt * reciprocal(d < 0 ? -d : d);
                wsum[i] += wv;
                lsum[i] += static_cast<double>(l) * wv;
            }
        });
        float wsum2[kLanes], det[kLanes];
        for (int i = 0; i < kLanes; ++i) {
            out[i].empty = !(wsum[i] > 0.0);
            q[i] = out[i].empty ? 0 : meanIndex(wsum[i], lsum[i]);
            wsum2[i] = det[i] = 0.0f;
        }
        visitLanes(c, src, x, y, [&](float wt, const uint16_t* lum, const uint16_t*) {
            for (int i = 0; i < kLanes; ++i) {
                const int d = q[i] - lum[i];
                const int a = d < 0 ? -d : d;
                const float wv = wt * reciprocal(a);
                wsum2[i] += wv;
                // An equal neighbour adds +0, which leaves a sum that started at +0 as it is.
                const float aw = wv * A[a];
                det[i] += d < 0 ? -aw : (d > 0 ? aw : 0.0f);
            }
        });
        for (int i = 0; i < kLanes; ++i) {
            out[i].wsum2 = wsum2[i];
            out[i].det = det[i];
        }
    }
    MP_RGB effect(const MP_RGB& px, const Sums& s) const {
        if (s.empty)
            return px;
        const float g = (s.wsum2 > 0.0f ? s.det / s.wsum2 : 0.0f) + 1.0f;
        return MP_RGB{g * px.r, g * px.g, g * px.b};
    }
};

template <bool Full>
MP_ROW_INLINE void artworkRows(const TaskFuncParams& t) {
    const Ctx c(t);
    ArtworkKernel k{c, MP_WorkTableA, MP_WorkTableC};
    detailRows<Full>(t, c, 2, 3, k);
}

struct OilKernel {
    const Ctx& c;
    const uint16_t* src;
    struct Sums {
        int n, j;
        int64_t sr, sg, sb;
    };
    Sums one(int x, int y, const MP_RGB& px) const {
        const int qc = 3 * c.q0(px);
        Sums s{0, 0, 0, 0, 0};
        c.nb->visit(x, y, [&](int, int, int sy, int sx) {
            const uint16_t* q = src + (static_cast<size_t>(sy) * c.w + sx) * 3;
            ++s.n;
            s.sr += q[0];
            s.sg += q[1];
            s.sb += q[2];
            if (q[0] + q[1] + q[2] < qc)
                ++s.j;
        });
        return s;
    }
    // Up to 32767 samples a pixel the channel sums fit 32 bits, which halves the width of the vectors.
    MP_ROW_INLINE void block(int x, int y, const MP_RGB* px, Sums* out) const {
        const MP_Neighbourhood& nb = *c.nb;
        const long most = (2L * nb.radius / nb.step + 1) * (2L * nb.widest / nb.step + 1);
        if (most < 32768)
            blockIn<int32_t>(x, y, px, out);
        else
            blockIn<int64_t>(x, y, px, out);
    }
    template <class Sum>
    MP_ROW_INLINE void blockIn(int x, int y, const MP_RGB* px, Sums* out) const {
        int qc[kLanes], j[kLanes];
        Sum sr[kLanes], sg[kLanes], sb[kLanes];
        for (int i = 0; i < kLanes; ++i) {
            qc[i] = 3 * c.q0(px[i]);
            j[i] = 0;
            sr[i] = sg[i] = sb[i] = 0;
        }
        const int n = visitLanes(c, src, x, y, [&](float, const uint16_t*, const uint16_t* rgb) {
            for (int i = 0; i < kLanes; ++i) {
                const int r = rgb[3 * i], g = rgb[3 * i + 1], b = rgb[3 * i + 2];
                sr[i] += r;
                sg[i] += g;
                sb[i] += b;
                j[i] += r + g + b < qc[i] ? 1 : 0;
            }
        });
        for (int i = 0; i < kLanes; ++i)
            out[i] = {n, j[i], sr[i], sg[i], sb[i]};
    }
    MP_RGB effect(const MP_RGB& px, const Sums& s) const {
        const int n = s.n, j = s.j;
        if (n == 0 || (n / 4 < j && j < 3 * n / 4))
            return px; // an empty window keeps the pixel's own colour
        const float k = MP_INV65535 / static_cast<float>(n);
        return MP_RGB{static_cast<float>(s.sr) * k, static_cast<float>(s.sg) * k, static_cast<float>(s.sb) * k};
    }
};

template <bool Full>
MP_ROW_INLINE void oilRows(const TaskFuncParams& t) {
    const Ctx c(t);
    OilKernel k{c, c.j->src};
    detailRows<Full>(t, c, 1, 2, k);
}

int runDetail(Kind kind, int width, int height, uint16_t* src, uint16_t* dst, Params* params) {
    if (!params)
        return -2;
    if (width < 1 || height < 1)
        return 0;
    const MP_RadiusStep rs = MP_calcLoopstep(slider(params, 0), 500.0f, params);
    const int r = rs.radius;
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    const size_t planeBytes = kind == kOil ? 0 : pixels * 2;
    const size_t imageBytes = (kind == kColor || kind == kOil) ? pixels * 6 : 0;
    uint8_t* buffer = scratch(planeBytes + imageBytes);
    if (!buffer)
        return -1;
    const int layerSlot = kind == kArtwork ? 2 : (kind == kOil ? 1 : 4);
    const int geoSlot = layerSlot + 1;
    if (MP_PrepareGeometrySets(width, height, geoSlot, params) < 0)
        return -1;
    MP_Neighbourhood nb;
    if (nb.prepare(width, height, r, rs.step, MP_UI_GetPanoramaMode() != 0, params) != 0)
        return -1;

    auto* plane = kind == kOil ? nullptr : reinterpret_cast<uint16_t*>(buffer);
    auto* image = imageBytes ? reinterpret_cast<uint16_t*>(buffer + planeBytes) : nullptr;
    bool complete = true;
    if (plane) {
        complete = MP_RunLumPlane(width, height, src, plane, params);
        const float rr = static_cast<float>(r * r);
        const float scale = kind == kArtwork ? 1.0f / rr : 65535.0f / static_cast<float>(r * 2 * r);
        complete = MP_RunGaussWeightTable(r, scale, nb.widest) && complete;
    }
    TaskFuncParams tmpl = beginJob(width, height, src, image ? image : dst, params, layerSlot);
    // ArtworkEnhance's Detail is held to 0..1: far above it the power turns negative, its table overflows and
    // the gain carries every pixel to black.
    const float s1 = kind == kArtwork ? unitSlider(params, 1) : slider(params, 1), s2 = slider(params, 2);
    KernelJob.radius = r;
    KernelJob.step = rs.step;
    KernelJob.lumPlane = plane;
    KernelJob.fval[kS1] = s1;
    KernelJob.fval[kS2] = s2;
    KernelJob.fval[kCr] = slider(params, 3, 2);
    KernelJob.fval[kCg] = slider(params, 3, 3);
    KernelJob.fval[kCb] = slider(params, 3, 4);
    KernelJob.powerExponent = kind == kColor ? 1.0f - s1 * 0.5f : 0.5f - s1 * 0.5f + 0.001f;
    MP_TaskFunc tables = kind == kEnhance ? MP_calcEnhanceTables
                                          : (kind == kColor ? MP_calcColorEnhanceTables
                                                            : (kind == kArtwork ? MP_calcArtworkEnhanceTable : nullptr));
    if (complete && tables)
        complete = MP_RunTableTasks(tables, tmpl);
    if (!complete)
        return 0; // aborted: no row may read half-built tables
    static const MP_TaskFunc full[] = {MP_calcEnhanceRowsFull, MP_calcColorEnhanceRowsFull,
                                       MP_calcArtworkEnhanceRowsFull, MP_calcOilpaintRowsFull};
    static const MP_TaskFunc fast[] = {MP_calcEnhanceRowsFast, MP_calcColorEnhanceRowsFast,
                                       MP_calcArtworkEnhanceRowsFast, MP_calcOilpaintRowsFast};
    KernelJob.aux[kWindow] = &nb;
    complete = MP_RunRowBatches(MP_NeedsFullRowTask(params, layerSlot) ? full[kind] : fast[kind], tmpl, height, 1);
    KernelJob.aux[kWindow] = nullptr;
    KernelJob.lumPlane = nullptr;
    if (image && complete)
        std::memcpy(dst, image, imageBytes);
    return 0;
}

} // namespace

void MP_calcEnhanceTables(TaskFuncParams t) {
    for (int i = t.firstRow; i < t.endRow; ++i) {
        const float x = static_cast<float>(i) * MP_INV65535;
        MP_WorkTableA[i] = 1.0f / (x + 0.001f);
        MP_WorkTableB[i] = std::sqrt(x);
    }
    float v[12];
    for (int i = 0; i < 12; ++i)
        v[i] = finite(t.params->p[3][i]);
    MP_cubicSplineTable(t.firstRow, t.endRow, MP_WorkTableC, v[0], v[2], v[4], v[6], v[8], v[10], v[1], v[3], v[5],
                        v[7], v[9], v[11]);
}

void MP_calcColorEnhanceTables(TaskFuncParams t) {
    const float p = job(t).powerExponent;
    for (int i = t.firstRow; i < t.endRow; ++i) {
        const float x = static_cast<float>(i) * MP_INV65535;
        MP_WorkTableA[i] = std::pow(x, p);
        MP_WorkTableB[i] = std::pow(x, 24.0f);
        MP_WorkTableC[i] = 1.0f / (x + 0.001f);
    }
}

void MP_calcArtworkEnhanceTable(TaskFuncParams t) {
    const float p = job(t).powerExponent;
    for (int i = t.firstRow; i < t.endRow; ++i) {
        const float x = static_cast<float>(i) * MP_INV65535;
        MP_WorkTableA[i] = std::pow(x, p);
        MP_WorkTableC[i] = 1.0f / (x + 0.001f);
    }
}

MP_ROW_CLONES void MP_calcEnhanceRowsFull(TaskFuncParams t) { enhanceRows<true>(t); }
MP_ROW_CLONES void MP_calcEnhanceRowsFast(TaskFuncParams t) { enhanceRows<false>(t); }
MP_ROW_CLONES void MP_calcColorEnhanceRowsFull(TaskFuncParams t) { colorEnhanceRows<true>(t); }
MP_ROW_CLONES void MP_calcColorEnhanceRowsFast(TaskFuncParams t) { colorEnhanceRows<false>(t); }
MP_ROW_CLONES void MP_calcArtworkEnhanceRowsFull(TaskFuncParams t) { artworkRows<true>(t); }
MP_ROW_CLONES void MP_calcArtworkEnhanceRowsFast(TaskFuncParams t) { artworkRows<false>(t); }
MP_ROW_CLONES void MP_calcOilpaintRowsFull(TaskFuncParams t) { oilRows<true>(t); }
MP_ROW_CLONES void MP_calcOilpaintRowsFast(TaskFuncParams t) { oilRows<false>(t); }

int MP_calcPixelEnhance(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    return runDetail(kEnhance, width, height, src, dst, params);
}
int MP_calcPixelColorEnhance(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    return runDetail(kColor, width, height, src, dst, params);
}
int MP_calcPixelArtworkEnhance(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    return runDetail(kArtwork, width, height, src, dst, params);
}
int MP_calcPixelOilpaint(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    return runDetail(kOil, width, height, src, dst, params);
}
