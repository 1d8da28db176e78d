// The device twins of the tone kernels against their CPU kernels: each runs one fixture through the kernel
// runner with forced mode 2 (the OpenCL CPU device) and with forced mode 1 (the CPU), at its operator
// defaults and at one further setting, plain and through the full path (layer method and a local mask).
//
// The CPU kernels evaluate powers, curves and gains from 65536-entry tables; the device twins compute the
// same formulas per pixel in single precision. Each kernel's bounds (in 16-bit units) come from that
// difference, as the table below says per row.
#include "test_opencl_tone_support.h"

#include "engine/mp_catalogue.h"
#include "engine/mp_settings.h"
#include "engine/mp_tasks.h"
#include "support/camera_photographs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace oktest::ocl::tone {

namespace {

// --- what the roads' differences reach on a camera photograph ----------------------------------------------
//
// Every row below ends in the same truncating write on both roads: trunc(clamp(x, 0, 1) x 65535). The host
// works out, at each value of the picture, the value a (16-bit units, before the write) the device's rule
// gives and the value b the CPU's rule gives, each road's own difference (its table entry at the truncated
// index, its clip, its divisor) taken as the road takes it; the single-precision steps the host takes in
// another order than a road (the spline from coefficients or from a table, the device's native power) move
// each of them by at most toneFloatSlack. The written values then differ by at most the largest distance
// between the writes of any two points of [a - s, a + s] and [b - s, b + s]: 0 where no whole unit lies
// between them, so the mean counts only the values the cause can touch, and one unit where both lie within
// rounding of a whole unit (a value the CPU's gain 1 leaves on a whole unit and the device's 0.99998 puts
// just below it, or an identity on both roads).
double toneFloatSlack(double units) {
    // Some ten single-precision steps, each within half an ulp, and the device's native power within a few
    // ulp: 2^-19 of the value, and 1/64 of a unit near black.
    return std::fabs(units) * 0x1p-19 + 1.0 / 64.0;
}

class ToneWriteReach {
  public:
    // The largest difference of the writes of the device's a and the CPU's b (16-bit units before the write);
    // b is exact where it is a table entry the CPU writes as it is.
    static double difference(double a, double b, bool bExact) {
        const double sa = toneFloatSlack(a), sb = bExact ? 0.0 : toneFloatSlack(b);
        return std::max({0.0, written(a + sa) - written(b - sb), written(b + sb) - written(a - sa)});
    }
    // One value's difference.
    void addKnown(double d) {
        m_largest = std::max(m_largest, d);
        m_sum += d;
        ++m_n;
    }
    PhotoBound bound() const {
        return {static_cast<int>(m_largest), m_n ? m_sum / static_cast<double>(m_n) : 0.0};
    }
    static double written(double units) { return std::floor(std::clamp(units, 0.0, 65535.0)); }

  private:
    double m_largest = 0.0, m_sum = 0.0;
    size_t m_n = 0;
};

// The spline of a curve slot as both roads evaluate it: the coefficients the runner hands the device (the
// CPU's tables hold the same polynomial at i / 65535), evaluated as the device does and clamped to 0..1.
struct ToneCurve {
    Params coeff{};
    ToneCurve(const float* slot) {
        float v[12];
        for (int i = 0; i < 12; ++i)
            v[i] = std::isfinite(slot[i]) ? slot[i] : 0.0f;
        MP_calcSplineCoefficients(v[0], v[2], v[4], v[6], v[8], v[10], v[1], v[3], v[5], v[7], v[9], v[11],
                                  &coeff);
    }
    ToneCurve(float y2, float y3) {
        MP_calcSplineCoefficients(0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 0.0f, y2, y3, 1.0f - y3, 1.0f - y2,
                                  1.0f, &coeff);
    }
    float operator()(float x) const {
        int k = 1;
        for (int i = 1; i <= 6; ++i)
            if (x >= coeff.xp[i])
                k = i;
        const float t = x - coeff.xp[k];
        return std::clamp(((coeff.d[k] * t + coeff.c[k]) * t + coeff.b[k]) * t + coeff.a[k], 0.0f, 1.0f);
    }
};

// The CPU's table index of a fraction: trunc(v x 65535), low 16 bits.
int toneIndex16(float v) {
    const float s = v * 65535.0f;
    return s > -2.0e9f && s < 2.0e9f ? static_cast<int>(s) & 0xFFFF : 0;
}
float toneLum(const Params& p, const float* c) {
    return (p.lumr * c[0] + p.lumg * c[1]) + p.lumb * c[2];
}

// The CPU's index of a luminance l and the one it may take instead where l x 65535 lies within the rounding
// of a whole number: the CPU sums the luminance in its own forms (plain, vector, fused or not), the host in
// one.
struct ToneIndexPair {
    int i, alt;
};
// The pair of index s (already in channel units: trunc(s), low 16 bits).
ToneIndexPair toneIndexPairOfUnits(float s) {
    const int i = s > -2.0e9f && s < 2.0e9f ? static_cast<int>(s) & 0xFFFF : 0;
    const float frac = s - std::floor(s), tol = std::fabs(s) * 0x1p-21f + 0x1p-21f;
    if (frac < tol && i > 0)
        return {i, i - 1};
    if (1.0f - frac < tol && i < 65535)
        return {i, i + 1};
    return {i, i};
}
ToneIndexPair toneIndexPair(float l) {
    return toneIndexPairOfUnits(l * 65535.0f);
}

// The bound of a per-pixel row: effects(px, in, device, cpu, cpuOther) gives each road's effect of the pixel
// px (fractions, before the write's clamp, as the road hands it on; in: px as the device reads it, px /
// 65535), in cpuOther the CPU's effect at the other index of a luminance on a whole unit (toneIndexPair; else
// the same as cpu), and returns whether the CPU's values are exact table entries (see
// ToneWriteReach::difference). When the layer of layerSlot is in use (the CPU then runs its full row task)
// both go through the device's finishing step, which the CPU's follows in its own single-precision order.
template <class Effects>
PhotoBound tonePixelBound(const Params& p, int layerSlot, int geometrySlot, int w, int h,
                          const std::vector<uint16_t>& rgb, Effects&& effects) {
    const bool layered = layerSlot >= 0 && MP_NeedsFullRowTask(&p, layerSlot);
    ToneWriteReach reach;
    const size_t n = static_cast<size_t>(w) * h;
    for (size_t i = 0; i < n; ++i) {
        const float in[3] = {rgb[i * 3] / 65535.0f, rgb[i * 3 + 1] / 65535.0f, rgb[i * 3 + 2] / 65535.0f};
        float dev[3], cpu[3], other[3];
        const bool exact = effects(&rgb[i * 3], in, dev, cpu, other) && !layered;
        if (layered) {
            const int x = static_cast<int>(i % static_cast<size_t>(w)),
                      y = static_cast<int>(i / static_cast<size_t>(w));
            deviceFinish(in, dev, p, layerSlot, geometrySlot, x, y);
            deviceFinish(in, cpu, p, layerSlot, geometrySlot, x, y);
            deviceFinish(in, other, p, layerSlot, geometrySlot, x, y);
        }
        for (int k = 0; k < 3; ++k) {
            const double a = dev[k] * 65535.0;
            auto units = [&](float c) { return exact ? std::round(c * 65535.0) : c * 65535.0; };
            reach.addKnown(std::max(ToneWriteReach::difference(a, units(cpu[k]), exact),
                                    ToneWriteReach::difference(a, units(other[k]), exact)));
        }
    }
    return reach.bound();
}

float toneUnit(float v) {
    return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
}

// Whitebalance: both roads scale each channel by (m - w)^2; the device takes m = (wr + wg + wb) x 0.33333 + 1
// as the CPU's fast rows do, the CPU's full rows (under a layer or a mask) divide by 3. At the neutral white
// (1, 1, 1), which the photograph check runs through the layer, the CPU's gain is exactly 1 and the device's
// 0.99998.
PhotoBound manualWhitebalanceBound(const Params& p, int w, int h, const std::vector<uint16_t>& rgb) {
    const float c[3] = {p.p[0][2], p.p[0][3], p.p[0][4]};
    const float mDev = (c[0] + c[1] + c[2]) * 0.33333f + 1.0f;
    const float mCpu = MP_NeedsFullRowTask(&p, 1) ? (c[0] + c[1] + c[2]) / 3.0f + 1.0f : mDev;
    float gDev[3], gCpu[3];
    for (int k = 0; k < 3; ++k) {
        gDev[k] = (mDev - c[k]) * (mDev - c[k]);
        gCpu[k] = (mCpu - c[k]) * (mCpu - c[k]);
    }
    return tonePixelBound(p, 1, 2, w, h, rgb,
                          [&](const uint16_t* px, const float* in, float* dev, float* cpu, float* other) {
                              for (int k = 0; k < 3; ++k) {
                                  dev[k] = in[k] * gDev[k];
                                  cpu[k] = other[k] = px[k] * MP_INV65535 * gCpu[k];
                              }
                              return false;
                          });
}

// GradationLagrange: the CPU's gain curve(v) / v is the table entry of the truncated luminance index i
// (curve(i / 65535) / (i / 65535), 0 at i = 0), the device's is curve(lum) / lum: one index step times the
// gain's slope, which grows like curve(0) / lum^2 in the deepest shadows of a lifted curve. The CPU clips the
// gained channel at 1, the device only at the write.
PhotoBound gradationIndexBound(const Params& p, int w, int h, const std::vector<uint16_t>& rgb) {
    const ToneCurve curve(p.p[0]);
    auto gain = [&](int i) {
        const float x = static_cast<float>(i) * MP_INV65535;
        return i > 0 ? curve(x) / x : 0.0f;
    };
    return tonePixelBound(
        p, 1, 2, w, h, rgb, [&](const uint16_t* px, const float* in, float* dev, float* cpu, float* other) {
            const float c[3] = {px[0] * MP_INV65535, px[1] * MP_INV65535, px[2] * MP_INV65535};
            const ToneIndexPair i = toneIndexPair(toneLum(p, c));
            const float gCpu = gain(i.i), gOther = gain(i.alt);
            const float l = toneLum(p, in);
            const float gDev = curve(l) / (l > 0.0f ? l : 0.001f);
            for (int k = 0; k < 3; ++k) {
                cpu[k] = std::min(gCpu * c[k], 1.0f);
                other[k] = std::min(gOther * c[k], 1.0f);
                dev[k] = gDev * in[k];
            }
            return false;
        });
}

// BasicTools: the CPU reads the mask curve of slot 3 at the truncated luminance index and the gamma power
// from its table at the truncated contrast result y (MP_TableIndex(y x 65535)); the device evaluates both at
// the exact value. The power's step at y is steepest for small y and gamma below 1.
PhotoBound basicToolsIndexBound(const Params& p, int w, int h, const std::vector<uint16_t>& rgb) {
    const ToneCurve mask(p.p[3]);
    const float bright = (p.p[0][0] - 0.5f) * 2.0f, contrast = p.p[1][0] * 2.0f;
    const float e = (1.0f - p.p[2][0]) * 1.99f + 0.005f;
    const float gamma = e >= 1.0f ? e * e : e;
    std::vector<float> power(65536);
    for (int j = 0; j < 65536; ++j)
        power[static_cast<size_t>(j)] = std::pow(static_cast<float>(j) * MP_INV65535, gamma);
    // The CPU's value of channel x under the mask value m.
    auto road = [&](float m, float x) {
        const float y =
            std::clamp(m * ((x + m * bright - 0.5f) * contrast + 0.5f) + (1.0f - m) * x, 0.0f, 1.0f);
        return m * power[static_cast<size_t>(std::min(65535, static_cast<int>(y * 65535.0f)))] +
               (1.0f - m) * x;
    };
    return tonePixelBound(
        p, 4, 5, w, h, rgb, [&](const uint16_t* px, const float* in, float* dev, float* cpu, float* other) {
            const float c[3] = {px[0] * MP_INV65535, px[1] * MP_INV65535, px[2] * MP_INV65535};
            const ToneIndexPair i = toneIndexPair(toneLum(p, c));
            const float mC = mask(static_cast<float>(i.i) * MP_INV65535),
                        mO = mask(static_cast<float>(i.alt) * MP_INV65535);
            const float mD = mask(toneLum(p, in));
            for (int k = 0; k < 3; ++k) {
                cpu[k] = road(mC, c[k]);
                other[k] = road(mO, c[k]);
                const float yD = std::clamp(
                    mD * ((in[k] + mD * bright - 0.5f) * contrast + 0.5f) + (1.0f - mD) * in[k], 0.0f, 1.0f);
                dev[k] = mD * std::pow(yD, gamma) + (1.0f - mD) * in[k];
            }
            return false;
        });
}

// SyntheticExposePicture: the CPU reads the gain x^(vex - 1) from its table at MP_TableIndex((lum + 0.001) x
// 65535), which holds the index at 65535 (gain 1 from lum 0.999 on), the device computes (lum + 0.001)^(vex -
// 1): one index step times the gain's slope (steep in the deepest shadows for the brighter branch's negative
// exponent), and above lum 0.999 up to 1.002^(vex - 1) - 1 of the channel.
PhotoBound synthExposeIndexBound(const Params& p, int w, int h, const std::vector<uint16_t>& rgb) {
    const float s = toneUnit(p.p[0][0]);
    const bool brighter = s > 0.5f;
    const float st = brighter ? (s - 0.5f) * 2.0f : (0.5f - s) * 2.0f;
    const float vex = brighter ? 1.0f / (st * 2.0f + 1.0f) : st * 2.0f + 1.0f;
    const float add = brighter ? st * 0.5f : -(st * 0.125f);
    std::vector<float> gain(65536);
    for (int j = 0; j < 65536; ++j)
        gain[static_cast<size_t>(j)] = std::pow(static_cast<float>(j) * MP_INV65535, vex - 1.0f);
    return tonePixelBound(
        p, -1, -1, w, h, rgb, [&](const uint16_t* px, const float* in, float* dev, float* cpu, float* other) {
            const float c[3] = {px[0] * MP_INV65535, px[1] * MP_INV65535, px[2] * MP_INV65535};
            const float at = toneLum(p, c) + 0.001f;
            // MP_TableIndex: the index held at 65535.
            const ToneIndexPair i =
                at * 65535.0f >= 65535.0f ? ToneIndexPair{65535, 65535} : toneIndexPair(std::max(at, 0.0f));
            const float gC = gain[static_cast<size_t>(i.i)], gO = gain[static_cast<size_t>(i.alt)];
            const float gD = std::pow(std::max(toneLum(p, in), 0.0f) + 0.001f, vex - 1.0f);
            for (int k = 0; k < 3; ++k) {
                cpu[k] = gC * c[k] + add;
                other[k] = gO * c[k] + add;
                dev[k] = in[k] * gD + add;
            }
            return false;
        });
}

// ReExposePicture: the CPU's table holds trunc(x^q x 65535) in double precision at x = i x (1 / 65535) in
// single precision, the device writes its native power of i / 65535: the same value but for rounding, so a
// value differs by one unit at most, and only where the exact result lies within the rounding of a whole unit
// (with equal exposures, q = 1, every value does).
PhotoBound reExposeRoundingBound(const Params& p, int, int, const std::vector<uint16_t>& rgb) {
    const float s0 = toneUnit(p.p[0][0]), s1 = toneUnit(p.p[1][0]);
    const float qC = MP_Pow((1.0f - s1) + 0.5f, 1.3f) * (1.0f / MP_Pow((1.0f - s0) + 0.5f, 1.3f));
    const float qD = std::pow((1.0f - s1) + 0.5f, 1.3f) * (1.0f / std::pow((1.0f - s0) + 0.5f, 1.3f));
    std::vector<double> diff(65536);
    for (int v = 0; v < 65536; ++v) {
        const double b =
            std::pow(static_cast<double>(static_cast<float>(v) * MP_INV65535), static_cast<double>(qC)) *
            65535.0;
        const double a =
            std::pow(static_cast<double>(static_cast<float>(v) / 65535.0f), static_cast<double>(qD)) *
            65535.0;
        diff[static_cast<size_t>(v)] = ToneWriteReach::difference(a, b, true);
    }
    ToneWriteReach reach;
    for (uint16_t v : rgb)
        reach.addKnown(diff[v]);
    return reach.bound();
}

// LightShadow: the CPU reads x^pL and (x + 0.001)^pS from tables at the truncated index of the (cut) channel
// x, the device computes the powers: one index step times the power's slope, steepest for small x and
// exponents below 1, weighed by the distance of the luminance from 0.5.
PhotoBound lightShadowIndexBound(const Params& p, int w, int h, const std::vector<uint16_t>& rgb) {
    const float lightCut = p.p[0][0] * 0.5f + 0.5f, shadowCut = p.p[1][0] * 0.5f;
    const float pL = (1.0f - p.p[2][0]) * 1.99f + 0.01f, pS = (1.0f - p.p[3][0]) * 1.99f + 0.01f;
    std::vector<float> lights(65536), shadows(65536);
    for (int j = 0; j < 65536; ++j) {
        const float x = static_cast<float>(j) * MP_INV65535;
        lights[static_cast<size_t>(j)] = std::pow(x, pL);
        shadows[static_cast<size_t>(j)] = std::pow(x + 0.001f, pS);
    }
    // Cut, then bend, as the road's rule does; exact: powers per value, else the tables at the truncated
    // index.
    auto road = [&](const float* in, float* out, bool exact) {
        float c[3] = {in[0], in[1], in[2]};
        const float l = toneLum(p, in);
        if (l > lightCut)
            for (float& v : c)
                v *= lightCut / l;
        if (l < shadowCut)
            c[0] = c[1] = c[2] = 0.0f;
        const float wL = (l - 0.5f) * 2.0f, wS = (0.5f - l) * 2.0f;
        for (int k = 0; k < 3; ++k) {
            float v = c[k];
            if (wL > 0.0f)
                v = (1.0f - wL) * v +
                    wL * (exact ? std::pow(v, pL) : lights[static_cast<size_t>(toneIndex16(v))]);
            if (wS > 0.0f)
                v = (1.0f - wS) * v +
                    wS * (exact ? std::pow(v + 0.001f, pS) : shadows[static_cast<size_t>(toneIndex16(v))]);
            out[k] = v;
        }
    };
    return tonePixelBound(
        p, 4, 5, w, h, rgb, [&](const uint16_t* px, const float* in, float* dev, float* cpu, float* other) {
            const float c[3] = {px[0] * MP_INV65535, px[1] * MP_INV65535, px[2] * MP_INV65535};
            road(c, cpu, false);
            std::copy(cpu, cpu + 3, other);
            road(in, dev, true);
            return false;
        });
}

// BleachBypass: the CPU clips the gained colour at 1 before it takes the grey it mixes in, the twin by design
// does not; besides, the CPU reads the gain S(v) / v and the mask curve at the truncated luminance index (in
// channel units on its fast rows). Each road's rule at the pixel.
PhotoBound bleachClipBound(const Params& p, int w, int h, const std::vector<uint16_t>& rgb) {
    const float s0 = toneUnit(p.p[0][0]);
    const float grey = 1.0f - toneUnit(p.p[1][0]);
    const ToneCurve curve(std::pow(0.2f, s0 + 1.0f), std::pow(0.4f, s0 + 1.0f)), mask(p.p[2]);
    std::vector<float> gain(65536), weight(65536);
    for (int j = 0; j < 65536; ++j) {
        const float x = static_cast<float>(j) * MP_INV65535;
        gain[static_cast<size_t>(j)] = curve(x) / (j > 0 ? x : MP_INV65535);
        weight[static_cast<size_t>(j)] = mask(x);
    }
    const bool full = MP_NeedsFullRowTask(&p, 3);
    // The CPU at index i: its fast rows in channel units, its full rows in fractions.
    const float unit = full ? MP_INV65535 : 1.0f, top = full ? 1.0f : 65535.0f;
    auto road = [&](const float* c, int i, float* out) {
        float g[3];
        for (int k = 0; k < 3; ++k)
            g[k] = std::fmin(gain[static_cast<size_t>(i)] * c[k], top);
        const float l2 = toneLum(p, g), m = weight[static_cast<size_t>(i)];
        for (int k = 0; k < 3; ++k)
            out[k] = ((1.0f - m) * c[k] + m * (g[k] * grey + l2 * (1.0f - grey))) / top;
    };
    return tonePixelBound(
        p, 3, 4, w, h, rgb, [&](const uint16_t* px, const float* in, float* dev, float* cpu, float* other) {
            const float c[3] = {px[0] * unit, px[1] * unit, px[2] * unit};
            const ToneIndexPair i = toneIndexPairOfUnits(toneLum(p, c) * (full ? 65535.0f : 1.0f));
            road(c, i.i, cpu);
            road(c, i.alt, other);
            // The device.
            const float l = toneLum(p, in);
            const float gD = curve(l) / (l > 0.0f ? l : 0.001f);
            float d[3];
            for (int k = 0; k < 3; ++k)
                d[k] = in[k] * gD;
            const float l2D = toneLum(p, d), v = mask(l);
            for (int k = 0; k < 3; ++k)
                dev[k] = (1.0f - v) * in[k] + v * (d[k] * grey + l2D * (1.0f - grey));
            return false;
        });
}

// manualbwpoint: the CPU's table holds trunc(clamp((x - lummin) k) x 65535) at x = i x (1 / 65535), the
// device computes the same at i / 65535: rounding before the truncating write, one unit at most; under the
// layer the CPU's effect is its table entry (up to a unit below the exact value), which the layer's mix
// passes on.
PhotoBound manualBwPointBound(const Params& p, int w, int h, const std::vector<uint16_t>& rgb) {
    const float lo = toneUnit(p.p[0][0]) * 0.499f, hi = toneUnit(p.p[1][0]) * 0.499f + 0.501f;
    const float kC = hi - lo > 0.0f ? 1.0f / (hi - lo) : 1.0f;
    std::vector<uint16_t> table(65536);
    for (int j = 0; j < 65536; ++j) {
        const float v = std::clamp((static_cast<float>(j) * MP_INV65535 - lo) * kC, 0.0f, 1.0f) * 65535.0f;
        table[static_cast<size_t>(j)] =
            static_cast<uint16_t>(v > 0.0f ? (v < 65535.0f ? v : 65535.0f) : 0.0f);
    }
    // The clamp is the rule's own; the write's, without the layer.
    const bool layered = MP_NeedsFullRowTask(&p, 2);
    return tonePixelBound(
        p, 2, 3, w, h, rgb, [&](const uint16_t* px, const float* in, float* dev, float* cpu, float* other) {
            for (int k = 0; k < 3; ++k) {
                cpu[k] = other[k] = table[px[k]] / 65535.0f;
                dev[k] = layered ? std::clamp((in[k] - lo) * kC, 0.0f, 1.0f) : (in[k] - lo) * kC;
            }
            return true;
        });
}

} // namespace

const std::vector<ToneCase>& mainRoadToneCases() {
    static const std::vector<ToneCase> cases = {
        {"MP_calcPixelWhitebalance",
         1,
         2,
         {{"defaults", [](Params* p) { colour(p, 0, 1.0f, 1.0f, 1.0f); }, true},
          {"warm", [](Params* p) { colour(p, 0, 0.8f, 1.0f, 0.6f); }}},
         2,
         0.5,
         // Same formula on both roads, no table: only float rounding before the truncating write.
         "no table; rounding of the gain product before truncation",
         [](Params* p, float v) { colour(p, 0, v, 0.5f, 1.0f - v); },
         {},
         // On camera photographs: each road's gain at the pixel (manualWhitebalanceBound). At the neutral
         // white, run through the layer, the device's gain 0.99998 against the CPU's 1 takes a value that the
         // CPU writes on a whole unit one unit lower (measured 1 max, 0.71 mean there).
         -1,
         -1.0,
         -1.0,
         manualWhitebalanceBound},
        {"MP_calcPixelGradationLagrange",
         1,
         2,
         {{"defaults",
           [](Params* p) {
               curve(p, 0, {0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f});
           },
           true},
          {"lifted",
           [](Params* p) {
               curve(p, 0, {0.0f, 0.26f, 0.47f, 0.65f, 0.83f, 1.0f});
           }}},
         12,
         1.0,
         // The CPU gain curve(v)/v comes from the table entry of the truncated luminance index, the device
         // divides by the exact luminance: one index step times the gain's slope. The spline's end knot lies
         // at -0.01, so a lifted curve is above 0 at v = 0 and the gain's slope grows like curve(0)/v^2 in
         // the darkest pixels (measured 10 units on the lifted curve at luminance about 0.01).
         "CPU gain indexed by the quantised luminance; steep gain slope in the deepest shadows",
         [](Params* p, float v) {
             for (int i = 0; i < 6; ++i)
                 p->p[0][2 * i + 1] = i % 2 ? v : 0.5f;
         },
         {},
         // On camera photographs the control ends lift the curve at 0 to 0.5, so the gain curve(v) / v of the
         // deepest shadows (luminance indexes of a few dozen after the reduction) is in the hundreds, and the
         // CPU's gain, read at the truncated index, is off by up to one index step in a few dozen: the gain
         // at the pixel's own index against the exact one (gradationIndexBound).
         -1,
         -1.0,
         -1.0,
         gradationIndexBound},
        {"MP_calcPixelBasicTools",
         4,
         5,
         {{"defaults",
           [](Params* p) {
               p->p[0][0] = p->p[1][0] = p->p[2][0] = 0.5f;
               curve(p, 3, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f});
           },
           true},
          {"brighter, more contrast, gamma, masked shadows",
           [](Params* p) {
               p->p[0][0] = 0.6f;
               p->p[1][0] = 0.65f;
               p->p[2][0] = 0.3f;
               curve(p, 3, {1.0f, 0.9f, 0.7f, 0.5f, 0.3f, 0.1f});
           }}},
         8,
         1.0,
         // The CPU reads the gamma power from the table at the truncated contrast result and the mask
         // curve at the truncated luminance: one index step times the slope of each.
         "gamma table indexed by the quantised contrast result, mask curve by the quantised luminance",
         [](Params* p, float v) {
             p->p[0][0] = p->p[1][0] = p->p[2][0] = v;
             for (int i = 0; i < 6; ++i)
                 p->p[3][2 * i + 1] = v;
         },
         {},
         // On camera photographs: the mask and the power at the pixel's own indexes against the exact ones
         // (basicToolsIndexBound).
         -1,
         -1.0,
         -1.0,
         basicToolsIndexBound},
        {"MP_calcPixelSyntheticExposePicture",
         -1,
         -1,
         {{"middle", [](Params* p) { p->p[0][0] = 0.5f; }},
          {"brighter", [](Params* p) { p->p[0][0] = 0.8f; }},
          {"darker", [](Params* p) { p->p[0][0] = 0.15f; }}},
         16,
         1.0,
         // The CPU reads the gain g = (lum + 0.001)^(vex - 1) from the table entry of the truncated index
         // of lum + 0.001: one index step times the gain's slope, which moves a channel x by up to
         // |vex - 1| * g * x / lum units. The brighter branch at 0.8 has vex - 1 = -0.62 and gains above 10
         // in the darkest pixels of the fixture (measured 12 units there).
         "CPU gain indexed by the quantised luminance; steep gain in the deepest shadows",
         [](Params* p, float v) { p->p[0][0] = v; },
         {},
         // The CPU's gain table ends at index 65535, so a luminance above 0.999 reads the last entry (gain
         // 1), while the twin computes (lum + 0.001)^(vex - 1) up to 1.002^2 at vex 3 (every control at 0):
         // 0.2 % of full scale on the brightest pixels of a camera photograph, measured 131 max / 1.4 mean.
         // The gain at the pixel's own index against the exact one (synthExposeIndexBound).
         -1,
         -1.0,
         -1.0,
         synthExposeIndexBound},
        {"MP_calcPixelReExposePicture",
         -1,
         -1,
         {{"unchanged", [](Params* p) { p->p[0][0] = p->p[1][0] = 0.5f; }},
          {"one step brighter",
           [](Params* p) {
               p->p[0][0] = 0.5f;
               p->p[1][0] = 0.3f;
           }}},
         2,
         0.75,
         // The CPU table is indexed by the channel itself and computes the power in double precision; the
         // device's fast power differs in the last bits before the truncating write. With equal exposures
         // the CPU table writes about half of all values one step low (x = i * c in single precision), so
         // the mean difference is about 0.5 there.
         "table indexed by the channel itself; fast power in the last bits",
         [](Params* p, float v) {
             p->p[0][0] = v;
             p->p[1][0] = 1.0f - v;
         },
         {},
         // On camera photographs: each 16-bit value's table entry against the device's power
         // (reExposeRoundingBound).
         -1,
         -1.0,
         -1.0,
         reExposeRoundingBound},
        {"MP_calcPixelLightShadow",
         4,
         5,
         {{"defaults",
           [](Params* p) {
               p->p[0][0] = 1.0f;
               p->p[1][0] = 0.0f;
               p->p[2][0] = p->p[3][0] = 0.5f;
           },
           true},
          {"cut lights and shadows, bend both",
           [](Params* p) {
               p->p[0][0] = 0.7f;
               p->p[1][0] = 0.1f;
               p->p[2][0] = 0.3f;
               p->p[3][0] = 0.75f;
           }}},
         8,
         1.0,
         // The CPU reads x^pL and (x + 0.001)^pS from tables at the truncated index of the (possibly cut)
         // channel: one index step times the power's slope, steepest for small x and exponents below 1.
         "power tables indexed by the quantised channel after the cut",
         [](Params* p, float v) {
             for (int k = 0; k < 4; ++k)
                 p->p[k][0] = v;
         },
         {},
         // On camera photographs: the powers at the pixel's own indexes against the exact ones
         // (lightShadowIndexBound).
         -1,
         -1.0,
         -1.0,
         lightShadowIndexBound},
        {"MP_calcPixelBleachBypass",
         3,
         4,
         {{"defaults",
           [](Params* p) {
               p->p[0][0] = 0.25f;
               p->p[1][0] = 0.5f;
               curve(p, 2, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f});
           }},
          {"strong, less grey, masked lights",
           [](Params* p) {
               p->p[0][0] = 0.6f;
               p->p[1][0] = 0.3f;
               curve(p, 2, {0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 1.0f});
           }}},
         8,
         1.0,
         // The CPU gain S(v)/v and the mask curve come from tables at the truncated luminance index: one
         // index step times the slope of each. The fixture keeps channels below 1 after the gain, where the
         // CPU clips before the desaturation and the twin by design does not.
         "gain and mask tables indexed by the quantised luminance; no clip before the desaturation on the "
         "device",
         [](Params* p, float v) {
             p->p[0][0] = p->p[1][0] = v;
             for (int i = 0; i < 6; ++i)
                 p->p[2][2 * i + 1] = v;
         },
         {},
         // The twin by design does not clip the gained colour at 1 before it takes the grey it mixes in. On
         // camera photographs bright saturated colour (the yellow flower, the orange blur) passes 1 by up to
         // 40 % after the S-curve's gain, and the unclipped channel lifts that grey and, where the
         // desaturation leaves colour, the channel itself until the final clamp: measured 6943 max / 1595
         // mean at the defaults, 15335 / 6388 with every control at 1 (steepest curve, all grey), none with
         // every control at 0 (a mask curve at 0 keeps the source). Apart from the clip both roads follow
         // their own rule within a few units (the test below): bleachClipBound follows each road's rule at
         // the pixel.
         -1,
         -1.0,
         -1.0,
         bleachClipBound},
        {"MP_calcPixelmanualbwpoint",
         2,
         3,
         {{"defaults",
           [](Params* p) {
               p->p[0][0] = 0.0f;
               p->p[1][0] = 1.0f;
           },
           true},
          {"black 0.2, white 0.7",
           [](Params* p) {
               p->p[0][0] = 0.2f;
               p->p[1][0] = 0.7f;
           }}},
         2,
         0.5,
         // Same formula on both roads with lummax above lummin; the CPU table is indexed by the channel.
         "table indexed by the channel itself",
         // Sliders -1 and 2 give a black point above the white point: both roads only shift and clamp.
         [](Params* p, float v) {
             p->p[0][0] = v > 1.0f ? v : 0.3f;
             p->p[1][0] = 1.0f - v;
         },
         {},
         // On camera photographs: each value's table entry against the device's value (manualBwPointBound).
         -1,
         -1.0,
         -1.0,
         manualBwPointBound},
    };
    return cases;
}

} // namespace oktest::ocl::tone

namespace {

using namespace oktest::ocl;
using namespace oktest::ocl::tone;
using oktest::CameraPhotograph;
using oktest::kCameraPhotographFolder;
using oktest::loadCameraPhotographs;


// The checks over the tolerance table run per group of rows, each group its own test suite, so that the
// slow groups (the neighbourhood twins on the OpenCL CPU device) run beside the others.
struct ToneRows {
    const char* name;
    std::vector<ToneCase> (*rows)();
};
void PrintTo(const ToneRows& g, std::ostream* os) {
    *os << g.name;
}

std::vector<ToneCase> joined(std::initializer_list<const std::vector<ToneCase>*> parts) {
    std::vector<ToneCase> all;
    for (const auto* part : parts)
        all.insert(all.end(), part->begin(), part->end());
    return all;
}

constexpr std::initializer_list<const char*> kDiscKernels = {
    "MP_calcPixelLocalContrast", "MP_calcPixelLocalContour", "MP_calcPixelColorContrast",
    "MP_calcPixelImageBloom"};
constexpr std::initializer_list<const char*> kHDKernels = {
    "MP_calcPixelDeNoiseHD", "MP_calcPixelDeNoiseLumHD", "MP_calcPixelHDSharpen", "MP_calcPixelHDLumSharpen"};
bool isOneOf(std::initializer_list<const char*> kernels, const char* kernel) {
    return std::any_of(kernels.begin(), kernels.end(),
                       [&](const char* k) { return std::string(k) == kernel; });
}

// The noise-frame rows the predicate picks.
template <typename Pick> std::vector<ToneCase> noiseFrameRows(Pick pick) {
    std::vector<ToneCase> rows;
    for (const ToneCase& c : noiseFrameToneCases())
        if (pick(c.kernel))
            rows.push_back(c);
    return rows;
}

// Every row of the table is in exactly one group: the 3 x 3 group takes the noise-frame rows the other two
// do not name.
const ToneRows kTone = {"main road, lens and detail",
                        [] {
                            return joined({&mainRoadToneCases(), &lensToneCases(), &detailToneCases()});
                        }};
// The smoothing rows are the slowest on the OpenCL CPU device: two groups, the glare, colour, sky and focus
// windows with the lens blur, the rest (denoisers, channel and image smoothing) apart.
constexpr std::initializer_list<const char*> kGlareKernels = {
    "MP_calcPixelVeilingGlare", "MP_calcPixelColorSmooth", "MP_calcPixelSkySmooth", "MP_calcPixelFocus"};
const ToneRows kSmoothing = {"denoisers, channel and image smoothing", [] {
                                 std::vector<ToneCase> rows;
                                 for (const ToneCase& c : smoothToneCases())
                                     if (!isOneOf(kGlareKernels, c.kernel))
                                         rows.push_back(c);
                                 return rows;
                             }};
const ToneRows kGlareBlur = {"glare, colour and sky smoothing, focus, lens blur", [] {
                                 std::vector<ToneCase> rows = lensBlurToneCases();
                                 for (const ToneCase& c : smoothToneCases())
                                     if (isOneOf(kGlareKernels, c.kernel))
                                         rows.push_back(c);
                                 return rows;
                             }};
const ToneRows kWarpRelief = {"warp and relief", [] { return joined({&warpToneCases(), &reliefToneCases()}); }};
const ToneRows kColour = {
    "colour effects, drawing and colour",
    [] {
        return joined({&colourEffectToneCases(), &drawingToneCases(), &colourToneCases()});
    }};
const ToneRows kNoiseFrameDisc = {
    "noise frame, disc",
    [] { return noiseFrameRows([](const char* k) { return isOneOf(kDiscKernels, k); }); }};
const ToneRows kNoiseFrameHD = {
    "noise frame, non-local means",
    [] { return noiseFrameRows([](const char* k) { return isOneOf(kHDKernels, k); }); }};
const ToneRows kNoiseFrame3x3 = {"noise frame, 3 x 3",
                                 [] {
                                     return noiseFrameRows([](const char* k) {
                                         return !isOneOf(kDiscKernels, k) && !isOneOf(kHDKernels, k);
                                     });
                                 }};

class OpenCLToneTable : public OpenCLTest, public testing::WithParamInterface<ToneRows> {};

TEST_P(OpenCLToneTable, TwinsMatchTheCPUWithinTheirBounds) {
    for (const ToneCase& c : GetParam().rows()) {
        const auto src = fixtureOf(c);
        for (size_t si = 0; si < c.settings.size(); ++si) {
            const Setting& s = c.settings[si];
            for (Path path : kPaths) {
                if (path != Plain && c.layerSlot < 0)
                    continue;
                auto p = baseParams();
                s.set(p.get());
                applyPath(p.get(), path, c.layerSlot, c.geometrySlot);
                const bool neutral = s.neutral && path == Plain;
                const std::string what = std::string(c.kernel) + " / " + s.what + pathLabel(path);

                const TwinResults twins = runTwins(c.kernel, src, *p, what, neutral);
                const std::vector<uint16_t>& cpu = twins.cpu;
                const std::vector<uint16_t>& device = twins.device;
                const Diff d = compare(device, cpu);
                const int maxBound = c.maxDiff + (path == Masked ? kMaskMaxAllowance : 0);
                const double meanBound = c.meanDiff + (path == Masked ? kMaskMeanAllowance : 0.0);
                EXPECT_LE(d.max, maxBound) << what << " (" << c.reason << ") at value " << d.at << ": device "
                                           << device[d.at] << ", CPU " << cpu[d.at];
                EXPECT_LE(d.mean, meanBound) << what << " (" << c.reason << ")";
                // The further settings must change something the comparison can see.
                if (si > 0) {
                    EXPECT_FALSE(device == src) << what << " left the image unchanged";
                }
            }
        }
    }
}

// Three 160 x 100 crops of camera photographs, for the checks below that follow one twin's rule on real
// photographs (the photograph check of every row runs in test_opencl_photographs.cpp).
const std::vector<CameraPhotograph>& photographs() {
    static const std::vector<CameraPhotograph> photos = loadCameraPhotographs(oktest::kTwinCheckCrops);
    return photos;
}

// Sliders -1 and 2 (presets and callers may set them) run on the device and stay the same operator as on the
// CPU: a NaN or infinity that the clamp turned into black or white would show in the mean difference.
TEST_P(OpenCLToneTable, OutOfRangeSlidersRunOnTheDevice) {
    for (const ToneCase& c : GetParam().rows()) {
        const auto src = fixtureOf(c);
        for (float slider : {-1.0f, 2.0f}) {
            auto p = baseParams();
            c.settings.back().set(p.get());
            c.outOfRange(p.get(), slider);
            const auto cpu = runForced(c.kernel, MP_CALCMODE_CPU, src, *p);
            const auto device = runForced(c.kernel, MP_CALCMODE_OPENCL_CPU, src, *p);
            // Both roads stay the same operator: the mean difference stays below 1 % of full scale. (Outside
            // 0..1 gains can drive channels above 1, where some CPU kernels clip before their later steps
            // and the device does not; measured up to 98 units for the bleach bypass at 2.)
            EXPECT_LE(compare(device, cpu).mean, 655.35) << c.kernel << " at " << slider;
        }
    }
}

// The device splits a run into packs; their size must not change a single value.
TEST_P(OpenCLToneTable, PackSizeDoesNotChangeTheResult) {
    for (const ToneCase& c : GetParam().rows()) {
        const auto src = fixtureOf(c);
        auto p = baseParams();
        c.settings.back().set(p.get());
        if (c.layerSlot >= 0)
            fullPath(p.get(), c.layerSlot, c.geometrySlot);
        EXPECT_TRUE(samePerPackSize(c.kernel, src, *p)) << c.kernel;
    }
}

// One suite per group: CTest runs each as its own test.
INSTANTIATE_TEST_SUITE_P(Tone, OpenCLToneTable, testing::Values(kTone));
INSTANTIATE_TEST_SUITE_P(Smoothing, OpenCLToneTable, testing::Values(kSmoothing));
INSTANTIATE_TEST_SUITE_P(GlareBlur, OpenCLToneTable, testing::Values(kGlareBlur));
INSTANTIATE_TEST_SUITE_P(WarpRelief, OpenCLToneTable, testing::Values(kWarpRelief));
INSTANTIATE_TEST_SUITE_P(Colour, OpenCLToneTable, testing::Values(kColour));
INSTANTIATE_TEST_SUITE_P(NoiseFrameDisc, OpenCLToneTable, testing::Values(kNoiseFrameDisc));
INSTANTIATE_TEST_SUITE_P(NoiseFrame3x3, OpenCLToneTable, testing::Values(kNoiseFrame3x3));
INSTANTIATE_TEST_SUITE_P(NoiseFrameHD, OpenCLToneTable, testing::Values(kNoiseFrameHD));

class OpenCLTone : public OpenCLTest {};

// Runs a twin of the program of mode 2 directly (the runner never starts the CPU-only kernels' twins) over a
// whole image with the given record.
std::vector<uint16_t> enqueueDirect(const char* name, const std::vector<uint16_t>& src, Params* p) {
    OpenCLManager* m = OpenCLManager::instance();
    const MP_OpenCLApi& api = m->api();
    cl_context context = m->context(MP_CALCMODE_OPENCL_CPU);
    cl_command_queue queue = m->queue(MP_CALCMODE_OPENCL_CPU);
    std::vector<uint16_t> out(src.size(), 0xBEEF);
    cl_int err = CL_SUCCESS;
    cl_kernel kernel = api.clCreateKernel(m->program(MP_CALCMODE_OPENCL_CPU), name, &err);
    EXPECT_EQ(err, CL_SUCCESS) << name;
    if (err != CL_SUCCESS)
        return out;
    const size_t bytes = src.size() * sizeof(uint16_t);
    cl_mem in = api.clCreateBuffer(context, CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, bytes,
                                   const_cast<uint16_t*>(src.data()), &err);
    cl_mem dst = api.clCreateBuffer(context, CL_MEM_WRITE_ONLY, bytes, nullptr, &err);
    cl_mem rec =
        api.clCreateBuffer(context, CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, sizeof(Params), p, &err);
    const cl_uint w = kW, h = kH;
    api.clSetKernelArg(kernel, 0, sizeof w, &w);
    api.clSetKernelArg(kernel, 1, sizeof h, &h);
    api.clSetKernelArg(kernel, 2, sizeof in, &in);
    api.clSetKernelArg(kernel, 3, sizeof dst, &dst);
    api.clSetKernelArg(kernel, 4, sizeof rec, &rec);
    MP_UI_SetCalcMode(MP_CALCMODE_OPENCL_CPU); // the launch reads the limits of the current mode's device
    EXPECT_EQ(m->enqueueKernel2D(kernel, 0, kW, kH, 8192, queue, -1, 0.0f, 1.0f), 0) << name;
    MP_UI_SetCalcMode(MP_CALCMODE_CPU);
    EXPECT_EQ(api.clEnqueueReadBuffer(queue, dst, CL_TRUE, 0, bytes, out.data(), 0, nullptr, nullptr),
              CL_SUCCESS);
    api.clFinish(queue);
    for (cl_mem b : {in, dst, rec})
        api.clReleaseMemObject(b);
    api.clReleaseKernel(kernel);
    return out;
}

// A black point above the white point only shifts the channels down and clamps, on both roads; a factor 0
// on the device would give a black picture. Also the ordinary range, for the two twins the runner never
// starts.
TEST_F(OpenCLTone, BlackAndWhitePointTwinsMatchTheCPUAlsoWhenThePointsCross) {
    const auto src = gradientNoiseImage(kW, kH);
    const struct { float lummin, lummax; } points[] = {{0.6f, 0.4f}, {0.5f, 0.5f}, {0.1f, 0.7f}};
    for (const char* name : {"MP_calcPixelbwpoint", "MP_calcPixelautomaticbwpoint"}) {
        for (const auto& pt : points) {
            auto p = baseParams();
            p->lummin = pt.lummin;
            p->lummax = pt.lummax;
            p->width = kW;
            p->height = kH;
            const auto cpu = runForced(name, MP_CALCMODE_CPU, src, *p);
            const auto device = enqueueDirect(name, src, p.get());
            const Diff d = compare(device, cpu);
            EXPECT_LE(d.max, 2) << name << " " << pt.lummin << ".." << pt.lummax << " at " << d.at
                                << ": device " << device[d.at] << ", CPU " << cpu[d.at];
            if (pt.lummin >= pt.lummax) {
                // Shift and clamp: a bright value keeps a visible part.
                const size_t bright = std::max_element(src.begin(), src.end()) - src.begin();
                EXPECT_GT(device[bright], 0) << name;
            }
        }
    }
}

// The device form of the manual black/white point forms its points itself and leaves the caller's record
// alone; the CPU kernel writes them into the record it is given.
TEST_F(OpenCLTone, OnlyTheCPUManualBlackWhitePointWritesItsPointsIntoTheRecord) {
    const auto src = gradientNoiseImage(kW, kH);
    for (int mode : {MP_CALCMODE_CPU, MP_CALCMODE_OPENCL_CPU}) {
        auto p = baseParams();
        p->p[0][0] = 0.2f;
        p->p[1][0] = 0.7f;
        p->lummin = 0.25f;
        p->lummax = 0.75f;
        MP_UI_SetCalcForceMode(mode);
        std::vector<uint16_t> in = src, out(src.size());
        const RunResult r = run("MP_calcPixelmanualbwpoint", kW, kH, in.data(), out.data(), p.get());
        EXPECT_EQ(r.result, 0);
        if (mode == MP_CALCMODE_CPU) {
            EXPECT_FLOAT_EQ(p->lummin, 0.2f * 0.499f);
            EXPECT_FLOAT_EQ(p->lummax, 0.7f * 0.499f + 0.501f);
        } else {
            EXPECT_NE(timingLine(r.log).find("/OCL_CPU/"), std::string::npos) << r.log;
            EXPECT_EQ(p->lummin, 0.25f);
            EXPECT_EQ(p->lummax, 0.75f);
        }
    }
}

// Twins that compute differently from their CPU kernel by design are held to a host model of their own
// formula (2 units: float rounding of the same single-precision steps before the truncating write) and,
// so that both roads stay the same operator, to what the two roads' rules reach apart at each value of the
// picture (the largest and the mean difference against the CPU, `roads`). The model covers the
// plain run, the layered run and the masked run: it passes its effect through a host model of the device's
// finishing step for the one layer method used here and of the device's mask weight. (Modelling those two
// is smaller than copying the whole finishing step, and unlike a check against the plain device run, whose
// output is already truncated, it keeps one 2-unit reference for all three paths; measured 1 unit max.)
// The roads' bound follows the layer too; the masked run adds the mask allowance, the CPU weighing the effect
// by its own mask weight.
struct DivergentCase {
    const char* kernel;
    const char* what;
    int layerSlot, geometrySlot;
    std::function<void(Params*)> set;
    std::function<void(const float* in, float* out, const Params& p)> model; // channels as fractions
    PhotoBoundFn roads; // what the two roads' rules reach apart on a picture, 16-bit units
    const char* reason;
    std::function<void(Params*, float)> outOfRange; // sets every control of the kernel to one value
};

float lumOf(const float* c, const Params& p) {
    return p.lumr * c[0] + p.lumg * c[1] + p.lumb * c[2];
}

void posterizeModel(const float* in, float* out, const Params& p) {
    const float q = (0.30f - 0.30f * p.p[0][0]) * 0.99f + 0.005f;
    const float l0 = lumOf(in, p) * 0.99f + 0.005f;
    const float l1 = l0 - std::fmod(l0, q);
    for (int k = 0; k < 3; ++k)
        out[k] = in[k] * (l1 / l0);
}

// The colour key's parts: strengthened colour b, grey gv of the curve of slot 0 and the key distance.
float sinCityParts(const float* in, const Params& p, float* b, float* gv) {
    const float a = 1.0f / (0.69314718f * 0.69314718f * 0.69314718f);
    float pw[3], sum = 0.0f;
    for (int k = 0; k < 3; ++k) {
        const float l = std::log(1.0f + in[k]);
        pw[k] = l * l * l * a;
        sum += pw[k];
    }
    const float e = sum > 0.0f ? (in[0] + in[1] + in[2]) / sum : 1.0f;
    for (int k = 0; k < 3; ++k)
        b[k] = std::min(pw[k] * e, 1.0f);
    const float* c = p.p[0];
    *gv = MP_cubicSpline(lumOf(in, p), c[0], c[2], c[4], c[6], c[8], c[10], c[1], c[3], c[5], c[7], c[9],
                         c[11], 1);
    float key[3] = {p.p[1][2] + 0.001f, p.p[1][3] + 0.001f, p.p[1][4] + 0.001f};
    float n[3] = {in[0] + 0.001f, in[1] + 0.001f, in[2] + 0.001f};
    const float kl = std::sqrt(key[0] * key[0] + key[1] * key[1] + key[2] * key[2]);
    const float nl = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    float d = 0.0f;
    for (int k = 0; k < 3; ++k)
        d += std::fabs(key[k] / kl - n[k] / nl);
    return d / 3.0f;
}

void sinCityModel(const float* in, float* out, const Params& p) {
    float b[3], gv;
    const float s = std::pow(1.0f - sinCityParts(in, p, b, &gv), 8.0f);
    for (int k = 0; k < 3; ++k)
        out[k] = s * b[k] + (1.0f - s) * gv;
}

void invSinCityModel(const float* in, float* out, const Params& p) {
    float b[3], gv;
    const float d = std::max(sinCityParts(in, p, b, &gv) * 1.2f - 0.2f, 0.0f);
    const float m = std::pow(1.0f - d, 4.0f);
    for (int k = 0; k < 3; ++k)
        out[k] = (1.0f - m) * b[k] + m * gv;
}

void colorLightShadowModel(const float* in, float* out, const Params& p) {
    const float lum = lumOf(in, p);
    if (lum == 0.5f) {
        std::copy(in, in + 3, out);
        return;
    }
    const float w = lum > 0.5f ? (lum - 0.5f) * 2.0f : (0.5f - lum) * 2.0f;
    float e = (lum > 0.5f ? p.p[0][0] : p.p[1][0]) * 0.99f + 0.01f;
    e = (e < 0.5f ? e * 0.25f : e - 0.375f) * 10.0f;
    float t[3], sum = 0.0f;
    for (int k = 0; k < 3; ++k) {
        t[k] = std::pow(std::log(1.0f + in[k]), e) / std::pow(0.69314718f, e);
        sum += t[k];
    }
    const float kk = sum > 0.0f ? w * (in[0] + in[1] + in[2]) / sum : w;
    for (int k = 0; k < 3; ++k)
        out[k] = std::clamp((1.0f - w) * in[k] + kk * t[k], 0.0f, 1.0f);
}

// What the roads of a divergent twin reach apart: each road's rule at every value (the device's by the models
// above, the CPU's below, each from its own tables at its own indexes), through the layer where it is in use
// (tonePixelBound). The CPU's luminance of Posterize and ColorLightShadow is the integer one: weights trunc(w
// x 16384), the sum shifted right by 14.
int divergentIntLum(const Params& p, const uint16_t* px) {
    auto weight = [](float w) {
        const float v = w * 16384.0f;
        return v > -1048576.0f && v < 1048576.0f ? static_cast<int64_t>(v) : 0;
    };
    const int64_t s = (weight(p.lumr) * px[0] + weight(p.lumg) * px[1] + weight(p.lumb) * px[2]) >> 14;
    return static_cast<int>(std::clamp<int64_t>(s, 0, 65535));
}

// Posterize: the CPU's gain is its table's at the integer luminance Y, (v - fmod(v, q)) / v x 0.99 + 0.005 at
// v = Y / 65535 (0 at Y = 0); the device quantises the shifted luminance l x 0.99 + 0.005 and scales by the
// ratio of the levels. The two rules put a pixel near a level's edge on different levels: whole level steps
// there, and single precision elsewhere.
PhotoBound posterizeRoadsBound(const Params& p, int w, int h, const std::vector<uint16_t>& rgb) {
    const float q = (0.30f - 0.30f * (std::isfinite(p.p[0][0]) ? p.p[0][0] : 0.0f)) * 0.99f + 0.005f;
    return tonePixelBound(p, 1, 2, w, h, rgb,
                          [&](const uint16_t* px, const float* in, float* dev, float* cpu, float* other) {
                              const int Y = divergentIntLum(p, px);
                              const float v = static_cast<float>(Y) * MP_INV65535;
                              const float g = Y > 0 ? (v - std::fmod(v, q)) / v * 0.99f + 0.005f : 0.0f;
                              posterizeModel(in, dev, p);
                              for (int k = 0; k < 3; ++k)
                                  cpu[k] = other[k] = std::min(px[k] * MP_INV65535 * g, 1.0f);
                              return false;
                          });
}

// ColorLightShadow: the CPU branches on the integer luminance (light from 32767 on, with a weight slightly
// below 0 at 32767) and reads ln(1 + x)^e / ln(2)^e from tables at the channels' own values; the device
// branches on the float luminance and computes the powers.
PhotoBound colorLightShadowRoadsBound(const Params& p, int w, int h, const std::vector<uint16_t>& rgb) {
    auto exponent = [](float s) {
        float e = (std::isfinite(s) ? s : 0.0f) * 0.99f + 0.01f;
        e = e < 0.5f ? e * 0.25f : e - 0.375f;
        return e * 10.0f;
    };
    const float eL = exponent(p.p[0][0]), eS = exponent(p.p[1][0]);
    const float l2 = std::log(2.0f), nL = std::pow(l2, eL), nS = std::pow(l2, eS);
    std::vector<float> lights(65536), shadows(65536);
    for (int i = 0; i < 65536; ++i) {
        const float l = std::log(1.0f + static_cast<float>(i) * MP_INV65535);
        lights[static_cast<size_t>(i)] = std::pow(l, eL) / nL;
        shadows[static_cast<size_t>(i)] = std::pow(l, eS) / nS;
    }
    return tonePixelBound(
        p, 2, 3, w, h, rgb, [&](const uint16_t* px, const float* in, float* dev, float* cpu, float* other) {
            const int Y = divergentIntLum(p, px);
            const bool light = Y >= 32767;
            const float wt = light ? (Y * MP_INV65535 - 0.5f) * 2.0f : (0.5f - Y * MP_INV65535) * 2.0f;
            const std::vector<float>& T = light ? lights : shadows;
            const float t[3] = {T[px[0]], T[px[1]], T[px[2]]};
            const float c[3] = {px[0] * MP_INV65535, px[1] * MP_INV65535, px[2] * MP_INV65535};
            const float sum = t[0] + t[1] + t[2];
            const float kk = sum > 0.0f ? wt * (c[0] + c[1] + c[2]) / sum : wt;
            for (int k = 0; k < 3; ++k)
                cpu[k] = other[k] = std::clamp((1.0f - wt) * c[k] + kk * t[k], 0.0f, 1.0f);
            colorLightShadowModel(in, dev, p);
            return false;
        });
}

// SinCity and InvSinCity: the CPU divides the key distance by 1 / 0.333333 and reads ln(1 + x)^3 / ln(2)^3 at
// the channels' truncated indexes and the grey curve at the truncated luminance index; the device divides by
// 3 and computes per pixel. The weights (1 - d)^8 and (1 - d')^4 are steep, so single pixels move by the
// colour's distance from its grey times their slope.
template <bool Inverse>
PhotoBound sinCityRoadsBound(const Params& p, int w, int h, const std::vector<uint16_t>& rgb) {
    const ToneCurve grey(p.p[0]);
    const double ln2 = std::log(2.0);
    const float a = static_cast<float>(1.0 / (ln2 * ln2 * ln2));
    std::vector<float> powers(65536);
    for (int i = 0; i < 65536; ++i) {
        const float l = std::log(1.0f + static_cast<float>(i) * MP_INV65535);
        powers[static_cast<size_t>(i)] = l * l * l * a;
    }
    float key[3];
    for (int k = 0; k < 3; ++k)
        key[k] = (std::isfinite(p.p[1][2 + k]) ? p.p[1][2 + k] : 0.0f) + 0.001f;
    MP_Normalize3(key);
    auto road = [&](const float* c, int lumIndex, float* out) {
        float n[3] = {c[0] + 0.001f, c[1] + 0.001f, c[2] + 0.001f};
        MP_Normalize3(n);
        const float d =
            (std::fabs(key[0] - n[0]) + std::fabs(key[1] - n[1]) + std::fabs(key[2] - n[2])) * 0.333333f;
        const float t[3] = {powers[static_cast<size_t>(toneIndex16(c[0]))],
                            powers[static_cast<size_t>(toneIndex16(c[1]))],
                            powers[static_cast<size_t>(toneIndex16(c[2]))]};
        const float sum = t[0] + t[1] + t[2];
        const float E = sum > 0.0f ? (c[0] + c[1] + c[2]) / sum : 1.0f;
        const float gv = grey(static_cast<float>(lumIndex) * MP_INV65535);
        float s;
        if (Inverse) {
            const float e = 1.0f - std::max(d * 1.2f - 0.2f, 0.0f);
            s = 1.0f - (e * e) * (e * e);
        } else {
            const float e = 1.0f - d, e2 = e * e, e4 = e2 * e2;
            s = e4 * e4;
        }
        for (int k = 0; k < 3; ++k)
            out[k] = s * std::fmin(t[k] * E, 1.0f) + (1.0f - s) * gv;
    };
    return tonePixelBound(
        p, 2, 3, w, h, rgb, [&](const uint16_t* px, const float* in, float* dev, float* cpu, float* other) {
            const float c[3] = {px[0] * MP_INV65535, px[1] * MP_INV65535, px[2] * MP_INV65535};
            const ToneIndexPair i = toneIndexPair(toneLum(p, c));
            road(c, i.i, cpu);
            road(c, i.alt, other);
            if (Inverse)
                invSinCityModel(in, dev, p);
            else
                sinCityModel(in, dev, p);
            return false;
        });
}

void sinCityDefaults(Params* p) {
    curve(p, 0, {0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f});
    colour(p, 1, 0.43f, 0.2f, 0.2f);
}

const std::vector<DivergentCase>& divergentCases() {
    const auto posterizeRange = [](Params* p, float v) { p->p[0][0] = v; };
    const auto lightShadowRange = [](Params* p, float v) { p->p[0][0] = p->p[1][0] = v; };
    const auto sinCityRange = [](Params* p, float v) {
        for (int i = 0; i < 6; ++i)
            p->p[0][2 * i + 1] = i % 2 ? v : 0.5f;
        colour(p, 1, v, 0.5f, 1.0f - v);
    };
    const auto greenKey = [](Params* p) {
        curve(p, 0, {0.05f, 0.3f, 0.5f, 0.65f, 0.8f, 0.95f});
        colour(p, 1, 0.2f, 0.6f, 0.3f);
    };
    static const std::vector<DivergentCase> cases = {
        // The CPU scales the quantising ratio by 0.99 and adds 0.005 to it, the device shifts the luminance
        // before quantising: single pixels land one level apart, the mean stays small (posterizeRoadsBound).
        {"MP_calcPixelPosterize", "defaults", 1, 2, [](Params* p) { p->p[0][0] = 0.48f; }, posterizeModel,
         posterizeRoadsBound, "luminance shifted before quantising instead of the ratio after",
         posterizeRange},
        {"MP_calcPixelPosterize", "fine steps", 1, 2, [](Params* p) { p->p[0][0] = 0.9f; }, posterizeModel,
         posterizeRoadsBound, "luminance shifted before quantising instead of the ratio after",
         posterizeRange},
        // The CPU branches on the integer luminance (light from 32767 on, with a slightly negative weight
        // there) and reads ln(1 + x)^e from tables; the device branches on the float luminance and leaves
        // exactly 0.5 alone.
        {"MP_calcPixelColorLightShadow", "warm lights, dark shadows", 2, 3,
         [](Params* p) {
             p->p[0][0] = 0.7f;
             p->p[1][0] = 0.3f;
         },
         colorLightShadowModel, colorLightShadowRoadsBound, "float luminance branch; log and power per pixel",
         lightShadowRange},
        {"MP_calcPixelColorLightShadow", "strong", 2, 3, [](Params* p) { p->p[0][0] = p->p[1][0] = 0.95f; },
         colorLightShadowModel, colorLightShadowRoadsBound, "float luminance branch; log and power per pixel",
         lightShadowRange},
        // The CPU divides the key distance by 1/0.333333 and reads ln(1 + x)^3 and the curve from tables
        // at truncated indexes; the device divides by 3 and computes per pixel. The weights (1 - d)^8 and
        // (1 - d')^4 are steep, so these differences move single pixels (sinCityRoadsBound).
        {"MP_calcPixelSinCity", "defaults", 2, 3, sinCityDefaults, sinCityModel, sinCityRoadsBound<false>,
         "distance divided by 3, log and power per pixel", sinCityRange},
        {"MP_calcPixelSinCity", "green key, lifted grey", 2, 3, greenKey, sinCityModel,
         sinCityRoadsBound<false>, "distance divided by 3, log and power per pixel", sinCityRange},
        {"MP_calcPixelInvSinCity", "defaults", 2, 3, sinCityDefaults, invSinCityModel,
         sinCityRoadsBound<true>, "distance divided by 3, log and power per pixel", sinCityRange},
        {"MP_calcPixelInvSinCity", "green key, lifted grey", 2, 3, greenKey, invSinCityModel,
         sinCityRoadsBound<true>, "distance divided by 3, log and power per pixel", sinCityRange},
    };
    return cases;
}

// Plain, layered (method 3 at 60 %) and masked (the layer and one additive mask): the device follows its
// own formula through the whole finishing step, stays the same operator as the CPU, and the CPU gives the
// same bytes with 1, 2 and 16 tasks.
TEST_F(OpenCLTone, DivergentTwinsFollowTheirOwnFormula) {
    const auto src = gradientNoiseImage(kW, kH);
    for (const DivergentCase& c : divergentCases()) {
        for (Path path : kPaths) {
            auto p = baseParams();
            c.set(p.get());
            applyPath(p.get(), path, c.layerSlot, c.geometrySlot);
            const std::string what = std::string(c.kernel) + " / " + c.what + pathLabel(path);
            const TwinResults twins = runTwins(c.kernel, src, *p, what);
            const std::vector<uint16_t>& cpu = twins.cpu;
            const std::vector<uint16_t>& device = twins.device;

            const int method = static_cast<int>(p->p[c.layerSlot][0]);
            ASSERT_TRUE(method == 0 || method == 3) << "layer method " << method << " has no host model here";
            // The record as the runner completes it for a whole-image run.
            Params rec = *p;
            rec.width = kW;
            rec.height = kH;
            rec.y_offset = 0;
            rec.panoramamode = 0;
            std::vector<uint16_t> model(src.size());
            for (size_t i = 0; i < src.size(); i += 3) {
                const int pixel = static_cast<int>(i / 3);
                const float in[3] = {src[i] / 65535.0f, src[i + 1] / 65535.0f, src[i + 2] / 65535.0f};
                float out[3];
                c.model(in, out, rec);
                deviceFinish(in, out, rec, c.layerSlot, c.geometrySlot, pixel % kW, pixel / kW);
                for (int k = 0; k < 3; ++k)
                    model[i + k] = static_cast<uint16_t>(std::clamp(out[k], 0.0f, 1.0f) * 65535.0f);
            }
            const Diff m = compare(device, model);
            EXPECT_LE(m.max, 2) << what << " at " << m.at << ": device " << device[m.at] << ", model "
                                << model[m.at];
            const Diff d = compare(device, cpu);
            const PhotoBound b = c.roads(rec, kW, kH, src);
            if (const char* m = std::getenv("OK_TWIN_PHOTOGRAPHS"); m && std::string(m) == "measure")
                std::fprintf(stderr, "MEASURED %s: max %d (bound %d) mean %.3f (bound %.3f)\n", what.c_str(),
                             d.max, b.max, d.mean, b.mean);
            EXPECT_LE(d.max, b.max + (path == Masked ? kMaskMaxAllowance : 0))
                << what << " (" << c.reason << ") at " << d.at << ": device " << device[d.at] << ", CPU "
                << cpu[d.at];
            EXPECT_LE(d.mean, b.mean + (path == Masked ? kMaskMeanAllowance : 0.0))
                << what << " (" << c.reason << ")";
            if (path != Plain) {
                EXPECT_FALSE(device == src) << what << " left the image unchanged";
            }
            if (path == Masked) {
                // The pack size of the device launch changes no value.
                EXPECT_TRUE(samePerPackSize(c.kernel, src, *p)) << what;
            }
        }
    }
}

// Sliders -1 and 2 run on the device and stay the same operator as on the CPU: a NaN or infinity that the
// clamp turned into black or white would show in the mean difference (below 1 % of full scale, as for the
// other twins).
TEST_F(OpenCLTone, DivergentTwinsStayTheSameOperatorOutOfRange) {
    const auto src = gradientNoiseImage(kW, kH);
    const char* previous = "";
    for (const DivergentCase& c : divergentCases()) {
        // Every control is set, so one row per kernel suffices.
        if (std::string(c.kernel) == previous)
            continue;
        previous = c.kernel;
        for (float slider : {-1.0f, 2.0f}) {
            auto p = baseParams();
            c.set(p.get());
            c.outOfRange(p.get(), slider);
            const auto cpu = runForced(c.kernel, MP_CALCMODE_CPU, src, *p);
            const auto device = runForced(c.kernel, MP_CALCMODE_OPENCL_CPU, src, *p);
            const Diff d = compare(device, cpu);
            EXPECT_LE(d.mean, 655.35) << c.kernel << " / " << c.what << " at " << slider << ", max " << d.max
                                      << " at " << d.at << ": device " << device[d.at] << ", CPU "
                                      << cpu[d.at];
        }
    }
}

// On camera photographs (three crops), at each row's setting and with every control at 0 and at 1 (once a
// kernel: every control is set; through the layer where a setting leaves the kernel idle), the two roads stay
// within what their rules reach apart.
TEST_F(OpenCLTone, DivergentTwinsStayWithinTheirRulesOnPhotographs) {
    if (photographs().empty())
        GTEST_SKIP() << "the camera photographs of mate-backgrounds (" << kCameraPhotographFolder
                     << ") are not installed: scripts/install-deps.sh installs them";
    setTasks(4);
    std::string previous;
    for (const DivergentCase& c : divergentCases()) {
        const bool ends = previous != c.kernel;
        previous = c.kernel;
        for (const CameraPhotograph& photo : photographs())
            for (float end : {-1.0f, 0.0f, 1.0f}) {
                if (end >= 0.0f && !ends)
                    continue;
                auto p = baseParams();
                c.set(p.get());
                if (end >= 0.0f)
                    c.outOfRange(p.get(), end);
                if (!MP_IsKernelActive(c.kernel, p.get()))
                    applyPath(p.get(), Layered, c.layerSlot, c.geometrySlot);
                const std::string what = std::string(c.kernel) + " / " + c.what + " on " + photo.name +
                                         (end < 0.0f   ? ""
                                          : end > 0.0f ? " / every control at 1"
                                                       : " / every control at 0");
                const auto cpu =
                    runImage(c.kernel, MP_CALCMODE_CPU, photo.width, photo.height, photo.rgb, *p);
                const auto device =
                    runImage(c.kernel, MP_CALCMODE_OPENCL_CPU, photo.width, photo.height, photo.rgb, *p);
                const PhotoBound b = c.roads(*p, photo.width, photo.height, photo.rgb);
                const Diff d = compare(device, cpu);
                if (const char* m = std::getenv("OK_TWIN_PHOTOGRAPHS"); m && std::string(m) == "measure")
                    std::fprintf(stderr, "MEASURED %s: max %d (bound %d) mean %.3f (bound %.3f)\n",
                                 what.c_str(), d.max, b.max, d.mean, b.mean);
                EXPECT_LE(d.max, b.max) << what << " (" << c.reason << ") at " << d.at << ": device "
                                        << device[d.at] << ", CPU " << cpu[d.at];
                EXPECT_LE(d.mean, b.mean) << what << " (" << c.reason << ")";
            }
    }
}

// The bleach bypass by the rule of each road, in single precision without tables: the S-curve of the
// strength and the mask curve of slot 2 by the spline, the gain S(lum) / lum (lum raised to 0.001 when not
// above 0), then the grey of the gained colour mixed in by the desaturation and the result mixed with the
// source by the mask curve. The CPU clips the gained colour at 1 before it takes the grey, the twin does not.
std::vector<uint16_t> bleachBypassModel(const std::vector<uint16_t>& src, const Params& p, bool clip) {
    const float y2 = std::pow(0.2f, p.p[0][0] + 1.0f), y3 = std::pow(0.4f, p.p[0][0] + 1.0f);
    const float grey = 1.0f - p.p[1][0];
    const float* m = p.p[2];
    std::vector<uint16_t> out(src.size());
    for (size_t i = 0; i < src.size(); i += 3) {
        const float in[3] = {src[i] / 65535.0f, src[i + 1] / 65535.0f, src[i + 2] / 65535.0f};
        const float lum = lumOf(in, p);
        const float s = MP_cubicSpline(lum, 0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 0.0f, y2, y3, 1.0f - y3,
                                       1.0f - y2, 1.0f, 1);
        const float g = s / (lum > 0.0f ? lum : 0.001f);
        float c[3];
        for (int k = 0; k < 3; ++k)
            c[k] = clip ? std::min(g * in[k], 1.0f) : g * in[k];
        const float l2 = lumOf(c, p);
        const float v =
            MP_cubicSpline(lum, m[0], m[2], m[4], m[6], m[8], m[10], m[1], m[3], m[5], m[7], m[9], m[11], 1);
        for (int k = 0; k < 3; ++k) {
            const float e = (1.0f - v) * in[k] + v * (c[k] * grey + l2 * (1.0f - grey));
            out[i + k] = static_cast<uint16_t>(std::clamp(e, 0.0f, 1.0f) * 65535.0f);
        }
    }
    return out;
}

// The bleach bypass twin parts from the CPU by design only in the clip of the gained colour, which the
// photograph bounds of its row allow for: on camera photographs, at the defaults and with every control at 1,
// each road follows the model of its own rule (the twin within 4 units, its curves from the runner's spline
// coefficients; the CPU within 40, its gain and mask read at the truncated luminance index, where S(v) / v is
// steep in the deepest shadows: measured 1 and 20), while the clip itself moves values by thousands.
TEST_F(OpenCLTone, BleachBypassTwinDiffersFromTheCPUOnlyByTheClipBeforeTheGrey) {
    if (photographs().empty())
        GTEST_SKIP() << "the camera photographs of mate-backgrounds (" << kCameraPhotographFolder
                     << ") are not installed: scripts/install-deps.sh installs them";
    const char* kernel = "MP_calcPixelBleachBypass";
    const auto row = std::find_if(mainRoadToneCases().begin(), mainRoadToneCases().end(),
                                  [&](const ToneCase& c) { return std::string(c.kernel) == kernel; });
    ASSERT_NE(row, mainRoadToneCases().end());
    setTasks(4);
    int clipMoves = 0;
    for (const CameraPhotograph& photo : photographs())
        for (float end : {-1.0f, 1.0f}) {
            auto p = baseParams();
            row->settings.front().set(p.get());
            if (end >= 0.0f)
                row->outOfRange(p.get(), end);
            const std::string what = photo.name + (end < 0.0f ? " / defaults" : " / every control at 1");
            const auto cpu = runImage(kernel, MP_CALCMODE_CPU, photo.width, photo.height, photo.rgb, *p);
            const auto device =
                runImage(kernel, MP_CALCMODE_OPENCL_CPU, photo.width, photo.height, photo.rgb, *p);
            const auto clipped = bleachBypassModel(photo.rgb, *p, true);
            const auto unclipped = bleachBypassModel(photo.rgb, *p, false);
            const Diff d = compare(device, unclipped), c = compare(cpu, clipped);
            EXPECT_LE(d.max, 4) << what << " at " << d.at << ": device " << device[d.at] << ", model "
                                << unclipped[d.at];
            EXPECT_LE(c.max, 40) << what << " at " << c.at << ": CPU " << cpu[c.at] << ", model "
                                 << clipped[c.at];
            clipMoves = std::max(clipMoves, compare(clipped, unclipped).max);
        }
    EXPECT_GT(clipMoves, 5000) << "the photographs no longer drive gained colour above 1";
}

// Posterize keeps black black on the device.
TEST_F(OpenCLTone, PosterizeKeepsBlackOnTheDevice) {
    std::vector<uint16_t> src(static_cast<size_t>(kW) * kH * 3, 0);
    for (size_t i = 0; i < src.size(); i += 6)
        src[i] = src[i + 1] = src[i + 2] = 30000;
    for (float s : {0.0f, 0.48f, 1.0f}) {
        auto p = baseParams();
        p->p[0][0] = s;
        const auto device = runForced("MP_calcPixelPosterize", MP_CALCMODE_OPENCL_CPU, src, *p);
        for (size_t i = 3; i < src.size(); i += 6)
            ASSERT_EQ(device[i] | device[i + 1] | device[i + 2], 0) << s << " at " << i;
    }
}

// A pixel whose luminance is exactly 0.5 takes neither branch on the device.
TEST_F(OpenCLTone, ColorLightShadowLeavesLuminanceOneHalfAlone) {
    std::vector<uint16_t> src(static_cast<size_t>(kW) * kH * 3);
    for (size_t i = 0; i < src.size(); i += 3) {
        src[i] = 65535;
        src[i + 1] = 0;
        src[i + 2] = static_cast<uint16_t>(i * 7);
    }
    auto p = baseParams();
    p->lumr = p->lumg = 0.5f; // lum = 0.5 * 1 + 0.5 * 0 exactly
    p->lumb = 0.0f;
    p->p[0][0] = 0.9f;
    p->p[1][0] = 0.1f;
    const auto device = runForced("MP_calcPixelColorLightShadow", MP_CALCMODE_OPENCL_CPU, src, *p);
    EXPECT_TRUE(device == src);
}

// The tone, detail, warp, path-blur and drawing twins exist in the program built for the OpenCL CPU device
// under the names of their CPU kernels; a kernel of the section that is not built does not.
TEST_F(OpenCLTone, EveryTwinCreatesFromTheBuiltProgram) {
    ASSERT_NE(OpenCLManager::instance()->program(MP_CALCMODE_OPENCL_CPU), nullptr);
    static const char* const twins[] = {
        "MP_calcPixelEnhance",           "MP_calcPixelColorEnhance",
        "MP_calcPixelArtworkEnhance",    "MP_calcPixelOilpaint",
        "MP_calcPixelbwpoint",           "MP_calcPixelmanualbwpoint",
        "MP_calcPixelautomaticbwpoint",  "MP_calcPixelSyntheticExposePicture",
        "MP_calcPixelReExposePicture",   "MP_calcPixelGradationLagrange",
        "MP_calcPixelBasicTools",        "MP_calcPixelPosterize",
        "MP_calcPixelLightShadow",       "MP_calcPixelColorLightShadow",
        "MP_calcPixelWhitebalance",      "MP_calcPixelBleachBypass",
        "MP_calcPixelSinCity",           "MP_calcPixelInvSinCity",
        "MP_calcPixelVignette",          "MP_calcPixelCenterLight",
        "MP_calcPixelLensCorrection",    "MP_calcPixelChromaticMove",
        "MP_calcPixelWaveDistort",       "MP_calcPixelAirbag",
        "MP_calcPixelHorizon",           "MP_calcPixelRotate",
        "MP_calcPixelAddFrame",          "MP_calcPixelPerspective",
        "MP_calcPixelTwirl",             "MP_calcPixelMagnet",
        "MP_calcPixelWarp",              "MP_calcPixelDirBlur",
        "MP_calcPixelDirSharpen",        "MP_calcPixelRadialBlur",
        "MP_calcPixelTiltShift",         "MP_calcPixelTiltFog",
        "MP_calcPixelTiltColor",         "MP_calcPixelDeNoiseVariance",
        "MP_calcPixelDeNoiseMinMax",     "MP_calcPixelChannelSmooth",
        "MP_calcPixelImageSmooth",       "MP_calcPixelVeilingGlare",
        "MP_calcPixelColorSmooth",       "MP_calcPixelSkySmooth",
        "MP_calcPixelFocus",             "MP_calcPixelLightTuner",
        "MP_calcPixelWaxPaint",          "MP_calcPixelPlastics",
        "MP_calcPixelAddReflector",      "MP_calcPixelPopart",
        "MP_calcPixelPsycho",            "MP_calcPixelBorder",
        "MP_calcPixelNegative",          "MP_calcPixelSepia",
        "MP_calcPixelGammaColor",        "MP_calcPixelColorBalance",
        "MP_calcPixelLocalWhitebalance", "MP_calcPixelChromaticAberration",
        "MP_calcPixelComicPaint",        "MP_calcPixelPencilPaint",
    };
    for (const char* name : twins)
        EXPECT_EQ(createKernelError(name), CL_SUCCESS) << name;
    EXPECT_EQ(createKernelError("MP_calcPixelTMmeanlog"), CL_INVALID_KERNEL_NAME);
}

} // namespace
