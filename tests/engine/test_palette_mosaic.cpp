// The palette mosaic: block sizes, palette choice, cut edge blocks, progress, masks and hostile sliders.
#include "test_colour_support.h"

#include "engine/filters/colour/mp_palette_mosaic.h"
#include "engine/mp_kernels.h"
#include "support/engine_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <tuple>

namespace {

using namespace colourtest;

class PaletteMosaic : public ::testing::Test {
protected:
    void SetUp() override { initEngine(4); }
};

std::unique_ptr<Params> mosaicParams(float s0) {
    auto p = newParams();
    p->p[0][0] = s0;
    setLayer(*p, 1, 0, 100);
    return p;
}

// Pixel (x, y) of an RGB16 image.
const uint16_t* pixelAt(const std::vector<uint16_t>& img, int w, int x, int y) {
    return img.data() + (static_cast<size_t>(y) * w + x) * 3;
}

// Every pixel a different colour, so each block's mean picks its entry from its own pixels.
std::vector<uint16_t> stripes(int w, int h) {
    std::vector<uint16_t> img(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint16_t* p = img.data() + (static_cast<size_t>(y) * w + x) * 3;
            p[0] = static_cast<uint16_t>((x * 9973 + y * 31) & 0xFFFF);
            p[1] = static_cast<uint16_t>((x * 7 + y * 15013) & 0xFFFF);
            p[2] = static_cast<uint16_t>((x * y * 4099) & 0xFFFF);
        }
    return img;
}

TEST_F(PaletteMosaic, BlockSizeFollowsTheRasterSlider) {
    struct Case {
        float s0;
        int h;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Case c : {Case{0.0f, 1}, Case{0.2222f, 3}, Case{1.0f, 10}, Case{-0.2f, 1}, Case{nan, 1},
                         Case{-std::numeric_limits<float>::infinity(), 1}}) {
        EXPECT_EQ(MP_PaletteMosaicBlockHeight(c.s0), c.h) << c.s0;
    }
    EXPECT_EQ(MP_PaletteMosaicBlockHeight(std::numeric_limits<float>::infinity()), 1); // not finite: 0
    EXPECT_GT(MP_PaletteMosaicBlockHeight(1e30f), 10000);

    // Every block is uniform and its neighbours differ: the blocks are 2h x h.
    const int W = 60, H = 30;
    const auto src = stripes(W, H);
    for (const Case c : {Case{0.0f, 1}, Case{0.2222f, 3}, Case{1.0f, 10}, Case{-0.2f, 1}}) {
        SCOPED_TRACE(c.s0);
        auto p = mosaicParams(c.s0);
        std::vector<uint16_t> dst(src.size());
        ASSERT_EQ(run("MP_calcPixelC64", W, H, const_cast<uint16_t*>(src.data()), dst.data(), p.get()), 0);
        std::set<std::tuple<int, int>> blocksSeen;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const uint16_t* corner = pixelAt(dst, W, x / (2 * c.h) * 2 * c.h, y / c.h * c.h);
                const uint16_t* px = pixelAt(dst, W, x, y);
                ASSERT_TRUE(px[0] == corner[0] && px[1] == corner[1] && px[2] == corner[2]) << x << "," << y;
                for (int ch = 0; ch < 3; ++ch)
                    ASSERT_EQ(px[ch] % 256, 0);
            }
    }
}

TEST_F(PaletteMosaic, NearestEntryAndItsSixteenBitValue) {
    struct Case {
        uint16_t r, g, b;
        uint16_t want[3];
    };
    const Case cases[] = {
        {65535, 65535, 65535, {65280, 65280, 65280}}, // white: entry 1, written as 255 * 256
        {30000, 30000, 30000, {27648, 27648, 27648}}, // 8-bit 117 lies nearest to entry 12 (108)
        {0, 0, 0, {0, 0, 0}},
        {104 * 256, 55 * 256, 43 * 256, {104 * 256, 55 * 256, 43 * 256}},
    };
    for (const Case& c : cases) {
        const auto src = uniformImage(12, 6, c.r, c.g, c.b);
        std::vector<uint16_t> dst(src.size());
        auto p = mosaicParams(0.2222f);
        ASSERT_EQ(run("MP_calcPixelC64", 12, 6, const_cast<uint16_t*>(src.data()), dst.data(), p.get()), 0);
        for (size_t i = 0; i < dst.size(); i += 3)
            ASSERT_TRUE(dst[i] == c.want[0] && dst[i + 1] == c.want[1] && dst[i + 2] == c.want[2]) << c.r;
    }
    // A tie takes the lower index: 8-bit 88 lies 20 from both 68 (entry 11) and 108 (entry 12).
    EXPECT_EQ(MP_PaletteMosaicNearest(88, 88, 88), 11);
    EXPECT_EQ(MP_PaletteMosaicNearest(255, 255, 255), 1);
    EXPECT_EQ(MP_PaletteMosaicNearest(117, 117, 117), 12);
}

TEST_F(PaletteMosaic, EdgeBlocksAreCutToTheImage) {
    // 7 x 3 at h = 3: a block of 6 columns and one of 1 column. The last column is white at the top, black
    // elsewhere: its mean (21845 -> 8-bit 85) is entry 11; the left block is black.
    const int W = 7, H = 3;
    auto src = uniformImage(W, H, 0, 0, 0);
    for (int c = 0; c < 3; ++c)
        src[(6) * 3 + c] = 65535;
    std::vector<uint16_t> dst(src.size());
    auto p = mosaicParams(0.2222f);
    ASSERT_EQ(run("MP_calcPixelC64", W, H, src.data(), dst.data(), p.get()), 0);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(pixelAt(dst, W, x, y)[0], 0) << x << "," << y;
        EXPECT_EQ(pixelAt(dst, W, 6, y)[0], 68 * 256) << y;
    }
    // In place gives the same picture.
    ASSERT_EQ(run("MP_calcPixelC64", W, H, src.data(), src.data(), p.get()), 0);
    EXPECT_TRUE(src == dst);
}

TEST_F(PaletteMosaic, ProgressAfterBandsEndingOnMultiplesOf1024) {
    const int W = 4, H = 2048;
    const auto src = uniformImage(W, H, 100, 200, 300);
    struct Case {
        float s0; // h = 2 or 3
        std::vector<std::pair<int, float>> calls;
    };
    const Case cases[] = {
        {0.12f, {{3, 0.5f * 0.25f + 0.5f}, {3, 1.0f * 0.25f + 0.5f}}},
        {0.2222f, {{3, 1.0f * 0.25f + 0.5f}}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(MP_PaletteMosaicBlockHeight(c.s0), c.calls.size() == 2 ? 2 : 3);
        oktest::ProgressRecorder recorder;
        std::vector<uint16_t> dst(src.size());
        auto p = mosaicParams(c.s0);
        ASSERT_EQ(run("MP_calcPixelC64", W, H, const_cast<uint16_t*>(src.data()), dst.data(), p.get(), 6, 6, 3, 0.5f,
                      0.25f),
                  0);
        EXPECT_EQ(recorder.calls(), c.calls) << c.s0;
    }
}

TEST_F(PaletteMosaic, MasksKeepTheSourceWhereTheyWeighNothing) {
    const int W = 64, H = 40;
    const auto src = stripes(W, H);
    auto p = mosaicParams(0.2222f);
    setMask(*p, 2, 0, kZeroMask);
    std::vector<uint16_t> dst(src.size(), 7);
    ASSERT_EQ(run("MP_calcPixelC64", W, H, const_cast<uint16_t*>(src.data()), dst.data(), p.get()), 0);
    EXPECT_TRUE(dst == src);

    // Weight 1 everywhere through the full path equals the fast path within the float conversion.
    auto fast = mosaicParams(0.2222f);
    auto unit = mosaicParams(0.2222f);
    setMask(*unit, 2, 0, kUnitMask);
    std::vector<uint16_t> a(src.size()), b(src.size());
    ASSERT_EQ(run("MP_calcPixelC64", W, H, const_cast<uint16_t*>(src.data()), a.data(), fast.get()), 0);
    ASSERT_EQ(run("MP_calcPixelC64", W, H, const_cast<uint16_t*>(src.data()), b.data(), unit.get()), 0);
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_LE(std::abs(a[i] - b[i]), 1) << i;

    // A centre mask: the corner keeps its source, the middle lies between the source and the mosaic.
    auto centre = mosaicParams(0.2222f);
    setMask(*centre, 2, 0, kCentreMask);
    ASSERT_EQ(run("MP_calcPixelC64", W, H, const_cast<uint16_t*>(src.data()), b.data(), centre.get()), 0);
    EXPECT_EQ(b[0], src[0]);
    const size_t mid = (static_cast<size_t>(H / 2) * W + W / 2) * 3;
    for (size_t i = mid; i < mid + 3; ++i) {
        EXPECT_GE(b[i] + 1, std::min(a[i], src[i])) << i;
        EXPECT_LE(b[i], std::max(a[i], src[i]) + 1) << i;
    }
    EXPECT_NE(b[mid], src[mid]);
}

TEST_F(PaletteMosaic, HostileSlidersFinish) {
    const int W = 50, H = 31;
    const auto src = stripes(W, H);
    const float inf = std::numeric_limits<float>::infinity();
    for (const float v : {std::numeric_limits<float>::quiet_NaN(), inf, -inf, 5.0f, -3.0f, -0.2f, 1e30f}) {
        for (int slot = 0; slot < 2; ++slot) {
            auto p = mosaicParams(0.2222f);
            for (int i = 0; i < 12; ++i)
                p->p[slot][i] = v;
            std::vector<uint16_t> dst(src.size());
            EXPECT_EQ(run("MP_calcPixelC64", W, H, const_cast<uint16_t*>(src.data()), dst.data(), p.get()), 0)
                << slot << " " << v;
        }
    }
    // One block covering a large picture: the sums do not wrap (a wrapped sum would read as black).
    const int BW = 1200, BH = 600;
    const auto white = uniformImage(BW, BH, 65535, 65535, 65535);
    std::vector<uint16_t> dst(white.size());
    auto p = mosaicParams(1e30f);
    ASSERT_EQ(run("MP_calcPixelC64", BW, BH, const_cast<uint16_t*>(white.data()), dst.data(), p.get()), 0);
    EXPECT_EQ(dst[0], 65280);
    EXPECT_EQ(dst.back(), 65280);
}

} // namespace
