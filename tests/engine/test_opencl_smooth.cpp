// The device twins of the variance and min/max denoisers and of the edge-preserving smoothing family: their
// rows of the tolerance table, which the common checks of test_opencl_tone.cpp run, and the checks of their
// own: the twins exist (the iterative denoiser has none), windows without a sample, bands, and Focus whole.
//
// Both roads walk the same disc but weigh it differently by design: the CPU reads spatial weights
// exp(-k^2 / (2 r^2)) from a table and range weights from tables indexed by 16-bit luminance differences
// against a truncated luminance plane; the device weighs exp(-k^2 / r^2) and uses float luminances and direct
// powers. The shared bound is a mean below 1 % and a maximum below 5 % of full scale. Measured on the fixture
// (plain path, the larger of the two settings): DeNoiseVariance 177 max / 27 mean, ChannelSmooth 167 / 52,
// ImageSmooth 212 / 73, VeilingGlare 2972 / 84 (a full-strength lift |d|^0.5 is steepest at the smallest
// differences, whole 16-bit steps on the CPU and continuous on the device), ColorSmooth 810 / 25, SkySmooth
// 1484 / 35, Focus 544 / 145. DeNoiseMinMax measures 338 / 55: its twin divides the mean by lum0 + 0.001 in
// 0..1 units, some 66 units of 16-bit scale more than the CPU's + 0.001 in 16-bit units, which moves a dark
// pixel's gain by about 0.001 / lum0 in flat areas; it therefore shares the family bound rather than a
// bound of a few units.
#include "test_opencl_tone_support.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace oktest::ocl::tone {

namespace {

constexpr int kFamilyMax = 3276;       // 5 % of 65535
constexpr double kFamilyMean = 655.35; // 1 % of 65535

// The weight ratio of the smoothing family's two roads over one window: the spatial weight exp(-k^2 / r^2)
// against exp(-k^2 / (2 r^2)) parts by exp(-k^2 / (2 r^2)), within [1 / e, 1] for k^2 <= 2 r^2 (the disc's
// rows lie within r, its half-widths within the square's corner); the range weight 1 / (d + c) of the float
// luminance against the table's at the truncated plane (up to three 16-bit steps lower) by at most
// 1 + 3 / (65535 c). Their product's ratio R gives the hull factor of the weighted means.
double smoothHull(double c) { return hullFactor(std::exp(1.0) * (1.0 + 3.0 / (65535.0 * c))); }
// The window's half-size: the radius slider times the largest radius and the preview scale, and a pixel.
int smoothReach(const Params& p, float largest) {
    return static_cast<int>(std::clamp(p.p[0][0], 0.0f, 1.0f) * largest * p.previewscalingfactor) + 1;
}

// VeilingGlare: the bilateral means m (range constant 0.01) part by at most H x spread of the window per
// channel; the lift c +- |c - m|^p (p = 1 - s / 2 <= 1) then by at most 2^(1 - p) (H spread)^p (a power below
// 1 moves by at most the power of the move, twice half of it where m crosses c), and the CPU's power table
// adds (1 / 65535)^p for its whole-step argument; mixed by the strength s.
PhotoBound veilingBound(const Params& p, int w, int h, const std::vector<uint16_t>& rgb) {
    const double s = std::clamp(p.p[1][0], 0.0f, 1.0f), e = 1.0 - s * 0.5, H = smoothHull(0.01);
    return windowBound(w, h, rgb, smoothReach(p, 500.0f), [&](double spread) {
        return s * (std::pow(2.0, 1.0 - e) * std::pow(H * spread, e) + std::pow(1.0 / 65535.0, e));
    });
}

// DeNoiseVariance: the colour is M (1 - v) + c v, M the bilateral mean (range constant 0.05), v the weighted
// mean of |d|^e (e = s1 x 0.999 + 0.001). M parts by at most H x spread; v by at most H x spread^e through
// the weights and by (1 / 65535)^e through the values (a neighbour within a plane step of the pixel's
// luminance adds 0 on the CPU and up to a step to the power e on the device: nearly 1 at the smallest e), held to
// 1; |M - c| <= spread.
PhotoBound varianceBound(const Params& p, int w, int h, const std::vector<uint16_t>& rgb) {
    const double e = std::clamp(p.p[1][0], 0.0f, 1.0f) * 0.999 + 0.001, H = smoothHull(0.05);
    return windowBound(w, h, rgb, smoothReach(p, 50.0f), [&](double spread) {
        const double dv = std::min(1.0, H * std::pow(spread, e) + std::pow(1.0 / 65535.0, e));
        return H * spread + dv * spread;
    });
}

void varianceDefaults(Params* p) {
    p->p[0][0] = 0.2f;
    p->p[1][0] = 0.25f;
    curve(p, 2, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f});
}
void minMaxDefaults(Params* p) {
    p->p[0][0] = 0.5f;
    curve(p, 1, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f});
}
void channelDefaults(Params* p) { p->p[0][0] = p->p[1][0] = p->p[2][0] = p->p[3][0] = 0.5f; }
void imageDefaults(Params* p) {
    p->p[0][0] = 0.5f;
    p->p[1][0] = 0.25f;
    curve(p, 2, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f});
}
void veilingDefaults(Params* p) {
    p->p[0][0] = 0.75f;
    p->p[1][0] = 0.5f;
    curve(p, 2, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f});
}
void colourDefaults(Params* p) {
    p->p[0][0] = 0.5f;
    p->p[1][0] = 0.5f;
    colour(p, 2, 1.0f, 1.0f, 1.0f);
}
void skyDefaults(Params* p) {
    p->p[0][0] = 0.25f;
    p->p[1][0] = 0.5f;
    colour(p, 2, 0.39f, 0.50f, 0.74f);
}
void focusDefaults(Params* p) {
    p->p[0][0] = 0.75f;
    p->p[1][0] = 0.5f;
    p->p[2][0] = p->p[2][1] = 0.5f;
}

// Every slider (and, for the colour and position slots, every field) at one value; curves stay.
} // namespace

const std::vector<ToneCase>& smoothToneCases() {
    static const std::vector<ToneCase> cases = {
        {"MP_calcPixelDeNoiseVariance",
         3,
         4,
         {{"defaults", varianceDefaults},
          {"small radius, soft, masked lights",
           [](Params* p) {
               p->p[0][0] = 0.08f;
               p->p[1][0] = 0.9f;
               curve(p, 2, {1.0f, 1.0f, 0.8f, 0.5f, 0.3f, 0.2f});
           }}},
         kFamilyMax,
         kFamilyMean,
         "r^2 against 2r^2 weights; float luminance and direct powers against the tables",
         [](Params* p, float v) { allSliders(p, v, 2); },
         {},
         // On camera photographs the weight difference of the roads falls on hard edges: bounded by what it
         // can reach in each pixel's window (varianceBound).
         -1,
         -1.0,
         -1.0,
         varianceBound},
        {"MP_calcPixelDeNoiseMinMax",
         2,
         3,
         {{"defaults", minMaxDefaults},
          {"full strength, masked lights",
           [](Params* p) {
               p->p[0][0] = 1.0f;
               curve(p, 1, {1.0f, 1.0f, 0.8f, 0.5f, 0.3f, 0.2f});
           }}},
         kFamilyMax,
         kFamilyMean,
         "the mean divided by lum0 + 0.001 in 0..1 units against + 0.001 in 16-bit units",
         // A strength at or below 0.001 is neutral (the runner skips the kernel): downwards the mask curve
         // leaves the range instead.
         [](Params* p, float v) {
             if (v > 0.0f)
                 p->p[0][0] = v;
             else
                 curve(p, 1, {v, v, v, v, v, v});
         },
         {},
         // On whole 640 x 400 views of six photographs (each whole and its middle; the defaults and every
         // control at 0 and at 1): measured 3216 max with every control at 1, 63.7 mean with every control at
         // 1; bounds with a quarter to spare.
         4020,
         80.0},
        {"MP_calcPixelChannelSmooth",
         4,
         5,
         {{"defaults", channelDefaults},
          {"small radius, red and blue only",
           [](Params* p) {
               p->p[0][0] = 0.05f;
               p->p[1][0] = 1.0f;
               p->p[2][0] = 0.0f;
               p->p[3][0] = 0.8f;
           }}},
         kFamilyMax,
         kFamilyMean,
         "r^2 against 2r^2 weights; float luminance against the 16-bit plane",
         [](Params* p, float v) { allSliders(p, v, 4); },
         {},
         // On whole 640 x 400 views of six photographs (each whole and its middle; the defaults and every
         // control at 0 and at 1): measured 1659 max with every control at 1, 176.1 mean with every control
         // at 1; bounds with a quarter to spare.
         2074,
         230.0},
        {"MP_calcPixelImageSmooth",
         3,
         4,
         {{"defaults", imageDefaults},
          {"small radius, soft, masked lights",
           [](Params* p) {
               p->p[0][0] = 0.05f;
               p->p[1][0] = 0.9f;
               curve(p, 2, {1.0f, 1.0f, 0.8f, 0.5f, 0.3f, 0.2f});
           }}},
         kFamilyMax,
         kFamilyMean,
         "r^2 against 2r^2 weights; float luminance and direct powers against the tables",
         // "Schärfe" at or below 0.001 is neutral (the runner skips the kernel): it leaves the range upwards only.
         [](Params* p, float v) {
             p->p[0][0] = v;
             if (v > 0.0f)
                 p->p[1][0] = v;
         },
         {},
         // On whole 640 x 400 views of six photographs (each whole and its middle; the defaults and every
         // control at 0 and at 1): measured 2419 max with every control at 0, 171.6 mean with every control
         // at 1; bounds with a quarter to spare.
         3024,
         220.0},
        {"MP_calcPixelVeilingGlare",
         3,
         4,
         {{"defaults", veilingDefaults},
          {"small radius, full strength, masked lights",
           [](Params* p) {
               p->p[0][0] = 0.05f;
               p->p[1][0] = 1.0f;
               curve(p, 2, {1.0f, 1.0f, 0.8f, 0.5f, 0.3f, 0.2f});
           }}},
         kFamilyMax,
         kFamilyMean,
         "r^2 against 2r^2 weights; float luminance and direct powers against the tables",
         [](Params* p, float v) { allSliders(p, v, 2); },
         {},
         // On camera photographs the glare of the two weightings differs most beside clipped highlights:
         // bounded by what the weights can reach in each pixel's window (veilingBound).
         -1,
         -1.0,
         -1.0,
         veilingBound},
        {"MP_calcPixelColorSmooth",
         3,
         4,
         {{"defaults", colourDefaults},
          {"warm reference, small radius",
           [](Params* p) {
               p->p[0][0] = 0.05f;
               p->p[1][0] = 0.8f;
               colour(p, 2, 0.9f, 0.5f, 0.3f);
           }}},
         kFamilyMax,
         kFamilyMean,
         "r^2 against 2r^2 weights; the mean's direction and (1 - delta)^24 exactly against the table",
         [](Params* p, float v) {
             allSliders(p, v, 2);
             colour(p, 2, v, v, v);
         },
         {},
         // On camera photographs with every control at 0 the roads' weights part on the hard edges of fine
         // detail: measured 3304 max / 20 mean; 410 / 6.6 at the defaults.
         // On whole 640 x 400 views of six photographs (each whole and its middle; the defaults and every
         // control at 0 and at 1): measured 3304 max with every control at 0, 34.1 mean with every control at
         // 0; bounds with a quarter to spare.
         4130,
         43.0},
        {"MP_calcPixelSkySmooth",
         3,
         4,
         {{"defaults", skyDefaults},
          {"grey reference, large radius",
           [](Params* p) {
               p->p[0][0] = 0.6f;
               p->p[1][0] = 0.9f;
               colour(p, 2, 0.5f, 0.5f, 0.5f);
           }}},
         kFamilyMax,
         kFamilyMean,
         "r^2 against 2r^2 weights; the mean's direction and (1 - delta)^24 exactly against the table",
         [](Params* p, float v) {
             allSliders(p, v, 2);
             colour(p, 2, v, v, v);
         },
         {},
         // As ColorSmooth on camera photographs: measured 3304 max / 20 mean with every control at 0; 136 /
         // 1.1 at the defaults.
         // On whole 640 x 400 views of six photographs (each whole and its middle; the defaults and every
         // control at 0 and at 1): measured 3304 max with every control at 0, 34.1 mean with every control at
         // 0; bounds with a quarter to spare.
         4130,
         43.0},
        {"MP_calcPixelFocus",
         3,
         4,
         {{"defaults", focusDefaults},
          {"small sharp area off centre",
           [](Params* p) {
               p->p[0][0] = 0.3f;
               p->p[1][0] = 0.1f;
               p->p[2][0] = 0.3f;
               p->p[2][1] = 0.7f;
           }}},
         kFamilyMax,
         kFamilyMean,
         "r^2 against 2r^2 weights; float luminance against the 16-bit plane",
         [](Params* p, float v) {
             allSliders(p, v, 2);
             p->p[2][0] = p->p[2][1] = v;
         },
         {},
         // On camera photographs at the smallest radius the two weightings part on hard edges: measured 4632
         // max / 162 mean; 539 / 88 at the defaults.
         // On whole 640 x 400 views of six photographs (each whole and its middle; the defaults and every
         // control at 0 and at 1): measured 5219 max with every control at 0, 158.5 mean at the defaults;
         // bounds with a quarter to spare.
         6524,
         200.0},
    };
    return cases;
}

} // namespace oktest::ocl::tone

namespace {

using namespace oktest::ocl;
using namespace oktest::ocl::tone;

class OpenCLSmooth : public OpenCLPanoramaTest {};

} // namespace

TEST_F(OpenCLSmooth, TwinsCreateFromTheBuiltProgramExceptTheIterativeDenoiser) {
    for (const ToneCase& c : smoothToneCases())
        EXPECT_EQ(createKernelError(c.kernel), CL_SUCCESS) << c.kernel;
    EXPECT_NE(createKernelError("MP_calcPixelDeNoiseIterative"), CL_SUCCESS);
}

// Loop step 4 with radius 1: the top row's window and the first column's hold no sample on either road, so
// those pixels keep their source colour. (The denoisers keep radius 1 at step 1 and always have samples.)
TEST_F(OpenCLSmooth, EmptyWindowsKeepTheSourcePixel) {
    const auto src = gradientNoiseImage(kW, kH);
    for (const ToneCase& c : smoothToneCases()) {
        if (std::string(c.kernel).find("DeNoise") != std::string::npos)
            continue;
        auto p = baseParams();
        c.settings.front().set(p.get());
        p->loopstep = 4;
        p->p[0][0] = 0.001f;
        const auto cpu = runImage(c.kernel, MP_CALCMODE_CPU, kW, kH, src, *p);
        const auto device = runImage(c.kernel, MP_CALCMODE_OPENCL_CPU, kW, kH, src, *p);
        EXPECT_TRUE(rowOf(device, kW, 0) == rowOf(src, kW, 0)) << c.kernel;
        // The CPU writes value x (1/65535) x 65535, one step low for 512 of the 65536 values.
        EXPECT_LE(compare(rowOf(cpu, kW, 0), rowOf(src, kW, 0)).max, 1) << c.kernel;
        for (int y = 0; y < kH; ++y) {
            const size_t i = static_cast<size_t>(y) * kW * 3;
            ASSERT_TRUE(std::equal(device.begin() + i, device.begin() + i + 3, src.begin() + i))
                << c.kernel << ", first column, row " << y;
            ASSERT_LE(std::abs(cpu[i] - src[i]), 1) << c.kernel << ", first column, row " << y;
        }
        const Diff d = compare(device, cpu);
        EXPECT_LE(d.max, c.maxDiff) << c.kernel << " at " << d.at;
        EXPECT_LE(d.mean, c.meanDiff) << c.kernel;
        EXPECT_FALSE(device == src) << c.kernel;
    }
}

// ImageSmooth with radius 10 on 800 x 1000 where only a band fits mode 2's limit runs in two bands and equals
// the whole-image device run bit for bit, also with a local mask across the seam; Focus, which needs
// absolute positions, runs whole under the same limit.
TEST_F(OpenCLSmooth, ImageSmoothRunsInBandsAndFocusWhole) {
    // One device group wide (256 columns), so the runs need no second pass for leftover columns.
    const int w = 256, h = 1000;
    const auto src = gradientNoiseImage(w, h);
    for (bool masked : {false, true}) {
        auto p = baseParams();
        imageDefaults(p.get());
        p->p[0][0] = 0.041f; // trunc(0.041 x 500 x quality 0.5) = 10
        if (masked) {
            float* g = p->p[4];
            g[0] = 1.0f;
            g[1] = 0.4f;
            g[2] = 0.25f; // image rows 450..950
            g[3] = 0.3f;
            g[4] = 0.5f;
            g[5] = 1.0f;
            g[6] = 0.5f;
            g[7] = 0.7f;
        }
        const auto whole = runImage("MP_calcPixelImageSmooth", MP_CALCMODE_OPENCL_CPU, w, h, src, *p);
        // A band needs 256 x (2 x 20 + 500) x 12 = 1658880 bytes, the whole image 3072000.
        MP_UI_SetMaxMemAllocSize(MP_CALCMODE_OPENCL_CPU, 2e6);
        const auto banded =
            runImage("MP_calcPixelImageSmooth", MP_CALCMODE_OPENCL_CPU, w, h, src, *p, "zerlegt(10,500)");
        MP_UI_SetMaxMemAllocSize(MP_CALCMODE_OPENCL_CPU, env().maxAlloc);
        const Diff d = compare(banded, whole);
        EXPECT_EQ(d.max, 0) << (masked ? "masked" : "plain") << " at row " << d.at / (3 * w);
        EXPECT_FALSE(banded == src);
    }
    auto f = baseParams();
    focusDefaults(f.get());
    f->p[0][0] = 0.041f;
    const auto cpu = runImage("MP_calcPixelFocus", MP_CALCMODE_CPU, w, h, src, *f);
    MP_UI_SetMaxMemAllocSize(MP_CALCMODE_OPENCL_CPU, 2e6);
    MP_UI_SetCalcForceMode(MP_CALCMODE_OPENCL_CPU);
    std::vector<uint16_t> in = src, out(src.size(), 0xBEEF);
    Params copy = *f;
    const RunResult r = run("MP_calcPixelFocus", w, h, in.data(), out.data(), &copy);
    MP_UI_SetMaxMemAllocSize(MP_CALCMODE_OPENCL_CPU, env().maxAlloc);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(timingLine(r.log).find("zerlegt"), std::string::npos) << r.log;
    // Whichever road took it, the picture is the whole-image one: the device within the family bound.
    const Diff d = compare(out, cpu);
    EXPECT_LE(d.max, 3276) << r.log;
}
