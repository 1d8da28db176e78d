// Local black-and-white and film grain: the threshold level, the grain values and their seed, thin images.
#include "engine/filters/tone/mp_grain.h"
#include "engine/mp_kernels.h"
#include "test_bwpoint_support.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>

using namespace tonetest;

namespace {

class Grain : public ToneKernel {};

TEST_F(Grain, BlackWhiteLevelOfAFlatImageAndOfWhitePointZero) {
    auto p = params();
    p->p[0][0] = 0.01f;
    flatCurve(p.get(), 2, 1.0f);
    layer(p.get(), 3);
    // Flat: the level is (m0 + 1) / 256, the upper edge of the pixel's own bin: 8-bit luminance 127, so
    // a pixel just below 128/256 is black, one above white.
    const struct {
        uint16_t v;
        uint16_t out;
    } flat[] = {{32700, 0}, {32767 + 300, 0}};
    for (const auto& f : flat) {
        p->p[1][0] = 0.5f;
        const auto out = runCopy("MP_calcPixelBlackWhite", 9, 7, uniform(9, 7, f.v, f.v, f.v), p.get());
        EXPECT_EQ(out[3 * 30], f.out) << f.v;
    }
    // White point 0: white except the pixels in the lowest non-empty bin of their neighbourhood.
    p->p[1][0] = 0.0f;
    std::vector<uint16_t> src = uniform(9, 7, 40000, 40000, 40000);
    src[3 * 31] = src[3 * 31 + 1] = src[3 * 31 + 2] = 5000;
    const auto out = runCopy("MP_calcPixelBlackWhite", 9, 7, src, p.get());
    EXPECT_EQ(out[3 * 31], 0);
    EXPECT_EQ(out[3 * 30], 65535);
}

TEST_F(Grain, GrainValuesAmplitudeAndSeed) {
    // s0 = 0: amplitude 1, values -1 and 0 only.
    const int32_t seed = MP_GetRandomSeed();
    std::set<int> values;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x)
            values.insert(MP_GrainValue(x, y, 1, seed));
    EXPECT_EQ(values, (std::set<int>{-1, 0}));
    // The noise rows (incremental hash) equal the closed form, with wrapping products on large rows.
    std::vector<int16_t> plane(64 * 3);
    KernelJob.width = 64;
    KernelJob.aux[1] = plane.data();
    KernelJob.ival[0] = 900;
    KernelJob.ival[1] = seed;
    TaskFuncParams t = KernelTaskTemplate;
    t.job = &KernelJob;
    t.firstRow = 0;
    t.endRow = 3;
    MP_calcAddGrainNoiseRows(t);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(plane[y * 64 + x], MP_GrainValue(x, y, 900, seed)) << x << " " << y;
    EXPECT_GE(MP_GrainValue(5000, 70000, 32767, -123456), -32767);
    auto p = params();
    flatCurve(p.get(), 2, 1.0f);
    layer(p.get(), 3);
    // The same seed gives the same grain; the seed is not changed.
    p->p[0][0] = 0.8f;
    p->p[1][0] = 0.3f;
    const auto src = oktest::patternImage(60, 40);
    const auto a = runCopy("MP_calcPixelAddGrain", 60, 40, src, p.get());
    const auto b = runCopy("MP_calcPixelAddGrain", 60, 40, src, p.get());
    EXPECT_EQ(a, b);
    EXPECT_NE(a, src);
    EXPECT_EQ(MP_GetRandomSeed(), seed);
}

TEST_F(Grain, ThinImagesAndPanoramaRun) {
    auto p = params();
    p->p[0][0] = 0.9f;
    p->p[1][0] = 1.0f;
    flatCurve(p.get(), 2, 1.0f);
    layer(p.get(), 3);
    for (bool panorama : {false, true}) {
        MP_UI_SetPanoramaMode(panorama ? 1 : 0);
        for (auto [w, h] : {std::pair{1, 40}, std::pair{40, 1}}) {
            const auto src = oktest::patternImage(w, h);
            for (const char* name : {"MP_calcPixelAddGrain", "MP_calcPixelBlackWhite"}) {
                int r = -9;
                const auto out = runCopy(name, w, h, src, p.get(), &r);
                EXPECT_EQ(r, 0) << name << w << "x" << h;
                EXPECT_EQ(std::count(out.begin(), out.end(), kSentinel), 0) << name;
            }
        }
    }
}

// At strength 0 the grain is -1 or 0 before smoothing; the smoothing rounds negative and positive sums alike,
// so no channel of a flat grey moves by more than one unit (a floor of small negative sums once made that -128).
TEST_F(Grain, StrengthZeroMovesAFlatGreyByAtMostOneUnit) {
    const int W = 90, H = 70;
    for (const bool panorama : {false, true}) {
        MP_UI_SetPanoramaMode(panorama ? 1 : 0);
        for (const float smoothing : {0.0f, 0.1f, 1.0f}) {
            auto p = params();
            flatCurve(p.get(), 2, 1.0f);
            layer(p.get(), 3);
            p->p[0][0] = 0.0f;
            p->p[1][0] = smoothing;
            for (const uint16_t grey : {0, 1000, 30000, 65535}) {
                const auto src = uniform(W, H, grey, grey, grey);
                auto out = src;
                ASSERT_EQ(MP_RunKernelOnCPU("MP_calcPixelAddGrain", W, H, out.data(), out.data(), 6, 6, p.get(), -1,
                                            0.0f, 1.0f),
                          0);
                int worst = 0;
                for (size_t i = 0; i < out.size(); ++i)
                    worst = std::max(worst, std::abs(static_cast<int>(out[i]) - grey));
                EXPECT_LE(worst, 1) << "grey " << grey << " smoothing " << smoothing << " panorama " << panorama;
            }
        }
    }
}

// At a visible strength the smoothed grain keeps its spread and adds no bias: a flat grey keeps its mean.
TEST_F(Grain, GrainAtStrengthKeepsTheMeanOfAFlatGrey) {
    const int W = 400, H = 300;
    for (const float smoothing : {0.1f, 0.5f}) {
        auto p = params();
        flatCurve(p.get(), 2, 1.0f);
        layer(p.get(), 3);
        p->p[0][0] = 0.5f; // amplitude 1639
        p->p[1][0] = smoothing;
        auto img = uniform(W, H, 30000, 30000, 30000);
        ASSERT_EQ(MP_RunKernelOnCPU("MP_calcPixelAddGrain", W, H, img.data(), img.data(), 6, 6, p.get(), -1, 0.0f,
                                    1.0f),
                  0);
        double sum = 0.0, sq = 0.0;
        for (size_t i = 0; i < img.size(); i += 3) {
            ASSERT_EQ(img[i], img[i + 1]); // colourless
            const double d = img[i] - 30000.0;
            sum += d;
            sq += d * d;
        }
        const double n = static_cast<double>(W) * H;
        const double mean = sum / n;
        const double spread = std::sqrt(sq / n - mean * mean);
        EXPECT_LT(std::fabs(mean), 20.0) << smoothing;
        EXPECT_GT(spread, 60.0) << smoothing;
        EXPECT_LT(spread, 700.0) << smoothing;
    }
}

} // namespace
