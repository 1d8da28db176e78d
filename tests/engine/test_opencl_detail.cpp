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
// Oilpaint are wider, for the measured reasons in their rows. On photographs a window's spread bounds each
// row picture-wide (loosely: a decision or a weighting of a wide window can move a value by most of it), and
// each road is followed at single pixels (the pixel models at the end of this file), which holds the
// difference at the pixels that differ most and on a grid to what the two roads' own rules give there.
#include "test_opencl_tone_support.h"

#include "engine/filters/mp_slot.h"
#include "engine/filters/tone/mp_lumplane.h"
#include "engine/mp_settings.h"
#include "support/camera_photographs.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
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

// ArtworkEnhance: both roads give the colour times 1 + M, M a weighted mean of sign(d) |d|^p over the window
// (d the luminance differences from the window's mean, p = 0.5 - s1 x 0.5 + 0.001 on the CPU, + 0.002 on the
// device): |M| <= S^p for a window spread S (the mean and every luminance lie within the window's range, which
// the largest channel spread holds). So a channel c of either road lies within c (1 - S^p) .. min(1, c (1 + S^p)):
// they part by at most min(2 c S^p, 1 - c + c S^p), plus the truncating write. Loose (the whole range at Detail 1,
// where |d|^p turns into sign(d)); artworkPixelSpan is the tight check.
PhotoBound artworkSpreadBound(const Params& p, int w, int h, const std::vector<uint16_t>& rgb) {
    const double e = 0.5 - MP_SlotUnit(p.p[1][0]) * 0.5 + 0.001;
    const WindowExtremes x = windowExtremes(w, h, rgb, detailReach(p));
    return pixelBoundOf(x.spread.size(), [&](size_t i) {
        const double A = std::pow(std::min(1.0, x.spread[i] + 2.0 / 65535.0), e);
        const double c = std::max({rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]}) / 65535.0;
        return std::min(2.0 * c * A, 1.0 - c + c * A);
    });
}

// Oilpaint: each road keeps the pixel or takes its window's mean colour, and each channel of the mean lies within
// the window's range of that channel: the roads part by at most the window's spread, plus the device's float sum
// of the mean (n x 2^-24 of the mean) and the truncating write. Loose (a hard edge's whole step);
// oilpaintPixelSpan is the tight check.
PhotoBound oilpaintSpreadBound(const Params& p, int w, int h, const std::vector<uint16_t>& rgb) {
    const WindowExtremes x = windowExtremes(w, h, rgb, detailReach(p));
    return pixelBoundOf(x.spread.size(), [&](size_t i) { return x.spread[i] + 4.0 / 65535.0; });
}

// Each road of a row modelled at one pixel (defined with the window walk further down).
void enhancePixelSpan(const Params& p, int w, int h, const std::vector<uint16_t>& rgb, int x, int y, double lo[3],
                      double hi[3]);
void colorEnhancePixelSpan(const Params& p, int w, int h, const std::vector<uint16_t>& rgb, int x, int y,
                           double lo[3], double hi[3]);
void artworkPixelSpan(const Params& p, int w, int h, const std::vector<uint16_t>& rgb, int x, int y, double lo[3],
                      double hi[3]);
void oilpaintPixelSpan(const Params& p, int w, int h, const std::vector<uint16_t>& rgb, int x, int y, double lo[3],
                       double hi[3]);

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
         // (enhanceBound, loose where a window's spread is large); the tight check is both roads followed at
         // single pixels (enhancePixelSpan).
         -1,
         -1.0,
         -1.0,
         enhanceBound,
         enhancePixelSpan},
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
         // On camera photographs: what the weights can reach in each pixel's window (colorEnhanceBound, the
         // whole range where the window is wide); the tight check is both roads followed at single pixels
         // (colorEnhancePixelSpan).
         -1,
         -1.0,
         -1.0,
         colorEnhanceBound,
         colorEnhancePixelSpan},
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
         // ArtworkAndOilpaintFollowTheRuleOfTheirRoad show each road computing its own): the Gaussian weights
         // carry the mean, the continuous differences the largest values (at Detail 1 the power 0.002 turns
         // each difference into its sign, so a neighbour within a 16-bit step of the mean adds nothing on the
         // CPU and a whole +-1 on the device: single values move by up to the pixel's own value, at radius 1
         // whole even areas of a view together). Picture-wide only the window's spread bounds that
         // (artworkSpreadBound: the whole range at Detail 1); the tight check is each road followed at single
         // pixels (artworkPixelSpan: the CPU's plane, flat weights and truncated mean exactly, the device's
         // float mean and differences to their rounding, both outcomes where a neighbour lies within the
         // device's rounding of its mean). A uniform window adds no detail on either road
         // (ArtworkEnhanceKeepsEveryUniformPicture).
         -1,
         -1.0,
         -1.0,
         artworkSpreadBound,
         artworkPixelSpan},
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
         // photograph's hard edges most of the scale, and saturated colour (the yellow flower) counts as
         // darker than itself on the CPU (channel sum against 3 x luminance) and not on the device, so whole
         // areas take the mean on one road only. Picture-wide that is bounded by the window's spread
         // (oilpaintSpreadBound); the tight check is each road's decision and mean at single pixels
         // (oilpaintPixelSpan: the CPU's counts exactly, the device's with the neighbours whose luminance
         // lies within its rounding of the pixel's counted either way, both outcomes where they decide it).
         -1,
         -1.0,
         -1.0,
         oilpaintSpreadBound,
         oilpaintPixelSpan},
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
        const Diff before =
            compare(deviceModel("MP_calcPixelEnhance", w, h, src, *p, false, Spatial::RSquared), cpu);
        // Measured: mean 6.4 / 7.7 / 68.7 against 33.2 / 51.7 / 79.2 before, max 240 / 384 / 392 against
        // 318 / 609 / 745. At radius 2 the 16-bit luminance steps of the CPU dominate what remains.
        EXPECT_LT(now.mean, before.mean) << cs.what;
        EXPECT_LT(now.max, before.max) << cs.what;
    }
}

} // namespace

// ---- The four rows modelled at single pixels --------------------------------------------------------------
//
// At one pixel each road is followed on the host over the pixel's own window (the walk both roads take, the
// device walk above): the CPU exactly as it computes (its 16-bit plane, its tables, its float and double sums
// in the window's row-major order, which its lanes keep), so its value is known to the write's rounding; the
// device in double from its float luminances, with everything it rounds widened to an interval: each
// luminance difference by its float dot products' error (3 x 2^-24 each, and 2^-24 of the difference), its
// fast functions (native_exp, native_sqrt, native_powr, fast_normalize) by 2^-16 relative (PoCL computes them
// to a few ulps; the device models of this file agree within 4 units), and each of its float sums by n x
// 2^-24 of the sum of its terms' sizes (n samples, in any order). A weighted mean whose weights and values
// are known to intervals is bounded exactly at its ends (detailMeanRange), so a difference that sits on a
// knife edge (a neighbour's luminance within the device's rounding of the pixel's, or of ArtworkEnhance's
// mean) gives that pixel both outcomes and no other pixel.
namespace oktest::ocl::tone {
namespace {

constexpr double kDetailU = 1.0 / 16777216.0;   // 2^-24, a float's unit roundoff
constexpr double kDetailNative = 1.0 / 65536.0; // the device's fast functions, relative
// The CPU's value is followed operation for operation; its write truncates v x 65535 in float, which rounds
// within 2^-8 of a unit at the top of the range.
constexpr double kDetailCpuSlack = 0.01;

// The relative error of a float sum of n terms against the sum of their sizes (any order).
double detailSumError(size_t n) {
    const double g = static_cast<double>(n + 2) * kDetailU;
    return g / (1.0 - g);
}

// The error of the device's float difference d of two of its luminances (dot products of three channels with
// weights summing to 1: 3 x 2^-24 each), and of the difference itself.
double detailLumError(double d) {
    return 6.0 * kDetailU + kDetailU * std::fabs(d);
}

// The device's luminance of a 16-bit colour: channels v / 65535 in float, the record's float weights.
double detailDeviceLum(const Params& p, const uint16_t* q) {
    return static_cast<double>(p.lumr) * static_cast<double>(static_cast<float>(q[0]) / 65535.0f) +
           static_cast<double>(p.lumg) * static_cast<double>(static_cast<float>(q[1]) / 65535.0f) +
           static_cast<double>(p.lumb) * static_cast<double>(static_cast<float>(q[2]) / 65535.0f);
}

// The CPU road's pieces: the pixel's q0, the spatial table at scale s, the reciprocal table.
int detailCpuQ0(const Params& p, const uint16_t* q) {
    const float r = q[0] * MP_INV65535, g = q[1] * MP_INV65535, b = q[2] * MP_INV65535;
    return MP_TableIndex(((g * p.lumg + r * p.lumr) + b * p.lumb) * 65535.0f);
}
float detailCpuSpatial(int kx, int ky, float scale) {
    const float v = static_cast<float>(kx * kx + ky * ky) * scale;
    return MP_Tables.negExp[v >= 65535.0f ? 65535 : (v > 0.0f ? static_cast<int>(v) : 0)];
}
float detailCpuReciprocal(int a) {
    return 1.0f / (static_cast<float>(a) * MP_INV65535 + 0.001f);
}
float detailFinite(float v) {
    return std::isfinite(v) ? v : 0.0f;
}

struct DetailPixelSample {
    int kx, ky;
    const uint16_t* q;
    int plane; // the CPU's 16-bit luminance
};

// The samples of pixel (x, y) in the walk's order, and the walk's radius; the walk is built once per setting
// and view size.
const std::vector<DetailPixelSample>&
detailPixelSamples(const Params& p, int w, int h, const std::vector<uint16_t>& rgb, int x, int y, int& r) {
    struct Key {
        int w, h, loopstep;
        float slider, scale, quality, rate, exponent;
    };
    static Key key{};
    static std::unique_ptr<DeviceWalk> walk;
    static std::vector<DetailPixelSample> samples;
    Key k{w,
          h,
          p.loopstep,
          p.p[0][0],
          p.previewscalingfactor,
          MP_UI_GetQuality(),
          MP_UI_GetSampleRate(),
          p.kernel_exponent};
    if (!walk || std::memcmp(&k, &key, sizeof k) != 0) {
        walk = std::make_unique<DeviceWalk>(w, h, p, false);
        key = k;
    }
    const int32_t wr = MP_LumWeight14(p.lumr), wg = MP_LumWeight14(p.lumg), wb = MP_LumWeight14(p.lumb);
    samples.clear();
    walk->visit(x, y, [&](int sx, int sy, int kx, int ky) {
        const uint16_t* q = &rgb[(static_cast<size_t>(sy) * w + sx) * 3];
        samples.push_back({kx, ky, q, MP_LumPlaneValue(wr, wg, wb, q[0], q[1], q[2])});
    });
    r = walk->r;
    return samples;
}

// One term of a weighted mean sum(w v) / sum(w) whose weight and value are known to intervals.
struct DetailTerm {
    double wl, wh, vl, vh;
};

// The smallest and the largest the weighted mean can be: at its top every value takes its upper end and a
// weight its upper end exactly where the value lies above the mean (else its lower end); the fixed point is
// found by raising the mean until it stays (each step can only raise it).
void detailMeanRange(const std::vector<DetailTerm>& t, double& lo, double& hi) {
    auto end = [&](bool upper) {
        double num = 0.0, den = 0.0;
        for (const DetailTerm& e : t) {
            num += e.wl * (upper ? e.vh : e.vl);
            den += e.wl;
        }
        double m = den > 0.0 ? num / den : 0.0;
        for (int i = 0; i < 64; ++i) {
            num = den = 0.0;
            for (const DetailTerm& e : t) {
                const double v = upper ? e.vh : e.vl;
                const double w = (upper ? v > m : v < m) ? e.wh : e.wl;
                num += w * v;
                den += w;
            }
            const double next = den > 0.0 ? num / den : 0.0;
            if (upper ? !(next > m) : !(next < m))
                break;
            m = next;
        }
        return m;
    };
    lo = end(false);
    hi = end(true);
}

// The device's weighted mean of terms t, n float summands each, with the error of its two float sums:
// n x 2^-24 of sum |w v| (<= V sum w, V the largest value's size) and of sum w.
void detailDeviceMean(const std::vector<DetailTerm>& t, double& lo, double& hi) {
    detailMeanRange(t, lo, hi);
    double V = 0.0;
    for (const DetailTerm& e : t)
        V = std::max({V, std::fabs(e.vl), std::fabs(e.vh)});
    const double g = detailSumError(t.size());
    const double slack = g * (V + std::max(std::fabs(lo), std::fabs(hi))) / (1.0 - g);
    lo -= slack;
    hi += slack;
}

// The interval of sign(d) f(|d|) for d in [dlo, dhi], f rising from f(0) = 0, evaluated by the device's fast
// function (kDetailNative relative).
template <class F> void detailSignedRange(double dlo, double dhi, F&& f, double& vl, double& vh) {
    auto g = [&](double d) { return d < 0.0 ? -f(-d) : f(d); };
    vl = g(dlo);
    vh = g(dhi);
    vl -= kDetailNative * std::fabs(vl);
    vh += kDetailNative * std::fabs(vh);
}

// The bilateral weight sp / (|d| + 0.001) over d in [dlo, dhi], sp known within kDetailNative (plus the
// division's rounding).
void detailWeightRange(double sp, double dlo, double dhi, double& wl, double& wh) {
    const double amax = std::max(std::fabs(dlo), std::fabs(dhi));
    const double amin = dlo <= 0.0 && dhi >= 0.0 ? 0.0 : std::min(std::fabs(dlo), std::fabs(dhi));
    wl = sp / (amax + 0.001) * (1.0 - kDetailNative - 4.0 * kDetailU);
    wh = sp / (amin + 0.001) * (1.0 + kDetailNative + 4.0 * kDetailU);
}

// The device's spatial weight exp(-(kx^2 + ky^2) / r^2) as it computes its argument (in float).
double detailDeviceSpatial(int kx, int ky, int r) {
    const float invr2 = 1.0f / static_cast<float>(r * r);
    return std::exp(static_cast<double>(-static_cast<float>(kx * kx + ky * ky) * invr2));
}

// The span of both roads at one channel: the CPU's value and the device's interval (0..1 units) in 16-bit
// units, the device's final float operations (a few roundings of values up to 2) widened by 1e-6.
void detailSpanOf(double cpu, double devLo, double devHi, double& lo, double& hi) {
    lo = std::min(cpu * 65535.0 - kDetailCpuSlack, (devLo - 1e-6) * 65535.0);
    hi = std::max(cpu * 65535.0 + kDetailCpuSlack, (devHi + 1e-6) * 65535.0);
}

// Every channel the whole range (a value no model here follows).
void detailWholeRange(double lo[3], double hi[3]) {
    for (int k = 0; k < 3; ++k) {
        lo[k] = 1.0;
        hi[k] = 0.0;
    }
}

// The height of a flat mask curve (six points at one height), else NaN.
float detailCurveHeight(const Params& p, int slot) {
    const float* q = p.p[slot];
    for (int i = 1; i < 6; ++i)
        if (q[2 * i + 1] != q[1])
            return std::numeric_limits<float>::quiet_NaN();
    return q[1];
}

// Enhance. CPU: E = u c + m g c, g = ((5 det / (n + 0.001) + 1) s2 + (1.3 det + 1) (1 - s2)) s1 + 1 - s1, det
// the mean of sign(d) sqrt(|d|) over its plane differences d (whole steps from the truncated q0), weighted by
// its spatial table / (|d| + 0.001). Device: the same spatial table, float luminance differences, and the
// push 5 det s1 s2 along the colour's direction, which is the CPU's 5 det / (n + 0.001) c without the guard;
// its value is linear in det, so the ends of det's interval give its ends. The mask curve m is flat at every
// setting of the photograph check (another curve: the whole range).
void enhancePixelSpan(const Params& p, int w, int h, const std::vector<uint16_t>& rgb, int x, int y,
                      double lo[3], double hi[3]) {
    const float m = detailCurveHeight(p, 3);
    if (std::isnan(m))
        return detailWholeRange(lo, hi);
    int r = 1;
    const std::vector<DetailPixelSample>& S = detailPixelSamples(p, w, h, rgb, x, y, r);
    const uint16_t* q = &rgb[(static_cast<size_t>(y) * w + x) * 3];
    const float s1 = detailFinite(p.p[1][0]), s2 = detailFinite(p.p[2][0]);
    const float scale = 65535.0f / static_cast<float>(r * 2 * r);
    // The CPU.
    const float c[3] = {q[0] * MP_INV65535, q[1] * MP_INV65535, q[2] * MP_INV65535};
    const int q0 = detailCpuQ0(p, q);
    float wsum = 0.0f, det = 0.0f;
    for (const DetailPixelSample& s : S) {
        const int d = q0 - s.plane, a = d < 0 ? -d : d;
        const float wv = detailCpuSpatial(s.kx, s.ky, scale) * detailCpuReciprocal(a);
        wsum += wv;
        const float bw = wv * std::sqrt(static_cast<float>(a) * MP_INV65535);
        det += d < 0 ? -bw : bw;
    }
    const float dt = wsum > 0.0f ? det * (1.0f / wsum) : 0.0f;
    const float n = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    const float g =
        ((5.0f * dt / (n + 0.001f) + 1.0f) * s2 + (dt * 1.3f + 1.0f) * (1.0f - s2)) * s1 + (1.0f - s1);
    // The device.
    static std::vector<DetailTerm> terms;
    terms.clear();
    const double l0 = detailDeviceLum(p, q);
    for (const DetailPixelSample& s : S) {
        const double d = l0 - detailDeviceLum(p, s.q), e = detailLumError(d);
        DetailTerm t{};
        detailSignedRange(
            d - e, d + e, [](double a) { return std::sqrt(a); }, t.vl, t.vh);
        detailWeightRange(detailCpuSpatial(s.kx, s.ky, scale), d - e, d + e, t.wl, t.wh);
        terms.push_back(t);
    }
    double dlo = 0.0, dhi = 0.0;
    if (!terms.empty())
        detailDeviceMean(terms, dlo, dhi);
    const double cd[3] = {q[0] / 65535.0, q[1] / 65535.0, q[2] / 65535.0};
    const double nd = std::sqrt(cd[0] * cd[0] + cd[1] * cd[1] + cd[2] * cd[2]);
    for (int k = 0; k < 3; ++k) {
        const double dir = nd > 0.0 ? cd[k] / nd : 0.0;
        const double slope = static_cast<double>(s1) * (5.0 * s2 * dir + 1.3 * (1.0 - s2) * cd[k]) * m;
        const double fast =
            std::fabs(5.0 * s1 * s2 * m) * dir * kDetailNative * std::max(std::fabs(dlo), std::fabs(dhi));
        const double a = cd[k] + slope * dlo, b = cd[k] + slope * dhi;
        const float cpu = (1.0f - m) * c[k] + m * (g * c[k]);
        detailSpanOf(cpu, std::min(a, b) - fast, std::max(a, b) + fast, lo[k], hi[k]);
    }
}

// ColorEnhance. Both roads: c g, g = v ((5 det / (n + 0.001) + 1) s2 + (det + 1) (1 - s2)) + 1 - v, det the
// mean of sign(d) |d|^p (p = 1 - s1 x 0.5), v = (1 - sd / 3)^24 the closeness of the window's weighted mean
// colour to the key colour. CPU: its plane, its spatial table exp(-k^2 / (2 r^2)), a weight sum that starts
// at 1e-4, v from its table at the truncated index. Device: float luminances, exp(-k^2 / r^2), the mean
// colour
// + 0.001 normalised fast, v computed; g is linear in det and in v, so the corners of their intervals give
// its ends.
void colorEnhancePixelSpan(const Params& p, int w, int h, const std::vector<uint16_t>& rgb, int x, int y,
                           double lo[3], double hi[3]) {
    const float s1 = detailFinite(p.p[1][0]), s2 = detailFinite(p.p[2][0]);
    const float e = 1.0f - s1 * 0.5f;
    if (!(e > 0.0f)) // |d|^p at d = 0 is 1 then, a knife edge at every equal neighbour: not followed here
        return detailWholeRange(lo, hi);
    int r = 1;
    const std::vector<DetailPixelSample>& S = detailPixelSamples(p, w, h, rgb, x, y, r);
    const uint16_t* q = &rgb[(static_cast<size_t>(y) * w + x) * 3];
    const float tr = detailFinite(p.p[3][2]), tg = detailFinite(p.p[3][3]), tb = detailFinite(p.p[3][4]);
    // The CPU.
    float nt[3] = {tr + 0.001f, tg + 0.001f, tb + 0.001f};
    MP_Normalize3(nt);
    const float scale = 65535.0f / static_cast<float>(r * 2 * r);
    const float c[3] = {q[0] * MP_INV65535, q[1] * MP_INV65535, q[2] * MP_INV65535};
    const int q0 = detailCpuQ0(p, q);
    float wsum = 0.0001f, det = 0.0f, sr = 0.0f, sg = 0.0f, sb = 0.0f;
    for (const DetailPixelSample& s : S) {
        const int d = q0 - s.plane, a = d < 0 ? -d : d;
        const float wv = detailCpuSpatial(s.kx, s.ky, scale) * detailCpuReciprocal(a);
        wsum += wv;
        if (d != 0) {
            const float aw = wv * std::pow(static_cast<float>(a) * MP_INV65535, e);
            det += d < 0 ? -aw : aw;
        }
        sr += s.q[0] * wv;
        sg += s.q[1] * wv;
        sb += s.q[2] * wv;
    }
    float cpuGain;
    {
        const float inv = 1.0f / wsum;
        const float dt = det * inv;
        const float k = inv * MP_INV65535;
        const float mr = sr * k, mg = sg * k, mb = sb * k;
        const float ml = std::sqrt(mr * mr + mg * mg + mb * mb) + 0.001f;
        const float sd = std::fabs(nt[0] - mr / ml) + std::fabs(nt[1] - mg / ml) + std::fabs(nt[2] - mb / ml);
        const float v = std::pow(
            static_cast<float>(MP_TableIndex((1.0f - sd * 0.333333f) * 65535.0f)) * MP_INV65535, 24.0f);
        const float n = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
        cpuGain = v * ((5.0f * dt / (n + 0.001f) + 1.0f) * s2 + (dt + 1.0f) * (1.0f - s2)) + (1.0f - v);
    }
    // The device: one set of weights for the detail and the three channel means.
    static std::vector<DetailTerm> terms, chan[3];
    terms.clear();
    for (auto& t : chan)
        t.clear();
    const double l0 = detailDeviceLum(p, q);
    for (const DetailPixelSample& s : S) {
        const double d = l0 - detailDeviceLum(p, s.q), err = detailLumError(d);
        DetailTerm t{};
        detailSignedRange(
            d - err, d + err, [&](double a) { return a > 0.0 ? std::pow(a, static_cast<double>(e)) : 0.0; },
            t.vl, t.vh);
        detailWeightRange(detailDeviceSpatial(s.kx, s.ky, r), d - err, d + err, t.wl, t.wh);
        terms.push_back(t);
        for (int k = 0; k < 3; ++k) {
            const double v = static_cast<float>(s.q[k]) / 65535.0f;
            chan[k].push_back({t.wl, t.wh, v * (1.0 - 2.0 * kDetailU), v * (1.0 + 2.0 * kDetailU)});
        }
    }
    const double cd[3] = {q[0] / 65535.0, q[1] / 65535.0, q[2] / 65535.0};
    double glo = 1.0, ghi = 1.0;
    if (!terms.empty()) {
        double dlo, dhi, mlo[3], mhi[3];
        detailDeviceMean(terms, dlo, dhi);
        for (int k = 0; k < 3; ++k) {
            detailDeviceMean(chan[k], mlo[k], mhi[k]);
            mlo[k] = std::max(0.0, mlo[k]) + 0.001;
            mhi[k] = mhi[k] + 0.001;
        }
        // The normalised mean's box: each component over the box's far corner's length and near one's.
        const double lenLo = std::sqrt(mlo[0] * mlo[0] + mlo[1] * mlo[1] + mlo[2] * mlo[2]);
        const double lenHi = std::sqrt(mhi[0] * mhi[0] + mhi[1] * mhi[1] + mhi[2] * mhi[2]);
        const double t3[3] = {static_cast<float>(tr + 0.001f), static_cast<float>(tg + 0.001f),
                              static_cast<float>(tb + 0.001f)};
        const double tl = std::sqrt(t3[0] * t3[0] + t3[1] * t3[1] + t3[2] * t3[2]);
        double sdlo = 0.0, sdhi = 0.0;
        for (int k = 0; k < 3; ++k) {
            const double nml = mlo[k] / lenHi * (1.0 - kDetailNative),
                         nmh = mhi[k] / lenLo * (1.0 + kDetailNative);
            const double nt0 = t3[k] / tl;
            const double ntl = nt0 - kDetailNative * std::fabs(nt0),
                         nth = nt0 + kDetailNative * std::fabs(nt0);
            sdlo += std::max({0.0, nml - nth, ntl - nmh});
            sdhi += std::max(nmh - ntl, nth - nml);
        }
        auto closeness = [](double sd) { return std::pow(std::max(1.0 - sd / 3.0, 0.0), 24.0); };
        const double vlo = closeness(sdhi) * (1.0 - kDetailNative) - 1e-6,
                     vhi = closeness(sdlo) * (1.0 + kDetailNative) + 1e-6;
        const double n = std::sqrt(cd[0] * cd[0] + cd[1] * cd[1] + cd[2] * cd[2]);
        glo = 1e300;
        ghi = -1e300;
        for (double dt : {dlo, dhi})
            for (double v : {vlo, vhi}) {
                const double g =
                    v * ((5.0 * dt / (n + 0.001) + 1.0) * s2 + (dt + 1.0) * (1.0 - s2)) + (1.0 - v);
                glo = std::min(glo, g);
                ghi = std::max(ghi, g);
            }
    }
    for (int k = 0; k < 3; ++k)
        detailSpanOf(cpuGain * c[k], cd[k] * glo, cd[k] * ghi, lo[k], hi[k]);
}

// ArtworkEnhance. Both roads: c (1 + det), det the mean of sign(d) |d|^p over the differences d of the
// window's luminances from their bilateral mean qm around the pixel's own. CPU: its plane, flat spatial
// weights (its table at scale 1 / r^2), qm in double truncated to a whole step, p = 0.5 - s1 x 0.5 + 0.001.
// Device: float luminances, exp(-k^2 / r^2), qm summed as offsets from the pixel's luminance, continuous, p
// with + 0.002. The device's qm is known to an interval; every difference from it follows that interval, so a
// neighbour within the device's rounding of its mean may count on either side (at Detail 1, where |d|^p is
// sign(d), the whole distance between the outcomes, at that pixel only).
void artworkPixelSpan(const Params& p, int w, int h, const std::vector<uint16_t>& rgb, int x, int y,
                      double lo[3], double hi[3]) {
    int r = 1;
    const std::vector<DetailPixelSample>& S = detailPixelSamples(p, w, h, rgb, x, y, r);
    const uint16_t* q = &rgb[(static_cast<size_t>(y) * w + x) * 3];
    const float s1 = MP_SlotUnit(p.p[1][0]);
    const float cpuPower = 0.5f - s1 * 0.5f + 0.001f, devicePower = 0.5f - s1 * 0.5f + 0.002f;
    const float c[3] = {q[0] * MP_INV65535, q[1] * MP_INV65535, q[2] * MP_INV65535};
    // The CPU.
    float cpuGain = 1.0f;
    {
        const float scale = 1.0f / static_cast<float>(r * r);
        const int q0 = detailCpuQ0(p, q);
        double wsum = 0.0, lsum = 0.0;
        for (const DetailPixelSample& s : S) {
            const int d = q0 - s.plane;
            const double wv = detailCpuSpatial(s.kx, s.ky, scale) * detailCpuReciprocal(d < 0 ? -d : d);
            wsum += wv;
            lsum += static_cast<double>(s.plane) * wv;
        }
        if (wsum > 0.0) {
            const double mean = lsum / wsum + 1e-6;
            const int qm = mean >= 65535.0 ? 65535 : (mean > 0.0 ? static_cast<int>(mean) : 0);
            float wsum2 = 0.0f, det = 0.0f;
            for (const DetailPixelSample& s : S) {
                const int d = qm - s.plane, a = d < 0 ? -d : d;
                const float wv = detailCpuSpatial(s.kx, s.ky, scale) * detailCpuReciprocal(a);
                wsum2 += wv;
                if (d != 0) {
                    const float aw = wv * std::pow(static_cast<float>(a) * MP_INV65535, cpuPower);
                    det += d < 0 ? -aw : aw;
                }
            }
            cpuGain = (wsum2 > 0.0f ? det / wsum2 : 0.0f) + 1.0f;
        }
    }
    // The device: the mean's offset from the pixel's luminance, then the detail around it.
    static std::vector<DetailTerm> terms;
    static std::vector<double> lums, spatial;
    terms.clear();
    lums.clear();
    spatial.clear();
    const double l0 = detailDeviceLum(p, q);
    for (const DetailPixelSample& s : S) {
        const double l = detailDeviceLum(p, s.q), d = l - l0, err = detailLumError(d);
        const double sp = detailDeviceSpatial(s.kx, s.ky, r);
        DetailTerm t{0.0, 0.0, d - err, d + err};
        detailWeightRange(sp, d - err, d + err, t.wl, t.wh);
        terms.push_back(t);
        lums.push_back(l);
        spatial.push_back(sp);
    }
    double glo = 1.0, ghi = 1.0;
    if (!terms.empty()) {
        double olo, ohi;
        detailDeviceMean(terms, olo, ohi);
        const double qlo = l0 + olo - 2.0 * kDetailU, qhi = l0 + ohi + 2.0 * kDetailU;
        terms.clear();
        const double e = devicePower;
        for (size_t i = 0; i < lums.size(); ++i) {
            const double dlo = qlo - lums[i], dhi = qhi - lums[i];
            const double err = 3.0 * kDetailU + kDetailU * std::max(std::fabs(dlo), std::fabs(dhi));
            DetailTerm t{};
            detailSignedRange(
                dlo - err, dhi + err, [&](double a) { return a > 0.0 ? std::pow(a, e) : 0.0; }, t.vl, t.vh);
            detailWeightRange(spatial[i], dlo - err, dhi + err, t.wl, t.wh);
            terms.push_back(t);
        }
        detailDeviceMean(terms, glo, ghi);
        glo += 1.0;
        ghi += 1.0;
    }
    for (int k = 0; k < 3; ++k) {
        const double cd = q[k] / 65535.0;
        detailSpanOf(cpuGain * c[k], cd * glo, cd * ghi, lo[k], hi[k]);
    }
}

// Oilpaint. CPU: counts the neighbours whose channel sum lies below 3 q0 and takes the window's mean unless
// that count lies strictly between trunc(n / 4) and trunc(3n / 4) (whole numbers: exactly known). Device:
// counts the neighbours whose float luminance lies below and above the pixel's and takes the mean where
// either count reaches 3n / 4; a neighbour of another colour whose luminance lies within the device's
// rounding of the pixel's may count either way (an equal colour gives the equal float), so where the decision
// turns on such neighbours the span holds both outcomes. The device's mean is a float sum of n values v /
// 65535.
void oilpaintPixelSpan(const Params& p, int w, int h, const std::vector<uint16_t>& rgb, int x, int y,
                       double lo[3], double hi[3]) {
    int r = 1;
    const std::vector<DetailPixelSample>& S = detailPixelSamples(p, w, h, rgb, x, y, r);
    const uint16_t* q = &rgb[(static_cast<size_t>(y) * w + x) * 3];
    const int n = static_cast<int>(S.size());
    const int qc = 3 * detailCpuQ0(p, q);
    const double l0 = detailDeviceLum(p, q);
    int j = 0, below = 0, above = 0, either = 0;
    int64_t sum[3] = {0, 0, 0};
    double fsum[3] = {0.0, 0.0, 0.0};
    for (const DetailPixelSample& s : S) {
        for (int k = 0; k < 3; ++k) {
            sum[k] += s.q[k];
            fsum[k] += static_cast<float>(s.q[k]) / 65535.0f;
        }
        j += s.q[0] + s.q[1] + s.q[2] < qc ? 1 : 0;
        if (s.q[0] == q[0] && s.q[1] == q[1] && s.q[2] == q[2])
            continue;
        const double d = detailDeviceLum(p, s.q) - l0;
        if (std::fabs(d) <= detailLumError(d))
            ++either;
        else if (d < 0.0)
            ++below;
        else
            ++above;
    }
    const bool cpuMean = n > 0 && !(n / 4 < j && j < 3 * n / 4);
    const float quarter3 = 0.75f * static_cast<float>(n);
    const bool canMean = n > 0 && (static_cast<float>(below + either) >= quarter3 ||
                                   static_cast<float>(above + either) >= quarter3);
    const bool canKeep =
        n == 0 || (static_cast<float>(below) < quarter3 && static_cast<float>(above) < quarter3);
    const double g = detailSumError(static_cast<size_t>(n)) + 2.0 * kDetailU;
    for (int k = 0; k < 3; ++k) {
        const float own = q[k] * MP_INV65535;
        const float cpu = cpuMean ? static_cast<float>(sum[k]) * (MP_INV65535 / static_cast<float>(n)) : own;
        double dlo = 2.0, dhi = -1.0;
        if (canKeep) {
            dlo = std::min(dlo, q[k] / 65535.0);
            dhi = std::max(dhi, q[k] / 65535.0);
        }
        if (canMean) {
            const double m = fsum[k] / n;
            dlo = std::min(dlo, m * (1.0 - g));
            dhi = std::max(dhi, m * (1.0 + g));
        }
        detailSpanOf(cpu, dlo, dhi, lo[k], hi[k]);
    }
}

} // namespace
} // namespace oktest::ocl::tone
