// The device twins of the channel operators (negative, sepia toning, channel gammas, colour balance), the
// psychedelic hue turn, pop-art and the rounded frame. Negative, channel gammas, sepia and the psychedelic
// turn compute the CPU kernel's formulas per pixel and have rows in the tolerance table; pop-art, the frame
// and the colour balance compute differently by design and are held to a host model of their own formula
// plus a mean distance to the CPU.
#include "test_opencl_tone_support.h"

#include "engine/filters/colour/mp_border.h"
#include "engine/filters/colour/mp_channel_ops.h"
#include "engine/filters/colour/mp_colour_frame.h"
#include "engine/filters/colour/mp_colour_hsv.h"
#include "engine/filters/colour/mp_psycho.h"
#include "engine/mp_support.h"

namespace oktest::ocl::tone {

namespace {

void psycho(Params* p, float hue, float sat, float distance, std::initializer_list<float> mask) {
    sliders(p, {hue, sat, distance});
    curve(p, 3, mask);
}

void curveOf(Params* p, int slot, float v) {
    for (int i = 0; i < 6; ++i)
        p->p[slot][2 * i + 1] = v;
}

// Sepia: the roads differ in where they read the mask curve w: the CPU its table at the truncated luminance
// index, the device the spline at the luminance itself, at most one index step (1 / 65535) apart. w moves by the
// curve's slope times that step, and the slope of the natural spline through the slot's points (0.2 apart inside,
// 0.21 at the ends) stays within four times its steepest chord over 0.2 (y within 0..1); the channel
// lum k_c w + (1 - w) c then by that times |lum k_c - c|, in units slope x |lum k_c - c| (the 65535 of the step
// and of the scale cancel). Besides, the luminance and the mix are float sums of the same terms on both roads
// (a few units in the last place of values up to 1.67, far below a unit) before a truncating write and the layer
// step: one unit. Per pixel 1 + slope x max_c |lum k_c - c|; the largest and the mean over the picture. With the
// flat curves of the photograph settings the slope is 0 and the bound is the unit of rounding.
PhotoBound sepiaToneBound(const Params& p, int w, int h, const std::vector<uint16_t>& rgb) {
    double chord = 0.0;
    for (int i = 0; i < 5; ++i)
        chord = std::max(chord, std::fabs(double(p.p[0][2 * i + 3]) - double(p.p[0][2 * i + 1])) / 0.2);
    const double slope = 4.0 * chord;
    float k[3];
    MP_SepiaFactors(p.p[1][2], p.p[1][3], p.p[1][4], k);
    double largest = 0.0, sum = 0.0;
    const size_t n = static_cast<size_t>(w) * h;
    for (size_t i = 0; i < n; ++i) {
        const double c[3] = {rgb[3 * i] / 65535.0, rgb[3 * i + 1] / 65535.0, rgb[3 * i + 2] / 65535.0};
        const double lum = p.lumr * c[0] + p.lumg * c[1] + p.lumb * c[2];
        double reach = 0.0;
        for (int ch = 0; ch < 3; ++ch)
            reach = std::max(reach, std::fabs(lum * k[ch] - c[ch]));
        const double b = 1.0 + slope * reach;
        largest = std::max(largest, b);
        sum += b;
    }
    return {static_cast<int>(std::ceil(largest)), n ? sum / static_cast<double>(n) : 1.0};
}

} // namespace

const std::vector<ToneCase>& colourEffectToneCases() {
    static const std::vector<ToneCase> cases = {
        {"MP_calcPixelNegative",
         0,
         1,
         {{"no controls", [](Params*) {}}},
         1,
         0.6,
         // The device writes (1 - v / 65535) * 65535 truncated, the CPU 65535 - v: the float round trip lands
         // a hair below the integer for part of the values (measured mean 0.14).
         "1 - c in float against 65535 - v",
         [](Params*, float) {},
         {},
         // On camera photographs the same cause: v / 65535 and 1 - that are each within half a unit in the last
         // place of 1 (6e-8), so (1 - v / 65535) x 65535 lies within 0.01 of the integer 65535 - v, and its
         // truncation lands on it or one below: at most 1 unit, and at most 1 on the mean (every value may be the
         // one below; measured 1 max, 0.998 mean, on the photographs nearly every value).
         1,
         1.0},
        {"MP_calcPixelGammaColor",
         3,
         4,
         {{"defaults", [](Params* p) { sliders(p, {0.5f, 0.5f, 0.5f}); }},
          {"red darker, blue lighter", [](Params* p) { sliders(p, {0.3f, 0.6f, 0.85f}); }}},
         2,
         0.75,
         // The CPU reads x^e from a table indexed by the channel itself (x = i * 1.52590219e-05, a hair below
         // i / 65535 for part of the entries); the device computes the power of the read value.
         "power table indexed by the channel itself",
         [](Params* p, float v) { sliders(p, {v, v, v}); },
         {},
         // On camera photographs the same cause: both roads raise the same channel value to the same exponent
         // e (0.005..1.995), the table's x and the device's v / 65535 a unit or two in the last place apart
         // (2.4e-7 relative), which moves x^e by e times that, and the powers themselves are each within a few
         // units in the last place: together below 1e-6 of full scale, 0.07 units. The layer step (multiply at
         // 60 %, where the defaults' exponent 1 is neutral) adds float roundings of the same steps. Two values
         // that close truncate at most 1 unit apart: at most 1, and at most 1 on the mean (measured 1 max, 0.142
         // mean).
         1,
         1.0},
        {"MP_calcPixelSepia",
         2,
         3,
         {{"defaults",
           [](Params* p) {
               curve(p, 0, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f});
               colour(p, 1, 0.9f, 0.8f, 0.6f);
           }},
          {"blue tone, toned mid-tones",
           [](Params* p) {
               curve(p, 0, {0.2f, 0.5f, 0.8f, 1.0f, 0.7f, 0.4f});
               colour(p, 1, 0.3f, 0.5f, 0.9f);
           }}},
         8,
         1.0,
         // The CPU reads the mask curve from the table entry of the truncated luminance; the device evaluates
         // the spline at the luminance itself: one index step times the curve's slope (measured 1 unit on these
         // gentle curves; steep curves of the full range move further).
         "spline at the float luminance against a table at the quantised luminance",
         [](Params* p, float v) {
             curveOf(p, 0, v);
             colour(p, 1, v, 0.5f, 1.0f - v);
         },
         {},
         // On camera photographs: what the table index can reach on the picture (sepiaToneBound).
         -1,
         -1.0,
         -1.0,
         sepiaToneBound},
        {"MP_calcPixelPsycho",
         4,
         5,
         {{"defaults", [](Params* p) { psycho(p, 0.5f, 0.5f, 0.25f, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}); }},
          {"turned, more saturated, masked mid-tones",
           [](Params* p) { psycho(p, 0.7f, 0.65f, 0.5f, {1.0f, 0.8f, 0.6f, 0.4f, 0.6f, 1.0f}); }}},
         8,
         1.0,
         "spline at the float luminance against a table at the quantised luminance",
         [](Params* p, float v) {
             sliders(p, {v, v, v});
             curveOf(p, 3, v);
         },
         {},
         // On camera photographs both roads turn the hue by the same float luminance (a hue on 360 degrees is
         // hue 0 on both); the fade t of the mask curve is the spline at the luminance on the device and its
         // table at the truncated luminance on the CPU, a sixty-five-thousandth apart at most: t moves by the
         // curve's slope times that, and the slope of the natural spline through points 0.2 apart stays within
         // four times the steepest chord (y within 0..1); the colour then by that times |turned - source| <= 1,
         // and by two units of rounding (the conversion back, the finishing step).
         -1,
         -1.0,
         -1.0,
         [](const Params& p, int, int, const std::vector<uint16_t>&) {
             double chord = 0.0;
             for (int i = 0; i < 5; ++i)
                 chord = std::max(chord, std::fabs(double(p.p[3][2 * i + 3]) - double(p.p[3][2 * i + 1])) / 0.2);
             const double b = 4.0 * chord + 2.0;
             return PhotoBound{static_cast<int>(std::ceil(b)), b};
         }},
    };
    return cases;
}

} // namespace oktest::ocl::tone

namespace {

using namespace oktest::ocl;
using namespace oktest::ocl::tone;

class OpenCLColourEffects : public OpenCLTest {};

float slotValue(float v) { return std::isfinite(v) ? v : 0.0f; }

// A pixel of the fixture as fractions.
void pixelOf(const std::vector<uint16_t>& src, int x, int y, float c[3]) {
    const size_t i = (static_cast<size_t>(y) * kW + x) * 3;
    for (int k = 0; k < 3; ++k)
        c[k] = src[i + k] / 65535.0f;
}

// The device's seamless bilinear sampler: floating-point weights, both axes wrapped.
void sampleWrapped(const std::vector<uint16_t>& src, float x, float y, float out[3]) {
    const auto wrap = [](int i, int n) {
        const int m = i % n;
        return m < 0 ? m + n : m;
    };
    const float fx = std::floor(x), fy = std::floor(y);
    const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
    const float ax = x - fx, ay = y - fy;
    float c00[3], c10[3], c01[3], c11[3];
    pixelOf(src, wrap(x0, kW), wrap(y0, kH), c00);
    pixelOf(src, wrap(x0 + 1, kW), wrap(y0, kH), c10);
    pixelOf(src, wrap(x0, kW), wrap(y0 + 1, kH), c01);
    pixelOf(src, wrap(x0 + 1, kW), wrap(y0 + 1, kH), c11);
    for (int k = 0; k < 3; ++k) {
        const float top = c00[k] * (1.0f - ax) + c10[k] * ax;
        const float bottom = c01[k] * (1.0f - ax) + c11[k] * ax;
        out[k] = top * (1.0f - ay) + bottom * ay;
    }
}

float wrapDown(float v, float size) {
    if (!(v > size))
        return v;
    const float m = std::fmod(v, size);
    return m > 0.0f ? m : size;
}

// Pop-art as the device computes it: the CPU's tiles, hue turn and saturation shift, a float sampler, and the
// colour times lum1 / lum (lum1 = lum - fmod(lum, q)) instead of the CPU's table with x 0.99 + 0.005. With
// cpuRule, as the CPU computes it: its 14-bit fixed-point sampler and its table at the truncated luminance.
void popartRule(const std::vector<uint16_t>& src, int x, int y, const Params& p, float out[3], bool cpuRule) {
    const float tiles = slotValue(p.p[0][0]) * 9.01f + 1.0f;
    const int n = tiles >= 1.0f ? static_cast<int>(std::min(tiles, 10000.0f)) : 1;
    const float fn = static_cast<float>(n);
    const float hue = (slotValue(p.p[1][0]) - 0.5f) * 360.0f;
    const float sat = slotValue(p.p[2][0]) * 2.0f - 1.0f;
    const float distance = slotValue(p.p[3][0]) * 10.0f + 1.0f;
    float q = (0.5f - slotValue(p.p[4][0]) * 0.5f) * 0.99f + 0.005f;
    if (!(q > 0.0f))
        q = 0.005f;
    const float fw = static_cast<float>(kW), fh = static_cast<float>(kH);
    float X = static_cast<float>(x) * fn, Y = static_cast<float>(y) * fn;
    int tx = 0, ty = 0;
    for (int k = 1; k <= 9; ++k) {
        tx += X >= static_cast<float>(k) * fw;
        ty += Y >= static_cast<float>(k) * fh;
    }
    const float L = (static_cast<float>(tx + n * ty) * (0.8f * distance / (fn * fn)) - 0.4f) * 360.0f;
    float c[3];
    if (cpuRule) {
        const MP_RGB v = MP_tex2D16intBilinearSeemless(wrapDown(X, fw), wrapDown(Y, fh), kW, kH, src.data());
        c[0] = v.r;
        c[1] = v.g;
        c[2] = v.b;
    } else {
        sampleWrapped(src, wrapDown(X, fw), wrapDown(Y, fh), c);
    }
    const float lum = p.lumr * c[0] + p.lumg * c[1] + p.lumb * c[2];
    MP_HSV hsv = MP_RGBtoHSV(c[0], c[1], c[2]);
    if (hsv.v != 0.0f)
        hsv.v = std::clamp(hsv.v, 0.0f, 1.0f);
    const float S = std::clamp(hsv.s + sat, 0.001f, 1.0f);
    float r = c[0], g = c[1], b = c[2];
    MP_HSVtoRGB(MP_WrapHue(hsv.h + L + hue), S, hsv.v, &r, &g, &b);
    float ratio = lum > 0.0f ? (lum - std::fmod(lum, q)) / lum : 0.0f;
    if (cpuRule) {
        const int i = MP_UnitIndex(lum);
        const float v = static_cast<float>(i) * MP_INV65535;
        ratio = i > 0 ? (v - std::fmod(v, q)) / v * 0.99f + 0.005f : 0.0f;
    }
    out[0] = std::clamp(r * ratio, 0.0f, 1.0f);
    out[1] = std::clamp(g * ratio, 0.0f, 1.0f);
    out[2] = std::clamp(b * ratio, 0.0f, 1.0f);
}

void popartModel(const std::vector<uint16_t>& src, int x, int y, const Params& p, float out[3]) {
    popartRule(src, x, y, p, out, false);
}
void popartCpuRule(const std::vector<uint16_t>& src, int x, int y, const Params& p, float out[3]) {
    popartRule(src, x, y, p, out, true);
}

// The frame as the device computes it: both powers per pixel, the exponent 0.0001 where p <= 0.1.
void borderModel(const std::vector<uint16_t>& src, int x, int y, const Params& p, float out[3]) {
    const float e = slotValue(p.p[0][0]) * 0.25f + 0.1f;
    const float wb = slotValue(p.p[1][0]) * 0.32f + 0.001f;
    const float frame[3] = {slotValue(p.p[2][2]), slotValue(p.p[2][3]), slotValue(p.p[2][4])};
    const float w = static_cast<float>(kW), h = static_cast<float>(kH);
    const float m = std::min(w, h);
    const float by = 0.5f - std::fabs((h - 1.0f - static_cast<float>(y)) / h - 0.5f) - w * wb / m;
    const float bx = 0.5f - std::fabs((w - 1.0f - static_cast<float>(x)) / w - 0.5f) - h * wb / m;
    float c[3];
    pixelOf(src, x, y, c);
    float s = 0.0f;
    if (by >= 0.0f && by <= 1.0f && bx >= 0.0f && bx <= 1.0f) {
        const float pe = e <= 0.1f ? 0.0001f : e;
        s = std::clamp(std::pow(by, pe) + std::pow(bx, pe), 0.0f, 1.0f);
        s = std::pow(s, 8.0f);
    }
    for (int k = 0; k < 3; ++k)
        out[k] = (1.0f - s) * frame[k] + s * c[k];
}

// The frame as the CPU computes it: a hard edge (source or frame colour) where p <= 0.1, else the row's power
// and the column's from a table at the truncated index.
void borderCpuRule(const std::vector<uint16_t>& src, int x, int y, const Params& p, float out[3]) {
    const float e = MP_BorderExponent(p.p[0][0]);
    const float wb = MP_BorderWidth(p.p[1][0]);
    const float frame[3] = {slotValue(p.p[2][2]), slotValue(p.p[2][3]), slotValue(p.p[2][4])};
    const float m = static_cast<float>(std::min(kW, kH));
    const float E = static_cast<float>(kW) * wb / m, F = static_cast<float>(kH) * wb / m;
    const float by = 0.5f - std::fabs(static_cast<float>(kH - 1 - y) / static_cast<float>(kH) - 0.5f) - E;
    const float bx = 0.5f - std::fabs(static_cast<float>(kW - 1 - x) / static_cast<float>(kW) - 0.5f) - F;
    float c[3];
    pixelOf(src, x, y, c);
    float k = -1.0f;
    if (by >= 0.0f && by <= 1.0f && bx >= 0.0f && bx <= 1.0f) {
        if (e <= 0.1f) {
            k = 1.0f;
        } else {
            float t = std::pow(by, e) + std::pow(static_cast<float>(MP_UnitIndex(bx)) * 1.52590219e-05f, e);
            t = std::clamp(t, 0.0f, 1.0f);
            k = std::pow(t, 8.0f);
        }
    }
    for (int i = 0; i < 3; ++i)
        out[i] = k < 0.0f ? frame[i] : (1.0f - k) * frame[i] + k * c[i];
}

// The colour balance as the device computes it: 0.01 added to the exponents, red kept in 0..3, powers per
// pixel.
void colorBalanceModel(const std::vector<uint16_t>& src, int x, int y, const Params& p, float out[3]) {
    float g[3], d[3];
    for (int k = 0; k < 3; ++k) {
        g[k] = (1.0f - slotValue(p.p[k][0])) * 1.99f + 0.01f;
        d[k] = std::fabs(1.0f - g[k]);
    }
    const float e[3] = {std::clamp(g[0] - (d[1] - d[2]) * 0.5f, 0.0f, 3.0f),
                        std::clamp(g[1] - (d[0] - d[2]) * 0.5f, 0.0f, 4.0f),
                        std::clamp(g[2] - (d[0] - d[1]) * 0.5f, 0.0f, 4.0f)};
    float c[3];
    pixelOf(src, x, y, c);
    for (int k = 0; k < 3; ++k)
        out[k] = std::pow(c[k], e[k]);
}

// The colour balance as the CPU computes it: its exponents (0.005 added, each within 0..4) applied through its
// power table, indexed by the channel itself.
void colorBalanceCpuRule(const std::vector<uint16_t>& src, int x, int y, const Params& p, float out[3]) {
    float e[3];
    MP_ColorBalanceExponents(p.p[0][0], p.p[1][0], p.p[2][0], e);
    const size_t i = (static_cast<size_t>(y) * kW + x) * 3;
    for (int k = 0; k < 3; ++k)
        out[k] = std::pow(static_cast<float>(src[i + k]) * 1.52590219e-05f, e[k]);
}

struct ModelCase {
    const char* kernel;
    const char* what;
    int layerSlot, geometrySlot;
    std::function<void(Params*)> set;
    std::function<void(const std::vector<uint16_t>&, int, int, const Params&, float*)> model;
    // The CPU's formula on the host, from which the distance between the roads is derived.
    std::function<void(const std::vector<uint16_t>&, int, int, const Params&, float*)> cpuRule;
    const char* reason;
    std::function<void(Params*, float)> outOfRange; // sets every control of the kernel to one value
    bool sameOutOfRange = true; // the CPU's formula and the device's agree for sliders -1 and 2 as well
};

const std::vector<ModelCase>& modelCases() {
    const auto popartRange = [](Params* p, float v) { sliders(p, {v, v, v, v, v}); };
    const auto borderRange = [](Params* p, float v) {
        sliders(p, {v, v});
        colour(p, 2, v, 0.5f, 1.0f - v);
    };
    const auto balanceRange = [](Params* p, float v) { sliders(p, {v, v, v}); };
    static const std::vector<ModelCase> cases = {
        // The CPU scales the posterizing ratio by 0.99 and adds 0.005 (half a percent darker for most
        // luminances), reads it from a table at the truncated luminance and samples in 14-bit fixed point; the
        // device takes the plain ratio at the float luminance of a float sample.
        {"MP_calcPixelPopart", "defaults", 5, 6,
         [](Params* p) { sliders(p, {0.12f, 0.5f, 0.5f, 0.0f, 1.0f}); }, popartModel, popartCpuRule,
         "posterize without x 0.99 + 0.005", popartRange},
        {"MP_calcPixelPopart", "3 x 3 tiles, turned, coarse steps", 5, 6,
         [](Params* p) { sliders(p, {0.3f, 0.6f, 0.65f, 0.3f, 0.5f}); }, popartModel, popartCpuRule,
         "posterize without x 0.99 + 0.005", popartRange},
        // Same formula where the rounding is soft, the column's power from a table at the truncated index on the
        // CPU; at "Rundung" 0 the device's exponent 0.0001 fades the inner edge by a few units where the CPU
        // passes the source through.
        {"MP_calcPixelBorder", "defaults", 3, 4,
         [](Params* p) {
             sliders(p, {0.4f, 0.05f});
             colour(p, 2, 1.0f, 1.0f, 1.0f);
         },
         borderModel, borderCpuRule, "exponent 0.0001 at p <= 0.1; power table of the column term", borderRange},
        {"MP_calcPixelBorder", "square corners, wide, blue", 3, 4,
         [](Params* p) {
             sliders(p, {0.0f, 0.2f});
             colour(p, 2, 0.2f, 0.3f, 0.8f);
         },
         borderModel, borderCpuRule, "exponent 0.0001 at p <= 0.1; power table of the column term", borderRange},
        {"MP_calcPixelBorder", "round corners, dark", 3, 4,
         [](Params* p) {
             sliders(p, {1.0f, 0.1f});
             colour(p, 2, 0.1f, 0.05f, 0.0f);
         },
         borderModel, borderCpuRule, "exponent 0.0001 at p <= 0.1; power table of the column term", borderRange},
        // Exponents 0.005 larger on the device: x^(e + 0.005) differs from x^e by 0.005 * |ln x| relatively,
        // some 120 units at x = 0.3. Outside the slider range the device's red exponent stops at 3 where the
        // CPU's goes on to 4, so there only the model holds it.
        {"MP_calcPixelColorBalance", "warmer", 3, 4, [](Params* p) { sliders(p, {0.7f, 0.4f, 0.5f}); },
         colorBalanceModel, colorBalanceCpuRule, "exponents + 0.01 instead of + 0.005, red exponent at most 3",
         balanceRange, false},
        {"MP_calcPixelColorBalance", "cyan, green, blue", 3, 4, [](Params* p) { sliders(p, {0.2f, 0.6f, 0.9f}); },
         colorBalanceModel, colorBalanceCpuRule, "exponents + 0.01 instead of + 0.005, red exponent at most 3",
         balanceRange, false},
    };
    return cases;
}

// The case's model (or the CPU's rule) over the fixture, through the device's finishing step, written as the
// device writes.
std::vector<uint16_t> modelRun(const ModelCase& c, const std::vector<uint16_t>& src, const Params& p,
                               bool cpuRule = false) {
    Params rec = p; // as the runner completes it for a whole-image run
    rec.width = kW;
    rec.height = kH;
    rec.y_offset = 0;
    rec.panoramamode = 0;
    std::vector<uint16_t> model(src.size());
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            float in[3], out[3];
            pixelOf(src, x, y, in);
            (cpuRule ? c.cpuRule : c.model)(src, x, y, rec, out);
            deviceFinish(in, out, rec, c.layerSlot, c.geometrySlot, x, y);
            const size_t i = (static_cast<size_t>(y) * kW + x) * 3;
            for (int k = 0; k < 3; ++k)
                model[i + k] = static_cast<uint16_t>(std::clamp(out[k], 0.0f, 1.0f) * 65535.0f);
        }
    return model;
}

// Plain, layered (method 3 at 60 %) and masked: the device follows its own formula through the whole
// finishing step within 2 units (float rounding of the same steps before the truncating write), the CPU its own
// on the plain path within 2 units, and the two roads part on the mean by no more than their formulas do on the
// host (both through the device's finishing step, which moves neither difference further: the layer methods
// mix with weights within 0..1) plus the 2 units the device may stand from its formula and 1 of the CPU's
// rounding; the masked path adds the masks' own allowance. The CPU gives the same bytes with 1, 2 and 16 tasks,
// and the device's pack size changes no value.
TEST_F(OpenCLColourEffects, TwinsFollowTheirOwnFormula) {
    const auto src = gradientNoiseImage(kW, kH);
    for (const ModelCase& c : modelCases()) {
        for (Path path : kPaths) {
            auto p = baseParams();
            c.set(p.get());
            applyPath(p.get(), path, c.layerSlot, c.geometrySlot);
            const std::string what = std::string(c.kernel) + " / " + c.what + pathLabel(path);
            const TwinResults twins = runTwins(c.kernel, src, *p, what);
            const std::vector<uint16_t>& cpu = twins.cpu;
            const std::vector<uint16_t>& device = twins.device;

            const auto model = modelRun(c, src, *p);
            const Diff m = compare(device, model);
            EXPECT_LE(m.max, 2) << what << " at " << m.at << ": device " << device[m.at] << ", model "
                                << model[m.at];
            const auto rule = modelRun(c, src, *p, true);
            if (path == Plain) {
                const Diff r = compare(cpu, rule);
                EXPECT_LE(r.max, 2) << what << " at " << r.at << ": CPU " << cpu[r.at] << ", its rule " << rule[r.at];
            }
            const double formulas = compare(model, rule).mean;
            const Diff d = compare(device, cpu);
            EXPECT_LE(d.mean, formulas + 3.0 + (path == Masked ? kMaskMeanAllowance : 0.0))
                << what << " (" << c.reason << "), the formulas " << formulas << " apart";
            EXPECT_FALSE(device == src) << what << " left the image unchanged";
            if (path == Masked) {
                EXPECT_TRUE(samePerPackSize(c.kernel, src, *p)) << what;
            }
        }
    }
}

// Sliders -1 and 2 run on the device by the device's formula (the model within 2 units) and stay the same
// operator as on the CPU (mean difference below 1 % of full scale) where both formulas agree there: a NaN or
// an infinity that the clamp turned into black or white would show.
TEST_F(OpenCLColourEffects, TwinsStayTheSameOperatorOutOfRange) {
    const auto src = gradientNoiseImage(kW, kH);
    const char* previous = "";
    for (const ModelCase& c : modelCases()) {
        if (std::string(c.kernel) == previous)
            continue; // every control is set, so one row per kernel suffices
        previous = c.kernel;
        for (float slider : {-1.0f, 2.0f}) {
            auto p = baseParams();
            c.set(p.get());
            c.outOfRange(p.get(), slider);
            const auto device = runForced(c.kernel, MP_CALCMODE_OPENCL_CPU, src, *p);
            const Diff m = compare(device, modelRun(c, src, *p));
            EXPECT_LE(m.max, 2) << c.kernel << " at " << slider << ": model differs at " << m.at;
            if (!c.sameOutOfRange)
                continue;
            const auto cpu = runForced(c.kernel, MP_CALCMODE_CPU, src, *p);
            const Diff d = compare(device, cpu);
            EXPECT_LE(d.mean, 655.35) << c.kernel << " at " << slider << ", max " << d.max << " at " << d.at
                                      << ": device " << device[d.at] << ", CPU " << cpu[d.at];
        }
    }
}

// The frame at "Rundung" 0 on a 200 x 100 picture: the device paints the same pixels in the frame colour as
// the CPU, and inside keeps the source within a few units (its exponent 0.0001 against the CPU's hard edge).
TEST_F(OpenCLColourEffects, SquareFrameCoversTheSamePixelsAsOnTheCPU) {
    const int w = 200, h = 100;
    std::vector<uint16_t> src(static_cast<size_t>(w) * h * 3);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = static_cast<uint16_t>(1000 + (i * 37) % 30000);
    auto p = baseParams();
    sliders(p.get(), {0.0f, 0.5f});
    colour(p.get(), 2, 1.0f, 1.0f, 1.0f);
    std::vector<uint16_t> cpu(src.size()), device(src.size());
    for (int mode : {MP_CALCMODE_CPU, MP_CALCMODE_OPENCL_CPU}) {
        MP_UI_SetCalcForceMode(mode);
        std::vector<uint16_t> in = src;
        Params copy = *p;
        const RunResult r = run("MP_calcPixelBorder", w, h, in.data(),
                                mode == MP_CALCMODE_CPU ? cpu.data() : device.data(), &copy);
        ASSERT_EQ(r.result, 0);
        EXPECT_NE(timingLine(r.log).find(mode == MP_CALCMODE_CPU ? "/CPU/" : "/OCL_CPU/"), std::string::npos)
            << r.log;
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool frame = y <= 31 || y >= 67 || x <= 31 || x >= 167;
            for (int k = 0; k < 3; ++k) {
                const size_t i = (static_cast<size_t>(y) * w + x) * 3 + k;
                if (frame) {
                    ASSERT_EQ(device[i], 65535) << x << ", " << y;
                } else {
                    ASSERT_EQ(cpu[i], src[i]) << x << ", " << y;
                    ASSERT_LE(std::abs(device[i] - src[i]), 4) << x << ", " << y;
                }
            }
        }
}

// Pop-art samples other rows and the frame depends on the picture's size: on a device whose largest allocation
// is below the picture's two buffers, where the runner cuts other kernels into bands, both still run over the
// whole picture (and the sepia toning beside them is cut into bands).
TEST_F(OpenCLColourEffects, PopartAndBorderRunOverTheWholePicture) {
    const int w = 64, h = 1400;
    std::vector<uint16_t> src(static_cast<size_t>(w) * h * 3);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = static_cast<uint16_t>(2000 + (i * 131) % 40000);
    const double saved = MP_UI_GetMaxMemAllocSize(MP_CALCMODE_OPENCL_CPU);
    MP_UI_SetMaxMemAllocSize(MP_CALCMODE_OPENCL_CPU, 0.5 * static_cast<double>(src.size()) * 4.0);
    MP_UI_SetCalcForceMode(MP_CALCMODE_OPENCL_CPU);
    const struct {
        const char* kernel;
        const char* layout;
        std::function<void(Params*)> set;
    } rows[] = {{"MP_calcPixelPopart", "/OCL_CPU/komplett",
                 [](Params* p) { sliders(p, {0.12f, 0.5f, 0.5f, 0.0f, 1.0f}); }},
                {"MP_calcPixelBorder", "/OCL_CPU/komplett",
                 [](Params* p) {
                     sliders(p, {0.4f, 0.05f});
                     colour(p, 2, 1.0f, 1.0f, 1.0f);
                 }},
                {"MP_calcPixelSepia", "/OCL_CPU/zerlegt", [](Params* p) {
                     curve(p, 0, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f});
                     colour(p, 1, 0.9f, 0.8f, 0.6f);
                 }}};
    for (const auto& row : rows) {
        auto p = baseParams();
        row.set(p.get());
        std::vector<uint16_t> in = src, out(src.size());
        const RunResult r = run(row.kernel, w, h, in.data(), out.data(), p.get());
        EXPECT_EQ(r.result, 0) << row.kernel;
        EXPECT_NE(timingLine(r.log).find(std::string(row.kernel) + row.layout), std::string::npos) << r.log;
    }
    MP_UI_SetMaxMemAllocSize(MP_CALCMODE_OPENCL_CPU, saved);
}

} // namespace
