// The colour kernels: temperature and time of day, the per-pixel operators, the hue operators, the colour-space
// conversion and the fractal with the engine's built-in picture.
#include "test_colour_support.h"

#include "engine/filters/colour/mp_colour_hsv.h"
#include "engine/filters/colour/mp_colour_pixel.h"
#include "engine/filters/colour/mp_colour_space.h"
#include "engine/filters/colour/mp_mandelbrot.h"
#include "engine/mp_kernels.h"
#include "engine/mp_layer.h"
#include "support/engine_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

using namespace colourtest;

// Each test starts with the engine set up for 4 tasks; a test that needs other counts calls
// initEngine again itself.
class ColourKernels : public ::testing::Test {
protected:
    void SetUp() override { initEngine(4); }
};

// Largest difference between two images. The 16-bit values are promoted to int before the
// subtraction, so it cannot wrap. b must hold at least as many values as a.
int maxDiff(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b) {
    int d = 0;
    for (size_t i = 0; i < a.size(); ++i)
        d = std::max(d, std::abs(a[i] - b[i]));
    return d;
}

// --- colour temperature and time of day -------------------------------------------------------------------------

TEST_F(ColourKernels, TemperatureFactorsAcrossTheSlider) {
    struct Case {
        float s0;
        std::array<int, 3> factors;
    };
    // The factors are Q14, so 16384 means 1.0. The first slider value is about 6485 K and nearly
    // neutral; 0 is 1000 K, with red at about 0.36 and blue at 1.36; 1 is 16500 K, where red is
    // raised and blue lowered.
    const Case cases[] = {{0.353851852f, {16361, 16429, 16361}}, {0.0f, {5843, 21081, 22227}}, {1.0f, {20112, 17642, 11397}}};
    for (const Case& c : cases) {
        std::array<int, 3> f{};
        MP_ColourTemperatureFactors(c.s0 * 15500.0f + 1000.0f, f.data());
        EXPECT_EQ(f, c.factors) << c.s0;
    }

    // The time of day yields a power and a temperature, and that temperature goes through the same
    // factor function as the slider above.
    float power = 0.0f, kelvin = 0.0f;
    MP_DaytimeValues(0.0f, &power, &kelvin);
    EXPECT_FLOAT_EQ(power, 3.980025f);
    std::array<int, 3> f{};
    MP_ColourTemperatureFactors(kelvin, f.data());
    EXPECT_EQ(f, (std::array<int, 3>{9080, 17494, 22577}));
    MP_DaytimeValues(0.5f, &power, &kelvin); // noon
    EXPECT_NEAR(power, 1.0f, 1e-4f);
}

TEST_F(ColourKernels, TemperatureMaskCurveMixesInQ15) {
    const int W = 256, H = 256;
    auto src = everyValueImage(W, H);
    std::vector<uint16_t> dst(src.size());

    // Curve 0 everywhere: the source times 32767 >> 15, whatever the temperature.
    auto p = newParams();
    flatCurve(*p, 1, 0.0f);
    setLayer(*p, 2, 0, 100);
    ASSERT_EQ(run("MP_calcPixelColorTemperature", W, H, src.data(), dst.data(), p.get()), 0);
    // 65535 * 32767 / 32768 is just above 65533, so even full white loses two units; 32768 loses
    // one. Pixel 65535 of this image holds the value 65535.
    EXPECT_EQ(dst[3 * 65535], 65533);
    EXPECT_EQ(dst[3 * 32768], 32767);
    // The unsigned constant keeps the product in 32 bits: 65535 * 32767 is about 2.15e9, just
    // above half of the unsigned range.
    for (size_t i = 0; i < dst.size(); ++i)
        ASSERT_EQ(dst[i], (src[i] * 32767u) >> 15) << i;

    // Curve 1 everywhere at 1000 K: the factored channel times 32767 >> 15, exactly, by the fast row task.
    flatCurve(*p, 1, 1.0f);
    ASSERT_EQ(run("MP_calcPixelColorTemperature", W, H, src.data(), dst.data(), p.get()), 0);
    // The factors of slider value 0 from the test above, since slot 0 is still zero.
    const int f[3] = {5843, 21081, 22227};
    for (size_t i = 0; i < dst.size(); ++i) {
        // The clamp has to come before the curve's multiplication. For 65535, red becomes 65535 *
        // 5843 >> 14 = 23371 and ends as 23370, while green exceeds the range, is cut to 65535 and
        // ends as 65533. The largest product, 65535 * 22227, still fits 32 bits.
        const uint32_t c = std::min<uint32_t>((src[i] * static_cast<uint32_t>(f[i % 3])) >> 14, 65535u);
        ASSERT_EQ(dst[i], (c * 32767u) >> 15) << i;
    }

    // The full row task with a mask of weight 1 agrees within one unit.
    std::vector<uint16_t> full(src.size());
    // The mask slot directly follows the layer slot. Setting a mask moves the kernel from the fast
    // row task to the full one, although a weight of 1 asks for the same picture.
    setMask(*p, 3, 0, kUnitMask);
    ASSERT_EQ(run("MP_calcPixelColorTemperature", W, H, src.data(), full.data(), p.get()), 0);
    // Confirms that the run took the mask into account, so the comparison below is between two
    // different paths.
    EXPECT_EQ(p->geometry_needed, 1);
    EXPECT_LE(maxDiff(full, dst), 1);
    EXPECT_NE(full, dst); // the float round trip shows, so the full task did run
}

// --- the other per-pixel operators ------------------------------------------------------------------------------

TEST_F(ColourKernels, GreyscaleAtEvenWeightsIsTheMean) {
    const int W = 120, H = 90;
    const auto src = oktest::patternImage(W, H, 11);
    std::vector<uint16_t> dst(src.size());
    auto p = newParams();
    for (int k = 0; k < 6; ++k)
        p->p[k][0] = 0.5f;
    setLayer(*p, 6, 0, 100);
    ASSERT_EQ(run("MP_calcPixelGreyscale", W, H, const_cast<uint16_t*>(src.data()), dst.data(), p.get()), 0);
    for (size_t i = 0; i < src.size(); i += 3) {
        // The kernel's weights sum to 0.9999, not 1, so white comes out near 65528 instead of
        // 65535; a mean divided by 3 would miss the tolerance at bright pixels.
        const float mean = static_cast<float>(src[i] + src[i + 1] + src[i + 2]) * 0.3333f;
        ASSERT_NEAR(dst[i], mean, 1.0f) << i;
        // The mean may be off by a unit, but the three channels must be identical, or the grey
        // would carry a tint.
        ASSERT_TRUE(dst[i] == dst[i + 1] && dst[i] == dst[i + 2]);
    }

    // A grey pixel keeps its mean, (R + G + B) * 0.3333, under any weights.
    auto grey = uniformImage(W, H, 0, 0, 0);
    // Neighbouring pixels differ by 21, and the cast wraps the ramp at 65536, so it crosses the
    // 16-bit range several times.
    for (size_t i = 0; i < grey.size(); i += 3)
        grey[i] = grey[i + 1] = grey[i + 2] = static_cast<uint16_t>(i * 7);
    // Deliberately uneven, including both ends of the slider: with equal channels the weighting
    // has nothing to shift.
    const float weights[6] = {0.0f, 1.0f, 0.3f, 0.9f, 0.1f, 0.7f};
    for (int k = 0; k < 6; ++k)
        p->p[k][0] = weights[k];
    ASSERT_EQ(run("MP_calcPixelGreyscale", W, H, grey.data(), dst.data(), p.get()), 0);
    for (size_t i = 0; i < grey.size(); ++i)
        ASSERT_NEAR(dst[i], grey[i] * 3 * 0.3333f, 1.0f) << i;
}

TEST_F(ColourKernels, ColorIntensityAtZeroGivesTheGreyMean) {
    const int W = 64, H = 48;
    const auto src = oktest::patternImage(W, H, 4);
    std::vector<uint16_t> dst(src.size());
    auto p = newParams();
    // Slot 0 stays at zero, which is the intensity under test; the curve at 1 applies that
    // intensity at full strength to all tones.
    flatCurve(*p, 1, 1.0f);
    setLayer(*p, 2, 0, 100);
    ASSERT_EQ(run("MP_calcPixelColorIntensity", W, H, const_cast<uint16_t*>(src.data()), dst.data(), p.get()), 0);
    for (size_t i = 0; i < src.size(); i += 3) {
        // This mean divides by 3, unlike the greyscale test's 0.3333.
        const float mean = (src[i] + src[i + 1] + src[i + 2]) / 3.0f;
        for (int c = 0; c < 3; ++c)
            ASSERT_NEAR(dst[i + c], mean, 1.0f) << i;
    }
}

TEST_F(ColourKernels, RedEyesAtZeroChangesOnlyStronglyRedPixels) {
    const int W = 64, H = 64;
    auto src = oktest::patternImage(W, H, 6);
    // Make some pixels red-eyed and some just below the threshold.
    for (size_t i = 0; i < src.size(); i += 3 * 5) {
        // Keeping green and blue below 6000 leaves room for red: at most 11998 * 5 / 2 + 900 =
        // 30895, well inside 16 bits.
        src[i + 1] = static_cast<uint16_t>(src[i + 1] % 6000);
        src[i + 2] = static_cast<uint16_t>(src[i + 2] % 6000);
        // The loop index advances by 15, so i / 15 counts the prepared pixels and the margin
        // alternates between them. With green and blue at 1000, red becomes 5900 or 4100, on
        // either side of the threshold of 5000.
        const int margin = (i / 15) % 2 == 0 ? 900 : -900; // just above or just below the threshold
        src[i] = static_cast<uint16_t>((src[i + 1] + src[i + 2]) * 5 / 2 + margin);
    }
    std::vector<uint16_t> dst(src.size());
    auto p = newParams();
    setLayer(*p, 1, 0, 100);
    // Strength 0 counts as neutral for the runner; the dispatcher is called directly.
    ASSERT_EQ(MP_RunKernelOnCPU("MP_calcPixelRedEyes", W, H, src.data(), dst.data(), 6, 6, p.get(), -1, 0, 1), 0);
    int changed = 0;
    for (size_t i = 0; i < src.size(); i += 3) {
        // The mean of green and blue, with a floor that avoids a division by zero when both are 0.
        // The comparison below treats red above five times this mean as red-eyed.
        const float h = std::max((src[i + 1] + src[i + 2]) * 0.5f, 0.001f);
        const bool red = src[i] / h > 5.0f;
        EXPECT_EQ(dst[i + 1], src[i + 1]);
        EXPECT_EQ(dst[i + 2], src[i + 2]);
        if (red) {
            ++changed;
            EXPECT_LT(dst[i], src[i]) << i;
        } else {
            EXPECT_EQ(dst[i], src[i]) << i;
        }
    }
    // About 820 pixels were prepared and half of them lie above the threshold. Without this check
    // the test could pass on an image that has no red-eyed pixel.
    EXPECT_GT(changed, 100);
}

// --- hue operators ----------------------------------------------------------------------------------------------

TEST_F(ColourKernels, HueOperatorsKeepBlackBlack) {
    const int W = 8, H = 8;
    for (const char* name : {"MP_calcPixelHueShift", "MP_calcPixelHueExpose", "MP_calcPixelColorPalette"}) {
        auto p = newParams();
        // Fills eight slots for all three kernels. The layer slot of the two six-slider kernels
        // lies inside that range, so setLayer has to follow the loop.
        for (int k = 0; k < 8; ++k)
            p->p[k][0] = 0.1f + 0.11f * static_cast<float>(k);
        const int layer = std::string(name) == "MP_calcPixelColorPalette" ? 8 : 6;
        setLayer(*p, layer, 0, 100);
        for (const bool masked : {false, true}) {
            if (masked) {
                setLayer(*p, layer, 0, 60);
                setMask(*p, layer + 1, 0, kCentreMask);
            }
            auto img = uniformImage(W, H, 0, 0, 0);
            // Starts at 99 so that a destination left untouched cannot pass for black.
            std::vector<uint16_t> dst(img.size(), 99);
            ASSERT_EQ(run(name, W, H, img.data(), dst.data(), p.get()), 0);
            EXPECT_EQ(dst, img) << name << " masked " << masked;
        }
    }
}

TEST_F(ColourKernels, NeutralHueExposeAndPaletteChangeAlmostNothing) {
    const int W = 90, H = 70;
    const auto src = oktest::patternImage(W, H, 12);
    std::vector<uint16_t> dst(src.size());
    auto p = newParams();
    for (int k = 0; k < 8; ++k)
        p->p[k][0] = 0.5f;
    setLayer(*p, 6, 0, 100);
    // Neutral parameters would be skipped by the runner; the dispatcher is called directly.
    ASSERT_EQ(MP_RunKernelOnCPU("MP_calcPixelHueExpose", W, H, const_cast<uint16_t*>(src.data()), dst.data(), 6, 6,
                                p.get(), -1, 0, 1),
              0);
    for (size_t i = 0; i < src.size(); i += 3) {
        const float lum = (0.3333f * src[i] + 0.3334f * src[i + 1] + 0.3333f * src[i + 2]) / 65535.0f;
        // Even neutral sliders darken a little, because the kernel divides by the luminance plus
        // 0.001. At luminance 0.5 the gain is 0.998, about 65 units at mid grey; at 0.001 it is
        // only one half. Comparing with the plain source would therefore fail.
        const float gain = lum / (lum + 0.001f);
        for (int c = 0; c < 3; ++c)
            ASSERT_NEAR(dst[i + c], src[i + c] * gain, 1.0f) << i;
    }

    p->p[6][0] = 0.5f; // slot 6 is a palette slider again
    p->p[6][1] = 0.0f;
    setLayer(*p, 8, 0, 100);
    ASSERT_EQ(MP_RunKernelOnCPU("MP_calcPixelColorPalette", W, H, const_cast<uint16_t*>(src.data()), dst.data(), 6,
                                6, p.get(), -1, 0, 1),
              0);
    int compared = 0;
    for (size_t i = 0; i < src.size(); i += 3) {
        const int mx = std::max({src[i], src[i + 1], src[i + 2]});
        const int mn = std::min({src[i], src[i + 1], src[i + 2]});
        // The saturation is (max - min) / max with a floor of 0.001. At the brightest maximum the
        // floor acts up to a difference of about 65, so 80 skips the pixels it could alter.
        if (mx - mn < 80) // the 0.001 floor of the saturation acts here
            continue;
        ++compared;
        for (int c = 0; c < 3; ++c)
            ASSERT_NEAR(dst[i + c], src[i + c], 2) << i;
    }
    // Makes sure that the skip above left out no more than a tenth of the 6300 pixels.
    EXPECT_GT(compared, W * H * 9 / 10);
}

// The palette's red strength is s * 2 - 1 for any finite slider value: the film-type step's shaped values just
// beyond 0..1 act with their own strength (not that of 0 or 1), and a value that is not a number reads as 0.
TEST_F(ColourKernels, PaletteSliderValuesBeyondTheUnitRangeKeepTheirStrength) {
    // Red is the largest channel and green equals blue, so the hue is 0 and the result can be read
    // from a single channel.
    const uint16_t R = 60000, G = 40000;
    // The formula in double: n = (c + 0.001) / |c + 0.001|, w = 1 - |n - ref|_1 * 0.3333, I = strength * w^4;
    // S' = S + sqrt(S) * I within [0.001, 1]; hue 0, so green and blue become V * (1 - S').
    const auto expected = [&](double slider) {
        const double c[3] = {R / 65535.0, G / 65535.0, G / 65535.0};
        double n[3], ref[3] = {1.0, 0.01, 0.01};
        const double ln = std::sqrt(std::pow(c[0] + 0.001, 2) + 2 * std::pow(c[1] + 0.001, 2));
        // The length of the reference colour (1, 0.01, 0.01), whose two small channels each add
        // 0.0001 to the sum of squares.
        const double lr = std::sqrt(1.0 + 2 * 0.0001);
        double d = 0.0;
        for (int k = 0; k < 3; ++k) {
            n[k] = (c[k] + 0.001) / ln;
            d += std::fabs(n[k] - ref[k] / lr);
        }
        // For this colour the distance is about 1.22, which gives a weight near 0.592 and a fourth
        // power near 0.123.
        const double w = 1.0 - d * 0.3333;
        const double I = (slider * 2.0 - 1.0) * w * w * w * w;
        const double S = (c[0] - c[1]) / c[0];
        // The saturation starts at 1/3. Slider 1 raises it to about 0.404, which puts green near
        // 35733; slider 0.5 has strength 0 and leaves green at 40000; slider 0 lowers the
        // saturation to about 0.262 and lifts green to about 44267.
        const double S2 = std::min(std::max(S + std::sqrt(S) * I, 0.001), 1.0);
        return c[0] * (1.0 - S2) * 65535.0;
    };
    const auto runPalette = [&](float slider) {
        auto p = newParams();
        // A slider at 0.5 has strength 0, so the other colours contribute nothing and slot 0 alone
        // shapes the result.
        for (int k = 0; k < 8; ++k)
            p->p[k][0] = 0.5f;
        p->p[0][0] = slider;
        setLayer(*p, 8, 0, 100);
        auto img = uniformImage(4, 3, R, G, G);
        std::vector<uint16_t> dst(img.size(), 0);
        EXPECT_EQ(MP_RunKernelOnCPU("MP_calcPixelColorPalette", 4, 3, img.data(), dst.data(), 6, 6, p.get(), -1, 0, 1),
                  0);
        // A change of saturation keeps the largest channel, so red must come back exactly; green
        // and blue have to stay equal for the hue to remain 0.
        EXPECT_EQ(dst[0], R);
        EXPECT_EQ(dst[1], dst[2]);
        return static_cast<int>(dst[1]);
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The first column goes to the kernel and the second to the formula. They differ for the three
    // non-finite inputs, which must act like slider 0, that is with strength -1 and not as
    // neutral.
    const struct {
        float slider;
        double formula; // the slider value the formula is evaluated with
    } cases[] = {{1.0946f, 1.0946}, {1.0f, 1.0}, {0.75f, 0.75}, {-0.0946f, -0.0946}, {0.0f, 0.0},
                 {nan, 0.0},        {inf, 0.0},  {-inf, 0.0}};
    for (const auto& c : cases)
        EXPECT_NEAR(runPalette(c.slider), expected(c.formula), 1.5) << c.slider;
    // The shaped value acts visibly stronger than the end of the slider.
    EXPECT_LT(runPalette(1.0946f), runPalette(1.0f) - 200);
}

// Every full row task writes the 16-bit source unchanged where the mask weight is 0, for every value.
TEST_F(ColourKernels, ZeroMaskWeightKeepsTheSourceBytes) {
    struct Member {
        const char* name;
        int layer;
    };
    // The layer slot is also the number of sliders to fill, and the mask goes into the slot after
    // it.
    const Member members[] = {
        {"MP_calcPixelHueShift", 6},       {"MP_calcPixelHueExpose", 6},   {"MP_calcPixelHSL", 4},
        {"MP_calcPixelColorPalette", 8},   {"MP_calcPixelColorTemperature", 2}, {"MP_calcPixelDaytime", 2},
        {"MP_calcPixelGreyscale", 6},      {"MP_calcPixelUnderWater", 1},  {"MP_calcPixelColorSolarize", 1},
        {"MP_calcPixelColorIntensity", 2}, {"MP_calcPixelColorMix", 2},    {"MP_calcPixelColorTint", 2},
        {"MP_calcPixelRedEyes", 1},        {"MP_calcPixelMandelbrot", 5},
    };
    const int W = 256, H = 256;
    // 256 x 256 pixels give room for all 65536 values, so a conversion to float and back that
    // loses a unit at any of them shows up.
    const auto src = everyValueImage(W, H);
    for (const Member& m : members) {
        auto p = newParams();
        for (int k = 0; k < m.layer; ++k)
            fillSlot(*p, k, 0.3f);
        // Overrides the 0.3 from the loop. Slot 0 sets the fractal's iteration count, and a small
        // value keeps that run short.
        p->p[0][0] = 0.01f;
        // At full opacity the effect would be plainly visible, so an unchanged picture can come
        // only from the mask weight.
        setLayer(*p, m.layer, 0, 100);
        setMask(*p, m.layer + 1, 0, kZeroMask);
        std::vector<uint16_t> dst(src.size());
        ASSERT_EQ(run(m.name, W, H, const_cast<uint16_t*>(src.data()), dst.data(), p.get()), 0) << m.name;
        EXPECT_TRUE(dst == src) << m.name;
    }
}

TEST_F(ColourKernels, MaskBuffersThatCannotBeHadLeaveTheDestination) {
    const int W = 40, H = 30;
    const auto src = oktest::patternImage(W, H, 2);
    std::vector<uint16_t> dst(src.size(), 5);
    auto p = newParams();
    p->p[0][0] = 0.7f;
    setLayer(*p, 2, 0, 100);
    setMask(*p, 3, 0, kCentreMask);
    // Buffers kept from an earlier run could satisfy this one without an allocation, and the
    // forced failure would never be reached.
    MP_FreeGeometryBuffers();
    MP_TestFailGeometryAllocation(true);
    // EXPECT rather than ASSERT, so that a mismatch still reaches the next line, which turns the
    // forced failure off again for the tests that follow.
    EXPECT_EQ(run("MP_calcPixelColorTemperature", W, H, const_cast<uint16_t*>(src.data()), dst.data(), p.get()), -1);
    MP_TestFailGeometryAllocation(false);
    // A failed run has to leave the destination as it was, with no partly written rows.
    EXPECT_EQ(dst, std::vector<uint16_t>(src.size(), 5));
}

// --- colour-space conversion ------------------------------------------------------------------------------------

TEST_F(ColourKernels, ColorSpaceConversionInFixedPoint) {
    const int W = 256, H = 256;
    const auto src = everyValueImage(W, H);
    std::vector<uint16_t> dst(src.size());
    auto p = newParams();
    // Exact in fixed point: 1.0 is 1024 in Q10, the first stage gives v * 1024 >> 8 = 4v and the
    // second 4v * 1024 >> 12 = v, so each value must come back unchanged.
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::memcpy(p->p[3], identity, sizeof identity);
    std::memcpy(p->p[4], identity, sizeof identity);
    ASSERT_EQ(run("MP_calcPixelColorSpaceConversion", W, H, const_cast<uint16_t*>(src.data()), dst.data(), p.get()), 0);
    EXPECT_TRUE(dst == src);

    // Coefficients below 1/1024 in magnitude truncate to 0.
    EXPECT_EQ(MP_ColourSpaceQ10(0.0009f), 0);
    // Truncation goes towards zero: -0.0009 * 1024 is about -0.92 and becomes 0, where rounding
    // down would give -1.
    EXPECT_EQ(MP_ColourSpaceQ10(-0.0009f), 0);
    EXPECT_EQ(MP_ColourSpaceQ10(-1.5f), -1536);
    // Off-diagonal entries in both matrices; since they become 0, the conversion must still be the
    // identity.
    p->p[3][1] = 0.0009f;
    p->p[4][5] = -0.0009f;
    ASSERT_EQ(run("MP_calcPixelColorSpaceConversion", W, H, const_cast<uint16_t*>(src.data()), dst.data(), p.get()), 0);
    EXPECT_TRUE(dst == src);

    // A channel driven below 0 gives 0, one driven above 65535 gives 65535.
    const float drive[9] = {2, 0, 0, -1, 0, 0, 0, 0, 1};
    std::memcpy(p->p[4], drive, sizeof drive);
    ASSERT_EQ(run("MP_calcPixelColorSpaceConversion", W, H, const_cast<uint16_t*>(src.data()), dst.data(), p.get()), 0);
    for (size_t i = 0; i < src.size(); i += 3) {
        ASSERT_EQ(dst[i], std::min(65535, 2 * src[i])) << i;
        ASSERT_EQ(dst[i + 1], 0);
        ASSERT_EQ(dst[i + 2], src[i + 2]);
    }

    // Zero slots give black.
    auto zero = newParams();
    ASSERT_EQ(MP_RunKernelOnCPU("MP_calcPixelColorSpaceConversion", W, H, const_cast<uint16_t*>(src.data()),
                                dst.data(), 6, 6, zero.get(), -1, 0, 1),
              0);
    EXPECT_TRUE(std::all_of(dst.begin(), dst.end(), [](uint16_t v) { return v == 0; }));
}

// Matrices from the usual ones to the edges of the narrow arithmetic (a first coefficient of -32768 and of
// 32767 in Q10, and 32768, which no longer fits 16 bits), over values that cross the top bit, on a width of
// two 16-pixel steps and a rest, in place and into a second buffer: every channel equals the 64-bit formula.
TEST_F(ColourKernels, ColorSpaceConversionEqualsTheFormula) {
    const int W = 37, H = 29;
    std::vector<uint16_t> src(static_cast<size_t>(W) * H * 3);
    // A fixed seed gives the same picture in each run. The upper 16 bits are used because the low
    // bits of such a generator repeat after short periods.
    uint32_t seed = 5;
    for (auto& v : src) {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<uint16_t>(seed >> 16);
    }
    const uint16_t edges[] = {0, 1, 32767, 32768, 32769, 65534, 65535};
    // Puts all 343 combinations of the seven edge values into the first pixels, reading i as a
    // three-digit number in base 7: i = 100 gives 32767, 0, 32767. The other 730 of the 1073
    // pixels stay pseudo-random.
    for (size_t i = 0; i < 7 * 7 * 7; ++i) {
        src[3 * i] = edges[i % 7];
        src[3 * i + 1] = edges[i / 7 % 7];
        src[3 * i + 2] = edges[i / 49];
    }
    struct Case {
        const char* what;
        // Both are stored row by row; m1 goes to slot 3 and is applied first, m2 goes to slot 4.
        float m1[9], m2[9];
    };
    const Case cases[] = {
        {"to XYZ and a wide gamut",
         {0.4124f, 0.3576f, 0.1805f, 0.2126f, 0.7152f, 0.0722f, 0.0193f, 0.1192f, 0.9505f},
         {2.0414f, -0.5649f, -0.3447f, -0.9693f, 1.8760f, 0.0416f, 0.0134f, -0.1184f, 1.0154f}},
        {"-32768 and 32767 in the first matrix",
         {-32.0f, 0, 0, 0, 31.999f, 0, 0, 0, -32.0f},
         {-0.03f, 0.02f, 0.01f, 0.01f, 0.03f, -0.02f, -0.02f, 0.01f, -0.03f}},
        {"32768 in the first matrix", {32.0f, 0, 0, 0, 0, 32.0f, 0, 1.0f, 0}, {0.02f, 0, 0, 0, 0, 0.02f, 0, 0.02f, 0}},
        {"mixed signs at the 32-bit edge",
         {15.9f, -10.0f, 6.0f, -8.0f, 15.9f, 8.0f, 3.0f, 6.0f, -22.9f},
         {0.125f, 0.0625f, -0.025f, -0.05f, 0.175f, 0.025f, 0.075f, -0.075f, 0.1f}},
        {"past the 32-bit edge", {15.9f, -10.0f, 6.0f, -8.0f, 15.9f, 8.0f, 3.0f, 6.0f, -22.9f},
         {0.5f, 0.25f, -0.1f, -0.2f, 0.7f, 0.1f, 0.3f, -0.3f, 0.4f}},
    };
    for (const Case& c : cases) {
        auto p = newParams();
        std::memcpy(p->p[3], c.m1, sizeof c.m1);
        std::memcpy(p->p[4], c.m2, sizeof c.m2);
        std::vector<uint16_t> want(src.size());
        for (size_t i = 0; i < src.size(); i += 3) {
            int64_t t[3];
            for (int r = 0; r < 3; ++r) {
                // 64 bits are needed for the reference: a coefficient of -32768 times 65535 nearly
                // fills a signed 32-bit value on its own, before the other two products are added.
                int64_t sum = 0;
                for (int k = 0; k < 3; ++k)
                    sum += int64_t(MP_ColourSpaceQ10(c.m1[3 * r + k])) * src[i + k];
                // Dropping 8 of the 10 fraction bits here keeps two for the second stage. Negative
                // sums stay negative, because clamping to the 16-bit range is left to the end.
                t[r] = std::clamp<int64_t>(sum >> 8, -(int64_t(1) << 30), int64_t(1) << 30);
            }
            for (int r = 0; r < 3; ++r) {
                int64_t sum = 0;
                for (int k = 0; k < 3; ++k)
                    sum += int64_t(MP_ColourSpaceQ10(c.m2[3 * r + k])) * t[k];
                // The remaining shift of 12 completes the 20 fraction bits of the two Q10 factors
                // (8 + 12). Clamping comes after the shift and before the cast, which would
                // otherwise wrap.
                want[i + r] = static_cast<uint16_t>(std::clamp<int64_t>(sum >> 12, 0, 65535));
            }
        }
        std::vector<uint16_t> dst(src.size());
        ASSERT_EQ(run("MP_calcPixelColorSpaceConversion", W, H, const_cast<uint16_t*>(src.data()), dst.data(), p.get()), 0);
        // A second copy of the source serves as both input and output, so a step that reads pixels
        // it has already overwritten differs from the reference.
        auto image = src;
        ASSERT_EQ(run("MP_calcPixelColorSpaceConversion", W, H, image.data(), image.data(), p.get()), 0);
        // Counts all mismatches but prints just the first five per case, so a broken matrix does
        // not flood the log; the total is checked after the loop.
        size_t bad = 0;
        for (size_t i = 0; i < src.size(); ++i)
            if ((dst[i] != want[i] || image[i] != want[i]) && ++bad <= 5)
                ADD_FAILURE() << c.what << ": value " << i << " is " << dst[i] << " (in place " << image[i]
                              << ") instead of " << want[i];
        EXPECT_EQ(bad, 0u) << c.what;
    }
}

// --- fractal ----------------------------------------------------------------------------------------------------

TEST_F(ColourKernels, FractalIterationsAndTheBuiltInPicture) {
    EXPECT_EQ(MP_MandelbrotIterations(0.0f), 16);
    EXPECT_EQ(MP_MandelbrotIterations(1.0f), 10000);
    EXPECT_EQ(MP_MandelbrotIterations(0.0241f), 256);

    std::vector<uint16_t> first;
    // The second run with 2 tasks follows one with 16, so going back to a smaller count is covered
    // as well.
    for (const int tasks : {1, 2, 16, 2}) {
        // Destroys the picture of the previous start, so initEngine has to draw it again. If it
        // did not, the first value would read 0x5A5A = 23130 and miss the expected 23235.
        std::memset(MP_Tables.warmup, 0x5A, sizeof MP_Tables.warmup);
        ASSERT_EQ(initEngine(tasks), 0);
        const uint16_t* w = MP_Tables.warmup;
        EXPECT_EQ(w[0], 23235);
        EXPECT_EQ(w[1], 32511);
        EXPECT_EQ(w[2], 32511);
        // Row 125, column 174, three values per pixel. The channels are unsigned, so a sum of 0
        // below means that all three are black.
        const size_t centre = (static_cast<size_t>(125) * MP_WARMUP_SIZE + 174) * 3;
        EXPECT_EQ(w[centre] + w[centre + 1] + w[centre + 2], 0);
        // The size is taken from the table's array and not from w, because sizeof a pointer would
        // give the size of the pointer.
        std::vector<uint16_t> now(w, w + sizeof MP_Tables.warmup / sizeof(uint16_t));
        // The first round stores the reference and is compared with itself; the later rounds are
        // held against it.
        if (first.empty())
            first = now;
        EXPECT_TRUE(now == first) << "T " << tasks;
    }
}

} // namespace
