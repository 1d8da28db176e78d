// The device twins of the detail enhancers (Enhance, ColorEnhance, ArtworkEnhance, Oilpaint): their rows of
// the tolerance table, which the common checks of test_opencl_tone.cpp run, and the checks of their own:
// windows without a sample, 500-row bands, and panorama windows far wider than the image.
//
// Both roads walk the same neighbourhood, but weigh it differently by design: the CPU reads spatial weights
// exp(-k^2 / (2 r^2)) from a table (a flat weight for ArtworkEnhance) and indexes its tables by 16-bit
// luminance differences against a truncated luminance plane; the device uses the float luminance and
// weighs exp(-k^2 / r^2), except Enhance, which reads the CPU's spatial table; Oilpaint counts darker and
// brighter neighbours by luminance on the device and darker ones by channel sums on the CPU. The shared bound
// of the family is therefore a mean below 1 % and a maximum below 5 % of full scale; ArtworkEnhance and
// Oilpaint are wider, for the measured reasons in their rows, and on photographs, where their different
// rules decide single values differently, they hold the share of values beyond their bound.
#include "test_opencl_tone_support.h"

#include "engine/filters/tone/mp_lumplane.h"
#include "engine/mp_settings.h"
#include "support/camera_photographs.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace oktest::ocl::tone {

namespace {

constexpr int kFamilyMax = 3276;      // 5 % of 65535
constexpr double kFamilyMean = 655.35; // 1 % of 65535

void enhanceDefaults(Params* p) {
    p->p[0][0] = 0.7f;
    p->p[1][0] = 0.6f;
    p->p[2][0] = 0.1f;
    curve(p, 3, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f});
}

void colorEnhanceDefaults(Params* p) {
    p->p[0][0] = 0.7f;
    p->p[1][0] = 0.5f;
    p->p[2][0] = 0.2f;
    colour(p, 3, 1.0f, 1.0f, 1.0f);
}

void artworkDefaults(Params* p) {
    p->p[0][0] = 0.5f;
    p->p[1][0] = 0.5f;
}

void oilpaintDefaults(Params* p) { p->p[0][0] = 0.25f; }

// The height of a mask curve whose six points lie at one height, held to 0..1, else 1: a flat curve weighs
// the effect alike on both roads.
double detailFlatCurve(const Params& p, int slot) {
    const float* q = p.p[slot];
    for (int i = 1; i < 6; ++i)
        if (q[2 * i + 1] != q[1])
            return 1.0;
    return std::clamp(q[1], 0.0f, 1.0f);
}

// The window's half-size of a detail kernel: the radius slider times 500 and the preview scale, and a pixel.
int detailReach(const Params& p) {
    return static_cast<int>(std::clamp(p.p[0][0], 0.0f, 1.0f) * 500.0f * p.previewscalingfactor) + 1;
}

// Enhance: E = c + t s1 [5 s2 det c / (n + 0.001) + 1.3 (1 - s2) det c] on the CPU (t the mask curve, n the
// colour's length); the device pushes along c / n, without the guard. det is the weighted mean of
// sign(d) sqrt(|d|) over the window, d the luminance differences, the spatial weights the CPU's table on both
// roads. The roads' differences lie up to the plane's lag apart (planeLag at the window's largest channel),
// so each value sign(d) sqrt(|d|) by at most sqrt(2 lag) (opposite signs: two roots of at most lag together)
// and each range weight 1 / (|d| + 0.001) by a factor 1 + lag / 0.001: det parts by sqrt(2 lag) + H sqrt(2 S),
// the values spanning at most 2 sqrt(S / 2) for a window spread S. The guard adds 5 s2 |det| 0.001 /
// (n + 0.001), |det| <= sqrt(S + lag). Each channel moves by at most c <= its largest, c / n <= 1.
PhotoBound enhanceBound(const Params& p, int w, int h, const std::vector<uint16_t>& rgb) {
    const double s1 = std::fabs(p.p[1][0]), s2 = std::fabs(p.p[2][0]), t = detailFlatCurve(p, 3);
    const WindowExtremes x = windowExtremes(w, h, rgb, detailReach(p));
    return pixelBoundOf(x.spread.size(), [&](size_t i) {
        const double S = x.spread[i], lag = planeLag(p, x.high[i]) / 65535.0;
        const double H = hullFactor(1.0 + lag / 0.001);
        const double ddet = std::sqrt(2.0 * lag) + H * std::sqrt(2.0 * S);
        const double r = rgb[i * 3] / 65535.0, g = rgb[i * 3 + 1] / 65535.0, b = rgb[i * 3 + 2] / 65535.0;
        const double n = std::sqrt(r * r + g * g + b * b), top = std::max({r, g, b});
        return t * s1 *
               ((5.0 * s2 + 1.3 * std::fabs(1.0 - s2) * top) * ddet + 5.0 * s2 * std::sqrt(S + lag) * 0.001 / (n + 0.001));
    });
}

// ColorEnhance: the result is the pixel c times g = v G + (1 - v), G - 1 = 5 det / (n + 0.001) s2 + det (1 - s2)
// on both roads, det the weighted mean of sign(d) |d|^p (p = 1 - s1 x 0.5) over the window, v = (1 - sd / 3)^24
// the closeness of the window mean's direction to the key colour's (sd their summed differences). The roads
// part by (v' - v) c (G' - 1) + v c (G' - G):
// - det: the spatial weights exp(-k^2 / r^2) against the CPU's exp(-k^2 / (2 r^2)) (a ratio within [1 / e, 1])
//   and the range weights 1 / (|d| + 0.001) at differences up to the plane's lag apart (1 + lag / 0.001) give
//   the hull factor H of the values' span 2 (S / 2)^p, and the values move by 2^(1 - p) lag^p at most;
//   c |G' - G| <= (5 s2 + (1 - s2) c) |det' - det|, c |G - 1| <= (5 s2 + (1 - s2) c) |det|, |det| <= (S + lag)^p.
// - v: the CPU takes the direction m / (|m| + 0.001) of its mean, the device (m' + 0.001) / |m' + 0.001| (a fast
//   normalisation, as for the key); the means part by H S per channel. With b = m' + 0.001, whose length is at
//   least that of the window's per-channel minima plus 0.001: the directions part by 0.001 / (|m| + 0.001) +
//   2 sqrt(3) (H S + 0.001) / |b| plus the fast normalisations' 2e-3, their summed differences by sqrt(3) times
//   that, and (1 - sd / 3)^24 by at most 8 times those, plus the CPU table's step (24 / 65535); held to 1.
PhotoBound colorEnhanceBound(const Params& p, int w, int h, const std::vector<uint16_t>& rgb) {
    const double s1 = std::fabs(p.p[1][0]), s2 = std::fabs(p.p[2][0]);
    const double e = 1.0 - s1 * 0.5;
    const WindowExtremes x = windowExtremes(w, h, rgb, detailReach(p));
    const double guard = 0.001;
    return pixelBoundOf(x.spread.size(), [&](size_t i) {
        const double S = x.spread[i], lag = planeLag(p, x.high[i]) / 65535.0;
        const double H = hullFactor(std::exp(1.0) * (1.0 + lag / 0.001));
        const double span = 2.0 * std::pow(S / 2.0, e);
        const double ddet = H * span + std::pow(2.0, 1.0 - e) * std::pow(lag, e);
        const double det = std::pow(S + lag, e);
        const double c = std::max({rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]}) / 65535.0;
        const double gain = 5.0 * s2 + std::fabs(1.0 - s2) * c;
        const double low = x.low[i], b = std::sqrt(low * low + 3.0 * guard * guard);
        const double ddir = guard / (low + guard) + 2.0 * std::sqrt(3.0) * (H * S + guard) / b + 2e-3;
        const double dv = std::min(1.0, 8.0 * std::sqrt(3.0) * ddir + 24.0 / 65535.0);
        return dv * gain * det + gain * ddet;
    });
}

} // namespace

const std::vector<ToneCase>& detailToneCases() {
    static const std::vector<ToneCase> cases = {
        {"MP_calcPixelEnhance",
         4,
         5,
         {{"defaults", enhanceDefaults},
          {"small radius, full strength, micro detail, masked lights",
           [](Params* p) {
               p->p[0][0] = 0.12f;
               p->p[1][0] = 1.0f;
               p->p[2][0] = 0.7f;
               curve(p, 3, {0.3f, 0.8f, 1.0f, 1.0f, 0.6f, 0.2f});
           }}},
         kFamilyMax,
         kFamilyMean,
         // The CPU's spatial table on both roads; float luminance against the truncated plane, colour
         // direction without the 0.001 guard. (The bounds date from exp(-k^2/r^2) weights on the device.)
         "float luminance against the 16-bit plane",
         [](Params* p, float v) {
             p->p[0][0] = p->p[1][0] = p->p[2][0] = v;
             for (int i = 0; i < 6; ++i)
                 p->p[3][2 * i + 1] = v;
         },
         {},
         // On camera photographs: what the plane's lag and the guard can reach in each pixel's window
         // (enhanceBound).
         -1,
         -1.0,
         -1.0,
         enhanceBound},
        {"MP_calcPixelColorEnhance",
         4,
         5,
         {{"defaults", colorEnhanceDefaults},
          {"warm key, strong micro detail",
           [](Params* p) {
               p->p[0][0] = 0.15f;
               p->p[1][0] = 0.9f;
               p->p[2][0] = 0.8f;
               colour(p, 3, 0.9f, 0.5f, 0.3f);
           }}},
         kFamilyMax,
         kFamilyMean,
         // As Enhance; besides, the device takes (1 - sd/3)^24 exactly and normalises (mean + 0.001).
         "r^2 against 2r^2 weights; exact hue closeness against the table",
         [](Params* p, float v) {
             p->p[0][0] = p->p[1][0] = p->p[2][0] = v;
             colour(p, 3, v, v, v);
         },
         {},
         // On camera photographs: what the weights can reach in each pixel's window (colorEnhanceBound).
         -1,
         -1.0,
         -1.0,
         colorEnhanceBound},
        {"MP_calcPixelArtworkEnhance",
         2,
         3,
         {{"defaults", artworkDefaults},
          {"small radius, finer detail",
           [](Params* p) {
               p->p[0][0] = 0.1f;
               p->p[1][0] = 0.3f;
           }}},
         13107,
         kFamilyMean,
         // The device weighs the window by exp(-k^2/r^2) where the CPU weighs it flat, and its detail
         // |d|^p (p = 0.25 at the defaults) is steepest at the near-zero differences that the weight
         // 1/(|d| + 0.001) favours: the CPU's differences are whole 16-bit steps from its rounded mean
         // (0, or at least (1/65535)^p = 0.06), the device's are continuous. Single pixels at one-sided
         // windows (corners, bottom rows) move by up to 18 %; measured at the defaults 11683 max and 620
         // mean, at the small radius 2400 max and 84 mean. (With flat weights on the device the maximum
         // would stay below 7200.)
         "Gaussian against flat spatial weights; |d|^p steepest at the differences the weights favour",
         // Detail above 1 makes the power negative: |d|^p then explodes at the smallest differences, which
         // are whole steps on the CPU and continuous on the device, so the roads share no operator there
         // (both stay finite; equal neighbours add nothing). Detail goes to its ends and out of range
         // downwards only.
         [](Params* p, float v) {
             p->p[0][0] = v;
             if (v <= 1.0f)
                 p->p[1][0] = v;
         },
         {},
         // On camera photographs both rules the device is given weigh more (the host models of
         // ArtworkAndOilpaintFollowTheRuleOfTheirRoad show each road computing its own). The Gaussian weights
         // carry the mean: with the CPU's flat weights the device's formula stays within 683 mean. The
         // continuous differences carry the largest values: at Detail 1 the power 0.002 turns each difference
         // into its sign, so a neighbour within a 16-bit step of the mean adds nothing on the CPU (a
         // difference of 0) and a whole +-1 on the device, and single values move by up to the pixel's own
         // value (measured 61971). So the share of values beyond the fixture's bound is held instead of the
         // largest difference: measured at most 6.5 % with every control at 1, 0.013 % at the defaults, none
         // at 0; mean 3292 at 1, 940 at the defaults, 381 at 0 (largest 61971, 15314, 6331).
         // Not yet derived: the share and the mean below are the figures measured on whole 640 x 400 views of
         // six photographs (each whole and its middle; the defaults and every control at 0 and at 1: share of
         // values beyond 13107 14.569 % with every control at 1, mean 6291.4 with every control at 1, largest
         // single difference 59150) with a quarter to spare. Which values the two rules decide apart depends
         // on both roads' sums over each pixel's whole window (the host models above); following them costs
         // a kernel's run per view, and no bound from the window's extremes alone is tighter than the whole
         // spread of the window, so the fit stays until a cheaper model of the rules exists. At
         // Detail 1 the gain counts the neighbours above and below the mean (the power turns each difference
         // into its sign), and at radius 1 the window spans the whole view, so the Gaussian weights' mean and
         // the flat one split large even areas differently: whole shares of a view move together. Both roads
         // follow their own rule (ArtworkAndOilpaintFollowTheRuleOfTheirRoad); a uniform window adds no detail
         // on either (ArtworkEnhanceKeepsEveryUniformPicture).
         -1,
         7900.0,
         0.19},
        {"MP_calcPixelOilpaint",
         1,
         2,
         {{"defaults", oilpaintDefaults}, {"small radius", [](Params* p) { p->p[0][0] = 0.06f; }}},
         6554,
         kFamilyMean,
         // The device counts darker and brighter neighbours by luminance against 3/4 of the window, the CPU
         // darker ones by channel sum against 3 x its luminance, strictly between n/4 and 3n/4: pixels near
         // the threshold take the mean on one road and stay on the other. Where the window is one-sided (the
         // bottom rows) the mean lies far from the pixel: measured 5352 max (8 %) at the defaults, 14 mean.
         "different counting rule near the 3/4 threshold",
         [](Params* p, float v) { p->p[0][0] = v; },
         {},
         // By design the roads decide by different counting rules (host models of
         // ArtworkAndOilpaintFollowTheRuleOfTheirRoad: each road follows its own exactly); where they decide
         // differently a value moves by the distance between the pixel and its window's mean, on a
         // photograph's hard edges most of the scale (measured 41275). Saturated colour (the yellow flower)
         // counts as darker than itself on the CPU (channel sum against 3 x luminance) and not on the device,
         // so there whole areas take the mean on one road only. So the share of values beyond the fixture's
         // bound is held instead of the largest difference: measured at most 6.9 % at the defaults (the
         // yellow flower; 0.2 % on the others), 1.9 % with every control at 1, 0.5 % at 0; mean 985 at the
         // defaults, 526 at 1, 198 at 0 (largest 36595, 41275, 24178).
         // Not yet derived: the share and the mean below are the figures measured on whole 640 x 400 views of
         // six photographs (each whole and its middle; the defaults and every control at 0 and at 1: share of
         // values beyond 6554 1.141 % with every control at 1, mean 165.5 with every control at 1, largest
         // single difference 36378, at the defaults) with a quarter to spare. Where the counting rules decide
         // apart depends on both roads' counts over each pixel's whole window (oilModel); following them costs
         // a kernel's run per view, so the fit stays until a cheaper model of the rules exists.
         -1,
         210.0,
         0.015},
    };
    return cases;
}

} // namespace oktest::ocl::tone

namespace {

using namespace oktest::ocl;
using namespace oktest::ocl::tone;

class OpenCLDetail : public OpenCLPanoramaTest {};

// Loop step 4 with radius 1: the top row's window and the first column's hold no sample on either road, so
// those pixels keep their source colour (dividing by the empty weight sum or count would give NaN, which the
// clamp writes as black). Everything else stays within the rows' bounds.
TEST_F(OpenCLDetail, EmptyWindowsKeepTheSourcePixel) {
    const auto src = gradientNoiseImage(kW, kH);
    for (const ToneCase& c : detailToneCases()) {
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
        }
        const Diff d = compare(device, cpu);
        EXPECT_LE(d.max, c.maxDiff) << c.kernel << " at " << d.at;
        EXPECT_LE(d.mean, c.meanDiff) << c.kernel;
        // The other windows hold samples: the kernel did act.
        EXPECT_FALSE(device == src) << c.kernel;
    }
}

// A uniform picture has no detail on either road: ArtworkEnhance keeps every pixel, whatever its colour and
// Detail. The device's weighted mean of equal luminances, summed plainly, came out a rounding off the pixel's
// own, which the power near Detail 1 turns into a whole +-1: clipped highlights and flat greys went black or
// doubled on the device only.
TEST_F(OpenCLDetail, ArtworkEnhanceKeepsEveryUniformPicture) {
    constexpr int w = 24, h = 16;
    struct Colour {
        uint16_t r, g, b;
    };
    std::vector<Colour> colours = {{65535, 65535, 65535}, {65535, 65535, 0}, {60000, 40000, 5000},
                                   {257, 514, 771},       {0, 0, 0}};
    for (int v = 1000; v < 65535; v += 4999)
        colours.push_back({static_cast<uint16_t>(v), static_cast<uint16_t>(v), static_cast<uint16_t>(v)});
    for (float detail : {0.0f, 0.5f, 1.0f}) {
        auto p = baseParams();
        p->p[0][0] = 0.02f; // radius 10: windows inside the picture and clipped by its edges
        p->p[1][0] = detail;
        for (const Colour& c : colours) {
            std::vector<uint16_t> src(static_cast<size_t>(w) * h * 3);
            for (size_t i = 0; i < src.size(); i += 3) {
                src[i] = c.r;
                src[i + 1] = c.g;
                src[i + 2] = c.b;
            }
            const std::string what = "colour " + std::to_string(c.r) + " " + std::to_string(c.g) + " " +
                                     std::to_string(c.b) + ", Detail " + std::to_string(detail);
            for (int mode : {MP_CALCMODE_CPU, MP_CALCMODE_OPENCL_CPU}) {
                // Value x (1/65535) x 65535 may come out one step low.
                const Diff d = compare(runImage("MP_calcPixelArtworkEnhance", mode, w, h, src, *p), src);
                EXPECT_LE(d.max, 1) << what << ", mode " << mode << ", at value " << d.at;
            }
        }
    }
}

// What the runner hands the device per band: the buffer's rows (argument 1), y_offset of the uploaded record,
// and the rows of the launched ranges (buffer rows, first and last, over all packs of the band).
struct BandRecord {
    std::vector<cl_uint> bufferRows;
    std::vector<int> yOffsets;
    std::vector<std::pair<size_t, size_t>> computed;
};
BandRecord g_bands;

decltype(MP_OpenCLApi::clSetKernelArg) realSetArg = nullptr;
cl_int CL_API_CALL recordSetArg(cl_kernel k, cl_uint index, size_t size, const void* value) {
    if (index == 1 && size == sizeof(cl_uint))
        g_bands.bufferRows.push_back(*static_cast<const cl_uint*>(value));
    return realSetArg(k, index, size, value);
}

decltype(MP_OpenCLApi::clEnqueueWriteBuffer) realWrite = nullptr;
cl_int CL_API_CALL recordWrite(cl_command_queue q, cl_mem b, cl_bool blocking, size_t offset, size_t size,
                               const void* data, cl_uint n, const cl_event* wait, cl_event* e) {
    if (size == sizeof(Params)) {
        g_bands.yOffsets.push_back(static_cast<const Params*>(data)->y_offset);
        g_bands.computed.push_back({SIZE_MAX, 0});
    }
    return realWrite(q, b, blocking, offset, size, data, n, wait, e);
}

decltype(MP_OpenCLApi::clEnqueueNDRangeKernel) realLaunch = nullptr;
cl_int CL_API_CALL recordLaunch(cl_command_queue q, cl_kernel k, cl_uint dims, const size_t* offset,
                                const size_t* global, const size_t* local, cl_uint n, const cl_event* wait,
                                cl_event* e) {
    if (dims == 2 && offset && global && !g_bands.computed.empty()) {
        auto& band = g_bands.computed.back();
        band.first = std::min(band.first, offset[1]);
        band.second = std::max(band.second, offset[1] + global[1] - 1);
    }
    return realLaunch(q, k, dims, offset, global, local, n, wait, e);
}

// Enhance with radius 10 on 800 x 1000 where only a band fits mode 2's limit: two bands of 510 buffer rows
// at y_offset 0 and 490 compute rows 0..499 and 10..509 of their buffers, and the result equals the
// whole-image device run bit for bit, also with a local mask that spans the seam at image row 500 (its
// weight must be taken at image rows, not at band rows).
TEST_F(OpenCLDetail, EnhanceInBandsEqualsTheWholeImageRun) {
    const int w = 800, h = 1000;
    const auto src = gradientNoiseImage(w, h);
    for (bool masked : {false, true}) {
        auto p = baseParams();
        enhanceDefaults(p.get());
        p->p[0][0] = 0.041f; // trunc(0.041 x 500 x quality 0.5) = 10
        if (masked) {
            float* g = p->p[5];
            g[0] = 1.0f;  // additive
            g[1] = 0.4f;  // half width
            g[2] = 0.25f; // half height: image rows 450..950
            g[3] = 0.3f;
            g[4] = 0.5f;
            g[5] = 1.0f;
            g[6] = 0.5f;
            g[7] = 0.7f; // centred at image row 700
        }
        const auto whole = runImage("MP_calcPixelEnhance", MP_CALCMODE_OPENCL_CPU, w, h, src, *p);

        // A band needs 800 x (2 x 20 + 500) x 12 = 5184000 bytes (the margin before the quality factor), the
        // whole image 9600000.
        MP_UI_SetMaxMemAllocSize(MP_CALCMODE_OPENCL_CPU, 6e6);
        g_bands = BandRecord();
        std::vector<uint16_t> banded;
        {
            ApiSwap<decltype(MP_OpenCLApi::clSetKernelArg)> a(&MP_OpenCLApi::clSetKernelArg, recordSetArg,
                                                              &realSetArg);
            ApiSwap<decltype(MP_OpenCLApi::clEnqueueWriteBuffer)> b(&MP_OpenCLApi::clEnqueueWriteBuffer,
                                                                    recordWrite, &realWrite);
            ApiSwap<decltype(MP_OpenCLApi::clEnqueueNDRangeKernel)> c(&MP_OpenCLApi::clEnqueueNDRangeKernel,
                                                                      recordLaunch, &realLaunch);
            banded = runImage("MP_calcPixelEnhance", MP_CALCMODE_OPENCL_CPU, w, h, src, *p, "zerlegt(10,500)");
        }
        MP_UI_SetMaxMemAllocSize(MP_CALCMODE_OPENCL_CPU, env().maxAlloc);

        EXPECT_EQ(g_bands.bufferRows, (std::vector<cl_uint>{510, 510}));
        EXPECT_EQ(g_bands.yOffsets, (std::vector<int>{0, 490}));
        using Rows = std::pair<size_t, size_t>;
        EXPECT_EQ(g_bands.computed, (std::vector<Rows>{{0, 499}, {10, 509}}));
        const Diff d = compare(banded, whole);
        EXPECT_EQ(d.max, 0) << (masked ? "masked" : "plain") << " at row " << d.at / (3 * w);
        if (masked) {
            // The mask acts: rows above it keep the source, rows inside it change on both sides of the seam.
            EXPECT_TRUE(rowOf(banded, w, 100) == rowOf(src, w, 100));
            EXPECT_FALSE(rowOf(banded, w, 495) == rowOf(src, w, 495));
            EXPECT_FALSE(rowOf(banded, w, 700) == rowOf(src, w, 700));
        }
    }
}

// The device walk of a detail twin, modelled on the host: radius and step from slot 0 and the runner's
// multipliers, the kernel shape of the runner's margin (disc radius trunc(trunc(s0 * 500 * scale) *
// quality)), rows from -min(r, disc) on the step grid (also in panorama mode), columns wrapped round the row
// in panorama mode and clipped otherwise.
struct DeviceWalk {
    int width, height, r, s, rows;
    bool panorama;
    Params shape;

    DeviceWalk(int w, int h, const Params& p, bool pano) : width(w), height(h), panorama(pano), shape(p) {
        const float product = p.p[0][0] * 500.0f * p.previewscalingfactor * MP_UI_GetQuality();
        int radius = product >= 500.0f ? 500 : (product > 0.0f ? static_cast<int>(product) : 0);
        const float m = MP_UI_GetSampleRate() * 17.5f;
        s = std::clamp(p.loopstep, 1, 1001) + radius / (m >= 1.0f ? static_cast<int>(m) : 1);
        radius -= radius % s;
        r = std::max(radius, 1);
        const int margin = static_cast<int>(p.p[0][0] * 500.0f * p.previewscalingfactor);
        const int disc = std::clamp(static_cast<int>(static_cast<float>(margin) * MP_UI_GetQuality()), 1, 500);
        OpenCLManager::instance()->buildRadiusTable(disc, &shape);
        rows = std::min(r, disc);
    }

    // Calls fn(x + kx, y + ky, kx, ky) for every sample of pixel (x, y).
    template <class Fn> void visit(int x, int y, Fn&& fn) const {
        int first = -rows;
        if (y + first < 0)
            first += ((-(y + first) + s - 1) / s) * s;
        const int last = y + rows >= height - 1 ? height - 1 - y : rows;
        for (int ky = first; ky <= last; ky += s) {
            const int h = std::min<int>(shape.lx[MP_MAX_KERNEL_HEIGHT + ky], MP_MAX_KERNEL_HEIGHT);
            int kf = -h, kl = h;
            if (!panorama) {
                if (x + kf < 0)
                    kf += ((-(x + kf) + s - 1) / s) * s;
                kl = std::min(kl, width - 1 - x);
            }
            for (int kx = kf; kx <= kl; kx += s)
                fn(((x + kx) % width + width) % width, y + ky, kx, ky);
        }
    }
};

struct Rgb {
    float c[3];
};

Rgb pixelAt(const std::vector<uint16_t>& img, int w, int x, int y) {
    const size_t i = (static_cast<size_t>(y) * w + x) * 3;
    return {{img[i] / 65535.0f, img[i + 1] / 65535.0f, img[i + 2] / 65535.0f}};
}

// Spatial weights of Enhance's samples: the CPU road's table (exp(-k^2 / (2 r^2)) through the engine's
// exponential table), which the device reads, or the device's former exp(-k^2 / r^2).
enum class Spatial { CpuTable, RSquared };

float spatialWeight(Spatial kind, int kx, int ky, int r) {
    const int d = kx * kx + ky * ky;
    if (kind == Spatial::RSquared)
        return std::exp(-static_cast<float>(d) * (1.0f / static_cast<float>(r * r)));
    const float v = static_cast<float>(d) * (65535.0f / static_cast<float>(r * 2 * r));
    return MP_Tables.negExp[v >= 65535.0f ? 65535 : static_cast<int>(v)];
}

// The device formulas of Enhance (mask curve at 1) and Oilpaint, normal layer at 100 %, no mask.
std::vector<uint16_t> deviceModel(const char* kernel, int w, int h, const std::vector<uint16_t>& src,
                                  const Params& p, bool panorama, Spatial spatial = Spatial::CpuTable) {
    const DeviceWalk walk(w, h, p, panorama);
    const bool oil = std::string(kernel) == "MP_calcPixelOilpaint";
    auto lum = [&](const Rgb& c) { return p.lumr * c.c[0] + p.lumg * c.c[1] + p.lumb * c.c[2]; };
    std::vector<uint16_t> out(src.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Rgb c0 = pixelAt(src, w, x, y);
            const float l0 = lum(c0);
            Rgb e = c0;
            if (oil) {
                int n = 0, below = 0, above = 0;
                double sum[3] = {0.0, 0.0, 0.0};
                walk.visit(x, y, [&](int sx, int sy, int, int) {
                    const Rgb c = pixelAt(src, w, sx, sy);
                    const float l = lum(c);
                    ++n;
                    below += l < l0;
                    above += l > l0;
                    for (int k = 0; k < 3; ++k)
                        sum[k] += c.c[k];
                });
                if (n > 0 && (below >= 0.75f * n || above >= 0.75f * n))
                    for (int k = 0; k < 3; ++k)
                        e.c[k] = static_cast<float>(sum[k] / n);
            } else {
                double wsum = 0.0, det = 0.0;
                walk.visit(x, y, [&](int sx, int sy, int kx, int ky) {
                    const float d = l0 - lum(pixelAt(src, w, sx, sy));
                    const float a = std::fabs(d);
                    const double wt = spatialWeight(spatial, kx, ky, walk.r) / (a + 0.001f);
                    wsum += wt;
                    det += (d < 0.0f ? -wt : wt) * std::sqrt(a);
                });
                if (wsum > 0.0) {
                    const float dt = static_cast<float>(det / wsum);
                    const float s1 = p.p[1][0], s2 = p.p[2][0];
                    const float n = std::sqrt(c0.c[0] * c0.c[0] + c0.c[1] * c0.c[1] + c0.c[2] * c0.c[2]);
                    for (int k = 0; k < 3; ++k) {
                        const float dir = n > 0.0f ? c0.c[k] / n : 0.0f;
                        const float micro = c0.c[k] + dir * dt * 5.0f;
                        const float macro = c0.c[k] * (dt * 1.3f + 1.0f);
                        e.c[k] = (micro * s2 + macro * (1.0f - s2)) * s1 + c0.c[k] * (1.0f - s1);
                    }
                }
            }
            for (int k = 0; k < 3; ++k)
                out[(static_cast<size_t>(y) * w + x) * 3 + k] =
                    static_cast<uint16_t>(std::clamp(e.c[k], 0.0f, 1.0f) * 65535.0f);
        }
    return out;
}

// The formulas of ArtworkEnhance and Oilpaint on both roads, normal layer at 100 %, no mask: one model per
// kernel whose rules are those of the CPU or those the device is given, so a comparison of the two shows
// what the rules alone set apart, and each can be swapped on its own to see which one carries a difference.

// What the neighbours' luminance is: the CPU's 16-bit plane with the truncated centre q0 and, for
// ArtworkEnhance, the truncated mean qm (whole-step differences), or the device's float dot product
// (continuous differences).
enum class Luminance { Plane16, Float };
// ArtworkEnhance's spatial weight: the CPU's table at the scale 1 / (r x r) (flat: 1, exp(-1/65535) or
// exp(-2/65535)), or the device's exp(-(kx^2 + ky^2) / r^2).
enum class Weights { Flat, Gaussian };

struct ArtworkRule {
    Luminance lum;
    Weights weights;
    float pOffset; // p = 0.5 - s1 x 0.5 + pOffset: 0.001 on the CPU, 0.002 on the device
};
constexpr ArtworkRule kArtworkCpu{Luminance::Plane16, Weights::Flat, 0.001f};
constexpr ArtworkRule kArtworkDevice{Luminance::Float, Weights::Gaussian, 0.002f};

// The engine's luminance plane of an image (the plane of the CPU road).
std::vector<uint16_t> lumPlane(int w, int h, const std::vector<uint16_t>& src, const Params& p) {
    std::vector<uint16_t> plane(static_cast<size_t>(w) * h);
    Params copy = p;
    EXPECT_TRUE(MP_RunLumPlane(w, h, src.data(), plane.data(), &copy));
    return plane;
}

// The centre's 16-bit luminance q0 of the CPU road.
int centreQ0(const Rgb& c, const Params& p) {
    const float v = ((c.c[1] * p.lumg + c.c[0] * p.lumr) + c.c[2] * p.lumb) * 65535.0f;
    return v >= 65535.0f ? 65535 : (v > 0.0f ? static_cast<int>(v) : 0);
}

std::vector<uint16_t> artworkModel(int w, int h, const std::vector<uint16_t>& src, const Params& p,
                                   const ArtworkRule& rule) {
    const DeviceWalk walk(w, h, p, false);
    const std::vector<uint16_t> plane = lumPlane(w, h, src, p);
    const float c = 1.0f / 65535.0f;
    const float power = 0.5f - p.p[1][0] * 0.5f + rule.pOffset;
    const float flatScale = 1.0f / static_cast<float>(walk.r * walk.r);
    auto spatial = [&](int kx, int ky) {
        const int d = kx * kx + ky * ky;
        if (rule.weights == Weights::Gaussian)
            return std::exp(-static_cast<float>(d) * (1.0f / static_cast<float>(walk.r * walk.r)));
        const float v = static_cast<float>(d) * flatScale;
        return MP_Tables.negExp[v >= 65535.0f ? 65535 : static_cast<int>(v)];
    };
    // Luminances 0..1: the plane's 16-bit steps or the float dot product.
    auto lumAt = [&](int x, int y) {
        if (rule.lum == Luminance::Plane16)
            return plane[static_cast<size_t>(y) * w + x] * c;
        const Rgb n = pixelAt(src, w, x, y);
        return p.lumr * n.c[0] + p.lumg * n.c[1] + p.lumb * n.c[2];
    };
    // The bilateral weight: the CPU multiplies by its reciprocal table's entry, the device divides.
    auto weight = [&](int kx, int ky, float a) {
        return rule.lum == Luminance::Plane16 ? spatial(kx, ky) * (1.0f / (a + 0.001f))
                                              : spatial(kx, ky) / (a + 0.001f);
    };
    auto powOf = [&](float a) { return a > 0.0f ? std::pow(a, power) : 0.0f; };
    std::vector<uint16_t> out(src.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Rgb c0 = pixelAt(src, w, x, y);
            const bool steps = rule.lum == Luminance::Plane16;
            const float l0 =
                steps ? centreQ0(c0, p) * c : p.lumr * c0.c[0] + p.lumg * c0.c[1] + p.lumb * c0.c[2];
            // |difference| of two luminances: whole 16-bit steps times c on the CPU, float on the device.
            auto absDiff = [&](float a, float b) {
                if (!steps)
                    return std::fabs(a - b);
                return static_cast<float>(std::abs(std::lround(a * 65535.0f) - std::lround(b * 65535.0f))) *
                       c;
            };
            // The device's float sums, of the offsets from the pixel's own luminance; the CPU's double sums
            // below.
            float wsum = 0.0f, lsum = 0.0f;
            double wsumD = 0.0, lsumD = 0.0;
            walk.visit(x, y, [&](int sx, int sy, int kx, int ky) {
                const float l = lumAt(sx, sy);
                const float wt = weight(kx, ky, absDiff(l0, l));
                wsum += wt;
                lsum += (l - l0) * wt;
                wsumD += wt;
                lsumD += static_cast<double>(std::lround(l * 65535.0f)) * wt;
            });
            Rgb e = c0;
            if (wsum > 0.0f) {
                float qm = l0 + lsum / wsum;
                if (steps) { // the CPU's mean, truncated to whole 16-bit steps
                    const double m = lsumD / wsumD + 1e-6;
                    qm = static_cast<float>(m >= 65535.0 ? 65535 : (m > 0.0 ? static_cast<int>(m) : 0)) * c;
                }
                float wsum2 = 0.0f, det = 0.0f;
                walk.visit(x, y, [&](int sx, int sy, int kx, int ky) {
                    const float l = lumAt(sx, sy);
                    const float a = absDiff(qm, l);
                    const float wt = weight(kx, ky, a);
                    wsum2 += wt;
                    if (qm != l)
                        det += (qm < l ? -wt : wt) * powOf(a);
                });
                const float g = det / wsum2 + 1.0f;
                for (int k = 0; k < 3; ++k)
                    e.c[k] = g * c0.c[k];
            }
            for (int k = 0; k < 3; ++k)
                out[(static_cast<size_t>(y) * w + x) * 3 + k] =
                    static_cast<uint16_t>(std::clamp(e.c[k], 0.0f, 1.0f) * 65535.0f);
        }
    return out;
}

// Oilpaint's counting rule: the CPU counts the neighbours whose channel sum lies below 3 x q0 and keeps the
// pixel where that count lies strictly between trunc(n / 4) and trunc(3n / 4); the device counts the
// neighbours whose luminance lies below and those whose luminance lies above the pixel's and takes the mean
// where either count reaches 0.75 n.
enum class OilCount { ChannelSum, Luminance };

std::vector<uint16_t> oilModel(int w, int h, const std::vector<uint16_t>& src, const Params& p,
                               OilCount rule) {
    const DeviceWalk walk(w, h, p, false);
    std::vector<uint16_t> out(src.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t at = (static_cast<size_t>(y) * w + x) * 3;
            const Rgb c0 = pixelAt(src, w, x, y);
            const int qc = 3 * centreQ0(c0, p);
            const float l0 = p.lumr * c0.c[0] + p.lumg * c0.c[1] + p.lumb * c0.c[2];
            int n = 0, below = 0, above = 0;
            int64_t sum[3] = {0, 0, 0};
            walk.visit(x, y, [&](int sx, int sy, int, int) {
                const uint16_t* q = &src[(static_cast<size_t>(sy) * w + sx) * 3];
                ++n;
                for (int k = 0; k < 3; ++k)
                    sum[k] += q[k];
                if (rule == OilCount::ChannelSum) {
                    below += q[0] + q[1] + q[2] < qc;
                } else {
                    const Rgb s = pixelAt(src, w, sx, sy);
                    const float l = p.lumr * s.c[0] + p.lumg * s.c[1] + p.lumb * s.c[2];
                    below += l < l0;
                    above += l > l0;
                }
            });
            const bool mean =
                n > 0 && (rule == OilCount::ChannelSum ? !(n / 4 < below && below < 3 * n / 4)
                                                       : (below >= 0.75f * n || above >= 0.75f * n));
            const float k = n > 0 ? 1.0f / 65535.0f / static_cast<float>(n) : 0.0f;
            for (int i = 0; i < 3; ++i) {
                const float e = mean ? static_cast<float>(sum[i]) * k : c0.c[i];
                out[at + i] = static_cast<uint16_t>(std::clamp(e, 0.0f, 1.0f) * 65535.0f);
            }
        }
    return out;
}

// ArtworkEnhance and Oilpaint on the camera photographs of the photograph check, at the defaults and with
// every control at 0 and at 1: each road computes the formula it is given (the host models above, which
// differ only in the rules the device is given on purpose), so the difference their rows allow is that of
// the rules and nothing else. Measured against the models: the CPU 10 max / 0.01 mean for ArtworkEnhance,
// 1 / 0.09 for Oilpaint; the device 1 / 0.01 for Oilpaint, and for ArtworkEnhance 0.36 mean, with single
// values apart where the power 0.002 (Detail 1) turns a float luminance difference near 0 into its sign
// (6740 max, at most 0.006 % of the values beyond 64).
TEST_F(OpenCLDetail, ArtworkAndOilpaintFollowTheRuleOfTheirRoad) {
    const auto photos = oktest::loadCameraPhotographs(oktest::kTwinCheckCrops);
    if (photos.empty())
        GTEST_SKIP() << "the camera photographs of mate-backgrounds are not installed";
    setTasks(4);
    for (const ToneCase& c : detailToneCases()) {
        const std::string name = c.kernel;
        const bool oil = name == "MP_calcPixelOilpaint";
        if (!oil && name != "MP_calcPixelArtworkEnhance")
            continue;
        for (const auto& photo : photos)
            for (float end : {-1.0f, 0.0f, 1.0f}) {
                auto p = baseParams();
                c.settings.front().set(p.get());
                if (end >= 0.0f)
                    c.outOfRange(p.get(), end);
                const std::string what = name + " on " + photo.name +
                                         (end < 0.0f   ? " at the defaults"
                                          : end > 0.0f ? " at 1"
                                                       : " at 0");
                const int w = photo.width, h = photo.height;
                const auto cpu = runImage(c.kernel, MP_CALCMODE_CPU, w, h, photo.rgb, *p);
                const auto device = runImage(c.kernel, MP_CALCMODE_OPENCL_CPU, w, h, photo.rgb, *p);
                const auto cpuModel = oil ? oilModel(w, h, photo.rgb, *p, OilCount::ChannelSum)
                                          : artworkModel(w, h, photo.rgb, *p, kArtworkCpu);
                const auto deviceModel = oil ? oilModel(w, h, photo.rgb, *p, OilCount::Luminance)
                                             : artworkModel(w, h, photo.rgb, *p, kArtworkDevice);
                const Diff onCpu = compare(cpu, cpuModel), onDevice = compare(device, deviceModel);
                EXPECT_LE(onCpu.max, oil ? 1 : 16) << what << " at " << onCpu.at;
                EXPECT_LE(onCpu.mean, 0.2) << what;
                EXPECT_LE(onDevice.mean, 1.0) << what;
                if (oil)
                    EXPECT_LE(onDevice.max, 1) << what << " at " << onDevice.at;
                else
                    EXPECT_LE(shareBeyond(device, deviceModel, 64), 0.0005) << what;
                // The rule alone sets the roads apart: the device's model against the CPU's.
                EXPECT_FALSE(cpuModel == deviceModel) << what;
            }
    }
}

// Panorama mode with radius slider 1 on 64 x 40: the half-widths (up to 235) are far above the width, so
// the columns wrap several times round the row. The device must read exactly the pixels of its walk (the
// host model of the same walk and formulas agrees to the rounding of its fast functions), stay inside its
// buffer, and remain the same operator as the CPU. (Measured against the model: 1 unit.)
//
// Against the CPU the bound is wider than the family's: in panorama mode the CPU starts a window that
// reaches above the image at row 0 itself, the device on its step grid. With step 18 on 40 rows each
// window holds two or three rows, and the two roads pick different ones (measured against the CPU: 14681
// max and 900 mean for Enhance, 23784 max and 1704 mean for Oilpaint; with the CPU's row start on the
// device Enhance agrees within the family's bounds).
TEST_F(OpenCLDetail, PanoramaWindowsWiderThanTheImageStayInside) {
    const int w = 64, h = 40;
    const auto src = gradientNoiseImage(w, h);
    MP_UI_SetPanoramaMode(1);
    for (const ToneCase& c : detailToneCases()) {
        const std::string name = c.kernel;
        if (name != "MP_calcPixelEnhance" && name != "MP_calcPixelOilpaint")
            continue;
        auto p = baseParams();
        c.settings.front().set(p.get());
        p->p[0][0] = 1.0f;
        const auto cpu = runImage(c.kernel, MP_CALCMODE_CPU, w, h, src, *p);
        const auto device = runImage(c.kernel, MP_CALCMODE_OPENCL_CPU, w, h, src, *p);
        const auto model = deviceModel(c.kernel, w, h, src, *p, true);
        const Diff m = compare(device, model);
        EXPECT_LE(m.max, 4) << c.kernel << " at " << m.at << ": device " << device[m.at] << ", model "
                             << model[m.at];
        const Diff d = compare(device, cpu);
        EXPECT_LE(d.mean, 2.0 * 1310.7) << c.kernel << " (different row start in panorama mode)";
        EXPECT_FALSE(device == src) << c.kernel;
    }
}

// Enhance takes its half-widths from the record, where the host built them once for the run, when the
// runner's radius is the disc radius, and computes them from the disc otherwise: where the quality lifts a
// zero margin (runner radius 2, disc 1) and where it reaches past the table (radius 750, disc 500; the
// record then holds the previous run's shape). Every case walks the disc of the model.
TEST_F(OpenCLDetail, EnhanceWalksItsDiscWhereverTheRunnerRadiusLies) {
    const int w = 48, h = 36;
    const auto src = gradientNoiseImage(w, h);
    const struct {
        const char* what;
        float slider, quality;
    } cases[] = {
        {"shape in the record", 0.03f, 1.0f},
        {"zero margin lifted by the quality", 0.0f, 2.0f},
        {"radius past the table", 1.0f, 1.5f},
        {"shape in the record after a run past the table", 0.01f, 1.0f},
    };
    for (const auto& cs : cases) {
        MP_UI_SetQuality(cs.quality);
        auto p = baseParams();
        detailToneCases().front().settings.front().set(p.get());
        p->p[0][0] = cs.slider;
        const auto device = runImage("MP_calcPixelEnhance", MP_CALCMODE_OPENCL_CPU, w, h, src, *p);
        const auto model = deviceModel("MP_calcPixelEnhance", w, h, src, *p, false);
        const Diff m = compare(device, model);
        EXPECT_LE(m.max, 4) << cs.what << " at " << m.at << ": device " << device[m.at] << ", model "
                            << model[m.at];
    }
    MP_UI_SetQuality(1.0f);
}

// What the runner uploads as Enhance's weight table: the radius in element 0 and the table's size.
struct TableUpload {
    std::vector<float> radius;
    std::vector<size_t> floats;
};
TableUpload g_tables;

cl_int CL_API_CALL recordTable(cl_command_queue q, cl_mem b, cl_bool blocking, size_t offset, size_t size,
                               const void* data, cl_uint n, const cl_event* wait, cl_event* e) {
    // A table holds 1 + a whole number of 1001-entry rows; the image of the test (97 x 61) and the record
    // do not.
    if (size != sizeof(Params) && size % sizeof(float) == 0 && (size / sizeof(float) - 1) % 1001 == 0) {
        g_tables.radius.push_back(static_cast<const float*>(data)[0]);
        g_tables.floats.push_back(size / sizeof(float));
    }
    return realWrite(q, b, blocking, offset, size, data, n, wait, e);
}

// Enhance on the device weighs its samples by the CPU road's spatial table, exp(-k^2 / (2 r^2)), which the
// host builds for the window's radius (also where the loop step trims it) and hands
// over with rows -r..r of 1001 columns. The device then follows the model of that table and has come
// closer to the CPU than its former exp(-k^2 / r^2) weights allowed.
TEST_F(OpenCLDetail, EnhanceWeighsItsSamplesByTheCPUTable) {
    const int w = 97, h = 61;
    const auto src = gradientNoiseImage(w, h);
    const struct {
        const char* what;
        float slider;
        int loopstep;
    } cases[] = {
        {"radius 15", 0.06f, 1},
        {"radius 30, trimmed to the loop step 4", 0.123f, 4},
        {"radius 2", 0.008f, 1},
    };
    for (const auto& cs : cases) {
        auto p = baseParams();
        detailToneCases().front().settings.front().set(p.get());
        p->p[0][0] = cs.slider;
        p->loopstep = cs.loopstep;
        const DeviceWalk walk(w, h, *p, false);
        g_tables = TableUpload();
        std::vector<uint16_t> device;
        {
            ApiSwap<decltype(MP_OpenCLApi::clEnqueueWriteBuffer)> b(&MP_OpenCLApi::clEnqueueWriteBuffer,
                                                                    recordTable, &realWrite);
            device = runImage("MP_calcPixelEnhance", MP_CALCMODE_OPENCL_CPU, w, h, src, *p);
        }
        ASSERT_EQ(g_tables.radius.size(), 1u) << cs.what;
        EXPECT_EQ(g_tables.radius[0], static_cast<float>(walk.r)) << cs.what;
        EXPECT_EQ(g_tables.floats[0], 1u + static_cast<size_t>(2 * walk.r + 1) * 1001u) << cs.what;

        const auto cpu = runImage("MP_calcPixelEnhance", MP_CALCMODE_CPU, w, h, src, *p);
        const Diff m = compare(device, deviceModel("MP_calcPixelEnhance", w, h, src, *p, false));
        EXPECT_LE(m.max, 4) << cs.what << " at " << m.at;
        const Diff now = compare(device, cpu);
        const Diff before = compare(deviceModel("MP_calcPixelEnhance", w, h, src, *p, false, Spatial::RSquared), cpu);
        // Measured: mean 6.4 / 7.7 / 68.7 against 33.2 / 51.7 / 79.2 before, max 240 / 384 / 392 against
        // 318 / 609 / 745. At radius 2 the 16-bit luminance steps of the CPU dominate what remains.
        EXPECT_LT(now.mean, before.mean) << cs.what;
        EXPECT_LT(now.max, before.max) << cs.what;
    }
}

} // namespace
