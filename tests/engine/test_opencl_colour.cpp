// The device twins of the per-pixel colour operators, the hue and saturation operators, the colour-space
// conversion and the Mandelbrot set, against their CPU kernels. The CPU kernels read tables (Q14 channel
// factors, Q15 mask tables, power and spline tables at quantised indexes) where the device computes per pixel
// in floats; each row names that difference and holds the bound measured on the gradient-plus-noise image.
//
// The Mandelbrot set is compared by the share of differing pixels: "-cl-mad-enable" fuses the iteration's
// products and sums, which moves single escape counts, and one count more moves a pixel by 1/256 of its
// colour; its own test holds at most 1 % of the values more than 2 units apart.
#include "test_opencl_tone_support.h"

#include "engine/filters/colour/mp_colour_frame.h"
#include "engine/filters/colour/mp_colour_pixel.h"
#include "engine/filters/colour/mp_colour_space.h"
#include "engine/image/mp_statistics.h"
#include "engine/mp_tasks.h"

#include <QFile>
#include <QRegularExpression>

#include <set>

namespace oktest::ocl::tone {

namespace {

// HueShift: turned in the squared colour, whose channels then lie within [min^2, max^2] of the pixel's own (the
// turn keeps value and saturation), and read back through the CPU's square-root table at a truncated index: a
// channel x there moves by at most sqrt(x) - sqrt(x - 1 / 65535) <= (1 / 65535) / sqrt(x), at most 1 / 256
// (x below one step: 0 against up to sqrt(1 / 65535)); so by min(256, 65535 / min) units, min the pixel's
// smallest 16-bit channel; a unit of rounding besides. (Fine power tables of the weights stay far below.)
PhotoBound hueShiftBound(const Params&, int w, int h, const std::vector<uint16_t>& rgb) {
    double largest = 0.0, sum = 0.0;
    const size_t n = static_cast<size_t>(w) * h;
    for (size_t i = 0; i < n; ++i) {
        const int mn = std::max(1, static_cast<int>(std::min({rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]})));
        const double b = std::min(256.0, 65535.0 / mn) + 1.0;
        largest = std::max(largest, b);
        sum += b;
    }
    return {static_cast<int>(std::ceil(largest)), sum / static_cast<double>(n) + 0.5};
}


// ColorPalette: the twin divides the distance sum d of each reference colour by 3 where the CPU multiplies by
// 0.3333, so the closeness w = 1 - d / 3 parts by d x 3.33e-5, its power w^n by n w^(n - 1) times that, and the
// sum I of the strengths (2 s - 1) times the powers by the sum of those; the saturation sqrt(S) I by sqrt(S)
// times that, and a channel V (1 - S ...) by V times the saturation's move. Per pixel, from its own colour,
// plus a unit of rounding in the conversion back (the hue's sextant is the same on both roads).
PhotoBound paletteBound(const Params& p, int w, int h, const std::vector<uint16_t>& rgb) {
    static const double refs[8][3] = {{1.0, 0.01, 0.01}, {1.0, 0.5, 0.01}, {1.0, 1.0, 0.01}, {0.01, 1.0, 0.01},
                                      {0.01, 1.0, 1.0},  {0.01, 0.01, 1.0}, {1.0, 0.01, 1.0}, {1.0, 0.05, 0.5}};
    static const int exps[8] = {4, 12, 12, 3, 7, 2, 12, 12};
    double largest = 0.0, sum = 0.0;
    const size_t n = static_cast<size_t>(w) * h;
    for (size_t i = 0; i < n; ++i) {
        const double c[3] = {rgb[i * 3] / 65535.0 + 0.001, rgb[i * 3 + 1] / 65535.0 + 0.001, rgb[i * 3 + 2] / 65535.0 + 0.001};
        const double len = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
        double dI = 0.0;
        for (int k = 0; k < 8; ++k) {
            const double rl = std::sqrt(refs[k][0] * refs[k][0] + refs[k][1] * refs[k][1] + refs[k][2] * refs[k][2]);
            double d = 0.0;
            for (int j = 0; j < 3; ++j)
                d += std::fabs(c[j] / len - refs[k][j] / rl);
            const double wk = std::clamp(1.0 - d / 3.0, 0.0, 1.0);
            const double s = std::clamp(p.p[k][0], 0.0f, 1.0f) * 2.0 - 1.0;
            dI += std::fabs(s) * exps[k] * std::pow(wk + 1e-4, exps[k] - 1) * (d * 3.34e-5 + 1e-6);
        }
        const double mx = std::max({rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]}) / 65535.0;
        const double mn = std::min({rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]}) / 65535.0;
        const double S = mx > 0.0 ? (mx - mn) / mx : 0.0;
        const double b = mx * std::sqrt(S) * dI * 65535.0 + 1.0;
        largest = std::max(largest, b);
        sum += b;
    }
    return {static_cast<int>(std::ceil(largest)), sum / static_cast<double>(n) + 0.5};
}

// --- photograph bounds of the per-pixel rows ----------------------------------------------------------------
//
// Each row below gives, at each value, the span [lo, hi] (16-bit units, before the write) that both roads'
// values lie in as the row's cause lets them differ, and colourSpanBound counts the integers it crosses
// (TwinSpanBound), after the layer step of a neutral setting. Both roads read a value s as a float s / 65535
// (the device divides, the CPU multiplies by the float of 1 / 65535: the two differ by one float step at 512 of
// the 65536 values); each road's own float arithmetic on values up to 1 stays within a few float steps,
// 2^-24 each: kColourFloatSlack (2^-20 of full scale, sixteen steps) covers it unless a row says otherwise.
constexpr double kColourFloatSlack = 65535.0 / (1 << 20);

// A value kept as read and written back: the device gives s itself (s / 65535 x 65535 rounds back to s for
// every 16-bit value), the CPU trunc(s x (float 1 / 65535) x 65535), one below s at 512 values (JPEG's v x 257
// among them: 32896, 8224, ...).
double colourCpuReadBack(uint16_t s) {
    return static_cast<int>(static_cast<float>(s) * MP_INV65535 * 65535.0f);
}

double colourUnit(float v) { return std::isfinite(v) ? std::clamp(static_cast<double>(v), 0.0, 1.0) : 0.0; }

// The height of a flat mask curve in slot `slot` (all six points at one height y: the curve is y everywhere,
// on the CPU's table and on the device's direct evaluation alike, up to the float rounding of the spline's
// solve, well below 1e-6); -1 for a curve that is not flat.
double colourFlatMask(const Params& p, int slot) {
    const float y = p.p[slot][1];
    for (int i = 1; i < 6; ++i)
        if (p.p[slot][2 * i + 1] != y)
            return -1.0;
    return std::clamp(static_cast<double>(y), 0.0, 1.0);
}

// The integers a CPU value (already an integer) and a device value dev +- slack take between them.
void colourJoin(double cpuLo, double cpuHi, double dev, double slack, double& lo, double& hi) {
    lo = std::min(cpuLo, dev - slack);
    hi = std::max(cpuHi, dev + slack);
}

// ColorTemperature and Daytime: the CPU multiplies by Q14 factors trunc(m 16384) - trunc(g 16384) + 16384 (m
// the mean of the gains g, each truncated), truncates the product (>> 14), reads the time of day's power from a
// table at that truncated value (entries truncated to units), and mixes with the source by the Q15 mask weight
// trunc(y 32767) shifted down by 15 (which loses up to v / 32768 besides the truncation); the device multiplies
// by the float factors m 0.33333 + 1 - g, raises to the power per pixel and mixes by the curve's height y. The
// CPU's value is computed here as the integer it is; the device's from its own formula, within the float
// slack and the gains' float rounding (pow and log to a few float steps: 2e-6 on a factor) -- and, for the
// power, 2e-6 relative besides each step of the power's argument (the power's slope).
template <bool Power>
PhotoBound temperatureSpanBound(const Params& p, int w, int h, const std::vector<uint16_t>& rgb) {
    const double y = colourFlatMask(p, 1);
    if (y < 0.0)
        return {-1, -1.0};
    float power = 1.0f, kelvin = static_cast<float>(colourUnit(p.p[0][0])) * 15500.0f + 1000.0f;
    if (Power)
        MP_DaytimeValues(p.p[0][0], &power, &kelvin);
    int fq[3];
    MP_ColourTemperatureFactors(kelvin, fq);
    float g[3];
    MP_ColorTemperatureToRGB(kelvin, &g[0], &g[1], &g[2]);
    double fd[3];
    for (int k = 0; k < 3; ++k)
        fd[k] = (static_cast<double>(g[0]) + g[1] + g[2]) * 0.33333 + 1.0 - g[k];
    // The mask weight: trunc(y' 32767) for y' within 1e-6 of y.
    const uint32_t wq0 = static_cast<uint32_t>(std::clamp(y - 1e-6, 0.0, 1.0) * 32767.0);
    const uint32_t wq1 = static_cast<uint32_t>(std::clamp(y + 1e-6, 0.0, 1.0) * 32767.0);
    const double P = power;
    return twinSpanBound(p, 2, w, h, rgb, [&](int, int, const uint16_t* s, double* lo, double* hi) {
        for (int k = 0; k < 3; ++k) {
            const uint32_t v = std::min<uint32_t>((s[k] * static_cast<uint32_t>(fq[k])) >> 14, 65535u);
            uint32_t pv0 = v, pv1 = v;
            if (Power) { // the table entry trunc(pow(v / 65535, P) 65535), to a float step of the power
                const double t = std::pow(v / 65535.0, P) * 65535.0;
                pv0 = static_cast<uint32_t>(std::max(0.0, t - 0.01));
                pv1 = static_cast<uint32_t>(t + 0.01);
            }
            double cLo = 65535.0, cHi = 0.0;
            for (uint32_t wq : {wq0, wq1})
                for (uint32_t pv : {pv0, pv1}) {
                    const double o = static_cast<double>((pv * wq + (32767u - wq) * s[k]) >> 15);
                    cLo = std::min(cLo, o);
                    cHi = std::max(cHi, o);
                }
            const double c = s[k] / 65535.0;
            const double f = std::clamp(c * fd[k], 0.0, 1.0);
            const double e = Power ? std::pow(f, P) : f;
            // The factor's 2e-6 moves the product by c 2e-6, and the power by P e / f times that.
            const double slack = kColourFloatSlack + 65535.0 * (2e-6 * c * (Power && f > 0.0 ? P * e / f : 1.0) +
                                                                (Power ? 2e-6 * e : 0.0) + 1e-6);
            colourJoin(cLo, cHi, (y * e + (1.0 - y) * c) * 65535.0, slack, lo[k], hi[k]);
        }
    });
}

// Greyscale: the same formula on the 16-bit values on both roads (the hue's sextant weights, the saturation
// and the mean 0.3333 (R + G + B)); the CPU's fast task truncates the grey value, the device divides it by 65535
// and multiplies back (which gives the value back exactly for every 16-bit value). Float rounding of the
// formula: a few steps of the grey value and of the mean it is made of, 2e-6 of each.
PhotoBound greyscaleSpanBound(const Params& p, int w, int h, const std::vector<uint16_t>& rgb) {
    double wt[6];
    for (int i = 0; i < 6; ++i)
        wt[i] = (std::isfinite(p.p[i][0]) ? p.p[i][0] : 0.0f) * 2.0;
    return twinSpanBound(p, 6, w, h, rgb, [&](int, int, const uint16_t* s, double* lo, double* hi) {
        const int R = s[0], G = s[1], B = s[2];
        const int mx = std::max({R, G, B}), mn = std::min({R, G, B});
        double d = mx - mn;
        if (d <= 0.0)
            d = 0.001;
        double hue = 0.0, S = 0.0;
        if (mx > 0) {
            S = std::min(d / mx, 1.0);
            hue = 60.0 * (R == mx ? (G - B) / d : G == mx ? (B - R) / d + 2.0 : (R - G) / d + 4.0);
            if (hue < 0.0)
                hue += 360.0;
        }
        // Triangular weights of height 60: the sextant's own weight falling, the next one's rising.
        const int i = std::min(5, static_cast<int>(hue / 60.0));
        const double f = hue - 60.0 * i;
        const double sum = wt[i] * (60.0 - f) + wt[(i + 1) % 6] * f;
        const double M = (R + G + B) * 0.3333;
        const double grey = M * S * sum / 60.0 + (1.0 - S) * M;
        const double slack = 2e-6 * (std::fabs(grey) + M) + 1e-3;
        for (int k = 0; k < 3; ++k) {
            lo[k] = grey - slack;
            hi[k] = grey + slack;
        }
    });
}

// UnderWater: the CPU keeps the share 16384 - trunc(a 16384) / 16384 of each channel (a = 1.5 x the depth less
// 0, 0.25 and 0.5, held to 0..1) and truncates the product; the device multiplies by 1 - a in floats. The
// share kept is up to 1/16384 larger on the CPU: s / 16384 units, 4 at most. Computed per row and channel (a
// within 1e-6: the depth's float rounding).
PhotoBound underWaterSpanBound(const Params& p, int w, int h, const std::vector<uint16_t>& rgb) {
    const double s0 = colourUnit(p.p[0][0]);
    return twinSpanBound(p, 1, w, h, rgb, [&](int, int y, const uint16_t* s, double* lo, double* hi) {
        const double depth = s0 + static_cast<double>(y) / h * 0.2;
        for (int k = 0; k < 3; ++k) {
            const double raw = 1.5 * (depth - 0.25 * k), a = std::clamp(raw, 0.0, 1.0);
            const uint32_t k0 = 16384u - static_cast<uint32_t>(std::clamp(raw + 1e-6, 0.0, 1.0) * 16384.0);
            const uint32_t k1 = 16384u - static_cast<uint32_t>(std::clamp(raw - 1e-6, 0.0, 1.0) * 16384.0);
            // A share kept whole (a <= 0 on both roads) gives the value back exactly on both.
            const double slack = raw + 1e-6 < 0.0 ? 0.0 : kColourFloatSlack + s[k] * 1e-6;
            colourJoin(static_cast<double>((s[k] * k0) >> 14), static_cast<double>((s[k] * k1) >> 14),
                       s[k] * (1.0 - a), slack, lo[k], hi[k]);
        }
    });
}

// ColorSolarize: the same formula (within the slider range the CPU's two subtractions of 2 are the device's
// remainder): the luminance Y times k folded at 1 becomes v, and the pixel becomes c v / max(c). Float rounding
// of Y k: a few steps of it (2^-21 Y k), which v carries into every channel, times c / max(c). Where Y k lies
// that close to an even number one road may land on it exactly (t = 0: the pixel kept) where the other lands a
// hair beside it (v near 0: black): a knife edge, where the span takes the source value in. Returns whether the
// pixel lies on one.
bool solarizeTwinSpan(const Params& p, const uint16_t* s, double* lo, double* hi) {
    const double kf = colourUnit(p.p[0][0]) * 5.0 + 0.999;
    const double lr = colourUnit(p.lumr), lg = colourUnit(p.lumg), lb = colourUnit(p.lumb);
    const double c[3] = {s[0] / 65535.0, s[1] / 65535.0, s[2] / 65535.0};
    const double Y = lr * c[0] + lg * c[1] + lb * c[2];
    const double T = Y * kf;
    const double t = std::fmod(T, 2.0);
    const double v = t > 1.0 ? 2.0 - t : t;
    const double dt = T * std::ldexp(1.0, -21) + 1e-9;
    const double mx = std::max({c[0], c[1], c[2]});
    const bool edge = std::fabs(T - 2.0 * std::round(T / 2.0)) <= dt;
    for (int k = 0; k < 3; ++k) {
        const double e = mx > 0.0 && Y > 0.0 && t > 0.0 ? c[k] / mx * v * 65535.0 : s[k];
        const double slack = kColourFloatSlack + (mx > 0.0 ? c[k] / mx * dt * 65535.0 : 0.0);
        lo[k] = e - slack;
        hi[k] = e + slack;
        if (edge) {
            lo[k] = std::min(lo[k], s[k] - kColourFloatSlack);
            hi[k] = std::max(hi[k], s[k] + kColourFloatSlack);
        }
    }
    return edge;
}
// The pixel model is the tight check; the picture-wide largest difference leaves the knife edges out (the values
// beyond it are held at their pixels), the mean counts them.
void solarizePixelSpan(const Params& p, int w, int, const std::vector<uint16_t>& rgb, int x, int y, double lo[3],
                       double hi[3]) {
    solarizeTwinSpan(p, &rgb[(static_cast<size_t>(y) * w + x) * 3], lo, hi);
}
PhotoBound solarizeSpanBound(const Params& p, int w, int h, const std::vector<uint16_t>& rgb) {
    return twinSpanBoundOffEdges(p, 1, w, h, rgb, [&](int, int, const uint16_t* s, double* lo, double* hi) {
        return solarizeTwinSpan(p, s, lo, hi);
    });
}

// ColorIntensity: the CPU reads the power P(i) = log(i / 65535 + 1)^p q from a table at the truncated index of
// its read value (s, or s - 1 where s x (float 1 / 65535) x 65535 falls a hair below s), the device computes P(s).
// The three channels' powers meet in the rescaling F = (sum of c) / (sum of the powers), so every combination of
// the CPU's three indexes is taken. Float rounding of a power: 2e-6 (pow, the table's float entry) and p times the
// logarithm's few steps (2e-7), and the float sum c + 1 it takes the logarithm of (6e-8 of 1: relative 6e-8 p /
// log(c + 1) on the power); F carries its powers' errors weighted by their shares. The effect is limited to 1
// after that rounding, and the mix with the curve's height y is exact at y = 1 (y = 0 keeps the read value:
// colourCpuReadBack).
PhotoBound intensitySpanBound(const Params& p, int w, int h, const std::vector<uint16_t>& rgb) {
    const double y = colourFlatMask(p, 1);
    if (y < 0.0)
        return {-1, -1.0};
    const float s0 = static_cast<float>(colourUnit(p.p[0][0]));
    const double P = s0 < 0.5f ? 10.0f * (s0 / 4.0f) : 10.0f * (s0 - 0.375f);
    const double q = 1.0 / std::pow(std::log(2.0), P);
    std::vector<double> table(65536);
    for (int i = 0; i < 65536; ++i)
        table[i] = std::pow(std::log(i / 65535.0 + 1.0), P) * q;
    return twinSpanBound(p, 2, w, h, rgb, [&](int, int, const uint16_t* s, double* lo, double* hi) {
        const double c[3] = {s[0] / 65535.0, s[1] / 65535.0, s[2] / 65535.0};
        double d[3];
        for (int k = 0; k < 3; ++k) {
            const double lg = std::log(c[k] + 1.0);
            d[k] = lg > 0.0 ? P * 1.2e-7 / lg : 0.0;
            lo[k] = 65535.0;
            hi[k] = 0.0;
        }
        int idx[3];
        for (int k = 0; k < 3; ++k)
            idx[k] = MP_UnitIndex(s[k] * MP_INV65535);
        auto merge = [&](const double v[3]) {
            const double sum = v[0] + v[1] + v[2];
            const double F = sum > 0.0 ? (c[0] + c[1] + c[2]) / sum : 1.0;
            const double relF = sum > 0.0 ? (v[0] * d[0] + v[1] * d[1] + v[2] * d[2]) / sum : 0.0;
            for (int k = 0; k < 3; ++k) {
                const double rel = 2e-6 + P * 2e-7 + d[k] + relF;
                const double a = v[k] * F;
                const double mLo = std::min(a * (1.0 - rel), 1.0), mHi = std::min(a * (1.0 + rel), 1.0);
                double eLo = ((1.0 - y) * c[k] + y * mLo) * 65535.0, eHi = ((1.0 - y) * c[k] + y * mHi) * 65535.0;
                if (y == 0.0) {
                    eLo = colourCpuReadBack(s[k]);
                    eHi = s[k];
                } else if (y < 1.0) {
                    eLo -= kColourFloatSlack;
                    eHi += kColourFloatSlack;
                }
                lo[k] = std::min(lo[k], eLo);
                hi[k] = std::max(hi[k], eHi);
            }
        };
        for (int m = 0; m < 8; ++m) { // m = 7: the device's powers, P(s)
            double v[3];
            for (int k = 0; k < 3; ++k)
                v[k] = table[(m >> k & 1) ? s[k] : idx[k]];
            merge(v);
        }
    });
}

// ColorMix: the CPU divides by the luminance of the direction plus 0.001, the device by the luminance alone; both
// roads' two passes are computed here, each within its float rounding (2e-6 of the pass's largest term).
PhotoBound colorMixSpanBound(const Params& p, int w, int h, const std::vector<uint16_t>& rgb) {
    const double st = colourUnit(p.p[0][0]);
    const double col[3] = {colourUnit(p.p[1][2]), colourUnit(p.p[1][3]), colourUnit(p.p[1][4])};
    const double l[3] = {colourUnit(p.lumr), colourUnit(p.lumg), colourUnit(p.lumb)};
    auto pass = [&](const double base[3], const double src[3], double guard, double out[3], double& size) {
        double u[3], q = 0.0;
        for (int k = 0; k < 3; ++k) {
            u[k] = base[k] + col[k];
            q += u[k] * u[k];
        }
        const double len = std::sqrt(q);
        const double n[3] = {u[0] / len, u[1] / len, u[2] / len};
        const double Y = l[0] * base[0] + l[1] * base[1] + l[2] * base[2];
        const double kk = Y / (l[0] * n[0] + l[1] * n[1] + l[2] * n[2] + guard) * st;
        for (int k = 0; k < 3; ++k) {
            out[k] = n[k] * kk + (1.0 - st) * src[k];
            size = std::max(size, std::fabs(n[k] * kk) + std::fabs(src[k]));
        }
    };
    return twinSpanBound(p, 2, w, h, rgb, [&](int, int, const uint16_t* s, double* lo, double* hi) {
        const double c[3] = {s[0] / 65535.0, s[1] / 65535.0, s[2] / 65535.0};
        if (c[0] + col[0] + c[1] + col[1] + c[2] + col[2] <= 0.0) { // no direction: the roads part ways
            for (int k = 0; k < 3; ++k) {
                lo[k] = 0.0;
                hi[k] = 65535.0;
            }
            return;
        }
        double a[3], cpu[3], b[3], dev[3], sizeC = 0.0, sizeD = 0.0;
        pass(c, c, 0.001, a, sizeC);
        pass(a, c, 0.001, cpu, sizeC);
        pass(c, c, 0.0, b, sizeD);
        pass(b, c, 0.0, dev, sizeD);
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(cpu[k] - 2e-6 * sizeC, dev[k] - 2e-6 * sizeD) * 65535.0 - kColourFloatSlack;
            hi[k] = std::max(cpu[k] + 2e-6 * sizeC, dev[k] + 2e-6 * sizeD) * 65535.0 + kColourFloatSlack;
        }
    });
}

// ColorTint: the same formula (1 - m) V + m ((1 - t) V + t) on both roads (the CPU's fast task on the 16-bit
// values, its mask read from a table at the truncated luminance: a flat curve gives the same height y everywhere,
// within 1e-6, which moves the value by 1e-6 t (65535 - V)). Float rounding: a few steps of each of the three terms,
// none of a term whose factors are 0 or 1, none of a sum with one term alone.
PhotoBound tintSpanBound(const Params& p, int w, int h, const std::vector<uint16_t>& rgb) {
    const double y = colourFlatMask(p, 1);
    if (y < 0.0)
        return {-1, -1.0};
    const double t = std::isfinite(p.p[0][0]) ? p.p[0][0] : 0.0;
    const double step = std::ldexp(1.0, -22);
    // A term whose factor is 0 or 1 is exact on both roads (the device's read value comes back exactly); a product
    // y t is exact where either is 0 or 1.
    auto exact = [](double f) { return f == 0.0 || f == 1.0; };
    const double slackA = exact(1.0 - y) ? 0.0 : step, slackB = exact(y * (1.0 - t)) ? 0.0 : 2.0 * step;
    const double slackC = y == 0.0 || y == 1.0 || t == 0.0 || t == 1.0 ? 0.0 : step;
    return twinSpanBound(p, 2, w, h, rgb, [&](int, int, const uint16_t* s, double* lo, double* hi) {
        for (int k = 0; k < 3; ++k) {
            const double V = s[k];
            const double A = (1.0 - y) * V, B = y * (1.0 - t) * V, C = y * t * 65535.0;
            const int terms = (A != 0.0) + (B != 0.0) + (C != 0.0);
            const double e = A + B + C;
            const double slack = slackA * std::fabs(A) + slackB * std::fabs(B) + slackC * std::fabs(C) +
                                 (terms > 1 ? step * std::fabs(e) : 0.0) + (y > 0.0 && y < 1.0 ? 1e-6 * std::fabs(t) * (65535.0 - V) : 0.0);
            lo[k] = e - slack;
            hi[k] = e + slack;
        }
    });
}

// RedEyes: red moves towards the mean h of green and blue by o = min(0.75 (r / h - k), 1) where r / h exceeds
// k. The CPU's fast task works on the 16-bit values and floors h at 0.001 of a unit, the device floors it at
// 0.001 of full scale: a red with neither green nor blue goes to 0 on the CPU (r / h >= 1000 > k) but only by
// its own o on the device. Both roads' red computed here; green and blue pass unchanged (the device's trip
// through s / 65535 x 65535 gives every 16-bit value back). Float rounding: kColourFloatSlack on red.
PhotoBound redEyesSpanBound(const Params& p, int w, int h, const std::vector<uint16_t>& rgb) {
    const double k = (1.0 - (std::isfinite(p.p[0][0]) ? p.p[0][0] : 0.0f)) * 5.0;
    const bool fast = !MP_NeedsFullRowTask(&p, 1);
    auto red = [k](double r, double g, double b, double floor) {
        double m = (g + b) * 0.5;
        if (m <= 0.0)
            m = floor;
        const double q = r / m;
        if (q <= k)
            return r;
        const double o = std::min((q - k) * 0.75, 1.0);
        return (1.0 - o) * r + o * (g + b) * 0.5;
    };
    return twinSpanBound(p, 1, w, h, rgb, [&](int, int, const uint16_t* s, double* lo, double* hi) {
        const double dev = red(s[0] / 65535.0, s[1] / 65535.0, s[2] / 65535.0, 0.001) * 65535.0;
        const double cpu = fast ? red(s[0], s[1], s[2], 0.001) : dev;
        // A red left as it is on both roads (its ratio clear of k by more than the rounding) is exact on the fast
        // road.
        const double m = (s[1] + s[2]) * 0.5;
        if (fast && m > 0.0 && s[0] / m < k * (1.0 - 1e-5)) {
            lo[0] = hi[0] = s[0];
        } else {
            lo[0] = std::min(cpu, dev) - kColourFloatSlack;
            hi[0] = std::max(cpu, dev) + kColourFloatSlack;
        }
        for (int c = 1; c < 3; ++c) {
            // Kept as read: exact on the fast road, through the float finishing on the full one.
            const double slack = fast ? 0.0 : kColourFloatSlack;
            lo[c] = s[c] - slack;
            hi[c] = s[c] + slack;
        }
    });
}

// The two roads' reads of a 16-bit value: the device's s / 65535 and the CPU's s x (float 1 / 65535), as floats.
void colourReads(const uint16_t* s, double dev[3], double cpu[3]) {
    for (int k = 0; k < 3; ++k) {
        dev[k] = static_cast<float>(s[k]) / 65535.0f;
        cpu[k] = static_cast<float>(s[k]) * MP_INV65535;
    }
}

// HSV of c: hue in degrees, saturation, value; the spread floored to 0.001, black (0, 0, 0), as both roads have it.
void colourToHSV(const double c[3], double& H, double& S, double& V) {
    V = std::max({c[0], c[1], c[2]});
    const double mn = std::min({c[0], c[1], c[2]});
    double d = V - mn;
    if (d <= 0.0)
        d = 0.001;
    if (V == 0.0) {
        H = S = 0.0;
        return;
    }
    H = 60.0 * (c[0] == V ? (c[1] - c[2]) / d : c[1] == V ? 2.0 + (c[2] - c[0]) / d : 4.0 + (c[0] - c[1]) / d);
    if (H < 0.0)
        H += 360.0;
    S = d / V;
}

// HSL: the same HSV steps on both roads and a flat mask curve (the CPU's spline table and the device's direct
// curve both give its height y). What differs is the read of a value (for 512 values of s the CPU's is one float
// step below the device's): near grey, where the spread is a few such steps, that turns the hue -- both reads
// are taken. Besides, float rounding of the steps on values up to 1: twice kColourFloatSlack. A curve at 0 keeps
// the read value (colourCpuReadBack).
PhotoBound hslSpanBound(const Params& p, int w, int h, const std::vector<uint16_t>& rgb) {
    const double y = colourFlatMask(p, 3);
    if (y < 0.0)
        return {-1, -1.0};
    auto val = [](float v) { return std::isfinite(v) ? static_cast<double>(v) : 0.0; };
    const double hue = (val(p.p[0][0]) - 0.5) * 360.0, sat = val(p.p[1][0]) * 2.0 - 1.0;
    const double value = val(p.p[2][0]) * 2.0 - 1.0;
    auto effect = [&](const double c[3], double out[3]) {
        double H, S, V;
        colourToHSV(c, H, S, V);
        V = std::clamp(V + value, 0.0, 1.0);
        S = std::clamp(S + sat, 0.001, 1.0);
        H += hue;
        if (H < 0.0)
            H += 360.0;
        if (H >= 360.0)
            H -= 360.0;
        const double x = H / 60.0;
        const int i = std::clamp(static_cast<int>(std::floor(x)), 0, 5);
        const double f = x - i;
        const double pp = V * (1.0 - S), q = V * (1.0 - S * f), t = V * (1.0 - S * (1.0 - f));
        const double rgbOf[6][3] = {{V, t, pp}, {q, V, pp}, {pp, V, t}, {pp, q, V}, {t, pp, V}, {V, pp, q}};
        for (int k = 0; k < 3; ++k)
            out[k] = ((1.0 - y) * c[k] + y * rgbOf[i][k]) * 65535.0;
    };
    return twinSpanBound(p, 4, w, h, rgb, [&](int, int, const uint16_t* s, double* lo, double* hi) {
        if (y == 0.0) { // the read value kept
            for (int k = 0; k < 3; ++k) {
                lo[k] = colourCpuReadBack(s[k]);
                hi[k] = s[k];
            }
            return;
        }
        double cd[3], cc[3], ed[3], ec[3];
        colourReads(s, cd, cc);
        effect(cd, ed);
        effect(cc, ec);
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(ed[k], ec[k]) - 2.0 * kColourFloatSlack;
            hi[k] = std::max(ed[k], ec[k]) + 2.0 * kColourFloatSlack;
        }
    });
}

// HueExpose: the same formula on both roads: the gain (sqrt(w) S K + 1) lum / (lum + 0.001), w = 1 - d x 0.0333333
// by the hue's distance d from its range's centre, S and the hue those of the squared colour, K the range's
// strength. Squares, spread, hue and distance take the same float steps on both roads (computed here as floats,
// as they do), so a road's hue differs from the other's only through the read of a value (see HSL: both reads
// are taken). The device may fuse 1 - d x 0.0333333 into one rounding: w within 2^-23 of the CPU's, which near a
// range's edge (w near 0) moves sqrt(w) by up to 2^-11.5; and the product and the luminance factor round by a few
// float steps, 2^-21 of the value.
PhotoBound hueExposeSpanBound(const Params& p, int w, int h, const std::vector<uint16_t>& rgb) {
    double K[6];
    for (int i = 0; i < 6; ++i)
        K[i] = (std::isfinite(p.p[i][0]) ? p.p[i][0] : 0.0f) * 2.0 - 1.0;
    const double l[3] = {colourUnit(p.lumr), colourUnit(p.lumg), colourUnit(p.lumb)};
    const double fuse = std::ldexp(1.0, -23);
    auto span = [&](const uint16_t* s, bool deviceRead, double lo[3], double hi[3]) {
        float c[3];
        for (int k = 0; k < 3; ++k)
            c[k] = deviceRead ? static_cast<float>(s[k]) / 65535.0f : static_cast<float>(s[k]) * MP_INV65535;
        const float r = c[0] * c[0], g = c[1] * c[1], b = c[2] * c[2];
        const float V = r > g ? (r > b ? r : b) : (g > b ? g : b);
        const float mn = r < g ? (r < b ? r : b) : (g < b ? g : b);
        float delta = V - mn;
        if (delta <= 0.0f)
            delta = 0.001f;
        float H = 0.0f, S = 0.0f;
        if (V != 0.0f) {
            H = r == V ? (g - b) / delta : g == V ? 2.0f + (b - r) / delta : 4.0f + (r - g) / delta;
            H *= 60.0f;
            if (H < 0.0f)
                H += 360.0f;
            S = delta / V;
        }
        float d;
        int range;
        if (H >= 330.0f || H < 30.0f) {
            d = H >= 330.0f ? 360.0f - H : H;
            range = 0;
        } else {
            range = H < 90.0f ? 1 : H < 150.0f ? 2 : H < 210.0f ? 3 : H < 270.0f ? 4 : 5;
            d = std::fabs(H - 60.0f * static_cast<float>(range));
        }
        const double wt = 1.0 - static_cast<double>(d) * static_cast<double>(0.0333333f);
        const double lum = l[0] * c[0] + l[1] * c[1] + l[2] * c[2];
        const double lumFactor = lum / (lum + 0.001);
        const double gLo = (std::sqrt(std::max(wt - fuse, 0.0)) * S * K[range] + 1.0) * lumFactor;
        const double gHi = (std::sqrt(std::max(wt + fuse, 0.0)) * S * K[range] + 1.0) * lumFactor;
        // Limited to 1 after the rounding: a value that far above full scale is full scale on both roads.
        for (int k = 0; k < 3; ++k) {
            const double x = c[k] * gLo * 65535.0, y = c[k] * gHi * 65535.0;
            lo[k] = std::min(lo[k], std::min(std::min(x, y) * (1.0 - std::ldexp(1.0, -21)) - kColourFloatSlack, 65535.0));
            hi[k] = std::max(hi[k], std::max(x, y) * (1.0 + std::ldexp(1.0, -21)) + kColourFloatSlack);
        }
    };
    return twinSpanBound(p, 6, w, h, rgb, [&](int, int, const uint16_t* s, double* lo, double* hi) {
        for (int k = 0; k < 3; ++k) {
            lo[k] = 65535.0;
            hi[k] = 0.0;
        }
        span(s, true, lo, hi);
        span(s, false, lo, hi);
    });
}

// ColorSpaceConversion: the CPU truncates each coefficient towards zero to q / 1024, floors the intermediate colour
// to a quarter unit (>> 8) and the result to a unit (>> 12); the device multiplies in floats. With the truncated
// coefficients, the CPU's intermediate t'_j lies within a quarter unit below sum q1_jk / 1024 s_k, and its result
// within a unit below sum q2_ij / 1024 t'_j: per channel the interval both floors leave (each term of the second
// sum moves down or up with its coefficient's sign). The device's value is M2 M1 s within 2e-6 of
// sum |M2| |M1| s and its write.
PhotoBound colourSpaceSpanBound(const Params& p, int w, int h, const std::vector<uint16_t>& rgb) {
    double m1[9], m2[9], q1[9], q2[9];
    for (int i = 0; i < 9; ++i) {
        m1[i] = std::isfinite(p.p[3][i]) ? p.p[3][i] : 0.0f;
        m2[i] = std::isfinite(p.p[4][i]) ? p.p[4][i] : 0.0f;
        q1[i] = MP_ColourSpaceQ10(static_cast<float>(m1[i])) / 1024.0;
        q2[i] = MP_ColourSpaceQ10(static_cast<float>(m2[i])) / 1024.0;
    }
    return twinSpanBound(p, -1, w, h, rgb, [&](int, int, const uint16_t* s, double* lo, double* hi) {
        double t[3], tq[3], size[3];
        for (int j = 0; j < 3; ++j) {
            t[j] = m1[3 * j] * s[0] + m1[3 * j + 1] * s[1] + m1[3 * j + 2] * s[2];
            tq[j] = q1[3 * j] * s[0] + q1[3 * j + 1] * s[1] + q1[3 * j + 2] * s[2];
            size[j] = std::fabs(m1[3 * j]) * s[0] + std::fabs(m1[3 * j + 1]) * s[1] + std::fabs(m1[3 * j + 2]) * s[2];
        }
        for (int i = 0; i < 3; ++i) {
            double dev = 0.0, slack = 0.0, cpuLo = -1.0, cpuHi = 0.0;
            for (int j = 0; j < 3; ++j) {
                const double a = q2[3 * i + j] * tq[j], b = q2[3 * i + j] * (tq[j] - 0.25);
                cpuLo += std::min(a, b);
                cpuHi += std::max(a, b);
                dev += m2[3 * i + j] * t[j];
                slack += std::fabs(m2[3 * i + j]) * size[j];
            }
            slack = slack * 2e-6 + kColourFloatSlack;
            lo[i] = std::min(cpuLo, dev - slack);
            hi[i] = std::max(cpuHi, dev + slack);
        }
    });
}

void flatCurve(Params* p, int slot, float v) {
    curve(p, slot, {v, v, v, v, v, v});
}

// The operator default of the colour temperature: about 6485 K, where the three gains are nearly equal.
constexpr float kTemperatureDefault = 0.353851852f;

void matrices(Params* p, const float m1[9], const float m2[9]) {
    std::copy(m1, m1 + 9, p->p[3]);
    std::copy(m2, m2 + 9, p->p[4]);
}

// sRGB to XYZ and XYZ to a wide-gamut space, as the loader passes them.
constexpr float kToXYZ[9] = {0.4124f, 0.3576f, 0.1805f, 0.2126f, 0.7152f, 0.0722f, 0.0193f, 0.1192f, 0.9505f};
constexpr float kToWide[9] = {1.3460f, -0.2556f, -0.0511f, -0.5446f, 1.5082f, 0.0205f, 0.0f, 0.0f, 1.2123f};
constexpr float kToSRGB[9] = {3.2406f, -1.5372f, -0.4986f, -0.9689f, 1.8758f, 0.0415f, 0.0557f, -0.2040f, 1.0570f};

} // namespace

const std::vector<ToneCase>& colourToneCases() {
    static const std::vector<ToneCase> cases = {
        {"MP_calcPixelColorTemperature",
         2,
         3,
         {{"defaults", [](Params* p) {
               sliders(p, {kTemperatureDefault});
               flatCurve(p, 1, 1.0f);
           },
           true},
          {"warm, masked shadows", [](Params* p) {
               sliders(p, {0.9f});
               curve(p, 1, {1.0f, 0.8f, 0.5f, 0.3f, 0.1f, 0.0f});
           }}},
         8,
         1.5,
         // The CPU multiplies by Q14 factors and mixes with a Q15 mask table at the Q14 luminance; the device
         // multiplies by float factors (mean of the gains times 0.33333) and evaluates the curve directly.
         "Q14 factors and a Q15 mask table against float factors and the curve per pixel",
         [](Params* p, float v) {
             sliders(p, {v});
             flatCurve(p, 1, v);
         },
         {},
         // On camera photographs: the CPU's integer result at each value against the device's float one
         // (temperatureSpanBound).
         -1,
         -1.0,
         -1.0,
         temperatureSpanBound<false>},
        {"MP_calcPixelDaytime",
         2,
         3,
         {{"noon", [](Params* p) {
               sliders(p, {0.5f});
               flatCurve(p, 1, 1.0f);
           }},
          {"evening, masked highlights", [](Params* p) {
               sliders(p, {0.8f});
               curve(p, 1, {0.0f, 0.2f, 0.5f, 0.8f, 1.0f, 1.0f});
           }}},
         8,
         3.0,
         "Q14 factors, a power table at the factored 16-bit value and a Q15 mask table against floats",
         [](Params* p, float v) {
             sliders(p, {v});
             flatCurve(p, 1, v);
         },
         {},
         // On camera photographs: as ColorTemperature, with the power table's entry at the CPU's truncated
         // value against the device's power of its float value (temperatureSpanBound).
         -1,
         -1.0,
         -1.0,
         temperatureSpanBound<true>},
        {"MP_calcPixelGreyscale",
         6,
         7,
         {{"defaults", [](Params* p) { sliders(p, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}); }},
          {"red and yellow bright, blue dark",
           [](Params* p) { sliders(p, {0.9f, 0.7f, 0.5f, 0.4f, 0.1f, 0.3f}); }}},
         2,
         0.6,
         // Same formula on the 16-bit values; the CPU's fast task writes the grey value truncated, the device
         // divides by 65535 and multiplies back.
         "the grey value written through the float conversion",
         [](Params* p, float v) { sliders(p, {v, v, v, v, v, v}); },
         {},
         // On camera photographs: the grey value's float rounding, a unit where it lies at an integer
         // (greyscaleSpanBound).
         -1,
         -1.0,
         -1.0,
         greyscaleSpanBound},
        {"MP_calcPixelUnderWater",
         1,
         2,
         {{"defaults", [](Params* p) { sliders(p, {0.5f}); }}, {"shallow", [](Params* p) { sliders(p, {0.1f}); }}},
         4,
         1.0,
         // The CPU truncates the remaining share to 1/16384 and the product to whole units.
         "Q14 absorption against float factors",
         [](Params* p, float v) { sliders(p, {v}); },
         {},
         // On camera photographs: the share kept, rounded up to 1/16384, per row and channel
         // (underWaterSpanBound).
         -1,
         -1.0,
         -1.0,
         underWaterSpanBound},
        {"MP_calcPixelColorSolarize",
         1,
         2,
         {{"defaults", [](Params* p) { sliders(p, {0.5f}); }}, {"strong", [](Params* p) { sliders(p, {0.9f}); }}},
         2,
         0.6,
         // Within 0..1 the CPU's two subtractions of 2 equal the device's remainder modulo 2.
         "remainder modulo 2 against two subtractions; float rounding",
         // Above the range (strength 2: t up to 11) the CPU's two subtractions leave t at 2 or more and the
         // pixel black, where the device folds the true remainder: compared at the top of the range instead.
         [](Params* p, float v) { sliders(p, {std::min(v, 1.0f)}); },
         {},
         // On camera photographs: the fold's float rounding at each pixel (solarizePixelSpan, the tight check),
         // the picture-wide figures away from the knife edge where Y k lies within it of an even number
         // (solarizeSpanBound).
         -1,
         -1.0,
         -1.0,
         solarizeSpanBound,
         solarizePixelSpan},
        {"MP_calcPixelColorIntensity",
         2,
         3,
         {{"defaults", [](Params* p) {
               sliders(p, {0.5f});
               flatCurve(p, 1, 1.0f);
           },
           true},
          {"vivid, masked highlights", [](Params* p) {
               sliders(p, {0.85f});
               curve(p, 1, {0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 1.0f});
           }}},
         8,
         1.5,
         "power and mask tables at the truncated channel and luminance against powers and the curve per pixel",
         [](Params* p, float v) {
             sliders(p, {v});
             flatCurve(p, 1, v);
         },
         {},
         // On camera photographs: the table's entry at each of the CPU's indexes against the device's power
         // (intensitySpanBound).
         -1,
         -1.0,
         -1.0,
         intensitySpanBound},
        {"MP_calcPixelColorMix",
         2,
         3,
         {{"defaults", [](Params* p) {
               sliders(p, {0.5f});
               colour(p, 1, 0.9f, 0.6f, 0.3f);
           }},
          {"strong blue", [](Params* p) {
               sliders(p, {0.8f});
               colour(p, 1, 0.1f, 0.3f, 0.9f);
           }}},
         250,
         80.0,
         // The device divides by the luminance of the direction without the CPU's 0.001: the result is brighter
         // by 0.001 / (luminance of the direction) of the value in each pass, about 0.2 % for warm colours and
         // up to 1 % for a blue direction, whose luminance is smallest (measured 184 max, 66 mean).
         "luminance division without the 0.001",
         [](Params* p, float v) {
             sliders(p, {v});
             layered(p, 2); // a strength below 0 alone is neutral
             colour(p, 1, v, 0.5f, 1.0f - v);
         },
         {},
         // On camera photographs: both roads' passes at each pixel (colorMixSpanBound).
         -1,
         -1.0,
         -1.0,
         colorMixSpanBound},
        {"MP_calcPixelColorTint",
         2,
         3,
         {{"defaults", [](Params* p) {
               sliders(p, {0.5f});
               flatCurve(p, 1, 1.0f);
           }},
          {"bleached shadows", [](Params* p) {
               sliders(p, {0.8f});
               curve(p, 1, {1.0f, 0.8f, 0.5f, 0.3f, 0.1f, 0.0f});
           }}},
         8,
         1.5,
         "mask table at the truncated luminance against the curve per pixel",
         [](Params* p, float v) {
             sliders(p, {v});
             layered(p, 2); // a bleaching below 0 alone is neutral
             flatCurve(p, 1, v);
         },
         {},
         // On camera photographs: the formula's float rounding, a unit where a value lies at an integer
         // (tintSpanBound).
         -1,
         -1.0,
         -1.0,
         tintSpanBound},
        {"MP_calcPixelRedEyes",
         1,
         2,
         {{"defaults", [](Params* p) { sliders(p, {0.5f}); }}, {"strong", [](Params* p) { sliders(p, {0.95f}); }}},
         2,
         0.6,
         "the mean of green and blue floored at 0.001 of a unit on the CPU's fast task, of full scale on the device; "
         "float rounding",
         [](Params* p, float v) {
             sliders(p, {v});
             layered(p, 1); // a correction below 0 alone is neutral
         },
         {},
         // On camera photographs: the CPU's fast task floors the mean of green and blue at 0.001 of a 16-bit
         // step, the device at 0.001 of full scale: a faint red with no green or blue (red below 0.25 % at the
         // defaults) is corrected to black on the CPU alone; both roads' red at each pixel (redEyesSpanBound).
         -1,
         -1.0,
         -1.0,
         redEyesSpanBound},
        {"MP_calcPixelHSL",
         4,
         5,
         {{"defaults", [](Params* p) {
               sliders(p, {0.5f, 0.5f, 0.5f});
               flatCurve(p, 3, 1.0f);
           },
           true},
          {"turned, more saturated, masked shadows", [](Params* p) {
               sliders(p, {0.7f, 0.7f, 0.6f});
               curve(p, 3, {1.0f, 0.8f, 0.6f, 0.4f, 0.2f, 0.0f});
           }}},
         8,
         1.5,
         "spline table at the truncated luminance against the curve per pixel; the CPU's read s x (float 1 / 65535) "
         "against s / 65535, which turns the hue of a pixel near grey",
         [](Params* p, float v) {
             sliders(p, {v, v, v});
             flatCurve(p, 3, v);
         },
         {},
         // On camera photographs: both roads' reads of a value through the same HSV steps (hslSpanBound).
         -1,
         -1.0,
         -1.0,
         hslSpanBound},
        {"MP_calcPixelHueShift",
         6,
         7,
         {{"defaults", [](Params* p) { sliders(p, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}); }, true},
          {"every range turned", [](Params* p) { sliders(p, {0.6f, 0.4f, 0.7f, 0.3f, 0.55f, 0.45f}); }}},
         256,
         1.5,
         // The CPU reads the weights' powers and the square root back to linear from 65536-entry tables at
         // truncated indexes; near black the square root's table step is largest: a squared channel below
         // 1/65535 reads sqrt 0 from the table where the device gives up to 1/256 (measured 167).
         "power and square-root tables against pow and sqrt",
         [](Params* p, float v) { sliders(p, {v, v, v, v, v, v}); },
         {},
         // On camera photographs dark pixels read the square root's coarsest steps: hueShiftBound.
         -1,
         -1.0,
         -1.0,
         hueShiftBound},
        {"MP_calcPixelHueExpose",
         6,
         7,
         {{"defaults", [](Params* p) { sliders(p, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}); }, true},
          {"red bright, blue dark", [](Params* p) { sliders(p, {0.8f, 0.6f, 0.5f, 0.4f, 0.2f, 0.5f}); }}},
         2,
         0.6,
         "the effect clamped above only (the gain stays positive in range); float rounding",
         [](Params* p, float v) { sliders(p, {v, v, v, v, v, v}); },
         {},
         // On camera photographs: the gain over the hue the rounded squares leave open (hueExposeSpanBound).
         -1,
         -1.0,
         -1.0,
         hueExposeSpanBound},
        {"MP_calcPixelColorPalette",
         8,
         9,
         {{"defaults", [](Params* p) { sliders(p, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}); }, true},
          {"warm colours vivid, blues pale",
           [](Params* p) { sliders(p, {0.8f, 0.9f, 0.7f, 0.5f, 0.3f, 0.2f, 0.5f, 0.6f}); }}},
         2,
         0.6,
         "distance sum divided by 3 against times 0.3333",
         [](Params* p, float v) { sliders(p, {v, v, v, v, v, v, v, v}); },
         {},
         // On camera photographs: what the divisor's difference reaches at each pixel's own colour
         // (paletteBound).
         -1,
         -1.0,
         -1.0,
         paletteBound},
        {"MP_calcPixelColorSpaceConversion",
         -1,
         -1,
         {{"sRGB to XYZ to a wide gamut", [](Params* p) { matrices(p, kToXYZ, kToWide); }},
          {"through XYZ and back", [](Params* p) { matrices(p, kToXYZ, kToSRGB); }}},
         220,
         50.0,
         // The CPU truncates each coefficient towards zero to 1/1024 and shifts the intermediate colour and the
         // result down; the device multiplies in floats. A coefficient's truncation moves a channel by up to
         // 64 units, and both products add theirs (measured 175 max, 42 mean on the two pairs).
         "coefficients truncated to 1/1024 and fixed-point intermediates against floats",
         [](Params* p, float v) {
             const float m[9] = {v, 0.0f, 0.0f, 0.0f, v, 0.0f, 0.0f, 0.0f, v};
             matrices(p, m, kToSRGB);
         },
         {},
         // On camera photographs: the truncated coefficients' and floors' reach at each pixel
         // (colourSpaceSpanBound).
         -1,
         -1.0,
         -1.0,
         colourSpaceSpanBound},
    };
    return cases;
}

} // namespace oktest::ocl::tone

namespace {

using namespace oktest::ocl;
using namespace oktest::ocl::tone;

class OpenCLColour : public OpenCLTest {};

// --- the Mandelbrot set ------------------------------------------------------------------------------------

constexpr const char* kMandelbrot = "MP_calcPixelMandelbrot";

// The operator defaults (the engine's built-in picture) and a zoom into the edge of the set.
void mandelbrotDefaults(Params* p) {
    p->p[0][0] = 0.0241f;
    p->p[1][0] = 0.0f;
    p->p[2][0] = 0.25f;
    p->p[3][0] = 0.5f;
    p->p[3][1] = 0.5f;
    colour(p, 4, 0.5f, 0.7f, 0.7f);
}
void mandelbrotZoomed(Params* p) {
    mandelbrotDefaults(p);
    p->p[0][0] = 0.05f;
    p->p[1][0] = 0.002f;
    p->p[2][0] = 0.6f;
    p->p[3][0] = 0.45f;
    p->p[3][1] = 0.62f;
    colour(p, 4, 0.9f, 0.3f, 0.1f);
}

// The share of values more than `units` apart.
double shareApart(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b, int units = 2) {
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i)
        n += std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i])) > units;
    return static_cast<double>(n) / static_cast<double>(a.size());
}

TEST_F(OpenCLColour, MandelbrotMatchesTheCPUButForMovedEscapeCounts) {
    const auto src = gradientNoiseImage(kW, kH);
    const std::pair<const char*, void (*)(Params*)> settings[] = {{"defaults", mandelbrotDefaults},
                                                                  {"zoomed", mandelbrotZoomed}};
    for (const auto& s : settings) {
        for (Path path : kPaths) {
            auto p = baseParams();
            s.second(p.get());
            applyPath(p.get(), path, 5, 6);
            const std::string what = std::string(s.first) + pathLabel(path);
            const TwinResults twins = runTwins(kMandelbrot, src, *p, what);
            // Under the mask the weight's own difference (about 0.004 where the soft edge is steepest, Masked
            // paths of the other rows) meets an effect that jumps between black and full colour: a value may
            // move by 0.004 x 65535 besides the moved counts.
            EXPECT_LE(shareApart(twins.device, twins.cpu, path == Masked ? 2 + 263 : 2), 0.01) << what;
            EXPECT_FALSE(twins.device == src) << what;
            // Two device runs give the same bytes: nothing the kernel reads is left unset.
            EXPECT_TRUE(runForced(kMandelbrot, MP_CALCMODE_OPENCL_CPU, src, *p) == twins.device) << what;
        }
    }
}

// The origin is a fixed point: the orbit repeats the point saved after the first iteration, so the pixel is
// interior (black) at any iteration count, and the view's centre column and row lie on it.
TEST_F(OpenCLColour, MandelbrotFindsTheFixedPointAtTheOrigin) {
    const int w = 33, h = 26; // centre (0, 0): x = 16 * 0.1 - 1.65 with cx = 0 and zoom 1 lies on a column
    std::vector<uint16_t> src(static_cast<size_t>(w) * h * 3, 30000);
    auto p = baseParams();
    mandelbrotDefaults(p.get());
    p->p[3][0] = 2.3f / 3.3f; // centre x 0
    p->p[0][0] = 1.0f;        // 10000 iterations: without the periodicity test still black, only slower
    const auto device = runImage(kMandelbrot, MP_CALCMODE_OPENCL_CPU, w, h, src, *p);
    const auto cpu = runImage(kMandelbrot, MP_CALCMODE_CPU, w, h, src, *p);
    EXPECT_LE(shareApart(device, cpu), 0.01);
    const size_t centre = (static_cast<size_t>(h / 2) * w + w / 2) * 3;
    EXPECT_EQ(device[centre] | device[centre + 1] | device[centre + 2], 0);
}

// --- a chain on the device ---------------------------------------------------------------------------------

bool deviceHas(const char* name) { return createKernelError(name) == CL_SUCCESS; }

// ColorTemperature -> Sharpen -> ColorPalette kept on the device gives the bytes of the three runs one by one.
TEST_F(OpenCLColour, ChainOnTheDeviceEqualsItsMembersRunOneByOne) {
    if (!deviceHas("MP_calcPixelSharpen"))
        GTEST_SKIP() << "MP_calcPixelSharpen has no device form in this build: the chain cannot stay on the device";
    const char* kernels[] = {"MP_calcPixelColorTemperature", "MP_calcPixelSharpen", "MP_calcPixelColorPalette"};
    std::unique_ptr<Params> params[3] = {baseParams(), baseParams(), baseParams()};
    params[0]->p[0][0] = 0.8f;
    flatCurve(params[0].get(), 1, 1.0f);
    params[1]->p[0][0] = 0.5f;
    flatCurve(params[1].get(), 1, 1.0f);
    sliders(params[2].get(), {0.8f, 0.9f, 0.7f, 0.5f, 0.3f, 0.2f, 0.5f, 0.6f});
    const auto src = gradientNoiseImage(kW, kH);
    MP_UI_SetCalcForceMode(MP_CALCMODE_OPENCL_CPU);

    std::vector<uint16_t> single = src;
    for (int i = 0; i < 3; ++i) {
        std::vector<uint16_t> out(src.size());
        Params copy = *params[i];
        const RunResult r = run(kernels[i], kW, kH, single.data(), out.data(), &copy);
        ASSERT_EQ(r.result, 0) << kernels[i];
        EXPECT_NE(timingLine(r.log).find(std::string(kernels[i]) + "/OCL_CPU/"), std::string::npos) << r.log;
        single = out;
    }

    std::vector<uint16_t> chained = src;
    for (int i = 0; i < 3; ++i) {
        Params copy = *params[i];
        const RunResult r = run(kernels[i], kW, kH, chained.data(), chained.data(), &copy, 6, 6, i == 0, i == 2);
        ASSERT_EQ(r.result, 0) << kernels[i];
        EXPECT_NE(timingLine(r.log).find(std::string(kernels[i]) + "/OCL_CPU/"), std::string::npos) << r.log;
    }
    const Diff d = compare(chained, single);
    EXPECT_EQ(d.max, 0) << "at value " << d.at;
    EXPECT_FALSE(single == src);
}

// --- the built program -------------------------------------------------------------------------------------

// The kernels the device program holds, in the order of the program's file, and those it must not hold.
const char* const kBuiltList[] = {
    "ColorSpaceConversion", "YFlip", "XFlip", "Enhance", "ColorEnhance", "ArtworkEnhance", "Oilpaint",
    "DeNoiseMedian", "DeNoiseAverage", "SubDeNoiseAverage", "DeNoiseHD", "DeNoiseLumHD", "DeNoiseVariance",
    "DeNoiseMinMax", "SyntheticExposePicture", "ReExposePicture", "LocalWhitebalance", "Greyscale", "UnderWater",
    "ColorSolarize", "ColorIntensity", "ColorMix", "ColorTemperature", "Daytime", "ColorTint", "RedEyes", "bwpoint",
    "manualbwpoint", "automaticbwpoint", "LightShadow", "ColorLightShadow", "ChromaticAberration", "ComicPaint",
    "PencilPaint", "ChannelSmooth", "ImageSmooth", "VeilingGlare", "LocalContrast", "LocalContour", "ColorContrast",
    "ColorSmooth", "SkySmooth", "ImageBloom", "Sharpen", "SubSharpen", "HDSharpen", "HDLumSharpen", "BasicTools",
    "HSL", "Popart", "Psycho", "HueShift", "HueExpose", "Border", "Vignette", "CenterLight", "LensCorrection",
    "ChromaticMove", "Focus", "TiltShift", "TiltFog", "TiltColor", "Whitebalance", "BleachBypass",
    "GradationLagrange", "Posterize", "LightTuner", "WaxPaint", "Plastics", "AddReflector", "Negative", "Sepia",
    "GammaColor", "ColorPalette", "Mandelbrot", "ColorBalance", "WaveDistort", "Airbag", "Horizon", "Rotate",
    "AddFrame", "Perspective", "Twirl", "Magnet", "Warp", "DirBlur", "DirSharpen", "RadialBlur", "SinCity",
    "InvSinCity", "HDRaverage", "Superquadric", "BokehBlur",
};
// Built but without a device kernel: the first has no arithmetic, the second runs on the CPU only.
const char* const kBuiltWithoutKernel[] = {"Superquadric", "BokehBlur"};
const char* const kSwitchedOff[] = {
    "TMmeandiff",      "TMmeanlog",        "TMmeanlin",        "TMmeanexp",        "TMfattal",         "TMintense",
    "TMgradlum",       "TMconstgradlum",   "TMsigmoid",        "TMlummeangrad",    "FastHDRentropy",   "FastHDRabsdist",
    "HDRlinear",       "FastHDRrgrbgb",    "HDRlumrgb",        "HDRloglinear",     "HDRquadriclinear", "HDRsatlig",
    "HDRlumentropy",   "FastHDRdistance",  "HDRfocusstacklin", "HDRfocusstacklum", "HDRfocusstackrgb", "HDRfocusstackvar",
    "HDRfocusstackmse", "HDRfocusstackmce",
};

std::string full(const char* shortName) { return std::string("MP_calcPixel") + shortName; }

TEST_F(OpenCLColour, TheProgramHoldsExactlyTheBuiltListInItsOrder) {
    ASSERT_EQ(std::size(kBuiltList), 93u);
    ASSERT_EQ(std::size(kSwitchedOff), 26u);
    ASSERT_NE(OpenCLManager::instance()->program(MP_CALCMODE_OPENCL_CPU), nullptr);
    QFile file(QStringLiteral(":/kernels/MP_calc.cl"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString source = QString::fromUtf8(file.readAll());

    // Every kernel the file defines, in its order.
    std::vector<std::string> defined;
    QRegularExpressionMatchIterator it =
        QRegularExpression(QStringLiteral("__kernel\\s+void\\s+(\\w+)\\s*\\(")).globalMatch(source);
    while (it.hasNext())
        defined.push_back(it.next().captured(1).toStdString());

    std::vector<std::string> expected;
    std::set<std::string> withoutKernel;
    for (const char* n : kBuiltWithoutKernel)
        withoutKernel.insert(full(n));
    for (const char* n : kBuiltList)
        if (!withoutKernel.count(full(n)))
            expected.push_back(full(n));
    ASSERT_EQ(expected.size(), 91u);
    EXPECT_EQ(defined, expected) << "the kernels of the file and their order differ from the built list";

    std::vector<std::string> missing;
    for (const std::string& name : expected)
        if (createKernelError(name.c_str()) != CL_SUCCESS)
            missing.push_back(name);
    std::string missingText;
    for (const std::string& name : missing)
        missingText += name + " ";
    EXPECT_TRUE(missing.empty()) << missing.size() << " of the built list do not create: " << missingText;

    // Nothing else creates: the switched-off sections, the two built names without a kernel, and every other
    // kernel of the catalogue.
    std::set<std::string> allowed(expected.begin(), expected.end());
    std::vector<std::string> others;
    for (const char* n : kSwitchedOff)
        others.push_back(full(n));
    for (const char* n : kBuiltWithoutKernel)
        others.push_back(full(n));
    for (int i = 0; i < MP_GetCatalogueSize(); ++i)
        if (const char* name = MP_GetCatalogueName(i))
            if (!allowed.count(name))
                others.push_back(name);
    for (const std::string& name : others)
        EXPECT_NE(createKernelError(name.c_str()), CL_SUCCESS) << name << " creates but is not in the built list";
}

} // namespace
