#include "engine/image/mp_statistics.h"
#include "engine/mp_settings.h"
#include "support/engine_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Image = std::vector<uint16_t>;


class Statistics : public testing::Test {
protected:
    void SetUp() override { oktest::initEngine(4); }
    void TearDown() override {
        MP_UI_SetPreviewScale(1.0f);
        MP_UI_SetPlayback(0);
    }
};

// --- means and extremes --------------------------------------------------------------------------------------

TEST_F(Statistics, WhiteImageWithDefaultWeights) {
    for (int size : {3, 16}) {
        const Image white = oktest::uniformImage(size, size, 65535, 65535, 65535);
        // 8-bit weights 85 + 85 + 85 = 255 of 256; a 3 x 3 image has no whole 4 x 4 block and divides by its
        // one sample instead of by 0.
        EXPECT_NEAR(MP_UI_GetAverageLuminance(size, size, white.data()), 0.9961f, 0.0001f) << size;
        EXPECT_FLOAT_EQ(MP_GetAverageLuminanceF(size, size, white.data()), 1.0f) << size;
        float lo = 0, hi = 0;
        MP_GetMinMaxLuminance(size, size, white.data(), &lo, &hi);
        EXPECT_NEAR(lo, 0.99988f, 0.00001f); // 14-bit weights 5460 + 5462 + 5460 = 16382
        EXPECT_NEAR(hi, 0.99988f, 0.00001f);
    }
}

// Rows wider than 131,072 bright pixels: the quick mean and the grey world sum them in 64 bits.
// With weights whose 8-bit forms add up to 256 (64 + 128 + 64), white reads 65535 / 65536.
TEST_F(Statistics, WidePicturesSumTheirRowsIn64Bits) {
    const int width = 140000;
    const Image white = oktest::uniformImage(width, 2, 65535, 65535, 65535);
    float wr, wg, wb;
    MP_UI_GetLuminanceWeights(&wr, &wg, &wb);
    MP_UI_SetLuminanceWeights(0.25f, 0.5f, 0.25f);
    EXPECT_NEAR(MP_UI_GetAverageLuminance(width, 2, white.data()), 1.0f, 1e-3f);
    MP_UI_SetLuminanceWeights(wr, wg, wb);
    // With the default weights it reads as a narrow white picture does.
    const Image narrow = oktest::uniformImage(1000, 2, 65535, 65535, 65535);
    EXPECT_NEAR(MP_UI_GetAverageLuminance(width, 2, white.data()),
                MP_UI_GetAverageLuminance(1000, 2, narrow.data()), 1e-4f);
    float r, g, b;
    MP_GetAverageRGB(width, 2, white.data(), &r, &g, &b);
    EXPECT_NEAR(r, 1.0f, 1e-3f);
    EXPECT_NEAR(g, 1.0f, 1e-3f);
    EXPECT_NEAR(b, 1.0f, 1e-3f);
}

TEST_F(Statistics, MeansOfAMixedImage) {
    // Left half black, right half grey 32768 on 16 x 8: half the samples of either mean are grey.
    Image img = oktest::uniformImage(16, 8, 0, 0, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 8; x < 16; ++x)
            for (int c = 0; c < 3; ++c)
                img[3 * (y * 16 + x) + c] = 32768;
    EXPECT_NEAR(MP_GetAverageLuminanceF(16, 8, img.data()), 0.25f, 0.0001f);
    EXPECT_NEAR(MP_UI_GetAverageLuminance(16, 8, img.data()), 32640.0f / 65536.0f / 2.0f, 0.0001f);
    // Partial 4 x 4 blocks still add their samples while the divisor counts whole blocks: 10 x 10 has 9
    // samples and 4 blocks, so it reads high.
    const Image grey = oktest::uniformImage(10, 10, 8192, 8192, 8192);
    EXPECT_NEAR(MP_UI_GetAverageLuminance(10, 10, grey.data()), 9 * 8160.0f / 65536.0f / 4.0f, 0.0001f);
    EXPECT_EQ(MP_UI_GetAverageLuminance(5, 5, nullptr), 0.0f);
    EXPECT_EQ(MP_GetAverageLuminanceF(5, 5, nullptr), 0.0f);
}

TEST_F(Statistics, ExtremesWithAndWithoutClipping) {
    Image img = oktest::uniformImage(3, 1, 0, 0, 0);
    for (int c = 0; c < 3; ++c) {
        img[3 + c] = 32768;
        img[6 + c] = 65535;
    }
    float lo = -1, hi = -1;
    MP_GetMinMaxLuminance(3, 1, img.data(), &lo, &hi);
    EXPECT_EQ(lo, 0.0f);
    EXPECT_NEAR(hi, 0.99988f, 0.00001f);
    // Clip 0.1: 0 and 65535 are excluded, the middle grey is both extremes.
    MP_GetMinMaxLuminanceClip(0.1f, 3, 1, img.data(), &lo, &hi);
    EXPECT_NEAR(lo, 32768.0f * 16382 / 1073725440.0f, 1e-6f);
    EXPECT_FLOAT_EQ(lo, hi);
    // Only 0 and 65535: every pixel excluded (for the minimum as well as the maximum), the start values remain.
    const Image two = {0, 0, 0, 65535, 65535, 65535};
    MP_GetMinMaxLuminanceClip(0.1f, 2, 1, two.data(), &lo, &hi);
    EXPECT_NEAR(lo, 2.0f, 0.0001f);
    EXPECT_EQ(hi, 0.0f);
    MP_GetMinMaxLuminance(2, 1, nullptr, &lo, &hi);
    EXPECT_NEAR(lo, 2.0f, 0.0001f);
    EXPECT_EQ(hi, 0.0f);
    MP_GetMinMaxLuminance(2, 1, two.data(), nullptr, nullptr);
    // Fractions outside 0..1 select nothing or everything instead of overflowing.
    MP_GetMinMaxLuminanceClip(-1.0f, 3, 1, img.data(), &lo, &hi);
    EXPECT_EQ(lo, 0.0f);
    MP_GetMinMaxLuminanceClip(2.0f, 3, 1, img.data(), &lo, &hi);
    EXPECT_EQ(hi, 0.0f);
}

// --- border colour -------------------------------------------------------------------------------------------

// A 32-bit image (bytes blue, green, red, alpha) whose red byte is 200 on one full row and 0 elsewhere.
std::vector<uint8_t> rowImage(int width, int height, int row) {
    std::vector<uint8_t> img(static_cast<size_t>(width) * height * 4, 0);
    for (int x = 0; x < width; ++x)
        img[4 * (static_cast<size_t>(row) * width + x) + 2] = 200;
    return img;
}

TEST_F(Statistics, BorderBandsAreAFiftiethCappedAtTen) {
    struct Case {
        int width, height, row;
        uint8_t red;
    };
    // 100 x 100: bands of 4, 400 samples. Row 3 lies in the top band (25 samples): 5000 / 400 = 12. Row 4
    // is only sampled by the side bands at rows 0, 4, 8 ... (8 samples): 1600 / 400 = 4.
    // 2000 x 300: bands of 10 (not 80 and 12): 10000 + 1500 samples; row 9 (and 290 in the bottom band)
    // gives 500 samples of 200: 8; row 10 is outside the top band and not sampled by the side bands: 0.
    const Case cases[] = {
        {100, 100, 3, 12}, {100, 100, 4, 4}, {2000, 300, 9, 8}, {2000, 300, 10, 0}, {2000, 300, 290, 8},
    };
    for (const Case& c : cases) {
        const auto img = rowImage(c.width, c.height, c.row);
        uint8_t r = 99, g = 99, b = 99;
        MP_GetBorderColor(c.width, c.height, img.data(), &r, &g, &b);
        EXPECT_EQ(r, c.red) << c.width << "x" << c.height << " row " << c.row;
        EXPECT_EQ(g, 0);
        EXPECT_EQ(b, 0);
    }
}

TEST_F(Statistics, BorderColourWithoutSamplesIsBlack) {
    const auto img = rowImage(10, 10, 0);
    uint8_t r = 99, g = 99, b = 99;
    MP_GetBorderColor(10, 10, img.data(), &r, &g, &b);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(g, 0);
    EXPECT_EQ(b, 0);
    r = 99;
    MP_GetBorderColor(100, 100, nullptr, &r, nullptr, nullptr);
    EXPECT_EQ(r, 0);
}

// --- colour temperature and white value ----------------------------------------------------------------------

TEST_F(Statistics, ColourTemperatureGains) {
    struct Case {
        float kelvin, r, g, b;
    };
    const Case cases[] = {
        {2000, 1.0f, 0.2878f, 0.0115f}, {5000, 1.0f, 0.8027f, 0.648f},  {6500, 1.0f, 0.9977f, 1.0f},
        {6501, 1.0f, 0.9701f, 1.0f},    {10000, 0.6406f, 0.7389f, 1.0f}, {799, 0.0f, 0.0311f, 0.0f},
    };
    for (const Case& c : cases) {
        float r = -1, g = -1, b = -1;
        MP_ColorTemperatureToRGB(c.kelvin, &r, &g, &b);
        EXPECT_NEAR(r, c.r, 0.0005f) << c.kelvin;
        EXPECT_NEAR(g, c.g, 0.0005f) << c.kelvin;
        EXPECT_NEAR(b, c.b, 0.0005f) << c.kelvin;
    }
    MP_ColorTemperatureToRGB(5000, nullptr, nullptr, nullptr);
}

TEST_F(Statistics, GreyWorldAndWhiteValue) {
    // Samples at every 4th pixel of every 4th row: put the colour only there.
    Image img = oktest::uniformImage(9, 9, 1, 1, 1);
    for (int y = 0; y < 9; y += 4)
        for (int x = 0; x < 9; x += 4) {
            img[3 * (y * 9 + x)] = 65535;
            img[3 * (y * 9 + x) + 1] = 32768;
            img[3 * (y * 9 + x) + 2] = 0;
        }
    float r, g, b;
    MP_GetAverageRGB(9, 9, img.data(), &r, &g, &b);
    EXPECT_NEAR(r, 1.0f, 1e-5f);
    EXPECT_NEAR(g, 0.5f, 1e-4f);
    EXPECT_EQ(b, 0.0f);
    // A negative temperature takes the squared grey-world average; 0 or more the temperature.
    MP_GetWhiteValue(-1.0f, 9, 9, img.data(), &r, &g, &b);
    EXPECT_NEAR(g, 0.25f, 1e-4f);
    MP_GetWhiteValue(2000.0f, 9, 9, img.data(), &r, &g, &b);
    EXPECT_NEAR(g, 0.2878f, 0.0005f);
    // No image: the grey world has nothing to average (0) and the white value stays neutral.
    MP_GetAverageRGB(9, 9, nullptr, &r, &g, &b);
    EXPECT_EQ(r, 0.0f);
    EXPECT_EQ(b, 0.0f);
    MP_GetWhiteValue(-1.0f, 9, 9, nullptr, &r, &g, &b);
    EXPECT_EQ(r, 1.0f);
    EXPECT_EQ(g, 1.0f);
    EXPECT_EQ(b, 1.0f);
}

// --- megapixel fit -------------------------------------------------------------------------------------------

TEST_F(Statistics, FitToMegapixelsStepsDownAndSetsThePreviewScale) {
    struct Case {
        float w, h, mp, outW, outH, factor;
    };
    const Case cases[] = {
        {4000, 3000, 6, 2828, 2121, 0.70700f},
        {4000, 3000, 0, 80, 60, 0.02001f},
        {4000, 3000, 12, 4000, 3000, 1.0f}, // already fits
    };
    for (const Case& c : cases) {
        float w = 0, h = 0, f = 0;
        MP_FitToMegapixels(c.w, c.h, c.mp, &w, &h, &f);
        EXPECT_EQ(w, c.outW) << c.mp;
        EXPECT_EQ(h, c.outH) << c.mp;
        EXPECT_NEAR(f, c.factor, 0.00001f) << c.mp;
        EXPECT_NEAR(MP_UI_GetPreviewScale(), c.factor, 0.00001f) << c.mp;
    }
    float w = 0, h = 0;
    MP_FitToMegapixels(0, 0, 1, &w, &h, nullptr);
    EXPECT_EQ(w, 0.0f);
    EXPECT_EQ(MP_UI_GetPreviewScale(), 1.0f);
}

// --- noise estimate ------------------------------------------------------------------------------------------

TEST_F(Statistics, NoiseEstimate) {
    const Image flat = oktest::uniformImage(5, 5, 30000, 30000, 30000);
    testing::internal::CaptureStdout();
    EXPECT_EQ(MP_EstimateNoise(5, 5, flat.data(), 1), 0.0f);
    const std::string line = oktest::stripCR(testing::internal::GetCapturedStdout());
    // "%11.4f ms Estimate DeNoise - %f": an 11-character time with four decimals, then the estimate.
    ASSERT_GE(line.size(), 11u) << line;
    EXPECT_EQ(line.substr(11), " ms Estimate DeNoise - 0.000000\n") << line;
    EXPECT_EQ(line[6], '.') << line;
    EXPECT_GE(std::stod(line.substr(0, 11)), 0.0) << line;

    // 4 x 4 (and smaller) has no room for the measurement: 0 instead of a division by zero.
    const Image tiny = oktest::patternImage(4, 4);
    testing::internal::CaptureStdout();
    EXPECT_EQ(MP_EstimateNoise(4, 4, tiny.data(), 1), 0.0f);
    EXPECT_EQ(MP_EstimateNoise(2, 2, tiny.data(), 1), 0.0f);
    EXPECT_EQ(MP_EstimateNoise(40, 40, nullptr, 1), 0.0f);
    testing::internal::GetCapturedStdout();

    // Noise raises the estimate; the playback flag silences the line.
    const Image noisy = oktest::patternImage(64, 64);
    MP_UI_SetPlayback(1);
    testing::internal::CaptureStdout();
    const float n = MP_EstimateNoise(64, 64, noisy.data(), 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_GT(n, 1.0f);
    EXPECT_TRUE(std::isfinite(n));
}

// --- line and histogram --------------------------------------------------------------------------------------

TEST_F(Statistics, DrawLineWritesTruncatedPointsInsideTheImage) {
    std::vector<uint32_t> img(8 * 8, 0);
    EXPECT_EQ(MP_DrawLineARGB(img.data(), 8, 8, 8, -2.0f, 3.0f, 6.0f, 3.0f, 10, 20, 30), 0);
    // Eight points at x = -1.5, -0.5, ... 5.5, truncated toward zero: -1 (skipped), 0, 0, 1 .. 5.
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(img[3 * 8 + x], x <= 5 ? 0xFF0A141Eu : 0u) << x;
    EXPECT_EQ(img[2 * 8 + 2], 0u);
    EXPECT_EQ(MP_DrawLineARGB(nullptr, 8, 8, 8, 0, 0, 1, 1, 1, 1, 1), -2);
}

struct Curves {
    std::vector<int> a[4];
    int* p[4];
    std::vector<int> tmp;
    int r = -1;
    Curves(const Image& img, int w, int h, int n, int cumulative) : tmp(n) {
        for (int k = 0; k < 4; ++k) {
            a[k].assign(n + 1, 0);
            p[k] = a[k].data();
        }
        r = MP_CalcHistogramCurves(img.data(), w, h, n, p, tmp.data(), cumulative);
    }
};

TEST_F(Statistics, HistogramCurvesSmoothFromFiftyBins) {
    // Grey 32768 on 8 x 8: four samples (every 4th pixel), all in one bin.
    const Image grey = oktest::uniformImage(8, 8, 32768, 32768, 32768);
    struct Case {
        int bins, r, first, last, value; // bins first..last hold value, all others 0
    };
    const Case cases[] = {
        {49, 0, 24, 24, 4},      // unsmoothed, not scaled
        {150, 1, 74, 76, 85},    // 64 * 4 / 3
        {300, 2, 148, 152, 51},  // 64 * 4 / 5
    };
    for (const Case& c : cases) {
        Curves h(grey, 8, 8, c.bins, 0);
        EXPECT_EQ(h.r, c.r) << c.bins;
        for (int i = 0; i < c.bins; ++i)
            ASSERT_EQ(h.a[0][i], (i >= c.first && i <= c.last) ? c.value : 0) << c.bins << " bins, bin " << i;
    }
    // Wide histograms bin in single precision.
    Curves wide(grey, 8, 8, 16384, 0);
    EXPECT_GT(wide.a[1][8192], 0);
    EXPECT_EQ(wide.a[1][0], 0);
}

TEST_F(Statistics, CumulativeHistogramOfOneBinIsAStep) {
    const Image grey = oktest::uniformImage(8, 8, 32768, 32768, 32768);
    Curves h(grey, 8, 8, 40, 1);
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 40; ++i)
            ASSERT_EQ(h.a[k][i], i < 20 - (k == 3 ? 1 : 0) ? 0 : 4) << "curve " << k << " bin " << i;
}

TEST_F(Statistics, HistogramPicture) {
    const Image grey = oktest::uniformImage(8, 8, 32768, 32768, 32768);
    std::vector<uint32_t> out(256 * 100, 0);
    // Luminance only: bins 126..128 hold the maximum, so their columns are a full grey ramp.
    ASSERT_EQ(MP_UI_calcHistogram(grey.data(), out.data(), 256, 8, 8, 256, 100, 1, 0, 0, 0, 0), 0);
    EXPECT_EQ(oktest::argbAt(out, 256, 127, 50), 0xFF7E7E7Eu); // grey F = 127 / 256 * 255 = 126
    EXPECT_EQ(oktest::argbAt(out, 256, 127, 0), 0xFF7E7E7Eu);
    EXPECT_EQ(oktest::argbAt(out, 256, 125, 50), 0xFFFFFFFFu); // the white outline rising to the peak
    EXPECT_EQ(oktest::argbAt(out, 256, 1, 1), 0xFF202020u);    // background
    EXPECT_EQ(oktest::argbAt(out, 256, 2, 99), 0xFF606060u);   // horizontal grid line, even columns
    EXPECT_EQ(oktest::argbAt(out, 256, 51, 98), 0xFF606060u);  // vertical grid line every 51 columns, even rows
    EXPECT_EQ(oktest::argbAt(out, 256, 2, 98), 0xFF202020u);
    // Red, green and blue together: their areas add up towards white.
    ASSERT_EQ(MP_UI_calcHistogram(grey.data(), out.data(), 256, 8, 8, 256, 100, 0, 1, 1, 1, 0), 0);
    EXPECT_EQ(oktest::argbAt(out, 256, 128, 51), 0xFF000000u | 0x9F9F9Fu); // 0x20 + 127 in each channel
    EXPECT_EQ(oktest::argbAt(out, 256, 200, 51), 0xFF202020u);
}

TEST_F(Statistics, HistogramEdgeCases) {
    const Image grey = oktest::uniformImage(8, 8, 32768, 32768, 32768);
    std::vector<uint32_t> out(16 * 16, 0);
    // Histograms below 5 x 5 have no grid spacing: they still return.
    ASSERT_EQ(MP_UI_calcHistogram(grey.data(), out.data(), 16, 8, 8, 4, 4, 1, 1, 1, 1, 0), 0);
    ASSERT_EQ(MP_UI_calcHistogram(grey.data(), out.data(), 16, 8, 8, 1, 1, 1, 1, 1, 1, 1), 0);
    ASSERT_EQ(MP_UI_calcHistogram(grey.data(), out.data(), 16, 0, 0, 16, 16, 1, 1, 1, 1, 0), 0);
    EXPECT_EQ(MP_UI_calcHistogram(nullptr, out.data(), 16, 8, 8, 16, 16, 1, 1, 1, 1, 0), -2);
    EXPECT_EQ(MP_UI_calcHistogram(grey.data(), nullptr, 16, 8, 8, 16, 16, 1, 1, 1, 1, 0), -2);
}

// --- power curve and brightness matching ---------------------------------------------------------------------

Image powerCurve(const Image& src, int w, int h, float p1) {
    Params params;
    std::memset(&params, 0, sizeof params);
    params.p[0][0] = 0.5f;
    params.p[1][0] = p1;
    Image dst(src.size());
    EXPECT_EQ(MP_ApplyPowerCurve(w, h, src.data(), dst.data(), 0, 0, &params), 0);
    return dst;
}

TEST_F(Statistics, PowerCurve) {
    Image ramp(65536 * 3);
    for (int i = 0; i < 65536; ++i)
        ramp[3 * i] = ramp[3 * i + 1] = ramp[3 * i + 2] = static_cast<uint16_t>(i);
    const Image same = powerCurve(ramp, 65536, 1, 0.5f);
    for (size_t i = 0; i < ramp.size(); ++i)
        ASSERT_LE(ramp[i] - same[i], 1) << i; // the identity, up to the single-precision round-down
    const Image bright = powerCurve(ramp, 65536, 1, 1.0f);
    const Image dark = powerCurve(ramp, 65536, 1, 0.0f);
    EXPECT_GT(bright[3 * 32768], 49000); // 0.5 ^ 0.406
    EXPECT_LT(dark[3 * 32768], 21000);   // 0.5 ^ 1.69
    EXPECT_EQ(bright[3 * 65535], 65535);
    EXPECT_EQ(dark[0], 0);
    // In place gives the same.
    Params params;
    std::memset(&params, 0, sizeof params);
    params.p[0][0] = 0.5f;
    params.p[1][0] = 1.0f;
    Image inPlace = ramp;
    ASSERT_EQ(MP_ApplyPowerCurve(65536, 1, inPlace.data(), inPlace.data(), 0, 0, &params), 0);
    EXPECT_EQ(inPlace, bright);
    EXPECT_EQ(MP_ApplyPowerCurve(1, 1, nullptr, inPlace.data(), 0, 0, &params), -2);
}

TEST_F(Statistics, MatchBrightnessTriesTheExtremeCurveFirst) {
    // Grey 0.2: the first try (u = 1) lands exactly on the target computed with that curve, so the search
    // stops there and both images receive it.
    const Image g = oktest::uniformImage(16, 12, 13107, 13107, 13107);
    const Image expected = powerCurve(g, 16, 12, 1.0f);
    const float target = MP_GetAverageLuminanceF(16, 12, expected.data());
    Image one = oktest::uniformImage(16, 12, 13107, 13107, 13107), two = one;
    ASSERT_EQ(MP_MatchBrightness(16, 12, 16, 12, 0.2f, target, one.data(), nullptr, two.data(), nullptr), 0);
    EXPECT_EQ(two, expected);
    EXPECT_EQ(one, expected);
}

TEST_F(Statistics, MatchBrightnessReachesTheTarget) {
    // A horizontal ramp; image 1 is another size with the same content per column pattern.
    auto ramp = [](int w, int h) {
        Image img(static_cast<size_t>(w) * h * 3);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c)
                    img[3 * (y * w + x) + c] = static_cast<uint16_t>(x * 65535 / (w - 1) / 3);
        return img;
    };
    for (float target : {0.5f, 0.05f}) {
        Image one = ramp(40, 20), two = ramp(64, 48);
        const float current = MP_GetAverageLuminanceF(64, 48, two.data());
        ASSERT_EQ(MP_MatchBrightness(40, 20, 64, 48, current, target, one.data(), nullptr, two.data(), nullptr), 0);
        EXPECT_NEAR(MP_GetAverageLuminanceF(64, 48, two.data()), target, 0.02f) << target;
        // Image 1 got the same curve: its ramp values map like image 2's.
        EXPECT_EQ(one[3 * 39], two[3 * 63]) << target;
        EXPECT_EQ(one[0], two[0]) << target;
    }
    // Current equal to target: nothing changes.
    Image one = ramp(40, 20), two = ramp(64, 48);
    const Image before1 = one, before2 = two;
    ASSERT_EQ(MP_MatchBrightness(40, 20, 64, 48, 0.3f, 0.3f, one.data(), nullptr, two.data(), nullptr), 0);
    EXPECT_EQ(one, before1);
    EXPECT_EQ(two, before2);
}

TEST_F(Statistics, MatchBrightnessFailsWithoutTouchingTheImages) {
    Image one = oktest::uniformImage(4, 4, 100, 100, 100), two = one;
    const Image before = one;
    // A work copy of a quarter of 2^30 x 2^30 pixels cannot be had.
    EXPECT_EQ(MP_MatchBrightness(4, 4, 1 << 30, 1 << 30, 0.1f, 0.5f, one.data(), nullptr, two.data(), nullptr), -1);
    EXPECT_EQ(one, before);
    EXPECT_EQ(two, before);
    EXPECT_EQ(MP_MatchBrightness(4, 4, 4, 4, 0.1f, 0.5f, one.data(), nullptr, nullptr, nullptr), -2);
}

} // namespace
