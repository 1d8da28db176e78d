// Tone curves, light and shadow, white balance and the colour keys: the values their tables and gains give.
#include "engine/filters/tone/mp_curves.h"
#include "engine/mp_catalogue.h"
#include "engine/mp_layer.h"
#include "test_bwpoint_support.h"

#include <cmath>

using namespace tonetest;

namespace {

class Curves : public ToneKernel {};

TEST_F(Curves, DiagonalToneCurveKeepsGreyAndBlackensLuminanceIndexZero) {
    auto p = params();
    diagonalCurve(p.get(), 0);
    layer(p.get(), 1);
    std::vector<uint16_t> src = {32768, 32768, 32768, 0, 0, 0, 20000, 30000, 10000, 1, 0, 0};
    // The diagonal is the runner's neutral curve, so the dispatcher is called directly.
    std::vector<uint16_t> out(src.size());
    ASSERT_EQ(MP_calcPixelGradationLagrange(4, 1, src.data(), out.data(), 6, 6, p.get()), 0);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(out[k], 32768, 2);
    EXPECT_EQ(out[3], 0);
    // Luminance index 0 (a pixel of red 1): gain 0.
    EXPECT_EQ(out[9], 0);
    // One gain for all three channels: the ratios stay.
    EXPECT_NEAR(out[6] / static_cast<double>(out[8]), 2.0, 0.002);
    // Through the full task (opacity below 100 %) the same curve keeps grey too.
    layer(p.get(), 1, 0.0f, 99.0f);
    std::vector<uint16_t> full(src.size());
    ASSERT_EQ(MP_calcPixelGradationLagrange(4, 1, src.data(), full.data(), 6, 6, p.get()), 0);
    EXPECT_NEAR(full[0], 32768, 3);
}

TEST_F(Curves, WhitebalanceGainsInTheFullAndFastTask) {
    const auto src = oktest::patternImage(16, 4);
    auto p = params();
    p->p[0][2] = p->p[0][3] = p->p[0][4] = 1.0f;
    layer(p.get(), 1, 0.0f, 100.0f);
    // The fast task: m = 1.99999, gain 0.99999 squared.
    std::vector<uint16_t> in = src, out(src.size());
    ASSERT_EQ(MP_calcPixelWhitebalance(16, 4, in.data(), out.data(), 6, 6, p.get()), 0);
    const float m = 3.0f * 0.33333f + 1.0f, g = (m - 1.0f) * (m - 1.0f);
    for (size_t i = 0; i < src.size(); ++i)
        ASSERT_EQ(out[i], static_cast<uint16_t>(MP_Clamp01(src[i] * c * g) * 65535.0f)) << i;
    // The full task (layer method 1 asked with opacity 0 keeps the source): gain exactly 1.
    layer(p.get(), 1, 0.0f, 99.999f);
    ASSERT_EQ(MP_calcPixelWhitebalance(16, 4, in.data(), out.data(), 6, 6, p.get()), 0);
    for (size_t i = 0; i < src.size(); ++i)
        ASSERT_NEAR(out[i], through(src[i]), 1) << i;
}

TEST_F(Curves, ColorLightShadowTakesTheLightBranchAtItsEdge) {
    auto p = params();
    p->lumr = 0.0f;
    p->lumg = 1.0f;
    p->lumb = 0.0f;
    p->p[0][0] = 1.0f; // strong light colouring
    p->p[1][0] = 0.5f;
    layer(p.get(), 2);
    // Y16 = 32767 exactly: weight -1/65535, practically unchanged.
    std::vector<uint16_t> src = {20000, 32767, 50000};
    const auto out = runCopy("MP_calcPixelColorLightShadow", 1, 1, src, p.get());
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(out[k], src[k], 2) << k;
}

TEST_F(Curves, SinCityKeepsTheKeyColourAndInvSinCityGreysNearColours) {
    auto p = params();
    flatCurve(p.get(), 0, 0.4f);
    p->p[1][2] = 0.43f;
    p->p[1][3] = 0.2f;
    p->p[1][4] = 0.2f;
    layer(p.get(), 2);
    // A pixel of the key colour: d = 0, its strengthened colour in full (not the grey 0.4).
    std::vector<uint16_t> key = {static_cast<uint16_t>(0.43f * 65535), static_cast<uint16_t>(0.2f * 65535),
                                 static_cast<uint16_t>(0.2f * 65535)};
    const auto sin = runCopy("MP_calcPixelSinCity", 1, 1, key, p.get());
    EXPECT_GT(sin[0], sin[1] + 10000);
    const auto inv = runCopy("MP_calcPixelInvSinCity", 1, 1, key, p.get());
    const uint16_t grey = static_cast<uint16_t>(0.4f * 65535.0f);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(inv[k], grey, 2);
    // Far from the key (pure green): SinCity greys, InvSinCity keeps colour.
    std::vector<uint16_t> green = {0, 40000, 0};
    const auto sg = runCopy("MP_calcPixelSinCity", 1, 1, green, p.get());
    EXPECT_NEAR(sg[0], sg[1], 3000);
    const auto ig = runCopy("MP_calcPixelInvSinCity", 1, 1, green, p.get());
    EXPECT_GT(ig[1], ig[0] + 20000);
}

TEST_F(Curves, PosterizeKeepsBlackAndQuantises) {
    auto p = params();
    p->p[0][0] = 0.48f;
    layer(p.get(), 1);
    std::vector<uint16_t> src;
    for (int i = 0; i < 256; ++i)
        src.insert(src.end(), {static_cast<uint16_t>(i * 256), static_cast<uint16_t>(i * 256), static_cast<uint16_t>(i * 256)});
    const auto out = runCopy("MP_calcPixelPosterize", 256, 1, src, p.get());
    EXPECT_EQ(out[0], 0);
    std::vector<uint16_t> levels;
    for (int i = 0; i < 256; ++i)
        if (levels.empty() || std::abs(levels.back() - out[3 * i]) > 300)
            levels.push_back(out[3 * i]);
    const float q = (0.30f - 0.30f * 0.48f) * 0.99f + 0.005f;
    EXPECT_LE(levels.size(), static_cast<size_t>(1.0f / q) + 2);
}

TEST_F(Curves, BasicToolsAtMidSlidersAndLightShadowDefaultsAreSkipped) {
    auto p = params();
    p->p[0][0] = 0.5f;
    p->p[1][0] = 0.5f;
    p->p[2][0] = 0.5f;
    flatCurve(p.get(), 3, 1.0f);
    layer(p.get(), 4);
    const auto src = oktest::patternImage(12, 5);
    std::vector<uint16_t> in = src, out(src.size());
    ASSERT_EQ(MP_calcPixelBasicTools(12, 5, in.data(), out.data(), 6, 6, p.get()), 0);
    for (size_t i = 0; i < src.size(); ++i)
        ASSERT_NEAR(out[i], src[i], 20) << i; // contrast 1, brightness 0, gamma 0.995 ^ 1

    auto ls = params();
    ls->p[0][0] = 1.0f;
    ls->p[1][0] = 0.0f;
    ls->p[2][0] = 0.5f;
    ls->p[3][0] = 0.5f;
    layer(ls.get(), 4);
    const auto skipped = runCopy("MP_calcPixelLightShadow", 12, 5, src, ls.get());
    EXPECT_EQ(skipped, std::vector<uint16_t>(src.size(), kSentinel));
    // Run directly, the defaults change the picture only slightly.
    ASSERT_EQ(MP_calcPixelLightShadow(12, 5, in.data(), out.data(), 6, 6, ls.get()), 0);
    for (size_t i = 0; i < src.size(); ++i)
        ASSERT_NEAR(out[i], src[i], 400) << i;
}

} // namespace
