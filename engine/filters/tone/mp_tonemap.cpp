#include "mp_tonemap.h"

#include "../../mp_layer.h"
#include "../../mp_row_dispatch.h"
#include "../../mp_settings.h"
#include "../../mp_support.h"
#include "../../mp_table_tasks.h"
#include "../../mp_tasks.h"
#include "../mp_slot.h"
#include "mp_lumplane.h"
#include "mp_tonemap_curves.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <type_traits>

// Phases of every run, one after the other: local masks, scratch memory, the neighbourhood window, the
// luminance plane (and Surreal's colour planes), the spatial weights over the whole kernel shape, the
// kernel's tables, the power table of the light compression, then the rows in batches with one progress
// report per batch.
//
// Everything the row tasks read is written by the same run: the kernel shape is rebuilt for the rounded
// radius and the weight table is filled out to the widest half-width, so the result never depends on what
// an earlier kernel left in the shared tables.

namespace {

std::atomic<bool> g_failScratch{false};

// The ten operators: Mittelwert, Surreal, Quotient, Mittelwert-Exponent, Fattal, the unnamed intensity
// operator, Gradient-Luminanz, Konstanter Gradient, Sigmoid, Mittelwert-Gradient.
enum Kind {
    kMeanlog, kMeandiff, kMeanlin, kMeanexp, kFattal, kIntense, kGradlum, kConstgradlum, kSigmoid, kLummeangrad
};

constexpr bool usesMean(Kind k) { return k != kIntense && k != kSigmoid; }
constexpr bool usesAbsSpread(Kind k) { return k == kFattal || k == kGradlum || k == kConstgradlum; }
constexpr bool usesSignedSpread(Kind k) { return k == kSigmoid || k == kLummeangrad; }
constexpr float damping(Kind k) { return (k == kFattal || k == kIntense) ? 0.9f : 0.8f; }

// Job-record values of the tone-mapping runs (KernelJob.fval) and the neighbourhood window (aux).
constexpr int kStrength = 0;
constexpr int kMicro = 1;
constexpr int kMacro = 2;
constexpr int kCompression = 3;
constexpr int kWindow = 0;

// The neighbourhood sums of one pixel.
struct Sums {
    float wsum = 0.0f;
    float lsum = 0.0f;
    float det = 0.0f;
    float spread = 0.0f;
    float cr = 0.01f, cg = 0.01f, cb = 0.01f; // colour sums of Surreal, in 16-bit units
};

template <Kind K>
inline MP_RGB curve(MP_RGB c0b, float lum0, float mean, float det, float dist, float s) {
    switch (K) {
    case kMeanlin:
        return MP_TMcurveMeanlin(c0b, lum0, mean, det, s);
    case kMeanexp:
        return MP_TMcurveMeanexp(c0b, lum0, mean, dist, s);
    case kFattal:
        return MP_TMcurveFattal(c0b, lum0, mean, dist, s);
    case kIntense:
        return MP_TMcurveIntense(c0b, lum0, mean, det, s);
    case kGradlum:
        return MP_TMcurveGradlum(c0b, lum0, mean, dist, s);
    case kConstgradlum:
        return MP_TMcurveConstgradlum(c0b, lum0, mean, dist, s);
    case kSigmoid:
        return MP_TMcurveSigmoid(c0b, lum0, mean, dist, s);
    case kLummeangrad:
        return MP_TMcurveLummeangrad(c0b, lum0, mean, dist, s);
    default:
        return c0b; // Mittelwert and Surreal have their own curves below
    }
}

// What a row task reads, gathered once per task.
struct RowContext {
    const KernelJobRecord* job;
    const MP_Neighbourhood* nb;
    int width;
    float lumr, lumg, lumb;
    float s, micro, macro, compression;
    const float* A;
    const float* B;
    const float* C;
    const float* D;
    const float* P;
    const float* W; // centre of the weight table
    float gainConstant;
    const uint16_t* plane;
    const uint16_t* red; // Surreal's colour planes
    const uint16_t* green;
    const uint16_t* blue;
    const uint16_t* src;
    uint16_t* dst;
    MP_FinishState fin;
};

template <Kind K>
RowContext rowContext(const TaskFuncParams& t, bool full) {
    RowContext c{};
    c.job = static_cast<const KernelJobRecord*>(t.job);
    const KernelJobRecord& job = *c.job;
    const Params* params = job.params;
    c.nb = static_cast<const MP_Neighbourhood*>(job.aux[kWindow]);
    c.width = job.width;
    c.lumr = params->lumr;
    c.lumg = params->lumg;
    c.lumb = params->lumb;
    c.s = job.fval[kStrength];
    c.micro = job.fval[kMicro];
    c.macro = job.fval[kMacro];
    c.compression = job.fval[kCompression];
    c.A = MP_WorkTableA;
    // Surreal takes the square roots of the luminance differences from the engine's own table.
    c.B = K == kMeandiff ? MP_Tables.sqrtTab : MP_WorkTableB;
    c.C = MP_WorkTableC;
    c.D = MP_WorkTableD;
    c.P = MP_PowerTable;
    c.W = MP_SpatialWeights + static_cast<size_t>(MP_MAX_KERNEL_HEIGHT) * MP_WEIGHT_TABLE_SIZE +
          MP_MAX_KERNEL_HEIGHT;
    c.gainConstant = K == kMeanlog ? MP_TMmeanlogConstant(c.s) : 0.0f;
    c.plane = job.lumPlane;
    if (K == kMeandiff) {
        const size_t pixels = static_cast<size_t>(job.width) * static_cast<size_t>(job.height);
        c.red = c.plane + pixels;
        c.green = c.red + pixels;
        c.blue = c.green + pixels;
    }
    c.src = job.src;
    c.dst = job.dst;
    if (full)
        c.fin = MP_FinishBegin(params, job.width, job.height, MP_TM_LAYER_SLOT, MP_TM_GEOMETRY_SLOT);
    return c;
}

// v with the sign bit of d set when d < 0 (as -v for d < 0, v otherwise). The sign of a luminance
// difference is unpredictable in textured areas; a branch on it would cost more than the rest of a sample.
inline float withSignOf(float v, int d) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    bits ^= static_cast<uint32_t>(d) & 0x80000000u;
    std::memcpy(&v, &bits, sizeof bits);
    return v;
}

// One sample of spatial weight wv at image position (sx, sy) added to a pixel's sums.
template <Kind K>
inline void addSample(const RowContext& c, Sums& sm, int q0, float wv, int sx, int sy) {
    const int l1 = c.plane[static_cast<size_t>(sy) * c.width + sx];
    const int d = q0 - l1;
    const int a = d < 0 ? -d : d;
    const float w = wv * c.A[a];
    sm.wsum += w;
    if (usesMean(K))
        sm.lsum += static_cast<float>(l1) * w;
    sm.det += withSignOf(w * c.B[a], d);
    if (usesAbsSpread(K))
        sm.spread += static_cast<float>(a) * w;
    if (usesSignedSpread(K))
        sm.spread += static_cast<float>(d) * w;
    if (K == kMeandiff) {
        const size_t at = static_cast<size_t>(sy) * c.width + sx;
        sm.cr += static_cast<float>(c.red[at]) * w;
        sm.cg += static_cast<float>(c.green[at]) * w;
        sm.cb += static_cast<float>(c.blue[at]) * w;
    }
}

// A pixel read from the source: its colour, luminance and luminance index.
struct Centre {
    MP_RGB c0;
    float lum0;
    int q0;
};

MP_ROW_INLINE Centre centreOf(const RowContext& c, const uint16_t* sp) {
    Centre p;
    p.c0 = MP_ReadPixel(sp);
    p.lum0 = p.c0.g * c.lumg + p.c0.r * c.lumr + p.c0.b * c.lumb;
    p.q0 = MP_TableIndex(p.lum0 * 65535.0f);
    return p;
}

// From the neighbourhood sums to the written pixel: statistics, light compression, curve, detail mix,
// mask curve and the finishing step (Full) or the clamp.
template <Kind K, bool Full>
MP_ROW_INLINE void finishPixel(const RowContext& c, const Centre& p, const Sums& sm, float gw, const uint16_t* sp,
                        uint16_t* dp) {
    const float inv = 1.0f / sm.wsum;
    const float det = sm.det * inv;
    const float mean = sm.lsum * inv * MP_INV65535;
    const float dist = sm.spread * inv * MP_INV65535;
    const MP_RGB c0b = MP_calcTMtonecompression(p.c0, p.lum0, c.compression, c.P);
    MP_RGB ce;
    if (K == kMeanlog) {
        ce = MP_TMscale(c0b, c.gainConstant * c.D[MP_TableIndex(mean * 65535.0f)]);
    } else if (K == kMeandiff) {
        const MP_RGB col = {sm.cr * inv * MP_INV65535, sm.cg * inv * MP_INV65535, sm.cb * inv * MP_INV65535};
        ce = MP_TMcurveMeandiff(c0b, p.lum0, mean, col, c.s);
    } else {
        ce = curve<K>(c0b, p.lum0, mean, det, dist, c.s);
    }
    const MP_RGB mixed =
        MP_calcTMdampdetdark(c0b, ce, {c.lumr, c.lumg, c.lumb}, damping(K), det, c.macro, c.micro, p.lum0);
    const float m = c.C[p.q0];
    const float u = 1.0f - m;
    const MP_RGB out = {mixed.r * m + p.c0.r * u, mixed.g * m + p.c0.g * u, mixed.b * m + p.c0.b * u};
    if (Full)
        MP_FinishPixel(c.fin, sp, out, gw, dp);
    else
        MP_WritePixelClamped(out, dp);
}

// One pixel on its own, through the window's clipping or wrapping.
template <Kind K, bool Full>
inline void onePixel(const RowContext& c, int x, int y) {
    const size_t at = (static_cast<size_t>(y) * c.width + x) * 3;
    const uint16_t* sp = c.src + at;
    uint16_t* dp = c.dst + at;
    float gw = 1.0f;
    if (Full) {
        gw = MP_FinishWeight(c.fin, x, y);
        if (gw <= 0.0f) {
            MP_FinishSourcePixel(sp, dp);
            return;
        }
    }
    const Centre p = centreOf(c, sp);
    Sums sm;
    const float* W = c.W;
    auto add = [&](int ky, int kx, int sy, int sx) {
        addSample<K>(c, sm, p.q0, W[ky * MP_WEIGHT_TABLE_SIZE + kx], sx, sy);
    };
    // A pixel whose window holds no sample (a border pixel with a coarse loop step) counts itself as its
    // only neighbour.
    if (c.nb->visit(x, y, add) == 0 || !(sm.wsum > 0.0f)) {
        sm = Sums();
        add(0, 0, y, x);
    }
    finishPixel<K, Full>(c, p, sm, gw, sp, dp);
}

// --- blocks of adjacent pixels -----------------------------------------------------------------------------
//
// Far from the left and right edges every pixel of a row has the same window shape, and the sample (ky, kx)
// of pixel x + i sits at column x + i + kx of the plane: kLanes adjacent pixels read kLanes adjacent plane
// values with one spatial weight. Their sums are kept side by side, so the compiler computes them as vectors,
// while each pixel still adds its samples in the window's row-major order, exactly as onePixel does.

constexpr int kLanes = 16;
// Columns per tile: a task walks its rows tile by tile, so the plane rows under a window stay in cache.
constexpr int kTileColumns = 512;

struct LaneSums {
    float wsum[kLanes];
    float lsum[kLanes];
    float det[kLanes];
    float spread[kLanes];
    float cr[kLanes], cg[kLanes], cb[kLanes]; // Surreal's colour sums
};

// The sums of pixels x .. x + kLanes - 1 of row y from the luminance plane; every window column must lie
// inside the image (x - widest >= 0, x + kLanes - 1 + widest < width), where clipping and panorama wrap
// leave the columns as they are. Returns the samples per pixel.
template <Kind K>
MP_ROW_INLINE int laneSums(const RowContext& c, int x, int y, const int* q0, LaneSums& s) {
    for (int i = 0; i < kLanes; ++i) {
        s.wsum[i] = 0.0f;
        s.lsum[i] = 0.0f;
        s.det[i] = 0.0f;
        s.spread[i] = 0.0f;
        s.cr[i] = s.cg[i] = s.cb[i] = 0.01f;
    }
    const MP_Neighbourhood& nb = *c.nb;
    int first, last;
    nb.rows(y, first, last);
    const int step = nb.step;
    int count = 0;
    for (int ky = first; ky <= last; ky += step) {
        const int h = nb.half[MP_MAX_KERNEL_HEIGHT + ky];
        const size_t rowAt = static_cast<size_t>(y + ky) * c.width + x;
        const uint16_t* row = c.plane + rowAt;
        const float* wrow = c.W + ky * MP_WEIGHT_TABLE_SIZE;
        for (int kx = -h; kx <= h; kx += step, ++count) {
            const float wv = wrow[kx];
            const uint16_t* p = row + kx;
            const size_t at = rowAt + kx;
            for (int i = 0; i < kLanes; ++i) {
                const int l1 = p[i];
                const int d = q0[i] - l1;
                const int a = d < 0 ? -d : d;
                // A[a] and B[a] computed as their tables are built: the same correctly rounded operations
                // give the same values, and a division or a square root across the lanes costs less than a
                // table read per lane.
                const float v = static_cast<float>(a) * MP_INV65535;
                const float w = wv * (1.0f / (v + 0.001f));
                const float root = K == kMeandiff ? std::sqrt(static_cast<float>(a) / 65535.0f) : std::sqrt(v);
                s.wsum[i] += w;
                if (usesMean(K))
                    s.lsum[i] += static_cast<float>(l1) * w;
                s.det[i] += withSignOf(w * root, d);
                if (usesAbsSpread(K))
                    s.spread[i] += static_cast<float>(a) * w;
                if (usesSignedSpread(K))
                    s.spread[i] += static_cast<float>(d) * w;
                if (K == kMeandiff) {
                    s.cr[i] += static_cast<float>(c.red[at + i]) * w;
                    s.cg[i] += static_cast<float>(c.green[at + i]) * w;
                    s.cb[i] += static_cast<float>(c.blue[at + i]) * w;
                }
            }
        }
    }
    return count;
}

// Pixels x .. x + kLanes - 1 of row y (window columns inside the image, as for laneSums).
template <Kind K, bool Full>
MP_ROW_INLINE void laneBlock(const RowContext& c, int x, int y) {
    Centre p[kLanes];
    int q0[kLanes];
    const size_t at = (static_cast<size_t>(y) * c.width + x) * 3;
    for (int i = 0; i < kLanes; ++i) {
        p[i] = centreOf(c, c.src + at + 3 * i);
        q0[i] = p[i].q0;
    }
    LaneSums s;
    const int count = laneSums<K>(c, x, y, q0, s);
    for (int i = 0; i < kLanes; ++i) {
        // An empty window or weights that do not add up to a positive sum take the single-pixel road.
        if (count == 0 || !(s.wsum[i] > 0.0f)) {
            onePixel<K, Full>(c, x + i, y);
            continue;
        }
        const uint16_t* sp = c.src + at + 3 * i;
        uint16_t* dp = c.dst + at + 3 * i;
        float gw = 1.0f;
        if (Full) {
            gw = MP_FinishWeight(c.fin, x + i, y);
            if (gw <= 0.0f) {
                MP_FinishSourcePixel(sp, dp);
                continue;
            }
        }
        Sums sm;
        sm.wsum = s.wsum[i];
        sm.lsum = s.lsum[i];
        sm.det = s.det[i];
        sm.spread = s.spread[i];
        sm.cr = s.cr[i];
        sm.cg = s.cg[i];
        sm.cb = s.cb[i];
        finishPixel<K, Full>(c, p[i], sm, gw, sp, dp);
    }
}

// The row task of every operator: Full ends with the finishing step (local masks, layer method, opacity),
// the fast form only clamps. Blocks of adjacent pixels where the window needs no clipping, single pixels
// elsewhere, in column tiles.
template <Kind K, bool Full>
MP_ROW_INLINE void toneMapRows(const TaskFuncParams& t) {
    const RowContext c = rowContext<K>(t, Full);
    const int lo = c.nb->widest;           // first column whose window needs no clipping
    const int hi = c.width - c.nb->widest; // end of those columns
    // The first tile takes the columns before lo as well, so every later tile starts on the blocks' grid
    // and no tile ends with single pixels where a block would not fit.
    for (int tx = 0, tend = 0; tx < c.width; tx = tend) {
        const int next = (tx < lo ? lo : tx) + kTileColumns;
        tend = next < c.width ? next : c.width;
        for (int y = t.firstRow; y < t.endRow; ++y) {
            int x = tx;
            while (x < tend) {
                if (x >= lo && x + kLanes <= hi && x + kLanes <= tend) {
                    laneBlock<K, Full>(c, x, y);
                    x += kLanes;
                } else {
                    onePixel<K, Full>(c, x, y);
                    ++x;
                }
            }
        }
    }
}

// Surreal's planes in one pass over the source: the luminance plane (as MP_calcLumPlaneRows writes it) and
// the source's red, green and blue values as three planes of width x height values after it, so that a
// block of adjacent pixels reads its neighbours' colours as adjacent values.
template <typename Acc>
inline void surrealPlaneRow(const uint16_t* __restrict in, uint16_t* __restrict l, uint16_t* __restrict r,
                            uint16_t* __restrict g, uint16_t* __restrict b, size_t width, Acc wr, Acc wg,
                            Acc wb) {
    for (size_t x = 0; x < width; ++x) {
        const uint16_t rv = in[3 * x], gv = in[3 * x + 1], bv = in[3 * x + 2];
        r[x] = rv;
        g[x] = gv;
        b[x] = bv;
        const Acc v = (wb * static_cast<Acc>(bv) + wg * static_cast<Acc>(gv) + wr * static_cast<Acc>(rv)) >> 14;
        if constexpr (std::is_signed<Acc>::value)
            l[x] = static_cast<uint16_t>(v < 0 ? 0 : (v > 65535 ? 65535 : v));
        else
            l[x] = static_cast<uint16_t>(v > 65535 ? 65535 : v);
    }
}

void surrealPlaneRows(TaskFuncParams t) {
    const auto* job = static_cast<const KernelJobRecord*>(t.job);
    const Params* p = t.params;
    const int32_t wr = MP_LumWeight14(p->lumr);
    const int32_t wg = MP_LumWeight14(p->lumg);
    const int32_t wb = MP_LumWeight14(p->lumb);
    // Weights of 0..1 keep every sum below 3 * 16384 * 65535 < 2^32, so 32 bits give the 64-bit sum exactly.
    const bool narrow = wr >= 0 && wg >= 0 && wb >= 0 && wr <= 16384 && wg <= 16384 && wb <= 16384;
    const size_t width = static_cast<size_t>(job->width);
    const size_t pixels = width * static_cast<size_t>(job->height);
    for (int y = t.firstRow; y < t.endRow; ++y) {
        const size_t row = static_cast<size_t>(y) * width;
        const uint16_t* in = job->src + row * 3;
        uint16_t* l = job->lumPlane + row;
        uint16_t* r = l + pixels;
        if (narrow)
            surrealPlaneRow<uint32_t>(in, l, r, r + pixels, r + 2 * pixels, width, wr, wg, wb);
        else
            surrealPlaneRow<int64_t>(in, l, r, r + pixels, r + 2 * pixels, width, wr, wg, wb);
    }
}

// --- tables -----------------------------------------------------------------------------------------------

inline void reciprocalAndRoots(int first, int end, bool roots) {
    for (int i = first; i < end; ++i) {
        const float v = static_cast<float>(i) * MP_INV65535;
        MP_WorkTableA[i] = 1.0f / (v + 0.001f);
        if (roots)
            MP_WorkTableB[i] = std::sqrt(v);
    }
}

inline void maskCurve(const TaskFuncParams& t) {
    const float* p = t.params->p[5];
    MP_cubicSplineTable(t.firstRow, t.endRow, MP_WorkTableC, p[0], p[2], p[4], p[6], p[8], p[10], p[1], p[3],
                        p[5], p[7], p[9], p[11]);
}

inline int clampEntry(int i) { return i < 0 ? 0 : (i > MP_TABLE_SIZE ? MP_TABLE_SIZE : i); }

// --- dispatcher -------------------------------------------------------------------------------------------

struct Operator {
    Kind kind;
    bool gaussian; // weight scale 65535 / (2 r^2); otherwise 1 / r^2
    MP_TaskFunc tables;
    MP_TaskFunc tables2;
    MP_TaskFunc rowsFull;
    MP_TaskFunc rowsFast; // null: the full task always
};

int runToneMap(const Operator& op, int width, int height, const uint16_t* src, uint16_t* dst,
               Params* params) {
    if (!params)
        return -2;
    if (width < 1 || height < 1)
        return 0;
    const bool surreal = op.kind == kMeandiff;
    // The sliders are held to their 0..1 range: a damaged preset's intensity far below 0 or light compression
    // far above 1 would carry every pixel to black; non-finite values count as 0.
    const float s1 = MP_SlotUnit(params->p[1][0]);
    const float s2 = MP_SlotUnit(params->p[2][0]);
    const float s3 = MP_SlotUnit(params->p[3][0]);
    const float s4 = MP_SlotUnit(params->p[4][0]);
    const MP_RadiusStep rs = MP_calcLoopstep(MP_SlotUnit(params->p[0][0]), MP_MAX_TM_KERNELSIZE, params);
    const int r = rs.radius;

    if (MP_PrepareGeometrySets(width, height, MP_TM_GEOMETRY_SLOT, params) < 0)
        return -1;
    const float scale =
        op.gaussian ? 65535.0f / static_cast<float>(r * 2 * r) : 1.0f / static_cast<float>(r * r);

    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    // Surreal writes its rows to the scratch image (6 bytes a pixel); the luminance plane and Surreal's
    // three colour planes follow.
    const size_t bytes = pixels * (surreal ? 14 : 2);
    uint8_t* scratch = g_failScratch.load() ? nullptr : MP_GetScratchBuffer(bytes);
    if (!scratch)
        return -1;
    MP_Neighbourhood nb;
    if (nb.prepare(width, height, r, rs.step, MP_UI_GetPanoramaMode() != 0, params) != 0)
        return -1;

    uint16_t* plane = reinterpret_cast<uint16_t*>(surreal ? scratch + pixels * 6 : scratch);
    bool complete;
    if (surreal) {
        KernelJob.width = width;
        KernelJob.height = height;
        KernelJob.src = src;
        KernelJob.lumPlane = plane;
        KernelJob.params = params;
        TaskFuncParams planes = KernelTaskTemplate;
        planes.params = params;
        planes.job = &KernelJob;
        complete = MP_RunSlices(surrealPlaneRows, planes, height);
    } else {
        complete = MP_RunLumPlane(width, height, src, plane, params);
    }
    complete = MP_RunGaussWeightTable(r, scale, nb.widest) && complete;

    TaskFuncParams tmpl = KernelTaskTemplate;
    tmpl.params = params;
    tmpl.job = &KernelJob;
    KernelJob.params = params;
    KernelJob.fval[kStrength] = surreal ? s1 * 0.99f + 0.01f : s1 + 0.001f;
    complete = MP_RunTableTasks(op.tables, tmpl) && complete;
    if (op.tables2)
        complete = MP_RunTableTasks(op.tables2, tmpl) && complete;
    MP_BuildPowerTable(s2);
    // After an abort no row may read tables or a plane that were left half built.
    if (!complete || MP_UI_GetAbort())
        return 0;

    KernelJob.width = width;
    KernelJob.height = height;
    KernelJob.radius = r;
    KernelJob.step = rs.step;
    KernelJob.weightScale = scale;
    KernelJob.fval[kMicro] = s4;
    KernelJob.fval[kMacro] = s3;
    KernelJob.fval[kCompression] = s2;
    KernelJob.opacity = MP_LayerOpacity(params, MP_TM_LAYER_SLOT);
    KernelJob.layerMethod = MP_LayerMethodId(params->p[MP_TM_LAYER_SLOT][0]);
    KernelJob.src = src;
    KernelJob.dst = surreal ? reinterpret_cast<uint16_t*>(scratch) : dst;
    KernelJob.scratch = scratch;
    KernelJob.lumPlane = plane;
    KernelJob.aux[kWindow] = &nb;
    const MP_TaskFunc rows =
        (op.rowsFast && !MP_NeedsFullRowTask(params, MP_TM_LAYER_SLOT)) ? op.rowsFast : op.rowsFull;
    complete = MP_RunRowBatches(rows, tmpl, height, 1);
    KernelJob.aux[kWindow] = nullptr;

    // Surreal reads neighbour colours from the source, so its rows go to the scratch image first. After an
    // abort the copy is left out: rows no task wrote must not reach the destination.
    if (surreal && complete)
        std::memcpy(dst, scratch, pixels * 6);
    return 0;
}

const Operator kMeanlogOp = {kMeanlog, true, MP_calcTMmeanlogTables, nullptr, MP_calcTMmeanlogRowsFull,
                             MP_calcTMmeanlogRowsFast};
const Operator kMeandiffOp = {kMeandiff, false, MP_calcTMmeandiffTable, MP_calcSplineTableSlot5C,
                              MP_calcTMmeandiffRowsFull, nullptr};
const Operator kMeanlinOp = {kMeanlin, true, MP_calcToneMapTables, nullptr, MP_calcTMmeanlinRowsFull,
                             nullptr};
const Operator kMeanexpOp = {kMeanexp, true, MP_calcToneMapTables, nullptr, MP_calcTMmeanexpRowsFull,
                             nullptr};
const Operator kFattalOp = {kFattal, false, MP_calcToneMapTables, nullptr, MP_calcTMfattalRowsFull, nullptr};
const Operator kIntenseOp = {kIntense, false, MP_calcToneMapTables, nullptr, MP_calcTMintenseRowsFull,
                             nullptr};
const Operator kGradlumOp = {kGradlum, false, MP_calcToneMapTables, nullptr, MP_calcTMgradlumRowsFull,
                             nullptr};
const Operator kConstgradlumOp = {kConstgradlum, false, MP_calcToneMapTables, nullptr,
                                  MP_calcTMconstgradlumRowsFull, nullptr};
const Operator kSigmoidOp = {kSigmoid, false, MP_calcToneMapTables, nullptr, MP_calcTMsigmoidRowsFull,
                             nullptr};
const Operator kLummeangradOp = {
    kLummeangrad, false, MP_calcToneMapTables, nullptr, MP_calcTMlummeangradRowsFull, nullptr};

} // namespace

// --- table tasks ------------------------------------------------------------------------------------------

void MP_calcToneMapTables(TaskFuncParams t) {
    const int first = clampEntry(t.firstRow), end = clampEntry(t.endRow);
    reciprocalAndRoots(first, end, true);
    maskCurve(t);
}

void MP_calcTMmeanlogTables(TaskFuncParams t) {
    const int first = clampEntry(t.firstRow), end = clampEntry(t.endRow);
    reciprocalAndRoots(first, end, true);
    maskCurve(t);
    const float v = static_cast<const KernelJobRecord*>(t.job)->fval[kStrength] * 0.999f;
    for (int i = first; i < end; ++i)
        MP_WorkTableD[i] = MP_TMmeanlogInverse(i, v);
}

void MP_calcTMmeandiffTable(TaskFuncParams t) {
    reciprocalAndRoots(clampEntry(t.firstRow), clampEntry(t.endRow), false);
}

void MP_calcSplineTableSlot5C(TaskFuncParams t) { maskCurve(t); }

// --- row tasks --------------------------------------------------------------------------------------------

MP_ROW_CLONES void MP_calcTMmeanlogRowsFull(TaskFuncParams t) { toneMapRows<kMeanlog, true>(t); }
MP_ROW_CLONES void MP_calcTMmeanlogRowsFast(TaskFuncParams t) { toneMapRows<kMeanlog, false>(t); }
MP_ROW_CLONES void MP_calcTMmeandiffRowsFull(TaskFuncParams t) { toneMapRows<kMeandiff, true>(t); }
MP_ROW_CLONES void MP_calcTMmeanlinRowsFull(TaskFuncParams t) { toneMapRows<kMeanlin, true>(t); }
MP_ROW_CLONES void MP_calcTMmeanexpRowsFull(TaskFuncParams t) { toneMapRows<kMeanexp, true>(t); }
MP_ROW_CLONES void MP_calcTMfattalRowsFull(TaskFuncParams t) { toneMapRows<kFattal, true>(t); }
MP_ROW_CLONES void MP_calcTMintenseRowsFull(TaskFuncParams t) { toneMapRows<kIntense, true>(t); }
MP_ROW_CLONES void MP_calcTMgradlumRowsFull(TaskFuncParams t) { toneMapRows<kGradlum, true>(t); }
MP_ROW_CLONES void MP_calcTMconstgradlumRowsFull(TaskFuncParams t) { toneMapRows<kConstgradlum, true>(t); }
MP_ROW_CLONES void MP_calcTMsigmoidRowsFull(TaskFuncParams t) { toneMapRows<kSigmoid, true>(t); }
MP_ROW_CLONES void MP_calcTMlummeangradRowsFull(TaskFuncParams t) { toneMapRows<kLummeangrad, true>(t); }

// --- dispatchers ------------------------------------------------------------------------------------------

int MP_calcPixelTMmeandiff(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    return runToneMap(kMeandiffOp, width, height, src, dst, params);
}
int MP_calcPixelTMmeanlog(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    return runToneMap(kMeanlogOp, width, height, src, dst, params);
}
int MP_calcPixelTMmeanlin(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    return runToneMap(kMeanlinOp, width, height, src, dst, params);
}
int MP_calcPixelTMmeanexp(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    return runToneMap(kMeanexpOp, width, height, src, dst, params);
}
int MP_calcPixelTMfattal(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    return runToneMap(kFattalOp, width, height, src, dst, params);
}
int MP_calcPixelTMgradlum(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    return runToneMap(kGradlumOp, width, height, src, dst, params);
}
int MP_calcPixelTMconstgradlum(int width, int height, uint16_t* src, uint16_t* dst, int, int,
                               Params* params) {
    return runToneMap(kConstgradlumOp, width, height, src, dst, params);
}
int MP_calcPixelTMsigmoid(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    return runToneMap(kSigmoidOp, width, height, src, dst, params);
}
int MP_calcPixelTMlummeangrad(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    return runToneMap(kLummeangradOp, width, height, src, dst, params);
}
int MP_calcPixelTMintense(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    return runToneMap(kIntenseOp, width, height, src, dst, params);
}

long MP_ToneMapSamplesPerPixel(Params* params) {
    const MP_RadiusStep rs = MP_calcLoopstep(MP_SlotUnit(params->p[0][0]), MP_MAX_TM_KERNELSIZE, params);
    MP_Neighbourhood nb;
    nb.prepare(1, 1, rs.radius, rs.step, false, params);
    return nb.interiorSamples();
}

void MP_TestFailToneMapScratch(bool fail) { g_failScratch.store(fail); }
