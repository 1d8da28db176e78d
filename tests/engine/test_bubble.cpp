// The bubble grid: cell sizes, black gaps, the structure mix, the light and the full path's finishing step.
#include "test_noise_support.h"

#include "engine/filters/colour/mp_bubble.h"
#include "engine/mp_settings.h"
#include "support/engine_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace noisetest;

namespace {

class Bubble : public testing::Test {
protected:
    void SetUp() override { colourtest::initEngine(2); }
};

std::unique_ptr<Params> bubbleParams(float raster, float structure, float lx, float ly) {
    auto p = params();
    p->p[0][0] = raster;
    p->p[1][0] = structure;
    p->p[2][0] = lx;
    p->p[2][1] = ly;
    setLayer(*p, 3, 0, 100);
    return p;
}

// A picture whose 10 x 10 cells have the same mean but pixel detail that differs by `seed`.
Image detailed(int w, int h, int seed) {
    Image img(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int sign = ((x + y + seed) & 1) ? 1 : -1;
            uint16_t* q = px(img, w, x, y);
            q[0] = static_cast<uint16_t>(30000 + sign * 8000);
            q[1] = static_cast<uint16_t>(30000 - sign * 5000);
            q[2] = static_cast<uint16_t>(20000 + sign * 3000);
        }
    return img;
}

struct Drawn {
    Image picture;
    std::vector<float> heights;
};

Drawn drawFast(const Image& src, int w, int h, float cf, int c, float a, float lx, float ly) {
    Drawn d{Image(src.size(), 0), std::vector<float>(static_cast<size_t>(w) * h, 0.0f)};
    const float L[3] = {lx - 0.5f, ly - 0.5f, 1.0f};
    MP_DrawBubblesFast(a, L, cf, w, h, src.data(), d.picture.data(), d.heights.data(), c, c);
    return d;
}

} // namespace

TEST_F(Bubble, CellSizes) {
    struct Case {
        int w, h;
        float slider;
        int cell;
    };
    for (const Case c : {Case{400, 300, 0.0f, 3}, Case{400, 300, 1.0f, 18}, Case{2, 2, 0.25f, 3},
                         Case{1000, 2000, 0.25f, 15}, Case{400, 300, -3.0f, 3}}) {
        EXPECT_EQ(MP_BubbleCellPixels(MP_BubbleCellSize(c.w, c.h, c.slider)), c.cell) << c.w << " " << c.slider;
    }
}

TEST_F(Bubble, ATinyImageIsOneBubbleAroundItsCentre) {
    const int w = 2, h = 2;
    const Image src = colourtest::uniformImage(w, h, 30000, 30000, 30000);
    const float cf = MP_BubbleCellSize(w, h, 0.25f);
    Drawn d = drawFast(src, w, h, cf, MP_BubbleCellPixels(cf), 0.5f, 0.5f, 0.5f);
    EXPECT_FLOAT_EQ(d.heights[1 * w + 1], 1.0f);
    for (size_t i = 0; i < d.heights.size(); ++i)
        EXPECT_LE(d.heights[i], d.heights[1 * w + 1]);
}

TEST_F(Bubble, FastPathGapsAreBlackAndStructureZeroPaintsCellMeans) {
    const int w = 40, h = 30, c = 10;
    const float cf = 10.0f;
    const Image a = detailed(w, h, 0), b = detailed(w, h, 1);
    const Drawn da = drawFast(a, w, h, cf, c, 0.0f, 0.65f, 0.35f);
    const Drawn db = drawFast(b, w, h, cf, c, 0.0f, 0.65f, 0.35f);
    int gaps = 0;
    for (size_t i = 0; i < da.heights.size(); ++i) {
        if (da.heights[i] == 0.0f) {
            ++gaps;
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(da.picture[3 * i + k], 0) << i;
        }
    }
    EXPECT_GT(gaps, 0);
    // The same cell means with other pixel detail: with "Struktur" 0 nothing of the detail shows.
    EXPECT_EQ(da.picture, db.picture);
    EXPECT_EQ(da.heights, db.heights);
    // With "Struktur" 1 it does.
    EXPECT_NE(drawFast(a, w, h, cf, c, 1.0f, 0.65f, 0.35f).picture, drawFast(b, w, h, cf, c, 1.0f, 0.65f, 0.35f).picture);
}

TEST_F(Bubble, LightFromAboveMakesTheCentreBrightest) {
    const int w = 11, h = 11, c = 11;
    const Image src = colourtest::uniformImage(w, h, 32768, 32768, 32768);
    const Drawn d = drawFast(src, w, h, 11.0f, c, 0.0f, 0.5f, 0.5f);
    const uint16_t centre = d.picture[(5 * w + 5) * 3 + 1];
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (x != 5 || y != 5) {
                EXPECT_LT(d.picture[(y * w + x) * 3 + 1], centre) << x << "," << y;
            }
}

TEST_F(Bubble, FullPathBlendsTheGapsAndMasksExclude) {
    const int w = 40, h = 30;
    const Image src = detailed(w, h, 0);
    // Opacity 50 %: a gap is black mixed half with the picture.
    auto p = bubbleParams(1.0f, 0.5f, 0.65f, 0.35f);
    setLayer(*p, 3, 0, 50);
    Image in = src, out(src.size());
    ASSERT_EQ(cpu("MP_calcPixelBubble", w, h, in, out, p.get()), 0);
    // The fast drawing with the same cell gives the heights: its gaps are the full path's gaps.
    const float cf = MP_BubbleCellSize(w, h, 1.0f);
    const Drawn fast = drawFast(src, w, h, cf, MP_BubbleCellPixels(cf), 0.5f, 0.65f, 0.35f);
    int gaps = 0;
    for (size_t i = 0; i < fast.heights.size(); ++i) {
        if (fast.heights[i] != 0.0f)
            continue;
        ++gaps;
        for (int k = 0; k < 3; ++k)
            ASSERT_NEAR(out[3 * i + k], src[3 * i + k] * 0.5f, 1.0f) << i;
    }
    EXPECT_GT(gaps, 0);
    // A mask of weight 0: the picture unchanged, bubbles and gaps alike.
    auto m = bubbleParams(0.5f, 0.5f, 0.65f, 0.35f);
    colourtest::setMask(*m, 4, 0, colourtest::kZeroMask);
    Image in2 = src, out2(src.size());
    ASSERT_EQ(cpu("MP_calcPixelBubble", w, h, in2, out2, m.get()), 0);
    EXPECT_EQ(out2, src);
}

// A huge raster is one bubble over the whole picture, the one of raster 1e8: no black picture, no overflow of
// the drawing box or of the progress cadence.
TEST_F(Bubble, HugeRasterIsTheOneBubblePicture) {
    for (const auto& size : {std::pair<int, int>{64, 48}, std::pair<int, int>{9, 7}}) {
        const int w = size.first, h = size.second;
        const Image src = oktest::patternImage(w, h, 9);
        const auto runAt = [&](float raster) {
            auto p = bubbleParams(raster, 0.5f, 0.65f, 0.35f);
            Image in = src, out(src.size(), 0xBEEF);
            EXPECT_EQ(cpu("MP_calcPixelBubble", w, h, in, out, p.get()), 0) << raster;
            return out;
        };
        const Image one = runAt(1e8f);
        int lit = 0;
        for (uint16_t v : one)
            lit += v > 0 ? 1 : 0;
        EXPECT_GT(lit, static_cast<int>(one.size()) / 2) << w << " x " << h;
        // Beyond 1e8 the cone's height at the picture's corners rounds to 1: the picture stays the same for
        // every larger raster and within a unit of float rounding of the 1e8 one.
        const Image huge = runAt(1e9f);
        EXPECT_LE(maxDiff(huge, one), 1) << w << " x " << h;
        for (float raster : {1e10f, 1e30f, 3e38f})
            EXPECT_EQ(runAt(raster), huge) << w << " x " << h << " raster " << raster;
    }
}
