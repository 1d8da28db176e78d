// Vignette, centre exposure and the two resampling kernels.
#include "engine/filters/tone/mp_lens.h"
#include "test_bwpoint_support.h"

#include <algorithm>

using namespace tonetest;

namespace {

// Checks tone kernels on small synthetic pictures of interleaved 16-bit RGB, comparing the output
// with the source, with a hand-worked position or between pixels of one result. Each test writes
// slider values into the p table of a Params, passes layer the number of rows it filled (5 for
// rows 0 to 4), then runs the kernel by name through runCopy or calls it directly. The fixture
// adds nothing of its own to ToneKernel.
class Lens : public ToneKernel {};

std::unique_ptr<Params> vignette(float s0, float s1) {
    auto p = params();
    p->p[0][0] = s0;
    p->p[1][0] = s1;
    p->p[2][0] = 0.5f;
    p->p[3][0] = p->p[3][1] = 0.5f;
    p->p[4][2] = p->p[4][3] = p->p[4][4] = 1.0f;
    layer(p.get(), 5);
    return p;
}

float lumOf(const uint16_t* q) {
    float r, g, b;
    MP_UI_GetLuminanceWeights(&r, &g, &b);
    return q[0] * r + q[1] * g + q[2] * b;
}

// The source is one flat colour, so a difference between two output pixels can come only from
// their positions. Row 0 of p sets the direction: 0.5 keeps luminance, 1 leaves the corner
// brighter than the middle, 0 leaves it darker.
TEST_F(Lens, VignetteBrightnessAtTheMiddleAndAtBothEnds) {
    const int w = 40, h = 30;
    const auto src = uniform(w, h, 30000, 20000, 10000);
    auto mid = vignette(0.5f, 0.1f);
    const auto m = runCopy("MP_calcPixelVignette", w, h, src, mid.get());
    for (int i = 0; i < w * h; ++i)
        ASSERT_NEAR(lumOf(&m[3 * i]), lumOf(&src[3 * i]), 3) << i;
    // Red minus blue is 30000 - 10000 = 20000 in the source; the margin of 10 keeps rounding from
    // passing as lost colour.
    EXPECT_LT(m[0] - m[2], 20000 - 10); // the corner moves towards its grey
    auto bright = vignette(1.0f, 0.1f);
    const auto b = runCopy("MP_calcPixelVignette", w, h, src, bright.get());
    // Pixel (20, 15) lies at half of 40 x 30, the 0.5, 0.5 stored in row 3.
    EXPECT_GT(lumOf(&b[0]), lumOf(&b[3 * (15 * w + 20)]));
    auto dark = vignette(0.0f, 0.1f);
    const auto d = runCopy("MP_calcPixelVignette", w, h, src, dark.get());
    EXPECT_LT(lumOf(&d[0]), lumOf(&d[3 * (15 * w + 20)]));
    EXPECT_NEAR(d[3 * (15 * w + 20)], 30000, 1); // the position itself
    // Sharpness 36: the table underflows to 0 at the corners; black stays black, the rest clamps white.
    auto sharp = vignette(1.0f, 1.0f);
    std::vector<uint16_t> mixed = src;
    mixed[0] = mixed[1] = mixed[2] = 0;
    const auto s = runCopy("MP_calcPixelVignette", w, h, mixed, sharp.get());
    EXPECT_EQ(s[0], 0);
    EXPECT_EQ(s[3 * (w - 1)], 65535);
}

TEST_F(Lens, CenterLightAtMidSlidersReturnsTheSource) {
    auto p = params();
    p->p[0][0] = 0.5f;
    p->p[1][0] = 0.5f;
    p->p[2][0] = 0.5f;
    p->p[3][0] = p->p[3][1] = 0.5f;
    layer(p.get(), 4);
    const auto src = oktest::patternImage(17, 9);
    std::vector<uint16_t> out(src.size());
    ASSERT_EQ(MP_calcPixelCenterLight(17, 9, const_cast<uint16_t*>(src.data()), out.data(), 6, 6, p.get()), 0);
    for (size_t i = 0; i < src.size(); ++i)
        ASSERT_EQ(out[i], through(src[i])) << i;
}

TEST_F(Lens, LensCorrectionDrawsInwardAndNeverBlack) {
    // Strength 0: f = 10 / sqrt(0.49 + 100) at distance 0.7 along x.
    const int w = 101, h = 101;
    // Values run from 1000 to 100 * 600 + 1000 = 61000, which fits 16 bits and holds no 0, so a 0
    // in the output cannot have come from the source.
    std::vector<uint16_t> ramp(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < 3; ++k)
                ramp[(y * w + x) * 3 + k] = static_cast<uint16_t>(x * 600 + 1000);
    auto p = params();
    p->p[0][0] = 0.0f;
    p->p[1][0] = 0.5f - 0.7f * 0.0f;
    p->p[1][1] = 0.5f;
    layer(p.get(), 2);
    const auto out = runCopy("MP_calcPixelLensCorrection", w, h, ramp, p.get());
    const float f = 10.0f / std::sqrt(0.49f + 100.0f);
    EXPECT_NEAR(f, 0.9975f, 0.0001f);
    // Column 85 (dx = 0.35 from the centre): drawn from (85 - 50.5) * f + 50.5.
    const float tx = (85.0f - 50.5f) * 10.0f / std::sqrt(0.35f * 0.35f + 100.0f) + 50.5f;
    // tx is about 84.979, giving about 51987 where the unmoved column holds 52000; a tolerance of
    // 2 therefore still detects the shift.
    EXPECT_NEAR(out[(50 * w + 85) * 3], tx * 600 + 1000, 2);
    for (float s0 : {0.0f, 0.5f, 1.0f})
        for (float cx : {0.0f, 1.0f}) {
            p->p[0][0] = s0;
            // The centre goes to two opposite corners, (0, 1) and (1, 0), where the far side is
            // most distant.
            p->p[1][0] = cx;
            p->p[1][1] = 1.0f - cx;
            const auto o = runCopy("MP_calcPixelLensCorrection", w, h, ramp, p.get());
            ASSERT_EQ(std::count(o.begin(), o.end(), 0), 0) << s0 << " " << cx;
        }
}

TEST_F(Lens, ChromaticMoveWithEqualShiftsShowsNoFringes) {
    const auto grey = oktest::patternImage(30, 20);
    std::vector<uint16_t> src(grey.size());
    // Red is copied over green and blue, so any channel difference in the output comes from the
    // kernel.
    for (size_t i = 0; i < src.size(); i += 3)
        src[i] = src[i + 1] = src[i + 2] = grey[i];
    auto p = params();
    p->p[0][0] = 0.6f;
    p->p[1][0] = p->p[2][0] = p->p[3][0] = 0.4f;
    p->p[4][0] = 0.3f;
    p->p[4][1] = 0.6f;
    layer(p.get(), 5);
    const auto out = runCopy("MP_calcPixelChromaticMove", 30, 20, src, p.get());
    for (size_t i = 0; i < out.size(); i += 3) {
        ASSERT_EQ(out[i], out[i + 1]) << i;
        ASSERT_EQ(out[i], out[i + 2]) << i;
    }
}

} // namespace
