// The detail view of spot repair: grey gradient picture, blend by strength, equal for every task count,
// its own power table, and the run lock it holds against kernel runs on other threads.
#include "engine/fusion/mp_brush.h"
#include "engine/fusion/mp_stencil.h"
#include "engine/mp_settings.h"
#include "engine/opencl/mp_opencl_manager.h"
#include "support/engine_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace {

constexpr int kSceneW = 120, kSceneH = 90;

class StencilDetail : public ::testing::Test {
protected:
    void SetUp() override {
        oktest::initEngine(4);
        MP_UI_SetMaxMemAllocSize(MP_CALCMODE_OPENCL_CPU, 0.0);
        MP_UI_SetMaxMemAllocSize(MP_CALCMODE_OPENCL_GPU, 0.0);
        MP_UI_SetCalcForceMode(MP_CALCMODE_NONE);
        MP_UI_SetTimingLog(0);
    }
    void TearDown() override {
        MP_RepairTestFailMemory(false);
        MP_StencilTestSkipStretch(false);
        MP_UI_SetTimingLog(1);
    }
};

// Smooth colour ramps with a few sharp edges, so gradients vary.
std::vector<uint16_t> scene(int w, int h) {
    std::vector<uint16_t> img(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint16_t* p = &img[(size_t(y) * w + x) * 3];
            const bool edge = (x / 15 + y / 20) % 2 == 0;
            p[0] = static_cast<uint16_t>(x * 400 + (edge ? 8000 : 0));
            p[1] = static_cast<uint16_t>(y * 500);
            p[2] = static_cast<uint16_t>(20000 + (edge ? 15000 : 0));
        }
    return img;
}

std::vector<uint16_t> enhanced(float strength, const std::vector<uint16_t>& src) {
    std::vector<uint16_t> dst(src.size(), 0);
    MP_StencilEnhance(strength, kSceneW, kSceneH, src.data(), dst.data());
    return dst;
}

TEST_F(StencilDetail, StrengthOneIsGreyOverTheFullRangeAndZeroKeepsSomeColour) {
    const auto src = scene(kSceneW, kSceneH);
    const auto full = enhanced(1.0f, src);
    uint16_t lo = 65535, hi = 0;
    for (size_t i = 0; i < full.size(); i += 3) {
        ASSERT_EQ(full[i], full[i + 1]) << i / 3;
        ASSERT_EQ(full[i], full[i + 2]) << i / 3;
        lo = std::min(lo, full[i]);
        hi = std::max(hi, full[i]);
    }
    EXPECT_LT(lo, 2000);
    EXPECT_GT(hi, 63000);
    const auto some = enhanced(0.0f, src);
    int coloured = 0;
    for (size_t i = 0; i < some.size(); i += 3)
        coloured += some[i] != some[i + 1] || some[i + 1] != some[i + 2];
    EXPECT_GT(coloured, kSceneW * kSceneH / 2);
    // In place, as the painter calls it, gives the same picture.
    auto inPlace = src;
    MP_StencilEnhance(0.0f, kSceneW, kSceneH, inPlace.data(), inPlace.data());
    EXPECT_EQ(inPlace, some);
}

// Flat colour patches above; below, stripes with no green whose hard edges give strong gradients.
std::vector<uint16_t> patchesAndStripes(int w, int h) {
    const uint16_t patch[4][3] = {
        {60000, 30000, 1000}, {12345, 65535, 40000}, {500, 8000, 65535}, {40000, 40000, 40000}};
    std::vector<uint16_t> img(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint16_t* p = &img[(size_t(y) * w + x) * 3];
            if (y < h / 2) {
                std::copy(patch[x * 4 / w], patch[x * 4 / w] + 3, p);
            } else if ((x / 12) % 2 == 0) {
                p[0] = 65535;
                p[1] = 0;
                p[2] = 40000;
            } else {
                p[0] = p[1] = p[2] = 0;
            }
        }
    return img;
}

// True where every pixel within r of (x, y) has the colour of (x, y): no gradient reaches it.
bool flatAround(const std::vector<uint16_t>& img, int w, int h, int x, int y, int r) {
    const uint16_t* c = &img[(size_t(y) * w + x) * 3];
    for (int v = std::max(0, y - r); v <= std::min(h - 1, y + r); ++v)
        for (int u = std::max(0, x - r); u <= std::min(w - 1, x + r); ++u)
            if (!std::equal(c, c + 3, &img[(size_t(v) * w + u) * 3]))
                return false;
    return true;
}

// Without the final stretch each channel is (in * (256 - b) + grey * b) >> 8, b = 245 at strength 0 and
// 256 at strength 1: flat areas (grey 0) keep exactly in * (256 - b) >> 8, a channel minus a black channel
// of the same pixel is that colour term alone, and the black channel is the grey level weighted by b.
TEST_F(StencilDetail, StrengthSetsTheBlendOfColourAndGrey) {
    const auto src = patchesAndStripes(kSceneW, kSceneH);
    MP_StencilTestSkipStretch(true);
    struct Case {
        float strength;
        int b;
    };
    std::vector<std::vector<uint16_t>> outs;
    for (const Case c : {Case{0.0f, 245}, Case{1.0f, 256}}) {
        SCOPED_TRACE(c.strength);
        const auto out = enhanced(c.strength, src);
        int flat = 0, edges = 0;
        for (int y = 0; y < kSceneH; ++y)
            for (int x = 0; x < kSceneW; ++x) {
                const size_t i = (size_t(y) * kSceneW + x) * 3;
                if (flatAround(src, kSceneW, kSceneH, x, y, 9)) {
                    ++flat;
                    for (int k = 0; k < 3; ++k)
                        ASSERT_EQ(out[i + k], (src[i + k] * (256 - c.b)) >> 8)
                            << x << "," << y << " channel " << k;
                }
                if (src[i + 1] != 0)
                    continue;
                edges += out[i + 1] > 0;
                for (int k : {0, 2}) {
                    const int colour = (src[i + k] * (256 - c.b)) >> 8;
                    const int d = out[i + k] - out[i + 1];
                    ASSERT_TRUE(d == colour || d == colour + 1)
                        << x << "," << y << " channel " << k << ": " << d;
                }
            }
        EXPECT_GT(flat, kSceneW * kSceneH / 5);
        EXPECT_GT(edges, kSceneW * kSceneH / 10);
        outs.push_back(out);
    }
    // At strength 1 the picture is its grey levels alone; at strength 0 the grey comes from the gradient
    // raised to 1.6 instead of 0.6, so the black channel there is 245/256 of grey1^(8/3) (in 0..1).
    int compared = 0;
    for (size_t i = 0; i < src.size(); i += 3) {
        if (src[i + 1] != 0)
            continue;
        const double grey1 = outs[1][i + 1] / 65535.0;
        const double expected = std::pow(grey1, 8.0 / 3.0) * 65535.0 * 245.0 / 256.0;
        if (expected < 200.0)
            continue;
        ++compared;
        ASSERT_NEAR(outs[0][i + 1], expected, 2.0 + 0.005 * expected) << i / 3;
    }
    EXPECT_GT(compared, 20);
}

TEST_F(StencilDetail, NullImagesOrNoPlaneChangeNothing) {
    const auto src = scene(kSceneW, kSceneH);
    std::vector<uint16_t> dst(src.size(), 7);
    MP_StencilEnhance(0.5f, kSceneW, kSceneH, nullptr, dst.data());
    MP_StencilEnhance(0.5f, kSceneW, kSceneH, src.data(), nullptr);
    MP_RepairTestFailMemory(true);
    MP_StencilEnhance(0.5f, kSceneW, kSceneH, src.data(), dst.data());
    EXPECT_EQ(dst, std::vector<uint16_t>(src.size(), 7));
}

TEST_F(StencilDetail, EqualForEveryTaskCountAndLeavesTheWorkTablesAlone) {
    const auto src = scene(kSceneW, kSceneH);
    std::vector<std::vector<uint16_t>> results;
    for (int tasks : {1, 2, 16}) {
        oktest::initEngine(tasks);
        MP_UI_SetTimingLog(0);
        std::fill(MP_WorkTableA, MP_WorkTableA + MP_TABLE_SIZE, 0.25f);
        std::fill(MP_WorkTableInt, MP_WorkTableInt + MP_TABLE_SIZE, 3);
        results.push_back(enhanced(0.4f, src));
        EXPECT_TRUE(std::all_of(MP_WorkTableA, MP_WorkTableA + MP_TABLE_SIZE, [](float v) { return v == 0.25f; }));
        EXPECT_TRUE(std::all_of(MP_WorkTableInt, MP_WorkTableInt + MP_TABLE_SIZE, [](int v) { return v == 3; }));
    }
    EXPECT_EQ(results[1], results[0]);
    EXPECT_EQ(results[2], results[0]);
}

// A tone curve under one soft local mask, run through the kernel runner.
int runMaskedGradation(const std::vector<uint16_t>& src, std::vector<uint16_t>& dst, int w, int h) {
    auto p = oktest::zeroParams();
    p->kernel_exponent = 4.0f;
    p->previewscalingfactor = 1.0f;
    p->lumr = p->lumb = 0.3333f;
    p->lumg = 0.3334f;
    const float curve[12] = {0.0f, 0.1f, 0.25f, 0.45f, 0.5f, 0.7f, 0.75f, 0.85f, 0.9f, 0.95f, 1.0f, 1.0f};
    std::copy(curve, curve + 12, p->p[0]);
    p->p[1][1] = 100.0f;
    const float m[8] = {1.0f, 0.35f, 0.4f, 0.5f, 0.5f, 0.9f, 0.45f, 0.55f};
    std::copy(m, m + 8, p->p[2]);
    return OpenCLManager::instance()->executeKernel("MP_calcPixelGradationLagrange", w, h,
                                                    const_cast<uint16_t*>(src.data()), dst.data(), 6, 6, p.get(),
                                                    -1, 0.0f, 0.0f, true, true);
}

TEST_F(StencilDetail, MaskedKernelRunOnAnotherThreadIsUndisturbed) {
    const int w = 200, h = 150;
    const auto src = oktest::patternImage(w, h, 17);
    std::vector<uint16_t> alone(src.size(), 0);
    ASSERT_EQ(runMaskedGradation(src, alone, w, h), 0);
    const auto picture = scene(kSceneW, kSceneH);
    const auto viewAlone = enhanced(0.7f, picture);
    std::atomic<bool> go{false};
    std::atomic<int> wrongRuns{0};
    std::thread other([&] {
        while (!go.load())
            std::this_thread::yield();
        for (int i = 0; i < 20; ++i) {
            std::vector<uint16_t> dst(src.size(), 0);
            if (runMaskedGradation(src, dst, w, h) != 0 || dst != alone)
                ++wrongRuns;
        }
    });
    go = true;
    int wrongViews = 0;
    for (int i = 0; i < 20; ++i)
        wrongViews += enhanced(0.7f, picture) != viewAlone;
    other.join();
    EXPECT_EQ(wrongRuns.load(), 0);
    EXPECT_EQ(wrongViews, 0);
}

} // namespace
