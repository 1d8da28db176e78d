// The variance, min/max and iterative denoisers and the edge-preserving smoothing family, kernel by kernel:
// radius rules, flat and noisy pictures, the strength and mask rules, the colour reference, focus geometry,
// progress and the runner's neutral settings.
#include "test_smooth_support.h"

#include "support/engine_fixtures.h"

#include "engine/mp_catalogue.h"
#include "engine/mp_progress.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace smoothtest;

namespace {
class Smooth : public testing::Test {
protected:
    void SetUp() override { colourtest::initEngine(2); }
    // Puts the process-wide switches back even when a test stops at a failed ASSERT. The pass
    // recorder must be cleared because it points to a vector owned by a test, which is gone
    // afterwards.
    void TearDown() override {
        MP_UI_SetPanoramaMode(0);
        MP_UI_SetCalcForceMode(0);
        MP_DeNoiseIterativeTestRecordPasses(nullptr);
    }
};

// Pixels are stored row by row with three values each. The cast makes the index arithmetic 64-bit
// on common desktop platforms; x, y and c are not checked.
uint16_t at(const Image& img, int w, int x, int y, int c) { return img[(static_cast<size_t>(y) * w + x) * 3 + c]; }

// The average distance of all channel values from level, used as the measure of noise. The picture
// must not be empty, as the sum is divided by its size.
double meanAbsDeviation(const Image& img, double level) {
    double s = 0.0;
    for (uint16_t v : img)
        s += std::fabs(v - level);
    return s / static_cast<double>(img.size());
}

// Runs one kernel on a copy of src and returns the result. A failure is recorded with EXPECT
// because ASSERT cannot be used in a function that returns a value. The step is the number that
// progress reports carry, as the iterative progress test shows, and p stays owned by the caller.
Image runCpu(const std::string& name, int w, int h, const Image& src, Params* p, int step = -1) {
    Image in = src, dst(src.size());
    EXPECT_EQ(cpu(name.c_str(), w, h, in, dst, p, step), 0) << name;
    return dst;
}
} // namespace

// --- every kernel ---------------------------------------------------------------------------------------

TEST_F(Smooth, FlatPicturesStayFlat) {
    const int w = 40, h = 30;
    for (uint16_t level : {uint16_t(0), uint16_t(1000), uint16_t(23456), uint16_t(65535)})
        for (const Kernel& k : kernels())
            for (float r : {0.0f, 0.2f}) {
                // Parameters are built anew for each run, so nothing a kernel might change in them
                // reaches the next one. Both black and full scale are among the levels because
                // rounding or clipping would go wrong there first.
                auto p = defaults(k.name, r);
                const Image src = flat(w, h, level);
                // One count of slack covers the conversion to 0..1 and back.
                EXPECT_LE(maxDiff(runCpu(k.name, w, h, src, p.get()), src), 1)
                    << k.name << " level " << level << " radius " << r;
            }
}

// --- DeNoiseVariance --------------------------------------------------------------------------------------

TEST_F(Smooth, VarianceRadiusSliderZeroIsRadiusOne) {
    const int w = 30, h = 20;
    const Image src = noisyGrey(w, h, 30000, 4000);
    auto zero = defaults("MP_calcPixelDeNoiseVariance", 0.0f);
    auto one = defaults("MP_calcPixelDeNoiseVariance", 0.02f); // trunc(0.02 x 50) = 1
    // trunc(0.04 x 50) = 2, the first slider step that must look different.
    auto two = defaults("MP_calcPixelDeNoiseVariance", 0.04f);
    const Image r0 = runCpu("MP_calcPixelDeNoiseVariance", w, h, src, zero.get());
    EXPECT_EQ(r0, runCpu("MP_calcPixelDeNoiseVariance", w, h, src, one.get()));
    // The control for the comparison above, which a kernel that ignored its radius would pass as
    // well.
    EXPECT_NE(r0, runCpu("MP_calcPixelDeNoiseVariance", w, h, src, two.get()));
    // Slider 0 is therefore not "off": it still smooths with radius 1.
    EXPECT_NE(r0, src);
}

TEST_F(Smooth, VarianceSharpnessSetsHowMuchNoiseGoes) {
    const int w = 64, h = 48;
    const Image src = noisyGrey(w, h, 30000, 3000);
    // The noise before filtering, against which the soft setting is measured.
    const double before = meanAbsDeviation(src, 30000.0);
    // "scharf" (e = 0.001): every difference counts fully, the pixel stays.
    auto sharp = defaults("MP_calcPixelDeNoiseVariance", 0.1f);
    sharp->p[1][0] = 0.0f;
    const Image kept = runCpu("MP_calcPixelDeNoiseVariance", w, h, src, sharp.get());
    EXPECT_LE(maxDiff(kept, src), 1311); // 2 % of full scale
    // "weich": the weighted mean takes over and the noise shrinks.
    auto soft = defaults("MP_calcPixelDeNoiseVariance", 0.1f);
    soft->p[1][0] = 1.0f;
    const Image smoothed = runCpu("MP_calcPixelDeNoiseVariance", w, h, src, soft.get());
    // Two separate demands: at least half of the noise has to go, and the soft result must be
    // smoother than the sharp one.
    EXPECT_LT(meanAbsDeviation(smoothed, 30000.0), 0.5 * before);
    EXPECT_LT(meanAbsDeviation(smoothed, 30000.0), meanAbsDeviation(kept, 30000.0));
}

// --- DeNoiseMinMax ----------------------------------------------------------------------------------------

TEST_F(Smooth, MinMaxLeavesBlackPlaneAndStrongEdges) {
    // Green-only luminance: the plane value is the green channel.
    const float s = 0.5f;
    // For s = 0.5 the fourth power undoes the root: k4 = 0.5 x 0.99^4, about 0.4803.
    const float k = std::pow(s, 0.25f) * 0.99f;
    const float k4 = std::pow(k, 4.0f);
    // The smallest whole range that counts as an edge: 65535 / (0.5197 x 10 + 1) is about 10575.2,
    // so 10576. A neighbour at 40576 therefore keeps the centre, while one at 40176 lets it be
    // smoothed.
    const int edge = static_cast<int>(std::ceil(65535.0f / ((1.0f - k4) * 10.0f + 1.0f)));
    // centreGreen belongs to the pixel under test and neighbourGreen to one corner; the other
    // seven stay at 30000. kept says whether the centre must come out unchanged.
    struct Case {
        const char* what;
        uint16_t centreGreen, neighbourGreen;
        bool kept;
    };
    const Case cases[] = {
        {"plane value 0", 0, 9000, true},
        {"range at the edge threshold", 30000, static_cast<uint16_t>(30000 + edge), true},
        {"range far above it", 30000, 65000, true},
        {"range below it", 30000, static_cast<uint16_t>(30000 + edge - 400), false},
    };
    for (const Case& c : cases) {
        const int w = 3, h = 3;
        Image src = flat(w, h, 30000);
        // Red and blue differ from pixel to pixel but have no weight in the luminance, so these
        // ramps do not enter the range that decides about the edge.
        for (int i = 0; i < 9; ++i) {
            src[3 * i] = static_cast<uint16_t>(20000 + 100 * i);
            src[3 * i + 2] = static_cast<uint16_t>(12000 + 50 * i);
        }
        px(src, w, 1, 1)[1] = c.centreGreen;
        px(src, w, 2, 0)[1] = c.neighbourGreen;
        for (bool masked : {false, true}) {
            auto p = defaults("MP_calcPixelDeNoiseMinMax");
            p->p[0][0] = s;
            greenLuminance(*p);
            // A mask of weight 1 should not alter the picture, but it sends the kernel through its
            // full task instead of the fast one, so both paths are held to the same rule.
            if (masked)
                colourtest::setMask(*p, 3, 0, colourtest::kUnitMask);
            const Image out = runCpu("MP_calcPixelDeNoiseMinMax", w, h, src, p.get());
            // Value 12 is the start of pixel 4, the centre of the 3 x 3 picture and the one pixel
            // whose eight neighbours all exist.
            const uint16_t* o = out.data() + 12;
            const uint16_t* i = src.data() + 12;
            for (int ch = 0; ch < 3; ++ch) {
                // The fast task keeps the exact value; the full task goes through 0..1 and back.
                const uint16_t expect = masked ? roundTrip(i[ch]) : i[ch];
                if (c.kept)
                    EXPECT_EQ(o[ch], expect) << c.what << " masked " << masked << " channel " << ch;
                else
                    EXPECT_GT(std::abs(o[ch] - expect), 1) << c.what << " masked " << masked << " channel " << ch;
            }
        }
    }
}

TEST_F(Smooth, MinMaxPullsFlatNoiseTowardsTheMean) {
    const int w = 50, h = 40;
    const Image src = noisyGrey(w, h, 30000, 1500);
    auto p = defaults("MP_calcPixelDeNoiseMinMax");
    // Full strength. The noise must drop below 70 % of what it was.
    p->p[0][0] = 1.0f;
    const Image out = runCpu("MP_calcPixelDeNoiseMinMax", w, h, src, p.get());
    EXPECT_LT(meanAbsDeviation(out, 30000.0), 0.7 * meanAbsDeviation(src, 30000.0));
}

// --- DeNoiseIterative -------------------------------------------------------------------------------------

TEST_F(Smooth, IterativePassesFallInStrength) {
    const int w = 20, h = 12;
    const Image src = noisyGrey(w, h, 30000, 2000);
    struct Case {
        float iterations;
        size_t passes;
    };
    // The rows fit 1 + trunc(9 x slider): 0.334 gives 3.006 and so four passes, 1.0 gives ten.
    for (const Case& c : {Case{0.0f, 1}, Case{0.334f, 4}, Case{1.0f, 10}}) {
        auto p = defaults("MP_calcPixelDeNoiseIterative");
        p->p[1][0] = c.iterations;
        p->p[2][0] = 0.8f;
        std::vector<float> strengths;
        MP_DeNoiseIterativeTestRecordPasses(&strengths);
        runCpu("MP_calcPixelDeNoiseIterative", w, h, src, p.get());
        // Recording ends before the checks, since the vector lives for one round of this loop and
        // a failed ASSERT would leave at once.
        MP_DeNoiseIterativeTestRecordPasses(nullptr);
        ASSERT_EQ(strengths.size(), c.passes) << c.iterations;
        // The strength falls in equal steps and does not reach 0: with four passes 0.792, 0.594,
        // 0.396 and 0.198.
        const float wBase = 0.8f * 0.99f;
        for (size_t j = 0; j < strengths.size(); ++j)
            EXPECT_NEAR(strengths[j], wBase * (1.0f - static_cast<float>(j) / static_cast<float>(c.passes)), 1e-5f)
                << c.iterations << " pass " << j;
    }
}

TEST_F(Smooth, IterativeProgressFillsTheVariancePassThenThePasses) {
    colourtest::initEngine(1);
    // A batch is 64 rows, so 320 rows make five of them.
    const int w = 4, h = 320; // five variance batches
    const Image src = noisyGrey(w, h, 30000, 2000);
    auto p = defaults("MP_calcPixelDeNoiseIterative");
    p->p[1][0] = 0.334f; // four passes
    // The recorder has to exist before the kernel runs in order to see its first report.
    oktest::ProgressRecorder rec;
    runCpu("MP_calcPixelDeNoiseIterative", w, h, src, p.get(), 3);
    const auto calls = rec.calls();
    ASSERT_EQ(calls.size(), 9u);
    // The variance pass fills the first half in five steps of 0.1. The four passes share the other
    // half, 0.125 each, which makes nine reports.
    const float expected[] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.625f, 0.75f, 0.875f, 1.0f};
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].first, 3);
        EXPECT_NEAR(calls[i].second, expected[i], 1e-4f) << i;
    }
}

TEST_F(Smooth, IterativeCurveActsInEveryPassAndMasksOnlyAtTheEnd) {
    const int w = 36, h = 28;
    const Image src = noisyGrey(w, h, 30000, 3000);
    auto plain = defaults("MP_calcPixelDeNoiseIterative", 0.1f);
    plain->p[2][0] = 1.0f;
    const Image effect = runCpu("MP_calcPixelDeNoiseIterative", w, h, src, plain.get());
    // Shows first that the effect is strong. With a weak one the comparisons below would hold
    // whatever the curve, opacity or mask did.
    EXPECT_LT(meanAbsDeviation(effect, 30000.0), 0.5 * meanAbsDeviation(src, 30000.0));

    // A curve at 0 leaves the variance pass and every min/max pass without effect.
    auto curveOff = defaults("MP_calcPixelDeNoiseIterative", 0.1f);
    curveOff->p[2][0] = 1.0f;
    // Slot 3 is the curve slot that the catalogue test at the end expects for this kernel.
    flatCurve(*curveOff, 3, 0.0f);
    EXPECT_LE(maxDiff(runCpu("MP_calcPixelDeNoiseIterative", w, h, src, curveOff.get()), src), 1);

    // Opacity 0 % gives the source through the conversion; 50 % lies half way to the 100 % result.
    auto none = defaults("MP_calcPixelDeNoiseIterative", 0.1f);
    none->p[2][0] = 1.0f;
    none->p[4][1] = 0.0f;
    // Exact equality with the converted source, not with the source itself: at opacity 0 the
    // values still pass through 0..1 and back.
    EXPECT_EQ(runCpu("MP_calcPixelDeNoiseIterative", w, h, src, none.get()), roundTripped(src));
    auto half = defaults("MP_calcPixelDeNoiseIterative", 0.1f);
    half->p[2][0] = 1.0f;
    half->p[4][1] = 50.0f;
    const Image mixed = runCpu("MP_calcPixelDeNoiseIterative", w, h, src, half.get());
    for (size_t i = 0; i < src.size(); ++i)
        ASSERT_NEAR(mixed[i], 0.5 * (src[i] + effect[i]), 1.5) << i;

    // A mask of weight 0 everywhere keeps the source exactly; one of weight 1 gives the unmasked result.
    auto zero = defaults("MP_calcPixelDeNoiseIterative", 0.1f);
    zero->p[2][0] = 1.0f;
    colourtest::setMask(*zero, 5, 0, colourtest::kZeroMask);
    // Compared with src itself and not with roundTripped(src): weight 0 must bypass the
    // conversion, unlike opacity 0 above.
    EXPECT_EQ(runCpu("MP_calcPixelDeNoiseIterative", w, h, src, zero.get()), src);
    auto unit = defaults("MP_calcPixelDeNoiseIterative", 0.1f);
    unit->p[2][0] = 1.0f;
    colourtest::setMask(*unit, 5, 0, colourtest::kUnitMask);
    EXPECT_LE(maxDiff(runCpu("MP_calcPixelDeNoiseIterative", w, h, src, unit.get()), effect), 1);
}

// --- smoothing family -------------------------------------------------------------------------------------

namespace {
// Equal luminance everywhere (green-only weights, green constant) with a red and blue checker.
Image equalLuminanceChecker(int w, int h) {
    // Green stays at 30000 everywhere. With green-only weights the smoothers then see no luminance
    // difference, however much red and blue jump.
    Image img = flat(w, h, 30000);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Cells of 2 x 2 pixels: in row 0 the columns 0 and 1 are off, 2 and 3 are on.
            const bool on = ((x / 2 + y / 2) & 1) != 0;
            px(img, w, x, y)[0] = on ? 50000 : 10000;
            px(img, w, x, y)[2] = on ? 15000 : 45000;
        }
    return img;
}
} // namespace

TEST_F(Smooth, ChannelSmoothMovesOnlyTheChosenChannels) {
    const int w = 32, h = 24;
    const Image src = oktest::patternImage(w, h, 3);
    auto none = defaults("MP_calcPixelChannelSmooth");
    // Slots 1, 2 and 3 hold the amounts for red, green and blue. With all three at 0 the picture
    // is merely converted and back.
    none->p[1][0] = none->p[2][0] = none->p[3][0] = 0.0f;
    EXPECT_EQ(runCpu("MP_calcPixelChannelSmooth", w, h, src, none.get()), roundTripped(src));

    auto red = defaults("MP_calcPixelChannelSmooth");
    red->p[1][0] = 1.0f;
    red->p[2][0] = red->p[3][0] = 0.0f;
    const Image out = runCpu("MP_calcPixelChannelSmooth", w, h, src, red.get());
    // The untouched channels still go through the conversion, so the converted source is the
    // reference and the comparison can be exact.
    const Image ref = roundTripped(src);
    size_t redChanged = 0;
    for (size_t i = 0; i < src.size(); i += 3) {
        EXPECT_EQ(out[i + 1], ref[i + 1]) << i;
        EXPECT_EQ(out[i + 2], ref[i + 2]) << i;
        redChanged += out[i] != ref[i];
    }
    // There are three values per pixel, so size / 6 is half of the pixels: 384 of 768 must have a
    // changed red.
    EXPECT_GT(redChanged, src.size() / 6);
}

TEST_F(Smooth, SmoothersTakeTheMeanOfEqualLuminance) {
    const int w = 30, h = 22;
    const Image src = equalLuminanceChecker(w, h);
    // Slider 0.01 is radius 5, as this family uses trunc(500 x slider); the catalogue test has 125
    // for 0.25.
    auto mean = defaults("MP_calcPixelChannelSmooth", 0.01f);
    greenLuminance(*mean);
    mean->p[1][0] = mean->p[2][0] = mean->p[3][0] = 1.0f;
    const Image m = runCpu("MP_calcPixelChannelSmooth", w, h, src, mean.get());
    // Makes sure the mean really moves the checker before it serves as the reference for
    // ImageSmooth.
    EXPECT_GT(maxDiff(m, src), 5000);
    // ImageSmooth at "Schärfe" 1: v is far below 1e-7, so the result is the mean.
    auto image = defaults("MP_calcPixelImageSmooth", 0.01f);
    greenLuminance(*image);
    image->p[1][0] = 1.0f;
    const Image smooth = runCpu("MP_calcPixelImageSmooth", w, h, src, image.get());
    EXPECT_LE(maxDiff(smooth, m), 1);
    // ColorSmooth with the reference (1, 1, 1) on a grey neighbourhood is ImageSmooth: h is 1 or, where
    // 1 - delta rounds to entry 65534 of the table, 0.99963.
    const Image grey = noisyGrey(w, h, 30000, 5000);
    auto colour = defaults("MP_calcPixelColorSmooth", 0.01f);
    colour->p[1][0] = 0.5f;
    auto same = defaults("MP_calcPixelImageSmooth", 0.01f);
    same->p[1][0] = 0.5f;
    const Image byImage = runCpu("MP_calcPixelImageSmooth", w, h, grey, same.get());
    // Without a visible effect here, the agreement tested below would say nothing.
    EXPECT_GT(maxDiff(byImage, grey), 1000);
    const Image byColour = runCpu("MP_calcPixelColorSmooth", w, h, grey, colour.get());
    // The slack is one count for rounding plus 0.04 % of the distance moved, enough for the factor
    // 0.99963. A pixel moved by 5000 may differ by 3.
    for (size_t i = 0; i < grey.size(); ++i)
        ASSERT_LE(std::abs(byColour[i] - byImage[i]), 1.0 + 0.0004 * std::abs(byImage[i] - grey[i])) << i;
}

TEST_F(Smooth, ColourReferenceChoosesWhereToSmooth) {
    const int w = 30, h = 22;
    // A red neighbourhood is far from the reference (1, 1, 1): the pixel is kept.
    Image red = noisyGrey(w, h, 30000, 8000);
    // With green and blue at 0 the noise remains in red alone, which gives the neighbourhood a
    // pure red colour.
    for (size_t i = 0; i < red.size(); i += 3)
        red[i + 1] = red[i + 2] = 0;
    auto image = defaults("MP_calcPixelImageSmooth", 0.01f);
    image->p[1][0] = 0.5f;
    // The control: plain ImageSmooth does change this picture, so it is the colour reference that
    // holds ColorSmooth back.
    EXPECT_GT(maxDiff(runCpu("MP_calcPixelImageSmooth", w, h, red, image.get()), red), 1000);
    auto colour = defaults("MP_calcPixelColorSmooth", 0.01f);
    EXPECT_LE(maxDiff(runCpu("MP_calcPixelColorSmooth", w, h, red, colour.get()), red), 1);

    // The sky colour weighs a grey neighbourhood's smoothing at about 0.026.
    const Image grey = noisyGrey(w, h, 30000, 8000);
    const Image full = runCpu("MP_calcPixelImageSmooth", w, h, grey, image.get());
    auto sky = defaults("MP_calcPixelSkySmooth", 0.01f);
    const Image part = runCpu("MP_calcPixelSkySmooth", w, h, grey, sky.get());
    int checked = 0;
    for (size_t i = 0; i < grey.size(); ++i) {
        const double moved = static_cast<double>(full[i]) - grey[i];
        // Small moves are left out because whole-number rounding would spoil the ratio. At 3000
        // one count shifts it by about 0.0003, but at 100 by 0.01, more than the 0.004 allowed.
        if (std::fabs(moved) < 3000.0)
            continue;
        ++checked;
        EXPECT_NEAR((static_cast<double>(part[i]) - grey[i]) / moved, 0.026, 0.004) << i;
    }
    // Guards against a loop that skipped nearly everything and so passed without testing.
    EXPECT_GT(checked, 20);
}

TEST_F(Smooth, ColourAndSkyNamesGiveTheSameBytes) {
    const int w = 33, h = 21;
    const Image src = oktest::patternImage(w, h, 11);
    for (int pano : {0, 1}) {
        MP_UI_SetPanoramaMode(pano);
        for (bool masked : {false, true}) {
            // Both names receive the sky defaults, so a difference could come from the name alone
            // and not from the reference colour.
            auto a = defaults("MP_calcPixelSkySmooth", 0.03f);
            if (masked) {
                setLayer(*a, 3, 9, 70);
                colourtest::setMask(*a, 4, 0, colourtest::kCentreMask);
            }
            // Copied before the first run, so that both kernels start from the same parameters
            // even if a run changes them.
            auto b = std::make_unique<Params>(*a);
            const Image colour = runCpu("MP_calcPixelColorSmooth", w, h, src, a.get());
            // Rules out that the two agree merely because neither did anything.
            EXPECT_NE(colour, roundTripped(src));
            EXPECT_EQ(colour, runCpu("MP_calcPixelSkySmooth", w, h, src, b.get())) << pano << masked;
        }
    }
}

TEST_F(Smooth, VeilingGlareLiftsSmallDifferences) {
    const int w = 41, h = 41;
    Image src = flat(w, h, 32768);
    const uint16_t low = 32768 - 655; // 0.01 below its surroundings
    // At radius 10 the window around (20, 20) lies fully inside the 41 x 41 picture, so clipping
    // plays no part.
    uint16_t* centre = px(src, w, 20, 20);
    centre[0] = centre[1] = centre[2] = low;
    auto strong = defaults("MP_calcPixelVeilingGlare", 0.02f);
    strong->p[1][0] = 1.0f;
    const Image out = runCpu("MP_calcPixelVeilingGlare", w, h, src, strong.get());
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(at(out, w, 20, 20, c), low - 0.0999 * 65535.0, 0.004 * 65535.0) << c;
    // A pixel equal to its local mean stays.
    EXPECT_LE(std::abs(at(out, w, 2, 2, 0) - 32768), 1);
    auto none = defaults("MP_calcPixelVeilingGlare", 0.02f);
    none->p[1][0] = 0.0f;
    const Image pattern = oktest::patternImage(w, h, 4);
    EXPECT_EQ(runCpu("MP_calcPixelVeilingGlare", w, h, pattern, none.get()), roundTripped(pattern));
}

// --- Focus ------------------------------------------------------------------------------------------------

TEST_F(Smooth, FocusShareOfTheMeanFollowsTheAngle) {
    // A bright pixel on a dark ground: alpha = (out - mean) / (pixel - mean), the mean taken from a run whose
    // centre lies far away (alpha about 1e-7 there).
    struct Case {
        const char* what;
        int w, h, x, y;
        float radius, cx, cy, alpha;
    };
    // cx and cy are fractions of the picture. In the second row 0.51 x 200 = 102 lies 2 pixels
    // from the tested one, 0.01 of the short side. In the third 0.25 x 400 = 100 lies 200 rows
    // away, one short side.
    const Case cases[] = {
        {"centre", 200, 200, 100, 100, 0.0f, 0.5f, 0.5f, 1.0f},
        {"0.01 short sides at radius 0 %", 200, 200, 100, 100, 0.0f, 0.51f, 0.5f, 0.25f},
        {"one short side at radius 100 %", 200, 400, 100, 300, 1.0f, 0.5f, 0.25f, 0.64f},
    };
    for (const Case& c : cases) {
        Image src = flat(c.w, c.h, 10000);
        uint16_t* p0 = px(src, c.w, c.x, c.y);
        p0[0] = p0[1] = p0[2] = 60000;
        auto p = defaults("MP_calcPixelFocus", 0.02f);
        p->p[1][0] = c.radius;
        p->p[2][0] = c.cx;
        p->p[2][1] = c.cy;
        const Image out = runCpu("MP_calcPixelFocus", c.w, c.h, src, p.get());
        auto far = defaults("MP_calcPixelFocus", 0.02f);
        far->p[1][0] = 0.0f;
        far->p[2][0] = 0.0f;
        // Picks the top or bottom edge, whichever is farther from the tested pixel, so that almost
        // nothing of the pixel itself remains.
        far->p[2][1] = c.y > c.h / 2 ? 0.0f : 1.0f;
        const Image meanRun = runCpu("MP_calcPixelFocus", c.w, c.h, src, far.get());
        const double mean = at(meanRun, c.w, c.x, c.y, 1);
        // The difference is the divisor of alpha below; a mean too near the pixel would magnify
        // rounding errors.
        ASSERT_GT(60000.0 - mean, 20000.0) << c.what;
        // The pixel is taken after conversion because the kernel's output has been through it too.
        const double alpha = (at(out, c.w, c.x, c.y, 1) - mean) / (roundTrip(60000) - mean);
        EXPECT_NEAR(alpha, c.alpha, 0.005) << c.what;
    }
}

TEST_F(Smooth, FocusClipsAlsoInPanoramaMode) {
    const int w = 30, h = 20;
    const Image src = oktest::patternImage(w, h, 5);
    auto p = defaults("MP_calcPixelFocus", 0.05f);
    const Image plain = runCpu("MP_calcPixelFocus", w, h, src, p.get());
    MP_UI_SetPanoramaMode(1);
    // Focus must ignore the panorama switch altogether, so the two results are compared byte for
    // byte.
    EXPECT_EQ(runCpu("MP_calcPixelFocus", w, h, src, p.get()), plain);
    // The others wrap.
    auto q = defaults("MP_calcPixelImageSmooth", 0.05f);
    const Image wrapped = runCpu("MP_calcPixelImageSmooth", w, h, src, q.get());
    MP_UI_SetPanoramaMode(0);
    // Shows that the switch does act on another kernel with the same picture; otherwise the
    // equality for Focus would prove nothing.
    EXPECT_NE(runCpu("MP_calcPixelImageSmooth", w, h, src, q.get()), wrapped);
}

// --- panorama ---------------------------------------------------------------------------------------------

TEST_F(Smooth, PanoramaColumnsWrapAroundTheWholeCircle) {
    // A 5-pixel-wide panorama equals the middle third of the same picture tiled three times wide.
    const int w = 5, h = 9;
    const Image narrow = oktest::patternImage(w, h, 12);
    // The tiled picture repeats every 5 columns, so wrapping at its own width of 15 meets the same
    // neighbours.
    Image wide(narrow.size() * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 3 * w; ++x)
            for (int c = 0; c < 3; ++c)
                wide[(static_cast<size_t>(y) * 3 * w + x) * 3 + c] = at(narrow, w, x % w, y, c);
    MP_UI_SetPanoramaMode(1);
    for (const Kernel& k : kernels()) {
        // Focus clips at the borders, and its effect depends on where a pixel lies in the picture,
        // so the middle third would not match.
        if (std::string(k.name) == "MP_calcPixelFocus")
            continue;
        // In the smoothing family these are radii 5 and 500, so the window reaches once and then a
        // hundred times around the 5 columns.
        for (float r : {0.01f, 1.0f}) {
            auto p = defaults(k.name, r);
            auto q = std::make_unique<Params>(*p);
            const Image a = runCpu(k.name, w, h, narrow, p.get());
            const Image b = runCpu(k.name, 3 * w, h, wide, q.get());
            // Collected in one flag so that a mismatch is reported once per kernel and radius and
            // not once per value.
            bool same = true;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    for (int c = 0; c < 3; ++c)
                        same = same && at(a, w, x, y, c) == at(b, 3 * w, x + w, y, c);
            EXPECT_TRUE(same) << k.name << " radius " << r;
            // An unchanged picture would satisfy the comparison too, so the kernel must have had
            // an effect.
            EXPECT_NE(a, roundTripped(narrow)) << k.name << " radius " << r;
        }
    }
}

TEST_F(Smooth, PanoramaRowsStartAtTheTopRowExactly) {
    // Radius 4 at loop step 2: row 1's lattice starts at row 1 when clipped (offsets -4, -2 lie above the
    // picture), at row 0 (offset -1) in panorama mode. Only the panorama result of row 1 sees row 0.
    const int w = 16, h = 12;
    const Image plain = flat(w, h, 20000);
    // Differs from plain in row 0 alone, so any difference between the two results comes from
    // reading that row.
    Image topRow = plain;
    for (int x = 0; x < w; ++x)
        px(topRow, w, x, 0)[0] = px(topRow, w, x, 0)[1] = px(topRow, w, x, 0)[2] = 21000;
    for (const std::string& name : familyNames()) {
        for (int pano : {0, 1}) {
            MP_UI_SetPanoramaMode(pano);
            // trunc(0.009 x 500) = 4. With step 2 the clipped lattice of row 1 reads rows 1, 3 and
            // 5 and misses row 0.
            auto p = defaults(name, 0.009f);
            p->loopstep = 2;
            auto q = std::make_unique<Params>(*p);
            const Image a = runCpu(name, w, h, plain, p.get());
            const Image b = runCpu(name, w, h, topRow, q.get());
            const bool rowOneMoved = at(a, w, 5, 1, 1) != at(b, w, 5, 1, 1);
            // Focus clips in both modes, so for it row 1 must not react even with the panorama
            // switch on.
            const bool wraps = pano == 1 && name != "MP_calcPixelFocus";
            EXPECT_EQ(rowOneMoved, wraps) << name << " panorama " << pano;
        }
    }
    MP_UI_SetPanoramaMode(0);
}

// --- the runner -------------------------------------------------------------------------------------------

TEST_F(Smooth, RunnerRunsEveryNameAndSkipsNeutralSettings) {
    // Forces the CPU path so that the result does not depend on the device of the machine;
    // TearDown lifts it again.
    MP_UI_SetCalcForceMode(MP_CALCMODE_CPU);
    const int w = 24, h = 20;
    const Image src = oktest::patternImage(w, h, 8);
    for (const Kernel& k : kernels()) {
        auto p = defaults(k.name, 0.03f);
        // The filler marks values that the kernel did not write; none may be left after the run.
        Image in = src, dst(src.size(), 0xBEEF);
        ASSERT_EQ(colourtest::run(k.name, w, h, in.data(), dst.data(), p.get()), 0) << k.name;
        EXPECT_EQ(std::count(dst.begin(), dst.end(), uint16_t(0xBEEF)), 0) << k.name;
        EXPECT_NE(dst, roundTripped(src)) << k.name;
        // The runner gets a writable input buffer but must leave it as it was.
        EXPECT_EQ(in, src) << k.name;
    }
    // A second picture stands in the destination. A skipped kernel has to leave it there: the
    // runner does not copy the source over, so dst equals before and not src.
    const Image before = oktest::patternImage(w, h, 9);
    struct Case {
        const char* name;
        int slot;
        float value;
        bool skipped;
    };
    // The pairs sit on both sides of the neutral limit: MinMax is skipped at strength 0.001 and
    // runs at 0.01, ImageSmooth is skipped at exactly 0 and runs at 0.01.
    const Case cases[] = {
        {"MP_calcPixelDeNoiseMinMax", 0, 0.001f, true},
        {"MP_calcPixelDeNoiseMinMax", 0, 0.01f, false},
        {"MP_calcPixelImageSmooth", 1, 0.0f, true},
        {"MP_calcPixelImageSmooth", 1, 0.01f, false},
    };
    for (const Case& c : cases) {
        auto p = defaults(c.name, 0.03f);
        p->p[c.slot][0] = c.value;
        Image in = src, dst = before;
        ASSERT_EQ(colourtest::run(c.name, w, h, in.data(), dst.data(), p.get()), 0);
        EXPECT_EQ(dst == before, c.skipped) << c.name << " at " << c.value;
    }
}

TEST_F(Smooth, ProgressCadences) {
    colourtest::initEngine(1);
    struct Case {
        const char* name;
        int height;
        size_t reports;
    };
    // Batches of 64 rows: 320 rows give 5 and 1088 give 17. MinMax reports each eighth batch
    // counted from 0, hence three reports.
    const Case cases[] = {
        {"MP_calcPixelDeNoiseVariance", 320, 5},  // every batch
        {"MP_calcPixelDeNoiseMinMax", 1088, 3},   // 17 batches: 0, 8 and 16
        {"MP_calcPixelImageSmooth", 320, 5},
        {"MP_calcPixelFocus", 320, 5},
    };
    for (const Case& c : cases) {
        const Image src = noisyGrey(4, c.height, 30000, 2000);
        auto p = defaults(c.name, 0.01f);
        oktest::ProgressRecorder rec;
        runCpu(c.name, 4, c.height, src, p.get(), 2);
        EXPECT_EQ(rec.calls().size(), c.reports) << c.name;
    }
}

TEST_F(Smooth, CatalogueRowsMatchTheKernels) {
    // curve is -1 where a kernel has no curve slot. geometry is the slot that setMask is given in
    // the tests above: 3 for MinMax, 5 for the iterative denoiser, 4 for SkySmooth.
    // marginAtQuarter is the border expected at slider 0.25.
    struct Case {
        const char* name;
        int curve, geometry, marginAtQuarter;
        bool whole, cpuOnly;
    };
    const Case cases[] = {
        {"MP_calcPixelDeNoiseVariance", 2, 4, 12, false, false},
        {"MP_calcPixelDeNoiseMinMax", 1, 3, 1, false, false},
        {"MP_calcPixelDeNoiseIterative", 3, 5, 12, false, true},
        {"MP_calcPixelChannelSmooth", -1, 5, 125, false, false},
        {"MP_calcPixelImageSmooth", 2, 4, 125, false, false},
        {"MP_calcPixelVeilingGlare", 2, 4, 125, false, false},
        {"MP_calcPixelColorSmooth", -1, 4, 125, false, false},
        {"MP_calcPixelSkySmooth", -1, 4, 125, false, false},
        {"MP_calcPixelFocus", -1, 4, 125, true, false},
    };
    for (const Case& c : cases) {
        // Slider 0.25 tells the radius rules apart: trunc(0.25 x 50) = 12 for the variance radius
        // and 0.25 x 500 = 125 for the smoothing family, while MinMax stays at 1.
        auto p = defaults(c.name, 0.25f);
        EXPECT_EQ(MP_GetSplineSlot(c.name), c.curve) << c.name;
        EXPECT_EQ(MP_GetGeometrySlot(c.name), c.geometry) << c.name;
        EXPECT_EQ(MP_GetKernelMargin(c.name, p.get()), c.marginAtQuarter) << c.name;
        // True for Focus alone, whose result depends on a pixel's place in the whole picture and
        // not just on its neighbourhood.
        EXPECT_EQ(MP_IsGeometryKernel(c.name), c.whole) << c.name;
        EXPECT_EQ(MP_IsCPUOnlyKernel(c.name) == 1, c.cpuOnly) << c.name;
    }
}
