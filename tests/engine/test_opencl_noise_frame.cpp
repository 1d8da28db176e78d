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
#include "engine/filters/noise/mp_noise_frame.h"
#include "engine/filters/tone/mp_lumplane.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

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
// Both roads walk the same samples of the disc (radius r and loop step s from slot 0, the preview scale and the
// runner's quality and sample rate; half-widths of the kernel shape made odd, so every sample lies within the
// square of half-size disc + 1) and take the pixel's own luminance L in float. They part in what the samples
// carry: the CPU reads the neighbours' luminance from its 16-bit plane (14-bit weights, the sum truncated: up to
// delta units below the float luminance, delta the picture's largest such deficit), the device their float
// luminance; the range weight 1 / (a + 0.01) of the three bilateral kernels takes a = |Li - P| of the plane
// against the truncated index Li of L, the device |L - l|: a parts by at most (1 + delta) units, so the two
// weights of one sample by a factor within (1 + (1 + delta) / 655.35)^+-1 (and the spatial weights, the table
// at a truncated index against the device's exponential, by exp(1 / 65535) and the rounding). The bloom weighs
// its disc flat on the CPU (the index scale 1 / r^2 keeps the table at its first entries) and exp(-d / r^2) on
// the device, a factor within exp(dmax / r^2), dmax the farthest sample's squared distance. Two weighted means of
// one window part by at most the hull factor H of their weight ratio times the window's spread S
// (test_opencl_tone_support.h), and by at most delta more where the CPU's values are plane values:
// dm = delta + H S. The window's spread of the luminance is at most that of the channels (the weights sum to 1),
// so windowSpreads gives S.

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
        // (see the disc kernels above): the samples' values (LocalContrast and LocalContour: the plane, up to
        // delta units below the float luminance; ColorContrast averages the same channels on both roads) and
        // their range weights (a sample's weight by a factor within (1 + (1 + delta) / 655.35)^+-1), then the
        // response x^(1 + 4x) at the table's truncated index. What that can reach from the picture alone (the
        // means part by at most delta + H S, H the hull factor of that weight ratio and S the window's spread;
        // through each kernel's effect), given for each row, lies 6 to 2000 times above the figures measured on
        // the camera photographs at the preview's scale and in full-scale middles: the hull's worst case, two
        // values at the window's ends with the weight ratio at its two ends, is far from what the bilateral
        // weights let happen, but a bound that loose could not catch a real fault of the window or its weights,
        // and a tight one needs each pixel's window sums (the kernel's own cost). Until then these rows keep the
        // figures measured on whole 640 x 400 views of six photographs (each whole and its middle; the defaults
        // and every control at 0 and at 1), with a quarter to spare.
        {"MP_calcPixelLocalContrast", 3, 4, {discDefaults(0.5f), discFurther(0.9f)}, 450, 40.0,
         "float luminance and direct powers against the 16-bit tables",
         [](Params* p, float v) { allSliders(p, v, 2); },
         {},
         // From the cause: 8782 max / 1294 mean at the defaults, 6512 / 101 with every control at 0, 27486 / 9303
         // at 1; measured: 28 / 5.1, 18 / 8.3 and 35 / 12.3. Fitted on the 640 x 400 views: 34 max with every
         // control at 1, 10.9 mean with every control at 1.
         43,
         14.0},
        {"MP_calcPixelLocalContour", 3, 4, {discDefaults(0.6f), discFurther(0.9f)}, 700, 40.0,
         "float luminance against the 16-bit plane and range table",
         [](Params* p, float v) { allSliders(p, v, 2); },
         {},
         // From the cause: 3053 max / 839 mean at the defaults, 15257 / 1058 with every control at 0, 15257 /
         // 8828 at 1; measured: 80 / 18.1, 853 / 173.6 and 229 / 48.5. Fitted on the 640 x 400 views: 867 max
         // with every control at 0, 173.6 mean with every control at 0.
         1084,
         220.0},
        {"MP_calcPixelColorContrast", 3, 4, {discDefaults(0.5f), discFurther(0.9f)}, 800, 40.0,
         "float luminance and direct powers against the 16-bit tables",
         [](Params* p, float v) { allSliders(p, v, 2); },
         {},
         // From the cause: 14197 max / 2125 mean at the defaults, 10523 / 165 with every control at 0, 44435 /
         // 15039 at 1; measured: 53 / 2.7, 39 / 2.2 and 157 / 7.7. Fitted on the 640 x 400 views: 167 max with
         // every control at 1, 8.14 mean with every control at 1.
         209,
         11.0},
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
         // smallest radius. What the two weightings of one window can reach from the picture alone (the means
         // part by delta + H S, H the hull factor of exp(dmax / r^2), some 0.46 to 0.85; through the glow
         // 1.7 strength (mean A)^2, A = (c sqrt(L) / (L + 0.001) + 1 - sqrt(L)) |T - g|) is the whole range
         // at the largest value and 9453 to 55013 on the mean, 8 to 420 times the figures measured at the
         // preview's scale and in full-scale middles (1862 / 141.7 at the defaults, 8019 / 73.1 with every
         // control at 0, 5422 / 347.6 at 1): no bound, and a tight one needs each pixel's two window means
         // (the kernel's own cost). Until then the row keeps the figures measured on whole 640 x 400 views of
         // six photographs (each whole and its middle; the defaults and every control at 0 and at 1): 9138 max
         // with every control at 0, 473.9 mean with every control at 1; bounds with a quarter to spare.
         11423,
         600.0},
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
