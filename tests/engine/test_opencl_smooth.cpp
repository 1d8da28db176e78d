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

// The pixel models of SkySmooth, Focus and VeilingGlare (defined after the table).
void skySmoothPixelSpan(const Params& p, int w, int h, const std::vector<uint16_t>& rgb, int x, int y,
                        double lo[3], double hi[3]);
void focusPixelSpan(const Params& p, int w, int h, const std::vector<uint16_t>& rgb, int x, int y,
                    double lo[3], double hi[3]);
void veilingPixelSpan(const Params& p, int w, int h, const std::vector<uint16_t>& rgb, int x, int y,
                      double lo[3], double hi[3]);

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

// ---- pixel models: channel, image and colour smoothing
//
// The hull bounds above hold a whole picture to the spread of each pixel's window, which at large radii is most
// of the range. At single pixels the host follows both roads through the pixel's own window instead, with the
// record completed as the runner completes it (quality, the loop-step multiplier kernel scale x sample rate x
// 17.5):
// - the CPU road as its rows compute, in single precision and in their order: the neighbourhood's window (rows
//   from -min(r, disc) and the kernel shape's half-widths, clipped, on the step lattice), the spatial weight
//   from the engine's table exp(-trunc(k^2 x 65535 / (2 r^2)) / 65535), the range weight 1 / (|Lc - P| x
//   (1 / 65535) + 0.05) of the truncated centre luminance Lc and the Q14 plane values P, the power table
//   (i / 65535)^e at that whole difference, the curve table at Lc, and the table x^24 at the truncated
//   1 - delta of the sums' direction: the value the CPU writes, taken as it is;
// - the device road in double precision by its own rule: its window (radius and step from its own loop-step
//   multiplier, rows from -min(r, disc), the half-widths from its float formula of the kernel shape; a half-width
//   within 1e-5 of a whole number may truncate either way under the device's own powers, so such a row is taken both
//   ways), exp(-k^2 / r^2) / (d + 0.05) on float luminances d, direct powers |d|^e, the mean plus 0.001 normalised
//   and (1 - delta)^24 exactly. What single precision leaves open there is held as a range: two float luminances (a
//   dot product of three products each) lie within 6 u (u = 2^-24) of their values and the host's own float copy as
//   close, so a difference d within 1e-6 (a neighbour of the centre's very colour has d = 0 exactly and the power 0
//   on both; one whose d may be 0 takes a power anywhere from 0 to (d + 1e-6)^e, others d^e (1 - max(1, e) x) to d^e
//   (1 + e x + (e x)^2), x = 1e-6 / d); the exponential (3 ulp), the power and the division hold the weight to 2e-6
//   and the power to 2e-6. Weights within a ratio R of the modelled ones move a weighted mean by at most
//   hullFactor(R) x the spread of what it averages; a float sum of positive terms lies within u x (the sum of its
//   partial sums) of the exact one, each term within 3 u (the colour's conversion and the product), and a quotient
//   adds a rounding. The mix c + h (1 - v)(m - c) (h = 1 for ImageSmooth's flat curve, v = 0 and h = the amount for
//   ChannelSmooth) is linear in each of m, v and h, so its range is taken at the corners of theirs; (1 - delta)^24
//   moves by at most 24 (1 - delta)^23 x delta's move, and delta by at most 2 / sqrt(3) x |the mean's move| / |mean +
//   0.001| (a direction moves by at most twice the relative move of its vector, a third of the summed components by
//   sqrt(3) / 3 of the direction's), plus 2e-6 for the normalising in float.
// The span is both roads' values with the device's range, plus 0.05 units for the finishing steps' float
// rounding (a few operations on values up to 1: 2^-21 of full scale). A mask curve that is not flat (no setting
// of the photograph check has one) is not modelled: the whole range.

enum class SmoothPixelKind { Channel, Image, Colour };

// A slider, colour or position value as both roads read it.
float smoothPixelUnit(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }

// Both roads' windows and constants for one record and picture, built once for all the pixels of a view.
struct SmoothPixelRoads {
    std::vector<unsigned char> key;
    SmoothPixelKind kind = SmoothPixelKind::Channel;
    int w = 0, h = 0;
    const uint16_t* data = nullptr;
    MP_Neighbourhood nb;  // the CPU's window
    float cpuScale = 0.0f; // the spatial table's scale 65535 / (2 r^2)
    int32_t q14[3] = {0, 0, 0};
    int devR = 1, devStep = 1, devRows = 1;
    float devInvR2 = 1.0f;
    bool devPanorama = false;
    // The device's half-widths [500 + ky]; for a row whose half-width lies at a knife edge (the device's own
    // powers may truncate it either way) the other one it may take and the row pair's number, else -1.
    std::vector<int> devHalf, devOther, devKnife;
    int knives = 0;
    float e = 1.0f;           // the power of ImageSmooth and ColorSmooth
    std::vector<float> cpuRange, cpuPower; // the CPU's tables of the range weight and of (i / 65535)^e
    float amount[3] = {0.0f, 0.0f, 0.0f};
    bool curveFlat = true;
    float curveY = 1.0f;
    std::vector<float> curve; // the CPU's table of the mask curve
    float cpuRef[3] = {0.0f, 0.0f, 0.0f};
    double devRef[3] = {0.0, 0.0, 0.0};
};

const SmoothPixelRoads& smoothPixelRoadsOf(SmoothPixelKind kind, const char* kernel, const Params& p, int w, int h,
                                           const std::vector<uint16_t>& rgb) {
    static std::unique_ptr<SmoothPixelRoads> cached;
    const auto* bytes = reinterpret_cast<const unsigned char*>(&p);
    if (cached && cached->kind == kind && cached->w == w && cached->h == h && cached->data == rgb.data() &&
        std::equal(bytes, bytes + sizeof(Params), cached->key.begin()))
        return *cached;
    cached = std::make_unique<SmoothPixelRoads>();
    SmoothPixelRoads& m = *cached;
    m.key.assign(bytes, bytes + sizeof(Params));
    m.kind = kind;
    m.w = w;
    m.h = h;
    m.data = rgb.data();
    Params rec = p;
    rec.width = w;
    rec.height = h;
    rec.y_offset = 0;
    rec.unit_kernel_multiplier = MP_UI_GetQuality();
    rec.gpu_loopstep_mulitplier = rec.cpu_loopstep_mulitplier =
        MP_GetKernelScale(kernel) * MP_UI_GetSampleRate() * 17.5f;
    const float s0 = smoothPixelUnit(p.p[0][0]);
    const int margin = MP_TruncToInt(s0 * 500.0f * rec.previewscalingfactor);
    const int disc = std::clamp(MP_TruncToInt(static_cast<float>(margin) * rec.unit_kernel_multiplier), 1, 500);
    // The CPU: the neighbourhood and the spatial table of its dispatcher.
    const MP_RadiusStep rs = MP_calcLoopstep(s0, 500.0f, &rec);
    Params shape = rec;
    EXPECT_EQ(m.nb.prepare(w, h, rs.radius, rs.step, MP_UI_GetPanoramaMode() != 0, &shape, disc), 0);
    m.cpuScale = 65535.0f / static_cast<float>(rs.radius * 2 * rs.radius);
    m.q14[0] = MP_LumWeight14(p.lumr);
    m.q14[1] = MP_LumWeight14(p.lumg);
    m.q14[2] = MP_LumWeight14(p.lumb);
    // The device: its radius, step and kernel shape, computed as its kernel does.
    {
        const float product = s0 * 500.0f * rec.previewscalingfactor * rec.unit_kernel_multiplier;
        int r = product >= 500.0f ? 500 : (product > 0.0f ? static_cast<int>(product) : 0);
        const float div = rec.gpu_loopstep_mulitplier;
        const int d = div >= 1.0f ? (div < 1.0e6f ? static_cast<int>(div) : 1000000) : 1;
        m.devStep = std::clamp(rec.loopstep, 1, 1001) + r / d;
        r -= r % m.devStep;
        m.devR = std::max(r, 1);
        m.devRows = std::min(m.devR, disc);
        m.devInvR2 = 1.0f / static_cast<float>(m.devR * m.devR);
        m.devPanorama = rec.panoramamode != 0;
        float ke = rec.kernel_exponent;
        if (!(ke >= 0.0f))
            ke = 0.0f;
        const float rf = static_cast<float>(disc);
        auto odd = [](int v) { return std::min(v % 2 == 0 ? v + 1 : v, 500); };
        m.devHalf.assign(MP_KERNEL_LX_SIZE, 0);
        m.devOther.assign(MP_KERNEL_LX_SIZE, -1);
        m.devKnife.assign(MP_KERNEL_LX_SIZE, -1);
        for (int ky = 0; ky <= m.devRows; ++ky) {
            const float hw = rf * std::pow(1.0f - std::pow(static_cast<float>(ky) * (1.0f / rf), 2.0f / ke),
                                           ke * 0.5f);
            const int v = odd(hw >= 500.0f ? 500 : (hw > 0.0f ? static_cast<int>(hw) : 0));
            m.devHalf[500 + ky] = m.devHalf[500 - ky] = v;
            // A half-width a hair from a whole number may truncate either way under the device's own powers
            // (the centre row and the disc's ends take exact powers of 1 and 0).
            const float whole = std::round(hw);
            if (ky != 0 && ky != disc && whole >= 1.0f && std::fabs(hw - whole) < 1e-5f * hw) {
                const int other = odd(static_cast<int>(hw < whole ? whole : whole - 1.0f));
                if (other != v) {
                    m.devOther[500 + ky] = m.devOther[500 - ky] = other;
                    m.devKnife[500 + ky] = m.devKnife[500 - ky] = m.knives++;
                }
            }
        }
    }
    const float s1 = smoothPixelUnit(p.p[1][0]);
    m.e = (s1 * 0.999f + 0.001f) * 2.0f;
    m.cpuRange.resize(65536);
    for (int i = 0; i < 65536; ++i)
        m.cpuRange[static_cast<size_t>(i)] = 1.0f / (static_cast<float>(i) * MP_INV65535 + 0.05f);
    if (kind != SmoothPixelKind::Channel) {
        m.cpuPower.resize(65536);
        for (int i = 0; i < 65536; ++i)
            m.cpuPower[static_cast<size_t>(i)] = std::pow(static_cast<float>(i) * MP_INV65535, m.e);
    }
    m.amount[0] = s1;
    m.amount[1] = smoothPixelUnit(p.p[2][0]);
    m.amount[2] = smoothPixelUnit(p.p[3][0]);
    if (kind == SmoothPixelKind::Image) {
        const float* q = p.p[2];
        m.curveFlat = q[3] == q[1] && q[5] == q[1] && q[7] == q[1] && q[9] == q[1] && q[11] == q[1];
        m.curveY = std::clamp(q[1], 0.0f, 1.0f);
        m.curve.assign(65536, 0.0f);
        MP_cubicSplineTable(0, 65536, m.curve.data(), q[0], q[2], q[4], q[6], q[8], q[10], q[1], q[3], q[5], q[7],
                            q[9], q[11]);
    }
    if (kind == SmoothPixelKind::Colour) {
        float q[3];
        double len = 0.0;
        for (int k = 0; k < 3; ++k) {
            q[k] = smoothPixelUnit(p.p[2][2 + k]) + 0.001f;
            m.devRef[k] = q[k];
            len += m.devRef[k] * m.devRef[k];
        }
        MP_Normalize3(q);
        for (int k = 0; k < 3; ++k) {
            m.cpuRef[k] = q[k];
            m.devRef[k] /= std::sqrt(len);
        }
    }
    return m;
}

// The CPU road's value of each channel at (x, y) (16-bit units, before the write), step for step as its rows.
void smoothPixelCpu(const SmoothPixelRoads& m, const Params& p, const std::vector<uint16_t>& rgb, int x, int y,
                    double out[3]) {
    const uint16_t* s = &rgb[(static_cast<size_t>(y) * m.w + x) * 3];
    const float c[3] = {s[0] * MP_INV65535, s[1] * MP_INV65535, s[2] * MP_INV65535};
    const int Lc = MP_TableIndex(((c[1] * p.lumg + c[0] * p.lumr) + c[2] * p.lumb) * 65535.0f);
    float sw = 0.0f, sc[3] = {0.0f, 0.0f, 0.0f}, sa = 0.0f;
    const bool withPower = m.kind != SmoothPixelKind::Channel;
    const int n = m.nb.visit(x, y, [&](int ky, int kx, int sy, int sx) {
        const uint16_t* q = &rgb[(static_cast<size_t>(sy) * m.w + sx) * 3];
        const int P = MP_LumPlaneValue(m.q14[0], m.q14[1], m.q14[2], q[0], q[1], q[2]);
        const int ad = std::abs(Lc - P);
        const float v = static_cast<float>(kx * kx + ky * ky) * m.cpuScale;
        const float spatial = MP_Tables.negExp[v >= 65535.0f ? 65535 : (v > 0.0f ? static_cast<int>(v) : 0)];
        const float wt = spatial * m.cpuRange[static_cast<size_t>(ad)];
        sw += wt;
        for (int k = 0; k < 3; ++k)
            sc[k] += static_cast<float>(q[k]) * wt;
        if (withPower)
            sa += m.cpuPower[static_cast<size_t>(ad)] * wt;
    });
    float e[3] = {c[0], c[1], c[2]};
    if (n > 0 && sw > 0.0f) {
        const float f = (1.0f / sw) * MP_INV65535;
        const float mean[3] = {sc[0] * f, sc[1] * f, sc[2] * f};
        if (m.kind == SmoothPixelKind::Channel) {
            for (int k = 0; k < 3; ++k)
                e[k] = (1.0f - m.amount[k]) * c[k] + m.amount[k] * mean[k];
        } else {
            const float va = sa * (1.0f / sw), ua = 1.0f - va;
            float e1[3];
            for (int k = 0; k < 3; ++k)
                e1[k] = va * c[k] + ua * mean[k];
            if (m.kind == SmoothPixelKind::Image) {
                const float t = m.curve[static_cast<size_t>(Lc)], u = 1.0f - t;
                for (int k = 0; k < 3; ++k)
                    e[k] = u * c[k] + t * e1[k];
            } else {
                const float nr = sc[0] + 0.001f, ng = sc[1] + 0.001f, nb = sc[2] + 0.001f;
                const float len = std::sqrt(nr * nr + ng * ng + nb * nb);
                const float delta = (std::fabs(m.cpuRef[0] - nr / len) + std::fabs(m.cpuRef[1] - ng / len) +
                                     std::fabs(m.cpuRef[2] - nb / len)) *
                                    0.33333f;
                const float at = (1.0f - delta) * 65535.0f;
                const int i = (at >= 0.0f && at < 2147483520.0f) ? (static_cast<int>(at) & 0xFFFF) : 0;
                const float t = std::pow(static_cast<float>(i) * MP_INV65535, 24.0f), u = 1.0f - t;
                for (int k = 0; k < 3; ++k)
                    e[k] = t * e1[k] + u * c[k];
            }
        }
    }
    for (int k = 0; k < 3; ++k)
        out[k] = static_cast<double>(e[k] * 65535.0f);
}

// The device road's sums over part of a window with the modelled weights, and the sums of their partial sums
// (for the float sums' rounding).
struct SmoothDeviceSums {
    double sw = 0.0, sc[3] = {0.0, 0.0, 0.0}, spLo = 0.0, spHi = 0.0;
    double pw = 0.0, pc[3] = {0.0, 0.0, 0.0}, pp = 0.0;
    int n = 0;
};
// What the samples of a window reach: each channel's extremes, the powers' extremes and the extremes of the
// ratio of a weight the device may hold to the modelled one.
struct SmoothDeviceReach {
    double cmin[3] = {1.0, 1.0, 1.0}, cmax[3] = {0.0, 0.0, 0.0}, pmin = 1.0, pmax = 0.0, rlo = 1.0, rhi = 1.0;
};

// The range of the device's value of each channel (0..1) from a window's sums, widened by what single precision
// leaves open, at the corners of the mean's, v's and h's ranges.
void smoothDeviceEffect(const SmoothPixelRoads& m, const SmoothDeviceSums& t, const SmoothDeviceReach& q,
                        const double c[3], double lo[3], double hi[3]) {
    constexpr double u = 1.0 / 16777216.0, ep = 2e-6;
    if (t.n == 0 || !(t.sw > 0.0)) {
        for (int k = 0; k < 3; ++k)
            lo[k] = hi[k] = c[k];
        return;
    }
    const double H = hullFactor(q.rhi / q.rlo);
    const double relW = u * t.pw / t.sw + 3.0 * u;
    double mean[3], mlo[3], mhi[3];
    for (int k = 0; k < 3; ++k) {
        mean[k] = t.sc[k] / t.sw;
        const double rel = (t.sc[k] > 0.0 ? u * t.pc[k] / t.sc[k] : 0.0) + 3.0 * u + relW + u;
        const double r = H * (q.cmax[k] - q.cmin[k]) + rel * mean[k];
        mlo[k] = mean[k] - r;
        mhi[k] = mean[k] + r;
    }
    double vlo = 0.0, vhi = 0.0;
    if (m.kind != SmoothPixelKind::Channel) {
        const double rel = (t.spHi > 0.0 ? u * t.pp / t.spHi : 0.0) + 3.0 * u + relW + u;
        const double hull = H * std::max(0.0, q.pmax - q.pmin);
        vlo = t.spLo / t.sw * (1.0 - rel) - hull;
        vhi = t.spHi / t.sw * (1.0 + rel) + hull;
    }
    // The weight h of the mix: the amount (ChannelSmooth, per channel), the flat curve (ImageSmooth), or
    // (1 - delta)^24 of the mean's direction (ColorSmooth).
    double hlo = 1.0, hhi = 1.0;
    if (m.kind == SmoothPixelKind::Image)
        hlo = hhi = m.curveY;
    if (m.kind == SmoothPixelKind::Colour) {
        double a[3], da = 0.0, la = 0.0;
        for (int k = 0; k < 3; ++k) {
            a[k] = mean[k] + 0.001;
            la += a[k] * a[k];
            const double move = std::max(mhi[k] - mean[k], mean[k] - mlo[k]);
            da += move * move;
        }
        la = std::sqrt(la);
        double delta = 0.0;
        for (int k = 0; k < 3; ++k)
            delta += std::fabs(m.devRef[k] - a[k] / la);
        delta /= 3.0;
        const double move = 2.0 / std::sqrt(3.0) * std::sqrt(da) / la + 2e-6;
        hlo = std::pow(std::max(1.0 - delta - move, 0.0), 24.0) * (1.0 - ep);
        hhi = std::pow(std::clamp(1.0 - delta + move, 0.0, 1.0), 24.0) * (1.0 + ep);
    }
    for (int k = 0; k < 3; ++k) {
        if (m.kind == SmoothPixelKind::Channel) {
            hlo = hhi = m.amount[k];
            vlo = vhi = 0.0;
        }
        lo[k] = 1e300;
        hi[k] = -1e300;
        for (double hh : {hlo, hhi})
            for (double vv : {vlo, vhi})
                for (double mm : {mlo[k], mhi[k]}) {
                    const double e = c[k] + hh * (1.0 - vv) * (mm - c[k]);
                    lo[k] = std::min(lo[k], e);
                    hi[k] = std::max(hi[k], e);
                }
    }
}

// The range of the device road's value of each channel at (x, y) (16-bit units), its rule in double precision
// with what single precision leaves open. The rows at a knife edge are summed for both half-widths apart, and
// every way they can fall is finished from the rest's sums: inserted samples raise each later partial sum by at
// most their own sum, so the partial sums' sum grows by at most (samples) x (their sum).
void smoothPixelDevice(const SmoothPixelRoads& m, const Params& p, const std::vector<uint16_t>& rgb, int x, int y,
                       double lo[3], double hi[3]) {
    constexpr double dd = 1e-6, ew = 2e-6, ep = 2e-6;
    constexpr int kKnives = 6;
    auto colourAt = [&](int px, int py, float f[3]) {
        const uint16_t* q = &rgb[(static_cast<size_t>(py) * m.w + px) * 3];
        for (int k = 0; k < 3; ++k)
            f[k] = static_cast<float>(q[k]) / 65535.0f;
        return q;
    };
    float c0[3];
    const uint16_t* s = colourAt(x, y, c0);
    const float lum0 = c0[0] * p.lumr + c0[1] * p.lumg + c0[2] * p.lumb;
    const bool withPower = m.kind != SmoothPixelKind::Channel;
    const double e = m.e;
    SmoothDeviceReach q;
    SmoothDeviceSums base, rows[kKnives][2];
    auto add = [&](SmoothDeviceSums& a, int kx, int ky) {
        float c1[3];
        const uint16_t* v = colourAt(((x + kx) % m.w + m.w) % m.w, y + ky, c1);
        const bool same = v[0] == s[0] && v[1] == s[1] && v[2] == s[2];
        const double d = same ? 0.0 : std::fabs(lum0 - (c1[0] * p.lumr + c1[1] * p.lumg + c1[2] * p.lumb));
        const double dl = same ? 0.0 : std::max(d - dd, 0.0), dh = same ? 0.0 : d + dd;
        const float arg = -static_cast<float>(kx * kx + ky * ky) * m.devInvR2;
        const double wt = std::exp(static_cast<double>(arg)) / (d + 0.05);
        q.rlo = std::min(q.rlo, (1.0 - ew) * (d + 0.05) / (dh + 0.05));
        q.rhi = std::max(q.rhi, (1.0 + ew) * (d + 0.05) / (dl + 0.05));
        a.sw += wt;
        a.pw += a.sw;
        for (int k = 0; k < 3; ++k) {
            a.sc[k] += c1[k] * wt;
            a.pc[k] += a.sc[k];
            q.cmin[k] = std::min(q.cmin[k], static_cast<double>(c1[k]));
            q.cmax[k] = std::max(q.cmax[k], static_cast<double>(c1[k]));
        }
        if (withPower) {
            // d^e within the power's rounding, and over d's own range: (d - dd)^e >= d^e (1 - max(1, e) x) and
            // (d + dd)^e <= d^e (1 + e x + (e x)^2) for x = dd / d <= 1/2.
            double pl = 0.0, ph = 0.0;
            if (d > 2.0 * dd) {
                const double pd = std::pow(d, e), xr = dd / d;
                pl = pd * (1.0 - std::max(1.0, e) * xr);
                ph = pd * (1.0 + e * xr + e * xr * e * xr);
            } else if (!same) {
                pl = dl > 0.0 ? std::pow(dl, e) : 0.0;
                ph = std::pow(dh, e);
            }
            pl *= 1.0 - ep;
            ph *= 1.0 + ep;
            a.spLo += pl * wt;
            a.spHi += ph * wt;
            a.pp += a.spHi;
            q.pmin = std::min(q.pmin, pl);
            q.pmax = std::max(q.pmax, ph);
        }
        ++a.n;
    };
    int first = -m.devRows;
    if (y + first < 0)
        first += ((-(y + first) + m.devStep - 1) / m.devStep) * m.devStep;
    const int last = y + m.devRows >= m.h - 1 ? m.h - 1 - y : m.devRows;
    for (int ky = first; ky <= last; ky += m.devStep) {
        const int knife = m.devKnife[500 + ky];
        for (int way = 0; way < (knife >= 0 ? 2 : 1); ++way) {
            const int hw = way == 0 ? m.devHalf[500 + ky] : m.devOther[500 + ky];
            SmoothDeviceSums& a = knife >= 0 ? rows[knife][way] : base;
            int kf = -hw, kl = hw;
            if (!m.devPanorama) {
                if (x + kf < 0)
                    kf += ((-(x + kf) + m.devStep - 1) / m.devStep) * m.devStep;
                if (x + kl > m.w - 1)
                    kl = m.w - 1 - x;
            }
            for (int kx = kf; kx <= kl; kx += m.devStep)
                add(a, kx, ky);
        }
    }
    double c[3];
    for (int k = 0; k < 3; ++k) {
        c[k] = c0[k];
        lo[k] = 1e300;
        hi[k] = -1e300;
    }
    for (int way = 0; way < (1 << m.knives); ++way) {
        SmoothDeviceSums t = base;
        SmoothDeviceSums extra;
        for (int i = 0; i < m.knives; ++i) {
            const SmoothDeviceSums& r = rows[i][way >> i & 1];
            extra.sw += r.sw;
            extra.spHi += r.spHi;
            t.sw += r.sw;
            t.spLo += r.spLo;
            t.spHi += r.spHi;
            for (int k = 0; k < 3; ++k) {
                extra.sc[k] += r.sc[k];
                t.sc[k] += r.sc[k];
            }
            t.n += r.n;
        }
        t.pw += t.n * extra.sw;
        t.pp += t.n * extra.spHi;
        for (int k = 0; k < 3; ++k)
            t.pc[k] += t.n * extra.sc[k];
        double elo[3], ehi[3];
        smoothDeviceEffect(m, t, q, c, elo, ehi);
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], elo[k] * 65535.0);
            hi[k] = std::max(hi[k], ehi[k] * 65535.0);
        }
    }
}

// The span of both roads at (x, y).
void smoothPixelSpan(SmoothPixelKind kind, const char* kernel, const Params& p, int w, int h,
                     const std::vector<uint16_t>& rgb, int x, int y, double lo[3], double hi[3]) {
    const SmoothPixelRoads& m = smoothPixelRoadsOf(kind, kernel, p, w, h, rgb);
    if (m.knives > 6 || !m.curveFlat) {
        for (int k = 0; k < 3; ++k) {
            lo[k] = 1.0;
            hi[k] = 0.0;
        }
        return;
    }
    double cpu[3];
    smoothPixelCpu(m, p, rgb, x, y, cpu);
    double dlo[3], dhi[3];
    smoothPixelDevice(m, p, rgb, x, y, dlo, dhi);
    for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(dlo[k], cpu[k]) - 0.05;
        hi[k] = std::max(dhi[k], cpu[k]) + 0.05;
    }
}
void channelSmoothPixelSpan(const Params& p, int w, int h, const std::vector<uint16_t>& rgb, int x, int y,
                            double lo[3], double hi[3]) {
    smoothPixelSpan(SmoothPixelKind::Channel, "MP_calcPixelChannelSmooth", p, w, h, rgb, x, y, lo, hi);
}
void imageSmoothPixelSpan(const Params& p, int w, int h, const std::vector<uint16_t>& rgb, int x, int y,
                          double lo[3], double hi[3]) {
    smoothPixelSpan(SmoothPixelKind::Image, "MP_calcPixelImageSmooth", p, w, h, rgb, x, y, lo, hi);
}
void colourSmoothPixelSpan(const Params& p, int w, int h, const std::vector<uint16_t>& rgb, int x, int y,
                           double lo[3], double hi[3]) {
    smoothPixelSpan(SmoothPixelKind::Colour, "MP_calcPixelColorSmooth", p, w, h, rgb, x, y, lo, hi);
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
         // On camera photographs: the largest and the mean over the picture of what the weights can reach in
         // each pixel's window (channelSmoothBound), a hull near the whole range at large radii; the tight check is
         // both roads followed at single pixels (channelSmoothPixelSpan).
         -1,
         -1.0,
         -1.0,
         channelSmoothBound,
         channelSmoothPixelSpan},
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
         // On camera photographs: the largest and the mean over the picture of what the weights and the powers'
         // whole steps can reach in each pixel's window (imageSmoothBound), a hull near the whole range at large
         // radii; the tight check is both roads followed at single pixels (imageSmoothPixelSpan).
         -1,
         -1.0,
         -1.0,
         imageSmoothBound,
         imageSmoothPixelSpan},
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
         // On camera photographs the glare of the two weightings differs most beside clipped highlights
         // and where the mean lies within a unit of the value (the lift's steepest part, 0 on the CPU's
         // table): the mean and the largest difference bounded by what the weights can reach in each
         // pixel's window (veilingBound, near the whole range at full strength); the tight check is the
         // pixel model (veilingPixelSpan), each road's lift at its own mean.
         -1,
         -1.0,
         -1.0,
         veilingBound,
         veilingPixelSpan},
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
         // On camera photographs: the largest and the mean over the picture of what the weights and the mean's
         // direction can reach in each pixel's window (colourSmoothBound), the whole range at large radii; the
         // tight check is both roads followed at single pixels (colourSmoothPixelSpan).
         -1,
         -1.0,
         -1.0,
         colourSmoothBound,
         colourSmoothPixelSpan},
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
         // As ColorSmooth (colourSmoothBound) for the mean and the largest difference; the tight check is the
         // pixel model (skySmoothPixelSpan), each road's mean, power mean and (1 - delta)^24 at the pixel.
         -1,
         -1.0,
         -1.0,
         colourSmoothBound,
         skySmoothPixelSpan},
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
         // On camera photographs: the mean and the largest difference bounded by what the weights can
         // reach in each pixel's window outside the sharp area (focusBound, loose: the hull of a large
         // window); the tight check is the pixel model (focusPixelSpan), each road's bilateral mean at the
         // pixel.
         -1,
         -1.0,
         -1.0,
         focusBound,
         focusPixelSpan},
    };
    return cases;
}

// ---- pixel models: sky smoothing, focus and veiling glare
//
// The pixel spans of SkySmooth, Focus and VeilingGlare: at one pixel, each road's value computed on the host
// by that road's own rule. Both roads walk the same lattice of the same disc; they part in the weights (the
// CPU's table entry exp(-trunc(k^2 x 65535 / (2 r^2)) / 65535) against exp(-k^2 / r^2), the range weight at
// the 16-bit luminance plane's whole difference against the float luminances' difference), in the CPU's
// tables of powers read at truncated indexes, and in the device's single-precision steps. The CPU road is
// followed step by step in single precision, in its order, from its own tables: its value is exact. The
// device road is taken in double precision from the float colours it reads, with what its single-precision
// steps can add: each built-in (exp, pow, sqrt, division, normalisation) within 16 units in the last place
// (2^-19 relative, the largest error OpenCL C allows a single-precision built-in), a difference of two
// luminances within 8 steps of 2^-24, and each of its sums of n positive terms within 8 sqrt(n) steps of
// 2^-24 of their total (the probabilistic bound of a float sum with independent roundings: exceeded with odds
// below n x 3e-14). Propagated through the kernel's rule, that gives an interval for the device's value; the
// span holds it and the CPU's value. Outside panorama mode only (where the roads' first row of a clipped
// window differs): there the span is the whole range.
namespace {

constexpr double kPixelStep = 1.0 / 16777216.0;  // one single-precision step of a value up to 1 (2^-24)
constexpr double kPixelBuiltin = 1.0 / 524288.0; // a built-in's allowance (2^-19 relative)

float smoothPixelSlot(float v) {
    return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
}

// The lattice both roads walk for one run (the runner's quality and loop-step multiplier, radius r and step s
// of the radius slider, the rows within min(r, disc) on the step lattice and each row's half-width of the
// disc's kernel shape), with each sample's spatial weight on both roads.
struct SmoothPixelLattice {
    int r = 0, s = 0, rows = 0, disc = 0;
    float exponent = -1.0f;
    std::vector<int> half;            // half-width of row offset ky at [ky + rows]
    std::vector<size_t> first;        // index of the weight of (ky, -half) at [ky + rows]
    std::vector<float> cpuWeight;     // the CPU's table entry
    std::vector<double> deviceWeight; // exp(-k^2 x (1 / r^2)), the argument in single precision
};
const SmoothPixelLattice& smoothPixelLattice(const char* kernel, const Params& p) {
    static SmoothPixelLattice lat;
    Params rec = p;
    rec.unit_kernel_multiplier = MP_UI_GetQuality();
    rec.cpu_loopstep_mulitplier = rec.gpu_loopstep_mulitplier =
        MP_GetKernelScale(kernel) * MP_UI_GetSampleRate() * 17.5f;
    const float s0 = smoothPixelSlot(p.p[0][0]);
    const MP_RadiusStep rs = MP_calcLoopstep(s0, 500.0f, &rec);
    const int margin = MP_TruncToInt(s0 * 500.0f * rec.previewscalingfactor);
    const int disc =
        std::clamp(MP_TruncToInt(static_cast<float>(margin) * rec.unit_kernel_multiplier), 1, 500);
    if (rs.radius == lat.r && rs.step == lat.s && disc == lat.disc && rec.kernel_exponent == lat.exponent)
        return lat;
    OpenCLManager::instance()->buildRadiusTable(disc, &rec);
    lat.r = rs.radius;
    lat.s = rs.step;
    lat.disc = disc;
    lat.exponent = rec.kernel_exponent;
    lat.rows = std::min(lat.r, disc);
    lat.half.assign(static_cast<size_t>(2 * lat.rows + 1), 0);
    lat.first.assign(lat.half.size(), 0);
    lat.cpuWeight.clear();
    lat.deviceWeight.clear();
    const float scale = 65535.0f / static_cast<float>(lat.r * 2 * lat.r);
    const float invr2 = 1.0f / static_cast<float>(lat.r * lat.r);
    for (int ky = -lat.rows; ky <= lat.rows; ky += lat.s) {
        const int h = std::clamp<int>(rec.lx[MP_MAX_KERNEL_HEIGHT + ky], 0, MP_MAX_KERNEL_HEIGHT);
        lat.half[static_cast<size_t>(ky + lat.rows)] = h;
        lat.first[static_cast<size_t>(ky + lat.rows)] = lat.cpuWeight.size();
        for (int kx = -h; kx <= h; kx += lat.s) {
            const int k2 = kx * kx + ky * ky;
            const float v = static_cast<float>(k2) * scale;
            lat.cpuWeight.push_back(
                MP_Tables.negExp[v >= 65535.0f ? 65535 : (v > 0.0f ? static_cast<int>(v) : 0)]);
            lat.deviceWeight.push_back(std::exp(static_cast<double>(-static_cast<float>(k2) * invr2)));
        }
    }
    return lat;
}

// The CPU's table of powers (i / 65535)^e, i = 0..65535, kept for the last exponent.
const std::vector<float>& smoothPixelPowers(float e) {
    static std::vector<float> table;
    static float made = -1.0f;
    if (table.empty() || made != e) {
        table.resize(65536);
        for (int i = 0; i < 65536; ++i)
            table[static_cast<size_t>(i)] = std::pow(static_cast<float>(i) * MP_INV65535, e);
        made = e;
    }
    return table;
}

// One pixel's window on both roads: the CPU's single-precision sums in its order (16-bit colours, range
// weight 1 / (ad / 65535 + cpuC) at the plane's whole difference ad from the centre's truncated luminance,
// the power table at ad), and the device's double sums of its float colours with the allowance of each
// channel's mean and the interval of its mean power of the luminance differences (where e > 0); c the
// device's range constant.
struct SmoothPixelSums {
    int n = 0;
    float sw = 0.0f, sc[3] = {0.0f, 0.0f, 0.0f}, sa = 0.0f; // the CPU
    float cpuColour[3] = {0.0f, 0.0f, 0.0f};
    int Lc = 0;
    double sw2 = 0.0, mean[3] = {0.0, 0.0, 0.0}, meanSlack[3] = {0.0, 0.0, 0.0}; // the device
    double vLo = 0.0, vHi = 0.0;
    double colour[3] = {0.0, 0.0, 0.0};
};
SmoothPixelSums smoothPixelSums(const SmoothPixelLattice& lat, const Params& p, int w, int h,
                                const std::vector<uint16_t>& rgb, int x, int y, float cpuC, float c,
                                float e) {
    SmoothPixelSums o;
    const uint16_t* px0 = &rgb[(static_cast<size_t>(y) * w + x) * 3];
    for (int k = 0; k < 3; ++k) {
        o.cpuColour[k] = static_cast<float>(px0[k]) * MP_INV65535;
        o.colour[k] = static_cast<double>(static_cast<float>(px0[k]) / 65535.0f);
    }
    o.Lc = MP_TableIndex(((o.cpuColour[1] * p.lumg + o.cpuColour[0] * p.lumr) + o.cpuColour[2] * p.lumb) *
                         65535.0f);
    const int32_t wr = MP_LumWeight14(p.lumr), wg = MP_LumWeight14(p.lumg), wb = MP_LumWeight14(p.lumb);
    const double lr = p.lumr, lg = p.lumg, lb = p.lumb;
    const double l0 = o.colour[0] * lr + o.colour[1] * lg + o.colour[2] * lb;
    const float* A = e > 0.0f ? smoothPixelPowers(e).data() : nullptr;
    const double dl = 8.0 * kPixelStep; // a difference of two float luminances
    double sum[3] = {0.0, 0.0, 0.0}, slack1[3] = {0.0, 0.0, 0.0}, slack2[3] = {0.0, 0.0, 0.0};
    double slackWeight = 0.0, saLo = 0.0, saHi = 0.0, pLo = 1.0, pHi = 0.0;
    int firstRow = -lat.rows;
    if (y + firstRow < 0)
        firstRow += ((-(y + firstRow) + lat.s - 1) / lat.s) * lat.s;
    const int lastRow = std::min(lat.rows, h - 1 - y);
    for (int ky = firstRow; ky <= lastRow; ky += lat.s) {
        const int hw = lat.half[static_cast<size_t>(ky + lat.rows)];
        int kf = -hw;
        if (x + kf < 0)
            kf += ((-(x + kf) + lat.s - 1) / lat.s) * lat.s;
        const int kl = std::min(hw, w - 1 - x);
        const size_t at = lat.first[static_cast<size_t>(ky + lat.rows)];
        for (int kx = kf; kx <= kl; kx += lat.s) {
            const size_t i = at + static_cast<size_t>((kx + hw) / lat.s);
            const uint16_t* q = &rgb[(static_cast<size_t>(y + ky) * w + x + kx) * 3];
            ++o.n;
            // The CPU.
            const int d = o.Lc - static_cast<int>(MP_LumPlaneValue(wr, wg, wb, q[0], q[1], q[2]));
            const int ad = d < 0 ? -d : d;
            const float wt = lat.cpuWeight[i] * (1.0f / (static_cast<float>(ad) * MP_INV65535 + cpuC));
            o.sw += wt;
            for (int k = 0; k < 3; ++k)
                o.sc[k] += static_cast<float>(q[k]) * wt;
            if (A)
                o.sa += A[ad] * wt;
            // The device.
            double v[3];
            for (int k = 0; k < 3; ++k)
                v[k] = static_cast<double>(static_cast<float>(q[k]) / 65535.0f);
            const double dd = std::fabs(l0 - (v[0] * lr + v[1] * lg + v[2] * lb));
            const double wd = lat.deviceWeight[i] / (dd + c);
            o.sw2 += wd;
            // Each weight within the built-ins' allowance and the luminances' difference's.
            const double ws = wd * (2.0 * kPixelBuiltin + dl / (dd + c));
            slackWeight += ws;
            for (int k = 0; k < 3; ++k) {
                sum[k] += v[k] * wd;
                slack1[k] += ws * v[k];
                slack2[k] += ws * v[k] * v[k];
            }
            if (A) {
                // |d|^e, 0 at d = 0: a colour equal to the centre's differs by exactly 0, another by a float
                // difference that may round to 0 where it lies within the luminances' allowance.
                const bool same = q[0] == px0[0] && q[1] == px0[1] && q[2] == px0[2];
                double a0 = 0.0, a1 = 0.0;
                if (!same) {
                    a0 = dd > dl ? std::pow(dd - dl, e) * (1.0 - kPixelBuiltin) : 0.0;
                    a1 = std::pow(dd + dl, e) * (1.0 + kPixelBuiltin);
                }
                saLo += a0 * wd;
                saHi += a1 * wd;
                pLo = std::min(pLo, a0);
                pHi = std::max(pHi, a1);
            }
        }
    }
    if (o.n == 0 || !(o.sw2 > 0.0))
        return o;
    // Weights w_i within w_i (1 +- a_i) move the mean by at most sum(w_i a_i |v_i - m|) / sum(w_i), which is
    // at most sqrt(sum(w_i a_i) sum(w_i a_i (v_i - m)^2)) / sum(w_i); the float sums of the colours and of
    // the weights by rho of their totals each, the mean by 2 rho of itself, and the division within its
    // allowance.
    const double rho = 8.0 * std::sqrt(static_cast<double>(o.n)) * kPixelStep;
    for (int k = 0; k < 3; ++k) {
        const double m = sum[k] / o.sw2;
        const double spread = std::max(0.0, slack2[k] - 2.0 * m * slack1[k] + m * m * slackWeight);
        o.mean[k] = m;
        o.meanSlack[k] = std::sqrt(slackWeight * spread) / o.sw2 + (2.0 * rho + 2.0 * kPixelBuiltin) * m;
    }
    const double weights = slackWeight / o.sw2; // the weights' relative allowance, weighted
    if (A) {
        const double spread = std::max(0.0, pHi - pLo);
        o.vLo = std::max(0.0, saLo / o.sw2 * (1.0 - 2.0 * rho - kPixelBuiltin) - weights * spread);
        o.vHi = saHi / o.sw2 * (1.0 + 2.0 * rho + kPixelBuiltin) + weights * spread;
    }
    return o;
}

// One pixel's values on both roads (0..1): the CPU's, and the interval of the device's.
struct GlarePixelRoads {
    double cpu[3], deviceLo[3], deviceHi[3];
    // The span of channel k in 16-bit units, both ends widened by a hundredth of a unit.
    void span(double lo[3], double hi[3]) const {
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(cpu[k], deviceLo[k]) * 65535.0 - 0.01;
            hi[k] = std::max(cpu[k], deviceHi[k]) * 65535.0 + 0.01;
        }
    }
};
// A window without a sample: both roads keep the source colour.
GlarePixelRoads smoothPixelSource(const SmoothPixelSums& q) {
    GlarePixelRoads r;
    for (int k = 0; k < 3; ++k) {
        r.cpu[k] = q.cpuColour[k];
        r.deviceLo[k] = r.deviceHi[k] = q.colour[k];
    }
    return r;
}

// Panorama mode: the whole range (lo > hi).
bool smoothPixelPanorama(const Params& p, double lo[3], double hi[3]) {
    if (!p.panoramamode && !MP_UI_GetPanoramaMode())
        return false;
    for (int k = 0; k < 3; ++k) {
        lo[k] = 1.0;
        hi[k] = 0.0;
    }
    return true;
}

// SkySmooth (and ColorSmooth, which computes identically): E = h e1 + (1 - h) c, e1 = v c + (1 - v) m, v the
// weighted mean of |d|^e (e = (s1 x 0.999 + 0.001) x 2), m the bilateral mean (range constant 0.05) and h =
// (1 - delta)^24, delta a third of the summed differences of the directions of the reference colour and of
// the mean colour. The CPU takes v from its power table at the plane's whole differences, the direction from
// its weighted sums plus 0.001 and h from its table of x^24 at the truncated 1 - delta; the device v from
// direct powers (the knife edge of a float difference that may or may not be 0 held both ways), the direction
// from the mean plus 0.001, h = pow(1 - delta, 24). The device's interval: e1 by |c - m| (vHi - vLo) and by
// its mean's allowance; a direction u = a / |a| moves by at most 2 |da| / |a|, delta by sqrt(3) / 3 of that,
// h by 24 (1 - delta)^23 of delta's move; E by |e1 - c| dh + h de1.
GlarePixelRoads skySmoothPixelRoads(const Params& p, int w, int h, const std::vector<uint16_t>& rgb, int x,
                                     int y) {
    const SmoothPixelLattice& lat = smoothPixelLattice("MP_calcPixelSkySmooth", p);
    const float e = (smoothPixelSlot(p.p[1][0]) * 0.999f + 0.001f) * 2.0f;
    const SmoothPixelSums q = smoothPixelSums(lat, p, w, h, rgb, x, y, 0.05f, 0.05f, e);
    const float* c = q.cpuColour;
    float ref[3] = {smoothPixelSlot(p.p[2][2]) + 0.001f, smoothPixelSlot(p.p[2][3]) + 0.001f,
                    smoothPixelSlot(p.p[2][4]) + 0.001f};
    MP_Normalize3(ref);
    if (q.n == 0 || !(q.sw > 0.0f) || !(q.sw2 > 0.0))
        return smoothPixelSource(q);
    GlarePixelRoads r;
    // The CPU.
    float cpu[3];
    {
        const float f = (1.0f / q.sw) * MP_INV65535;
        const float va = q.sa * (1.0f / q.sw), ua = 1.0f - va;
        const float nr = q.sc[0] + 0.001f, ng = q.sc[1] + 0.001f, nb = q.sc[2] + 0.001f;
        const float len = std::sqrt(nr * nr + ng * ng + nb * nb);
        const float delta =
            (std::fabs(ref[0] - nr / len) + std::fabs(ref[1] - ng / len) + std::fabs(ref[2] - nb / len)) *
            0.33333f;
        const float v = (1.0f - delta) * 65535.0f;
        const int index = (v >= 0.0f && v < 2147483520.0f) ? (static_cast<int>(v) & 0xFFFF) : 0;
        const float t = std::pow(static_cast<float>(index) * MP_INV65535, 24.0f), u = 1.0f - t;
        for (int k = 0; k < 3; ++k)
            cpu[k] = t * (va * c[k] + ua * (q.sc[k] * f)) + u * c[k];
    }
    // The device.
    const double rn[3] = {ref[0], ref[1], ref[2]}; // normalize(ref): the CPU's within a few steps
    double a[3], len = 0.0, da = 0.0;
    for (int k = 0; k < 3; ++k) {
        a[k] = q.mean[k] + 0.001;
        len += a[k] * a[k];
        da += q.meanSlack[k] * q.meanSlack[k];
    }
    len = std::sqrt(len);
    double delta = 0.0;
    for (int k = 0; k < 3; ++k)
        delta += std::fabs(rn[k] - a[k] / len);
    delta /= 3.0;
    const double dDelta = std::sqrt(3.0) / 3.0 * (2.0 * std::sqrt(da) / len + 8.0 * kPixelBuiltin);
    const double base = std::max(1.0 - delta, 0.0);
    const double hd = std::pow(base, 24.0);
    const double dh = 24.0 * std::pow(std::min(1.0, base + dDelta), 23.0) * dDelta + hd * kPixelBuiltin;
    const double vMid = 0.5 * (q.vLo + q.vHi);
    for (int k = 0; k < 3; ++k) {
        const double cd = q.colour[k], m = q.mean[k];
        const double e1 = vMid * cd + (1.0 - vMid) * m;
        const double de1 = std::fabs(cd - m) * 0.5 * (q.vHi - q.vLo) + q.meanSlack[k] + 4.0 * kPixelStep;
        const double dev = hd * e1 + (1.0 - hd) * cd;
        const double slack = dh * (std::fabs(e1 - cd) + de1) + hd * de1 + 4.0 * kPixelStep;
        r.cpu[k] = cpu[k];
        r.deviceLo[k] = dev - slack;
        r.deviceHi[k] = dev + slack;
    }
    return r;
}
void skySmoothPixelSpan(const Params& p, int w, int h, const std::vector<uint16_t>& rgb, int x, int y,
                        double lo[3], double hi[3]) {
    if (!smoothPixelPanorama(p, lo, hi))
        skySmoothPixelRoads(p, w, h, rgb, x, y).span(lo, hi);
}

// Focus: E = alpha c + (1 - alpha) m, alpha = z^4 of the pixel's position (one formula on both roads, the
// device's sqrt and pow within their allowance), m the bilateral mean (range constant 0.25) of the clipped
// window. The device's interval: (1 - alpha) times its mean's allowance, plus |c - m| times alpha's.
GlarePixelRoads focusPixelRoads(const Params& p, int w, int h, const std::vector<uint16_t>& rgb, int x,
                                 int y) {
    const SmoothPixelLattice& lat = smoothPixelLattice("MP_calcPixelFocus", p);
    const SmoothPixelSums q = smoothPixelSums(lat, p, w, h, rgb, x, y, 0.25f, 0.25f, 0.0f);
    const float* c = q.cpuColour;
    if (q.n == 0 || !(q.sw > 0.0f) || !(q.sw2 > 0.0))
        return smoothPixelSource(q);
    GlarePixelRoads r;
    const float V = 1.99f * std::pow(1.0f - smoothPixelSlot(p.p[1][0]), 0.33f);
    const float cx = smoothPixelSlot(p.p[2][0]), cy = smoothPixelSlot(p.p[2][1]);
    const float fw = static_cast<float>(w), fh = static_cast<float>(h), sd = std::min(fw, fh);
    const float dy = (static_cast<float>(y) * (1.0f / fh) - cy) * (fh / sd);
    const float dx = (static_cast<float>(x) * (1.0f / fw) - cx) * (fw / sd);
    const float dz = 2.0f - std::fabs(V);
    const float z = dz / std::sqrt(dx * dx + dy * dy + dz * dz);
    const float al = z * z * (z * z), u = 1.0f - al;
    const float f = (1.0f / q.sw) * MP_INV65535;
    const double alpha = al, dAlpha = 16.0 * kPixelBuiltin * alpha;
    for (int k = 0; k < 3; ++k) {
        const float cpu = al * c[k] + u * (q.sc[k] * f);
        const double cd = q.colour[k], m = q.mean[k];
        const double dev = alpha * cd + (1.0 - alpha) * m;
        const double slack =
            (1.0 - alpha + dAlpha) * q.meanSlack[k] + dAlpha * std::fabs(cd - m) + 4.0 * kPixelStep;
        r.cpu[k] = cpu;
        r.deviceLo[k] = dev - slack;
        r.deviceHi[k] = dev + slack;
    }
    return r;
}
void focusPixelSpan(const Params& p, int w, int h, const std::vector<uint16_t>& rgb, int x, int y,
                    double lo[3], double hi[3]) {
    focusPixelRoads(p, w, h, rgb, x, y).span(lo, hi);
}

// VeilingGlare: o = clamp(s g + (1 - s) c), g = c + |c - m|^p where m <= c and c - |c - m|^p above (p = 1 - s
// / 2), m the bilateral mean (range constant 0.01), then weighed by the mask curve of slot 2 at the pixel's
// luminance. The CPU reads |c - m|^p from its power table at trunc(|c - m| x 65535), which is 0 within a unit
// of c; the device computes it. g falls as m rises (on both sides of c), so the device's g over its mean's
// interval lies between g(m + slack) and g(m - slack), each power within its allowance; the clamp and the mix
// keep the order. A flat curve weighs both roads by its value; another lies between 0 and 1 on both, so the
// value between the source's and o.
GlarePixelRoads veilingPixelRoads(const Params& p, int w, int h, const std::vector<uint16_t>& rgb, int x,
                                   int y) {
    const SmoothPixelLattice& lat = smoothPixelLattice("MP_calcPixelVeilingGlare", p);
    const SmoothPixelSums q = smoothPixelSums(lat, p, w, h, rgb, x, y, 0.010000001f, 0.01f, 0.0f);
    const float* c = q.cpuColour;
    if (q.n == 0 || !(q.sw > 0.0f) || !(q.sw2 > 0.0))
        return smoothPixelSource(q);
    GlarePixelRoads r;
    const float s = smoothPixelSlot(p.p[1][0]), e = 1.0f - s * 0.5f;
    const float* curve = p.p[2];
    bool flat = true;
    for (int i = 3; i < 12; i += 2)
        flat = flat && curve[i] == curve[1];
    const double t = flat ? std::clamp(static_cast<double>(curve[1]), 0.0, 1.0) : -1.0;
    const float tc = static_cast<float>(t);
    const float f = (1.0f / q.sw) * MP_INV65535;
    const auto lift = [&](double m, double cd, double grow) {
        const double dm = cd - m;
        const double pw = dm == 0.0 ? 0.0 : std::pow(std::fabs(dm), static_cast<double>(e)) * grow;
        return dm >= 0.0 ? cd + pw : cd - pw;
    };
    for (int k = 0; k < 3; ++k) {
        // The CPU.
        const float cc = c[k], a = q.sc[k] * f;
        const auto index = [](float v) {
            return (v >= 0.0f && v < 2147483520.0f) ? (static_cast<int>(v) & 0xFFFF) : 0;
        };
        const float g = a <= cc
                            ? cc + std::pow(static_cast<float>(index((cc - a) * 65535.0f)) * MP_INV65535, e)
                            : cc - std::pow(static_cast<float>(index((a - cc) * 65535.0f)) * MP_INV65535, e);
        const float o = std::clamp(s * g + (1.0f - s) * cc, 0.0f, 1.0f);
        // The device.
        const double cd = q.colour[k], m = q.mean[k], dm = q.meanSlack[k] + 2.0 * kPixelStep;
        const double gHi = lift(m - dm, cd, 1.0 + kPixelBuiltin), gLo = lift(m + dm, cd, 1.0 + kPixelBuiltin);
        const double sd = s, rounding = 4.0 * kPixelStep;
        const double oLo = std::clamp(
            sd * std::min(gLo, lift(m + dm, cd, 1.0 - kPixelBuiltin)) + (1.0 - sd) * cd - rounding, 0.0, 1.0);
        const double oHi = std::clamp(
            sd * std::max(gHi, lift(m - dm, cd, 1.0 - kPixelBuiltin)) + (1.0 - sd) * cd + rounding, 0.0, 1.0);
        if (t < 0.0) {
            r.cpu[k] = cc;
            r.deviceLo[k] = std::min({static_cast<double>(cc), cd, static_cast<double>(o), oLo});
            r.deviceHi[k] = std::max({static_cast<double>(cc), cd, static_cast<double>(o), oHi});
            continue;
        }
        r.cpu[k] = tc * o + (1.0f - tc) * cc;
        r.deviceLo[k] = t * oLo + (1.0 - t) * cd - rounding;
        r.deviceHi[k] = t * oHi + (1.0 - t) * cd + rounding;
    }
    return r;
}
void veilingPixelSpan(const Params& p, int w, int h, const std::vector<uint16_t>& rgb, int x, int y,
                      double lo[3], double hi[3]) {
    if (!smoothPixelPanorama(p, lo, hi))
        veilingPixelRoads(p, w, h, rgb, x, y).span(lo, hi);
}

} // namespace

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
