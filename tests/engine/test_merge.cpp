// Exposure fusion: the per-pixel weight kernels, the fusion into 16-bit and float pictures, the false-colour
// map, the weight view, the dynamic range and the weight-map blur.
#include "test_colour_support.h"

#include "engine/fusion/mp_merge.h"
#include "engine/mp_settings.h"
#include "engine/mp_tasks.h"
#include "support/engine_fixtures.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <thread>

namespace {

using namespace colourtest;

// The switches and statistics used here are global to the process. TearDown puts them back even
// when an assertion ends a test early, so a test may leave memory failure or panorama mode on at
// its end.
class Fusion : public ::testing::Test {
protected:
    void SetUp() override {
        initEngine(4);
        MP_MergeResetLumStats();
    }
    void TearDown() override {
        MP_TestFailFusionMemory(false);
        MP_UI_SetPanoramaMode(0);
        MP_MergeResetLumStats();
    }
};

// --- weight kernels -----------------------------------------------------------------------------------------------

std::vector<uint16_t> weightMap(const char* name, const std::vector<uint16_t>& img, int w, int h, float s2, float s3,
                                float s5, int* result = nullptr) {
    // Sets the four slots the weight kernels are tested with; slot 1 is the same for all of these
    // tests. The image is copied because the kernel is handed a writable pointer.
    auto p = newParams();
    p->p[1][0] = 0.5f;
    p->p[2][0] = s2;
    p->p[3][0] = s3;
    p->p[5][0] = s5;
    // Filled with 0, which the kernels' smallest weight of 1 never equals. A plane still at 0
    // therefore means that the kernel wrote nothing.
    std::vector<uint16_t> out(static_cast<size_t>(w) * h, 0);
    std::vector<uint16_t> in = img;
    const int r = run(name, w, h, in.data(), out.data(), p.get(), 6, 2);
    if (result)
        *result = r;
    return out;
}

// True for an empty vector as well, so it proves something only for planes that have pixels.
bool allEqual(const std::vector<uint16_t>& v, uint16_t x) {
    return std::all_of(v.begin(), v.end(), [x](uint16_t e) { return e == x; });
}

TEST_F(Fusion, AverageWeightIsOneValueForTheWholeImage) {
    const auto img = oktest::patternImage(31, 17, 3);
    // The factor times 65535, truncated: 0.625 gives 40959.375 and so 40959. Factors above 1 stop
    // at 65535; zero and negative ones give 1, not 0. The patterned image shows that the pixels
    // have no influence.
    const std::pair<float, uint16_t> cases[] = {{0.625f, 40959}, {1.0f, 65535}, {1.5f, 65535}, {0.0f, 1}, {-0.2f, 1}};
    for (const auto& c : cases)
        EXPECT_TRUE(allEqual(weightMap("MP_calcPixelHDRaverage", img, 31, 17, c.first, 0.5f, 1.0f), c.second))
            << c.first;
}

// Looks at points where the result is known without working through a kernel's table: no exposure
// weight, black and white, grey against a strong colour, and the entropy of black.
TEST_F(Fusion, TableWeightKernels) {
    const int W = 40, H = 20;
    const auto img = oktest::patternImage(W, H, 9);
    // No exposure weight: every kernel but the average writes the smallest weight.
    for (const char* name : {"MP_calcPixelFastHDRentropy", "MP_calcPixelFastHDRdistance", "MP_calcPixelFastHDRabsdist",
                             "MP_calcPixelFastHDRrgrbgb"})
        EXPECT_TRUE(allEqual(weightMap(name, img, W, H, 0.0f, 0.5f, 1.0f), 1)) << name;

    // Absolute distance from night level 0 at weight 1: black weighs most, white least.
    auto bw = uniformImage(2, 1, 0, 0, 0);
    // Values 3 to 5 are the second pixel's channels, so the picture is one black pixel and then
    // one white one.
    bw[3] = bw[4] = bw[5] = 65535;
    const auto abs = weightMap("MP_calcPixelFastHDRabsdist", bw, 2, 1, 0.5f, 0.0f, 1.0f);
    EXPECT_EQ(abs[0], 65535);
    EXPECT_EQ(abs[1], 1);

    // The colour mix weighs a grey pixel (no channel difference) at the minimum.
    auto grey = uniformImage(W, H, 30000, 30000, 30000);
    EXPECT_TRUE(allEqual(weightMap("MP_calcPixelFastHDRrgrbgb", grey, W, H, 0.8f, 0.4f, 0.7f), 1));
    // ... and a coloured one above it.
    auto red = uniformImage(W, H, 60000, 3000, 3000);
    // A loose lower bound; the point is to be well away from the minimum of 1 that grey gets, not
    // to fix the exact weight.
    EXPECT_GT(weightMap("MP_calcPixelFastHDRrgrbgb", red, W, H, 0.8f, 0.4f, 1.0f)[0], 1000);

    // Entropy of black at exponent 1 is next to nothing.
    EXPECT_EQ(weightMap("MP_calcPixelFastHDRentropy", uniformImage(3, 3, 0, 0, 0), 3, 3, 1.0f, 0.0f, 1.0f)[0], 1);
}

TEST_F(Fusion, TableKernelsWithoutScratchLeaveTheDestination) {
    const int W = 16, H = 8;
    const auto img = oktest::patternImage(W, H, 1);
    // Scratch memory left by an earlier kernel could be used again, and then the refused
    // allocation would not be met. It has to go before the switch is set.
    MP_FreeScratchBuffer();
    MP_TestFailFusionMemory(true);
    for (const char* name : {"MP_calcPixelFastHDRentropy", "MP_calcPixelFastHDRdistance", "MP_calcPixelFastHDRabsdist"}) {
        int r = 0;
        EXPECT_TRUE(allEqual(weightMap(name, img, W, H, 0.5f, 0.5f, 1.0f, &r), 0)) << name;
        EXPECT_EQ(r, -1) << name;
    }
    // The others need no scratch.
    int r = -9;
    // Runs with memory still refused, and r starts at -9, which is neither result, so the 0 must
    // come from this call.
    EXPECT_TRUE(allEqual(weightMap("MP_calcPixelHDRaverage", img, W, H, 0.625f, 0.5f, 1.0f, &r), 40959));
    EXPECT_EQ(r, 0);
}

// --- fusion -------------------------------------------------------------------------------------------------------

struct Exposure {
    // One exposure with everything a merge reads and writes. The context holds bare pointers into
    // the vectors beside it, so a vector must not be reallocated, and a copied Exposure still
    // points into the original until its pointers are set again. The constructor sizes output from
    // image, so image must stay declared before it.
    int w, h;
    std::vector<uint16_t> image, weights, output;
    std::vector<int16_t> masks;
    // Zeroed, so that the entries a test doesn't fill are null and take no part, and the float
    // picture and the weight view are not asked for.
    HDRMergeContext ctx{};

    // Gives every pixel the same weight and mask. The output starts at 3 throughout, a mark by
    // which later checks tell an untouched output from a written one.
    Exposure(int width, int height, uint16_t weight, int16_t mask, uint32_t seed = 1)
        : w(width), h(height), image(oktest::patternImage(width, height, seed)),
          weights(static_cast<size_t>(width) * height, weight), output(image.size(), 3),
          masks(static_cast<size_t>(width) * height, mask) {
        ctx.width = w;
        ctx.height = h;
        ctx.images[0] = image.data();
        ctx.weights[0] = weights.data();
        ctx.masks[0] = masks.data();
        ctx.output = output.data();
    }
};

TEST_F(Fusion, OneExposureKeepsItsValues) {
    // Whatever its weight (odd ones included) one exposure has the whole share: every value stays.
    for (const uint16_t weight : {65535, 40959, 33, 101, 401, 1}) {
        Exposure e(2, 1, weight, 0);
        e.image = {65535, 32768, 0, 1, 8191, 40000}; // same size: the context's pointer stays valid
        ASSERT_EQ(MP_MergeRows(&e.ctx, 0, 1), 0);
        EXPECT_EQ(std::vector<uint16_t>(e.output.begin(), e.output.begin() + 6), e.image) << weight;
    }
    // A strongly negative mask limits the weight to 32: the whole share, the pixel unchanged.
    Exposure low(50, 7, 1000, -20000, 4);
    ASSERT_EQ(MP_MergeRows(&low.ctx, 0, 7), 0);
    EXPECT_TRUE(low.output == low.image);
}

// A brushed mask ramp across one exposure of a flat grey: the fused row follows the ramp monotonically (here:
// stays flat), with no step where the weight reaches its floor.
TEST_F(Fusion, MaskRampOnOneExposureHasNoStep) {
    const int W = 1024;
    for (const uint16_t weight : {33, 401, 40959, 65535}) {
        Exposure e(W, 1, weight, 0);
        e.image.assign(e.image.size(), 65535);
        // The ramp runs through nearly the whole 16-bit range: -32768 at x = 0 and -32768 + 1023 *
        // 64 = 32704 at the last pixel, which still fits. A wider picture would need a smaller
        // step.
        for (int x = 0; x < W; ++x)
            e.masks[x] = static_cast<int16_t>(-32768 + x * 64);
        ASSERT_EQ(MP_MergeRows(&e.ctx, 0, 1), 0);
        // Red stands for the pixel. Not falling from one pixel to the next, together with both
        // ends at 65535, holds the whole row at 65535.
        for (int x = 1; x < W; ++x)
            ASSERT_GE(e.output[3 * x], e.output[3 * (x - 1)]) << "weight " << weight << " x " << x;
        EXPECT_EQ(e.output[0], 65535);
        EXPECT_EQ(e.output[3 * (W - 1)], 65535);
    }
}

// The shares are parts of 8192. Truncating each one loses less than 1, so fewer units are missing
// than there are weights, and the largest weight takes them; without that a fused white would come
// out slightly dark.
TEST_F(Fusion, SharesSumToTheWhole) {
    const struct {
        std::vector<int32_t> w;
        std::vector<int32_t> f;
    } cases[] = {
        {{33}, {8192}},
        {{65535}, {8192}},
        {{32, 32}, {4096, 4096}},
        {{33, 33, 33}, {2732, 2730, 2730}},    // 2730.67 each: the remainder 2 to the first of the equal largest
        {{100, 200, 300}, {1365, 2730, 4097}}, // 1365.33, 2730.67, 4096: the remainder 1 to 300
        {{131069, 32}, {8191, 1}},             // 8190.0 and 1.99 truncated: the remainder 1 to the largest
        {{32, 131069}, {1, 8191}},
    };
    for (const auto& c : cases) {
        // Starts at -1, which is no possible share, so an element that was not written shows up.
        std::vector<int32_t> f(c.w.size(), -1);
        MP_FusionShares(c.w.data(), static_cast<int>(c.w.size()), f.data());
        EXPECT_EQ(f, c.f) << c.w.size() << " weights, first " << c.w[0];
    }
    // A pseudo-random sweep: the shares always sum to 8192 and never drop below the truncated proportion.
    uint32_t s = 7;
    for (int k = 0; k < 20000; ++k) {
        int32_t w[4];
        // Two, three or four weights in turn.
        const int n = 2 + k % 3;
        int64_t sum = 0;
        for (int i = 0; i < n; ++i) {
            // A fixed seed and unsigned wrap-around make the sweep the same on every run. The low
            // 8 bits are dropped below because they repeat in short cycles in a generator of this
            // kind.
            s = s * 1664525u + 1013904223u;
            // Gives 32 to 32 + 131037 = 131069, the same ends as in the table above.
            w[i] = 32 + static_cast<int32_t>((s >> 8) % 131038);
            sum += w[i];
        }
        int32_t f[4];
        MP_FusionShares(w, n, f);
        int32_t total = 0;
        for (int i = 0; i < n; ++i) {
            total += f[i];
            // Shifting by 13 multiplies by 8192, so the right side is the truncated proportion. A
            // share may exceed it by taking the remainder but must not be below it.
            ASSERT_GE(f[i], (static_cast<int64_t>(w[i]) << 13) / sum);
        }
        ASSERT_EQ(total, 8192);
    }
}

TEST_F(Fusion, ThirtyTwoRangesGiveTheSameResultSeriallyOrConcurrently) {
    // With heights below 32 some of the 32 ranges are empty. For one row the first 31 are 0 to 0
    // and the last is 0 to 1; an empty range has to return 0 as well.
    for (const int height : {1, 7, 31, 32, 100}) {
        Exposure serial(29, height, 0, 0, 5);
        for (size_t i = 0; i < serial.weights.size(); ++i) {
            // The cast wraps at 65536, which spreads the weights over the whole range. The masks
            // below run from -20000 to 19999, so limited weights are among them.
            serial.weights[i] = static_cast<uint16_t>(i * 977);
            serial.masks[i] = static_cast<int16_t>(static_cast<int>(i * 131 % 40000) - 20000);
        }
        // The copied context still points at serial's vectors. Without the four lines after this
        // the threads would read and write serial's data while the serial merge runs.
        Exposure parallel = serial;
        parallel.ctx.images[0] = parallel.image.data();
        parallel.ctx.weights[0] = parallel.weights.data();
        parallel.ctx.masks[0] = parallel.masks.data();
        parallel.ctx.output = parallel.output.data();

        // The last row of range l. Neighbouring ranges share this value, so no row is left out or
        // done twice: for 100 rows the bounds are 0, 3, 6 and so on, and l = 32 gives exactly 100.
        auto end = [height](int l) {
            return std::min(height, static_cast<int>(static_cast<float>(l) * static_cast<float>(height) * 0.03125f));
        };
        std::vector<std::thread> jobs;
        for (int l = 1; l <= 32; ++l) {
            ASSERT_EQ(MP_MergeRows(&serial.ctx, end(l - 1), end(l)), 0);
            // The bounds are captured by value because l moves on before the thread may read it.
            // parallel is captured by reference and outlives the threads, which are joined before
            // it goes out of scope.
            jobs.emplace_back([&parallel, a = end(l - 1), b = end(l)] { MP_MergeRows(&parallel.ctx, a, b); });
        }
        for (auto& j : jobs)
            j.join();
        EXPECT_TRUE(serial.output == parallel.output) << height;
        // Two outputs still at their fill value would be equal too; this rules that out.
        EXPECT_NE(serial.output, std::vector<uint16_t>(serial.output.size(), 3)) << "nothing written";
    }
}

TEST_F(Fusion, MissingEntriesAndFailedBuffersWriteNothing) {
    Exposure e(20, 10, 30000, 0);
    const auto untouched = e.output;
    e.ctx.masks[0] = nullptr; // the entry no longer takes part
    EXPECT_EQ(MP_MergeRows(&e.ctx, 0, 10), -2);
    EXPECT_EQ(MP_MergeFalseColor(&e.ctx, 0, 10), 0); // the false colour needs the image only
    // The false colour has written into the output, so the fill is put back for the next
    // comparison. The sizes match, so the assignment reuses the storage and the context's pointer
    // stays good.
    e.output = untouched;
    e.ctx.images[0] = nullptr;
    EXPECT_EQ(MP_MergeFalseColor(&e.ctx, 0, 10), -2);
    EXPECT_TRUE(e.output == untouched);

    Exposure f(20, 10, 30000, 0);
    MP_TestFailFusionMemory(true);
    EXPECT_EQ(MP_MergeRows(&f.ctx, 0, 10), -1);
    EXPECT_TRUE(f.output == untouched);
    MP_TestFailFusionMemory(false);
    // A null output is no error: the call returns 0, unlike the -2 for a missing entry and the -1
    // for refused memory.
    f.ctx.output = nullptr;
    EXPECT_EQ(MP_MergeRows(&f.ctx, 0, 10), 0); // nothing asked for
}

TEST_F(Fusion, DynamicRangeFromTheLuminanceStatistics) {
    Exposure e(4, 4, 100, 0);
    // Neither value can be a result here, so both must be written even when there are no
    // statistics yet.
    float low = -1.0f, high = -1.0f;
    EXPECT_EQ(MP_MergeRange(&e.ctx, &low, &high), 1.0);
    EXPECT_EQ(low, 0.0f);
    EXPECT_NEAR(high, 21.24187f, 1e-4f);

    MP_MergeTestSetLumStats(0.01f, 0.05f, 1.0f);
    // The range is the high end divided by the low one, 21.24187 / 0.043578 = 487.44. With a low
    // end of 0, as above, it is given as 1.
    EXPECT_NEAR(MP_MergeRange(&e.ctx, &low, &high), 487.44, 0.01);
    EXPECT_NEAR(low, 0.043578f, 1e-5f);
    EXPECT_NEAR(high, 21.24187f, 1e-4f);
    MP_MergeTestSetLumStats(0.0f, 0.5f, 1.0f);
    // Either end may be left out by passing null; the range is returned all the same.
    EXPECT_NEAR(MP_MergeRange(&e.ctx, nullptr, nullptr), 7.18898, 1e-4);
}

TEST_F(Fusion, FalseColourTableAndMap) {
    uint16_t table[256][3];
    MP_MergeFalseColorTable(table);
    // The rows sit at the ends of the table's five stretches, where an index off by one would
    // show. Along a stretch one channel moves while the others stay: from 0 to 51 red goes from
    // 65535 to 255, which is 1280 an entry.
    const std::pair<int, std::array<uint16_t, 3>> rows[] = {
        {0, {65535, 0, 65535}},   {51, {255, 0, 65535}},    {52, {0, 1023, 65535}},
        {102, {0, 65023, 65535}}, {103, {0, 65535, 64767}}, {153, {0, 65535, 767}},
        {154, {511, 65535, 0}},   {205, {65535, 65279, 0}}, {255, {65535, 1279, 0}},
    };
    for (const auto& r : rows)
        EXPECT_EQ((std::array<uint16_t, 3>{table[r.first][0], table[r.first][1], table[r.first][2]}), r.second) << r.first;

    Exposure e(2, 1, 100, 0);
    // A white and a black pixel, which land on the table's last and first entry.
    e.image = {65535, 65535, 65535, 0, 0, 0};
    ASSERT_EQ(MP_MergeFalseColor(&e.ctx, 0, 1), 0);
    EXPECT_EQ(e.output, (std::vector<uint16_t>{65535, 1279, 0, 65535, 0, 65535}));
}

TEST_F(Fusion, WeightViewLimitsAndInverts) {
    Exposure e(4, 1, 0, 0);
    // The mask counts twice and the sum is limited to 16 bits: 1000 - 200 = 800, 60000 + 20000
    // stops at 65535, 100 - 10000 stops at 0, and a mask of 0 leaves 30000. Inverted, each is
    // taken from 65535, so 800 becomes 64735.
    e.weights = {1000, 60000, 100, 30000};
    e.masks = {-100, 10000, -5000, 0};
    std::vector<uint16_t> view(4, 9);
    e.ctx.weightView = view.data();
    ASSERT_EQ(MP_MergeWeightView(&e.ctx, 0, 1, 0), 0);
    EXPECT_EQ(view, (std::vector<uint16_t>{800, 65535, 0, 30000}));
    ASSERT_EQ(MP_MergeWeightView(&e.ctx, 0, 1, 1), 0);
    EXPECT_EQ(view, (std::vector<uint16_t>{64735, 0, 65535, 35535}));
    e.ctx.weights[0] = nullptr;
    EXPECT_EQ(MP_MergeWeightView(&e.ctx, 0, 1, 0), -2);
}

struct FloatPicture {
    FIBITMAP* bmp;
    FloatPicture(int w, int h) : bmp(FreeImage_AllocateT(FIT_RGBF, w, h)) {}
    ~FloatPicture() { FreeImage_Unload(bmp); }
    FIRGBF* line(int i) const { return reinterpret_cast<FIRGBF*>(FreeImage_GetScanLine(bmp, i)); }
};

TEST_F(Fusion, FloatPictureIsNormalisedTopRowLast) {
    // 300 rows are enough for progress to be reported at rows 128 and 256 as well as at the start
    // of a pass; a smaller height would change the list expected below.
    const int W = 6, H = 300;
    Exposure e(W, H, 40959, 0, 7);
    // Black and white fix the ends of the normalisation at 0 and 1, so the grey has a known place
    // between them.
    for (int x = 0; x < W; ++x) { // row 0: black, white, then grey
        const uint16_t v = x == 0 ? 0 : (x == 1 ? 65535 : 20000);
        e.image[3 * x] = e.image[3 * x + 1] = e.image[3 * x + 2] = v;
    }
    FloatPicture pic(W, H);
    e.ctx.floatImage = pic.bmp;
    // With a gamma of 1 the values stay linear, and the grey can be expected at 20000 / 65535 =
    // 0.305.
    MP_UI_SetGamma(1.0f);
    oktest::ProgressRecorder recorder;
    ASSERT_EQ(MP_MergeToFloat(&e.ctx, 0, H, 4), 0);
    // Row 0 of the exposure is the top of the picture and so the bitmap's last scan line.
    const FIRGBF* top = pic.line(H - 1);
    EXPECT_FLOAT_EQ(top[0].red, 0.0f);
    EXPECT_FLOAT_EQ(top[1].green, 1.0f);
    EXPECT_NEAR(top[2].blue, 20000.0f / 65535.0f, 1e-3f);
    const auto calls = recorder.calls();
    // Two passes of 0.4 each, with 0.25 reported between them: 0, 0.171, 0.341, then 0.25, then
    // 0.4, 0.571, 0.741, and 0.8 at the end. The values are compared exactly, so the terms must
    // stay in the order in which the merge computes them.
    const std::vector<std::pair<int, float>> expected = {
        {4, 0.0f}, {4, 128.0f / H * 0.4f}, {4, 256.0f / H * 0.4f}, {4, 0.25f},
        {4, 0.4f}, {4, 128.0f / H * 0.4f + 0.4f}, {4, 256.0f / H * 0.4f + 0.4f}, {4, 0.8f}};
    EXPECT_EQ(calls, expected);
    MP_UI_SetGamma(2.2f);
}

TEST_F(Fusion, FloatPictureOfAUniformExposureIsFinite) {
    const int W = 5, H = 4;
    Exposure e(W, H, 40959, 0);
    // All values equal means that the darkest and the brightest coincide; stretching between them
    // would divide by zero.
    e.image.assign(e.image.size(), 30000);
    FloatPicture pic(W, H);
    e.ctx.floatImage = pic.bmp;
    ASSERT_EQ(MP_MergeToFloat(&e.ctx, 0, H, -1), 0);
    // A share of 8192 (2^13) times a 16-bit value is brought back by 2^-29, so the divisor is
    // 65536 and not 65535: 30000 / 65536 = 0.4578 before the gamma.
    const float fused = std::pow(30000.0f / 65536.0f, MP_UI_GetGamma()); // a x 2^-29
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const FIRGBF& p = pic.line(y)[x];
            ASSERT_TRUE(std::isfinite(p.red) && std::isfinite(p.green) && std::isfinite(p.blue));
            EXPECT_NEAR(p.red, fused, 1e-4f);
        }

    // No entry taking part, a bitmap of another size or failed buffers: -2 / -1 and the picture untouched.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            pic.line(y)[x] = FIRGBF{-7.0f, -7.0f, -7.0f};
    // Created after the successful merge, so it sees the refused calls alone. They must give up
    // before they report any progress.
    oktest::ProgressRecorder recorder;
    e.ctx.weights[0] = nullptr;
    EXPECT_EQ(MP_MergeToFloat(&e.ctx, 0, H, 4), -2);
    e.ctx.weights[0] = e.weights.data();
    e.ctx.height = H + 1;
    EXPECT_EQ(MP_MergeToFloat(&e.ctx, 0, H, 4), -2);
    // Each fault is undone before the next is set, so that every return value has one cause.
    e.ctx.height = H;
    MP_TestFailFusionMemory(true);
    EXPECT_EQ(MP_MergeToFloat(&e.ctx, 0, H, 4), -1);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            ASSERT_EQ(pic.line(y)[x].red, -7.0f);
    EXPECT_TRUE(recorder.calls().empty());
}

// --- weight-map blur ----------------------------------------------------------------------------------------------

std::vector<uint16_t> blur(std::vector<uint16_t> plane, int w, int h, float s0, float s1, int* result = nullptr,
                           bool inPlace = false) {
    // The first slot divided by the second is the radius, and the second is the number of passes.
    // Called with 9 and 3 this blurs three times with radius 3.
    auto p = newParams();
    p->p[0][0] = s0;
    p->p[1][0] = s1;
    std::vector<uint16_t> out(plane.size(), 11);
    // In place, the source's own copy is also the destination, and the caller's plane is not
    // touched. Otherwise the result goes to a plane filled with 11, which shows whether anything
    // was written.
    uint16_t* dst = inPlace ? plane.data() : out.data();
    const int r = run("MP_calcPixelHDRlinBlurHorVer", w, h, plane.data(), dst, p.get(), 2, 2);
    if (result)
        *result = r;
    return inPlace ? plane : out;
}

TEST_F(Fusion, BlurRadiusAndConstantPlanes) {
    // 10 / 2 gives 5, and 1 / 2 is truncated to 0. A divisor of zero or NaN and an infinite first
    // value give 0 instead of an undefined conversion to int, and a huge quotient stops at 16383.
    EXPECT_EQ(MP_HDRlinBlurRadius(10.0f, 2.0f), 5);
    EXPECT_EQ(MP_HDRlinBlurRadius(1.0f, 2.0f), 0);
    EXPECT_EQ(MP_HDRlinBlurRadius(10.0f, 0.0f), 0);
    EXPECT_EQ(MP_HDRlinBlurRadius(10.0f, std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(MP_HDRlinBlurRadius(std::numeric_limits<float>::infinity(), 1.0f), 0);
    EXPECT_EQ(MP_HDRlinBlurRadius(1e9f, 1.0f), 16383);

    const std::vector<uint16_t> white(40 * 30, 65535);
    // White does not stay at 65535, because both filters lose a little to integer arithmetic. The
    // exact values hold that arithmetic fixed, so a change of rounding shows up here.
    EXPECT_TRUE(allEqual(blur(white, 40, 30, 1.0f, 1.0f), 65408));
    EXPECT_TRUE(allEqual(blur(white, 40, 30, 3.0f, 1.0f), 65446)); // 65489 after the horizontal filter
}

TEST_F(Fusion, BlurWithoutRadiusOrWidth) {
    const auto plane = oktest::patternImage(17, 1, 2); // 51 values: a 17 x 3 plane
    for (const float s1 : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        int r = -9;
        // No passes asked for is a success that leaves the destination alone, hence the fill of 11
        // and a result of 0.
        EXPECT_TRUE(allEqual(blur(plane, 17, 3, 10.0f, s1, &r), 11)) << s1;
        EXPECT_EQ(r, 0);
    }
    // One pixel wide: the source comes through.
    int r = -9;
    EXPECT_TRUE(blur(plane, 1, 51, 4.0f, 2.0f, &r) == plane);
    EXPECT_EQ(r, 0);
    // Slots that are not usable numbers give no radius; a huge radius is limited to the plane.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // The pairs reach different guards: 1e30 / 2 is finite but far beyond an int, and 1e30 / 1e-30
    // overflows a float to infinity.
    const std::pair<float, float> hostile[] = {{nan, 2}, {inf, 2}, {-inf, 2}, {-3, 2},  {1e30f, 2},
                                               {10, inf}, {10, -inf}, {10, -3}, {5, 5}, {1e30f, 1e-30f}};
    for (const auto& h : hostile) {
        blur(plane, 17, 3, h.first, h.second, &r);
        EXPECT_EQ(r, 0) << h.first << " " << h.second;
    }
    // Work memory refused.
    MP_TestFailFusionMemory(true);
    EXPECT_TRUE(allEqual(blur(plane, 17, 3, 4.0f, 2.0f, &r), 11));
    EXPECT_EQ(r, -1);
}

TEST_F(Fusion, BlurPassesCompoundWhetherOrNotTheBuffersAreShared) {
    const int W = 37, H = 23;
    auto plane = oktest::patternImage(W, H, 6);
    // The pattern has three values a pixel; a weight map has one, so the rest is cut off.
    plane.resize(static_cast<size_t>(W) * H);
    const auto separate = blur(plane, W, H, 9.0f, 3.0f);
    const auto shared = blur(plane, W, H, 9.0f, 3.0f, nullptr, true);
    EXPECT_TRUE(separate == shared);
    // 9 / 3 and 3 / 1 are both radius 3, so the number of passes is the one thing that differs.
    EXPECT_FALSE(separate == blur(plane, W, H, 3.0f, 1.0f)); // three passes are not one

    // A pass count no plane needs ends at the fixed point, which one more pass leaves as it is.
    const auto settled = blur(plane, W, H, 3e9f, 3e9f);
    EXPECT_TRUE(blur(settled, W, H, 1.0f, 1.0f) == settled);
    EXPECT_TRUE(blur(plane, W, H, 5000.0f, 5000.0f) == settled);
}

TEST_F(Fusion, PanoramaBlurWrapsTheRowsOnly) {
    const int W = 30, H = 5;
    std::vector<uint16_t> plane(static_cast<size_t>(W) * H, 0);
    for (int y = 0; y < H; ++y)
        plane[static_cast<size_t>(y) * W + W - 1] = 60000; // bright last column
    // With radius 2 the first column reaches no further than column 2, so without the panorama
    // mode the bright last column can't be seen from it.
    EXPECT_EQ(blur(plane, W, H, 2.0f, 1.0f)[0], 0);
    MP_UI_SetPanoramaMode(1);
    const auto wrapped = blur(plane, W, H, 2.0f, 1.0f);
    // Wrapped round, the first pixel's window of 5 columns takes in the last one. An even share of
    // 60000 is 12000, and the bound leaves room for rounding.
    EXPECT_GT(wrapped[0], 10000);
    // The middle column is out of reach from either side, so the brightness has come round the
    // edge and not spread over the row.
    EXPECT_EQ(wrapped[W / 2], 0);
}

} // namespace
