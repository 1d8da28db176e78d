#include "mp_detail.h"

#include "../../mp_layer.h"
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

template <bool Full>
void enhanceRows(const TaskFuncParams& t) {
    const Ctx c(t);
    const float s1 = c.j->fval[kS1], s2 = c.j->fval[kS2];
    const float* A = MP_WorkTableA;
    const float* B = MP_WorkTableB;
    const float* C = MP_WorkTableC;
    pixelRows<Full>(t, 4, 5, [&](int x, int y, const MP_RGB& px) {
        const int q0 = c.q0(px);
        float wsum = 0.0f, det = 0.0f;
        c.nb->visit(x, y, [&](int ky, int kx, int sy, int sx) {
            const int d = q0 - c.lumAt(sy, sx);
            const int a = d < 0 ? -d : d;
            const float wv = c.weight(ky, kx) * A[a];
            wsum += wv;
            const float bw = wv * B[a];
            det += d < 0 ? -bw : bw;
        });
        det = wsum > 0.0f ? det * (1.0f / wsum) : 0.0f; // an empty window leaves the pixel as it is
        const float n = std::sqrt(px.r * px.r + px.g * px.g + px.b * px.b);
        const float g = ((MP_TM_MIKRO_MUL * det / (n + 0.001f) + 1.0f) * s2 + (det * MP_TM_MAKRO_MUL + 1.0f) * (1.0f - s2)) * s1 +
                        (1.0f - s1);
        const float m = C[q0], u = 1.0f - m;
        return MP_RGB{u * px.r + m * (g * px.r), u * px.g + m * (g * px.g), u * px.b + m * (g * px.b)};
    });
}

template <bool Full>
void colorEnhanceRows(const TaskFuncParams& t) {
    const Ctx c(t);
    const float s2 = c.j->fval[kS2];
    float nt[3] = {c.j->fval[kCr] + 0.001f, c.j->fval[kCg] + 0.001f, c.j->fval[kCb] + 0.001f};
    MP_Normalize3(nt);
    const float* A = MP_WorkTableA;
    const float* B = MP_WorkTableB;
    const float* C = MP_WorkTableC;
    const uint16_t* src = c.j->src;
    pixelRows<Full>(t, 4, 5, [&](int x, int y, const MP_RGB& px) {
        const int q0 = c.q0(px);
        float wsum = 0.0001f, det = 0.0f, sr = 0.0f, sg = 0.0f, sb = 0.0f;
        c.nb->visit(x, y, [&](int ky, int kx, int sy, int sx) {
            const int d = q0 - c.lumAt(sy, sx);
            const int a = d < 0 ? -d : d;
            const float wv = c.weight(ky, kx) * C[a];
            wsum += wv;
            // sign(d): an equal neighbour adds nothing, also where a power below 0 (sliders beyond
            // their range) makes A[0] infinite.
            if (d != 0) {
                const float aw = wv * A[a];
                det += d < 0 ? -aw : aw;
            }
            const uint16_t* q = src + (static_cast<size_t>(sy) * c.w + sx) * 3;
            sr += q[0] * wv;
            sg += q[1] * wv;
            sb += q[2] * wv;
        });
        const float inv = 1.0f / wsum;
        det *= inv;
        const float k = inv * MP_INV65535;
        const float mr = sr * k, mg = sg * k, mb = sb * k;
        const float ml = std::sqrt(mr * mr + mg * mg + mb * mb) + 0.001f;
        const float sd = std::fabs(nt[0] - mr / ml) + std::fabs(nt[1] - mg / ml) + std::fabs(nt[2] - mb / ml);
        const float v = B[MP_TableIndex((1.0f - sd * 0.333333f) * 65535.0f)];
        const float n = std::sqrt(px.r * px.r + px.g * px.g + px.b * px.b);
        const float g = v * ((MP_TM_MIKRO_MUL * det / (n + 0.001f) + 1.0f) * s2 + (det + 1.0f) * (1.0f - s2)) + (1.0f - v);
        return MP_RGB{g * px.r, g * px.g, g * px.b};
    });
}

template <bool Full>
void artworkRows(const TaskFuncParams& t) {
    const Ctx c(t);
    const float* A = MP_WorkTableA;
    const float* C = MP_WorkTableC;
    pixelRows<Full>(t, 2, 3, [&](int x, int y, const MP_RGB& px) {
        const int q0 = c.q0(px);
        // The bilateral mean in double: its truncation is the formula's value. Over a uniform window the sums
        // give the plane value itself up to a rounding far below 1e-6, which the tolerance absorbs, so a flat
        // grey is not pushed one below its own level (where the steep power would darken it).
        double wsum = 0.0, lsum = 0.0;
        c.nb->visit(x, y, [&](int ky, int kx, int sy, int sx) {
            const int l = c.lumAt(sy, sx);
            const int d = q0 - l;
            const double wv = c.weight(ky, kx) * C[d < 0 ? -d : d];
            wsum += wv;
            lsum += static_cast<double>(l) * wv;
        });
        if (!(wsum > 0.0))
            return px; // an empty window: det 0, gain 1
        const double mean = lsum / wsum + kMeanTolerance;
        const int qm = mean >= 65535.0 ? 65535 : (mean > 0.0 ? static_cast<int>(mean) : 0);
        float wsum2 = 0.0f, det = 0.0f;
        c.nb->visit(x, y, [&](int ky, int kx, int sy, int sx) {
            const int d = qm - c.lumAt(sy, sx);
            const int a = d < 0 ? -d : d;
            const float wv = c.weight(ky, kx) * C[a];
            wsum2 += wv;
            // sign(d): an equal neighbour adds nothing, also where a power below 0 (sliders beyond
            // their range) makes A[0] infinite.
            if (d != 0) {
                const float aw = wv * A[a];
                det += d < 0 ? -aw : aw;
            }
        });
        const float g = (wsum2 > 0.0f ? det / wsum2 : 0.0f) + 1.0f;
        return MP_RGB{g * px.r, g * px.g, g * px.b};
    });
}

template <bool Full>
void oilRows(const TaskFuncParams& t) {
    const Ctx c(t);
    const uint16_t* src = c.j->src;
    pixelRows<Full>(t, 1, 2, [&](int x, int y, const MP_RGB& px) {
        const int qc = 3 * c.q0(px);
        int n = 0, j = 0;
        int64_t sr = 0, sg = 0, sb = 0;
        c.nb->visit(x, y, [&](int, int, int sy, int sx) {
            const uint16_t* q = src + (static_cast<size_t>(sy) * c.w + sx) * 3;
            ++n;
            sr += q[0];
            sg += q[1];
            sb += q[2];
            if (q[0] + q[1] + q[2] < qc)
                ++j;
        });
        if (n == 0 || (n / 4 < j && j < 3 * n / 4))
            return px; // an empty window keeps the pixel's own colour
        const float k = MP_INV65535 / static_cast<float>(n);
        return MP_RGB{static_cast<float>(sr) * k, static_cast<float>(sg) * k, static_cast<float>(sb) * k};
    });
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
    const float s1 = slider(params, 1), s2 = slider(params, 2);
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

void MP_calcEnhanceRowsFull(TaskFuncParams t) { enhanceRows<true>(t); }
void MP_calcEnhanceRowsFast(TaskFuncParams t) { enhanceRows<false>(t); }
void MP_calcColorEnhanceRowsFull(TaskFuncParams t) { colorEnhanceRows<true>(t); }
void MP_calcColorEnhanceRowsFast(TaskFuncParams t) { colorEnhanceRows<false>(t); }
void MP_calcArtworkEnhanceRowsFull(TaskFuncParams t) { artworkRows<true>(t); }
void MP_calcArtworkEnhanceRowsFast(TaskFuncParams t) { artworkRows<false>(t); }
void MP_calcOilpaintRowsFull(TaskFuncParams t) { oilRows<true>(t); }
void MP_calcOilpaintRowsFast(TaskFuncParams t) { oilRows<false>(t); }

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
