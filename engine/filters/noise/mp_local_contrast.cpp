// LocalContrast, LocalContour, ColorContrast and ImageBloom: each pixel against a weighted mean of the disc
// around it (half-widths of Params.lx, loop step lattice, clipped at the edges or wrapped in panorama mode).
// Every kind reads neighbour luminance from the luminance plane; LocalContrast and LocalContour write the
// destination in place, ColorContrast and ImageBloom write a scratch image that is copied at the end (not
// after an abort).
#include "mp_noise.h"
#include "mp_noise_frame.h"

#include "../../image/mp_statistics.h"
#include "../../mp_layer.h"
#include "../../mp_row_dispatch.h"
#include "../../mp_settings.h"
#include "../../mp_table_tasks.h"
#include "../tone/mp_lumplane.h"
#include "../mp_slot.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
enum Kind { kContrast = 0, kContour = 1, kColor = 2, kBloom = 3 };

constexpr int kWindow = 0;   // aux: the MP_Neighbourhood of the run
constexpr int kStrength = 0; // fval
constexpr int kGainR = 1;    // fval: glow gains of ImageBloom
constexpr int kGainG = 2;
constexpr int kGainB = 3;

inline const float* weightRow(int ky) {
    return MP_SpatialWeights + static_cast<size_t>(MP_MAX_KERNEL_HEIGHT + ky) * MP_WEIGHT_TABLE_SIZE +
           MP_MAX_KERNEL_HEIGHT;
}

// The weighted sums of one pixel's window.
struct DiscSums {
    float sw = 0.0f, sv = 0.0f, sr = 0.0f, sg = 0.0f, sb = 0.0f;
    int n = 0; // samples
};

// Per-run values of a row task.
struct DiscContext {
    int w;
    const MP_Neighbourhood* nb;
    const uint16_t* plane;
    const uint16_t* src;
    float strength;
    float lr, lg, lb;
    const float* C;
    const float* D;
    const float* curve;
    float gains[3];
    float T;
};

// The range weight of a luminance difference a (0..65535): the entry a of work table C, computed as the table
// is built (the same correctly rounded operations give the same value), so lanes need no table read.
inline float rangeWeight(int a) { return 1.0f / (static_cast<float>(a) * MP_INV65535 + 0.01f); }

// The sums of pixel (x, y) through the window's clipping or wrapping, in the window's row-major order.
template <int K>
inline DiscSums pixelSums(const DiscContext& c, int x, int y, int Li) {
    DiscSums s;
    const int w = c.w;
    s.n = c.nb->visit(x, y, [&](int ky, int kx, int sy, int sx) {
        const size_t i = static_cast<size_t>(sy) * w + sx;
        if (K == kBloom) {
            const float wt = weightRow(ky)[kx];
            s.sw += wt;
            s.sv += c.plane[i] * wt;
            return;
        }
        const int v = c.plane[i];
        const int d = Li - v;
        const float wt = c.C[d < 0 ? -d : d] * weightRow(ky)[kx];
        s.sw += wt;
        if (K == kColor) {
            const uint16_t* px = c.src + 3 * i;
            s.sr += px[0] * wt;
            s.sg += px[1] * wt;
            s.sb += px[2] * wt;
        } else {
            s.sv += v * wt;
        }
    });
    return s;
}

// The effect colour of a pixel of colour c from its window sums.
template <int K>
inline MP_RGB discEffect(const DiscContext& k, MP_RGB c, const DiscSums& s) {
    const float strength = k.strength;
    const float L = c.g * k.lg + c.r * k.lr + c.b * k.lb;
    const int Li = MP_TableIndex(L * 65535.0f);
    const float* D = k.D;
    // A window without samples (a loop step wider than the radius at the first row) counts as flat.
    const bool empty = s.n == 0 || !(s.sw > 0.0f);
    MP_RGB e;
    if (K == kContrast) {
        const float mean = empty ? L : (1.0f / s.sw) * (s.sv * MP_INV65535);
        const float diff = L - mean;
        const float tv = D[MP_ModIndex(std::fabs(diff) * 65535.0f)];
        const float ln = diff >= 0.0f ? L + tv * strength : L - tv * strength;
        const float ratio = ln / (L + 0.001f);
        e = {MP_Clamp01(ratio * c.r), MP_Clamp01(ratio * c.g), MP_Clamp01(ratio * c.b)};
    } else if (K == kContour) {
        const float mean = empty ? L : (s.sv * MP_INV65535) / s.sw;
        const float a = std::fabs(L - mean);
        const float f = 1.0f - (1.0f - a * (strength * 20.0f));
        e = {MP_Clamp01((f * c.r) * c.r + c.r), MP_Clamp01((f * c.g) * c.g + c.g),
             MP_Clamp01((f * c.b) * c.b + c.b)};
    } else if (K == kColor) {
        const float f = (1.0f / s.sw) * MP_INV65535;
        const float m[3] = {empty ? c.r : s.sr * f, empty ? c.g : s.sg * f, empty ? c.b : s.sb * f};
        const float ch[3] = {c.r, c.g, c.b};
        const float s7 = strength / 7.0f;
        const float base = (1.0f - s7) * L;
        const float inv = 1.0f / (L + 0.001f);
        float o[3];
        for (int i = 0; i < 3; ++i) {
            const float d = ch[i] - m[i];
            const float tv = d >= 0.0f ? strength * D[MP_ModIndex(d * 65535.0f)]
                                       : -strength * D[MP_ModIndex(-d * 65535.0f)];
            o[i] = MP_Clamp01((m[i] * s7 + base + tv) * ch[i] * inv);
        }
        e = {o[0], o[1], o[2]};
    } else {
        const float mean = empty ? L : s.sv * (1.0f / s.sw) * MP_INV65535;
        const float inv = 1.0f / (L + 0.001f);
        const float q = std::sqrt(L > 0.0f ? L : 0.0f);
        const float base = (1.0f - q) * mean;
        const float ch[3] = {c.r, c.g, c.b};
        const float b = k.curve[MP_ModIndex(L * 65535.0f)];
        float o[3];
        for (int i = 0; i < 3; ++i) {
            const float a = (mean * ch[i] * inv * q + base) * (k.T - k.gains[i]);
            o[i] = (a * 1.7f * a * strength + (1.0f - strength) * ch[i]) * b + (1.0f - b) * ch[i];
        }
        return {o[0], o[1], o[2]};
    }
    const float b = k.curve[Li];
    const float ub = 1.0f - b;
    return {ub * c.r + b * e.r, ub * c.g + b * e.g, ub * c.b + b * e.b};
}

// --- blocks of adjacent pixels -----------------------------------------------------------------------------
//
// Far from the left and right edges every pixel of a row has the same window shape and sample (ky, kx) of
// pixel x + i sits at column x + i + kx: kLanes adjacent pixels read kLanes adjacent plane values with one
// spatial weight. Their sums are kept side by side, so the compiler computes them as vectors, while each
// pixel still adds its samples in the window's row-major order, exactly as pixelSums does.

constexpr int kLanes = 16;
// Columns per tile: a task walks its rows tile by tile, so the rows under a window stay in cache.
constexpr int kTileColumns = 512;
static_assert(kTileColumns <= MP_FINISH_CHUNK, "a tile's mask weights are computed in one call");

struct LaneSums {
    float sw[kLanes], sv[kLanes], sr[kLanes], sg[kLanes], sb[kLanes];
};

// Sums of pixels x .. x + kLanes - 1 of row y (every window column inside the image). Returns the samples
// per pixel.
template <int K>
MP_ROW_INLINE int laneSums(const DiscContext& c, int x, int y, const int* Li, LaneSums& s) {
    for (int i = 0; i < kLanes; ++i)
        s.sw[i] = s.sv[i] = s.sr[i] = s.sg[i] = s.sb[i] = 0.0f;
    const MP_Neighbourhood& nb = *c.nb;
    int first, last;
    nb.rows(y, first, last);
    const int step = nb.step;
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
                const int v = p[i];
                const int d = Li[i] - v;
                const float wt = K == kBloom ? wv : rangeWeight(d < 0 ? -d : d) * wv;
                s.sw[i] += wt;
                if (K == kColor) {
                    s.sr[i] += static_cast<float>(q[3 * i]) * wt;
                    s.sg[i] += static_cast<float>(q[3 * i + 1]) * wt;
                    s.sb[i] += static_cast<float>(q[3 * i + 2]) * wt;
                } else {
                    s.sv[i] += static_cast<float>(v) * wt;
                }
            }
        }
    }
    return count;
}

template <int K, bool Full>
MP_ROW_INLINE void discRows(TaskFuncParams t) {
    const auto* job = static_cast<const KernelJobRecord*>(t.job);
    const Params* params = t.params;
    const int w = job->width;
    const int h = job->height;
    DiscContext c;
    c.w = w;
    c.nb = static_cast<const MP_Neighbourhood*>(job->aux[kWindow]);
    c.plane = job->lumPlane;
    c.src = job->src;
    c.strength = job->fval[kStrength];
    c.lr = params->lumr;
    c.lg = params->lumg;
    c.lb = params->lumb;
    c.C = MP_WorkTableC;
    c.D = MP_WorkTableD;
    c.curve = MP_WorkTableB;
    c.gains[0] = job->fval[kGainR];
    c.gains[1] = job->fval[kGainG];
    c.gains[2] = job->fval[kGainB];
    c.T = (c.gains[1] + c.gains[0] + c.gains[2]) * 0.33333f + 1.0f;
    const int layerSlot = K == kBloom ? 4 : 3;
    const MP_FinishState fin = MP_FinishBegin(params, w, h, layerSlot, layerSlot + 1);
    auto one = [&](int x, int y, MP_RGB px) -> MP_RGB {
        const float L = px.g * c.lg + px.r * c.lr + px.b * c.lb;
        return discEffect<K>(c, px, pixelSums<K>(c, x, y, MP_TableIndex(L * 65535.0f)));
    };
    // Blocks of adjacent pixels wherever no window column is clipped.
    const int lo = c.nb->widest;
    const int hi = w - c.nb->widest;
    for (int tx = 0; tx < w; tx += kTileColumns) {
        const int tend = w - tx > kTileColumns ? tx + kTileColumns : w;
        for (int y = t.firstRow; y < t.endRow; ++y) {
            const size_t row = static_cast<size_t>(y) * w * 3;
            const uint16_t* srcRow = job->src + row;
            uint16_t* dstRow = job->dst + row;
            auto single = [&](int x, MP_RGB px) { return one(x, y, px); };
            // The tile's mask weights are computed once; the fast form needs none.
            const MP_TileRowFinish<Full> emit(fin, y, tx, tend, srcRow, dstRow);
            emit.template walkBlocks<kLanes>(lo, hi, single, [&](int x, bool needed) {
                // With local masks a block whose pixels all lie outside them computes no window.
                LaneSums s;
                int count = 0;
                if (needed) {
                    int Li[kLanes];
                    for (int i = 0; i < kLanes; ++i) {
                        const MP_RGB px = MP_ReadPixel(srcRow + 3 * (x + i));
                        const float L = px.g * c.lg + px.r * c.lr + px.b * c.lb;
                        Li[i] = MP_TableIndex(L * 65535.0f);
                    }
                    count = laneSums<K>(c, x, y, Li, s);
                }
                const int x0 = x;
                emit(x, x + kLanes, [&](int xx, MP_RGB px) {
                    const int i = xx - x0;
                    DiscSums d;
                    d.sw = s.sw[i];
                    d.sv = s.sv[i];
                    d.sr = s.sr[i];
                    d.sg = s.sg[i];
                    d.sb = s.sb[i];
                    d.n = count;
                    return discEffect<K>(c, px, d);
                });
            });
        }
    }
}

template <bool WithD>
void contrastTables(TaskFuncParams t) {
    const float* q = t.params->p[2];
    MP_cubicSplineTable(t.firstRow, t.endRow, MP_WorkTableB, q[0], q[2], q[4], q[6], q[8], q[10], q[1], q[3], q[5],
                        q[7], q[9], q[11]);
    for (int i = t.firstRow; i < t.endRow; ++i) {
        const float x = static_cast<float>(i) * MP_INV65535;
        MP_WorkTableC[i] = 1.0f / (x + 0.01f);
        if (WithD)
            MP_WorkTableD[i] = std::pow(x, static_cast<float>(i) * 4.0f * MP_INV65535 + 1.0f);
    }
}

struct KindInfo {
    MP_TaskFunc full, fast, tables;
};

int runDisc(int kind, int width, int height, uint16_t* src, uint16_t* dst, Params* params) {
    if (width <= 0 || height <= 0)
        return 0;
    static const KindInfo info[4] = {
        {MP_calcLocalContrastRowsFull, MP_calcLocalContrastRowsFast, MP_calcContrastTables},
        {MP_calcLocalContourRowsFull, MP_calcLocalContourRowsFast, MP_calcLocalContourTables},
        {MP_calcColorContrastRowsFull, MP_calcColorContrastRowsFast, MP_calcContrastTables},
        {MP_calcImageBloomRowsFull, MP_calcImageBloomRowsFast, MP_calcSplineTableSlot3B},
    };
    const KindInfo& k = info[kind];
    const MP_RadiusStep rs = MP_calcLoopstep(MP_SlotValue(params->p[0][0]), 500.0f, params);
    const int r = rs.radius;
    // LocalContour's strength is held to its slider range: its edge term, scaled far below 0, is black
    // everywhere (the other kinds keep the picture where a pixel equals its window's mean).
    const float s1 = kind == kContour ? MP_SlotUnit(params->p[1][0]) : MP_SlotValue(params->p[1][0]);
    const float strength = kind == kContrast ? (s1 - 0.25f) * 5.0f
                           : kind == kContour ? (s1 - 0.5f) * 3.0f
                           : kind == kColor   ? (s1 - 0.25f) * 8.0f
                                              : s1 * 0.5f;
    const size_t pixels = MP_NoiseImageBytes(width, height, 1);
    // ColorContrast and ImageBloom: the scratch image, then the luminance plane.
    const size_t bytes = kind == kColor || kind == kBloom ? pixels * 8 : pixels * 2;
    uint8_t* scratch = MP_NoiseScratch(bytes);
    if (!scratch)
        return -1;
    const int layerSlot = kind == kBloom ? 4 : 3;
    if (MP_PrepareGeometrySets(width, height, layerSlot + 1, params) < 0)
        return -1;
    MP_Neighbourhood nb;
    if (nb.prepare(width, height, r, rs.step, MP_UI_GetPanoramaMode() != 0, params) != 0)
        return -1;

    auto* plane = reinterpret_cast<uint16_t*>(kind == kBloom || kind == kColor ? scratch + pixels * 6 : scratch);
    const float scale = kind == kBloom ? 1.0f / static_cast<float>(r * r)
                                       : 65535.0f / static_cast<float>(r * 2 * r);
    bool complete = MP_RunLumPlane(width, height, src, plane, params);
    complete = MP_RunGaussWeightTable(r, scale, nb.widest) && complete;
    TaskFuncParams tmpl = KernelTaskTemplate;
    tmpl.params = params;
    tmpl.job = &KernelJob;
    complete = MP_RunTableTasks(k.tables, tmpl) && complete;
    if (!complete || MP_UI_GetAbort())
        return 0;

    float gr = 0.0f, gg = 0.0f, gb = 0.0f;
    if (kind == kBloom)
        MP_ColorTemperatureToRGB(MP_ImageBloomKelvin(MP_SlotValue(params->p[2][0])), &gr, &gg, &gb);
    const bool intoScratch = kind == kColor || kind == kBloom;
    KernelJob.width = width;
    KernelJob.height = height;
    KernelJob.src = src;
    KernelJob.dst = intoScratch ? reinterpret_cast<uint16_t*>(scratch) : dst;
    KernelJob.params = params;
    KernelJob.radius = r;
    KernelJob.step = rs.step;
    KernelJob.weightScale = scale;
    KernelJob.scratch = scratch;
    KernelJob.lumPlane = plane;
    KernelJob.layerMethod = MP_LayerMethodId(params->p[layerSlot][0]);
    KernelJob.opacity = MP_LayerOpacity(params, layerSlot);
    KernelJob.fval[kStrength] = strength;
    KernelJob.fval[kGainR] = gr;
    KernelJob.fval[kGainG] = gg;
    KernelJob.fval[kGainB] = gb;
    KernelJob.aux[kWindow] = &nb;
    const MP_TaskFunc rows = MP_NeedsFullRowTask(params, layerSlot) ? k.full : k.fast;
    complete = MP_RunRowBatches(rows, tmpl, height, MP_CADENCE_EVERY);
    KernelJob.aux[kWindow] = nullptr;
    if (intoScratch && complete && !MP_UI_GetAbort())
        std::memcpy(dst, scratch, pixels * 6);
    return 0;
}
} // namespace

float MP_ImageBloomKelvin(float slider) { return slider * 15500.0f + 1000.0f; }

void MP_calcContrastTables(TaskFuncParams t) { contrastTables<true>(t); }
void MP_calcLocalContourTables(TaskFuncParams t) { contrastTables<false>(t); }

MP_ROW_CLONES void MP_calcLocalContrastRowsFull(TaskFuncParams t) { discRows<kContrast, true>(t); }
MP_ROW_CLONES void MP_calcLocalContrastRowsFast(TaskFuncParams t) { discRows<kContrast, false>(t); }
MP_ROW_CLONES void MP_calcLocalContourRowsFull(TaskFuncParams t) { discRows<kContour, true>(t); }
MP_ROW_CLONES void MP_calcLocalContourRowsFast(TaskFuncParams t) { discRows<kContour, false>(t); }
MP_ROW_CLONES void MP_calcColorContrastRowsFull(TaskFuncParams t) { discRows<kColor, true>(t); }
MP_ROW_CLONES void MP_calcColorContrastRowsFast(TaskFuncParams t) { discRows<kColor, false>(t); }
MP_ROW_CLONES void MP_calcImageBloomRowsFull(TaskFuncParams t) { discRows<kBloom, true>(t); }
MP_ROW_CLONES void MP_calcImageBloomRowsFast(TaskFuncParams t) { discRows<kBloom, false>(t); }

int MP_calcPixelLocalContrast(int w, int h, uint16_t* s, uint16_t* d, int, int, Params* p) {
    return runDisc(kContrast, w, h, s, d, p);
}
int MP_calcPixelLocalContour(int w, int h, uint16_t* s, uint16_t* d, int, int, Params* p) {
    return runDisc(kContour, w, h, s, d, p);
}
int MP_calcPixelColorContrast(int w, int h, uint16_t* s, uint16_t* d, int, int, Params* p) {
    return runDisc(kColor, w, h, s, d, p);
}
int MP_calcPixelImageBloom(int w, int h, uint16_t* s, uint16_t* d, int, int, Params* p) {
    return runDisc(kBloom, w, h, s, d, p);
}
