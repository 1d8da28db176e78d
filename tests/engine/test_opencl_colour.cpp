// The device twins of the per-pixel colour operators, the hue and saturation operators, the colour-space
// conversion and the Mandelbrot set, against their CPU kernels. The CPU kernels read tables (Q14 channel
// factors, Q15 mask tables, power and spline tables at quantised indexes) where the device computes per pixel
// in floats; each row names that difference and holds the bound measured on the gradient-plus-noise image.
//
// The Mandelbrot set is compared by the share of differing pixels: "-cl-mad-enable" fuses the iteration's
// products and sums, which moves single escape counts, and one count more moves a pixel by 1/256 of its
// colour; its own test holds at most 1 % of the values more than 2 units apart.
#include "test_opencl_tone_support.h"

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
         // Camera photographs are brighter than the fixture, so the last-bit differences of the per-pixel
         // powers reach more values: measured 5 max / 1.7 mean at the control ends.
         // On whole 640 x 400 views of six photographs (each whole and its middle; the defaults and every
         // control at 0 and at 1): measured 5 max with every control at 1, 2.9 mean with every control at 1;
         // bounds with a quarter to spare.
         7,
         3.7},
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
         // Measured on camera photographs: 9 max / 1.6 mean at the control ends, 5 / 2.8 at the defaults (the
         // same rounding, on brighter pixels).
         // On whole 640 x 400 views of six photographs (each whole and its middle; the defaults and every
         // control at 0 and at 1): measured 9 max with every control at 1, 3.7 mean at the defaults; bounds
         // with a quarter to spare.
         12,
         4.7},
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
         // On whole 640 x 400 views of six photographs (each whole and its middle; the defaults and every
         // control at 0 and at 1): measured 1 max at the defaults, 0.001 mean at the defaults; bounds with a
         // quarter to spare.
         2,
         0.05},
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
         // On whole 640 x 400 views of six photographs (each whole and its middle; the defaults and every
         // control at 0 and at 1): measured 4 max at the defaults, 1.7 mean at the defaults; bounds with a
         // quarter to spare.
         5,
         2.2},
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
         // On whole 640 x 400 views of six photographs (each whole and its middle; the defaults and every
         // control at 0 and at 1): measured 1 max at the defaults, 0 mean at the defaults; bounds with a
         // quarter to spare.
         2,
         0.05},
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
         // On whole 640 x 400 views of six photographs (each whole and its middle; the defaults and every
         // control at 0 and at 1): measured 5 max with every control at 1, 0.142 mean with every control at
         // 0; bounds with a quarter to spare.
         7,
         0.18},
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
         // On whole 640 x 400 views of six photographs (each whole and its middle; the defaults and every
         // control at 0 and at 1): measured 175 max with every control at 1, 77.3 mean with every control at
         // 1; bounds with a quarter to spare.
         219,
         97.0},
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
         // On whole 640 x 400 views of six photographs (each whole and its middle; the defaults and every
         // control at 0 and at 1): measured 1 max at the defaults, 0.189 mean with every control at 1; bounds
         // with a quarter to spare.
         2,
         0.24},
        {"MP_calcPixelRedEyes",
         1,
         2,
         {{"defaults", [](Params* p) { sliders(p, {0.5f}); }}, {"strong", [](Params* p) { sliders(p, {0.95f}); }}},
         2,
         0.6,
         "float rounding (the CPU's fast task works on the 16-bit values)",
         [](Params* p, float v) {
             sliders(p, {v});
             layered(p, 1); // a correction below 0 alone is neutral
         },
         {},
         // On whole 640 x 400 views of six photographs (each whole and its middle; the defaults and every
         // control at 0 and at 1): measured 150 max at the defaults, 0.004 mean with every control at 0;
         // bounds with a quarter to spare. The CPU's fast task floors the mean of green and blue at 0.001 of
         // a 16-bit step, the device at 0.001 of full scale: a faint red with no green or blue (red below
         // 0.25 % at the defaults) is corrected to black on the CPU alone.
         188,
         0.05},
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
         "spline table at the truncated luminance against the curve per pixel",
         [](Params* p, float v) {
             sliders(p, {v, v, v});
             flatCurve(p, 3, v);
         },
         {},
         // On whole 640 x 400 views of six photographs (each whole and its middle; the defaults and every
         // control at 0 and at 1): measured 1 max at the defaults, 0.142 mean with every control at 0; bounds
         // with a quarter to spare.
         2,
         0.18},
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
         // On whole 640 x 400 views of six photographs (each whole and its middle; the defaults and every
         // control at 0 and at 1): measured 2 max with every control at 1, 0.001 mean at the defaults; bounds
         // with a quarter to spare.
         3,
         0.05},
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
         // On whole 640 x 400 views of six photographs (each whole and its middle; the defaults and every
         // control at 0 and at 1): measured 202 max at the defaults, 76.7 mean at the defaults; bounds with a
         // quarter to spare.
         253,
         96.0},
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
