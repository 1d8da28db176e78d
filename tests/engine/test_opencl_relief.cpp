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

#include "engine/filters/tone/mp_lumplane.h"
#include "engine/mp_catalogue.h"
#include "engine/mp_settings.h"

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

// --- photograph bounds ------------------------------------------------------------------------------------------
//
// The roads differ in two places. (1) The neighbours' heights: the CPU reads them from its luminance plane,
// trunc((wr R + wg G + wb B) / 2^14) with the weights truncated to 14 bits, scaled by 1 / 65535; the device takes
// the float dot product of the neighbour's colour with the weights. Per pixel the plane lies 0..delta below the
// float luminance (delta per picture, computed from the picture: a few units), and the pixel's own height is the
// float luminance on both roads. Every term t = c - lum1 of the slope sums thus moves by at most delta, and the
// slope g = gain x sum(t W1) / sum(|W1|) by at most gain x delta; the float sums of the same n terms in the same
// order may part besides by n x 2^-24 of the sum of |t| x |W1|, that is of the window's luminance spread (held by
// windowSpreads over the disc). The cosine of the normal (g, 1) against the light moves by at most the move of g
// (the unit normal turns by at most |dg| / sqrt(1 + g^2)); AddReflector's normal (g, 0.125) by at most 8 times it.
// (2) The power: the CPU reads |cos|^e (e / 2 + 1) from a 65536-entry table at the truncated index, a further
// 1 / 65535 below; the device computes it (AddReflector computes it on both roads). For e >= 1 the power moves by
// at most e times the move of its base, for e < 1 by at most the move to the power e (which reaches the whole
// factor near |cos| = 0). The colour then moves by c x the factor's move (LightTuner, WaxPaint), by the factor's
// move (Plastics: max(c, f)), or by 8.001 x 5.0005 x 0.95 lum x |L| times the cosine's move times the channel's
// tint V / (max(V) + 0.001) (AddReflector); the layer step and the mask do not enlarge it; one unit of rounding.
//
// Where the disc is at most 2 pixels (every control at 0: radius 1, a 3 x 3 window), the host computes both
// roads' slopes directly (the plane's heights and the float heights over the same window, in double), so the
// bound follows each pixel's own cosine: both results within a float rounding (1e-5 of the cosine) of the host's,
// and the bound the largest distance between the two powers over those ranges. There the step of |c|^0.001 at
// |cos| = 0 (the table's entry 0 reads 0, the device's power 0.99 for any cosine above 0) touches only the pixels
// whose slope lies across the light, and only those get the whole factor as their bound.

struct ReliefShape {
    bool gaussian, plastic, reflector;
    float gain, e, lx, ly, lz, lenL;
    float tint[3]; // AddReflector: the tint V / (max(V) + 0.001) of each channel
    int r, disc;
};

ReliefShape reliefShapeOf(const char* kernel, const Params& p) {
    ReliefShape k{};
    const std::string name = kernel;
    k.reflector = name == "MP_calcPixelAddReflector";
    k.plastic = name == "MP_calcPixelPlastics";
    k.gaussian = k.reflector || name == "MP_calcPixelLightTuner";
    const auto unit = [](float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; };
    const int ps = k.reflector ? 0 : 2;
    const float px = unit(p.p[ps][0]) - 0.5f, py = unit(p.p[ps][1]) - 0.5f;
    const bool light = k.gaussian;
    k.lx = light ? px * 0.5f : px;
    k.ly = light ? py * 0.5f : py;
    k.lz = k.reflector ? 0.15f : 0.1f;
    k.gain = light ? 1.0f : 10.0f;
    k.e = k.reflector ? 8.001f : unit(p.p[1][0]) * 2.0f + 0.001f;
    k.lenL = std::sqrt(k.lx * k.lx + k.ly * k.ly + k.lz * k.lz);
    const float V[3] = {unit(p.p[1][2]), unit(p.p[1][3]), unit(p.p[1][4])};
    for (int i = 0; i < 3; ++i)
        k.tint[i] = V[i] / (std::max({V[0], V[1], V[2]}) + 0.001f);
    const float s0 = k.reflector ? 1.0f : unit(p.p[0][0]);
    const float q = MP_UI_GetQuality();
    const auto clampR = [](float v) { return std::clamp(v > 0.0f ? static_cast<int>(std::min(v, 1e6f)) : 0, 1, 500); };
    k.r = clampR(s0 * 50.0f * p.previewscalingfactor * q);
    const float m0 = s0 * 50.0f * p.previewscalingfactor;
    const int margin = m0 > 0.0f ? static_cast<int>(std::min(m0, 1048576.0f)) : 0;
    k.disc = clampR(static_cast<float>(margin) * q);
    return k;
}

// The half-width of row ky of the disc, as the device's kernel shape takes it.
int reliefHalfWidth(int ky, int disc, float kernelExponent) {
    const float e = kernelExponent >= 0.0f ? kernelExponent : 0.0f;
    const float rf = static_cast<float>(disc);
    const float w = rf * std::pow(1.0f - std::pow(static_cast<float>(std::abs(ky)) * (1.0f / rf), 2.0f / e), e * 0.5f);
    int h = w >= 500.0f ? 500 : (w > 0.0f ? static_cast<int>(w) : 0);
    if (h % 2 == 0)
        h += 1;
    return std::min(h, 500);
}

double reliefWeight(int d, int r, bool gaussian) {
    if (d == 0)
        return 0.0;
    const double s = d > 0 ? 1.0 : -1.0;
    return gaussian ? s * std::exp(-double(d) * d / (double(r) * r)) : s * r / (std::abs(d) + 1.0);
}

// The factor |cos|^e (e / 2 + 1) (AddReflector: the reflector's light |cos|^8.001 x 5.0005 without its lum term).
double reliefPower(double a, float e) {
    a = std::min(a, 1.0);
    return a > 0.0 ? std::pow(a, double(e)) * (e * 0.5 + 1.0) : 0.0;
}

PhotoBound reliefBoundOf(const char* kernel, const Params& p, int w, int h, const std::vector<uint16_t>& rgb) {
    const ReliefShape k = reliefShapeOf(kernel, p);
    const TwinLuminances lum = twinLuminances(p, w, h, rgb);
    const std::vector<double>& lumF = lum.exact;
    const std::vector<double>& lumP = lum.plane;
    const double delta = lum.delta;
    const int rows = std::min(k.r, k.disc);
    std::vector<int> half(2 * rows + 1);
    size_t samples = 0;
    for (int ky = -rows; ky <= rows; ++ky) {
        half[ky + rows] = reliefHalfWidth(ky, k.disc, p.kernel_exponent);
        samples += 2 * half[ky + rows] + 1;
    }
    const bool direct = k.disc <= 2;
    std::vector<float> spread;
    if (!direct)
        spread = windowSpreads(w, h, rgb, k.disc);
    const double cosGain = k.reflector ? 8.0 : 1.0;
    const double step = k.reflector ? 0.0 : 1.0 / 65535.0;
    const float scale = k.reflector ? 0.95f * 5.0005f * k.lenL : 1.0f;
    double largest = 0.0, sum = 0.0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = static_cast<size_t>(y) * w + x;
            // How far the two roads' factors (or the reflector's light) can lie apart at this pixel.
            double df;
            if (direct) {
                double g[2][2] = {{0, 0}, {0, 0}}; // [road][x, y]: 0 the device, 1 the CPU
                double sw = 0.0, sr = 0.0, sx[2] = {0, 0}, sy[2] = {0, 0};
                for (int ky = std::max(-rows, -y); ky <= std::min(rows, h - 1 - y); ++ky) {
                    const int hw = half[ky + rows];
                    const int kx0 = std::max(-hw, -x), kx1 = std::min(hw, w - 1 - x);
                    const double wy = reliefWeight(ky, k.r, k.gaussian);
                    for (int kx = kx0; kx <= kx1; ++kx) {
                        const size_t j = i + static_cast<size_t>(ky) * w + kx;
                        const double wx = reliefWeight(kx, k.r, k.gaussian);
                        const double t[2] = {lumF[i] - lumF[j], lumF[i] - lumP[j]};
                        sw += std::fabs(wx);
                        for (int road = 0; road < 2; ++road) {
                            sx[road] += t[road] * wx;
                            sy[road] += t[road] * wy;
                        }
                    }
                    if (kx1 >= kx0)
                        sr += (kx1 - kx0 + 1) * std::fabs(wy);
                }
                double a[2];
                for (int road = 0; road < 2; ++road) {
                    g[road][0] = sw > 0.0 ? k.gain * sx[road] / sw : sx[road];
                    g[road][1] = sr > 0.0 ? k.gain * sy[road] / sr : sy[road];
                    const double nz = k.reflector ? 0.015625 : 1.0;
                    const double lz = k.reflector ? k.lz * 0.125 : k.lz;
                    a[road] = std::fabs((g[road][1] * k.ly + g[road][0] * k.lx + lz) /
                                        (std::sqrt(g[road][1] * g[road][1] + g[road][0] * g[road][0] + nz) * k.lenL));
                }
                const double eps = 1e-5 * cosGain;
                const double devLo = reliefPower(std::max(0.0, a[0] - eps), k.e);
                const double devHi = reliefPower(a[0] + eps, k.e);
                const auto table = [&](double v) {
                    return step > 0.0 ? reliefPower(std::floor(std::clamp(v, 0.0, 1.0) * 65535.0) / 65535.0, k.e)
                                      : reliefPower(v, k.e);
                };
                const double cpuLo = table(std::max(0.0, a[1] - eps)), cpuHi = table(a[1] + eps);
                df = std::max(devHi - cpuLo, cpuHi - devLo);
            } else {
                const double dg = k.gain * (delta + double(samples) * std::ldexp(1.0, -24) * spread[i]) + 1e-6;
                const double da = std::min(1.0, cosGain * dg);
                if (k.reflector)
                    df = k.e * da * 5.0005;
                else
                    df = (k.e >= 1.0f ? k.e * (da + step) : std::pow(da + step, double(k.e))) * (k.e * 0.5 + 1.0);
            }
            double b = 0.0; // the mean move over the three channels, 0..1
            double bmax = 0.0;
            for (int ch = 0; ch < 3; ++ch) {
                const double c = rgb[3 * i + ch] / 65535.0;
                double m;
                if (k.reflector)
                    m = df * scale / 5.0005 * lumF[i] * k.tint[ch];
                else if (k.plastic)
                    m = df;
                else
                    m = c * df;
                m = std::min(m, 1.0);
                b += m / 3.0;
                bmax = std::max(bmax, m);
            }
            largest = std::max(largest, bmax);
            sum += b;
        }
    return {static_cast<int>(std::ceil(largest * 65535.0)) + 1, sum / static_cast<double>(lumF.size()) * 65535.0 + 1.0};
}

PhotoBound lightTunerPhotoBound(const Params& p, int w, int h, const std::vector<uint16_t>& rgb) {
    return reliefBoundOf("MP_calcPixelLightTuner", p, w, h, rgb);
}
PhotoBound waxPaintPhotoBound(const Params& p, int w, int h, const std::vector<uint16_t>& rgb) {
    return reliefBoundOf("MP_calcPixelWaxPaint", p, w, h, rgb);
}
PhotoBound plasticsPhotoBound(const Params& p, int w, int h, const std::vector<uint16_t>& rgb) {
    return reliefBoundOf("MP_calcPixelPlastics", p, w, h, rgb);
}
PhotoBound addReflectorPhotoBound(const Params& p, int w, int h, const std::vector<uint16_t>& rgb) {
    return reliefBoundOf("MP_calcPixelAddReflector", p, w, h, rgb);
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
         // On camera photographs: what the plane's heights and the power table can reach at each pixel
         // (reliefBoundOf).
         -1,
         -1.0,
         -1.0,
         lightTunerPhotoBound},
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
         // On camera photographs: what the plane's heights and the power table can reach at each pixel
         // (reliefBoundOf); with every control at 0 the exponent 0.001 makes |c|^e a step at c = 0, which the
         // host follows pixel by pixel there.
         -1,
         -1.0,
         -1.0,
         waxPaintPhotoBound},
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
         // On camera photographs: what the plane's heights and the power table can reach at each pixel
         // (reliefBoundOf); with every control at 0 the exponent 0.001 makes |c|^e a step at c = 0, which the
         // host follows pixel by pixel there.
         -1,
         -1.0,
         -1.0,
         plasticsPhotoBound},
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
         // On camera photographs: what the plane's heights can reach at each pixel through the power of 8
         // (reliefBoundOf).
         -1,
         -1.0,
         -1.0,
         addReflectorPhotoBound},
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

