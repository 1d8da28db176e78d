// The neighbourhood and focus-stacking weight kernels: radius, gain and threshold, the fixtures whose weights
// are known, the pyramids' levels and abort, bad slot values, refused memory, equal bytes for any task count,
// the shape rows no earlier run may leave behind, and their catalogue rows.
#include "test_colour_support.h"

#include "engine/fusion/mp_focus_stack.h"
#include "engine/fusion/mp_hdr_neighbourhood.h"
#include "engine/fusion/mp_merge.h"
#include "engine/fusion/mp_weight_window.h"
#include "engine/image/mp_resample.h"
#include "engine/mp_catalogue.h"
#include "engine/mp_kernels.h"
#include "engine/mp_settings.h"
#include "engine/mp_tasks.h"
#include "support/engine_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace colourtest;

// Names are looked up as strings, so a wrong spelling here shows up only at run time. The
// flat-image test relies on this list holding just the kernels that answer a flat grey with 1,
// apart from the entropy one, which it treats separately.
const char* const kNeighbourhood[] = {"MP_calcPixelHDRlinear",   "MP_calcPixelHDRlumrgb",
                                      "MP_calcPixelHDRloglinear", "MP_calcPixelHDRquadriclinear",
                                      "MP_calcPixelHDRsatlig",   "MP_calcPixelHDRlumentropy",
                                      "MP_calcPixelHDRdetail",   "MP_calcPixelHDRrgbdetail"};
// The two pyramid kernels build on the mse and mce kernels listed before them: the tests below
// rebuild pyramid results from those one-scale weights.
const char* const kFocus[] = {"MP_calcPixelHDRfocusstacklin",        "MP_calcPixelHDRfocusstacklum",
                              "MP_calcPixelHDRfocusstackrgb",        "MP_calcPixelHDRfocusstackvar",
                              "MP_calcPixelHDRfocusstackmse",        "MP_calcPixelHDRfocusstackmce",
                              "MP_calcPixelHDRfocusstackpyramidmse", "MP_calcPixelHDRfocusstackpyramidmce"};

// Joins both lists, neighbourhood kernels first. The vector holds pointers to string literals, so
// it can be returned and copied freely.
std::vector<const char*> allSixteen() {
    std::vector<const char*> v(std::begin(kNeighbourhood), std::end(kNeighbourhood));
    v.insert(v.end(), std::begin(kFocus), std::end(kFocus));
    return v;
}

// Each test starts with four tasks, and some restart the engine with other counts. The switches
// reset in TearDown are global, so resetting them there keeps a test that stops at a failed ASSERT
// from passing a refusal, hook or abort on to the next. The forced calculation mode is not among
// them; the test that sets it also resets it.
class HdrWeights : public ::testing::Test {
protected:
    void SetUp() override { initEngine(4); }
    void TearDown() override {
        MP_TestFailFusionMemory(false);
        MP_TestFailFocusMemory(0);
        MP_TestSetFocusLevelHook(nullptr);
        MP_UI_SetAbort(0);
        MP_UI_SetQuality(1.0f);
        MP_UI_SetPanoramaMode(0);
    }
};

// The fixture record: luminance from green alone, radius slider s0, halo 0.5, W = 1, s5 = 1.
std::unique_ptr<Params> fixtureParams(float s0, float s3) {
    auto p = newParams();
    p->previewscalingfactor = 1.0f;
    p->lumr = 0.0f;
    p->lumg = 1.0f;
    p->lumb = 0.0f;
    p->p[0][0] = s0;
    p->p[1][0] = 0.5f;
    // The gain is the cube of twice this slider, so 0.5 gives exactly 1 and leaves the expected
    // weights below unscaled.
    p->p[2][0] = 0.5f;
    p->p[3][0] = s3;
    p->p[5][0] = 1.0f;
    return p;
}

// Runs a kernel from three 16-bit channels to one 16-bit weight per pixel. The destination starts
// at 0 while the kernels write at least 1, so a 0 in the returned map marks a pixel that was not
// written; several tests depend on this. Without `result` the return code is dropped.
std::vector<uint16_t> weights(const char* name, const std::vector<uint16_t>& img, int w, int h, Params* p,
                              int* result = nullptr) {
    std::vector<uint16_t> out(static_cast<size_t>(w) * h, 0);
    // The kernel gets a copy, so the caller's picture can serve again for the next run.
    std::vector<uint16_t> in = img;
    const int r = run(name, w, h, in.data(), out.data(), p, 6, 2);
    if (result)
        *result = r;
    return out;
}

// Row by row, without a bounds check: x must be below w and y below the height.
uint16_t at(const std::vector<uint16_t>& m, int w, int x, int y) { return m[static_cast<size_t>(y) * w + x]; }

// Black with one pixel of the given colour at (cx, cy).
std::vector<uint16_t> onePixel(int w, int h, int cx, int cy, uint16_t r, uint16_t g, uint16_t b) {
    auto img = uniformImage(w, h, 0, 0, 0);
    // Index of the pixel's red value in interleaved data: (4, 4) in a picture 9 wide gives (4 * 9
    // + 4) * 3 = 120.
    const size_t i = (static_cast<size_t>(cy) * w + cx) * 3;
    img[i] = r;
    img[i + 1] = g;
    img[i + 2] = b;
    return img;
}

// The weight at every pixel by its Chebyshev distance from (cx, cy): 0, 1 (a side or a diagonal), 2 or more.
void expectRings(const std::vector<uint16_t>& m, int w, int h, int cx, int cy, uint16_t centre, uint16_t side,
                 uint16_t diagonal, uint16_t rest, const char* what) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int dx = std::abs(x - cx), dy = std::abs(y - cy);
            // Once the larger of dx and dy is 1, their sum tells the two cases apart: 1 for a
            // side, 2 for a diagonal.
            const uint16_t want = (dx == 0 && dy == 0) ? centre
                                  : std::max(dx, dy) == 1 ? (dx + dy == 1 ? side : diagonal)
                                                          : rest;
            EXPECT_EQ(at(m, w, x, y), want) << what << " at " << x << ", " << y;
        }
}

// --- radius, gain, threshold ----------------------------------------------------------------------------------

TEST_F(HdrWeights, RadiusGainAndThreshold) {
    const auto img = oktest::patternImage(12, 10, 5);
    for (const char* name : allSixteen()) {
        auto p = fixtureParams(0.0f, 0.5f);
        weights(name, img, 12, 10, p.get());
        // The window and KernelJob are globals that still hold the last run's values, so each must
        // be read before another kernel runs.
        EXPECT_EQ(MP_CurrentWeightWindow.radius, 1) << name;
        // Pairs of slider and gain, where gain = (2 * s2)^3: 0.25 gives 0.5^3 = 0.125, and 1 gives
        // 2^3 = 8.
        const std::pair<float, float> gains[] = {{0.0f, 0.0f}, {0.25f, 0.125f}, {0.5f, 1.0f}, {1.0f, 8.0f}};
        for (const auto& g : gains) {
            p->p[2][0] = g.first;
            weights(name, img, 12, 10, p.get());
            EXPECT_FLOAT_EQ(KernelJob.fval[1], g.second) << name << " s2 " << g.first;
        }
    }

    // s0 = 0.5 at full preview scale, quality 1, loop step 1 and multiplier 14: 25, step 2, radius 24.
    auto p = newParams();
    p->p[0][0] = 0.5f;
    p->previewscalingfactor = 1.0f;
    p->unit_kernel_multiplier = 1.0f;
    p->loopstep = 1;
    p->cpu_loopstep_mulitplier = 14.0f;
    MP_WeightWindow win;
    MP_PrepareWeightWindow(p.get(), &win);
    // 25 is not a multiple of the step 2, so the radius ends at 24, which is.
    EXPECT_EQ(win.radius, 24);
    EXPECT_EQ(win.step, 2);

    struct ThresholdCase {
        float base, power, s0;
        int w, h;
        float want;
    };
    // The wanted value is base * f(s0) / megapixels^power, with f = 1.875, 1 and 0.55 at s0 = 0.5,
    // 0.75 and 1. With power 0 the picture size drops out, as the first two pairs show. For 2000 x
    // 2000 it is 0.05 * 1.875 / 4^0.45 = 0.050239. In the last case 50000 * 50000 = 2.5e9 pixels
    // is more than a signed 32-bit int holds.
    const ThresholdCase cases[] = {
        {0.13f, 0.0f, 0.5f, 10, 10, 0.24375f},      {0.13f, 0.0f, 0.5f, 6000, 4000, 0.24375f},
        {0.13f, 0.0f, 1.0f, 10, 10, 0.0715f},       {0.13f, 0.0f, 1.0f, 6000, 4000, 0.0715f},
        {0.05f, 0.45f, 0.5f, 1000, 1000, 0.09375f}, {0.05f, 0.45f, 0.5f, 2000, 2000, 0.050239f},
        {0.05f, 0.45f, 0.75f, 50000, 50000, 0.05f / std::pow(2500.0f, 0.45f)}, // the product beyond 32 bits
    };
    for (const auto& c : cases)
        EXPECT_NEAR(MP_FocusThreshold(c.base, c.power, c.s0, c.w, c.h), c.want, 1e-6f) << c.w << "x" << c.h;
}

// --- neighbourhood weights ------------------------------------------------------------------------------------

TEST_F(HdrWeights, NeighbourhoodWeightsOfFlatImages) {
    const auto grey = uniformImage(9, 7, 30000, 30000, 30000);
    for (const char* name : kNeighbourhood) {
        auto p = fixtureParams(0.0f, 0.5f);
        const auto m = weights(name, grey, 9, 7, p.get());
        const auto [lo, hi] = std::minmax_element(m.begin(), m.end());
        // The entropy weight of a flat picture lies above the floor of 1, so no fixed value is
        // asked for, only that the pixels agree to within one unit.
        if (std::string(name) == "MP_calcPixelHDRlumentropy") {
            EXPECT_LE(*hi - *lo, 1) << name;
            EXPECT_GT(*lo, 1) << name;
        } else {
            EXPECT_EQ(*lo, 1) << name;
            EXPECT_EQ(*hi, 1) << name;
        }
    }
}

// With s0 = 0 the radius is 1, so the white pixel reaches only its eight neighbours in the linear
// kernel, and the rest stay at the floor of 1. At s3 = 0.5 the centre weighs about eight times a
// neighbour (8 * 3641 = 29128), as a difference from a 3 x 3 mean would: 8/9 of white against 1/9.
// At s3 = 1 the neighbours drop to the floor as well.
TEST_F(HdrWeights, LinearAndDetailOnOneWhitePixel) {
    const int W = 9, H = 9;
    const auto img = onePixel(W, H, 4, 4, 65535, 65535, 65535);
    auto p = fixtureParams(0.0f, 0.5f);
    expectRings(weights("MP_calcPixelHDRlinear", img, W, H, p.get()), W, H, 4, 4, 29129, 3641, 3641, 1, "s3 0.5");
    p = fixtureParams(0.0f, 1.0f);
    expectRings(weights("MP_calcPixelHDRlinear", img, W, H, p.get()), W, H, 4, 4, 58246, 1, 1, 1, "s3 1");

    // A new record with s3 back at 0.5, since the run before used 1.
    p = fixtureParams(0.0f, 0.5f);
    const auto d = weights("MP_calcPixelHDRdetail", img, W, H, p.get());
    EXPECT_EQ(at(d, W, 4, 4), 10300);
    for (const auto& o : {std::pair{0, 1}, {0, -1}, {1, 0}, {-1, 0}})
        EXPECT_EQ(at(d, W, 4 + o.first, 4 + o.second), 9633);
    for (const auto& o : {std::pair{1, 1}, {1, -1}, {-1, 1}, {-1, -1}})
        EXPECT_EQ(at(d, W, 4 + o.first, 4 + o.second), 8919);
    // The detail kernel reaches further than the linear one. Pixels exactly two away are left
    // unchecked; from three away on either axis the weight must be the floor.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (std::abs(x - 4) >= 3 || std::abs(y - 4) >= 3) {
                EXPECT_EQ(at(d, W, x, y), 1) << x << ", " << y;
            }
}

TEST_F(HdrWeights, SaturationSeesBlueOnlyThroughTheLuminance) {
    const int W = 13, H = 11;
    const auto base = oktest::patternImage(W, H, 3);
    auto blue = base;
    for (size_t i = 2; i < blue.size(); i += 3)
        blue[i] = static_cast<uint16_t>(blue[i] ^ 0x5a5a);
    // The XOR changes every blue value and leaves red and green alone. With lumb = 0 the two
    // pictures must therefore give equal bytes, and with 0.5 the changed luminance must show in
    // the weights.
    for (float lumb : {0.0f, 0.5f}) {
        auto p = fixtureParams(0.1f, 0.5f);
        // Green gives up what blue gains, so the luminance factors still add up to 1.
        p->lumg = 1.0f - lumb;
        p->lumb = lumb;
        const auto a = weights("MP_calcPixelHDRsatlig", base, W, H, p.get());
        const auto b = weights("MP_calcPixelHDRsatlig", blue, W, H, p.get());
        if (lumb == 0.0f)
            EXPECT_EQ(a, b);
        else
            EXPECT_NE(a, b);
    }
}

// --- focus weights ---------------------------------------------------------------------------------------------

TEST_F(HdrWeights, FocusLinOnOneRedPixel) {
    const int W = 8, H = 7;
    const auto img = onePixel(W, H, 3, 3, 65535, 0, 0);
    auto p = fixtureParams(0.0f, 0.0f);
    // The fixture takes luminance from green alone, which would make a pure red pixel black, so
    // red takes over here.
    p->lumr = 1.0f;
    p->lumg = 0.0f;
    // With threshold 0 and gain 1 the weights are the plain differences from the 3 x 3 mean: 65535
    // * 8/9 = 58253 at the centre and 65535 / 9 = 7282 at each neighbour.
    expectRings(weights("MP_calcPixelHDRfocusstacklin", img, W, H, p.get()), W, H, 3, 3, 58253, 7282, 7282, 1,
                "red pixel");
}

TEST_F(HdrWeights, FocusWeightsWithoutGainOrStructureAreOne) {
    const int W = 23, H = 17;
    const auto pattern = oktest::patternImage(W, H, 8);
    const auto flat = uniformImage(W, H, 12000, 40000, 7000);
    for (const char* name : kFocus) {
        auto p = fixtureParams(0.3f, 0.7f);
        // Slider 0 gives gain 0, so even a picture full of structure must fall to the floor of 1.
        p->p[2][0] = 0.0f;
        const auto m = weights(name, pattern, W, H, p.get());
        EXPECT_TRUE(std::all_of(m.begin(), m.end(), [](uint16_t v) { return v == 1; })) << name << " without gain";
        for (float s3 : {0.0f, 1.0f}) {
            // Now the highest gain, 8, on a flat colour: with no differences to amplify, the
            // weight stays 1 even at threshold 0 (s3 = 0). The colour is not grey, so a kernel
            // that took differences between channels for structure would fail.
            p->p[2][0] = 1.0f;
            p->p[3][0] = s3;
            const auto f = weights(name, flat, W, H, p.get());
            EXPECT_TRUE(std::all_of(f.begin(), f.end(), [](uint16_t v) { return v == 1; })) << name << " flat";
        }
    }
}

TEST_F(HdrWeights, RgbGradientTakesAFirstRowPixelAsItsOwnUpperNeighbour) {
    // Only (1, 0) is lit: its upper neighbour is itself, so D holds the three differences below, left and right.
    auto img = onePixel(3, 3, 1, 0, 1200, 0, 0);
    auto p = newParams();
    // Two planes of 3 x 3 floats, one after the other. The fill of -1 is no value a sum of
    // absolute differences can give, so an unwritten cell fails the checks.
    std::vector<float> planes(2 * 9, -1.0f);
    // The row function is called without the runner, so the test fills in the job itself. The job
    // holds bare pointers, so img and planes must outlive the call.
    KernelJob.width = 3;
    KernelJob.height = 3;
    KernelJob.src = img.data();
    KernelJob.aux[1] = planes.data();
    KernelJob.aux[2] = planes.data() + 9;
    TaskFuncParams t{};
    t.firstRow = 0;
    // The end row is exclusive: 0 to 3 covers the whole picture.
    t.endRow = 3;
    t.params = p.get();
    t.job = &KernelJob;
    MP_calcFocusRgbGradientRows(t);
    // Each difference of 1200 adds 1200 / 12 = 100. The lit pixel has three of them, giving 300;
    // were the row below taken as its upper neighbour, it would have four.
    EXPECT_EQ(planes[1], 3600.0f / 12.0f);
    EXPECT_EQ(planes[4], 100.0f); // (1, 1): its upper neighbour differs by 1200
    // At (0, 0) only the right neighbour differs.
    EXPECT_EQ(planes[0], 100.0f);
}

// Level, width and height of each pyramid level, in the order they ran. It lives outside the tests
// because the hooks are lambdas without captures; each test clears it before setting a hook.
std::vector<std::array<int, 3>> g_levels;

// Rebuilds the pyramid from public parts and compares every pixel: shrink the picture to each
// level's size, run the one-scale kernel on it, enlarge the weights to full size, and average the
// three maps.
TEST_F(HdrWeights, PyramidAveragesThreeLevels) {
    const int W = 10, H = 10;
    const auto img = oktest::patternImage(W, H, 21);
    // Threshold 0 (s3 = 0): the pyramid's constants drop out, so each level is the one-scale kernel's weights.
    auto p = fixtureParams(0.02f, 0.0f);
    g_levels.clear();
    MP_TestSetFocusLevelHook([](int l, int w, int h) { g_levels.push_back({l, w, h}); });
    const auto pyramid = weights("MP_calcPixelHDRfocusstackpyramidmse", img, W, H, p.get());
    // The hook goes before the reference runs below, so g_levels holds the pyramid's own levels
    // alone.
    MP_TestSetFocusLevelHook(nullptr);
    // Each level halves the sides and rounds down: 10, 5, 2.
    const std::vector<std::array<int, 3>> want = {{0, 10, 10}, {1, 5, 5}, {2, 2, 2}};
    EXPECT_EQ(g_levels, want);

    // Three 16-bit weights can add up to 196605, which needs more than 16 bits.
    std::vector<uint32_t> sum(static_cast<size_t>(W) * H, 0);
    for (const auto& l : want) {
        std::vector<uint16_t> small(static_cast<size_t>(l[1]) * l[2] * 3);
        MP_ZoomThreaded(l[1], l[2], l[1], W, H, 0, 0, W, H, img.data(), small.data());
        auto q = fixtureParams(0.02f, 0.0f);
        const auto m = weights("MP_calcPixelHDRfocusstackmse", small, l[1], l[2], q.get());
        std::vector<uint16_t> big(static_cast<size_t>(W) * H);
        MP_ResampleThreaded3(W, H, W, l[1], l[2], 0, 0, l[1], l[2], m.data(), big.data());
        // Level 0 is already full size, so its weights are added as they are and the resampled
        // copy is ignored.
        for (size_t i = 0; i < sum.size(); ++i)
            sum[i] += l[0] == 0 ? m[i] : big[i];
    }
    // The average is an integer division that drops the remainder: weights 1, 1 and 2 give 4 / 3 =
    // 1.
    for (size_t i = 0; i < sum.size(); ++i)
        ASSERT_EQ(pyramid[i], sum[i] / 3) << i;
}

// --- faults and bad input --------------------------------------------------------------------------------------

TEST_F(HdrWeights, NoRowOfAnEarlierRunReachesTheWindow) {
    const int W = 61, H = 47;
    const auto img = oktest::patternImage(W, H, 4);
    MP_UI_SetQuality(0.95f);
    for (const char* name : allSixteen())
        for (float s0 : {0.218f, 1.0f}) {
            auto p = fixtureParams(s0, 0.4f);
            p->lumr = p->lumb = 0.25f;
            p->lumg = 0.5f;
            p->kernel_exponent = 2.0f;
            // The reference comes from the same record before its tables are scrambled, so a later
            // difference can only stem from leftover table contents.
            const auto fresh = weights(name, img, W, H, p.get());
            // Scrambled half-widths and NaN spatial weights: the runner rebuilds its own disc, the kernel the
            // rows beyond it and the weights it reads.
            for (int i = 0; i < MP_KERNEL_LX_SIZE; ++i)
                p->lx[i] = static_cast<int16_t>((i * 7919) % 501);
            // NaN spreads through sums and products, so a weight read without being rebuilt would
            // disturb the result rather than pass unnoticed.
            std::fill(MP_SpatialWeights, MP_SpatialWeights + MP_WEIGHT_TABLE_SIZE * MP_WEIGHT_TABLE_SIZE,
                      std::numeric_limits<float>::quiet_NaN());
            EXPECT_EQ(weights(name, img, W, H, p.get()), fresh) << name << " s0 " << s0;
            // Straight to the dispatcher, with nothing of the runner before it.
            for (int i = 0; i < MP_KERNEL_LX_SIZE; ++i)
                p->lx[i] = static_cast<int16_t>((i * 104729) % 501);
            // A different multiplier above and a second NaN fill are needed here, because the run
            // before has rebuilt the tables and would otherwise hand over good values.
            std::fill(MP_SpatialWeights, MP_SpatialWeights + MP_WEIGHT_TABLE_SIZE * MP_WEIGHT_TABLE_SIZE,
                      std::numeric_limits<float>::quiet_NaN());
            std::vector<uint16_t> in = img, out(static_cast<size_t>(W) * H, 0);
            EXPECT_EQ(MP_FindKernel(name)(W, H, in.data(), out.data(), 6, 2, p.get()), 0);
            EXPECT_EQ(out, fresh) << name << " s0 " << s0 << " direct";
        }
}

// A radius of 48 means a window 97 pixels across, which still fits inside the 120 x 104 picture,
// so the largest window is used in full around the middle.
TEST_F(HdrWeights, RadiusSliderBeyondOneRunsAsOne) {
    const int W = 120, H = 104;
    const auto img = oktest::patternImage(W, H, 6);
    MP_UI_SetQuality(1.0f);
    for (const char* name : allSixteen()) {
        auto p = fixtureParams(1.0f, 0.3f);
        const auto one = weights(name, img, W, H, p.get());
        EXPECT_EQ(MP_CurrentWeightWindow.radius, 48) << name;
        p->p[0][0] = 30.0f;
        EXPECT_EQ(weights(name, img, W, H, p.get()), one) << name;
    }
}

TEST_F(HdrWeights, PyramidsOnTinyImagesAndAfterAnAbort) {
    for (const char* name : {"MP_calcPixelHDRfocusstackpyramidmse", "MP_calcPixelHDRfocusstackpyramidmce"}) {
        // Sides stop shrinking at 1, so a 1 x 7 picture goes through 1 x 3 to 1 x 1 and all three
        // levels still run.
        for (const auto& size : {std::pair{3, 3}, {1, 7}, {7, 1}}) {
            g_levels.clear();
            MP_TestSetFocusLevelHook([](int l, int w, int h) { g_levels.push_back({l, w, h}); });
            auto p = fixtureParams(0.5f, 0.2f);
            p->p[2][0] = 1.0f;
            int r = -9;
            const auto m = weights(name, oktest::patternImage(size.first, size.second, 2), size.first, size.second,
                                   p.get(), &r);
            EXPECT_EQ(r, 0);
            ASSERT_EQ(g_levels.size(), 3u) << name;
            EXPECT_EQ(g_levels[2], (std::array<int, 3>{2, 1, 1})) << name;
            EXPECT_TRUE(std::none_of(m.begin(), m.end(), [](uint16_t v) { return v == 0; })) << name;
        }

        // An abort after the full-size level: its weights stay, nothing is enlarged or averaged.
        const int W = 24, H = 18;
        const auto img = oktest::patternImage(W, H, 12);
        // With s3 = 0 the threshold is 0, which removes the constants in which the pyramid and the
        // one-scale kernel differ. Only then can the first level equal `full` byte for byte.
        auto p = fixtureParams(0.05f, 0.0f);
        p->p[2][0] = 1.0f;
        const std::string one = std::string(name) == "MP_calcPixelHDRfocusstackpyramidmse"
                                    ? "MP_calcPixelHDRfocusstackmse"
                                    : "MP_calcPixelHDRfocusstackmce";
        const auto full = weights(one.c_str(), img, W, H, p.get());
        g_levels.clear();
        MP_TestSetFocusLevelHook([](int l, int w, int h) {
            g_levels.push_back({l, w, h});
            if (l == 0)
                MP_UI_SetAbort(1);
        });
        int r = -9;
        const auto out = weights(name, img, W, H, p.get(), &r);
        // An abort is not an error: the run still returns 0.
        EXPECT_EQ(r, 0);
        // The flag is global and would also stop the next kernel of the loop, so it is cleared
        // before the checks.
        MP_UI_SetAbort(0);
        MP_TestSetFocusLevelHook(nullptr);
        EXPECT_EQ(g_levels.size(), 1u);
        EXPECT_EQ(out, full) << name;
    }
}

// Puts each bad value into slots 0 to 3 at once, together with each bad exponent in slot 5. The
// weights are integers, so a NaN could not be seen in them; the check is that the run succeeds and
// no weight falls below the floor of 1.
TEST_F(HdrWeights, BadSlotValuesGiveWeightsInRange) {
    const int W = 19, H = 13;
    const auto img = oktest::patternImage(W, H, 9);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float values[] = {nan, inf, -inf, 5.0f, -3.0f};
    const float exponents[] = {nan, -1.0f, 1000.0f};
    for (const char* name : allSixteen())
        for (float v : values)
            for (float s5 : exponents) {
                auto p = fixtureParams(v, v);
                p->p[1][0] = v;
                p->p[2][0] = v;
                p->p[5][0] = s5;
                int r = -9;
                const auto m = weights(name, img, W, H, p.get(), &r);
                EXPECT_EQ(r, 0) << name;
                EXPECT_TRUE(std::none_of(m.begin(), m.end(), [](uint16_t w) { return w == 0; }))
                    << name << " slot " << v << " s5 " << s5;
            }
}

TEST_F(HdrWeights, RefusedMemoryLeavesTheDestination) {
    const int W = 16, H = 12;
    const auto img = oktest::patternImage(W, H, 10);
    // 777 is a mark the destination must still carry after a refusal. The weights helper hides its
    // destination's earlier contents, so these runs call the runner directly.
    const std::vector<uint16_t> before(static_cast<size_t>(W) * H, 777);
    auto refusedRun = [&](const char* name) {
        auto p = fixtureParams(0.2f, 0.3f);
        std::vector<uint16_t> in = img, out = before;
        const int r = MP_RunKernelOnCPU(name, W, H, in.data(), out.data(), 6, 2, p.get(), -1, 0, 1);
        EXPECT_EQ(r, -1) << name;
        EXPECT_EQ(out, before) << name;
    };
    MP_TestFailFusionMemory(true);
    for (const char* name : allSixteen())
        refusedRun(name);
    // Must be off before the next loop, or the refusals there would come from this switch and say
    // nothing about the separate parts.
    MP_TestFailFusionMemory(false);
    // Each part makes a different allocation of the pyramids fail; whichever it is, the
    // destination must stay untouched.
    for (int part : {1, 2, 3}) {
        MP_TestFailFocusMemory(part);
        refusedRun("MP_calcPixelHDRfocusstackpyramidmse");
        refusedRun("MP_calcPixelHDRfocusstackpyramidmce");
    }
}

// --- threads --------------------------------------------------------------------------------------------------

TEST_F(HdrWeights, EqualBytesForAnyTaskCountAndEveryRowWritten) {
    const int W = 317, H = 211;
    const auto img = oktest::patternImage(W, H, 14);
    for (const char* name : allSixteen()) {
        // The run with one task becomes the reference for those with 2 and 16.
        std::vector<uint16_t> first;
        for (int tasks : {1, 2, 16}) {
            initEngine(tasks);
            auto p = fixtureParams(0.12f, 0.3f);
            p->p[2][0] = 1.0f;
            const auto m = weights(name, img, W, H, p.get());
            if (first.empty())
                first = m;
            else
                EXPECT_EQ(m, first) << name << " with " << tasks << " tasks";
        }
    }
    // Both heights leave one row over when shared out equally: 1537 = 4 * 384 + 1 and 6145 = 16 *
    // 384 + 1. A split that lost the remainder would leave zeros in the map. A width of 5 keeps
    // the runs short.
    for (const auto& c : {std::pair{1537, 4}, {6145, 16}}) {
        initEngine(c.second);
        const auto tall = oktest::patternImage(5, c.first, 15);
        for (const char* name : allSixteen()) {
            auto p = fixtureParams(0.0f, 0.3f);
            const auto m = weights(name, tall, 5, c.first, p.get());
            EXPECT_TRUE(std::none_of(m.begin(), m.end(), [](uint16_t v) { return v == 0; }))
                << name << " height " << c.first;
        }
    }
}

// --- registration -----------------------------------------------------------------------------------------------

TEST_F(HdrWeights, CatalogueRowsAndTheNameTable) {
    auto p = newParams();
    p->p[0][0] = 0.5f;
    p->previewscalingfactor = 0.5f;
    const std::vector<std::string> cpuOnly = {"MP_calcPixelHDRdetail", "MP_calcPixelHDRrgbdetail",
                                              "MP_calcPixelHDRfocusstackpyramidmse",
                                              "MP_calcPixelHDRfocusstackpyramidmce"};
    for (const char* name : allSixteen()) {
        EXPECT_NE(MP_FindKernel(name), nullptr) << name;
        // At half preview scale the margin is 12, half the radius of 24 that the same slider gives
        // at full scale.
        EXPECT_EQ(MP_GetKernelMargin(name, p.get()), 12) << name;
        EXPECT_EQ(MP_GetGeometrySlot(name), -1) << name;
        EXPECT_EQ(MP_GetSplineSlot(name), -1) << name;
        const bool focus = std::string(name).find("focusstack") != std::string::npos;
        EXPECT_EQ(MP_IsFocusStackKernel(name), focus) << name;
        // Checked in one direction only: the test says nothing about the CPU-only flag of the
        // other twelve.
        if (std::find(cpuOnly.begin(), cpuOnly.end(), name) != cpuOnly.end()) {
            EXPECT_EQ(MP_IsCPUOnlyKernel(name), 1) << name;
        }
    }
    // In forced CPU mode each runs through the runner from 6 to 2 bytes a pixel.
    MP_UI_SetCalcForceMode(MP_CALCMODE_CPU);
    const auto img = oktest::patternImage(9, 8, 1);
    for (const char* name : allSixteen()) {
        auto q = fixtureParams(0.1f, 0.3f);
        q->p[2][0] = 1.0f;
        int r = -9;
        // The runner's messages go to stdout. Each capture must be ended by reading it before the
        // next one starts, so both calls stay inside the loop.
        testing::internal::CaptureStdout();
        const auto m = weights(name, img, 9, 8, q.get(), &r);
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(r, 0) << name;
        EXPECT_EQ(log.find("unknown kernel"), std::string::npos) << log;
        EXPECT_TRUE(std::none_of(m.begin(), m.end(), [](uint16_t v) { return v == 0; })) << name;
    }
    // TearDown does not restore this mode, so it has to be reset here.
    MP_UI_SetCalcForceMode(MP_CALCMODE_NONE);
}

} // namespace
