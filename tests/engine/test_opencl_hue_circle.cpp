// Hues turned onto the full circle, through every kernel that turns colours with the shared HSV conversion,
// on the CPU road and the device road (mode 2). Each pixel of a case's table has a turned hue of 359.99997
// on the CPU (a hair below 360, whose sextant H times the float nearest 1/60 rounds to 6), or is a neighbour
// of one. Such a hue is hue 0: the pixel comes out as it does with the hue control a hair either side, where
// the turned hue lies clearly on one side of the circle's seam, and both roads agree on it.
#include "test_opencl_tone_support.h"

#include <array>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace oktest::ocl;
using namespace oktest::ocl::tone;

namespace {

class OpenCLHueCircle : public OpenCLTest {};

using EdgeRgb = std::array<int, 3>;

struct EdgeCase {
    const char* kernel;
    const char* what;
    std::function<void(Params*)> set;
    int hueSlot;                 // the slider that turns the hue; -1: the kernel keeps the hue
    std::vector<EdgeRgb> pixels;     // 16-bit values
    int roadsApart;              // how far the roads may lie apart at these pixels, for the reason given
    const char* reason;
};

EdgeRgb eightBit(int r, int g, int b) { return {r * 257, g * 257, b * 257}; }

void flatMask(Params* p, int slot) { curve(p, slot, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}); }

const std::vector<EdgeCase>& edgeCases() {
    static const std::vector<EdgeCase> cases = {
        {"MP_calcPixelPsycho", "defaults: hue 210 at luminance 2/3 turned by 150",
         [](Params* p) {
             sliders(p, {0.5f, 0.5f, 0.25f});
             flatMask(p, 3);
         },
         0,
         {eightBit(128, 170, 212), eightBit(86, 170, 254), eightBit(20, 114, 102), eightBit(127, 170, 212),
          eightBit(129, 170, 212), eightBit(128, 171, 212)},
         2,
         "float rounding of the luminance and the turned hue (the flat mask curve is 1 on both roads)"},
        {"MP_calcPixelHSL", "turned by 90",
         [](Params* p) {
             sliders(p, {0.75f, 0.5f, 0.5f});
             flatMask(p, 3);
         },
         0,
         {eightBit(8, 7, 9), eightBit(16, 14, 18), eightBit(32, 27, 37), eightBit(32, 28, 36), eightBit(33, 27, 37)},
         2,
         "float rounding of the turned hue (the flat mask curve is 1 on both roads)"},
        {"MP_calcPixelHSL", "turned by 144, less saturated, darker",
         [](Params* p) {
             sliders(p, {0.9f, 0.4f, 0.45f});
             flatMask(p, 3);
         },
         0,
         {eightBit(118, 122, 128), eightBit(123, 129, 138), eightBit(59, 61, 64), eightBit(118, 122, 129)},
         2,
         "float rounding of the turned hue (the flat mask curve is 1 on both roads)"},
        {"MP_calcPixelPopart", "one tile (turned by -144), finest posterizing",
         [](Params* p) { sliders(p, {0.0f, 0.5f, 0.5f, 0.5f, 1.0f}); },
         1,
         {eightBit(112, 152, 128), eightBit(118, 143, 128), eightBit(122, 137, 128), eightBit(123, 133, 127),
          eightBit(113, 152, 128)},
         // The CPU scales the colour by its posterize table, lum1 / lum x 0.99 + 0.005, the device by
         // lum1 / lum (its documented difference): |0.005 - 0.01 x lum1 / lum| <= 0.005 of full scale, with
         // the luminances here well inside one posterize step of 0.005 on both roads.
         330,
         "posterize table x 0.99 + 0.005 against lum1 / lum"},
        {"MP_calcPixelHueShift", "violet turned by 72",
         [](Params* p) { sliders(p, {0.7f, 0.7f, 0.7f, 0.7f, 0.7f, 0.7f}); },
         5,
         {eightBit(119, 7, 133), eightBit(120, 48, 132), eightBit(122, 76, 131), eightBit(205, 179, 211), eightBit(121, 48, 132)},
         // The CPU takes the turned squared channels back to linear through the square-root table at the
         // truncated index, the device with sqrt: one index step at the smallest channel here, (7 / 255)^2,
         // moves its square root by 1 / (2 x 0.0275 x 65535) of full scale, 18 units, times the weight (< 1).
         20,
         "square-root table at the truncated index against sqrt"},
        {"MP_calcPixelColorPalette", "reds paler: hues nearest 360 from both sides",
         [](Params* p) { sliders(p, {0.1f, 0.1f, 0.5f, 0.5f, 0.5f, 0.5f, 0.1f, 0.1f}); },
         -1,
         {{65535, 0, 1}, {65535, 1, 0}, {65535, 30000, 30001}, {65535, 30001, 30000}, {40000, 20000, 20001}},
         // The closeness w = 1 - d / 3 against 1 - d x 0.3333 differs by at most 2 x 0.0000333 (d <= 2); the
         // four strengths of -0.8 with exponents 4, 12, 12 and 12 move I by at most 0.8 x 40 times that,
         // 0.0021, and the saturation by sqrt(S) x that: 140 units of a channel at V = 1, plus rounding.
         142,
         "distance sum divided by 3 against times 0.3333"},
    };
    return cases;
}

// The case's pixels as a picture of one column per pixel and three equal rows.
std::vector<uint16_t> columnPicture(const std::vector<EdgeRgb>& pixels, int rows) {
    std::vector<uint16_t> img;
    for (int y = 0; y < rows; ++y)
        for (const EdgeRgb& c : pixels)
            for (int k = 0; k < 3; ++k)
                img.push_back(static_cast<uint16_t>(c[k]));
    return img;
}

int edgeGap(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b, size_t i) {
    return std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i]));
}

TEST_F(OpenCLHueCircle, AHueTurnedOntoTheFullCircleIsHueZeroOnBothRoads) {
    constexpr int kRows = 3;
    // The hue control a hair either side moves the turned hue by 0.00036 degrees, clear of the seam: the
    // colour moves by less than a unit, its truncated values by at most 2 (one on each side of a unit).
    constexpr float kNudge = 1e-6f;
    constexpr int kContinuity = 2;
    for (const EdgeCase& c : edgeCases()) {
        const int w = static_cast<int>(c.pixels.size());
        const auto src = columnPicture(c.pixels, kRows);
        auto p = baseParams();
        c.set(p.get());
        std::vector<uint16_t> out[2];
        const int modes[2] = {MP_CALCMODE_CPU, MP_CALCMODE_OPENCL_CPU};
        for (int road = 0; road < 2; ++road) {
            const std::string what = std::string(c.kernel) + " / " + c.what + (road ? " / device" : " / CPU");
            out[road] = runImage(c.kernel, modes[road], w, kRows, src, *p);
            if (c.hueSlot >= 0) {
                for (const float nudge : {-kNudge, kNudge}) {
                    Params q = *p;
                    q.p[c.hueSlot][0] += nudge;
                    const auto near = runImage(c.kernel, modes[road], w, kRows, src, q);
                    for (int x = 0; x < w; ++x) {
                        size_t at = static_cast<size_t>(x) * 3;
                        for (int y = 0; y < kRows; ++y)
                            for (int k = 0; k < 3; ++k) {
                                const size_t i = (static_cast<size_t>(y) * w + x) * 3 + k;
                                if (edgeGap(out[road], near, i) > edgeGap(out[road], near, at))
                                    at = i;
                            }
                        EXPECT_LE(edgeGap(out[road], near, at), kContinuity)
                            << what << ", pixel " << x << " channel " << at % 3 << ": " << out[road][at]
                            << ", with the hue nudged by " << nudge << ": " << near[at] << ", source " << src[at];
                    }
                }
            } else {
                // The hue kept and the saturation lowered, as everywhere else: red stays the strongest channel
                // and the other two rise towards it.
                for (int x = 0; x < w; ++x) {
                    const uint16_t* o = &out[road][static_cast<size_t>(x) * 3];
                    const EdgeRgb& s = c.pixels[x];
                    EXPECT_TRUE(o[0] >= o[1] && o[0] >= o[2]) << what << ", pixel " << x;
                    for (int k = 1; k < 3; ++k) {
                        EXPECT_GT(o[k], s[k] + 500) << what << ", pixel " << x << " channel " << k;
                    }
                }
            }
        }
        int worst = 0;
        size_t at = 0;
        for (size_t i = 0; i < src.size(); ++i)
            if (edgeGap(out[0], out[1], i) > worst) {
                worst = edgeGap(out[0], out[1], i);
                at = i;
            }
        EXPECT_LE(worst, c.roadsApart) << c.kernel << " / " << c.what << " (" << c.reason << "): pixel "
                                       << at / 3 % w << " channel " << at % 3 << ", CPU " << out[0][at]
                                       << ", device " << out[1][at];
    }
}

} // namespace
