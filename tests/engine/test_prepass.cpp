// The loader's pre-pass: neutral values, black, the panorama wrap and the dark-area step.
#include "engine/filters/tone/mp_prepass.h"
#include "test_bwpoint_support.h"

using namespace tonetest;

namespace {

class PrePass : public ToneKernel {};

const float kToXYZ[9] = {0.4124f, 0.3576f, 0.1805f, 0.2126f, 0.7152f, 0.0722f, 0.0193f, 0.1192f, 0.9505f};
const float kFromXYZ[9] = {3.2406f, -1.5372f, -0.4986f, -0.9689f, 1.8758f, 0.0415f, 0.0557f, -0.2040f, 1.0570f};

std::unique_ptr<Params> neutral() {
    auto p = params();
    p->p[0][0] = -1.0f;
    p->p[1][0] = 0.0f;
    p->p[2][0] = p->p[2][1] = p->p[2][2] = 1.0f;
    for (int i = 0; i < 9; ++i) {
        p->p[3][i] = kToXYZ[i];
        p->p[4][i] = kFromXYZ[i];
    }
    return p;
}

TEST_F(PrePass, NeutralValuesKeepThePictureAndBlackStaysBlack) {
    auto p = neutral();
    auto src = oktest::patternImage(20, 11);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = static_cast<uint16_t>(src[i] / 2 + 10000);
    std::vector<uint16_t> img = src;
    ASSERT_EQ(MP_calcPixelCombinedPrePass(20, 11, img.data(), img.data(), 6, 6, p.get()), 0); // in place
    for (size_t i = 0; i < src.size(); ++i)
        ASSERT_NEAR(img[i], src[i], 8) << i; // the sRGB matrices round to 4 digits
    p->p[0][0] = 0.7f;
    p->p[1][0] = 1.0f;
    std::vector<uint16_t> black = uniform(5, 5, 0, 0, 0);
    ASSERT_EQ(MP_calcPixelCombinedPrePass(5, 5, black.data(), black.data(), 6, 6, p.get()), 0);
    EXPECT_EQ(black, uniform(5, 5, 0, 0, 0));
}

TEST_F(PrePass, PanoramaTakesEdgeNeighboursFromTheOppositeEdge) {
    auto p = neutral();
    p->p[0][0] = 1.0f;
    // A flat image whose last column is brighter: column 0 sees it only in panorama mode.
    std::vector<uint16_t> src = uniform(6, 3, 20000, 20000, 20000);
    for (int y = 0; y < 3; ++y)
        for (int k = 0; k < 3; ++k)
            src[(y * 6 + 5) * 3 + k] = 20400;
    const auto normal = runCopy("MP_calcPixelCombinedPrePass", 6, 3, src, p.get());
    MP_UI_SetPanoramaMode(1);
    const auto wrapped = runCopy("MP_calcPixelCombinedPrePass", 6, 3, src, p.get());
    EXPECT_NEAR(normal[0], 20000, 8);
    EXPECT_GT(wrapped[0], normal[0] + 30);
    EXPECT_EQ(wrapped[3], normal[3]); // column 1 has no edge neighbour
}

// With d = 1 a dark pixel moves towards its grey value (in channel scale), not towards black.
TEST_F(PrePass, DarkAreaStepMovesTowardsGrey) {
    auto p = neutral();
    p->p[1][0] = 1.0f;
    std::vector<uint16_t> red = {12000, 2000, 2000};
    const auto out = runCopy("MP_calcPixelCombinedPrePass", 1, 1, red, p.get());
    const float L = (p->lumg * 2000 + p->lumr * 12000 + p->lumb * 2000);
    EXPECT_LT(out[0], 12000);
    EXPECT_GT(out[1], 2000);
    EXPECT_GT(out[0] + out[1] + out[2], 3 * L * 0.6f);
}

} // namespace
