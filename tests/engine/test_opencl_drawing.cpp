// The device twins of local white balance, chromatic-aberration correction, comic and pencil drawing: their
// rows of the tolerance table, which the common checks of test_opencl_tone.cpp run, and the checks of their
// own: local white balance against a host model of its twin, in 500-row bands and with a window without a
// sample; comic drawing where the luminance is 0.
//
// The white balance and aberration twins read the neighbours' luminances as dot products of float colours
// with the luminance weights and compute powers, reciprocals and the spline directly; the CPU compares against
// a 16-bit plane built with 14-bit weights and reads tables. The plane lies up to about 4 units below the float
// luminance, so the CPU's difference of two pixels of the same colour is a few units rather than 0. Where a
// kernel raises the difference to a small power (comic and pencil drawing, exponents 0.1 to 0.26), that offset
// would carry weight (one unit to the power 0.14 is already 0.21 of the full edge term), so those two twins
// build the plane's values from the 16-bit channels as the CPU does, and read the pixel (value x 1/65535) and
// sum its luminance (no fused multiply-add) as the CPU does: the luminance index of every grey lands exactly
// on a table step, and a division by 65535 or a fused sum truncated some greys one step lower, which in the
// dark flat grounds of a camera photograph moved pencil strokes by 14370 units and comic outlines by 39858.
#include "test_opencl_tone_support.h"

#include "engine/opencl/mp_opencl_manager.h"
#include "support/camera_photographs.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace oktest::ocl::tone {

namespace {

void comicDefaults(Params* p) {
    sliders(p, {0.5f, 0.2f, 0.15f, 0.48f});
    colour(p, 4, 0.01f, 0.01f, 0.01f);
}

void pencilDefaults(Params* p) {
    sliders(p, {0.75f, 0.5f});
    curve(p, 2, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f});
}

// ComicPaint: both roads sum the same edge terms |lum0 - lum1|^e of the same plane values, the device with a
// direct power and the CPU from a table, each term within a unit in the last place and their float sum of n
// terms (at most (r + 1)^2 samples, every second row and column of the disc) within n x 2^-23 of the mean edge
// term's 1. Where that term lies within such a delta of the outline's threshold 0.5, g = (2 (edge - 0.5))^(1/4)
// reaches (2 delta)^(1/4) on one road and 0 on the other, and the line weight v = (1 - g)^2 moves by
// 1 - (1 - (2 delta)^(1/4))^2 between the posterised mean colour and the line colour (both within 0..1; the
// gain (lum - lum mod step) / lum at most 1 and the same on both roads).
PhotoBound comicBound(const Params& p, int, int, const std::vector<uint16_t>&) {
    const int r = static_cast<int>(std::clamp(p.p[0][0], 0.0f, 1.0f) * 50.0f * p.previewscalingfactor) + 1;
    const double n = static_cast<double>(r + 1) * (r + 1);
    const double g = std::pow(2.0 * n / 8388608.0, 0.25);
    return {static_cast<int>(std::ceil((1.0 - (1.0 - g) * (1.0 - g)) * 65535.0)) + 1, -1.0};
}

// LocalWhitebalance: the bilateral means of the two weightings (exp(-d^2 / r^2) / (|d| + 0.005) against
// exp(-d^2 / (2 r^2)) / (|d| + 0.001)) are equal over a flat window and part elsewhere by up to
// hullFactor(5 e) of the window's spread; squared and normalised to its largest channel, a small difference of a
// dark mean becomes any other colour, so the gain (avg - a)^2 st + 1 - st (avg in 1..2, a in 0..1, st the
// strength x 0.45) may take any value of its range [1 - st, 1 + 3 st] on either road: a pixel moves by up to
// 4 st times its value wherever its window is not flat. The largest difference is not bounded usefully; the
// bound is that reach, 0 over flat windows.
PhotoBound whitebalanceBound(const Params& p, int w, int h, const std::vector<uint16_t>& rgb) {
    const double st = std::max(0.0f, p.p[1][0]) * 0.45;
    const int r = static_cast<int>(std::clamp(p.p[0][0], 0.0f, 1.0f) * 500.0f * p.previewscalingfactor) + 1;
    return windowBound(w, h, rgb, r, [&](double spread) { return spread > 0.0 ? 4.0 * st : 0.0; });
}

// PencilPaint: both roads sum the same edge terms of the same plane values over the disc of radius
// r = max(2, trunc(25 x scale)) (at most (2r + 1)^2 terms within 0..1), the device with direct powers and a
// float sum, which puts their mean within n x 2^-24 of each other; J = (mean - 0.4) x 1.66666 then takes an index
// of its 16-bit steps up to k = 1.67 n 2^-24 x 65535 + 1 steps apart, and the stroke K = (i / 65535)^h
// (h = (1 - slot 1) x 0.5 + 0.4 <= 0.9) moves by at most (k / 65535)^h (a power below 1 moves by at most the
// power of the move), faded in by the spline L <= 1; a unit of rounding besides.
PhotoBound pencilBound(const Params& p, int, int, const std::vector<uint16_t>&) {
    const int r = std::max(2, static_cast<int>(25.0f * p.previewscalingfactor));
    const double n = (2.0 * r + 1.0) * (2.0 * r + 1.0);
    const double k = std::floor(1.67 * n / 16777216.0 * 65535.0) + 1.0;
    const double h = (1.0 - std::clamp(p.p[1][0], 0.0f, 1.0f)) * 0.5 + 0.4;
    return {static_cast<int>(std::ceil(std::pow(k / 65535.0, h) * 65535.0)) + 1, -1.0};
}

} // namespace

const std::vector<ToneCase>& drawingToneCases() {
    static const std::vector<ToneCase> cases = {
        {"MP_calcPixelLocalWhitebalance",
         2,
         3,
         {{"defaults", [](Params* p) { sliders(p, {0.5f, 0.5f}); }},
          {"small radius, full strength", [](Params* p) { sliders(p, {0.05f, 1.0f}); }}},
         // The twin weighs by design with exp(-d^2 / r^2) and 1 / (|d| + 0.005) where the CPU takes
         // exp(-d^2 / (2 r^2)) and 1 / (|d| + 0.001): a mean below 1 % and a maximum below 5 % of full scale,
         // as the smoothing family (measured 1123 max / 75 mean at the defaults). The twin's own arithmetic is
         // held to 2 units by the host model below.
         3276,
         655.35,
         "weights exp(-d^2 / r^2) and 1 / (|d| + 0.005) against exp(-d^2 / (2 r^2)) and 1 / (|d| + 0.001)",
         // The radius leaves its range; the strength stays at 1: at or below 0 the runner skips the kernel
         // as neutral, and above 1 it scales the weight difference of the two roads (measured 1082 mean at
         // 2). The host-model test runs both sliders out of range.
         [](Params* p, float v) { sliders(p, {v, 1.0f}); },
         {},
         // By design the twin weighs exp(-d^2 / r^2) and 1 / (|d| + 0.005) where the CPU takes exp(-d^2 / (2
         // r^2)) and 1 / (|d| + 0.001). The range weight carries it: the CPU's steep one takes the surroundings'
         // colour almost only from samples of the pixel's own luminance, the twin's flatter one also from the
         // rest of the window, and at full strength a channel is scaled by up to 2.35 away from that colour.
         // Where colours of nearly one luminance lie side by side (the blue-grey blur below the ladybird's
         // green stem) the two means lie far apart: on camera photographs measured 14483 max / 319 mean with
         // both controls at 1 (the whole picture one window), 5378 / 155 at the defaults, 1126 / 22 with the
         // radius at 0; with the CPU's range weight on the twin the same runs part by 1285 / 28 at most. The
         // model test below holds the twin to its own rule on that photograph.
         // On camera photographs: what the weights can reach in each pixel's window (whitebalanceBound).
         -1,
         -1.0,
         -1.0,
         whitebalanceBound},
        {"MP_calcPixelChromaticAberration",
         2,
         3,
         {{"defaults", [](Params* p) { sliders(p, {0.4f, 0.5f}); }},
          {"wide radius, full strength", [](Params* p) { sliders(p, {0.8f, 1.0f}); }}},
         // The range weight 1 / (|d| + 0.05) is flat at the scale of the plane's offset, and the pull towards
         // the luminance moves a channel by t x (lum0 - c): measured 1 max / 0.01 mean on both settings.
         16,
         1.0,
         "range weight 1 / (|d| + 0.05) on float luminances; lum0 from the colour, not the plane",
         [](Params* p, float v) { sliders(p, {v, v}); },
         {},
         // On camera photographs the pull towards the luminance moves whole areas by the plane's offset at
         // full strength: measured 9 max / 2.3 mean at the control ends.
         // On whole 640 x 400 views of six photographs (each whole and its middle; the defaults and every
         // control at 0 and at 1): measured 9 max at the defaults, 2.29 mean with every control at 1; bounds
         // with a quarter to spare.
         12,
         2.9},
        {"MP_calcPixelComicPaint",
         5,
         6,
         {{"defaults", comicDefaults},
          {"thick lines, strong solarisation, fine steps, red line",
           [](Params* p) {
               sliders(p, {0.3f, 0.9f, 0.6f, 0.8f});
               colour(p, 4, 0.8f, 0.1f, 0.1f);
           }}},
         // Both roads compare the pixel's table index with the neighbours' values of the 14-bit plane; the
         // device raises the differences to the power directly where the CPU reads a table. Where the mean
         // edge term sits on 0.5 that rounding can still start the outline on one road only (measured 918
         // max, 0.025 mean, 0.01 % of the values beyond 8 units at the second setting; 4 max, 0.003 mean on
         // a photograph at the defaults).
         2000,
         1.0,
         "direct powers against a table of the same plane differences; an outline on the 0.5 threshold may "
         "flip",
         [](Params* p, float v) {
             sliders(p, {v, v, v, v});
             colour(p, 4, v, v, v);
         },
         {},
         // On camera photographs the largest difference is an outline that starts on one road only
         // (comicBound); the mean stays the fixture's bound.
         -1,
         -1.0,
         -1.0,
         comicBound},
        {"MP_calcPixelPencilPaint",
         3,
         4,
         {{"defaults", pencilDefaults},
          {"thin soft lines, sketch faded into the shadows",
           [](Params* p) {
               sliders(p, {0.3f, 0.2f});
               curve(p, 2, {0.1f, 0.3f, 0.5f, 0.7f, 0.9f, 1.0f});
           }}},
         // Both roads compare the pixel's table index with the neighbours' values of the 14-bit plane and
         // take the spline at that index; the device computes the powers and the spline directly where the
         // CPU reads tables, and the stroke J^hardness is steep near J = 0, so a rounding there shows.
         // Measured 205 max / 0.013 mean at the defaults, 20 max at the second setting, 343 max / 0.073 mean
         // on a photograph.
         500,
         1.0,
         "direct powers and spline from coefficients against tables of the same plane differences",
         // "Linienstärke" above 0.93 makes the edge exponent negative: one sample whose luminance equals the
         // pixel's then makes the sum infinite. On the device the pixel itself always is one, on the CPU only
         // where the plane happens to meet lum0, so the roads part there by their luminances (measured 8923
         // mean at 2). It therefore goes out of range downwards only; "Linienhärte" both ways.
         [](Params* p, float v) { sliders(p, {std::min(v, 1.0f), v}); },
         {},
         // On camera photographs the largest difference is a stroke index a rounding apart (pencilBound); the
         // mean bound was measured on the earlier quarter-scale views (0.001 at the defaults, with room).
         -1,
         0.05,
         -1.0,
         pencilBound},
    };
    return cases;
}

} // namespace oktest::ocl::tone

namespace {

using namespace oktest::ocl;
using namespace oktest::ocl::tone;

class OpenCLDrawing : public OpenCLPanoramaTest {};

// The record as the runner completes it for a run (quality, loop-step multipliers, panorama, size).
Params completedRecord(const char* kernel, const std::vector<uint16_t>& src, const Params& p, int w = kW,
                       int h = kH) {
    MP_UI_SetCalcForceMode(MP_CALCMODE_OPENCL_CPU);
    std::vector<uint16_t> in = src, out(src.size());
    Params copy = p;
    EXPECT_EQ(run(kernel, w, h, in.data(), out.data(), &copy).result, 0);
    return copy;
}

// The local white balance as its twin computes it, in double precision: the disc of the margin rule, rows on
// the step grid (also in panorama mode), weights exp(-(kx^2 + ky^2) / r^2) / (|lum0 - lum1| + 0.005) on float
// luminances, the squared mean normalised to its largest channel; half-widths at most 500; plain path; a
// picture of w x h pixels.
std::vector<uint16_t> localWhitebalanceModel(const std::vector<uint16_t>& src, const Params& p, int w = kW,
                                             int h = kH) {
    const double slider = p.p[0][0];
    const float product = static_cast<float>(slider) * 500.0f * p.previewscalingfactor * p.unit_kernel_multiplier;
    int r = product >= 500.0f ? 500 : (product > 0.0f ? static_cast<int>(product) : 0);
    const int divisor = std::max(1, static_cast<int>(p.gpu_loopstep_mulitplier));
    const int s = std::max(p.loopstep, 1) + r / divisor;
    r = std::max(r - r % s, 1);
    const int margin = static_cast<int>(static_cast<float>(slider) * 500.0f * p.previewscalingfactor);
    const int disc =
        std::clamp(static_cast<int>(static_cast<float>(margin) * p.unit_kernel_multiplier), 1, 500);
    Params shape = p;
    OpenCLManager::instance()->buildRadiusTable(disc, &shape);
    const int rr = std::min(r, disc);
    const bool pano = p.panoramamode != 0;
    const double st = p.p[1][0] * 0.45;
    std::vector<uint16_t> out(src.size());
    auto colourOf = [&](int x, int y, double c[3]) {
        for (int k = 0; k < 3; ++k)
            c[k] = src[(static_cast<size_t>(y) * w + x) * 3 + k] / 65535.0;
    };
    auto lum = [&](const double c[3]) { return c[0] * p.lumr + c[1] * p.lumg + c[2] * p.lumb; };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double c0[3], c1[3];
            colourOf(x, y, c0);
            const double lum0 = lum(c0);
            int first = -rr;
            if (y + first < 0)
                first += ((-(y + first) + s - 1) / s) * s;
            const int last = y + rr >= h - 1 ? h - 1 - y : rr;
            double sum[3] = {0.0, 0.0, 0.0}, sw = 0.0;
            for (int ky = first; ky <= last; ky += s) {
                const int half = std::min<int>(shape.lx[500 + ky], 500); // the shape's 501 capped
                int kx0 = -half, kx1 = half;
                if (!pano) {
                    if (x + kx0 < 0)
                        kx0 += ((-(x + kx0) + s - 1) / s) * s;
                    kx1 = std::min(kx1, w - 1 - x);
                }
                for (int kx = kx0; kx <= kx1; kx += s) {
                    colourOf(((x + kx) % w + w) % w, y + ky, c1);
                    const double w = std::exp(-static_cast<double>(kx * kx + ky * ky) / (static_cast<double>(r) * r)) /
                                     (std::fabs(lum0 - lum(c1)) + 0.005);
                    for (int k = 0; k < 3; ++k)
                        sum[k] += c1[k] * w;
                    sw += w;
                }
            }
            double a[3];
            for (int k = 0; k < 3; ++k) {
                const double m = std::clamp(sum[k] / sw, 0.0, 1.0);
                a[k] = m * m;
            }
            const double mx = std::max({a[0], a[1], a[2]});
            for (double& v : a)
                v = mx > 0.0 ? v / mx : v;
            const double avg = (a[0] + a[1] + a[2]) * 0.33333 + 1.0;
            for (int k = 0; k < 3; ++k) {
                const double e = ((avg - a[k]) * (avg - a[k]) * st + (1.0 - st)) * c0[k];
                out[(static_cast<size_t>(y) * w + x) * 3 + k] =
                    static_cast<uint16_t>(std::clamp(e, 0.0, 1.0) * 65535.0);
            }
        }
    return out;
}

// The twin computes the model's formula within 2 units (single precision and the device's exponential),
// with its rows on the step grid and its columns wrapped in panorama mode.
// Also with both sliders beyond their range.
TEST_F(OpenCLDrawing, LocalWhitebalanceTwinFollowsItsModel) {
    const auto src = gradientNoiseImage(kW, kH);
    const struct {
        float radius, strength;
    } settings[] = {{0.5f, 1.0f}, {0.05f, 1.0f}, {-1.0f, 1.0f}, {2.0f, 2.0f}};
    for (bool pano : {false, true})
        for (const auto& set : settings) {
            const float radius = set.radius;
            MP_UI_SetPanoramaMode(pano ? 1 : 0);
            auto p = baseParams();
            p->p[0][0] = radius;
            p->p[1][0] = set.strength;
            const Params done = completedRecord("MP_calcPixelLocalWhitebalance", src, *p);
            const auto device = runForced("MP_calcPixelLocalWhitebalance", MP_CALCMODE_OPENCL_CPU, src, *p);
            const auto model = localWhitebalanceModel(src, done);
            const Diff d = compare(device, model);
            EXPECT_LE(d.max, 2) << "radius " << radius << ", strength " << set.strength << (pano ? ", panorama" : "")
                                << " at " << d.at
                                << ": device " << device[d.at] << ", model " << model[d.at];
            EXPECT_FALSE(device == src);
        }
}

// On a camera photograph, where the twin's weights place the mean colour of the surroundings apart from the
// CPU's by up to 14483 units (its row), the twin still computes its own rule: within 2 units of the model at
// the defaults and with both controls at 1 (the whole picture one window). The ladybird on its stem: saturated
// red, green and blue-grey side by side.
TEST_F(OpenCLDrawing, LocalWhitebalanceTwinFollowsItsModelOnAPhotograph) {
    const auto photos = oktest::loadCameraPhotographs({oktest::kTwinCheckCrops[1]});
    if (photos.empty())
        GTEST_SKIP() << "the camera photographs of mate-backgrounds (" << oktest::kCameraPhotographFolder
                     << ") are not installed: scripts/install-deps.sh installs them";
    const oktest::CameraPhotograph& photo = photos.front();
    for (float v : {0.5f, 1.0f}) {
        auto p = baseParams();
        p->p[0][0] = p->p[1][0] = v;
        const Params done =
            completedRecord("MP_calcPixelLocalWhitebalance", photo.rgb, *p, photo.width, photo.height);
        const auto device = runImage("MP_calcPixelLocalWhitebalance", MP_CALCMODE_OPENCL_CPU, photo.width,
                                     photo.height, photo.rgb, *p);
        const auto model = localWhitebalanceModel(photo.rgb, done, photo.width, photo.height);
        const Diff d = compare(device, model);
        EXPECT_LE(d.max, 2) << "both controls at " << v << " at " << d.at << ": device " << device[d.at]
                            << ", model " << model[d.at];
        EXPECT_FALSE(device == photo.rgb);
    }
}

// Local white balance on 800 x 1000 where only a band fits mode 2's limit runs in two bands and equals the
// whole-image device run bit for bit, also with a local mask across the seam.
TEST_F(OpenCLDrawing, LocalWhitebalanceRunsInBands) {
    const int w = 800, h = 1000;
    const auto src = gradientNoiseImage(w, h);
    for (bool masked : {false, true}) {
        auto p = baseParams();
        p->p[0][0] = 0.041f; // trunc(0.041 x 500 x quality 0.5) = 10
        p->p[1][0] = 1.0f;
        if (masked) {
            float* g = p->p[3];
            g[0] = 1.0f;
            g[1] = 0.4f;
            g[2] = 0.25f; // image rows 450..950
            g[3] = 0.3f;
            g[4] = 0.5f;
            g[5] = 1.0f;
            g[6] = 0.5f;
            g[7] = 0.7f;
        }
        const auto whole = runImage("MP_calcPixelLocalWhitebalance", MP_CALCMODE_OPENCL_CPU, w, h, src, *p);
        // A band needs 800 x (2 x 20 + 500) x 12 = 5184000 bytes, the whole image 9600000.
        MP_UI_SetMaxMemAllocSize(MP_CALCMODE_OPENCL_CPU, 6e6);
        const auto banded = runImage("MP_calcPixelLocalWhitebalance", MP_CALCMODE_OPENCL_CPU, w, h, src, *p,
                                     "zerlegt(10,500)");
        MP_UI_SetMaxMemAllocSize(MP_CALCMODE_OPENCL_CPU, env().maxAlloc);
        const Diff d = compare(banded, whole);
        EXPECT_EQ(d.max, 0) << (masked ? "masked" : "plain") << " at row " << d.at / (3 * w);
        EXPECT_FALSE(banded == src);
    }
}

// Radius 1 at loop step 4: the windows of the top row and of the first column hold no sample, and those
// pixels keep their source on both roads.
TEST_F(OpenCLDrawing, LocalWhitebalanceWithoutSamplesKeepsThePixel) {
    const auto src = gradientNoiseImage(kW, kH);
    auto p = baseParams();
    p->p[0][0] = 0.001f; // radius 1 ...
    p->p[1][0] = 1.0f;
    p->loopstep = 4; // ... at step 4
    const auto cpu = runImage("MP_calcPixelLocalWhitebalance", MP_CALCMODE_CPU, kW, kH, src, *p);
    const auto device = runImage("MP_calcPixelLocalWhitebalance", MP_CALCMODE_OPENCL_CPU, kW, kH, src, *p);
    EXPECT_TRUE(rowOf(device, kW, 0) == rowOf(src, kW, 0));
    EXPECT_TRUE(rowOf(cpu, kW, 0) == rowOf(src, kW, 0));
    for (int y = 0; y < kH; ++y) {
        const size_t i = static_cast<size_t>(y) * kW * 3;
        ASSERT_TRUE(std::equal(device.begin() + i, device.begin() + i + 3, src.begin() + i)) << "row " << y;
        ASSERT_TRUE(std::equal(cpu.begin() + i, cpu.begin() + i + 3, src.begin() + i)) << "row " << y;
    }
    EXPECT_FALSE(device == src);
}

// Where the luminance is 0 or below, the posterise gain of the twin has no quotient of its own (0 / 0, or a
// sign that would turn the effect positive again); like the CPU it takes the divisor 0.001 and draws black:
// black pixels in a grey picture, and every pixel when the luminance weights are all 0 or weigh red
// negatively.
TEST_F(OpenCLDrawing, ComicPaintWithoutLuminanceDrawsBlack) {
    std::vector<uint16_t> src(static_cast<size_t>(kW) * kH * 3, 0);
    for (size_t i = 0; i < src.size(); i += 6)
        src[i] = src[i + 1] = src[i + 2] = 30000;
    const struct {
        const char* what;
        bool everyPixel;
        float r, g, b;
    } cases[] = {{"black pixels", false, -1.0f, -1.0f, -1.0f},
                 {"zero weights", true, 0.0f, 0.0f, 0.0f},
                 {"negative red weight", true, -1.0f, 0.0f, 0.0f}};
    for (const auto& c : cases) {
        auto p = baseParams();
        p->p[0][0] = 0.5f;
        p->p[1][0] = 0.2f;
        p->p[2][0] = 0.15f;
        p->p[3][0] = 0.48f;
        colour(p.get(), 4, 0.5f, 0.5f, 0.5f);
        if (c.everyPixel) {
            p->lumr = c.r;
            p->lumg = c.g;
            p->lumb = c.b;
        }
        const auto cpu = runForced("MP_calcPixelComicPaint", MP_CALCMODE_CPU, src, *p);
        const auto device = runForced("MP_calcPixelComicPaint", MP_CALCMODE_OPENCL_CPU, src, *p);
        for (size_t i = 0; i < src.size(); i += 3) {
            if (!c.everyPixel && src[i] != 0)
                continue;
            ASSERT_EQ(device[i] | device[i + 1] | device[i + 2], 0) << c.what << " at " << i;
            ASSERT_EQ(cpu[i] | cpu[i + 1] | cpu[i + 2], 0) << c.what << " at " << i;
        }
    }
}

} // namespace

