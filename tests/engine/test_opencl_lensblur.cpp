// The device twins of TiltShift, TiltFog and TiltColor: their rows of the tolerance table (the common checks
// of the tone comparison run over them) and the checks of their own. All three always run over the whole
// image, so the device sees the picture's own size and the line where the CPU sees it.
#include "test_opencl_tone_support.h"

#include "engine/filters/mp_slot.h"
#include "engine/filters/noise/mp_glow_lens.h"
#include "engine/filters/noise/mp_noise_frame.h"
#include "engine/filters/tone/mp_lumplane.h"
#include "engine/mp_catalogue.h"
#include "engine/mp_settings.h"

#include <memory>

namespace oktest::ocl::tone {

namespace {

void line(Params* p, int slot, float x1, float y1, float x2, float y2) {
    p->p[slot][0] = x1;
    p->p[slot][1] = y1;
    p->p[slot][2] = x2;
    p->p[slot][3] = y2;
}

void tiltShift(Params* p, float radius, float width, float colourSlider, float x1, float y1, float x2, float y2) {
    p->p[0][0] = radius;
    p->p[1][0] = width;
    p->p[2][0] = colourSlider;
    line(p, 3, x1, y1, x2, y2);
}

void tiltFog(Params* p, float width, float density, float structure, float y, float r, float g, float b) {
    p->p[0][0] = width;
    p->p[1][0] = density;
    p->p[2][0] = structure;
    line(p, 3, 0.1f, y, 0.9f, y);
    colour(p, 4, r, g, b);
}

void tiltColor(Params* p, float width, float intensity, float r, float g, float b) {
    p->p[0][0] = width;
    p->p[1][0] = intensity;
    line(p, 2, 0.1f, 0.4f, 0.9f, 0.6f);
    colour(p, 3, r, g, b);
}

// TiltColor's difference on a picture: the device raises each tint component by 0.001 and leaves the channels
// uncapped until its write, the CPU caps them at 1 first. Both follow the same float formula otherwise, so
// the host computes each pixel both ways (T = L tint q + (1 - q) c, f = L / (lum(T) + 0.001), then T f I + (1
// - I) T) and takes the written values' difference (each road reading the source its own way); besides, the
// roads' last bits (fused steps) may round a truncating write either way: a unit, half a unit on the mean. A
// layer step or a mask after the effect only shrinks the difference (multiply and opacity weigh it by at most
// 1).
PhotoBound tiltColorTintBound(const Params& p, int width, int height, const std::vector<uint16_t>& rgb) {
    const float g = 2.0f * MP_SlotUnit(p.p[0][0]), I = MP_SlotUnit(p.p[1][0]);
    const float x1 = MP_SlotUnit(p.p[2][0]), y1 = MP_SlotUnit(p.p[2][1]);
    const float x2 = MP_SlotUnit(p.p[2][2]), y2 = MP_SlotUnit(p.p[2][3]);
    const float tint[3] = {MP_SlotUnit(p.p[3][2]), MP_SlotUnit(p.p[3][3]), MP_SlotUnit(p.p[3][4])};
    auto effect = [&](const float* s, float q, float raise, bool cap, int* out) {
        const float L = s[0] * p.lumr + s[1] * p.lumg + s[2] * p.lumb;
        float T[3];
        for (int k = 0; k < 3; ++k)
            T[k] = L * (tint[k] + raise) * q + (1.0f - q) * s[k];
        const float f = L / (T[0] * p.lumr + T[1] * p.lumg + T[2] * p.lumb + 0.001f);
        for (int k = 0; k < 3; ++k) {
            float e = T[k] * f * I + (1.0f - I) * T[k];
            if (cap)
                e = std::min(e, 1.0f);
            out[k] = static_cast<int>(std::clamp(e, 0.0f, 1.0f) * 65535.0f);
        }
    };
    double largest = 0.0, sum = 0.0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint16_t* v = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            // The CPU reads the source as v x 1/65535, the device as v / 65535.
            const float s[3] = {v[0] * MP_INV65535, v[1] * MP_INV65535, v[2] * MP_INV65535};
            const float c0[3] = {v[0] / 65535.0f, v[1] / 65535.0f, v[2] / 65535.0f};
            const float d =
                MP_LineDistance(static_cast<float>(x) / static_cast<float>(width),
                                static_cast<float>(y) / static_cast<float>(height), x1, y1, x2, y2);
            const float q = std::min(d * 2.0f * g, 1.0f);
            int cpu[3], device[3];
            effect(s, q, 0.0f, true, cpu);
            effect(c0, q, 0.001f, false, device);
            for (int k = 0; k < 3; ++k) {
                const double b = std::abs(device[k] - cpu[k]);
                largest = std::max(largest, b);
                sum += b;
            }
        }
    return {static_cast<int>(largest) + 1, sum / (3.0 * static_cast<double>(width) * height) + 0.5};
}

// TiltShift's two roads at one pixel. Both take the disc mean over the same lattice (the runner's kernel shape,
// rows and columns clipped alike); the CPU sums the 16-bit values as integers and scales once, the device adds
// the values / 65535 in floats one by one, in the lattice's order. Both then mix the mean in three times with
// the band weight w = min(2d, 1)^b of the distance d from the line, the CPU reading w from its table at the
// truncated index of q = min(2d, 1) (at q below one step: w = 0, where the device's power is near 1 for a small
// b), and run the colour curve g(e) = ln(e + 1)^c / ln(2)^c per channel, the CPU from its table at e's truncated
// index, with the channel sum kept (g(e) times sum(e) / sum(g(e))), the CPU capping at 1 before the layer step.
// The host computes the CPU's value with its own float steps (its tables' entries are the processor's powf and
// logf at the index), and the device's in floats the same way at its own mean, at the ends of the interval its
// line distance may round within (a few steps of the coordinates: its steps may be fused, and d cancels near the
// line); the device's logarithms and powers may lie some units in the last place from the processor's: relative
// (2 + 2c) 2^-20 of the value.
struct TiltShiftWindows {
    int w = -1, h = -1, loopstep = -1;
    float slider = -1.0f, scale = -1.0f, exponent = -1.0f, quality = -1.0f, rate = -1.0f;
    std::unique_ptr<MP_Neighbourhood> cpu; // the CPU's window (its radius held to the disc)
    int r = 1, s = 1;                      // the device's radius and step
    std::vector<int> half;                 // the device's half widths (the runner's shape) at [500 + ky]
};
const TiltShiftWindows& tiltShiftWindows(const Params& p, int w, int h) {
    thread_local TiltShiftWindows c;
    const float quality = MP_UI_GetQuality(), rate = MP_UI_GetSampleRate();
    if (c.cpu && c.w == w && c.h == h && c.loopstep == p.loopstep && c.slider == p.p[0][0] &&
        c.scale == p.previewscalingfactor && c.exponent == p.kernel_exponent && c.quality == quality &&
        c.rate == rate)
        return c;
    c.w = w;
    c.h = h;
    c.loopstep = p.loopstep;
    c.slider = p.p[0][0];
    c.scale = p.previewscalingfactor;
    c.exponent = p.kernel_exponent;
    c.quality = quality;
    c.rate = rate;
    // The record as the runner completes it.
    auto rec = std::make_unique<Params>(p);
    rec->width = w;
    rec->height = h;
    rec->panoramamode = 0;
    rec->unit_kernel_multiplier = quality;
    rec->gpu_loopstep_mulitplier = rec->cpu_loopstep_mulitplier =
        MP_GetKernelScale("MP_calcPixelTiltShift") * rate * 17.5f;
    const int margin = std::max(1, MP_GetKernelMargin("MP_calcPixelTiltShift", rec.get()));
    OpenCLManager::instance()->buildRadiusTable(
        std::max(1, MP_TruncToInt(static_cast<float>(margin) * rec->unit_kernel_multiplier)), rec.get());
    c.half.assign(rec->lx, rec->lx + MP_KERNEL_LX_SIZE);
    const float product = MP_SlotUnit(p.p[0][0]) * 500.0f * rec->previewscalingfactor * rec->unit_kernel_multiplier;
    int r = product >= 500.0f ? 500 : (product > 0.0f ? static_cast<int>(product) : 0);
    const float m = rec->gpu_loopstep_mulitplier;
    c.s = std::clamp(rec->loopstep, 1, 1001) + r / (m >= 1.0f ? (m < 1.0e6f ? static_cast<int>(m) : 1000000) : 1);
    r -= r % c.s;
    c.r = std::max(r, 1);
    const MP_RadiusStep rs = MP_calcLoopstep(MP_SlotUnit(p.p[0][0]), 500.0f, rec.get());
    c.cpu = std::make_unique<MP_Neighbourhood>();
    c.cpu->prepare(w, h, rs.radius, rs.step, false, rec.get());
    return c;
}

void tiltShiftPixelSpan(const Params& p, int w, int h, const std::vector<uint16_t>& rgb, int x, int y, double lo[3],
                        double hi[3]) {
    const TiltShiftWindows& win = tiltShiftWindows(p, w, h);
    const uint16_t* src = &rgb[(static_cast<size_t>(y) * w + x) * 3];
    // The CPU's disc sums.
    int64_t isum[3] = {0, 0, 0};
    int n = 0;
    {
        const MP_Neighbourhood& nb = *win.cpu;
        int first, last;
        nb.rows(y, first, last);
        for (int ky = first; ky <= last; ky += nb.step) {
            int kf, kl;
            nb.columns(x, nb.half[MP_MAX_KERNEL_HEIGHT + ky], kf, kl);
            const uint16_t* row = &rgb[(static_cast<size_t>(y + ky) * w + x) * 3];
            for (int kx = kf; kx <= kl; kx += nb.step, ++n)
                for (int k = 0; k < 3; ++k)
                    isum[k] += row[3 * kx + k];
        }
    }
    // The device's, in floats in its order.
    float fsum[3] = {0.0f, 0.0f, 0.0f};
    int count = 0;
    {
        int first = -win.r;
        if (y + first < 0)
            first += ((-(y + first) + win.s - 1) / win.s) * win.s;
        const int last = y + win.r >= h - 1 ? h - 1 - y : win.r;
        for (int ky = first; ky <= last; ky += win.s) {
            const int hw = win.half[MP_MAX_KERNEL_HEIGHT + ky];
            int kf = -hw;
            if (x + kf < 0)
                kf += ((-(x + kf) + win.s - 1) / win.s) * win.s;
            const int kl = x + hw > w - 1 ? w - 1 - x : hw;
            const uint16_t* row = &rgb[(static_cast<size_t>(y + ky) * w + x) * 3];
            for (int kx = kf; kx <= kl; kx += win.s, ++count)
                for (int k = 0; k < 3; ++k)
                    fsum[k] += static_cast<float>(row[3 * kx + k]) / 65535.0f;
        }
    }
    const float s1 = MP_SlotUnit(p.p[1][0]), s2 = MP_SlotUnit(p.p[2][0]);
    const float b = s1 * 3.99f + 0.001f;
    const float c = s2 < 0.5f ? s2 * 0.25f * 10.0f : (s2 - 0.375f) * 10.0f;
    const float d = MP_LineDistance(static_cast<float>(x) / static_cast<float>(w),
                                    static_cast<float>(y) / static_cast<float>(h), MP_SlotUnit(p.p[3][0]),
                                    MP_SlotUnit(p.p[3][1]), MP_SlotUnit(p.p[3][2]), MP_SlotUnit(p.p[3][3]));
    const float q = std::min(2.0f * d, 1.0f);
    const float norm = 1.0f / std::pow(std::log(2.0f), c);
    // The mix and the colour curve of one road, g reading the curve at e (0..1), out in 16-bit units.
    auto finish = [&](const float* s0, const float* mean, float wv, auto&& g, bool cap, double* out) {
        float e[3] = {s0[0], s0[1], s0[2]};
        for (int i = 0; i < 3; ++i) {
            const float u = 1.0f - wv;
            for (int k = 0; k < 3; ++k)
                e[k] = u * e[k] + wv * mean[k];
        }
        const float a[3] = {g(e[0]), g(e[1]), g(e[2])};
        const float l1 = e[0] + e[1] + e[2], l2 = a[0] + a[1] + a[2];
        const float f = l2 > 0.0f ? l1 / l2 : 1.0f;
        for (int k = 0; k < 3; ++k)
            out[k] = static_cast<double>(cap ? std::min(a[k] * f, 1.0f) : a[k] * f) * 65535.0;
    };
    double cpu[3];
    {
        const float s0[3] = {src[0] * MP_INV65535, src[1] * MP_INV65535, src[2] * MP_INV65535};
        float mean[3] = {s0[0], s0[1], s0[2]};
        if (n > 0) {
            const float k = MP_INV65535 / static_cast<float>(n);
            for (int i = 0; i < 3; ++i)
                mean[i] = static_cast<float>(isum[i]) * k;
        }
        const float wv = std::pow(static_cast<float>(MP_TableIndex(q * 65535.0f)) * MP_INV65535, b);
        finish(s0, mean, wv, [&](float e) {
            const int i = MP_ModIndex(e * 65535.0f);
            return std::pow(std::log(static_cast<float>(i) * MP_INV65535 + 1.0f), c) * norm;
        }, true, cpu);
    }
    double devLo[3] = {65535.0 * 4, 65535.0 * 4, 65535.0 * 4}, devHi[3] = {-1.0, -1.0, -1.0};
    {
        const float s0[3] = {src[0] / 65535.0f, src[1] / 65535.0f, src[2] / 65535.0f};
        float mean[3] = {s0[0], s0[1], s0[2]};
        if (count > 0)
            for (int i = 0; i < 3; ++i)
                mean[i] = fsum[i] / static_cast<float>(count);
        const double dd = 8.0 * std::ldexp(1.0, -24) + static_cast<double>(d) * std::ldexp(1.0, -21);
        for (double qd : {static_cast<double>(q), std::max(0.0, 2.0 * (d - dd)), 2.0 * (d + dd)}) {
            const float wv = std::pow(static_cast<float>(std::min(qd, 1.0)), b);
            double out[3];
            finish(s0, mean, wv, [&](float e) { return std::pow(std::log(e + 1.0f), c) * norm; }, false, out);
            for (int k = 0; k < 3; ++k) {
                const double slack = out[k] * (2.0 + 2.0 * c) * std::ldexp(1.0, -20);
                devLo[k] = std::min(devLo[k], out[k] - slack);
                devHi[k] = std::max(devHi[k], out[k] + slack);
            }
        }
    }
    // The finishing step's own float steps (a product rounded at 65535): a hundredth of a unit.
    for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(cpu[k], devLo[k]) - 0.01;
        hi[k] = std::max(cpu[k], devHi[k]) + 0.01;
    }
}

// TiltShift's picture-wide bound, loose (the pixel model is the tight check, on the pixels that differ most and
// on a grid over the view): on both roads e is a mix of the pixel and its disc mean, so each channel of e lies
// within the picture's values, and the colour curve keeps the channel sum: each result lies within
// 0..min(1, sum(e)) <= min(1, 3 x the picture's largest value). A layer step after it (multiply, opacity) only
// shrinks a difference. Besides, the truncating write: a unit.
PhotoBound tiltShiftHullBound(const Params&, int, int, const std::vector<uint16_t>& rgb) {
    const int top = rgb.empty() ? 0 : *std::max_element(rgb.begin(), rgb.end());
    const int b = std::min(65535, 3 * top) + 1;
    return {b, static_cast<double>(b)};
}
} // namespace

const std::vector<ToneCase>& lensBlurToneCases() {
    static const std::vector<ToneCase> cases = {
        {"MP_calcPixelTiltShift",
         4,
         5,
         {{"defaults", [](Params* p) { tiltShift(p, 0.35f, 0.5f, 0.5f, 0.1f, 0.4f, 0.9f, 0.6f); }},
          {"small disc, narrow band, softer colour, steep line",
           [](Params* p) { tiltShift(p, 0.03f, 0.2f, 0.3f, 0.3f, 0.1f, 0.6f, 0.9f); }}},
         8,
         1.0,
         // The CPU reads the band weight and the colour curve from tables at truncated 16-bit indexes, the
         // device computes both powers directly; one index step moves a channel by at most the curve's
         // slope in units, which the channel-sum factor then scales (measured 2 max, 0.24 mean). The disc
         // mean is the same lattice. A colour slider above 0.5 stretches the channels apart until the
         // largest passes 1, which the CPU caps before the layer step and the device does not: the further
         // setting compresses them instead, as the fixture's rule asks.
         "direct powers against tables at quantised indexes",
         [](Params* p, float v) { tiltShift(p, v, v, v, v, v, v, v); },
         {},
         // On camera photographs both roads are modelled at single pixels (tiltShiftPixelSpan): the disc
         // mean each road takes, the band weight (the CPU's table at the truncated index of q against the
         // power), the colour curve (its table at e's truncated index against the direct curve) and the
         // channel-sum factor that scales them. The picture-wide bound is the loose hull of the colour step
         // (tiltShiftHullBound); the pixel model is the tight check.
         -1,
         -1.0,
         -1.0,
         tiltShiftHullBound,
         tiltShiftPixelSpan},
        {"MP_calcPixelTiltFog",
         5,
         6,
         {{"defaults", [](Params* p) { tiltFog(p, 0.5f, 0.8f, 0.9f, 0.95f, 0.9f, 0.9f, 0.9f); }},
          {"wide, dense, line across the middle, blue fog",
           [](Params* p) { tiltFog(p, 0.2f, 1.0f, 0.3f, 0.5f, 0.5f, 0.6f, 0.9f); }}},
         2,
         0.5,
         // The same formula on both roads: only float rounding before the truncating write (measured 1 max),
         // on the camera photographs too (measured 1 max, 0.002 mean over the whole sweep), where the row's
         // own bounds hold.
         "same formula; rounding before truncation",
         [](Params* p, float v) { tiltFog(p, v, v, v, v, v, v, v); },
         {}},
        {"MP_calcPixelTiltColor",
         4,
         5,
         {{"defaults", [](Params* p) { tiltColor(p, 0.5f, 0.5f, 0.9f, 0.8f, 0.45f); }},
          {"wide band, most of the luminance restored, green tint",
           [](Params* p) { tiltColor(p, 0.9f, 0.6f, 0.7f, 0.9f, 0.6f); }}},
         // The device raises each tint component by 0.001, which moves T by L x q x 0.001 (up to 66 units
         // where q = 1) and changes the luminance factor with it; the restoration pulls part of it back.
         // Measured 27 max, 6.9 mean on the gradient fixture, 48 max, 6.2 mean on a photograph (its bright
         // sky has the large L); the bound is the 66 units of the raised tint. The host model of the device's
         // rule below holds it within 2 units.
         70,
         10.0,
         "tint raised by 0.001 on the device",
         [](Params* p, float v) { tiltColor(p, v, v, v, v, v); },
         {},
         // On camera photographs the host computes each pixel by both rules (tiltColorTintBound): the raised
         // tint weighs most on bright pixels far from the line.
         -1,
         -1.0,
         -1.0,
         tiltColorTintBound},
    };
    return cases;
}

} // namespace oktest::ocl::tone

namespace {

using namespace oktest::ocl;
using namespace oktest::ocl::tone;

class OpenCLLensBlur : public OpenCLTest {};

// TiltColor's device rule modelled on the host (tint raised by 0.001, no cap before writing): the device
// stays within 2 units of the model, so its whole difference from the CPU is that documented change.
TEST_F(OpenCLLensBlur, TiltColorDeviceFollowsItsOwnRule) {
    const auto src = gradientNoiseImage(kW, kH);
    for (const auto& c : lensBlurToneCases()) {
        if (std::string(c.kernel) != "MP_calcPixelTiltColor")
            continue;
        for (const Setting& s : c.settings) {
            auto p = baseParams();
            s.set(p.get());
            const auto device = runForced(c.kernel, MP_CALCMODE_OPENCL_CPU, src, *p);
            std::vector<uint16_t> model(src.size());
            const float g = 2.0f * p->p[0][0], I = p->p[1][0];
            const float tint[3] = {p->p[3][2] + 0.001f, p->p[3][3] + 0.001f, p->p[3][4] + 0.001f};
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    const size_t i = (static_cast<size_t>(y) * kW + x) * 3;
                    const float sc[3] = {src[i] / 65535.0f, src[i + 1] / 65535.0f, src[i + 2] / 65535.0f};
                    const float L = sc[0] * p->lumr + sc[1] * p->lumg + sc[2] * p->lumb;
                    const float d = MP_LineDistance(static_cast<float>(x) / kW, static_cast<float>(y) / kH,
                                                    0.1f, 0.4f, 0.9f, 0.6f);
                    const float q = std::min(d * 2.0f * g, 1.0f);
                    float T[3];
                    for (int k = 0; k < 3; ++k)
                        T[k] = L * tint[k] * q + (1.0f - q) * sc[k];
                    const float f = L / (T[0] * p->lumr + T[1] * p->lumg + T[2] * p->lumb + 0.001f);
                    for (int k = 0; k < 3; ++k) {
                        const float e = std::clamp(T[k] * f * I + (1.0f - I) * T[k], 0.0f, 1.0f);
                        model[i + k] = static_cast<uint16_t>(e * 65535.0f);
                    }
                }
            const Diff d = compare(device, model);
            EXPECT_LE(d.max, 2) << s.what << " at value " << d.at << ": device " << device[d.at] << ", model "
                                << model[d.at];
            const auto cpu = runForced(c.kernel, MP_CALCMODE_CPU, src, *p);
            EXPECT_LE(compare(device, cpu).mean, c.meanDiff) << s.what;
        }
    }
}

// The three twins exist in the program built for the OpenCL CPU device; the eight CPU-only kernels of the
// same lot are not offered to the device by the runner: forced to the device they run on the CPU road.
TEST_F(OpenCLLensBlur, LineTwinsBuildAndTheOthersStayOnTheProcessor) {
    ASSERT_NE(OpenCLManager::instance()->program(MP_CALCMODE_OPENCL_CPU), nullptr);
    for (const char* name : {"MP_calcPixelTiltShift", "MP_calcPixelTiltFog", "MP_calcPixelTiltColor"})
        EXPECT_EQ(createKernelError(name), CL_SUCCESS) << name;
    EXPECT_EQ(createKernelError("MP_calcPixelBokehBlur"), CL_INVALID_KERNEL_NAME);
    const auto src = gradientNoiseImage(kW, kH);
    for (const char* name :
         {"MP_calcPixelErode", "MP_calcPixelDilate", "MP_calcPixelDoppler", "MP_calcPixelRemoveArtifacts",
          "MP_calcPixelSoftContrast", "MP_calcPixelSoftRGBContrast", "MP_calcPixelNeonLight"}) {
        auto p = baseParams();
        p->p[0][0] = 0.3f;
        p->p[1][0] = 0.8f;
        p->p[2][0] = 0.5f;
        curve(p.get(), 2, {1, 1, 1, 1, 1, 1});
        colour(p.get(), 3, 1.0f, 0.5f, 0.2f);
        MP_UI_SetCalcForceMode(MP_CALCMODE_OPENCL_CPU);
        std::vector<uint16_t> in = src, out = src;
        Params copy = *p;
        const RunResult r = run(name, kW, kH, in.data(), out.data(), &copy);
        EXPECT_EQ(r.result, 0) << name;
        EXPECT_NE(timingLine(r.log).find(std::string(name) + "/CPU/"), std::string::npos) << name << "\n"
                                                                                          << r.log;
        EXPECT_EQ(timingLine(r.log).find("/OCL_CPU/"), std::string::npos) << name << "\n" << r.log;
    }
}

} // namespace
