// The panorama projection on a 512 x 256 source whose pixels carry their own column and row, so every output
// pixel tells where it was read.
#include "engine/image/mp_view.h"
#include "engine/mp_settings.h"
#include "support/engine_fixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// A column needs nine bits and is split over two channels; a row fits the eight bits of one. A
// height above 256 would no longer fit.
constexpr int kSrcW = 512;
constexpr int kSrcH = 256;

// Red: column low byte, blue: column high bits, green: row (each high byte; the low byte keeps the float
// sampler from rounding down into the value below).
std::vector<uint16_t> codedSource() {
    std::vector<uint16_t> src(size_t(kSrcW) * kSrcH * 3);
    for (int y = 0; y < kSrcH; ++y)
        for (int x = 0; x < kSrcW; ++x) {
            // Column 300 is 256 + 44, so red gets 0x2C80 and blue 0x0180. The view keeps the high
            // bytes, 0x2C and 0x01, from which columnOf rebuilds 300.
            uint16_t* p = &src[(size_t(y) * kSrcW + x) * 3];
            p[0] = uint16_t(((x & 255) << 8) | 0x80);
            p[1] = uint16_t((y << 8) | 0x80);
            p[2] = uint16_t(((x >> 8) << 8) | 0x80);
        }
    return src;
}

// Valid only for a pixel read from a single source pixel: a blend of columns 255 and 256 would mix
// red 255 with 0 and decode to a column far from both.
int columnOf(uint32_t argb) { return int((argb >> 16) & 255) | int((argb & 255) << 8); }
int rowOf(uint32_t argb) { return int((argb >> 8) & 255); }

class PanoramaProjection : public testing::Test {
protected:
    void SetUp() override { oktest::initEngine(4); }
    // The per-pixel switch belongs to the engine and would otherwise outlast the test.
    void TearDown() override { MP_UI_SetPanoramaPerPixel(0); }

    // The stride equals the width, so pixel (x, y) is out[y * w + x]. Width and height must be
    // multiples of 16, the block size. The buffer starts at 0, so an unwritten pixel shows alpha
    // 0.
    std::vector<uint32_t> render(float yaw, float pitch, float zoom, int w = 240, int h = 128) {
        std::vector<uint32_t> out(size_t(w) * h, 0u);
        MP_UI_PanoramaView(yaw, pitch, zoom, w, h, w, kSrcW, kSrcH, src.data(), out.data());
        return out;
    }

    const std::vector<uint16_t> src = codedSource();
};

TEST_F(PanoramaProjection, CentrePixelLooksWhereTheCameraPoints) {
    // The middle of 512 columns lies between 255 and 256, so either is right. Straight down, all
    // columns meet in one point, so any column is accepted and only the row counts.
    struct Case {
        float yaw, pitch;
        int columnLow, columnHigh, row;
    } cases[] = {
        {-1.57f, 0.0f, 255, 256, 128},       // the picture's middle
        {-1.57f, 1.5707963f, 0, 511, 255},   // straight down: the bottom row, never wrapped to the top
    };
    for (const Case& c : cases) {
        const auto out = render(c.yaw, c.pitch, 1.0f);
        // Row 64, column 120: the centre of the 240 x 128 view.
        const uint32_t centre = out[64 * 240 + 120];
        EXPECT_EQ(centre >> 24, 0xFFu);
        EXPECT_GE(columnOf(centre), c.columnLow) << c.pitch;
        EXPECT_LE(columnOf(centre), c.columnHigh) << c.pitch;
        EXPECT_EQ(rowOf(centre), c.row) << c.pitch;
    }
    // Looking straight down, no pixel reads the upper half of the picture.
    for (uint32_t v : render(0.4f, 1.5707963f, 1.3f))
        ASSERT_GE(rowOf(v), kSrcH / 2);
}

TEST_F(PanoramaProjection, BlocksAcrossTheSeamAreNotSmeared) {
    const int w = 240, h = 128;
    // Half a turn from the yaw that shows the picture's middle, so the seam between columns 511
    // and 0 runs through the view's centre.
    const auto out = render(1.5708f, 0.0f, 1.0f, w, h);
    int seamBlocks = 0;
    for (int by = 0; by < h / 16; ++by)
        for (int bx = 0; bx < w / 16; ++bx) {
            // A block with columns from both ends of the picture lies across the seam.
            // Interpolating its columns from 511 down to 0 would sweep through the middle ones, so
            // finding any of 21 to 490 there betrays a smear.
            bool low = false, high = false, middle = false;
            for (int y = by * 16; y < by * 16 + 16; ++y)
                for (int x = bx * 16; x < bx * 16 + 16; ++x) {
                    const int col = columnOf(out[size_t(y) * w + x]);
                    low |= col <= 20;
                    high |= col >= kSrcW - 1 - 20;
                    middle |= col > 20 && col < kSrcW - 1 - 20;
                }
            if (low && high) {
                ++seamBlocks;
                EXPECT_FALSE(middle) << "block " << bx << ", " << by;
            }
        }
    // Without a block on the seam, the check above would pass without testing anything.
    EXPECT_GT(seamBlocks, 0);
    int perPixel = 0, total = 0;
    MP_UI_GetPanoramaBlockCounts(&perPixel, &total);
    // 15 * 8 = 120 blocks. At least those on the seam must have been computed per pixel; others
    // may be too.
    EXPECT_EQ(total, (w / 16) * (h / 16));
    EXPECT_GE(perPixel, seamBlocks);
}

TEST_F(PanoramaProjection, InterpolatedBlocksAgreeWithExactRaysWithinOneSourcePixel) {
    for (float pitch : {0.0f, 0.5f, -0.5f}) {
        const auto fast = render(0.3f, pitch, 1.2f);
        MP_UI_SetPanoramaPerPixel(1);
        const auto exact = render(0.3f, pitch, 1.2f);
        // Switched back within the loop, or the next pitch would compare exact rays with
        // themselves.
        MP_UI_SetPanoramaPerPixel(0);
        int worst = 0;
        for (size_t i = 0; i < fast.size(); ++i) {
            const int dc = std::abs(columnOf(fast[i]) - columnOf(exact[i]));
            // Columns wrap: 511 and 0 differ by 511 but are neighbours, and min(511, 512 - 511)
            // gives 1. Rows do not wrap, so their plain difference counts.
            worst = std::max(worst, std::min(dc, kSrcW - dc));
            worst = std::max(worst, std::abs(rowOf(fast[i]) - rowOf(exact[i])));
        }
        EXPECT_LE(worst, 1) << "pitch " << pitch;
    }
}

TEST_F(PanoramaProjection, InvalidCallsWriteNothing) {
    const uint32_t sentinel = 0x12345678u;
    // Large enough for the biggest call below, 112 x 32 with its stride, so even a call accepted
    // by mistake stays inside the buffer.
    std::vector<uint32_t> out(size_t(112) * 32, sentinel);
    MP_UI_PanoramaView(0, 0, 1, 32, 32, 32, kSrcW, kSrcH, nullptr, out.data());
    MP_UI_PanoramaView(0, 0, 1, 32, 32, 32, kSrcW, kSrcH, src.data(), nullptr);
    MP_UI_PanoramaView(0, 0, 1, 0, 32, 32, kSrcW, kSrcH, src.data(), out.data());
    // Width 100, then height 20: neither is a multiple of 16.
    MP_UI_PanoramaView(0, 0, 1, 100, 32, 112, kSrcW, kSrcH, src.data(), out.data());
    MP_UI_PanoramaView(0, 0, 1, 32, 20, 32, kSrcW, kSrcH, src.data(), out.data());
    // A stride of 16 is shorter than the row of 32; the next call has a zoom of 0.
    MP_UI_PanoramaView(0, 0, 1, 32, 32, 16, kSrcW, kSrcH, src.data(), out.data());
    MP_UI_PanoramaView(0, 0, 0, 32, 32, 32, kSrcW, kSrcH, src.data(), out.data());
    for (uint32_t v : out)
        ASSERT_EQ(v, sentinel);
    // A wider stride leaves the pixels beyond the view alone.
    MP_UI_PanoramaView(0, 0, 1, 96, 32, 112, kSrcW, kSrcH, src.data(), out.data());
    EXPECT_NE(out[0], sentinel);
    // Columns 96 and 111 are the first and last of the 16 padding pixels in the first row.
    EXPECT_EQ(out[96], sentinel);
    EXPECT_EQ(out[111], sentinel);
}

TEST_F(PanoramaProjection, SameOutputForOneTwoAndSixteenTasks) {
    std::vector<uint32_t> want;
    for (int tasks : {1, 2, 16}) {
        // Replaces the four tasks from SetUp, which sets them again for the next test.
        oktest::initEngine(tasks);
        const auto out = render(2.1f, 1.2f, 0.8f, 240, 128);
        // The single-task picture is the reference; the runs with 2 and 16 tasks must match it bit
        // for bit.
        if (want.empty())
            want = out;
        EXPECT_EQ(out, want) << tasks << " tasks";
    }
}

} // namespace
