// LocalContrast, LocalContour, ColorContrast and ImageBloom: each pixel against a weighted mean of the disc
// around it (half-widths of Params.lx, loop step lattice, clipped at the edges or wrapped in panorama mode).
// LocalContrast and LocalContour read neighbours from the luminance plane and write the destination in
// place; ColorContrast and ImageBloom write a scratch image that is copied at the end (not after an abort).
#include "mp_noise.h"
#include "mp_noise_frame.h"

#include "../../image/mp_statistics.h"
#include "../../mp_layer.h"
#include "../../mp_settings.h"
#include "../../mp_table_tasks.h"
#include "../tone/mp_lumplane.h"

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

template <int K, bool Full>
void discRows(TaskFuncParams t) {
    const auto* job = static_cast<const KernelJobRecord*>(t.job);
    const Params* params = t.params;
    const int w = job->width;
    const int h = job->height;
    const auto* nb = static_cast<const MP_Neighbourhood*>(job->aux[kWindow]);
    const uint16_t* plane = job->lumPlane;
    const uint16_t* src = job->src;
    const float strength = job->fval[kStrength];
    const float lr = params->lumr, lg = params->lumg, lb = params->lumb;
    const int32_t wr = MP_LumWeight14(lr), wg = MP_LumWeight14(lg), wb = MP_LumWeight14(lb);
    const float* C = MP_WorkTableC;
    const float* D = MP_WorkTableD;
    const float* curve = MP_WorkTableB;
    const float gains[3] = {job->fval[kGainR], job->fval[kGainG], job->fval[kGainB]};
    const float T = (gains[1] + gains[0] + gains[2]) * 0.33333f + 1.0f;
    const int layerSlot = K == kBloom ? 4 : 3;
    const MP_FinishState fin = MP_FinishBegin(params, w, h, layerSlot, layerSlot + 1);
    for (int y = t.firstRow; y < t.endRow; ++y) {
        const size_t row = static_cast<size_t>(y) * w * 3;
        const uint16_t* srcRow = src + row;
        uint16_t* dstRow = job->dst + row;
        auto effect = [&](int x, MP_RGB c) -> MP_RGB {
            const float L = c.g * lg + c.r * lr + c.b * lb;
            const int Li = MP_TableIndex(L * 65535.0f);
            float sw = 0.0f, sv = 0.0f, sr = 0.0f, sg = 0.0f, sb = 0.0f;
            const int n = nb->visit(x, y, [&](int ky, int kx, int sy, int sx) {
                const size_t i = static_cast<size_t>(sy) * w + sx;
                if (K == kColor) {
                    const uint16_t* px = src + 3 * i;
                    const int v = MP_LumPlaneValue(wr, wg, wb, px[0], px[1], px[2]);
                    const float wt = C[Li > v ? Li - v : v - Li] * weightRow(ky)[kx];
                    sw += wt;
                    sr += px[0] * wt;
                    sg += px[1] * wt;
                    sb += px[2] * wt;
                } else if (K == kBloom) {
                    const float wt = weightRow(ky)[kx];
                    sw += wt;
                    sv += plane[i] * wt;
                } else {
                    const int v = plane[i];
                    const float wt = C[Li > v ? Li - v : v - Li] * weightRow(ky)[kx];
                    sw += wt;
                    sv += v * wt;
                }
            });
            // A window without samples (a loop step wider than the radius at the first row) counts as flat.
            const bool empty = n == 0 || !(sw > 0.0f);
            MP_RGB e;
            if (K == kContrast) {
                const float mean = empty ? L : (1.0f / sw) * (sv * MP_INV65535);
                const float diff = L - mean;
                const float tv = D[MP_ModIndex(std::fabs(diff) * 65535.0f)];
                const float ln = diff >= 0.0f ? L + tv * strength : L - tv * strength;
                const float ratio = ln / (L + 0.001f);
                e = {MP_Clamp01(ratio * c.r), MP_Clamp01(ratio * c.g), MP_Clamp01(ratio * c.b)};
            } else if (K == kContour) {
                const float mean = empty ? L : (sv * MP_INV65535) / sw;
                const float a = std::fabs(L - mean);
                const float k = 1.0f - (1.0f - a * (strength * 20.0f));
                e = {MP_Clamp01((k * c.r) * c.r + c.r), MP_Clamp01((k * c.g) * c.g + c.g),
                     MP_Clamp01((k * c.b) * c.b + c.b)};
            } else if (K == kColor) {
                const float f = (1.0f / sw) * MP_INV65535;
                const float m[3] = {empty ? c.r : sr * f, empty ? c.g : sg * f, empty ? c.b : sb * f};
                const float ch[3] = {c.r, c.g, c.b};
                const float s7 = strength / 7.0f;
                const float base = (1.0f - s7) * L;
                const float inv = 1.0f / (L + 0.001f);
                float o[3];
                for (int k = 0; k < 3; ++k) {
                    const float d = ch[k] - m[k];
                    const float tv = d >= 0.0f ? strength * D[MP_ModIndex(d * 65535.0f)]
                                               : -strength * D[MP_ModIndex(-d * 65535.0f)];
                    o[k] = MP_Clamp01((m[k] * s7 + base + tv) * ch[k] * inv);
                }
                e = {o[0], o[1], o[2]};
            } else {
                const float mean = empty ? L : sv * (1.0f / sw) * MP_INV65535;
                const float inv = 1.0f / (L + 0.001f);
                const float q = std::sqrt(L > 0.0f ? L : 0.0f);
                const float base = (1.0f - q) * mean;
                const float ch[3] = {c.r, c.g, c.b};
                const float b = curve[MP_ModIndex(L * 65535.0f)];
                float o[3];
                for (int k = 0; k < 3; ++k) {
                    const float a = (mean * ch[k] * inv * q + base) * (T - gains[k]);
                    o[k] = (a * 1.7f * a * strength + (1.0f - strength) * ch[k]) * b + (1.0f - b) * ch[k];
                }
                return {o[0], o[1], o[2]};
            }
            const float b = curve[Li];
            const float ub = 1.0f - b;
            return {ub * c.r + b * e.r, ub * c.g + b * e.g, ub * c.b + b * e.b};
        };
        MP_FinishOrStoreRow<Full>(fin, y, 0, w, srcRow, dstRow, effect);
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
    const MP_RadiusStep rs = MP_calcLoopstep(params->p[0][0], 500.0f, params);
    const int r = rs.radius;
    const float s1 = params->p[1][0];
    const float strength = kind == kContrast ? (s1 - 0.25f) * 5.0f
                           : kind == kContour ? (s1 - 0.5f) * 3.0f
                           : kind == kColor   ? (s1 - 0.25f) * 8.0f
                                              : s1 * 0.5f;
    const size_t pixels = MP_NoiseImageBytes(width, height, 1);
    const size_t bytes = kind == kColor ? pixels * 6 : kind == kBloom ? pixels * 8 : pixels * 2;
    uint8_t* scratch = MP_NoiseScratch(bytes);
    if (!scratch)
        return -1;
    const int layerSlot = kind == kBloom ? 4 : 3;
    if (MP_PrepareGeometrySets(width, height, layerSlot + 1, params) < 0)
        return -1;
    MP_Neighbourhood nb;
    if (nb.prepare(width, height, r, rs.step, MP_UI_GetPanoramaMode() != 0, params) != 0)
        return -1;

    auto* plane = reinterpret_cast<uint16_t*>(kind == kBloom ? scratch + pixels * 6 : scratch);
    const float scale = kind == kBloom ? 1.0f / static_cast<float>(r * r)
                                       : 65535.0f / static_cast<float>(r * 2 * r);
    bool complete = true;
    if (kind != kColor)
        complete = MP_RunLumPlane(width, height, src, plane, params);
    complete = MP_RunGaussWeightTable(r, scale, nb.widest) && complete;
    TaskFuncParams tmpl = KernelTaskTemplate;
    tmpl.params = params;
    tmpl.job = &KernelJob;
    complete = MP_RunTableTasks(k.tables, tmpl) && complete;
    if (!complete || MP_UI_GetAbort())
        return 0;

    float gr = 0.0f, gg = 0.0f, gb = 0.0f;
    if (kind == kBloom)
        MP_ColorTemperatureToRGB(MP_ImageBloomKelvin(params->p[2][0]), &gr, &gg, &gb);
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
    KernelJob.opacity = params->p[layerSlot][1] * 0.01f;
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

void MP_calcLocalContrastRowsFull(TaskFuncParams t) { discRows<kContrast, true>(t); }
void MP_calcLocalContrastRowsFast(TaskFuncParams t) { discRows<kContrast, false>(t); }
void MP_calcLocalContourRowsFull(TaskFuncParams t) { discRows<kContour, true>(t); }
void MP_calcLocalContourRowsFast(TaskFuncParams t) { discRows<kContour, false>(t); }
void MP_calcColorContrastRowsFull(TaskFuncParams t) { discRows<kColor, true>(t); }
void MP_calcColorContrastRowsFast(TaskFuncParams t) { discRows<kColor, false>(t); }
void MP_calcImageBloomRowsFull(TaskFuncParams t) { discRows<kBloom, true>(t); }
void MP_calcImageBloomRowsFast(TaskFuncParams t) { discRows<kBloom, false>(t); }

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
