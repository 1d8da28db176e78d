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

#include "engine/filters/colour/mp_colour_frame.h"
#include "engine/filters/tone/mp_lumplane.h"
#include "engine/mp_catalogue.h"
#include "engine/mp_settings.h"
#include "engine/mp_support.h"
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

// LocalWhitebalance: the roads differ in the weights of the bilateral mean of the surroundings, by design: the
// device takes exp(-d^2 / r^2) / (|lum0 - lum1| + 0.005) on float luminances, the CPU exp(-d^2 / (2 r^2)) /
// (|i0 - p1| / 65535 + 0.001) on its luminance index i0 = trunc(lum0 x 65535) and the 16-bit plane values p1 of the
// neighbours (trunc((wr R + wg G + wb B) / 2^14), weights truncated to 14 bits), and squares its mean through a
// table at the truncated index. Such weights part the two means by up to half the window's spread, and the
// normalisation to the largest channel makes a small difference of a dark mean any other colour, so no bound
// from the window alone is of use; the host instead computes both means at every pixel (the same samples: the
// disc of the margin rule, rows and columns on the step grid), the rest of the rule from each, and bounds the
// difference by what lies between them: each mean is a quotient of float sums of n positive terms, within
// 2 n 2^-24 of itself, and of weights whose float evaluation (the difference of two float luminances, a table
// step of the spatial weight) moves them by a few parts in 10^5, which moves the mean by as much of the window's
// range (1e-5 absolute, with room); the host takes each road's result at the ends of those ranges of the three
// means, and the bound is the largest distance between the two roads' results plus one unit of rounding; the
// largest and the mean over the picture.
struct WhitebalanceGrid {
    int r = 1, s = 1, rr = 1;
    std::vector<int> half; // [ky + rr]
};

// The radius, step and disc of a run, as the runner completes the record (quality, the loop-step multiplier
// kernel scale x sample rate x 17.5, the kernel shape of the margin rule).
WhitebalanceGrid whitebalanceGridOf(const Params& p) {
    Params rec = p;
    rec.unit_kernel_multiplier = MP_UI_GetQuality();
    rec.gpu_loopstep_mulitplier = rec.cpu_loopstep_mulitplier =
        MP_GetKernelScale("MP_calcPixelLocalWhitebalance") * MP_UI_GetSampleRate() * 17.5f;
    const double slider = rec.p[0][0];
    const float product = static_cast<float>(slider) * 500.0f * rec.previewscalingfactor * rec.unit_kernel_multiplier;
    WhitebalanceGrid g;
    int r = product >= 500.0f ? 500 : (product > 0.0f ? static_cast<int>(product) : 0);
    const int divisor = std::max(1, static_cast<int>(rec.gpu_loopstep_mulitplier));
    g.s = std::max(rec.loopstep, 1) + r / divisor;
    g.r = std::max(r - r % g.s, 1);
    const int margin = static_cast<int>(static_cast<float>(slider) * 500.0f * rec.previewscalingfactor);
    const int disc = std::clamp(static_cast<int>(static_cast<float>(margin) * rec.unit_kernel_multiplier), 1, 500);
    OpenCLManager::instance()->buildRadiusTable(disc, &rec);
    g.rr = std::min(g.r, disc);
    for (int ky = -g.rr; ky <= g.rr; ++ky)
        g.half.push_back(std::min<int>(rec.lx[500 + ky], 500));
    return g;
}

// One road's result of a channel from its three means m (0..1), as its rule takes them: squared (the CPU through
// its table at the truncated index), normalised to the largest, the gain (avg - a)^2 st + 1 - st times c.
void whitebalanceFinish(const double m[3], bool table, double st, const double c[3], double out[3]) {
    double a[3];
    for (int k = 0; k < 3; ++k) {
        const double v = std::clamp(m[k], 0.0, 1.0);
        const double u = table ? std::floor(v * 65535.0) / 65535.0 : v;
        a[k] = u * u;
    }
    const double mx = std::max({a[0], a[1], a[2]});
    if (mx > 0.0)
        for (double& v : a)
            v /= mx;
    const double avg = (a[0] + a[1] + a[2]) * 0.33333 + 1.0;
    for (int k = 0; k < 3; ++k)
        out[k] = std::clamp(((avg - a[k]) * (avg - a[k]) * st + (1.0 - st)) * c[k], 0.0, 1.0);
}

// Adds the samples at one offset to both roads' sums of the pixels x0..x1 of a row (sums[k * w + x]: the
// device's red, green, blue and weight, then the CPU's): the hot loop of whitebalanceBound, which runs over
// adjacent pixels so that it runs on vectors. The tests' sources compile with light optimisation; this loop,
// some hundred samples for each pixel of a view, gets the build's full optimisation.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC push_options
#pragma GCC optimize("O3")
#endif
void whitebalanceSampleSums(int x0, int x1, float sd, float sc, const float* __restrict l0,
                            const float* __restrict p0, const float* __restrict L1, const float* __restrict P1,
                            const float* __restrict R1, const float* __restrict G1, const float* __restrict B1,
                            float* __restrict sums, int w) {
    float* __restrict dr = sums;
    float* __restrict dg = dr + w;
    float* __restrict db = dg + w;
    float* __restrict dw = db + w;
    float* __restrict qr = dw + w;
    float* __restrict qg = qr + w;
    float* __restrict qb = qg + w;
    float* __restrict qw = qb + w;
    for (int x = x0; x <= x1; ++x) {
        const float vd = sd / (std::fabs(l0[x] - L1[x]) + 0.005f);
        const float vc = sc / (std::fabs(p0[x] - P1[x]) * MP_INV65535 + 0.001f);
        dr[x] += R1[x] * vd;
        dg[x] += G1[x] * vd;
        db[x] += B1[x] * vd;
        dw[x] += vd;
        qr[x] += R1[x] * vc;
        qg[x] += G1[x] * vc;
        qb[x] += B1[x] * vc;
        qw[x] += vc;
    }
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC pop_options
#endif

PhotoBound whitebalanceBound(const Params& p, int w, int h, const std::vector<uint16_t>& rgb) {
    const WhitebalanceGrid g = whitebalanceGridOf(p);
    const double st = static_cast<double>(std::isfinite(p.p[1][0]) ? p.p[1][0] : 0.0f) * 0.45;
    const size_t n = static_cast<size_t>(w) * h;
    const int32_t wr = MP_LumWeight14(p.lumr), wg = MP_LumWeight14(p.lumg), wb = MP_LumWeight14(p.lumb);
    // Planes of the picture: the float luminance, the CPU's luminance index and plane value, the channels.
    std::vector<float> lumF(n), index(n), plane(n), cr(n), cg(n), cb(n);
    for (size_t i = 0; i < n; ++i) {
        const uint16_t* c = &rgb[3 * i];
        const float r = c[0] * MP_INV65535, gg = c[1] * MP_INV65535, b = c[2] * MP_INV65535;
        lumF[i] = r * p.lumr + gg * p.lumg + b * p.lumb;
        index[i] = static_cast<float>(MP_UnitIndex(gg * p.lumg + r * p.lumr + b * p.lumb));
        plane[i] = static_cast<float>(MP_LumPlaneValue(wr, wg, wb, c[0], c[1], c[2]));
        cr[i] = c[0];
        cg[i] = c[1];
        cb[i] = c[2];
    }
    const double r2 = static_cast<double>(g.r) * g.r;
    const double u = std::ldexp(1.0, -24);
    // Per pixel of the current row: both roads' sums (float within one row of samples, double over the rows),
    // one array a sum so that the loop over the pixels of a row runs on vectors.
    std::vector<double> tot(static_cast<size_t>(w) * 8);
    std::vector<float> acc(static_cast<size_t>(w) * 8);
    std::vector<int> samples(static_cast<size_t>(w));
    double largest = 0.0, sum = 0.0;
    for (int y = 0; y < h; ++y) {
        std::fill(tot.begin(), tot.end(), 0.0);
        std::fill(samples.begin(), samples.end(), 0);
        const size_t at = static_cast<size_t>(y) * w;
        const float* __restrict l0 = &lumF[at];
        const float* __restrict p0 = &index[at];
        // The rows of the grid inside the picture: ky = -rr + k s with 0 <= y + ky <= h - 1.
        for (int ky = -g.rr; ky <= g.rr; ky += g.s) {
            if (y + ky < 0 || y + ky > h - 1)
                continue;
            const int hw = g.half[ky + g.rr];
            const size_t row = static_cast<size_t>(y + ky) * w;
            std::fill(acc.begin(), acc.end(), 0.0f);
            // The columns of the grid: kx = -hw + j s, for the pixels x with 0 <= x + kx <= w - 1.
            for (int kx = -hw; kx <= hw; kx += g.s) {
                const double d2 = double(kx) * kx + double(ky) * ky;
                const float sd = static_cast<float>(std::exp(-d2 / r2));
                const float sc = static_cast<float>(std::exp(-d2 / (2.0 * r2)));
                const int x0 = std::max(0, -kx), x1 = std::min(w - 1, w - 1 - kx);
                const float* __restrict L1 = lumF.data() + row + kx;
                const float* __restrict P1 = plane.data() + row + kx;
                const float* __restrict R1 = cr.data() + row + kx;
                const float* __restrict G1 = cg.data() + row + kx;
                const float* __restrict B1 = cb.data() + row + kx;
                whitebalanceSampleSums(x0, x1, sd, sc, l0, p0, L1, P1, R1, G1, B1, acc.data(), w);
                for (int x = x0; x <= x1; ++x)
                    ++samples[x];
            }
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < 8; ++k)
                    tot[8 * static_cast<size_t>(x) + k] += acc[static_cast<size_t>(k) * w + x];
        }
        for (int x = 0; x < w; ++x) {
            const size_t i0 = at + x;
            const double* t = &tot[8 * static_cast<size_t>(x)];
            const double c0[3] = {rgb[3 * i0] / 65535.0, rgb[3 * i0 + 1] / 65535.0, rgb[3 * i0 + 2] / 65535.0};
            double bound[3] = {0, 0, 0};
            if (t[3] > 0.0 && t[7] > 0.0) {
                // The host sums each row of samples in float and adds the rows in double: its own rounding is
                // within the roads' allowance, which takes 4 n 2^-24 relative and 1e-5 absolute for each mean.
                const double rel = 4.0 * samples[x] * u;
                double md[3], mc[3];
                for (int k = 0; k < 3; ++k) {
                    md[k] = t[k] / t[3] / 65535.0;
                    mc[k] = t[4 + k] / t[7] / 65535.0;
                }
                double lo[2][3], hi[2][3];
                for (int corner = 0; corner < 8; ++corner) {
                    double a[3], b[3], ra[3], rb[3];
                    for (int k = 0; k < 3; ++k) {
                        const double sign = (corner >> k) & 1 ? 1.0 : -1.0;
                        a[k] = md[k] * (1.0 + sign * rel) + sign * 1e-5;
                        b[k] = mc[k] * (1.0 + sign * rel) + sign * 1e-5;
                    }
                    whitebalanceFinish(a, false, st, c0, ra);
                    whitebalanceFinish(b, true, st, c0, rb);
                    for (int k = 0; k < 3; ++k) {
                        lo[0][k] = corner ? std::min(lo[0][k], ra[k]) : ra[k];
                        hi[0][k] = corner ? std::max(hi[0][k], ra[k]) : ra[k];
                        lo[1][k] = corner ? std::min(lo[1][k], rb[k]) : rb[k];
                        hi[1][k] = corner ? std::max(hi[1][k], rb[k]) : rb[k];
                    }
                }
                for (int k = 0; k < 3; ++k)
                    bound[k] = std::max(hi[0][k] - lo[1][k], hi[1][k] - lo[0][k]);
            }
            double mean = 0.0;
            for (int k = 0; k < 3; ++k) {
                const double b = bound[k] * 65535.0 + 1.0;
                largest = std::max(largest, b);
                mean += b / 3.0;
            }
            sum += mean;
        }
    }
    return {static_cast<int>(std::ceil(largest)), sum / static_cast<double>(n)};
}

// ChromaticAberration: the roads differ in the luminances. The CPU takes its own and its neighbours' luminance from
// the 16-bit plane, trunc((wr R + wg G + wb B) / 2^14) with the weights truncated to 14 bits, the device the float
// dot products; per pixel the plane lies 0..delta below (computed from the picture: a few units). (1) The pull
// c (1 - t) + lum0 t then aims at a target delta0 apart (the pixel's own offset): at most t delta0 <= delta0.
// (2) The range weight 1 / (|lum0 - lum1| + 0.05) sees differences at most delta apart, so the two roads' weights of
// one window differ by a factor within [1 / f, f], f = (0.05 + delta) / 0.05 (the spatial weights are the same
// exponential on both roads), and their weighted mean colour distances lie at most hullFactor(f^2) of the window's
// distance spread (3 x the window's channel spread) apart; the CPU's integer distances of the pixel truncated to
// 16 bits (c x 65535, a hair below the value) add up to 3 units, and the float sums of the n samples of the disc,
// taken in the same order, may part by n x 2^-24 of the same spread. t = (0.3333 mean - 0.02) x power (slot 1 x 20),
// held within 0..1, moves by power x 0.3333 times that, and the channel by that times |c - lum0|. Per pixel the sum
// of (1) and (2) and a unit of rounding; the largest and the mean over the picture.
PhotoBound chromaticPullBound(const Params& p, int w, int h, const std::vector<uint16_t>& rgb) {
    const auto unit = [](float v) { return std::isfinite(v) ? v : 0.0f; };
    const float q = MP_UI_GetQuality();
    const float m = unit(p.p[0][0]) * 50.0f * p.previewscalingfactor;
    const int margin = m >= 1e9f ? 1000000000 : (m > -1e9f ? static_cast<int>(m) : -1000000000);
    const float dd = static_cast<float>(margin) * q;
    const int disc = std::max(1, dd >= 500.0f ? 500 : (dd > 0.0f ? static_cast<int>(dd) : 0));
    const double power = std::max(0.0f, unit(p.p[1][0]) * 20.0f);
    const size_t n = static_cast<size_t>(w) * h;
    const TwinLuminances lum = twinLuminances(p, w, h, rgb);
    const std::vector<double>& lumF = lum.exact;
    const double delta = lum.delta;
    const double f = (0.05 + delta) / 0.05;
    const double hull = hullFactor(f * f);
    const double samples = (2.0 * disc + 1.0) * (2.0 * disc + 1.0);
    const std::vector<float> spread = windowSpreads(w, h, rgb, disc);
    double largest = 0.0, sum = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double distanceSpread = 3.0 * spread[i];
        const double dMean = hull * distanceSpread + 3.0 / 65535.0 + samples * std::ldexp(1.0, -24) * distanceSpread;
        const double dt = std::min(1.0, power * 0.3333 * dMean);
        double mean = 0.0;
        for (int k = 0; k < 3; ++k) {
            const double b = std::min(1.0, std::fabs(lumF[i] - lum.plane[i]) + dt * std::fabs(rgb[3 * i + k] / 65535.0 - lumF[i]));
            largest = std::max(largest, b);
            mean += b / 3.0;
        }
        sum += mean;
    }
    return {static_cast<int>(std::ceil(largest * 65535.0)) + 1, sum / static_cast<double>(n) * 65535.0 + 1.0};
}

// PencilPaint: both roads sum the same edge terms of the same plane values over the disc of radius
// r = max(2, trunc(25 x scale)) (at most (2r + 1)^2 terms within 0..1), the device with direct powers and a
// float sum, which puts their mean within n x 2^-24 of each other; J = (mean - 0.4) x 1.66666 then takes an index
// of its 16-bit steps up to k = 1.67 n 2^-24 x 65535 + 1 steps apart, and the stroke K = (i / 65535)^h
// (h = (1 - slot 1) x 0.5 + 0.4 <= 0.9) moves by at most (k / 65535)^h (a power below 1 moves by at most the
// power of the move), faded in by the spline L <= 1; a unit of rounding besides. Any pixel's sum may be the one
// that lands its index elsewhere, so the mean is bounded by the same figure (measured far below it: 0.001 at the
// defaults on the photographs).
PhotoBound pencilBound(const Params& p, int, int, const std::vector<uint16_t>&) {
    const int r = std::max(2, static_cast<int>(25.0f * p.previewscalingfactor));
    const double n = (2.0 * r + 1.0) * (2.0 * r + 1.0);
    const double k = std::floor(1.67 * n / 16777216.0 * 65535.0) + 1.0;
    const double h = (1.0 - std::clamp(p.p[1][0], 0.0f, 1.0f)) * 0.5 + 0.4;
    const int largest = static_cast<int>(std::ceil(std::pow(k / 65535.0, h) * 65535.0)) + 1;
    return {largest, static_cast<double>(largest)};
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
         // full strength, and the range weights see the offset too (chromaticPullBound).
         -1,
         -1.0,
         -1.0,
         chromaticPullBound},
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
         // On camera photographs the largest difference and the mean are a stroke index a rounding apart
         // (pencilBound).
         -1,
         -1.0,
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
            // The photograph bound completes the record as the runner does.
            EXPECT_EQ(done.gpu_loopstep_mulitplier,
                      MP_GetKernelScale("MP_calcPixelLocalWhitebalance") * MP_UI_GetSampleRate() * 17.5f);
            EXPECT_EQ(done.unit_kernel_multiplier, MP_UI_GetQuality());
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

