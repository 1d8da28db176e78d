// The device twins of the noise-frame kernels of the main road: local contrast, local contour, colour
// contrast and image bloom over their disc; sharpening, the pipeline's sharpen/smooth pair and the average
// and median denoisers over 3 x 3; the four non-local-means kernels. Their rows of the tolerance table (run by
// the common checks of test_opencl_tone.cpp), and the checks of their own: windows without a sample, the
// pipeline pair through a mask, banded runs against whole ones, and panorama mode.
//
// Where the roads differ by design (each row says which): the disc kernels weigh exp(-k^2 / (2 r^2)) as the
// CPU's table does (the bloom exp(-k^2 / r^2) against the CPU's flat disc) but use float luminance with
// direct powers where the CPU reads 16-bit tables against a truncated luminance plane; the 3 x 3 kernels take float luminance where the CPU
// takes 14-bit integer weights, the average denoiser its power s + 0.001 of the differences to the samples
// inside the image where the CPU averages nine edge-repeated samples with s + 0.005, the pipeline pair
// repeats edge columns in panorama mode too; every curve comes from the runner's spline coefficients, not a
// 65536-entry table. The non-local-means twins read the CPU's own distance weights from the host's table and
// differ by rounding alone.
//
// Bounds measured on the fixture (plain path, larger of the two settings) and on the photograph (defaults):
// LocalContrast 208 / 19.7 and 320 / 20.0, LocalContour 466 / 23.6 and 1241 / 40.4, ColorContrast 512 / 25.0
// and 717 / 27.9, ImageBloom 392 / 65.6 and 1450 / 211.6, Sharpen 2 / 0.16 and 2 / 0.12, SubSharpen 2 / 0.24
// and 1 / 0.05, SubDeNoiseAverage 285 / 0.57 and 407 / 0.07 (the CPU leaves the edge columns out and divides
// the mix by six there, the twin repeats them and divides by nine), DeNoiseAverage 319 / 17.6 and
// 1682 / 19.2, DeNoiseMedian and the four non-local-means kernels 1 / 0.01.
#include "test_opencl_tone_support.h"
#include "test_opencl_whole_views.h"

#include "engine/filters/mp_slot.h"
#include "engine/filters/noise/mp_noise.h"
#include "engine/filters/noise/mp_noise_frame.h"
#include "engine/filters/tone/mp_lumplane.h"
#include "engine/image/mp_statistics.h"
#include "engine/mp_catalogue.h"
#include "engine/mp_settings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace oktest::ocl::tone {

namespace {

// SubDeNoiseAverage: both roads give c + sc i (1 - w) (mean - c), the mean over the window and
// w = |L0 - mix| / k with mix = ((1 - sc) L0 + sc Lm) / k. Inside, k = 9 on both; the luminances (float against
// 14-bit integer weights, a few 16-bit steps) move w by far below a step, so the values part by the rounding: two
// units. On the border the CPU takes the k = 6 (a corner: 4) samples inside, the twin nine with the edge
// repeated: the means part by at most a sixth of the window's steps across and along the border (the edge row
// or column counts twice on the twin), w (at most 1 / k) by at most 1 / 6 times |mean - c|, itself at most the
// window's steps: sc i (sX + sY) / 3, sX and sY the largest horizontal and vertical steps of the 3 x 3 window.
PhotoBound subAverageBound(const Params& p, int w, int h, const std::vector<uint16_t>& rgb) {
    const double in = std::clamp(p.p[0][0], 0.0f, 1.0f), sc = std::clamp(p.p[1][0], 0.0f, 1.0f);
    auto at = [&](int x, int y, int k) {
        return static_cast<int>(rgb[(static_cast<size_t>(std::clamp(y, 0, h - 1)) * w + std::clamp(x, 0, w - 1)) * 3 + k]);
    };
    double largest = 2.0, sum = 0.0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (x > 0 && x < w - 1 && y > 0 && y < h - 1) {
                sum += 2.0;
                continue;
            }
            int sX = 0, sY = 0;
            for (int yy = y - 1; yy <= y + 1; ++yy)
                for (int xx = x - 1; xx <= x + 1; ++xx)
                    for (int k = 0; k < 3; ++k) {
                        sX = std::max(sX, std::abs(at(xx + 1, yy, k) - at(xx, yy, k)));
                        sY = std::max(sY, std::abs(at(xx, yy + 1, k) - at(xx, yy, k)));
                    }
            const double b = sc * in * (sX + sY) / 3.0 + 2.0;
            largest = std::max(largest, b);
            sum += b;
        }
    return {static_cast<int>(std::ceil(largest)), sum / (static_cast<double>(w) * h) + 0.5};
}

// DeNoiseAverage: both roads give v c + (1 - v) M, M the mean of the 3 x 3 window and v the mean of |d|^e over
// it (d the luminance difference to the pixel, at most the window's spread S). The twin raises to s + 0.001 and
// the CPU to s + 0.005 at its plane's luminances (truncated 14-bit weights: up to four 16-bit steps, delta, from
// the float one); a term moves by at most max over x <= S of x^e - x^(e + 0.004) and by delta^e (a power below 1
// moves by at most the power of the move; nearly 1 at the smallest e), v by as much, held to 1; times |c - M| <= S.
// On the border the CPU repeats the edge (nine samples) and the twin takes the samples inside: the means part by
// at most a third of S (a corner; a sixth along an edge).
PhotoBound averageBound(const Params& p, int w, int h, const std::vector<uint16_t>& rgb) {
    const double e = std::max(0.0f, p.p[0][0]) + 0.001, delta = 4.0 / 65535.0;
    const std::vector<float> spread = windowSpreads(w, h, rgb, 1);
    double largest = 0.0, sum = 0.0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double S = spread[static_cast<size_t>(y) * w + x];
            double term = 0.0; // max over x <= S of x^e - x^(e + 0.004), by steps of a 16-bit unit's factor
            for (double t = 1.0 / 65535.0; t <= S; t *= 1.05)
                term = std::max(term, std::pow(t, e) - std::pow(t, e + 0.004));
            const double dv = std::min(1.0, term + std::pow(delta, e));
            const bool border = x == 0 || y == 0 || x == w - 1 || y == h - 1;
            const double b = std::min(1.0, dv * S + (border ? S / 3.0 : 0.0)) * 65535.0 + 1.0;
            largest = std::max(largest, b);
            sum += b;
        }
    return {static_cast<int>(std::ceil(largest)), sum / (static_cast<double>(w) * h) + 0.5};
}

// The mask curve of a slot as the CPU's table holds it, against the device, which evaluates it from the
// runner's spline coefficients at its float luminance: a curve of six equal heights is that height on both roads
// exactly; another one parts by at most the table's largest step between neighbours times the distance of the
// two luminances in table steps, plus 1e-5 (coefficients against table; the program's spline check).
struct NoiseFrameCurve {
    bool flat = true;
    float height = 1.0f;       // a flat curve's value
    std::vector<float> table;  // otherwise the table
    double step = 0.0;         // its largest step
    float at(int index) const { return flat ? height : table[static_cast<size_t>(std::clamp(index, 0, 65535))]; }
    // How far the roads' curve values part where the CPU's index lies `apart` table steps from the device's
    // luminance.
    double apart(double steps) const { return flat ? 0.0 : step * (steps + 1.0) + 1e-5; }
};
NoiseFrameCurve noiseFrameCurve(const Params& p, int slot) {
    const float* q = p.p[slot];
    NoiseFrameCurve c;
    c.flat = q[1] == q[3] && q[1] == q[5] && q[1] == q[7] && q[1] == q[9] && q[1] == q[11] && q[1] >= 0.0f &&
             q[1] <= 1.0f;
    c.height = q[1];
    if (c.flat)
        return c;
    c.table.resize(65536);
    MP_cubicSplineTable(0, 65536, c.table.data(), q[0], q[2], q[4], q[6], q[8], q[10], q[1], q[3], q[5], q[7], q[9],
                        q[11]);
    for (size_t i = 1; i < c.table.size(); ++i)
        c.step = std::max(c.step, static_cast<double>(std::fabs(c.table[i] - c.table[i - 1])));
    return c;
}

// A picture's two luminances: the CPU's 16-bit plane (14-bit integer weights, the sum shifted right by 14) and
// the device's float luminance (the weights times the channels read as fractions), in 16-bit units.
struct NoiseFrameLuminances {
    std::vector<int> plane;
    std::vector<double> exact;
};
NoiseFrameLuminances noiseFrameLuminances(const Params& p, int w, int h, const std::vector<uint16_t>& rgb) {
    NoiseFrameLuminances l;
    const size_t n = static_cast<size_t>(w) * h;
    l.plane.resize(n);
    l.exact.resize(n);
    const int32_t wr = MP_LumWeight14(p.lumr), wg = MP_LumWeight14(p.lumg), wb = MP_LumWeight14(p.lumb);
    for (size_t i = 0; i < n; ++i) {
        const uint16_t r = rgb[3 * i], g = rgb[3 * i + 1], b = rgb[3 * i + 2];
        l.plane[i] = MP_LumPlaneValue(wr, wg, wb, r, g, b);
        l.exact[i] = static_cast<double>(p.lumr) * r + static_cast<double>(p.lumg) * g + static_cast<double>(p.lumb) * b;
    }
    return l;
}

// The range (lowest, highest) of the 3 x 3 window around (x, y), the edge rows repeated and the edge columns
// too, or the columns wrapped round the row with `wrap` (panorama mode).
template <class T>
std::pair<T, T> noiseFrameRange(const std::vector<T>& v, int w, int h, int x, int y, bool wrap) {
    T lo = v[static_cast<size_t>(y) * w + x], hi = lo;
    for (int yy = std::max(y - 1, 0); yy <= std::min(y + 1, h - 1); ++yy)
        for (int kx = -1; kx <= 1; ++kx) {
            const int xx = wrap ? (x + kx + w) % w : std::clamp(x + kx, 0, w - 1);
            lo = std::min(lo, v[static_cast<size_t>(yy) * w + xx]);
            hi = std::max(hi, v[static_cast<size_t>(yy) * w + xx]);
        }
    return {lo, hi};
}

// The float arithmetic of a gain of a few operations on either road, relative to the value it multiplies.
constexpr double kNoiseFrameGainSlack = 4e-6;

// Sharpen: both roads give c (tb g + 1 - tb), g = (f q + 1 - q) s + 1 - s from the luminance D of the pixel and
// the range (lo, hi) of its 3 x 3 window (g = 1 for a flat window), q = min(20 (hi - lo), 1),
// f = (D - lo / 2) / ((hi / 2 - lo / 2 + 1 / 2) (D + 0.001)), tb the mask curve at D. The CPU takes D, lo and hi
// from its 16-bit plane (14-bit weights, truncated: some units below the float luminance) and halves lo and hi by
// shifts; the device takes the float luminance. Both gains are computed here from the picture as each road's rule
// gives them (the CPU's exactly, the device's in double precision): a value parts by c (tb |gc - gd| +
// |tbc - tbd| |gd - 1|), plus the gains' float arithmetic and the truncating write (one unit; half a unit on the
// mean).
PhotoBound sharpenGainBound(const Params& p, int w, int h, const std::vector<uint16_t>& rgb) {
    const double s = MP_SlotValue(p.p[0][0]);
    const NoiseFrameCurve curve = noiseFrameCurve(p, 1);
    const NoiseFrameLuminances lum = noiseFrameLuminances(p, w, h, rgb);
    const bool wrap = MP_UI_GetPanoramaMode() != 0 && w > 1; // both roads wrap the columns then
    double largest = 0.0, sum = 0.0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = static_cast<size_t>(y) * w + x;
            const auto [lo, hi] = noiseFrameRange(lum.plane, w, h, x, y, wrap);
            const int D = lum.plane[i];
            double gc = 1.0;
            if (hi > lo) {
                const double q = std::min((hi - lo) * 0.00030518044, 1.0);
                const double f = (D - (lo >> 1)) / (((hi >> 1) - (lo >> 1) + 32768.0) * (D / 65535.0 + 0.001));
                gc = (f * q + 1.0 - q) * s + 1.0 - s;
            }
            const auto [elo, ehi] = noiseFrameRange(lum.exact, w, h, x, y, wrap);
            const double l = lum.exact[i] / 65535.0, a = elo / 65535.0, b = ehi / 65535.0;
            double gd = 1.0;
            if (b > a) {
                const double q = std::min((b - a) * 20.0, 1.0);
                const double f = (l - a * 0.5) / ((b * 0.5 - a * 0.5 + 0.5) * (l + 0.001));
                gd = (f * q + 1.0 - q) * s + 1.0 - s;
            }
            const double tb = curve.at(D), dtb = curve.apart(std::fabs(D - lum.exact[i]));
            const double per = tb * std::fabs(gc - gd) + dtb * std::fabs(gd - 1.0) +
                               std::max({std::fabs(gc), std::fabs(gd), 1.0}) * kNoiseFrameGainSlack;
            for (int k = 0; k < 3; ++k) {
                const double e = std::min(65535.0, rgb[3 * i + k] * per);
                largest = std::max(largest, e);
                sum += e;
            }
        }
    return {static_cast<int>(std::ceil(largest)) + 1, sum / (3.0 * w * h) + 0.5};
}

// SubSharpen: both roads multiply the channels (16-bit units, held to 65535) by g = (1 - i) + i (U - low) /
// ((high - low) (U + 0.001)), low = ((1 - sc) U + sc lo) / 2, high = ((1 - sc) U + sc hi) / 2 + 1 / 2, with the
// luminance U and the range (lo, hi) of the 3 x 3 window. The CPU takes them from its 16-bit plane and sc as a
// 14-bit fraction (truncated), the device the float luminance and sc as it is: both gains computed here as each
// road's rule gives them, a value parts by v |gc - gd|, plus the gains' float arithmetic and the truncating
// write (one unit; half a unit on the mean). In panorama mode the CPU wraps the columns and the twin repeats the
// edge ones: the first and last columns are left out of that comparison, and the model repeats them.
PhotoBound subSharpenGainBound(const Params& p, int w, int h, const std::vector<uint16_t>& rgb) {
    const double in = MP_SlotValue(p.p[0][0]), sc = MP_SlotValue(p.p[1][0]);
    const double P = static_cast<double>(MP_Fixed14(static_cast<float>(sc)));
    const NoiseFrameLuminances lum = noiseFrameLuminances(p, w, h, rgb);
    double largest = 0.0, sum = 0.0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = static_cast<size_t>(y) * w + x;
            const auto [lo, hi] = noiseFrameRange(lum.plane, w, h, x, y, false);
            const double U = lum.plane[i], W = (16384.0 - P) * U;
            const double lowc = (W + P * lo) * 4.656684e-10, highc = (W + P * hi) * 4.656684e-10 + 0.5;
            const double uc = U / 65535.0;
            const double gc = (1.0 - in) + in * (uc - lowc) / ((highc - lowc) * (uc + 0.001));
            const auto [elo, ehi] = noiseFrameRange(lum.exact, w, h, x, y, false);
            const double u = lum.exact[i] / 65535.0, a = elo / 65535.0, b = ehi / 65535.0;
            const double lowd = ((1.0 - sc) * u + sc * a) * 0.5, highd = ((1.0 - sc) * u + sc * b) * 0.5 + 0.5;
            const double gd = (1.0 - in) + in * (u - lowd) / ((highd - lowd) * (u + 0.001));
            const double per = std::fabs(gc - gd) + std::max({std::fabs(gc), std::fabs(gd), 1.0}) * kNoiseFrameGainSlack;
            for (int k = 0; k < 3; ++k) {
                const double e = std::min(65535.0, rgb[3 * i + k] * per);
                largest = std::max(largest, e);
                sum += e;
            }
        }
    return {static_cast<int>(std::ceil(largest)) + 1, sum / (3.0 * w * h) + 0.5};
}

// DeNoiseMedian: both roads sort the same nine (at an edge six or four) values and give s m + (1 - s) c, mixed by
// the mask curve at the pixel's luminance: the CPU's table at its truncated index, the device's spline at the
// float luminance, within a table step (and the float sum of the luminance). A value parts by s |m - c| times the
// curves' parting (|m - c| at most the 3 x 3 window's spread; in panorama mode, whose windows wrap round the rows,
// the whole range), plus the truncating write (one unit; half a unit on the mean).
PhotoBound medianCurveBound(const Params& p, int w, int h, const std::vector<uint16_t>& rgb) {
    const double s = std::fabs(MP_SlotValue(p.p[0][0]));
    const NoiseFrameCurve curve = noiseFrameCurve(p, 1);
    const bool wrap = MP_UI_GetPanoramaMode() != 0;
    return windowBound(w, h, rgb, 1,
                       [&](double spread) { return s * (wrap ? 1.0 : spread) * curve.apart(1.0); });
}

// The non-local-means kernels: once both roads count the same candidates with the same weights, in the same
// order and precision (the device follows the processor's order, with no contraction), the mean M of each value
// is the same; they part in the mask curve alone, the CPU's table at the truncated index of its float luminance
// against the spline at the device's (one table step apart), times the effect's distance from the value: |M - c|
// for the mean and the sharpener (2 c - M), 1.2 |M - c| for the luminance sharpener; M lies within the spread of
// the search window (radius L of the quality slider). Plus the truncating write (one unit; half a unit on the
// mean).
PhotoBound nonLocalCurveBound(const Params& p, int w, int h, const std::vector<uint16_t>& rgb, double effect) {
    static constexpr int kSearch[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const float q = MP_SlotValue(p.p[1][0]) * 9.0f + 0.1f;
    const int L = kSearch[q >= 9.0f ? 9 : (q > 0.0f ? static_cast<int>(q) : 0)];
    const NoiseFrameCurve curve = noiseFrameCurve(p, 2);
    return windowBound(w, h, rgb, L, [&](double spread) { return effect * spread * curve.apart(1.0); });
}
PhotoBound nonLocalMeanBound(const Params& p, int w, int h, const std::vector<uint16_t>& rgb) {
    return nonLocalCurveBound(p, w, h, rgb, 1.0);
}
PhotoBound nonLocalLumSharpenBound(const Params& p, int w, int h, const std::vector<uint16_t>& rgb) {
    return nonLocalCurveBound(p, w, h, rgb, 1.2);
}

// --- the disc kernels ---------------------------------------------------------------------------------------
//
// LocalContrast, LocalContour, ColorContrast and ImageBloom compare each pixel with a weighted mean of the disc
// around it. Both roads walk the same samples (radius r and loop step s from slot 0, the preview scale and the
// runner's quality and sample rate; rows within min(r, disc), each row's columns the odd half-width of the
// kernel shape of the margin rule; the device computes that half-width by the CPU's formula) and take the
// pixel's own luminance L in float. They part in what the samples carry:
// - the CPU reads the neighbours' luminance from its 16-bit plane (14-bit weights, the sum truncated: up to
//   delta units below the float luminance), the device their float luminance;
// - the range weight 1 / (a + 0.01) of the three bilateral kernels takes a = |Li - P| of the plane value P and
//   the truncated index Li of L (the CPU, in float), the device |L - l| (native division);
// - the spatial weight: the CPU reads exp(-i / 65535) at i = trunc(d scale) of the squared distance d (scale
//   65535 / (2 r^2) for the bilateral kernels, 1 / r^2 for the bloom, whose indexes stay at 0..2: a flat
//   disc), the device computes exp(-d / (2 r^2)) (the bloom exp(-d / r^2)) with its native exponential;
// - the response x^(1 + 4x) of a difference x: the CPU's table at the truncated index of x, the device's
//   native power; the mask curve: the CPU's table at Li, the device's spline from coefficients at L.
//
// What two weightings of one window can reach from the picture alone (discHullBound) is loose: the means part
// by at most dm = delta + H S (H the hull factor of the weights' ratio, S the window's spread), and through the
// kernels' effects (strength x 20 in LocalContour, a square in the bloom) that is most of the range. The tight
// check is the pixel model (discPixelSpan): at one pixel it walks the window once and forms both roads' sums as
// each road does (the CPU's plane values, range and spatial weights computed in float as its tables hold
// them; the device's float luminance and exact exponential and division), each road's weighted mean and how
// far its float arithmetic can move it (discRoadMean), then each road's response from that interval of means
// (LocalContrast's and the bloom's responses are monotone in the mean, the contour's in |L - mean|, the colour
// contrast's the sum of two monotone parts): the span of the pixel's values is the hull of both roads' results.

enum DiscKind { kDiscContrast = 0, kDiscContour = 1, kDiscColour = 2, kDiscBloom = 3 };

// The unit roundoff of float, a hair over, so that the first-order bounds below hold with their second-order
// terms too.
constexpr double kDiscU = 0x1p-24 * 1.01;
// The relative error allowed to the device's native exponential, division and power: four units of the last
// place (the runtime's native functions hold about one on the processor device; the kernel language leaves
// them to the implementation).
constexpr double kDiscNative = 4.0 * 0x1p-24;

// The run of a disc kernel as the runner completes the record (quality, the loop-step multiplier kernel scale x
// sample rate x 17.5, the kernel shape of the margin rule), kept for the last record and picture size: the
// window both roads walk, the index scale of the CPU's weight table, the device's 1 / (2 r^2) (the bloom's
// 1 / r^2), the plane's 14-bit weights, the mask curve, the strength and the bloom's gains on either road.
struct DiscRun {
    std::vector<float> key;
    std::unique_ptr<MP_Neighbourhood> nb;
    int r = 1;
    float cpuScale = 0.0f, devInvr2 = 0.0f;
    int32_t wr = 0, wg = 0, wb = 0;
    NoiseFrameCurve curve;
    double strength = 0.0;
    double gainsC[3] = {0.0, 0.0, 0.0}, gainsD[3] = {0.0, 0.0, 0.0}, Tc = 0.0, Td = 0.0;
    int square = 1; // the half-size of the square that holds every sample
    double farthest = 0.0; // the squared distance of the farthest sample
};

// The device's colour of a black body (its formula in double; its float arithmetic, within 1e-5 of each gain,
// is left to the model's slack).
void discDeviceGains(double kelvin, double g[3]) {
    const double t = std::max(kelvin, 1.0), lnT = std::log(t);
    const double c[3] = {t >= 800.0 ? 56100000.0 * std::pow(t, -1.5) + 148.0 : 36.09 * lnT - 2204.0,
                         t > 6500.0 ? 35200000.0 * std::pow(t, -1.5) + 184.0 : 100.04 * lnT - 623.6,
                         194.18 * lnT - 1448.6};
    for (int k = 0; k < 3; ++k) {
        const double v = std::clamp(c[k], 0.0, 255.0) / 255.0;
        g[k] = v * v;
    }
}

const DiscRun& discRunOf(int kind, const Params& p, int w, int h) {
    static const char* const kKernels[4] = {"MP_calcPixelLocalContrast", "MP_calcPixelLocalContour",
                                            "MP_calcPixelColorContrast", "MP_calcPixelImageBloom"};
    static DiscRun run;
    const int curveSlot = kind == kDiscBloom ? 3 : 2;
    std::vector<float> key = {static_cast<float>(kind), static_cast<float>(w), static_cast<float>(h), p.p[0][0],
                              p.p[1][0], p.p[2][0], p.previewscalingfactor, static_cast<float>(p.loopstep),
                              p.kernel_exponent, p.lumr, p.lumg, p.lumb, MP_UI_GetQuality(), MP_UI_GetSampleRate(),
                              static_cast<float>(MP_UI_GetPanoramaMode())};
    key.insert(key.end(), p.p[curveSlot], p.p[curveSlot] + 12);
    if (run.nb && key == run.key)
        return run;
    run.key = key;
    auto rec = std::make_unique<Params>(p);
    rec->unit_kernel_multiplier = MP_UI_GetQuality();
    rec->gpu_loopstep_mulitplier = rec->cpu_loopstep_mulitplier =
        MP_GetKernelScale(kKernels[kind]) * MP_UI_GetSampleRate() * 17.5f;
    const MP_RadiusStep rs = MP_calcLoopstep(MP_SlotValue(rec->p[0][0]), 500.0f, rec.get());
    run.r = rs.radius;
    run.nb = std::make_unique<MP_Neighbourhood>();
    run.nb->prepare(w, h, rs.radius, rs.step, MP_UI_GetPanoramaMode() != 0, rec.get());
    const int r = run.r;
    run.cpuScale = kind == kDiscBloom ? 1.0f / static_cast<float>(r * r) : 65535.0f / static_cast<float>(r * 2 * r);
    run.devInvr2 = 1.0f / static_cast<float>(kind == kDiscBloom ? r * r : 2 * r * r);
    run.wr = MP_LumWeight14(p.lumr);
    run.wg = MP_LumWeight14(p.lumg);
    run.wb = MP_LumWeight14(p.lumb);
    run.curve = noiseFrameCurve(p, curveSlot);
    const float s1 = kind == kDiscContour ? MP_SlotUnit(p.p[1][0]) : MP_SlotValue(p.p[1][0]);
    run.strength = kind == kDiscContrast  ? (s1 - 0.25f) * 5.0f
                   : kind == kDiscContour ? (s1 - 0.5f) * 3.0f
                   : kind == kDiscColour  ? (s1 - 0.25f) * 8.0f
                                          : s1 * 0.5f;
    if (kind == kDiscBloom) {
        const float kelvin = MP_ImageBloomKelvin(MP_SlotValue(p.p[2][0]));
        float g[3];
        MP_ColorTemperatureToRGB(kelvin, &g[0], &g[1], &g[2]);
        for (int k = 0; k < 3; ++k)
            run.gainsC[k] = g[k];
        run.Tc = (g[1] + g[0] + g[2]) * 0.33333f + 1.0f;
        discDeviceGains(kelvin, run.gainsD);
        run.Td = (run.gainsD[1] + run.gainsD[0] + run.gainsD[2]) * 0.33333 + 1.0;
    }
    run.square = std::max(run.nb->radius, run.nb->widest);
    run.farthest = 0.0;
    for (int ky = -run.nb->radius; ky <= run.nb->radius; ++ky) {
        const double hw = run.nb->half[MP_MAX_KERNEL_HEIGHT + ky];
        run.farthest = std::max(run.farthest, static_cast<double>(ky) * ky + hw * hw);
    }
    return run;
}

// One sample of a road: its weight, the weight's relative error, and its value(s) (the luminance, or the three
// channels), in 0..1.
struct DiscSample {
    double w, eps;
    double v[3];
};
// A road's weighted mean of each of its values and how far its float arithmetic can put it from that.
struct DiscMean {
    bool empty = true;
    double m[3] = {0.0, 0.0, 0.0}, e[3] = {0.0, 0.0, 0.0};
};

// The road sums its samples in the window's order in float. Its mean lies within e of the exact weighted mean
// of its (exact) weights and values: weights off by their relative error eps move it by at most
// sum(w eps |v - m|) / sum(w) (first order), values off by valueSlack by that much; the recursive sums are off
// by at most u times the sum of their partial sums (and of the products added), and the division and the scale
// take a few u more.
DiscMean discRoadMean(const std::vector<DiscSample>& s, int values, double valueSlack) {
    DiscMean out;
    double sw = 0.0, accW = 0.0, sv[3] = {0.0, 0.0, 0.0}, accV[3] = {0.0, 0.0, 0.0};
    for (const DiscSample& q : s) {
        sw += q.w;
        accW += sw;
        for (int k = 0; k < values; ++k) {
            const double t = q.w * q.v[k];
            sv[k] += t;
            accV[k] += sv[k] + t;
        }
    }
    if (s.empty() || !(sw > 0.0))
        return out;
    out.empty = false;
    for (int k = 0; k < values; ++k) {
        const double m = sv[k] / sw;
        double moved = 0.0;
        for (const DiscSample& q : s)
            moved += q.w * q.eps * std::fabs(q.v[k] - m);
        out.m[k] = m;
        out.e[k] = moved / sw + valueSlack + kDiscU * (accV[k] + m * accW) / sw + 4.0 * kDiscU * m;
    }
    return out;
}

// The CPU's response table at index i: x^(1 + 4x) at x = i / 65535, in float as its table task computes it.
double discCpuResponse(long i) {
    const float x = static_cast<float>(i) * MP_INV65535;
    return std::pow(x, static_cast<float>(i) * 4.0f * MP_INV65535 + 1.0f);
}

// The smallest and the largest value a signed difference d (whose float computation may be off by its own
// rounding) can give through each road's response: the CPU's sign(d) x its table at the truncated index of
// |d| x 65535, the device's sign(d) x its native power.
void discSignedResponse(bool cpu, double d, double& lo, double& hi) {
    lo = std::numeric_limits<double>::infinity();
    hi = -lo;
    const double x = std::fabs(d);
    if (cpu) {
        for (double f : {1.0 - 4.0 * kDiscU, 1.0 + 4.0 * kDiscU}) {
            const long i = std::min(65535L, static_cast<long>(std::floor(x * 65535.0 * f)));
            const double t = discCpuResponse(std::max(0L, i));
            lo = std::min(lo, d < 0.0 ? -t : t);
            hi = std::max(hi, d < 0.0 ? -t : t);
        }
        return;
    }
    const double t = x > 0.0 ? std::pow(x, 1.0 + 4.0 * x) : 0.0;
    const double rel = kDiscNative + 10.0 * kDiscU * (1.0 + std::fabs(std::log(std::max(x, 1e-30))));
    lo = (d < 0.0 ? -t : t) - t * rel;
    hi = (d < 0.0 ? -t : t) + t * rel;
}

// The span (16-bit units) either road can give channels 0..2 of the pixel at (x, y) of a disc kernel.
void discPixelSpan(int kind, const Params& p, int w, int h, const std::vector<uint16_t>& rgb, int x, int y,
                   double lo[3], double hi[3]) {
    const DiscRun& run = discRunOf(kind, p, w, h);
    const size_t at = (static_cast<size_t>(y) * w + x) * 3;
    const double c[3] = {rgb[at] / 65535.0, rgb[at + 1] / 65535.0, rgb[at + 2] / 65535.0};
    const double L = static_cast<double>(p.lumr) * c[0] + static_cast<double>(p.lumg) * c[1] +
                     static_cast<double>(p.lumb) * c[2];
    // The CPU's truncated index of its float luminance: both sides where L x 65535 lies within its rounding of
    // a whole number.
    int Li[2] = {MP_TableIndex(static_cast<float>(L * 65535.0 * (1.0 - 8.0 * kDiscU))),
                 MP_TableIndex(static_cast<float>(L * 65535.0 * (1.0 + 8.0 * kDiscU)))};
    const int cpuWindows = Li[1] != Li[0] ? 2 : 1;
    const bool bilateral = kind != kDiscBloom;
    const int values = kind == kDiscColour ? 3 : 1;

    thread_local std::vector<DiscSample> cpuSamples[2], devSamples;
    for (auto& s : cpuSamples)
        s.clear();
    devSamples.clear();
    run.nb->visit(x, y, [&](int ky, int kx, int sy, int sx) {
        const size_t i = (static_cast<size_t>(sy) * w + sx) * 3;
        const uint16_t R = rgb[i], G = rgb[i + 1], B = rgb[i + 2];
        const int d2 = kx * kx + ky * ky;
        // The CPU: the table's exponential at the truncated index, the plane value, the range weight of the
        // plane's difference to Li in float (a fused multiply-add in the denominator may round it differently:
        // a unit more), the weight a float product.
        const float v = static_cast<float>(d2) * run.cpuScale;
        const int idx = v >= 65535.0f ? 65535 : (v > 0.0f ? static_cast<int>(v) : 0);
        const float spatial = MP_Tables.negExp[idx];
        const int P = MP_LumPlaneValue(run.wr, run.wg, run.wb, R, G, B);
        for (int k = 0; k < cpuWindows; ++k) {
            DiscSample q;
            if (bilateral) {
                const int a = std::abs(Li[k] - P);
                q.w = static_cast<float>(1.0f / (static_cast<float>(a) * MP_INV65535 + 0.01f) * spatial);
                q.eps = 3.0 * kDiscU;
            } else {
                q.w = spatial;
                q.eps = 0.0;
            }
            if (kind == kDiscColour) {
                q.v[0] = R / 65535.0;
                q.v[1] = G / 65535.0;
                q.v[2] = B / 65535.0;
            } else {
                q.v[0] = P / 65535.0;
            }
            cpuSamples[k].push_back(q);
        }
        // The device: the float luminance, its exponential of the float product -d x invr2, the range weight by
        // native division; each off by the native functions' error and the float rounding of its arguments
        // (the luminances to some 4u each, so |L - l| + 0.01 to 8u of L + l).
        const double l = (static_cast<double>(p.lumr) * R + static_cast<double>(p.lumg) * G +
                          static_cast<double>(p.lumb) * B) / 65535.0;
        const double arg = static_cast<double>(-static_cast<float>(d2) * run.devInvr2);
        DiscSample q;
        q.w = std::exp(arg);
        q.eps = kDiscNative + 2.0 * kDiscU * (1.0 + std::fabs(arg));
        if (bilateral) {
            const double den = std::fabs(L - l) + 0.01;
            q.w /= den;
            q.eps += kDiscNative + (4.0 * kDiscU * (L + l) + 2.0 * kDiscU * den) / den;
        }
        if (kind == kDiscColour) {
            q.v[0] = R / 65535.0;
            q.v[1] = G / 65535.0;
            q.v[2] = B / 65535.0;
        } else {
            q.v[0] = l;
        }
        devSamples.push_back(q);
    });

    for (int k = 0; k < 3; ++k) {
        lo[k] = std::numeric_limits<double>::infinity();
        hi[k] = -lo[k];
    }
    const double s = run.strength;
    // The mask curve: the CPU's table at Li, the device's spline at L, apart by at most the table's parting.
    const double bCpu = run.curve.at(Li[0]), bApart = run.curve.apart(1.0);
    auto add = [&](int k, double v) {
        lo[k] = std::min(lo[k], v);
        hi[k] = std::max(hi[k], v);
    };
    // Channel k's result from the effect e at curve values b in [b0, b1] (each road mixes c + b (e - c)).
    auto mix = [&](int k, double e, double b0, double b1) {
        for (double b : {b0, b1})
            add(k, c[k] + b * (e - c[k]));
    };
    for (int road = 0; road <= cpuWindows; ++road) {
        const bool cpu = road < cpuWindows;
        const DiscMean mean = discRoadMean(cpu ? cpuSamples[road] : devSamples, values, cpu ? 0.0 : 4.0 * kDiscU);
        const double b0 = cpu ? run.curve.at(Li[road]) : std::clamp(bCpu - bApart, 0.0, 1.0);
        const double b1 = cpu ? b0 : std::clamp(bCpu + bApart, 0.0, 1.0);
        // The means to try: both ends of the road's interval, and the pivot of the response where it lies inside
        // (an empty window is flat: its mean is the pixel's own).
        auto means = [&](int k, double pivot) {
            std::vector<double> ms;
            if (mean.empty) {
                ms.push_back(kind == kDiscColour ? c[k] : L);
                return ms;
            }
            const double m0 = mean.m[k] - mean.e[k] - 2.0 * kDiscU, m1 = mean.m[k] + mean.e[k] + 2.0 * kDiscU;
            ms = {m0, m1};
            if (pivot > m0 && pivot < m1)
                ms.push_back(pivot);
            return ms;
        };
        if (kind == kDiscContrast) {
            for (double m : means(0, L)) {
                double t0, t1;
                discSignedResponse(cpu, L - m, t0, t1);
                for (double t : {t0, t1})
                    for (int k = 0; k < 3; ++k)
                        mix(k, std::clamp((L + t * s) / (L + 0.001) * c[k], 0.0, 1.0), b0, b1);
            }
        } else if (kind == kDiscContour) {
            for (double m : means(0, L))
                for (int k = 0; k < 3; ++k)
                    mix(k, std::clamp(std::fabs(L - m) * s * 20.0 * c[k] * c[k] + c[k], 0.0, 1.0), b0, b1);
        } else if (kind == kDiscColour) {
            // m s7 rises with the mean and s x the response of c - m falls (s > 0; both the other way for
            // s < 0), so their sum need not take its extremes at the interval's ends: each part's extremes are
            // added.
            const double s7 = s / 7.0, base = (1.0 - s7) * L, inv = 1.0 / (L + 0.001);
            for (int k = 0; k < 3; ++k) {
                double sumLo = std::numeric_limits<double>::infinity(), sumHi = -sumLo, pushLo = sumLo,
                       pushHi = sumHi;
                for (double m : means(k, c[k])) {
                    sumLo = std::min(sumLo, m * s7);
                    sumHi = std::max(sumHi, m * s7);
                    double t0, t1;
                    discSignedResponse(cpu, c[k] - m, t0, t1);
                    pushLo = std::min({pushLo, s * t0, s * t1});
                    pushHi = std::max({pushHi, s * t0, s * t1});
                }
                for (double v : {sumLo + pushLo, sumHi + pushHi})
                    mix(k, std::clamp((v + base) * c[k] * inv, 0.0, 1.0), b0, b1);
            }
        } else {
            const double inv = 1.0 / (L + 0.001), q = std::sqrt(std::max(L, 0.0));
            const double T = cpu ? run.Tc : run.Td;
            const double* g = cpu ? run.gainsC : run.gainsD;
            const double gSlack = cpu ? 1e-6 : 2e-5; // the float arithmetic of T - g
            for (double m : means(0, -1.0))
                for (int k = 0; k < 3; ++k)
                    for (double tg : {T - g[k] - gSlack, T - g[k] + gSlack}) {
                        const double a = (m * c[k] * inv * q + (1.0 - q) * m) * tg;
                        const double e = a * 1.7 * a * s + (1.0 - s) * c[k];
                        mix(k, e, b0, b1);
                    }
        }
    }
    // The float arithmetic of the response and the mix (a few operations on values within about 1).
    for (int k = 0; k < 3; ++k) {
        const double slack = 16.0 * kDiscU * (1.0 + std::max(std::fabs(lo[k]), std::fabs(hi[k])));
        lo[k] = (lo[k] - slack) * 65535.0;
        hi[k] = (hi[k] + slack) * 65535.0;
    }
}

// The picture-wide bound of a disc kernel from the two weightings of each window (loose: the pixel model is
// the tight check). A sample's two weights part by a factor within R: the bilateral kernels' range weights
// by (1 + (1 + delta) / 655.35)^+-1 (a = |Li - P| against |L - l|, at most 1 + delta units apart, delta the
// plane's largest lag, planeLag) and their spatial weights by exp(+-1 / 65535) (the table's truncated index),
// so R = ((1 + (1 + delta) / 655.35) exp(1 / 65535))^2; the bloom's flat disc against exp(-d / r^2) by
// R = exp(dmax / r^2 + 2 / 65535), dmax the farthest sample's squared distance. The means then part by at most
// dm = delta + H S (hullFactor H of R, S the window's spread; the colour contrast averages the same channels:
// dm = H S), and each kernel's effect moves a channel c by at most (b the curve, at most 1; x^(1 + 4x) has
// slope at most 5 on 0..1, and the CPU's table steps add 5 / 65535):
//   LocalContrast  c / (L + 0.001) |s| (5 dm + 5 / 65535)
//   LocalContour   20 |s| c^2 dm
//   ColorContrast  c / (L + 0.001) ((|s| / 7 + 5 |s|) dm + 5 |s| / 65535)
//   ImageBloom     1.7 |s| K^2 2 M dm, K = (c q / (L + 0.001) + 1 - q) max |T - g|, q = sqrt(L), M the
//                  window's largest value
// plus the curves' parting (the curve's table step times 1 + delta) and the truncating write (one unit; half a
// unit on the mean). In panorama mode the windows wrap round the rows: S is the picture's whole spread.
PhotoBound discHullBound(int kind, const Params& p, int w, int h, const std::vector<uint16_t>& rgb) {
    const DiscRun& run = discRunOf(kind, p, w, h);
    const double lag = planeLag(p), delta = kind == kDiscColour ? 0.0 : lag / 65535.0;
    const double R = kind == kDiscBloom
                         ? std::exp(run.farthest / (static_cast<double>(run.r) * run.r) + 2.0 / 65535.0)
                         : std::pow((1.0 + (1.0 + lag) / 655.35) * std::exp(1.0 / 65535.0), 2.0);
    const double H = hullFactor(R);
    const WindowExtremes ext = windowExtremes(w, h, rgb, run.square);
    const bool wrap = MP_UI_GetPanoramaMode() != 0;
    float whole = 0.0f;
    if (wrap)
        whole = windowExtremes(w, h, rgb, std::max(w, h)).spread[0];
    const double s = std::fabs(run.strength), apart = run.curve.apart(1.0 + lag);
    double tg = 0.0;
    for (int k = 0; k < 3; ++k)
        tg = std::max({tg, std::fabs(run.Tc - run.gainsC[k]), std::fabs(run.Td - run.gainsD[k])});
    return pixelBoundOf(static_cast<size_t>(w) * h, [&](size_t i) {
        const double S = wrap ? whole : ext.spread[i], dm = delta + H * S;
        const double c[3] = {rgb[3 * i] / 65535.0, rgb[3 * i + 1] / 65535.0, rgb[3 * i + 2] / 65535.0};
        const double L = static_cast<double>(p.lumr) * c[0] + static_cast<double>(p.lumg) * c[1] +
                         static_cast<double>(p.lumb) * c[2];
        const double inv = 1.0 / (L + 0.001), q = std::sqrt(std::max(L, 0.0));
        const double M = wrap ? 1.0 : ext.high[i];
        double most = 0.0;
        for (int k = 0; k < 3; ++k) {
            double e = 0.0;
            if (kind == kDiscContrast)
                e = c[k] * inv * s * (5.0 * dm + 5.0 / 65535.0);
            else if (kind == kDiscContour)
                e = 20.0 * s * c[k] * c[k] * dm;
            else if (kind == kDiscColour)
                e = c[k] * inv * ((s / 7.0 + 5.0 * s) * dm + 5.0 * s / 65535.0);
            else {
                const double K = (c[k] * q * inv + 1.0 - q) * tg;
                e = 1.7 * s * K * K * 2.0 * M * dm;
            }
            most = std::max(most, e + apart);
        }
        return most;
    });
}
PhotoBound contrastHullBound(const Params& p, int w, int h, const std::vector<uint16_t>& rgb) {
    return discHullBound(kDiscContrast, p, w, h, rgb);
}
PhotoBound contourHullBound(const Params& p, int w, int h, const std::vector<uint16_t>& rgb) {
    return discHullBound(kDiscContour, p, w, h, rgb);
}
PhotoBound colourContrastHullBound(const Params& p, int w, int h, const std::vector<uint16_t>& rgb) {
    return discHullBound(kDiscColour, p, w, h, rgb);
}
PhotoBound bloomHullBound(const Params& p, int w, int h, const std::vector<uint16_t>& rgb) {
    return discHullBound(kDiscBloom, p, w, h, rgb);
}
void contrastPixelSpan(const Params& p, int w, int h, const std::vector<uint16_t>& rgb, int x, int y, double lo[3],
                       double hi[3]) {
    discPixelSpan(kDiscContrast, p, w, h, rgb, x, y, lo, hi);
}
void contourPixelSpan(const Params& p, int w, int h, const std::vector<uint16_t>& rgb, int x, int y, double lo[3],
                      double hi[3]) {
    discPixelSpan(kDiscContour, p, w, h, rgb, x, y, lo, hi);
}
void colourContrastPixelSpan(const Params& p, int w, int h, const std::vector<uint16_t>& rgb, int x, int y,
                             double lo[3], double hi[3]) {
    discPixelSpan(kDiscColour, p, w, h, rgb, x, y, lo, hi);
}
void bloomPixelSpan(const Params& p, int w, int h, const std::vector<uint16_t>& rgb, int x, int y, double lo[3],
                    double hi[3]) {
    discPixelSpan(kDiscBloom, p, w, h, rgb, x, y, lo, hi);
}

void flat(Params* p, int slot) { curve(p, slot, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}); }
void maskedLights(Params* p, int slot) { curve(p, slot, {1.0f, 1.0f, 0.8f, 0.5f, 0.3f, 0.2f}); }

// The disc kernels: radius, strength, curve (slot 2) as the operator offers them.
Setting discDefaults(float strength) {
    return {"defaults", [strength](Params* p) {
                p->p[0][0] = 0.2f;
                p->p[1][0] = strength;
                flat(p, 2);
            }};
}
Setting discFurther(float strength) {
    return {"small radius, strong, masked lights", [strength](Params* p) {
                p->p[0][0] = 0.04f;
                p->p[1][0] = strength;
                maskedLights(p, 2);
            }};
}

// The HD kernels: "Schärfe"/"Stärke" 0.3 or 0.5 and quality 0.223 (K = 2, L = 3), then a larger patch
// and window (quality 0.6: K = 3, L = 6) with a stronger filter.
Setting hdDefaults(float s0) {
    return {"defaults", [s0](Params* p) {
                p->p[0][0] = s0;
                p->p[1][0] = 0.223f;
                flat(p, 2);
            }};
}
Setting hdFurther() {
    return {"strong, large patch, masked lights", [](Params* p) {
                p->p[0][0] = 0.8f;
                p->p[1][0] = 0.6f;
                maskedLights(p, 2);
            }};
}

} // namespace

const std::vector<ToneCase>& noiseFrameToneCases() {
    static const std::vector<ToneCase> cases = {
        // LocalContrast, LocalContour and ColorContrast: the roads part where the disc's samples meet the plane
        // and in the response at the table's truncated index (see the disc kernels above). On camera
        // photographs the picture-wide bound of the cause (discHullBound) is loose, 6 to 2000 times the
        // figures measured at the preview's scale and in full-scale middles: the hull's worst case, two values
        // at the window's ends with the weight ratio at its two ends, is far from what the bilateral weights let
        // happen. The pixel model holds each checked pixel to the hull of both roads' results from its own
        // window (discPixelSpan).
        {"MP_calcPixelLocalContrast", 3, 4, {discDefaults(0.5f), discFurther(0.9f)}, 450, 40.0,
         "float luminance and direct powers against the 16-bit tables",
         [](Params* p, float v) { allSliders(p, v, 2); },
         {},
         // Measured: 28 / 5.1 at the defaults, 18 / 8.3 with every control at 0, 35 / 12.3 at 1; the hull
         // bound's largest 9980 / 5053, 7125 / 532 and 31016 / 21037. The checked values lie within their
         // pixels' spans over the whole sweep, both roads at the spans' ends.
         -1,
         -1.0,
         -1.0,
         contrastHullBound,
         contrastPixelSpan},
        {"MP_calcPixelLocalContour", 3, 4, {discDefaults(0.6f), discFurther(0.9f)}, 700, 40.0,
         "float luminance against the 16-bit plane and range table",
         [](Params* p, float v) { allSliders(p, v, 2); },
         {},
         // Measured: 80 / 18.1 at the defaults, 853 / 173.6 with every control at 0, 229 / 48.5 at 1; the hull
         // bound's largest 3337 / 1407, 15897 / 883 and 16679 / 11507. The checked values lie within their
         // pixels' spans over the whole sweep, both roads at the spans' ends.
         -1,
         -1.0,
         -1.0,
         contourHullBound,
         contourPixelSpan},
        {"MP_calcPixelColorContrast", 3, 4, {discDefaults(0.5f), discFurther(0.9f)}, 800, 40.0,
         "float luminance and direct powers against the 16-bit tables",
         [](Params* p, float v) { allSliders(p, v, 2); },
         {},
         // Measured: 53 / 2.7 at the defaults, 39 / 2.2 with every control at 0, 157 / 7.7 at 1; the hull
         // bound's largest 16116 / 8089, 11423 / 735 and 50122 / 33942. The checked values lie within their
         // pixels' spans over the whole sweep, both roads at the spans' ends.
         -1,
         -1.0,
         -1.0,
         colourContrastHullBound,
         colourContrastPixelSpan},
        {"MP_calcPixelImageBloom",
         4,
         5,
         {{"defaults",
           [](Params* p) {
               p->p[0][0] = 0.3f;
               p->p[1][0] = 0.5f;
               p->p[2][0] = 0.387097f;
               flat(p, 3);
           }},
          {"small radius, warm, strong, masked lights",
           [](Params* p) {
               p->p[0][0] = 0.05f;
               p->p[1][0] = 0.9f;
               p->p[2][0] = 0.1f;
               maskedLights(p, 3);
           }}},
         600,
         100.0,
         "a Gaussian falloff exp(-k^2 / r^2) against the CPU's flat disc; float luminance against the plane",
         // A strength at or below 0.001 is neutral (the runner skips the kernel): downwards the radius and the
         // temperature leave the range instead.
         [](Params* p, float v) {
             p->p[0][0] = v;
             p->p[2][0] = v;
             if (v > 0.0f)
                 p->p[1][0] = v;
         },
         {},
         // By design the twin glows with a Gaussian falloff where the CPU weighs its disc flat (see the disc
         // kernels above); on camera photographs the difference is largest around clipped highlights at the
         // smallest radius. The picture-wide bound of the cause (bloomHullBound: H some 0.46 to 0.85, through
         // the glow's square; its largest 54991 / 31270 at the defaults, 65536 / 5264 with every control at 0
         // and the whole range at 1) lies 8 to 220 times above the figures measured at the preview's scale and
         // in full-scale middles (1862 / 141.7 at the defaults, 8019 / 73.1 with every control at 0, 5422 /
         // 347.6 at 1). The pixel model holds each checked pixel to the hull of the two roads' glows from its
         // own window, the flat mean of the plane and the Gaussian mean of the float luminance (bloomPixelSpan):
         // over the whole sweep both roads lie at the spans' ends.
         -1,
         -1.0,
         -1.0,
         bloomHullBound,
         bloomPixelSpan},
        {"MP_calcPixelSharpen",
         2,
         3,
         {{"defaults",
           [](Params* p) {
               p->p[0][0] = 0.5f;
               flat(p, 1);
           }},
          {"full strength, masked lights",
           [](Params* p) {
               p->p[0][0] = 1.0f;
               maskedLights(p, 1);
           }}},
         4,
         0.5,
         "float luminance range against the 14-bit plane's (halved by shifts); the curve from coefficients",
         [](Params* p, float v) {
             if (v > 0.0f)
                 p->p[0][0] = v;
             else
                 curve(p, 1, {v, v, v, v, v, v});
         },
         {},
         // On camera photographs: sharpenGainBound (at the preview's scale and in full-scale middles, largest
         // bound 4 / 0.86 against 3 / 0.16 measured at the defaults, 7 / 1.02 against 5 / 0.32 with every
         // control at 1, on the hard edges of saturated colour).
         -1,
         -1.0,
         -1.0,
         sharpenGainBound},
        {"MP_calcPixelSubSharpen",
         -1,
         2,
         {{"the pipeline's first pass",
           [](Params* p) {
               p->p[0][0] = 0.5f;
               p->p[1][0] = 0.3f;
           }},
          {"full intensity, the neighbourhood's range",
           [](Params* p) {
               p->p[0][0] = 1.0f;
               p->p[1][0] = 0.9f;
           }}},
         4,
         0.5,
         "float luminance range against the 14-bit plane's",
         [](Params* p, float v) { allSliders(p, v, 2); },
         {},
         // On camera photographs: subSharpenGainBound (largest bound 3 / 0.77 against 1 / 0.06 measured at the
         // first pass's setting, 6 / 1.08 against 4 / 0.38 with every control at 1).
         -1,
         -1.0,
         -1.0,
         subSharpenGainBound},
        {"MP_calcPixelSubDeNoiseAverage",
         -1,
         2,
         {{"the pipeline's first pass",
           [](Params* p) {
               p->p[0][0] = 0.5f;
               p->p[1][0] = 0.3f;
           }},
          {"full intensity, the neighbourhood's mean",
           [](Params* p) {
               p->p[0][0] = 1.0f;
               p->p[1][0] = 0.9f;
           }}},
         450,
         1.0,
         "float luminance against the 16383-based integer weights",
         [](Params* p, float v) { allSliders(p, v, 2); },
         {},
         // On camera photographs the border (left out and mixed by six on the CPU, repeated and mixed by nine on
         // the device) carries hard edges: subAverageBound.
         -1,
         -1.0,
         -1.0,
         subAverageBound},
        {"MP_calcPixelDeNoiseAverage",
         2,
         3,
         {{"defaults",
           [](Params* p) {
               p->p[0][0] = 0.1f;
               flat(p, 1);
           }},
          {"soft, masked lights",
           [](Params* p) {
               p->p[0][0] = 0.9f;
               maskedLights(p, 1);
           }}},
         500,
         30.0,
         "|d|^(s + 0.001) of float luminance against the table of (s + 0.005) at 16383-based integer luminance",
         // "Schärfe" at or below 0.001 is neutral: downwards the mask curve leaves the range instead.
         [](Params* p, float v) {
             if (v > 0.0f)
                 p->p[0][0] = v;
             else
                 curve(p, 1, {v, v, v, v, v, v});
         },
         {},
         // On camera photographs the power of the differences and the edge repetition part on hard edges:
         // averageBound.
         -1,
         -1.0,
         -1.0,
         averageBound},
        {"MP_calcPixelDeNoiseMedian",
         2,
         3,
         {{"defaults",
           [](Params* p) {
               p->p[0][0] = 0.5f;
               flat(p, 1);
           }},
          {"full strength, masked lights",
           [](Params* p) {
               p->p[0][0] = 1.0f;
               maskedLights(p, 1);
           }}},
         2,
         0.1,
         "the curve from coefficients at the float luminance against the table",
         [](Params* p, float v) {
             if (v > 0.0f)
                 p->p[0][0] = v;
             else
                 curve(p, 1, {v, v, v, v, v, v});
         },
         {},
         // On camera photographs: medianCurveBound (the curves the photographs meet are flat: 1 / 0.5 against 1 /
         // 0.18 measured, the read and the truncating write).
         -1,
         -1.0,
         -1.0,
         medianCurveBound},
        // The four non-local-means rows on camera photographs: nonLocalCurveBound (1 / 0.5 with the flat curves
        // the photographs meet; measured 0 at the preview's scale and in full-scale middles at the defaults and at
        // strength 0 and 1). The R, G, B pair computes its distances in the processor's order and rounding too
        // (before: 12 max at strength 0 on whole 640 x 400 views of six camera photographs, a candidate taken in
        // or out).
        {"MP_calcPixelDeNoiseHD", 3, 4, {hdDefaults(0.3f), hdFurther()}, 2, 0.1,
         "the same distance weights and distances; the curve from coefficients",
         [](Params* p, float v) { p->p[0][0] = v; },
         {},
         -1,
         -1.0,
         -1.0,
         nonLocalMeanBound},
        // The luminance pair computes its distances in the processor's order and rounding (weights divided by
        // their sum in advance far from the edges), so the same candidates count: measured 0 on whole 640 x 400
        // views of six camera photographs at the defaults and at strength 0 and 1 (before: 442 max at
        // strength 0, where a distance a rounding step either side of the first table step takes a whole
        // candidate in or out).
        {"MP_calcPixelDeNoiseLumHD", 3, 4, {hdDefaults(0.3f), hdFurther()}, 2, 0.1,
         "the same distance weights and distances; the curve from coefficients",
         [](Params* p, float v) { p->p[0][0] = v; },
         {},
         -1,
         -1.0,
         -1.0,
         nonLocalMeanBound},
        {"MP_calcPixelHDSharpen", 3, 4, {hdDefaults(0.5f), hdFurther()}, 2, 0.1,
         "the same distance weights and distances; the curve from coefficients",
         [](Params* p, float v) { p->p[0][0] = v; },
         {},
         -1,
         -1.0,
         -1.0,
         nonLocalMeanBound},
        // As DeNoiseLumHD (measured 0 on the whole views at the defaults and at strength 0 and 1; before: 531
        // max at strength 0).
        {"MP_calcPixelHDLumSharpen", 3, 4, {hdDefaults(0.5f), hdFurther()}, 2, 0.1,
         "the same distance weights and distances; the curve from coefficients",
         [](Params* p, float v) { p->p[0][0] = v; },
         {},
         -1,
         -1.0,
         -1.0,
         nonLocalLumSharpenBound},
    };
    return cases;
}

} // namespace oktest::ocl::tone

namespace {

using namespace oktest::ocl;
using namespace oktest::ocl::tone;

class OpenCLNoiseFrame : public OpenCLPanoramaTest {};

const ToneCase& row(const char* kernel) {
    for (const ToneCase& c : noiseFrameToneCases())
        if (std::string(c.kernel) == kernel)
            return c;
    ADD_FAILURE() << kernel;
    return noiseFrameToneCases().front();
}

// At strength 0 the non-local-means weights are 1 for a candidate whose distance index is 0 and 0 for every
// other, so a distance that lies a rounding step from the first index step takes a whole candidate in or out:
// on whole views of camera photographs (whose 8-bit steps give many such distances) the device counts the
// same candidates as the processor, at the edges, where the patch is clipped, as inside, for the luminance
// pair and for the pair that weighs R, G and B each by its own distance.
TEST_F(OpenCLNoiseFrame, NonLocalMeansAtStrengthZeroCountTheProcessorsCandidates) {
    const auto& views = wholePhotographViews();
    if (views.empty())
        GTEST_SKIP() << "the camera photographs of mate-backgrounds (" << oktest::kCameraPhotographFolder
                     << ") are not installed: scripts/install-deps.sh installs them";
    setTasks(4);
    for (const char* kernel :
         {"MP_calcPixelDeNoiseLumHD", "MP_calcPixelHDLumSharpen", "MP_calcPixelDeNoiseHD", "MP_calcPixelHDSharpen"}) {
        const ToneCase& c = row(kernel);
        auto p = baseParams();
        c.settings.front().set(p.get());
        p->p[0][0] = 0.0f;
        if (!MP_IsKernelActive(kernel, p.get()))
            applyPath(p.get(), Layered, c.layerSlot, c.geometrySlot);
        for (const oktest::CameraPhotograph& photo : views) {
            const auto cpu = runImage(kernel, MP_CALCMODE_CPU, photo.width, photo.height, photo.rgb, *p);
            const auto device = runImage(kernel, MP_CALCMODE_OPENCL_CPU, photo.width, photo.height, photo.rgb, *p);
            const Diff d = compare(device, cpu);
            EXPECT_LE(d.max, c.maxDiff) << kernel << " on " << photo.name << " at pixel " << d.at / 3 % photo.width
                                        << ", " << d.at / 3 / photo.width << ": device " << device[d.at] << ", CPU "
                                        << cpu[d.at];
            EXPECT_LE(d.mean, c.meanDiff) << kernel << " on " << photo.name;
        }
    }
}

// Loop step 4 with a radius of 0.001: the first row's window and the first column's hold no sample (the
// step lattice starts at -1 and its next value lies beyond the radius 1). Such a window is flat on both roads:
// the pixels take the effect of a mean equal to themselves, never black.
TEST_F(OpenCLNoiseFrame, EmptyWindowsAreFlat) {
    const auto src = gradientNoiseImage(kW, kH);
    for (const char* kernel : {"MP_calcPixelLocalContrast", "MP_calcPixelLocalContour", "MP_calcPixelColorContrast",
                               "MP_calcPixelImageBloom"}) {
        const ToneCase& c = row(kernel);
        auto p = baseParams();
        c.settings.back().set(p.get());
        p->loopstep = 4;
        p->p[0][0] = 0.001f;
        const auto cpu = runImage(kernel, MP_CALCMODE_CPU, kW, kH, src, *p);
        const auto device = runImage(kernel, MP_CALCMODE_OPENCL_CPU, kW, kH, src, *p);
        const auto top = rowOf(device, kW, 0);
        for (int x = 0; x < kW; ++x) {
            const size_t i = static_cast<size_t>(x) * 3;
            if (src[i] + src[i + 1] + src[i + 2] > 0) {
                ASSERT_GT(top[i] + top[i + 1] + top[i + 2], 0) << kernel << " turned pixel " << x << " of row 0 black";
            }
        }
        // A flat window moves both roads alike: only rounding and the curve's evaluation differ.
        EXPECT_LE(compare(top, rowOf(cpu, kW, 0)).max, 8) << kernel;
        for (int y = 0; y < kH; ++y) {
            const size_t i = static_cast<size_t>(y) * kW * 3;
            for (int k = 0; k < 3; ++k)
                ASSERT_LE(std::abs(device[i + k] - cpu[i + k]), 8) << kernel << ", first column, row " << y;
        }
        const Diff d = compare(device, cpu);
        EXPECT_LE(d.max, c.maxDiff) << kernel << " at " << d.at;
        EXPECT_LE(d.mean, c.meanDiff) << kernel;
    }
}

// The pipeline's sharpen/smooth pair has no layer slot: through one mask in slot 2 each stays within its
// row, and the pixels the mask leaves out are copied exactly by both roads.
TEST_F(OpenCLNoiseFrame, PipelinePairThroughAMask) {
    const auto src = gradientNoiseImage(kW, kH);
    for (const char* kernel : {"MP_calcPixelSubSharpen", "MP_calcPixelSubDeNoiseAverage"}) {
        const ToneCase& c = row(kernel);
        for (const Setting& s : c.settings) {
            auto p = baseParams();
            s.set(p.get());
            fullPath(p.get(), 3, 2); // slot 3 is unused by both kernels
            const TwinResults twins = runTwins(kernel, src, *p, std::string(kernel) + " / " + s.what + ", masked");
            const Diff d = compare(twins.device, twins.cpu);
            EXPECT_LE(d.max, c.maxDiff + kMaskMaxAllowance) << kernel << " / " << s.what << " at " << d.at;
            EXPECT_LE(d.mean, c.meanDiff + kMaskMeanAllowance) << kernel << " / " << s.what;
            Params shape = *p;
            shape.width = kW;
            shape.height = kH;
            size_t outside = 0;
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    if (deviceMaskWeight(x, y, shape, 2) > 0.0f)
                        continue;
                    const size_t i = (static_cast<size_t>(y) * kW + x) * 3;
                    ++outside;
                    ASSERT_TRUE(std::equal(src.begin() + i, src.begin() + i + 3, twins.device.begin() + i))
                        << kernel << " at " << x << "," << y;
                }
            EXPECT_GT(outside, 0u);
            EXPECT_FALSE(twins.device == src) << kernel;
        }
    }
}

// On 48 x 1200 with mode 2's limit below the whole image, every twin runs in 500-row bands and equals the
// whole-image device run bit for bit, through its layer and a mask that crosses the seams.
TEST_F(OpenCLNoiseFrame, BandedRunsEqualWholeRuns) {
    const int w = 48, h = 1200;
    const auto src = gradientNoiseImage(w, h);
    for (const ToneCase& c : noiseFrameToneCases()) {
        // The further settings, but the non-local-means kernels at their defaults' smaller window and the disc
        // kernels at radius 0.02: the bands' seams and context rows matter, not the window's size.
        const std::string name = c.kernel;
        const bool hd = name.find("HD") != std::string::npos;
        auto p = baseParams();
        (hd ? c.settings.front() : c.settings.back()).set(p.get());
        if (MP_GetKernelMargin(c.kernel, p.get()) > 2 && !hd)
            p->p[0][0] = 0.02f;
        if (c.layerSlot >= 0)
            fullPath(p.get(), c.layerSlot, c.geometrySlot);
        else
            fullPath(p.get(), 3, c.geometrySlot);
        p->p[c.geometrySlot][2] = 0.45f; // image rows about 120 .. 1200: across both seams
        const auto whole = runImage(c.kernel, MP_CALCMODE_OPENCL_CPU, w, h, src, *p);
        // A band with its context rows (at most 2 x 80 + 500) needs at most 48 x 660 x 12 = 380160 bytes, the
        // whole image 691200.
        MP_UI_SetMaxMemAllocSize(MP_CALCMODE_OPENCL_CPU, 5.0e5);
        const auto banded = runImage(c.kernel, MP_CALCMODE_OPENCL_CPU, w, h, src, *p, "zerlegt");
        MP_UI_SetMaxMemAllocSize(MP_CALCMODE_OPENCL_CPU, env().maxAlloc);
        const Diff d = compare(banded, whole);
        EXPECT_EQ(d.max, 0) << c.kernel << " at row " << d.at / (3 * w);
        EXPECT_FALSE(banded == src) << c.kernel;
    }
}

// In panorama mode columns wrap on both roads (the pipeline pair's twins repeat the edge columns instead, so
// their first and last columns are left out); each twin stays within its row.
TEST_F(OpenCLNoiseFrame, PanoramaModeWrapsAsTheCPUDoes) {
    const auto src = photoLikeImage(kW, kH);
    MP_UI_SetPanoramaMode(1);
    for (const ToneCase& c : noiseFrameToneCases()) {
        auto p = baseParams();
        c.settings.front().set(p.get());
        if (c.layerSlot >= 0)
            layered(p.get(), c.layerSlot);
        setTasks(4);
        const auto cpu = runForced(c.kernel, MP_CALCMODE_CPU, src, *p);
        const auto device = runForced(c.kernel, MP_CALCMODE_OPENCL_CPU, src, *p);
        const bool edgesDiffer = c.layerSlot < 0;
        Diff d;
        double sum = 0.0;
        size_t n = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = edgesDiffer ? 1 : 0; x < (edgesDiffer ? kW - 1 : kW); ++x)
                for (int k = 0; k < 3; ++k) {
                    const size_t i = (static_cast<size_t>(y) * kW + x) * 3 + k;
                    const int e = std::abs(device[i] - cpu[i]);
                    sum += e;
                    ++n;
                    if (e > d.max) {
                        d.max = e;
                        d.at = i;
                    }
                }
        int maxBound = c.photoMaxDiff >= 0 ? c.photoMaxDiff : c.maxDiff;
        double meanBound = c.photoMeanDiff >= 0.0 ? c.photoMeanDiff : c.meanDiff;
        if (c.photoBound) { // what the row's cause can reach on this picture
            const PhotoBound b = c.photoBound(*p, kW, kH, src);
            maxBound = b.max >= 0 ? b.max : maxBound;
            meanBound = b.mean >= 0.0 ? b.mean : meanBound;
        }
        EXPECT_LE(d.max, maxBound) << c.kernel << " at " << d.at;
        EXPECT_LE(sum / static_cast<double>(n), meanBound) << c.kernel;
    }
}

} // namespace
