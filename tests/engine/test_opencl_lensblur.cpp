// The device twins of TiltShift, TiltFog and TiltColor: their rows of the tolerance table (the common checks
// of the tone comparison run over them) and the checks of their own. All three always run over the whole
// image, so the device sees the picture's own size and the line where the CPU sees it.
#include "test_opencl_tone_support.h"

#include "engine/filters/mp_slot.h"
#include "engine/filters/noise/mp_glow_lens.h"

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
         // On camera photographs: not yet derived from the cause. Both roads sum the same disc lattice; they
         // differ in the band weight min(2d, 1)^b (table at the truncated index against the power: one table
         // step, times 3 (1 - w)^2 |mean - c|) and in the colour curve ln(e + 1)^c (one table step at e's
         // truncated index, c up to 6.25), which the channel-sum factor l1 / l2 then scales by the ratio of
         // the channels (largest where one channel is near black and c is large). A bound needs each pixel's
         // disc mean (or its window's spread, windowSpreads) and e per channel; until it is written the
         // bounds of the earlier sweep stay, a fit: measured 6 max, 0.817 mean with every control at 1 (the
         // whole sweep of the whole previews and full-scale middles gives the same), a quarter to spare.
         8,
         1.1},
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
