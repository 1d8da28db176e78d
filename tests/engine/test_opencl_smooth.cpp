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
// pixel's gain by about 0.001 / lum0 in flat areas; besides, at the picture's edges the CPU repeats the edge
// row and column (nine values), the device averages the samples inside. It therefore shares the family bound
// rather than a bound of a few units.
//
// On camera photographs each row bounds what its causes can reach on the picture (ToneCase::photoBound): the
// hull of two weightings of each pixel's window for the disc kernels, both rules followed exactly for the
// 3 x 3 min/max denoiser.
#include "test_opencl_tone_support.h"

#include "engine/filters/tone/mp_lumplane.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace oktest::ocl::tone {

namespace {

constexpr int kFamilyMax = 3276;       // 5 % of 65535
constexpr double kFamilyMean = 655.35; // 1 % of 65535

// The weight ratio of the smoothing family's two roads over one window: the spatial weight exp(-k^2 / r^2)
// against exp(-k^2 / (2 r^2)) parts by exp(-k^2 / (2 r^2)), within [1 / e, 1] for k^2 <= 2 r^2 (the kernel
// shape of the engine's exponent lies inside the circle of the disc radius, which lies within sqrt(2) r: the
// radius is the disc's lowered to a multiple of the step, some r / 17); the range weight 1 / (d + c) at
// differences up to planeLag apart by at most 1 + lag / (65535 c). Their product's ratio R gives the hull
// factor of the weighted means.
double smoothLagHull(const Params& p, double c) {
    return hullFactor(std::exp(1.0) * (1.0 + planeLag(p) / (65535.0 * c)));
}
// How far x^e and y^e lie apart at most for x, y in 0..1 within delta of each other and at most top: delta^e
// for e <= 1 (a power below 1 moves by at most the power of the move), e x (top + delta)^(e - 1) x delta above.
double smoothPowerStep(double top, double e, double delta) {
    return e <= 1.0 ? std::pow(delta, e) : e * std::pow(std::min(1.0, top + delta), e - 1.0) * delta;
}

// The window's half-size: the radius slider times the largest radius and the preview scale, and a pixel.
int smoothReach(const Params& p, float largest) {
    return static_cast<int>(std::clamp(p.p[0][0], 0.0f, 1.0f) * largest * p.previewscalingfactor) + 1;
}

// VeilingGlare: the bilateral means m (range constant 0.01) part by at most H x spread of the window per
// channel; the lift c +- |c - m|^p (p = 1 - s / 2 <= 1) then by at most 2^(1 - p) (H spread)^p (a power below
// 1 moves by at most the power of the move, twice half of it where m crosses c), and the CPU's power table
// adds (1 / 65535)^p for its whole-step argument; mixed by the strength s.
PhotoBound veilingBound(const Params& p, int w, int h, const std::vector<uint16_t>& rgb) {
    const double s = std::clamp(p.p[1][0], 0.0f, 1.0f), e = 1.0 - s * 0.5, H = smoothLagHull(p, 0.01);
    return windowBound(w, h, rgb, smoothReach(p, 500.0f), [&](double spread) {
        return s * (std::pow(2.0, 1.0 - e) * std::pow(H * spread, e) + std::pow(1.0 / 65535.0, e));
    });
}

// DeNoiseVariance: the colour is M (1 - v) + c v, M the bilateral mean (range constant 0.05), v the weighted
// mean of |d|^e (e = s1 x 0.999 + 0.001). M parts by at most H x spread; v by at most H x spread^e through
// the weights and by (lag / 65535)^e through the values (the differences of the two roads lie up to planeLag
// apart: a neighbour within that of the pixel's luminance adds nearly 0 on one road and nearly 1 on the other
// at the smallest e), held to 1; |M - c| <= spread.
PhotoBound varianceBound(const Params& p, int w, int h, const std::vector<uint16_t>& rgb) {
    const double e = std::clamp(p.p[1][0], 0.0f, 1.0f) * 0.999 + 0.001, H = smoothLagHull(p, 0.05);
    const double step = std::pow(planeLag(p) / 65535.0, e);
    return windowBound(w, h, rgb, smoothReach(p, 50.0f), [&](double spread) {
        const double dv = std::min(1.0, H * std::pow(spread, e) + step);
        return H * spread + dv * spread;
    });
}

// ChannelSmooth: each channel is c (1 - a) + m a, a its amount (slots 1 to 3); the bilateral means m (range
// constant 0.05) part by at most H x the window's spread, so the result by the largest a x H x spread.
PhotoBound channelSmoothBound(const Params& p, int w, int h, const std::vector<uint16_t>& rgb) {
    double a = 0.0;
    for (int k = 1; k <= 3; ++k)
        a = std::max(a, static_cast<double>(std::clamp(p.p[k][0], 0.0f, 1.0f)));
    const double H = smoothLagHull(p, 0.05);
    const WindowExtremes x = windowExtremes(w, h, rgb, smoothReach(p, 500.0f));
    return pixelBoundOf(x.spread.size(), [&](size_t i) { return a * H * x.spread[i]; });
}

// ImageSmooth's mix E = v c + (1 - v) m (the mask curve, flat in every setting of the checks, weighs both
// roads alike): m the bilateral mean (range constant 0.05), v the weighted mean of |d|^e, e = (s1 x 0.999 +
// 0.001) x 2, d the luminance differences. The roads part by (v' - v)(c - m) + (1 - v)(m' - m): m by at most
// H x spread S; v by H x S^e through the weights and through its values, whose differences lie up to
// planeLag apart, by smoothPowerStep; |c - m| <= S.
struct ImageSmoothCause {
    double H, e, delta;
    explicit ImageSmoothCause(const Params& p)
        : H(smoothLagHull(p, 0.05)), e((std::clamp(p.p[1][0], 0.0f, 1.0f) * 0.999 + 0.001) * 2.0),
          delta(planeLag(p) / 65535.0) {}
    double operator()(double S) const {
        const double dv = std::min(1.0, H * std::pow(S, e) + smoothPowerStep(S, e, delta));
        return dv * S + H * S;
    }
};
PhotoBound imageSmoothBound(const Params& p, int w, int h, const std::vector<uint16_t>& rgb) {
    const ImageSmoothCause cause(p);
    const WindowExtremes x = windowExtremes(w, h, rgb, smoothReach(p, 500.0f));
    return pixelBoundOf(x.spread.size(), [&](size_t i) { return cause(x.spread[i]); });
}

// ColorSmooth and SkySmooth: E = h e1 + (1 - h) c, e1 ImageSmooth's mix and h = (1 - delta)^24, delta a third
// of the summed differences of the reference's direction and the window mean's. The CPU takes the mean's
// direction from its weighted sums (their + 0.001 is some 1e-8 of a mean) and h from a table of 65536
// entries at the truncated 1 - delta (24 / 65535 at most), the device from the mean plus 0.001 on every
// channel. The roads part by (h' - h)(e1 - c) + h (e1' - e1), |e1 - c| <= S. Two vectors a, b have directions
// at most 2 |a - b| / |b| apart, and |a - b| <= sqrt(3) (H S + 0.001) (the means part by H x S per channel);
// |b| is at least the length of the window's per-channel minima plus 0.001. The directions' summed
// differences are at most sqrt(3) times their distance, and (1 - delta)^24 moves by at most 8 x their move:
// h by at most 48 (H S + 0.001) / |b| plus the table's step.
PhotoBound colourSmoothBound(const Params& p, int w, int h, const std::vector<uint16_t>& rgb) {
    const ImageSmoothCause cause(p);
    const WindowExtremes x = windowExtremes(w, h, rgb, smoothReach(p, 500.0f));
    const double guard = 0.001;
    return pixelBoundOf(x.spread.size(), [&](size_t i) {
        const double S = x.spread[i];
        const double b = std::sqrt(static_cast<double>(x.low[i]) * x.low[i] + 3.0 * guard * guard);
        const double dh = std::min(1.0, 48.0 * (cause.H * S + guard + 1e-7) / b + 25.0 / 65535.0);
        return dh * S + cause(S);
    });
}

// Focus: E = alpha c + (1 - alpha) m, alpha = z^4 of the pixel's position (the same formula on both roads),
// m the bilateral mean (range constant 0.25, the window clipped): the roads part by (1 - alpha) x H x spread.
PhotoBound focusBound(const Params& p, int w, int h, const std::vector<uint16_t>& rgb) {
    const double H = smoothLagHull(p, 0.25);
    const WindowExtremes x = windowExtremes(w, h, rgb, smoothReach(p, 500.0f));
    const float V = 1.99f * std::pow(1.0f - std::clamp(p.p[1][0], 0.0f, 1.0f), 0.33f);
    const float cx = std::clamp(p.p[2][0], 0.0f, 1.0f), cy = std::clamp(p.p[2][1], 0.0f, 1.0f);
    const float fw = static_cast<float>(w), fh = static_cast<float>(h), sd = std::min(fw, fh);
    const float dz = 2.0f - std::fabs(V);
    return pixelBoundOf(x.spread.size(), [&](size_t i) {
        const float dy = (static_cast<float>(i / static_cast<size_t>(w)) * (1.0f / fh) - cy) * (fh / sd);
        const float dx = (static_cast<float>(i % static_cast<size_t>(w)) * (1.0f / fw) - cx) * (fw / sd);
        const float z = dz / std::sqrt(dx * dx + dy * dy + dz * dz);
        const double alpha = static_cast<double>(z * z * (z * z));
        return (1.0 - alpha + 1e-5) * H * x.spread[i];
    });
}

// DeNoiseMinMax on both roads' rules, cheap enough to follow exactly: its window is the 3 x 3 around the
// pixel. The CPU takes the 16-bit plane (Q14 weights), the centre's plane value D0, the edge rows and
// columns repeated (nine values always) and the ratio mean / (D0 + 0.001) in 16-bit units, a gain of 1 where
// D0 or the range is 0; the device the float luminances of the samples inside the picture, their mean over
// their number and mean / (lum0 + 0.001) in 0..1 units, so a dark pixel's ratio parts by up to 65 units of
// 16-bit scale in its divisor. Each road's gain G is computed here by its rule and the value c moves by
// c (G - 1) x t on both (the mask curve t, flat in every setting of the checks, weighs both alike): the bound
// at each value is c |G - G'|, plus 2e-5 of the value for the single-precision steps and a unit for the
// truncating writes.
PhotoBound minMaxModelBound(const Params& p, int w, int h, const std::vector<uint16_t>& rgb) {
    std::vector<uint16_t> plane(static_cast<size_t>(w) * h);
    Params copy = p;
    EXPECT_TRUE(MP_RunLumPlane(w, h, rgb.data(), plane.data(), &copy));
    std::vector<float> lum(plane.size());
    for (size_t i = 0; i < lum.size(); ++i)
        lum[i] = rgb[i * 3] / 65535.0f * p.lumr + rgb[i * 3 + 1] / 65535.0f * p.lumg + rgb[i * 3 + 2] / 65535.0f * p.lumb;
    const float k = std::pow(std::clamp(p.p[0][0], 0.0f, 1.0f), 0.25f) * 0.99f;
    const float k4 = std::pow(k, 4.0f), kq = std::pow(k, 0.25f);
    // A flat mask curve weighs the gain by its value on both roads; another by at most 1.
    double t = 1.0;
    const float* curve = p.p[1];
    if (std::all_of(curve + 3, curve + 12, [&](const float& y) { return (&y - curve) % 2 == 0 || y == curve[1]; }))
        t = std::clamp(curve[1], 0.0f, 1.0f);
    double largest = 0.0, sum = 0.0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = static_cast<size_t>(y) * w + x;
            // The CPU: nine plane values, edges repeated.
            const int D0 = plane[i];
            int lo = D0, hi = D0, s16 = 0;
            // The device: the float luminances inside the picture.
            const float l0 = lum[i];
            float flo = l0, fhi = l0, fs = 0.0f;
            int n = 0;
            for (int ky = -1; ky <= 1; ++ky)
                for (int kx = -1; kx <= 1; ++kx) {
                    const int yy = std::clamp(y + ky, 0, h - 1), xx = std::clamp(x + kx, 0, w - 1);
                    const int v = plane[static_cast<size_t>(yy) * w + xx];
                    lo = std::min(lo, v);
                    hi = std::max(hi, v);
                    s16 += v;
                    if (yy == y + ky && xx == x + kx) {
                        const float l = lum[static_cast<size_t>(yy) * w + xx];
                        flo = std::min(flo, l);
                        fhi = std::max(fhi, l);
                        fs += l;
                        ++n;
                    }
                }
            float Gc = 1.0f;
            if (D0 > 0 && hi > lo) {
                const float S = std::min(static_cast<float>(hi - lo) / 65535.0f * ((1.0f - k4) * 10.0f + 1.0f), 1.0f);
                const float ratio = static_cast<float>(s16) * 0.111111f / (static_cast<float>(D0) + 0.001f);
                Gc = (1.0f - kq) + (ratio * (1.0f - S) + S) * kq;
            }
            const float S = std::min((fhi - flo) * ((1.0f - k4) * 10.0f + 1.0f), 1.0f);
            const float Gd = (1.0f - kq) + (fs / static_cast<float>(n) / (l0 + 0.001f) * (1.0f - S) + S) * kq;
            for (int c = 0; c < 3; ++c) {
                const double v = rgb[i * 3 + c];
                const double b = std::min(65535.0, t * v * std::fabs(static_cast<double>(Gc) - Gd) +
                                                       2e-5 * v * std::max(1.0, static_cast<double>(std::max(Gc, Gd))));
                largest = std::max(largest, b);
                sum += b;
            }
        }
    return {static_cast<int>(std::ceil(largest)) + 1, sum / (3.0 * static_cast<double>(w) * h) + 1.0};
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
         "the mean divided by lum0 + 0.001 in 0..1 units against + 0.001 in 16-bit units; edge rows repeated "
         "against the samples inside; float luminance against the Q14 plane",
         // A strength at or below 0.001 is neutral (the runner skips the kernel): downwards the mask curve
         // leaves the range instead.
         [](Params* p, float v) {
             if (v > 0.0f)
                 p->p[0][0] = v;
             else
                 curve(p, 1, {v, v, v, v, v, v});
         },
         {},
         // On camera photographs each road's gain by its own rule at every pixel (minMaxModelBound).
         -1,
         -1.0,
         -1.0,
         minMaxModelBound},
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
         // On camera photographs: what the weights can reach in each pixel's window (channelSmoothBound).
         -1,
         -1.0,
         -1.0,
         channelSmoothBound},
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
         // On camera photographs: what the weights and the powers' whole steps can reach in each pixel's window
         // (imageSmoothBound).
         -1,
         -1.0,
         -1.0,
         imageSmoothBound},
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
         // On camera photographs: what the weights and the mean's direction can reach in each pixel's window
         // (colourSmoothBound).
         -1,
         -1.0,
         -1.0,
         colourSmoothBound},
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
         // As ColorSmooth (colourSmoothBound).
         -1,
         -1.0,
         -1.0,
         colourSmoothBound},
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
         // On camera photographs: what the weights can reach in each pixel's window outside the sharp area
         // (focusBound).
         -1,
         -1.0,
         -1.0,
         focusBound},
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
