// SoftContrast, SoftRGBContrast and NeonLight: a 16-bit guide plane derived from the image, blurred by the
// iterated box blur (wrapping in panorama mode) and laid over each pixel. The blur size is a fraction of the
// larger image side, so preview and full size look alike.
//
// SoftContrast and SoftRGBContrast read the image from the destination and never the source argument (the
// polarising filter runs SoftContrast on a buffer it has just written); NeonLight reads the source. A plane
// phase or a blur that cannot finish (abort, memory) leaves the destination as it was.
#include "mp_glow_lens.h"
#include "mp_noise_frame.h"

#include "../../mp_layer.h"
#include "../../mp_row_dispatch.h"
#include "../../mp_settings.h"
#include "../../mp_support.h"
#include "../../mp_table_tasks.h"
#include "../tone/mp_lumplane.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {
// The values index the info table in runGlow, so its rows must stay in this order.
enum Kind { kSoft = 0, kSoftRGB = 1, kNeon = 2 };

// KernelJob roles.
constexpr int kPlane = 0;    // aux: the guide plane(s)
constexpr int kStrength = 0; // fval: strength (SoftContrast), glow (SoftRGBContrast), S (NeonLight)
constexpr int kPower = 1;    // fval: D (NeonLight)
constexpr int kNeonR = 2;    // fval: neon colour
constexpr int kNeonG = 3;
constexpr int kNeonB = 4;

// Guide planes hold 0..32767, not the full 16-bit range; this brings them back to 0..1.
constexpr float kInv32767 = 1.0f / 32767.0f;

// --- plane tasks ---------------------------------------------------------------------------------------------

MP_ROW_INLINE void softPlane(TaskFuncParams t) {
    const auto* job = static_cast<const KernelJobRecord*>(t.job);
    const int w = job->width;
    // A negative strength inverts the guide, and glowRows then uses only the magnitude. The sign
    // therefore chooses the direction of the effect here, before the blur.
    const bool invert = job->fval[kStrength] < 0.0f;
    auto* plane = static_cast<uint16_t*>(job->aux[kPlane]);
    for (int y = t.firstRow; y < t.endRow; ++y) {
        const size_t row = static_cast<size_t>(y) * w;
        const uint16_t* px = job->src + 3 * row;
        uint16_t* out = plane + row;
        for (int x = 0; x < w; ++x) {
            // Green counts twice, so the weights add up to 4, and the shift by 3 lands in the
            // 15-bit range: white gives 262140 >> 3 = 32767.
            const int v = (px[3 * x] + 2 * px[3 * x + 1] + px[3 * x + 2]) >> 3;
            out[x] = static_cast<uint16_t>(invert ? 32767 - v : v);
        }
    }
}

MP_ROW_INLINE void softRGBPlane(TaskFuncParams t) {
    const auto* job = static_cast<const KernelJobRecord*>(t.job);
    const int w = job->width;
    // The three channels are stored as separate planes of n values each, one behind the other, so
    // that each can be blurred as a plane of its own.
    const size_t n = static_cast<size_t>(w) * job->height;
    const bool invert = job->fval[kStrength] < 0.0f;
    auto* plane = static_cast<uint16_t*>(job->aux[kPlane]);
    for (int y = t.firstRow; y < t.endRow; ++y) {
        const size_t row = static_cast<size_t>(y) * w;
        const uint16_t* px = job->src + 3 * row;
        for (int c = 0; c < 3; ++c) {
            uint16_t* out = plane + c * n + row;
            for (int x = 0; x < w; ++x) {
                const int v = px[3 * x + c] >> 1;
                out[x] = static_cast<uint16_t>(invert ? 32767 - v : v);
            }
        }
    }
}

MP_ROW_INLINE void neonPlane(TaskFuncParams t) {
    const auto* job = static_cast<const KernelJobRecord*>(t.job);
    const int w = job->width;
    auto* plane = static_cast<uint16_t*>(job->aux[kPlane]);
    // The small offset keeps a black neon colour from giving a zero vector to normalise. The
    // pixels get the same offset below, so their length is above zero too.
    float v[3] = {job->fval[kNeonR] + 0.001f, job->fval[kNeonG] + 0.001f, job->fval[kNeonB] + 0.001f};
    const MP_Float3 n = MP_Normalize3(v);
    for (int y = t.firstRow; y < t.endRow; ++y) {
        const size_t row = static_cast<size_t>(y) * w;
        const uint16_t* px = job->src + 3 * row;
        uint16_t* out = plane + row;
        for (int x = 0; x < w; ++x) {
            const float r = px[3 * x] * MP_INV65535 + 0.001f;
            const float g = px[3 * x + 1] * MP_INV65535 + 0.001f;
            const float b = px[3 * x + 2] * MP_INV65535 + 0.001f;
            const float len = std::sqrt(g * g + r * r + b * b);
            // Both colours are compared as unit vectors, so brightness hardly counts and hue
            // decides. The largest difference of the three components is the distance.
            const float dr = std::fabs(n.x - r / len);
            const float dg = std::fabs(n.y - g / len);
            const float db = std::fabs(n.z - b / len);
            const float d = std::max(dr, std::max(dg, db));
            // Only colours close to the neon colour pass: a distance of 0.6 or more gives 0. A
            // distance of 0.3 gives 0.3 / 0.6 = 0.5, and the fourth power makes that 0.0625,
            // stored as about 2047.
            float a = (1.0f - d) - 0.4f;
            a = a > 0.0f ? a : 0.0f;
            a = a / 0.6f;
            a = a * a * a * a;
            a = a < 1.0f ? a : 1.0f;
            out[x] = static_cast<uint16_t>(a * 32767.0f);
        }
    }
}

// --- row tasks -------------------------------------------------------------------------------------------------

// The overlay gain of channel value t against the blurred value u, extrapolated by f.
MP_ROW_INLINE float overlayGain(float t, float u, float f) {
    // The usual overlay formula, dark branch 2tu and bright branch 1 - 2(1 - t)(1 - u); both give
    // u at t = 0.5, so there is no jump.
    const float overlay = t < 0.5f ? u * (t * 2.0f) : 1.0f - (1.0f - t) * 2.0f * (1.0f - u);
    // The result is turned into a factor on t; f = 0 gives 1 and f above 1 extrapolates. For t =
    // 0.25, u = 0.6 the overlay is 0.3 and the gain about 1.2 at f = 1 and 1.39 at f = 2.
    const float gain = overlay / (t + 0.001f) * f + (1.0f - f);
    // Extrapolation can push the gain below zero, which would give negative colours.
    return gain > 0.0f ? gain : 0.0f;
}

template <int K, bool Full>
MP_ROW_INLINE void glowRows(TaskFuncParams t) {
    const auto* job = static_cast<const KernelJobRecord*>(t.job);
    const Params* params = t.params;
    const int w = job->width;
    const int h = job->height;
    const size_t n = static_cast<size_t>(w) * h;
    const uint16_t* plane = static_cast<const uint16_t*>(job->aux[kPlane]);
    const float f = std::fabs(job->fval[kStrength]);
    const float S = job->fval[kStrength];
    const float neon[3] = {job->fval[kNeonR], job->fval[kNeonG], job->fval[kNeonB]};
    const float* curve = MP_WorkTableB;
    const float* A = MP_WorkTableA;
    // This must match the layer slot that runGlow uses to prepare the masks and to choose between
    // the full and fast rows.
    const int layerSlot = K == kNeon ? 4 : 3;
    const MP_FinishState fin = MP_FinishBegin(params, w, h, layerSlot, layerSlot + 1);
    for (int y = t.firstRow; y < t.endRow; ++y) {
        const size_t row = static_cast<size_t>(y) * w;
        const uint16_t* srcRow = job->src + 3 * row;
        uint16_t* dstRow = job->dst + 3 * row;
        const uint16_t* p = plane + row;
        if (K == kNeon && !Full) {
            // The darkening table is read with the 16-bit channel itself.
            for (int x = 0; x < w; ++x) {
                const float k = static_cast<float>(p[x]) * S * kInv32767;
                for (int c = 0; c < 3; ++c) {
                    // Neon light is added to the darkened channel: the blurred guide scales the
                    // neon colour, and table A supplies the channel raised to the power D.
                    const float e = k * neon[c] + A[srcRow[3 * x + c]];
                    dstRow[3 * x + c] = static_cast<uint16_t>((e < 1.0f ? e : 1.0f) * 65535.0f);
                }
            }
            continue;
        }
        MP_FinishOrStoreRow<Full>(fin, y, 0, w, srcRow, dstRow, [&](int x, MP_RGB c) -> MP_RGB {
            if (K == kNeon) {
                const float k = static_cast<float>(p[x]) * S * kInv32767;
                const float er = k * neon[0] + A[MP_TableIndex(c.r * 65535.0f)];
                const float eg = k * neon[1] + A[MP_TableIndex(c.g * 65535.0f)];
                const float eb = k * neon[2] + A[MP_TableIndex(c.b * 65535.0f)];
                return {er < 1.0f ? er : 1.0f, eg < 1.0f ? eg : 1.0f, eb < 1.0f ? eb : 1.0f};
            }
            MP_RGB e;
            float tc;
            if (K == kSoft) {
                // Green is weighted twice as in softPlane, so the pixel's own brightness and the
                // blurred guide are on the same scale.
                tc = (c.g + c.r + c.g + c.b) * 0.25f;
                const float gain = overlayGain(tc, static_cast<float>(p[x]) * kInv32767, f);
                e = {std::min(gain * c.r, 1.0f), std::min(gain * c.g, 1.0f), std::min(gain * c.b, 1.0f)};
            } else {
                const float ur = static_cast<float>(p[x]) * kInv32767;
                const float ug = static_cast<float>(p[n + x]) * kInv32767;
                const float ub = static_cast<float>(p[2 * n + x]) * kInv32767;
                // Each channel gets its own gain from its own blurred plane, so hues can shift;
                // the branch above applies one gain to all three.
                e = {std::min(overlayGain(c.r, ur, f) * c.r, 1.0f), std::min(overlayGain(c.g, ug, f) * c.g, 1.0f),
                     std::min(overlayGain(c.b, ub, f) * c.b, 1.0f)};
                tc = (c.g + c.r + c.b) * 0.3333f;
            }
            // The spline table, read at the pixel's brightness, is the share of the effect in the
            // result.
            const float b = curve[MP_ModIndex(tc * 65535.0f)];
            const float ub = 1.0f - b;
            return {ub * c.r + b * e.r, ub * c.g + b * e.g, ub * c.b + b * e.b};
        });
    }
}

// Runs a plane or row task over all rows in batches of about T x 64 rows.
bool runBatches(MP_TaskFunc fn, TaskFuncParams& tmpl, int height, int cadence) {
    return MP_NoiseRunBatches(fn, tmpl, height, 64, cadence);
}

// Blurs one plane in place with box size `size` and two passes; wraps in panorama mode.
int blurPlane(int w, int h, uint16_t* plane, float size) {
    // The blur takes its settings from a parameter record; a zeroed one with only size and pass
    // count filled keeps the caller's slots out of it.
    auto rec = std::make_unique<Params>();
    std::memset(rec.get(), 0, sizeof(Params));
    rec->p[0][0] = size;
    rec->p[1][0] = 2.0f;
    return MP_UI_GetPanoramaMode() ? MP_BoxBlur16Wrap(w, h, plane, plane, 2, 2, rec.get())
                                   : MP_BoxBlur16(w, h, plane, plane, 2, 2, rec.get());
}

struct KindInfo {
    MP_TaskFunc plane, full, fast;
};

int runGlow(int kind, int width, int height, uint16_t* src, uint16_t* dst, Params* params) {
    if (width <= 0 || height <= 0)
        return 0;
    static const KindInfo info[3] = {
        {MP_calcSoftContrastPlaneRows, MP_calcSoftContrastRowsFull, MP_calcSoftContrastRowsFast},
        {MP_calcSoftRGBContrastPlaneRows, MP_calcSoftRGBContrastRowsFull, MP_calcSoftRGBContrastRowsFast},
        {MP_calcNeonLightPlaneRows, MP_calcNeonLightRowsFull, MP_calcNeonLightRowsFast},
    };
    const KindInfo& k = info[kind];
    const float s0 = MP_SlotUnit(params->p[0][0]);
    const float s1 = MP_SlotUnit(params->p[1][0]);
    const float M = static_cast<float>(std::max(width, height));
    const size_t pixels = MP_NoiseImageBytes(width, height, 1);

    // The plane buffer: a heap buffer of the run (SoftContrast one plane, SoftRGBContrast three), the
    // scratch buffer for NeonLight.
    uint16_t* plane = nullptr;
    // Owns only a heap plane. For NeonLight it stays null, since the scratch buffer must not be
    // freed here.
    std::unique_ptr<void, decltype(&std::free)> owned(nullptr, &std::free);
    if (kind == kNeon) {
        plane = reinterpret_cast<uint16_t*>(MP_NoiseScratch(pixels * 6));
    } else {
        owned.reset(MP_NoiseAlloc(pixels * 2 * (kind == kSoftRGB ? 3 : 1)));
        plane = static_cast<uint16_t*>(owned.get());
    }
    if (!plane)
        return -1;
    const int layerSlot = kind == kNeon ? 4 : 3;
    if (MP_PrepareGeometrySets(width, height, layerSlot + 1, params) < 0)
        return -1;

    float strength, size;
    if (kind == kSoft) {
        // The slider's middle is neutral: 0.5 gives 0, 0.75 gives 2, and values below 0.5 are
        // negative and invert the guide.
        strength = s1 * 8.0f - 4.0f;
        // Halving, truncating and doubling makes the size an even whole number. At most it is a
        // quarter of the larger side: M = 4000 and s0 = 0.5 give 250 and so 500.
        size = 2.0f * static_cast<float>(static_cast<int>(M * (s0 * 0.25f) * 0.5f));
    } else if (kind == kSoftRGB) {
        strength = s1 * 2.0f;
        // The range is 0.5 % to 3 % of the larger side, again made even: M = 4000 with s0 = 0
        // gives 20.
        size = 2.0f * static_cast<float>(static_cast<int>(M * (s0 * 0.025f + 0.005f) * 0.5f));
    } else {
        strength = s0 * 5.0f;
        // For M = 4000 and s1 = 0.5 this is 300 * 0.48 - 1 = 143; small images are held at 2.
        size = std::max(M * (s1 * 0.1f + 0.025f) * 0.48f - 1.0f, 2.0f);
    }
    const float s2 = MP_SlotUnit(params->p[2][0]);
    KernelJob.width = width;
    KernelJob.height = height;
    // Working in place on dst holds because the guide is finished before the rows run, and each
    // output pixel then reads only its own colour and the guide.
    KernelJob.src = kind == kNeon ? src : dst;
    KernelJob.dst = dst;
    KernelJob.params = params;
    KernelJob.layerMethod = MP_LayerMethodId(params->p[layerSlot][0]);
    KernelJob.opacity = MP_LayerOpacity(params, layerSlot);
    KernelJob.aux[kPlane] = plane;
    KernelJob.fval[kStrength] = strength;
    // The exponent D runs from 1 (no darkening) to 11; s2 = 0.5 gives 3.5, which takes a channel
    // of 0.5 down to about 0.09.
    KernelJob.fval[kPower] = s2 * s2 * 10.0f + 1.0f;
    KernelJob.fval[kNeonR] = MP_SlotUnit(params->p[3][2]);
    KernelJob.fval[kNeonG] = MP_SlotUnit(params->p[3][3]);
    KernelJob.fval[kNeonB] = MP_SlotUnit(params->p[3][4]);
    TaskFuncParams tmpl = KernelTaskTemplate;
    tmpl.params = params;
    tmpl.job = &KernelJob;
    // The strength and exponent must be in the record before this point: the NeonLight table reads
    // D, and the plane tasks read the sign of the strength.
    bool complete = MP_RunTableTasks(kind == kNeon ? MP_calcNeonLightTable : MP_calcSplineTableSlot2B, tmpl);
    complete = runBatches(k.plane, tmpl, height, MP_CADENCE_NONE) && complete;
    if (!complete || MP_UI_GetAbort()) {
        // The plane may be freed on return, so every way out from here on clears its address in
        // the shared record.
        KernelJob.aux[kPlane] = nullptr;
        return 0;
    }
    // A blur that cannot get its memory fails the run: an unblurred plane is not the effect.
    for (int c = 0; c < (kind == kSoftRGB ? 3 : 1); ++c)
        if (blurPlane(width, height, plane + c * pixels, size) != 0) {
            KernelJob.aux[kPlane] = nullptr;
            return -1;
        }
    const MP_TaskFunc rows = MP_NeedsFullRowTask(params, layerSlot) ? k.full : k.fast;
    // The rows write straight into dst, so this phase may start only once the guide is complete
    // and blurred.
    runBatches(rows, tmpl, height, 8);
    KernelJob.aux[kPlane] = nullptr;
    return 0;
}
} // namespace

MP_ROW_CLONES void MP_calcSoftContrastPlaneRows(TaskFuncParams t) { softPlane(t); }
MP_ROW_CLONES void MP_calcSoftRGBContrastPlaneRows(TaskFuncParams t) { softRGBPlane(t); }
MP_ROW_CLONES void MP_calcNeonLightPlaneRows(TaskFuncParams t) { neonPlane(t); }
MP_ROW_CLONES void MP_calcSoftContrastRowsFull(TaskFuncParams t) { glowRows<kSoft, true>(t); }
MP_ROW_CLONES void MP_calcSoftContrastRowsFast(TaskFuncParams t) { glowRows<kSoft, false>(t); }
MP_ROW_CLONES void MP_calcSoftRGBContrastRowsFull(TaskFuncParams t) { glowRows<kSoftRGB, true>(t); }
MP_ROW_CLONES void MP_calcSoftRGBContrastRowsFast(TaskFuncParams t) { glowRows<kSoftRGB, false>(t); }
MP_ROW_CLONES void MP_calcNeonLightRowsFull(TaskFuncParams t) { glowRows<kNeon, true>(t); }
MP_ROW_CLONES void MP_calcNeonLightRowsFast(TaskFuncParams t) { glowRows<kNeon, false>(t); }

void MP_calcNeonLightTable(TaskFuncParams t) {
    const auto* job = static_cast<const KernelJobRecord*>(t.job);
    const float D = job->fval[kPower];
    // Each task fills only its own range of entries, so the tasks can share the table without
    // locking.
    for (int i = t.firstRow; i < t.endRow; ++i)
        MP_WorkTableA[i] = std::pow(static_cast<float>(i) * MP_INV65535, D);
}

int MP_calcPixelSoftContrast(int w, int h, uint16_t* s, uint16_t* d, int, int, Params* p) {
    return runGlow(kSoft, w, h, s, d, p);
}
int MP_calcPixelSoftRGBContrast(int w, int h, uint16_t* s, uint16_t* d, int, int, Params* p) {
    return runGlow(kSoftRGB, w, h, s, d, p);
}
int MP_calcPixelNeonLight(int w, int h, uint16_t* s, uint16_t* d, int, int, Params* p) {
    return runGlow(kNeon, w, h, s, d, p);
}
