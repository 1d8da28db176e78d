// The device twins of the relief shadings (LightTuner, WaxPaint, Plastics, AddReflector): their rows of the
// tolerance table, which the common checks of test_opencl_tone.cpp run, and the checks of their own: bands
// equal the whole image, images one pixel wide or high, and SoftRelief, which has no twin, stays on the CPU.
//
// Both roads walk the same disc with the same weights but differ by design: the CPU reads its neighbours from a
// luminance plane built with 14-bit integer weights and takes the power law from a 65536-entry table, the
// device uses the float luminance of every neighbour and computes the power directly. The plane's truncation
// moves each sample's height by up to 1.5e-5, which changes the slope and so the factor slightly; the slope
// gain of 10 (WaxPaint, Plastics) and AddReflector's steep power of 8 magnify it on noise. The bounds are a
// few times the measured differences (LightTuner 9 max / 0.34 mean, WaxPaint 79 / 0.92, Plastics 83 / 0.93,
// AddReflector 65 / 0.62, without the mask allowance) and far inside 1 % mean and 5 % max of full scale.
#include "test_opencl_tone_support.h"

#include "engine/mp_catalogue.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace oktest::ocl::tone {

namespace {

constexpr int kLightMax = 40;
constexpr double kLightMean = 2.0;
constexpr int kGainMax = 256; // slope gain 10
constexpr double kGainMean = 4.0;
constexpr int kReflectorMax = 200;
constexpr double kReflectorMean = 3.0;

void lightTunerDefaults(Params* p) {
    p->p[0][0] = 0.5f;
    p->p[1][0] = 0.5f;
    p->p[2][0] = p->p[2][1] = 0.4f;
}
void waxPaintDefaults(Params* p) { lightTunerDefaults(p); }
void plasticsDefaults(Params* p) {
    p->p[0][0] = 0.5f;
    p->p[1][0] = 0.6f;
    p->p[2][0] = 0.75f;
    p->p[2][1] = 0.25f;
}
void reflectorDefaults(Params* p) {
    p->p[0][0] = p->p[0][1] = 0.25f;
    colour(p, 1, 0.9f, 0.9f, 0.6f);
}

// Every slider, position and colour of slots 0..n - 1 at one value.
void allControls(Params* p, float v, int n) {
    for (int k = 0; k < n; ++k)
        for (int i = 0; i < 5; ++i)
            p->p[k][i] = v;
}

} // namespace

const std::vector<ToneCase>& reliefToneCases() {
    static const std::vector<ToneCase> cases = {
        {"MP_calcPixelLightTuner",
         3,
         4,
         {{"defaults", lightTunerDefaults},
          {"small radius, hard light from the right",
           [](Params* p) {
               p->p[0][0] = 0.15f;
               p->p[1][0] = 0.9f;
               p->p[2][0] = 0.9f;
               p->p[2][1] = 0.5f;
           }}},
         kLightMax,
         kLightMean,
         "float neighbour luminance and a direct power against the integer plane and the power table",
         [](Params* p, float v) { allControls(p, v, 3); },
         {},
         // On whole 640 x 400 views of six photographs (each whole and its middle; the defaults and every
         // control at 0 and at 1): measured 14 max with every control at 0, 0.594 mean with every control at
         // 1; bounds with a quarter to spare.
         18,
         0.75},
        {"MP_calcPixelWaxPaint",
         3,
         4,
         {{"defaults", waxPaintDefaults},
          {"small radius, light from the top left",
           [](Params* p) {
               p->p[0][0] = 0.1f;
               p->p[1][0] = 0.3f;
               p->p[2][0] = 0.2f;
               p->p[2][1] = 0.1f;
           }}},
         kGainMax,
         kGainMean,
         "float neighbour luminance and a direct power against the integer plane and the power table, "
         "times the slope gain 10",
         [](Params* p, float v) { allControls(p, v, 3); },
         {},
         // On whole 640 x 400 views of six photographs (each whole and its middle; the defaults and every
         // control at 0 and at 1): share of values beyond 256 measured 0.005 % with every control at 0, mean
         // 2.82 with every control at 0 (largest single difference 64870, with every control at 0); the mean
         // bound with a quarter to spare, the share bound at 0.01 % (a few dozen values of a view).
         // With every control at 0 the exponent is 0.001, so the factor |c|^e is a step at c = 0: the CPU's
         // power table reads 0 for every |c| below its first step (1/65535), the device only at c = 0 exactly,
         // so the rare pixels whose slope lies almost across the light turn black on the CPU alone. The
         // share of values beyond the row's bound is held instead of the largest difference.
         -1,
         3.6,
         0.0001},
        {"MP_calcPixelPlastics",
         3,
         4,
         {{"defaults", plasticsDefaults},
          {"small radius, opaque foil",
           [](Params* p) {
               p->p[0][0] = 0.1f;
               p->p[1][0] = 0.1f;
               p->p[2][0] = 0.4f;
               p->p[2][1] = 0.6f;
           }}},
         kGainMax,
         kGainMean,
         "float neighbour luminance and a direct power against the integer plane and the power table, "
         "times the slope gain 10",
         [](Params* p, float v) { allControls(p, v, 3); },
         {},
         // On whole 640 x 400 views of six photographs (each whole and its middle; the defaults and every
         // control at 0 and at 1): share of values beyond 256 measured 0.005 % with every control at 0, mean
         // 1.23 with every control at 0 (largest single difference 64749, with every control at 0); the mean
         // bound with a quarter to spare, the share bound at 0.01 % (a few dozen values of a view).
         // With every control at 0 the exponent is 0.001, so the factor |c|^e is a step at c = 0: the CPU's
         // power table reads 0 for every |c| below its first step (1/65535), the device only at c = 0 exactly,
         // so the rare pixels whose slope lies almost across the light turn black on the CPU alone. The
         // share of values beyond the row's bound is held instead of the largest difference.
         -1,
         1.6,
         0.0001},
        {"MP_calcPixelAddReflector",
         2,
         3,
         {{"defaults", reflectorDefaults},
          {"blue reflector from the right",
           [](Params* p) {
               p->p[0][0] = 0.9f;
               p->p[0][1] = 0.6f;
               colour(p, 1, 0.2f, 0.4f, 1.0f);
           }}},
         kReflectorMax,
         kReflectorMean,
         "float neighbour luminance against the integer plane, through the power of 8",
         [](Params* p, float v) { allControls(p, v, 2); },
         {},
         // On whole 640 x 400 views of six photographs (each whole and its middle; the defaults and every
         // control at 0 and at 1): measured 61 max with every control at 1, 0.364 mean at the defaults;
         // bounds with a quarter to spare.
         77,
         0.46},
    };
    return cases;
}

} // namespace oktest::ocl::tone

namespace {

using namespace oktest::ocl;
using namespace oktest::ocl::tone;

class OpenCLRelief : public OpenCLPanoramaTest {};

} // namespace

TEST_F(OpenCLRelief, TwinsCreateFromTheBuiltProgramAndSoftReliefHasNone) {
    for (const ToneCase& c : reliefToneCases())
        EXPECT_EQ(createKernelError(c.kernel), CL_SUCCESS) << c.kernel;
    EXPECT_NE(createKernelError("MP_calcPixelSoftRelief"), CL_SUCCESS);
}

// LightTuner on 800 x 1000 where only a band fits mode 2's limit runs in bands and equals the whole-image
// device run bit for bit, also with a local mask across the seam.
TEST_F(OpenCLRelief, LightTunerRunsInBandsAsOnTheWholeImage) {
    const int w = 800, h = 1000;
    const auto src = gradientNoiseImage(w, h);
    for (bool masked : {false, true}) {
        auto p = baseParams();
        lightTunerDefaults(p.get());
        p->p[0][0] = 0.4f; // margin 20
        if (masked) {
            float* g = p->p[4];
            g[0] = 1.0f;
            g[1] = 0.4f;
            g[2] = 0.25f;
            g[3] = 0.3f;
            g[4] = 0.5f;
            g[5] = 1.0f;
            g[6] = 0.5f;
            g[7] = 0.7f;
        }
        const auto whole = runImage("MP_calcPixelLightTuner", MP_CALCMODE_OPENCL_CPU, w, h, src, *p);
        MP_UI_SetMaxMemAllocSize(MP_CALCMODE_OPENCL_CPU, 6e6);
        MP_UI_SetCalcForceMode(MP_CALCMODE_OPENCL_CPU);
        std::vector<uint16_t> in = src, banded(src.size(), 0xBEEF);
        Params copy = *p;
        const RunResult r = run("MP_calcPixelLightTuner", w, h, in.data(), banded.data(), &copy);
        MP_UI_SetMaxMemAllocSize(MP_CALCMODE_OPENCL_CPU, env().maxAlloc);
        EXPECT_EQ(r.result, 0);
        EXPECT_NE(timingLine(r.log).find("MP_calcPixelLightTuner/OCL_CPU/zerlegt"), std::string::npos) << r.log;
        const Diff d = compare(banded, whole);
        EXPECT_EQ(d.max, 0) << (masked ? "masked" : "plain") << " at row " << d.at / (3 * w);
        EXPECT_FALSE(banded == src);
    }
}

namespace {

// A strip of n pixels: a ramp with noise along it, different per channel.
std::vector<uint16_t> stripImage(int n) {
    std::vector<uint16_t> img(static_cast<size_t>(n) * 3);
    uint32_t s = 777u;
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k) {
            s = s * 1664525u + 1013904223u;
            const double noise = (static_cast<double>(s >> 16) / 65535.0 - 0.5) * 0.06;
            const double v = std::clamp(0.1 + 0.6 * i / (n - 1) * (k + 1) / 3.0 + noise, 0.0, 1.0);
            img[static_cast<size_t>(i) * 3 + k] = static_cast<uint16_t>(v * 65535.0);
        }
    return img;
}

} // namespace

// In an image one pixel wide (high) the column (row) weights sum to 0: both roads then take the slope as 0
// across it instead of dividing by the empty sum.
TEST_F(OpenCLRelief, NarrowImagesStayWithinTheRowOnTheDevice) {
    for (const ToneCase& c : reliefToneCases()) {
        for (bool column : {true, false}) {
            const int w = column ? 1 : 64, h = column ? 64 : 1;
            const auto src = stripImage(64);
            auto p = baseParams();
            c.settings.back().set(p.get());
            const auto cpu = runImage(c.kernel, MP_CALCMODE_CPU, w, h, src, *p);
            const auto device = runImage(c.kernel, MP_CALCMODE_OPENCL_CPU, w, h, src, *p);
            const Diff d = compare(device, cpu);
            EXPECT_LE(d.max, c.maxDiff) << c.kernel << (column ? " 1 x 64" : " 64 x 1") << " at " << d.at
                                        << ": device " << device[d.at] << ", CPU " << cpu[d.at];
            EXPECT_LE(d.mean, c.meanDiff) << c.kernel;
        }
    }
}

// SoftRelief is on the engine's CPU list: forced onto the device it still runs on the CPU.
TEST_F(OpenCLRelief, SoftReliefNeverReachesTheDevice) {
    EXPECT_EQ(MP_IsCPUOnlyKernel("MP_calcPixelSoftRelief"), 1);
    const auto src = gradientNoiseImage(kW, kH);
    auto p = baseParams();
    p->p[0][0] = 0.3f;
    p->p[1][0] = 0.75f;
    p->p[2][0] = 0.35f;
    p->p[3][0] = 0.5f;
    p->p[4][0] = p->p[4][1] = 0.4f;
    colour(p.get(), 5, 0.47f, 0.33f, 0.16f);
    const auto cpu = runImage("MP_calcPixelSoftRelief", MP_CALCMODE_CPU, kW, kH, src, *p);
    MP_UI_SetCalcForceMode(MP_CALCMODE_OPENCL_CPU);
    std::vector<uint16_t> in = src, forced(src.size(), 0xBEEF);
    Params copy = *p;
    const RunResult r = run("MP_calcPixelSoftRelief", kW, kH, in.data(), forced.data(), &copy);
    EXPECT_EQ(r.result, 0);
    EXPECT_NE(timingLine(r.log).find("MP_calcPixelSoftRelief/CPU/"), std::string::npos) << r.log;
    EXPECT_TRUE(forced == cpu);
    EXPECT_FALSE(cpu == src);
}

