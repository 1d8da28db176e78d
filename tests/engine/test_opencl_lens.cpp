// The device twins of the vignette, the centre exposure, the lens correction and the lateral colour shift:
// their rows of the tolerance table (the common checks of the tone comparison run over them) and the checks
// of their own. All four always run over the whole image, so the device sees the image's own size.
#include "test_opencl_tone_support.h"

#include <cfloat>

namespace oktest::ocl::tone {

namespace {

void position(Params* p, int slot, float cx, float cy) {
    p->p[slot][0] = cx;
    p->p[slot][1] = cy;
}

void vignette(Params* p, float intensity, float sharpness, float aspect, float cx, float cy, float r, float g,
              float b) {
    p->p[0][0] = intensity;
    p->p[1][0] = sharpness;
    p->p[2][0] = aspect;
    position(p, 3, cx, cy);
    colour(p, 4, r, g, b);
}

void centerLight(Params* p, float centre, float border, float aspect, float cx, float cy) {
    p->p[0][0] = centre;
    p->p[1][0] = border;
    p->p[2][0] = aspect;
    position(p, 3, cx, cy);
}

void lensCorrection(Params* p, float strength, float cx, float cy) {
    p->p[0][0] = strength;
    position(p, 1, cx, cy);
}

void chromaticMove(Params* p, float strength, float red, float green, float blue, float cx, float cy) {
    p->p[0][0] = strength;
    p->p[1][0] = red;
    p->p[2][0] = green;
    p->p[3][0] = blue;
    position(p, 4, cx, cy);
}

// --- photograph bounds ---------------------------------------------------------------------------------------

// Float rounding of a road's own arithmetic on values up to 1: sixteen float steps of full scale.
constexpr double kLensFloatSlack = 65535.0 / (1 << 20);

double lensControl(float v) { return std::isfinite(v) ? static_cast<double>(v) : 0.0; }

// The normalised offset of pixel (x, y) from the position (cx, cy), as both roads take it.
struct LensTwinOffset {
    double w, h, cx, cy, ax, ay, aspect;
    LensTwinOffset(int width, int height, double aspectIn, double cxIn, double cyIn)
        : w(width), h(height), cx(cxIn), cy(cyIn), aspect(aspectIn) {
        const double m = std::min(w, h);
        ax = (1.0 - aspect) * (w / m) + aspect;
        ay = (h / m) * (1.0 - aspect);
    }
    double dx(int x) const { return (x / w - cx) * ax; }
    double dy(int y) const { return (y / h - cy) * (ay + aspect); }
};

// Vignette: alpha = q^E, q = dz / n, E = 3 x sharpness. The CPU reads it from the table entry of its truncated
// index trunc(q 65535), the device computes the power; the effect (the fade to the tinted luminance by
// v = clamp(2 (alpha - 0.25)), then times alpha, or divided by it where the edges brighten) is taken here at both
// roads' alphas: the table's at each index q's float rounding (2^-21 of q: a few steps of the offsets, the root
// and the division) can give, each entry within (E + 2) float steps (its base i x (float 1 / 65535) rounded,
// powf's own), and the device's power at q within that rounding (E times it, and 2^-20 for pow). The effect
// over the alphas between: at their ends and at v's corners 0.25 and 0.75; its own float rounding 2^-21 of it.
// The largest differences lie where a brightening divides a mid-grey by a small alpha at a steep E: one index
// step there moves alpha by E / (65535 q) of itself.
PhotoBound vignetteSpanBound(const Params& p, int w, int h, const std::vector<uint16_t>& rgb) {
    const double d = std::clamp(lensControl(p.p[0][0]), 0.0, 1.0) - 0.5;
    const double vig = (d > 0.0 ? 1.0 : (d < 0.0 ? -1.0 : 0.0)) * std::fabs(d) * 3.9;
    const double sh = lensControl(p.p[1][0]) * 5.0 + 1.0;
    const double E = sh * sh * 3.0;
    const LensTwinOffset off(w, h, lensControl(p.p[2][0]), lensControl(p.p[3][0]), lensControl(p.p[3][1]));
    const double tint[3] = {lensControl(p.p[4][2]), lensControl(p.p[4][3]), lensControl(p.p[4][4])};
    const double dz = 2.0 - std::fabs(vig);
    const double step = std::ldexp(1.0, -23);
    std::vector<double> table(65536); // the CPU's entries, exactly
    for (int i = 0; i < 65536; ++i)
        table[i] = std::pow(i / 65535.0, E);
    return twinSpanBound(p, 5, w, h, rgb, [&](int x, int y, const uint16_t* s, double* lo, double* hi) {
        const double dx = off.dx(x), dy = off.dy(y);
        const double q = dz / std::sqrt(dx * dx + dy * dy + dz * dz);
        const double dq = q * std::ldexp(1.0, -21);
        double aLo = std::pow(std::max(0.0, q - dq), E) * (1.0 - 2.0 * step), aHi = std::pow(q + dq, E) * (1.0 + 2.0 * step);
        const int i0 = std::min(65535, static_cast<int>((q - dq) * 65535.0));
        const int i1 = std::min(65535, static_cast<int>((q + dq) * 65535.0));
        for (int i = std::max(0, i0); i <= i1; ++i) {
            const double a = table[i];
            aLo = std::min(aLo, a * (1.0 - (E + 2.0) * step));
            aHi = std::max(aHi, a * (1.0 + (E + 2.0) * step));
        }
        const double c[3] = {s[0] / 65535.0, s[1] / 65535.0, s[2] / 65535.0};
        const double l = c[1] * p.lumg + c[0] * p.lumr + c[2] * p.lumb;
        for (int k = 0; k < 3; ++k) {
            lo[k] = 65535.0;
            hi[k] = 0.0;
        }
        auto at = [&](double alpha) {
            const double v = std::clamp((alpha - 0.25) * 2.0, 0.0, 1.0);
            for (int k = 0; k < 3; ++k) {
                double e = l * tint[k] * (1.0 - v) + v * c[k];
                if (vig > 0.0)
                    e /= std::max(alpha, static_cast<double>(FLT_MIN));
                else if (vig < 0.0)
                    e *= alpha;
                e *= 65535.0;
                const double slack = std::fabs(e) * std::ldexp(1.0, -21) + kLensFloatSlack;
                lo[k] = std::min(lo[k], e - slack);
                hi[k] = std::max(hi[k], e + slack);
            }
        };
        at(aLo);
        at(aHi);
        for (double corner : {0.25, 0.75})
            if (corner > aLo && corner < aHi)
                at(corner);
    });
}

// CenterLight: the same formula on both roads, pow(c, e) with the exponent e of the pixel's distance d (1 - t
// centre inside, (t border + 1)^3 outside, meeting at 1). Float rounding of d (a few steps of the offsets and
// the root: 2^-21 of 2 |o| + 1.5) moves e, and so pow(c, e) by c^e |ln c| times e's move: the exponents at
// both ends of d's interval are taken (e is monotone on each side of d = 0.5, where both sides give 1), at both
// roads' reads of c; pow's own rounding 2^-20 of it. A black value is 0 for any exponent above 0 and 1 at 0: with
// the border slider at its end the corners' exponent is 0 exactly, and where a black value lies within d's
// rounding of that edge (d = -0.5) one road may write white and the other black.
// Returns whether the pixel lies on that knife edge (a black value within d's rounding of it).
bool centerLightTwinSpan(const Params& p, int w, int h, int x, int y, const uint16_t* s, double* lo, double* hi) {
    const double centre = lensControl(p.p[0][0]) * 2.0 - 1.0;
    const double border = (1.0 - lensControl(p.p[1][0])) * 2.0 - 1.0;
    const LensTwinOffset off(w, h, lensControl(p.p[2][0]), lensControl(p.p[3][0]), lensControl(p.p[3][1]));
    auto exponent = [&](double d) {
        if (d > 0.5)
            return 1.0 - std::clamp(d - 0.5, 0.0, 1.0) * centre;
        const double b = std::clamp(1.0 - (d + 0.5), 0.0, 1.0) * border + 1.0;
        return b * b * b;
    };
    const double dx = off.dx(x), dy = off.dy(y);
    const double r = std::sqrt(dx * dx + dy * dy);
    const double d = 1.0 - (r * 2.0 - 0.5);
    const double dd = (2.0 * r + 1.5) * std::ldexp(1.0, -21);
    double eLo = std::min(exponent(d - dd), exponent(d + dd)), eHi = std::max(exponent(d - dd), exponent(d + dd));
    if (d - dd < 0.5 && d + dd > 0.5) {
        eLo = std::min(eLo, 1.0);
        eHi = std::max(eHi, 1.0);
    }
    bool edge = false;
    for (int k = 0; k < 3; ++k) {
        if (s[k] == 0) { // pow(0, e) is 0 for e > 0 and 1 for e = 0
            lo[k] = eHi > 0.0 ? 0.0 : 65535.0;
            hi[k] = eLo > 0.0 ? 0.0 : 65535.0;
            edge = edge || (eLo <= 0.0 && eHi > 0.0);
            continue;
        }
        // c^e falls with e (c <= 1): the ends of the exponents' interval at the smaller and the larger log of
        // both roads' reads of the value.
        const double lnDev = std::log(static_cast<double>(static_cast<float>(s[k]) / 65535.0f));
        const double lnCpu = std::log(static_cast<double>(static_cast<float>(s[k]) * MP_INV65535));
        const double la = std::min(lnDev, lnCpu), lb = std::max(lnDev, lnCpu);
        const double vLo = std::min(std::exp(eHi * la), 1.0) * 65535.0, vHi = std::min(std::exp(eLo * lb), 1.0) * 65535.0;
        lo[k] = vLo * (1.0 - std::ldexp(1.0, -20)) - kLensFloatSlack;
        hi[k] = vHi * (1.0 + std::ldexp(1.0, -20)) + kLensFloatSlack;
    }
    return edge;
}
// The pixel model is the tight check; the picture-wide largest difference leaves the knife edge out (the values
// beyond it are held at their pixels), the mean counts it.
void centerLightPixelSpan(const Params& p, int w, int h, const std::vector<uint16_t>& rgb, int x, int y, double lo[3],
                          double hi[3]) {
    centerLightTwinSpan(p, w, h, x, y, &rgb[(static_cast<size_t>(y) * w + x) * 3], lo, hi);
}
PhotoBound centerLightSpanBound(const Params& p, int w, int h, const std::vector<uint16_t>& rgb) {
    return twinSpanBoundOffEdges(p, 4, w, h, rgb, [&](int x, int y, const uint16_t* s, double* lo, double* hi) {
        return centerLightTwinSpan(p, w, h, x, y, s, lo, hi);
    });
}

// LensCorrection: both roads draw pixel (x, y) from (x - w / 2) f + w / 2, (y - h / 2) f + h / 2, f = dz / n, and mix
// the four pixels around it. The CPU takes that position in floats, truncates the bilinear weights to 14 bits and
// truncates the two row mixes and the result: its value is computed here as the integer it is (its float steps
// repeated in floats). The device mixes in floats (2^-21 of full scale) and truncates its write; its position
// differs from the exact one by its float rounding of f (OpenCL's root and division: 2^-22 of f, times the
// distance from the middle) and of the sum (a float step of the largest coordinate), which moves the mix by the
// step across the cell on that axis (the larger of its two rows or columns, and the next cell's where the
// position lies that close to its edge).
PhotoBound lensCorrectionSpanBound(const Params& p, int w, int h, const std::vector<uint16_t>& rgb) {
    const float root = std::pow(static_cast<float>(lensControl(p.p[0][0])), 0.125f);
    const float strength = (std::isfinite(root) ? root : 0.0f) * 9.9f;
    const float dzf = std::max(10.0f - strength, 0.1f);
    const float cxf = static_cast<float>(lensControl(p.p[1][0])), cyf = static_cast<float>(lensControl(p.p[1][1]));
    const float wf = static_cast<float>(w), hf = static_cast<float>(h), mf = wf < hf ? wf : hf;
    const float iw = 1.0f / wf, ih = 1.0f / hf, wm = wf / mf, hm = hf / mf;
    const double W = w, Hh = h, dz = dzf, cx = cxf, cy = cyf, m = std::min(W, Hh);
    const double coordStep = std::ldexp(1.0, std::ilogb(std::max(W, Hh)) - 23);
    auto at = [&](int x, int y, int k) {
        x = std::clamp(x, 0, w - 1);
        y = std::clamp(y, 0, h - 1);
        return static_cast<double>(rgb[(static_cast<size_t>(y) * w + x) * 3 + k]);
    };
    return twinSpanBound(p, 2, w, h, rgb, [&](int x, int y, const uint16_t*, double* lo, double* hi) {
        // The CPU's value.
        int cpu[3] = {0, 0, 0};
        {
            const float dx = wm * (static_cast<float>(x) * iw - cxf), dy = (static_cast<float>(y) * ih - cyf) * hm;
            const float f = dzf / std::sqrt(dx * dx + dy * dy + dzf * dzf);
            const float tx = (static_cast<float>(x) - wf * 0.5f) * f + wf * 0.5f;
            const float ty = (static_cast<float>(y) - hf * 0.5f) * f + hf * 0.5f;
            if (tx > -1.0f && tx < wf && ty > -1.0f && ty < hf) {
                const int ix = static_cast<int>(tx), iy = static_cast<int>(ty);
                const int64_t fy = static_cast<int>((ty - static_cast<float>(iy)) * 16384.0f);
                const int64_t fx = static_cast<int>((tx - static_cast<float>(ix)) * 16384.0f);
                for (int k = 0; k < 3; ++k) {
                    const int64_t left = (static_cast<int64_t>(at(ix, iy + 1, k)) * fy + static_cast<int64_t>(at(ix, iy, k)) * (16384 - fy)) >> 14;
                    const int64_t right = (static_cast<int64_t>(at(ix + 1, iy + 1, k)) * fy + static_cast<int64_t>(at(ix + 1, iy, k)) * (16384 - fy)) >> 14;
                    cpu[k] = static_cast<int>(std::clamp<int64_t>((fx * right + (16384 - fx) * left) >> 14, 0, 65535));
                }
            }
        }
        // The device's span.
        const double dx = (W / m) * (x / W - cx), dy = (y / Hh - cy) * (Hh / m);
        const double f = dz / std::sqrt(dx * dx + dy * dy + dz * dz);
        const double tx = std::clamp((x - W * 0.5) * f + W * 0.5, 0.0, W - 1.0);
        const double ty = std::clamp((y - Hh * 0.5) * f + Hh * 0.5, 0.0, Hh - 1.0);
        const double ax = std::fabs(x - W * 0.5) * std::ldexp(1.0, -22) + coordStep;
        const double ay = std::fabs(y - Hh * 0.5) * std::ldexp(1.0, -22) + coordStep;
        const int ix = static_cast<int>(tx), iy = static_cast<int>(ty);
        const double fx = tx - ix, fy = ty - iy;
        for (int k = 0; k < 3; ++k) {
            const double top = at(ix, iy, k) * (1.0 - fx) + at(ix + 1, iy, k) * fx;
            const double bottom = at(ix, iy + 1, k) * (1.0 - fx) + at(ix + 1, iy + 1, k) * fx;
            const double B = top * (1.0 - fy) + bottom * fy;
            double sx = 0.0, sy = 0.0;
            for (int j = fx < ax ? -1 : 0; j <= (fx > 1.0 - ax ? 1 : 0); ++j)
                for (int r = 0; r < 2; ++r)
                    sx = std::max(sx, std::fabs(at(ix + j + 1, iy + r, k) - at(ix + j, iy + r, k)));
            for (int j = fy < ay ? -1 : 0; j <= (fy > 1.0 - ay ? 1 : 0); ++j)
                for (int c = 0; c < 2; ++c)
                    sy = std::max(sy, std::fabs(at(ix + c, iy + j + 1, k) - at(ix + c, iy + j, k)));
            const double reach = sx * ax + sy * ay + kLensFloatSlack;
            lo[k] = std::min<double>(cpu[k], B - reach);
            hi[k] = std::max<double>(cpu[k], B + reach);
        }
    });
}

} // namespace

const std::vector<ToneCase>& lensToneCases() {
    static const std::vector<ToneCase> cases = {
        {"MP_calcPixelVignette",
         5,
         6,
         {{"defaults", [](Params* p) { vignette(p, 0.45f, 0.10f, 0.5f, 0.5f, 0.5f, 1.0f, 1.0f, 1.0f); }},
          {"brighter edges, circle off centre, warm tint",
           [](Params* p) { vignette(p, 0.8f, 0.1f, 0.0f, 0.4f, 0.6f, 1.0f, 0.85f, 0.6f); }}},
         12,
         1.5,
         // The CPU reads alpha = (dz / n)^(3 * sharpness) from the table entry of the truncated dz / n = q, the
         // device computes the power: one index step changes alpha by the relative 3 * sharpness / (65535 q),
         // always downwards on the CPU. Darkening multiplies a channel by alpha (measured 5 units); the
         // brightening divides by it and drives edge channels near full scale, where that relative step is
         // 6.75 / q units at the default sharpness (measured 11 at q about 0.6). The mean stays near 1.
         "alpha table indexed by the quantised dz / n; brightening divides by alpha",
         [](Params* p, float v) { vignette(p, v, v, v, v, v, v, v, v); },
         {},
         // On camera photographs: the effect at both roads' alphas at each pixel (vignetteSpanBound).
         -1,
         -1.0,
         -1.0,
         vignetteSpanBound},
        {"MP_calcPixelCenterLight",
         4,
         5,
         {{"defaults", [](Params* p) { centerLight(p, 0.6f, 0.4f, 0.5f, 0.5f, 0.5f); }},
          {"bright centre, dark borders, picture's shape off centre",
           [](Params* p) { centerLight(p, 0.85f, 0.2f, 1.0f, 0.3f, 0.4f); }}},
         2,
         0.5,
         // Same formula on both roads, powers per pixel: only float rounding before the truncating write.
         "no table; rounding of the power before truncation",
         [](Params* p, float v) { centerLight(p, v, v, v, v, v); },
         {},
         // On camera photographs: the exponent's float rounding at each pixel's distance, a unit where a
         // value lies at an integer (centerLightPixelSpan, the tight check); the picture-wide figures away from
         // the knife edge of a black value at exponent 0 (centerLightSpanBound).
         -1,
         -1.0,
         -1.0,
         centerLightSpanBound,
         centerLightPixelSpan},
        {"MP_calcPixelLensCorrection",
         2,
         3,
         {{"defaults", [](Params* p) { lensCorrection(p, 0.2f, 0.5f, 0.5f); }},
          {"strong, off centre", [](Params* p) { lensCorrection(p, 0.7f, 0.3f, 0.6f); }}},
         4,
         1.0,
         // The CPU weighs the four samples in 14-bit fixed point and truncates after each of its three
         // steps; the device mixes in floating point. A photograph's steep edges add one unit (measured 5).
         "float bilinear sampling against 14-bit fixed point",
         [](Params* p, float v) { lensCorrection(p, v, v, v); },
         {},
         // On camera photographs: the weights' truncation and the position's rounding times the steps
         // around each sample (lensCorrectionSpanBound).
         -1,
         -1.0,
         -1.0,
         lensCorrectionSpanBound},
        {"MP_calcPixelChromaticMove",
         5,
         6,
         {{"defaults", [](Params* p) { chromaticMove(p, 0.3f, 1.0f, 0.0f, 0.0f, 0.5f, 0.5f); }},
          {"strong, channels apart, off centre",
           [](Params* p) { chromaticMove(p, 0.8f, 0.2f, 0.6f, 1.0f, 0.6f, 0.4f); }}},
         4,
         1.0,
         "float bilinear sampling against 14-bit fixed point",
         [](Params* p, float v) { chromaticMove(p, v, v, v, v, v, v); },
         {},
         // On camera photographs: the CPU's bilinear weights are truncated to 14 bits, each a part in 16384 of
         // the step across its axis at most, and its fixed-point sum and the store round twice: a value moves
         // by at most (sX + sY) / 16384 + 2, sX and sY the picture's largest steps (their means on the mean, a
         // unit of rounding there).
         -1,
         -1.0,
         -1.0,
         [](const Params&, int w, int h, const std::vector<uint16_t>& rgb) {
             const NeighbourSteps st = neighbourSteps(w, h, rgb);
             return PhotoBound{(st.maxX + st.maxY) / 16384 + 3, (st.meanX + st.meanY) / 16384.0 + 1.0};
         }},
    };
    return cases;
}

} // namespace oktest::ocl::tone

namespace {

using namespace oktest::ocl;
using namespace oktest::ocl::tone;

class OpenCLLens : public OpenCLTest {};

// The fixture with every channel lifted to at least 2000: a black value in a result can only come from the
// kernel.
std::vector<uint16_t> liftedImage() {
    std::vector<uint16_t> img = gradientNoiseImage(kW, kH);
    for (uint16_t& v : img)
        v = static_cast<uint16_t>(std::max<int>(v, 2000));
    return img;
}

// The device draws through clamped coordinates, so no strength and no position of the slider range makes a
// pixel black (a mix of values of at least 2000 keeps 1999 after the truncating write); each result stays
// within the row's bounds of the CPU.
TEST_F(OpenCLLens, LensCorrectionNeverWritesBlackForSlidersInRange) {
    const auto src = liftedImage();
    for (float strength : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
        for (const auto& pos : {std::pair{0.0f, 0.0f}, std::pair{0.5f, 0.5f}, std::pair{1.0f, 1.0f},
                                std::pair{1.0f, 0.0f}, std::pair{0.2f, 0.9f}}) {
            auto p = baseParams();
            p->p[0][0] = strength;
            p->p[1][0] = pos.first;
            p->p[1][1] = pos.second;
            const auto device = runForced("MP_calcPixelLensCorrection", MP_CALCMODE_OPENCL_CPU, src, *p);
            const auto cpu = runForced("MP_calcPixelLensCorrection", MP_CALCMODE_CPU, src, *p);
            const std::string what = "strength " + std::to_string(strength) + " at (" +
                                     std::to_string(pos.first) + ", " + std::to_string(pos.second) + ")";
            const auto low = std::min_element(device.begin(), device.end());
            EXPECT_GE(*low, 1999) << what << " at value " << (low - device.begin());
            EXPECT_LE(compare(device, cpu).max, 4) << what;
        }
    }
}

// Where a sharp brightening vignette's alpha underflows to 0, both roads divide by the same smallest
// normal value: exclusion (b + e - 2be) then gives white for bases below one half and black above, where
// an infinite effect would give inf - inf.
TEST_F(OpenCLLens, VignetteEdgesWhereAlphaUnderflowsMatchTheCPU) {
    const auto src = gradientNoiseImage(kW, kH);
    auto p = baseParams();
    vignette(p.get(), 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
    p->p[5][0] = 10.0f; // exclusion
    const auto cpu = runForced("MP_calcPixelVignette", MP_CALCMODE_CPU, src, *p);
    const auto device = runForced("MP_calcPixelVignette", MP_CALCMODE_OPENCL_CPU, src, *p);
    // The far corner (0, 0), dark in the fixture: alpha = (0.05 / 2.2)^108 is far below the smallest float.
    const size_t corner = 0;
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(device[corner + k], cpu[corner + k]) << k;
        EXPECT_EQ(device[corner + k], src[corner + k] < 32768 ? 65535 : 0) << k;
    }
    const Diff d = compare(device, cpu);
    EXPECT_LE(d.max, 8) << "at value " << d.at << ": device " << device[d.at] << ", CPU " << cpu[d.at];
}

// An intensity outside the slider range reads as the slider's end on each road: -1 gives the picture of 0
// (darker edges) and 2 that of 1 (brighter edges), bit for bit. Read as it stood, it made dz negative and
// blackened the whole picture at -1, the pixel at the position included, and turned every value white at 2.
// The position sits on pixel (0, 0), whose offset is exactly 0 on both roads: alpha is 1 there, so that
// pixel keeps its value up to the 16-bit read and write.
TEST_F(OpenCLLens, VignetteIntensityOutsideTheSliderRangeReadsAsItsEnd) {
    const auto src = gradientNoiseImage(kW, kH);
    for (float intensity : {-1.0f, 2.0f}) {
        auto p = baseParams();
        vignette(p.get(), intensity, 0.1f, 0.5f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
        auto atEnd = baseParams();
        vignette(atEnd.get(), intensity < 0.0f ? 0.0f : 1.0f, 0.1f, 0.5f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
        for (int mode : {MP_CALCMODE_CPU, MP_CALCMODE_OPENCL_CPU}) {
            const std::string what = "intensity " + std::to_string(intensity) + ", mode " + std::to_string(mode);
            const auto got = runForced("MP_calcPixelVignette", mode, src, *p);
            EXPECT_TRUE(got == runForced("MP_calcPixelVignette", mode, src, *atEnd)) << what;
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(got[k], src[k], 1) << what << ", channel " << k;
        }
    }
}

} // namespace
