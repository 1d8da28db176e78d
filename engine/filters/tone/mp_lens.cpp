/*
 * Computes four position-dependent effects on 16-bit RGB images: a tinted radial brightening or
 * darkening, an exponent curve that differs between middle and border, and two warps, one moving
 * the channels together and one moving each by its own amount. A public entry gives runLens a
 * constant LensOp and a lambda that turns sliders into KernelJob.fval; runLens then prepares
 * memory and job, runs the table task if there is one, and runs the row tasks in batches. The
 * tasks take their settings from the shared job, so fval must be filled before the first of them
 * starts. The warps read pixels other than the one they write, so they draw into scratch memory
 * that is copied to the destination only after a complete run.
 */
#include "mp_lens.h"

#include "../../mp_layer.h"
#include "../../mp_settings.h"
#include "mp_lumplane.h"
#include "mp_tone_frame.h"

#include <cfloat>
#include <cmath>
#include <cstring>

using namespace mp_tone;

namespace {

// KernelJob.fval entries.
constexpr int kAmount = 0;  // vignette / centre / strength
constexpr int kSharp = 1;   // vignette sharpness / centre border
constexpr int kAspect = 2;
constexpr int kCx = 3, kCy = 4;
constexpr int kTint = 5;    // 5, 6, 7: vignette tint
// Shares its indices with kTint. This works because the two belong to different kernels and each
// setup fills fval for its own job; a kernel needing both would have to move one of them.
constexpr int kShift = 5;   // 5, 6, 7: chromatic shifts

// The normalised offset of pixel (x, y) from the position (Vignette and CenterLight).
struct Offset {
    float iw, ih, cx, cy, ax, ay, aspect;
    Offset(const KernelJobRecord& j) {
        const float w = static_cast<float>(j.width), h = static_cast<float>(j.height);
        const float m = w < h ? w : h;
        iw = 1.0f / w;
        ih = 1.0f / h;
        cx = j.fval[kCx];
        cy = j.fval[kCy];
        aspect = j.fval[kAspect];
        // The aspect blends two distance measures. At 0 offsets are scaled by side / shorter side,
        // so equal distances form circles: 6000 x 4000 gives ax = 1.5 and ay = 1. At 1 both axes
        // have factor 1, and equal distances form ellipses with the image's proportions.
        ax = (1.0f - aspect) * (w / m) + aspect;
        ay = (h / m) * (1.0f - aspect);
    }
    float dx(int x) const { return (static_cast<float>(x) * iw - cx) * ax; }
    float dy(int y) const {
        const float v = static_cast<float>(y) * ih - cy;
        return v * ay + v * aspect;
    }
};

template <bool Full>
void vignetteRows(const TaskFuncParams& t) {
    const KernelJobRecord& j = job(t);
    const Params* p = j.params;
    const Offset o(j);
    const float vig = j.fval[kAmount];
    const float tr = j.fval[kTint], tg = j.fval[kTint + 1], tb = j.fval[kTint + 2];
    // Smaller dz makes dz / n fall off faster with distance, so a stronger setting of either sign
    // narrows the unaffected middle. At the position itself n equals dz, the ratio is 1 and alpha
    // is 1.
    const float dz = 2.0f - std::fabs(vig);
    const float* A = MP_WorkTableA;
    pixelRows<Full>(t, 5, 6, [&](int x, int y, const MP_RGB& c) {
        const float dx = o.dx(x), dy = o.dy(y);
        const float n = std::sqrt(dx * dx + dy * dy + dz * dz);
        const float alpha = A[index16(dz / n)];
        // Weight of the original colour against the tinted luminance: 1 from alpha 0.75 up, 0 from
        // 0.25 down, and 0.5 at alpha 0.5. The tint therefore appears only towards the edge, and
        // it does so even when vig is 0.
        const float v = clampf((alpha - 0.25f) * 2.0f, 0.0f, 1.0f);
        const float l = (c.g * p->lumg + c.r * p->lumr) + c.b * p->lumb;
        const float u = 1.0f - v;
        MP_RGB e = {l * tr * u + v * c.r, l * tg * u + v * c.g, l * tb * u + v * c.b};
        if (vig > 0.0f) {
            // A table value that underflows to 0 at the far edge would give 0/0 for a black pixel.
            const float k = 1.0f / (alpha > FLT_MIN ? alpha : FLT_MIN);
            e = {e.r * k, e.g * k, e.b * k};
        } else if (vig < 0.0f) {
            e = {e.r * alpha, e.g * alpha, e.b * alpha};
        }
        return e;
    });
}

template <bool Full>
void centerLightRows(const TaskFuncParams& t) {
    const KernelJobRecord& j = job(t);
    const Offset o(j);
    const float centre = j.fval[kAmount], border = j.fval[kSharp];
    pixelRows<Full>(t, 4, 5, [&](int x, int y, const MP_RGB& c) {
        const float dx = o.dx(x), dy = o.dy(y);
        // d is 1.5 minus twice the distance: 1.5 at the position and 0.5 at distance 0.5, where
        // the two branches meet. Both give exponent 1 there, so no visible ring separates middle
        // and border.
        const float d = 1.0f - (std::sqrt(dx * dx + dy * dy) * 2.0f - 0.5f);
        float ex;
        if (d > 0.5f) {
            // At the position the exponent is 1 - centre: centre 1 gives 0 and lifts the pixel to
            // white, while centre -1 gives 2 and darkens it.
            ex = 1.0f - clampf(d - 0.5f, 0.0f, 1.0f) * centre;
        } else {
            const float b = clampf(1.0f - (d + 0.5f), 0.0f, 1.0f) * border + 1.0f;
            // The cube strengthens the effect outwards: fully out, border 1 gives exponent 8
            // (dark) and border -1 gives 0 (white).
            ex = b * b * b;
        }
        return MP_RGB{MP_Clamp01(std::pow(c.r, ex)), MP_Clamp01(std::pow(c.g, ex)), MP_Clamp01(std::pow(c.b, ex))};
    });
}

// The drawing of the resampling kernels: per channel, the factor f of its dz and the bilinear sample in
// 14-bit fixed point; a position outside the image gives 0.
struct Draw {
    int width, height;
    float w, h, iw, ih, wm, hm, cx, cy;
    const uint16_t* src;
    Draw(const KernelJobRecord& j) {
        width = j.width;
        height = j.height;
        w = static_cast<float>(width);
        h = static_cast<float>(height);
        const float m = w < h ? w : h;
        iw = 1.0f / w;
        ih = 1.0f / h;
        wm = w / m;
        hm = h / m;
        cx = j.fval[kCx];
        cy = j.fval[kCy];
        src = j.src;
    }
    // Channel c (0..2) sampled at the position drawn by dz for pixel (x, y); -1 channel: all three.
    void sample(int x, int y, float dz, int channel, int out[3]) const {
        const float dx = wm * (static_cast<float>(x) * iw - cx);
        const float dy = (static_cast<float>(y) * ih - cy) * hm;
        const float n = std::sqrt(dx * dx + dy * dy + dz * dz);
        // f is 1 at (cx, cy) and shrinks with distance from there, but the scaling below is about
        // the image middle, not about (cx, cy). For 600 x 400, position 0.5/0.5 and dz 1, pixel
        // (0, 200) has dx = -0.75, n = 1.25 and f = 0.8, so it shows column 60.
        const float f = dz / n;
        const float tx = (static_cast<float>(x) - w * 0.5f) * f + w * 0.5f;
        const float ty = (static_cast<float>(y) - h * 0.5f) * f + h * 0.5f;
        const int c0 = channel < 0 ? 0 : channel, c1 = channel < 0 ? 3 : channel + 1;
        // trunc(tx) lies inside 0..width-1 exactly when -1 < tx < width.
        if (!(tx > -1.0f && tx < w && ty > -1.0f && ty < h)) {
            for (int c = c0; c < c1; ++c)
                out[c] = 0;
            return;
        }
        const int ix = static_cast<int>(tx), iy = static_cast<int>(ty);
        // The last column and row serve as their own neighbours, which keeps the reads inside the
        // image.
        const int ix1 = ix + 1 < width ? ix + 1 : width - 1, iy1 = iy + 1 < height ? iy + 1 : height - 1;
        const int64_t fy = static_cast<int>((ty - static_cast<float>(iy)) * 16384.0f);
        const int64_t fx = static_cast<int>((tx - static_cast<float>(ix)) * 16384.0f);
        const uint16_t* p00 = src + (static_cast<size_t>(iy) * width + ix) * 3;
        const uint16_t* p01 = src + (static_cast<size_t>(iy1) * width + ix) * 3;
        const uint16_t* p10 = src + (static_cast<size_t>(iy) * width + ix1) * 3;
        const uint16_t* p11 = src + (static_cast<size_t>(iy1) * width + ix1) * 3;
        for (int c = c0; c < c1; ++c) {
            // Blends vertically first, then horizontally: with fy = 8192, samples 1000 and 3000
            // give 2000. A coordinate between -1 and 0 truncates to 0 and leaves a negative
            // fraction, which extrapolates; the clamp on v keeps such a result within 16 bits.
            const int64_t left = (p01[c] * fy + p00[c] * (16384 - fy)) >> 14;
            const int64_t right = (p11[c] * fy + p10[c] * (16384 - fy)) >> 14;
            const int64_t v = (fx * right + (16384 - fx) * left) >> 14;
            out[c] = static_cast<int>(v < 0 ? 0 : (v > 65535 ? 65535 : v));
        }
    }
};

// Rows of the resampling kernels into job.dst (the scratch copy); the full task finishes against the
// source pixel at (x, y).
template <bool Full, bool Chromatic>
void drawRows(const TaskFuncParams& t) {
    const KernelJobRecord& j = job(t);
    const Draw dr(j);
    const float strength = j.fval[kAmount];
    float dz[3];
    if (Chromatic) {
        for (int c = 0; c < 3; ++c) {
            // A larger dz brings f closer to 1 and so displaces less. The shift gives each channel
            // its own dz, which separates the colours increasingly with distance from the
            // position.
            const float v = j.fval[kShift + c] + 10.0f - strength;
            dz[c] = v > 1.999f ? v : 1.999f;
        }
    } else {
        const float v = 10.0f - strength;
        // The lower bound keeps dz positive; with 0 the pixel exactly at the position would
        // compute 0 / 0. Only dz[0] is set here, and the effect lambda reads no other entry in
        // this case.
        dz[0] = v > 0.1f ? v : 0.1f;
    }
    auto effect = [&](int x, int y, int out[3]) {
        if (Chromatic) {
            for (int c = 0; c < 3; ++c)
                dr.sample(x, y, dz[c], c, out);
        } else {
            dr.sample(x, y, dz[0], -1, out);
        }
    };
    if (Full) {
        // The slot numbers here and in the other row kernels must match layerSlot and geoSlot of
        // the LensOp that starts them, since runLens prepares the geometry and picks the full or
        // fast task from those.
        pixelRows<true>(t, Chromatic ? 5 : 2, Chromatic ? 6 : 3, [&](int x, int y, const MP_RGB&) {
            int v[3];
            effect(x, y, v);
            return MP_RGB{v[0] * MP_INV65535, v[1] * MP_INV65535, v[2] * MP_INV65535};
        });
        return;
    }
    // Without a mask the samples are already final 16-bit values, so they are stored directly
    // without a round trip through float.
    for (int y = t.firstRow; y < t.endRow; ++y)
        for (int x = 0; x < j.width; ++x) {
            int v[3];
            effect(x, y, v);
            uint16_t* d = j.dst + (static_cast<size_t>(y) * j.width + x) * 3;
            d[0] = static_cast<uint16_t>(v[0]);
            d[1] = static_cast<uint16_t>(v[1]);
            d[2] = static_cast<uint16_t>(v[2]);
        }
}

// What runLens needs to know about one effect. A null table means no table task; scratchCopy
// redirects the rows into scratch memory, which a kernel needs when it samples other pixels,
// because source and destination may be one image.
struct LensOp {
    int layerSlot, geoSlot, cadence;
    bool scratchCopy;
    MP_TaskFunc table, full, fast;
};

// Returns -2 without params and -1 when scratch memory or geometry sets cannot be had, both before
// any pixel is written. An incomplete table or row run still returns 0: a warp then leaves dst
// untouched, whereas a direct effect may have written some of its rows.
template <class Setup>
int runLens(const LensOp& op, int width, int height, uint16_t* src, uint16_t* dst, Params* params, Setup&& setup) {
    if (!params)
        return -2;
    if (width < 1 || height < 1)
        return 0;
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 6;
    uint8_t* copy = nullptr;
    if (op.scratchCopy && !(copy = scratch(bytes)))
        return -1;
    if (MP_PrepareGeometrySets(width, height, op.geoSlot, params) < 0)
        return -1;
    TaskFuncParams tmpl =
        beginJob(width, height, src, copy ? reinterpret_cast<uint16_t*>(copy) : dst, params, op.layerSlot);
    // Must come after beginJob, which sets up the job, and before the table task, which reads
    // kSharp from fval.
    setup(KernelJob.fval);
    if (op.table && !MP_RunTableTasks(op.table, tmpl))
        return 0;
    const bool complete =
        MP_RunRowBatches(MP_NeedsFullRowTask(params, op.layerSlot) ? op.full : op.fast, tmpl, height, op.cadence);
    if (copy && complete)
        std::memcpy(dst, copy, bytes);
    return 0;
}

const LensOp kVignette = {5, 6, 4, false, MP_calcVignetteTable, MP_calcVignetteRowsFull, MP_calcVignetteRowsFast};
const LensOp kCenterLight = {4, 5, 4, false, nullptr, MP_calcCenterLightRowsFull, MP_calcCenterLightRowsFast};
const LensOp kLensCorrection = {2, 3, 8, true, nullptr, MP_calcLensCorrectionRowsFull, MP_calcLensCorrectionRowsFast};
const LensOp kChromaticMove = {5, 6, 8, true, nullptr, MP_calcChromaticMoveRowsFull, MP_calcChromaticMoveRowsFast};

} // namespace

void MP_calcVignetteTable(TaskFuncParams t) {
    // firstRow to endRow count table entries here, not image rows. Entry i holds (i / 65535)^e,
    // which spares the row kernel a pow per pixel.
    const float e = job(t).fval[kSharp] * 3.0f;
    for (int i = t.firstRow; i < t.endRow; ++i)
        MP_WorkTableA[i] = std::pow(static_cast<float>(i) * 1.5259022e-05f, e);
}

void MP_calcVignetteRowsFull(TaskFuncParams t) { vignetteRows<true>(t); }
void MP_calcVignetteRowsFast(TaskFuncParams t) { vignetteRows<false>(t); }
void MP_calcCenterLightRowsFull(TaskFuncParams t) { centerLightRows<true>(t); }
void MP_calcCenterLightRowsFast(TaskFuncParams t) { centerLightRows<false>(t); }
void MP_calcLensCorrectionRowsFull(TaskFuncParams t) { drawRows<true, false>(t); }
void MP_calcLensCorrectionRowsFast(TaskFuncParams t) { drawRows<false, false>(t); }
void MP_calcChromaticMoveRowsFull(TaskFuncParams t) { drawRows<true, true>(t); }
void MP_calcChromaticMoveRowsFast(TaskFuncParams t) { drawRows<false, true>(t); }

int MP_calcPixelVignette(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    return runLens(kVignette, width, height, src, dst, params, [params](float* f) {
        // The intensity is held to 0..1: beyond it dz turns negative, and the table read there darkens every
        // pixel to black below the range and brightens it to white above.
        const float d = unitSlider(params, 0) - 0.5f;
        // The sign selects brightening or darkening. With |d| at most 0.5, |vig| stays within 1.95
        // and dz within 0.05..2; intensity 0.75 gives vig 0.975 and dz 1.025.
        f[kAmount] = (d > 0.0f ? 1.0f : (d < 0.0f ? -1.0f : 0.0f)) * std::fabs(d) * 3.9f;
        const float s = slider(params, 1) * 5.0f + 1.0f;
        // Squared here and tripled in the table task: slider 0.2 gives s = 2, a stored 4 and the
        // exponent 12.
        f[kSharp] = s * s;
        f[kAspect] = slider(params, 2);
        f[kCx] = slider(params, 3, 0);
        f[kCy] = slider(params, 3, 1);
        f[kTint] = slider(params, 4, 2);
        f[kTint + 1] = slider(params, 4, 3);
        f[kTint + 2] = slider(params, 4, 4);
    });
}

int MP_calcPixelCenterLight(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    return runLens(kCenterLight, width, height, src, dst, params, [params](float* f) {
        f[kAmount] = slider(params, 0) * 2.0f - 1.0f;
        // Reversed against the centre value because border enters its exponent with a plus sign:
        // raising either slider brightens its zone, and 0.5 leaves it unchanged.
        f[kSharp] = (1.0f - slider(params, 1)) * 2.0f - 1.0f;
        f[kAspect] = slider(params, 2);
        f[kCx] = slider(params, 3, 0);
        f[kCy] = slider(params, 3, 1);
    });
}

int MP_calcPixelLensCorrection(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    return runLens(kLensCorrection, width, height, src, dst, params, [params](float* f) {
        // The eighth root rises steeply near 0: slider 0 gives dz 10, 0.01 about 4.4, 0.5 about
        // 0.92, and 1 reaches the lower bound of 0.1.
        f[kAmount] = finite(std::pow(slider(params, 0), 0.125f)) * 9.9f;
        f[kCx] = slider(params, 1, 0);
        f[kCy] = slider(params, 1, 1);
    });
}

int MP_calcPixelChromaticMove(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    return runLens(kChromaticMove, width, height, src, dst, params, [params](float* f) {
        // The added 0.001 keeps q, the divisor of the shifts, above 0 at slider 0, where strength
        // is about 3.37. At slider 1 strength is about 8.001, which puts an unshifted channel at
        // the 1.999 bound in drawRows.
        const float strength = finite(std::pow(slider(params, 0) + 0.001f, 0.125f)) * 8.0f;
        const float q = strength * 0.125f;
        f[kAmount] = strength;
        for (int c = 0; c < 3; ++c)
            f[kShift + c] = finite(slider(params, 1 + c) * 0.25f / q);
        f[kCx] = slider(params, 4, 0);
        f[kCy] = slider(params, 4, 1);
    });
}
