// The rounded frame: its width on each side, the hard edge at the smallest rounding, the soft corners, masks,
// task counts and hostile sliders.
#include "test_colour_support.h"

#include "engine/filters/colour/mp_border.h"
#include "engine/mp_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using namespace colourtest;

class Border : public ::testing::Test {
protected:
    void SetUp() override { initEngine(4); }
};

std::unique_ptr<Params> borderParams(float rounding, float width, float r = 1.0f, float g = 1.0f, float b = 1.0f) {
    auto p = newParams();
    p->p[0][0] = rounding;
    p->p[1][0] = width;
    p->p[2][2] = r;
    p->p[2][3] = g;
    p->p[2][4] = b;
    setLayer(*p, 3, 0, 100);
    return p;
}

// A source with no 65535 anywhere, so frame pixels stand out.
std::vector<uint16_t> texture(int w, int h) {
    std::vector<uint16_t> img(static_cast<size_t>(w) * h * 3);
    for (size_t i = 0; i < img.size(); ++i)
        img[i] = static_cast<uint16_t>((i * 2654435761u >> 7) % 60000 + 100);
    return img;
}

bool isFrame(const std::vector<uint16_t>& img, int w, int x, int y) {
    const uint16_t* p = img.data() + (static_cast<size_t>(y) * w + x) * 3;
    return p[0] == 65535 && p[1] == 65535 && p[2] == 65535;
}

TEST_F(Border, HardEdgedFrameAtTheSmallestRounding) {
    // Rounding 0 gives p = 0.1 in single precision, which must count as the hard edge.
    EXPECT_EQ(MP_BorderExponent(0.0f), 0.1f);
    const int W = 200, H = 100;
    const auto src = texture(W, H);
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full ? "full" : "fast");
        auto p = borderParams(0.0f, 0.5f);
        if (full)
            setMask(*p, 4, 0, kUnitMask);
        std::vector<uint16_t> dst(src.size());
        ASSERT_EQ(run("MP_calcPixelBorder", W, H, const_cast<uint16_t*>(src.data()), dst.data(), p.get()), 0);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const bool frame = y <= 31 || y >= 67 || x <= 31 || x >= 167;
                const size_t i = (static_cast<size_t>(y) * W + x) * 3;
                if (frame)
                    ASSERT_TRUE(isFrame(dst, W, x, y)) << x << "," << y;
                else if (!full)
                    ASSERT_TRUE(dst[i] == src[i] && dst[i + 1] == src[i + 1] && dst[i + 2] == src[i + 2])
                        << x << "," << y;
                else
                    for (int c = 0; c < 3; ++c)
                        ASSERT_LE(std::abs(dst[i + c] - src[i + c]), 1) << x << "," << y;
            }
    }

    // At width 0 on a square, only the last row and the last column are frame.
    const auto sq = texture(100, 100);
    std::vector<uint16_t> dst(sq.size());
    auto p = borderParams(0.0f, 0.0f);
    ASSERT_EQ(run("MP_calcPixelBorder", 100, 100, const_cast<uint16_t*>(sq.data()), dst.data(), p.get()), 0);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(isFrame(dst, 100, x, y), x == 99 || y == 99) << x << "," << y;
}

TEST_F(Border, RoundedCornersFadeIntoTheFrameColour) {
    // A black frame on a white picture at the default rounding: the sides stay sharp, the corners of the
    // inner picture darken towards the frame, and a larger rounding darkens more of them.
    const int W = 120, H = 120;
    const auto white = uniformImage(W, H, 65535, 65535, 65535);
    auto darkCorner = [&](float rounding) {
        auto p = borderParams(rounding, 0.05f, 0.0f, 0.0f, 0.0f);
        std::vector<uint16_t> dst(white.size());
        EXPECT_EQ(run("MP_calcPixelBorder", W, H, const_cast<uint16_t*>(white.data()), dst.data(), p.get()), 0);
        long darkened = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const uint16_t v = dst[(static_cast<size_t>(y) * W + x) * 3];
                if (v > 0 && v < 65535)
                    ++darkened;
            }
        // The middle of the picture keeps its source.
        EXPECT_EQ(dst[(static_cast<size_t>(H / 2) * W + W / 2) * 3], 65535);
        // A frame pixel.
        EXPECT_EQ(dst[0], 0);
        return darkened;
    };
    const long soft = darkCorner(0.4f);
    const long rounder = darkCorner(1.0f);
    EXPECT_GT(soft, 0);
    EXPECT_GT(rounder, soft);
}

TEST_F(Border, MasksTaskCountsAndInPlace) {
    const int W = 317, H = 211;
    const auto src = texture(W, H);
    auto p = borderParams(0.4f, 0.05f, 0.2f, 0.5f, 0.9f);
    setMask(*p, 4, 0, kCentreMask);
    setLayer(*p, 3, 3, 60);
    std::vector<uint16_t> first;
    for (const int tasks : {1, 2, 16}) {
        ASSERT_EQ(initEngine(tasks), 0);
        std::vector<uint16_t> dst(src.size());
        ASSERT_EQ(run("MP_calcPixelBorder", W, H, const_cast<uint16_t*>(src.data()), dst.data(), p.get()), 0);
        if (first.empty())
            first = dst;
        EXPECT_TRUE(dst == first) << "T " << tasks;
    }
    std::vector<uint16_t> inPlace = src;
    ASSERT_EQ(run("MP_calcPixelBorder", W, H, inPlace.data(), inPlace.data(), p.get()), 0);
    EXPECT_TRUE(inPlace == first);

    // Weight 0 everywhere: every pixel keeps its exact source, frame included.
    auto zero = borderParams(0.4f, 0.3f);
    setMask(*zero, 4, 0, kZeroMask);
    std::vector<uint16_t> dst(src.size(), 9);
    ASSERT_EQ(run("MP_calcPixelBorder", W, H, const_cast<uint16_t*>(src.data()), dst.data(), zero.get()), 0);
    EXPECT_TRUE(dst == src);

    // Every row is written for heights that do not split evenly.
    for (const auto& [h, tasks] : {std::pair<int, int>{1537, 4}, {3074, 8}, {6145, 16}}) {
        ASSERT_EQ(initEngine(tasks), 0);
        const auto grey = uniformImage(3, h, 100, 100, 100);
        std::vector<uint16_t> out(grey.size(), 7);
        auto q = borderParams(0.4f, 5.0f); // a frame wider than the picture: all frame colour
        ASSERT_EQ(run("MP_calcPixelBorder", 3, h, const_cast<uint16_t*>(grey.data()), out.data(), q.get()), 0);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint16_t v) { return v == 65535; })) << h;
    }
}

TEST_F(Border, HostileSlidersFinish) {
    const int W = 41, H = 23;
    const auto src = texture(W, H);
    const float inf = std::numeric_limits<float>::infinity();
    for (const float v : {std::numeric_limits<float>::quiet_NaN(), inf, -inf, 5.0f, -3.0f, 1e30f}) {
        for (int slot = 0; slot < 3; ++slot) {
            for (const bool full : {false, true}) {
                auto p = borderParams(0.4f, 0.05f);
                for (int i = 0; i < 12; ++i)
                    p->p[slot][i] = v;
                if (full)
                    setMask(*p, 4, 0, kCentreMask);
                std::vector<uint16_t> dst(src.size());
                EXPECT_EQ(run("MP_calcPixelBorder", W, H, const_cast<uint16_t*>(src.data()), dst.data(), p.get()), 0)
                    << slot << " " << v;
            }
        }
    }
}

} // namespace
