// The mask brush (stamp, stroke, cursor cache) and ghost detection (threshold bitmaps, block comparison).
#include "engine/fusion/mp_brush.h"
#include "engine/fusion/mp_ghost.h"
#include "engine/mp_settings.h"
#include "support/engine_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using Mask = std::vector<int16_t>;

// Shared base for the brush and ghost tests. The brush functions read engine-wide settings, so
// each test starts from an initialised engine with panorama mode off, and the switches a test
// flips are put back afterwards, even when an ASSERT ends it early.
class Brush : public ::testing::Test {
protected:
    void SetUp() override {
        oktest::initEngine(4);
        MP_UI_SetPanoramaSource(0);
    }
    void TearDown() override {
        // Some tests leave simulated memory failure switched on when they end, so this reset is
        // what keeps it from reaching the next test.
        MP_RepairTestFailMemory(false);
        MP_UI_SetPanoramaSource(0);
    }
};

// Row-major lookup without a bounds check: callers must pass the mask's real width and an x below
// it, or they silently read from another row.
int16_t at(const Mask& m, int w, int x, int y) { return m[static_cast<size_t>(y) * w + x]; }

// --- stamp -------------------------------------------------------------------------------------------------

TEST_F(Brush, StampAddsQuadraticFalloffInsideTheCircleOnly) {
    Mask m(64 * 64, 0);
    MP_BrushStamp(64, 64, 20.0f, 20.0f, m.data(), 10.0f, 0.5f);
    // The centre gets the full strength: 0.5 * 32767 = 16383.5, cut to 16383.
    EXPECT_EQ(at(m, 64, 20, 20), 16383);
    EXPECT_EQ(at(m, 64, 30, 20), 0);
    EXPECT_EQ(at(m, 64, 20, 30), 0);
    // Offsets 6 and 8 give 36 + 64 = 100, exactly the squared radius, so this pixel lies on the
    // rim and must stay 0 like the two axis points above.
    EXPECT_EQ(at(m, 64, 26, 28), 0);
    EXPECT_GT(at(m, 64, 25, 20), 0);
    EXPECT_LT(at(m, 64, 25, 20), 16383);
    // Nothing outside the circle.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            if ((x - 20) * (x - 20) + (y - 20) * (y - 20) >= 100) {
                ASSERT_EQ(at(m, 64, x, y), 0) << x << "," << y;
            }
}

// Starting from 30000, strength 3 would reach about 128301 and strength -3 about -68301, so both
// ends of the clamp are hit. The lower end is -32767, which keeps the range symmetric.
TEST_F(Brush, StampClampsToTheSignedRangeWithoutMinus32768) {
    const struct {
        float strength;
        int16_t expected;
    } cases[] = {{3.0f, 32767}, {-3.0f, -32767}};
    for (const auto& c : cases) {
        Mask m(64 * 64, 30000);
        MP_BrushStamp(64, 64, 32.0f, 32.0f, m.data(), 10.0f, c.strength);
        EXPECT_EQ(at(m, 64, 32, 32), c.expected) << c.strength;
        for (int16_t v : m)
            ASSERT_GE(v, -32767);
    }
}

// Refused input falls into three kinds: a radius below 1, any non-finite number, and a finite
// centre so far away that the circle misses the mask. With radius 0.9 the pixel at (20, 20) would
// still be inside the circle, so the unchanged mask shows that the radius itself is refused.
TEST_F(Brush, StampWithUnusableArgumentsChangesNothing) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float x, y, radius, strength;
    } cases[] = {{20, 20, 0.9f, 1},  {20, 20, -5, 1},  {nan, 20, 10, 1}, {20, nan, 10, 1},
                 {inf, 20, 10, 1},   {20, 20, nan, 1}, {20, 20, inf, 1}, {20, 20, 10, nan},
                 {20, 20, 10, -inf}, {-1e30f, 20, 10, 1}};
    for (const auto& c : cases) {
        // A fill of 7 instead of 0 also reveals a call that clears the mask.
        Mask m(64 * 64, 7);
        MP_BrushStamp(64, 64, c.x, c.y, m.data(), c.radius, c.strength);
        EXPECT_EQ(m, Mask(64 * 64, 7)) << c.x << " " << c.y << " " << c.radius << " " << c.strength;
    }
    MP_BrushStamp(64, 64, 20, 20, nullptr, 10, 1); // a missing mask: nothing to do, no crash
}

TEST_F(Brush, StampCentredOutsideChangesOnlyThePartInside) {
    Mask m(64 * 64, 0);
    MP_BrushStamp(64, 64, -5.0f, 20.0f, m.data(), 10.0f, 1.0f);
    // Shifting by 20 moves the centre from -5 to 15, where the radius of 10 fits completely.
    // Column x of the cut stamp must therefore equal column x + 20 of the whole one, falloff
    // included.
    Mask wide(84 * 64, 0); // the same stamp on a mask reaching 20 columns further left
    MP_BrushStamp(84, 64, 15.0f, 20.0f, wide.data(), 10.0f, 1.0f);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(at(m, 64, x, y), at(wide, 84, x + 20, y)) << x << "," << y;
    // Column 0 is 5 pixels from the centre and so inside the circle. Without this check two blank
    // masks would pass the comparison.
    EXPECT_GT(at(m, 64, 0, 20), 0);
}

// With radius 1e12 the circle's bounds are far beyond the int range, so they have to be limited to
// the mask before they can serve as pixel indices.
TEST_F(Brush, StampWithAHugeRadiusStaysDefined) {
    Mask m(32 * 32, 0);
    MP_BrushStamp(32, 32, 16.0f, 16.0f, m.data(), 1e12f, 0.5f);
    // The circle covers everything with nearly the full strength.
    EXPECT_NEAR(at(m, 32, 0, 0), 16383, 2);
}

// --- stroke ------------------------------------------------------------------------------------------------

TEST_F(Brush, StrokeOnAZeroMaskKeepsItZero) {
    // A stroke has no strength of its own; it only moves values towards the average around them,
    // and an average of zeros is zero.
    Mask m(100 * 80, 0);
    MP_BrushStroke(100, 80, 50.0f, 40.0f, m.data(), 20.0f);
    EXPECT_EQ(m, Mask(100 * 80, 0));
}

// Left half at full negative, right half 0. For a width of 200 the step lies between columns 99
// and 100.
Mask borderMask(int w, int h) {
    Mask m(static_cast<size_t>(w) * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w / 2; ++x)
            m[static_cast<size_t>(y) * w + x] = -32767;
    return m;
}

TEST_F(Brush, StrokeMovesTheCircleTowardsTheBlurredBorder) {
    const int w = 200, h = 160;
    for (bool inside : {true, false}) { // window inside the mask (row copies) and at the edge (clamped)
        // With radius 20, a centre at row 12 makes the circle start at row -8, which forces the
        // clamped path, while row 80 leaves room on every side.
        const int cy = inside ? 80 : 12;
        Mask m = borderMask(w, h);
        const Mask before = m;
        MP_BrushStroke(w, h, 100.0f, static_cast<float>(cy), m.data(), 20.0f);
        // The circle is open: pixels at a squared distance of exactly 400 belong to the outside
        // and must keep their value.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if ((x - 100) * (x - 100) + (y - cy) * (y - cy) >= 400) {
                    ASSERT_EQ(at(m, w, x, y), at(before, w, x, y)) << x << "," << y;
                }
        // Near the centre the value moves most: half way across the box-blurred edge.
        EXPECT_GT(at(m, w, 99, cy), -32767 + 10000);
        EXPECT_LT(at(m, w, 100, cy), -10000);
        // Both columns start at -32767, so the differences show only how far each was pulled
        // towards 0. Column 99 is 1 pixel from the centre and column 85 is 15, so the pull must
        // fade outwards. A positive move at column 85 also means that the blur there already takes
        // in pixels from column 100 on.
        const int moveCentre = at(m, w, 99, cy) - at(before, w, 99, cy);
        const int moveOut = at(m, w, 85, cy) - at(before, w, 85, cy);
        EXPECT_GT(moveCentre, moveOut);
        EXPECT_GT(moveOut, 0);
        EXPECT_EQ(at(m, w, 80, cy), -32767); // the rim: t = 0
    }
}

TEST_F(Brush, StrokeLeavesTheLastRowAndColumnAlone) {
    std::vector<uint16_t> noise = oktest::patternImage(64, 64, 3);
    Mask m(64 * 64);
    // Maps the first channel from 0..65535 to the signed mask range. The extra 1 for a sample of 0
    // turns -32768 into -32767, the lowest value a mask holds.
    for (size_t i = 0; i < m.size(); ++i)
        m[i] = static_cast<int16_t>(static_cast<int>(noise[i * 3]) - 32768 + (noise[i * 3] == 0 ? 1 : 0));
    const Mask before = m;
    // The centre is 3 pixels from the last row and column and the radius is 10, so part of both
    // lies inside the circle. Their staying unchanged is thus a rule of the stroke, not an effect
    // of distance.
    MP_BrushStroke(64, 64, 60.0f, 60.0f, m.data(), 10.0f);
    int changed = 0;
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(at(m, 64, 63, i), at(before, 64, 63, i)) << i;
        EXPECT_EQ(at(m, 64, i, 63), at(before, 64, i, 63)) << i;
    }
    // Counts the changed pixels, so that a stroke that does nothing cannot pass the two edge
    // checks.
    for (size_t i = 0; i < m.size(); ++i)
        changed += m[i] != before[i];
    EXPECT_GT(changed, 50);
}

// The dark band covers columns 160 to 199 and the stroke sits at column 0. Clamped reading repeats
// the zeros of the left edge, so the corner stays light; wrapped reading takes in the band from
// the far side and darkens it.
TEST_F(Brush, StrokeAtTheCornerClampsOrWrapsInPanoramaMode) {
    const int w = 200, h = 64;
    Mask base(static_cast<size_t>(w) * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = w - 40; x < w; ++x)
            base[static_cast<size_t>(y) * w + x] = -32767;
    const struct {
        int panorama;
        bool cornerDarkens;
    } cases[] = {{0, false}, {1, true}};
    for (const auto& c : cases) {
        MP_UI_SetPanoramaSource(c.panorama);
        Mask m = base;
        MP_BrushStroke(w, h, 0.0f, 0.0f, m.data(), 10.0f);
        EXPECT_EQ(at(m, w, 0, 0) < -1000, c.cornerDarkens) << c.panorama << " " << at(m, w, 0, 0);
        // Only reading wraps. Column 199 is one step from the centre across the seam, yet the
        // stroke must not write there, even in panorama mode.
        for (int x = 100; x < w; ++x)
            ASSERT_EQ(at(m, w, x, 0), at(base, w, x, 0));
    }
}

TEST_F(Brush, StrokeWithoutWorkingMemoryOrWithBadValuesChangesNothing) {
    const Mask before = borderMask(200, 160);
    Mask m = before;
    MP_RepairTestFailMemory(true);
    MP_BrushStroke(200, 160, 100.0f, 80.0f, m.data(), 20.0f);
    // Memory must work again before the calls below, otherwise they would pass because of the
    // failed allocation and not because of their arguments.
    MP_RepairTestFailMemory(false);
    EXPECT_EQ(m, before);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Unlike the stamp, which accepts a radius of 1e12, the stroke refuses it.
    for (float r : {nan, std::numeric_limits<float>::infinity(), 1e12f, 0.5f}) {
        MP_BrushStroke(200, 160, 100.0f, 80.0f, m.data(), r);
        EXPECT_EQ(m, before) << r;
    }
    MP_BrushStroke(200, 160, nan, 80.0f, m.data(), 20.0f);
    EXPECT_EQ(m, before);
}

// --- cursor ------------------------------------------------------------------------------------------------

TEST_F(Brush, CursorIsAFaintDiscCachedBySizeAndColour) {
    MP_UI_BrushCursor(129, 129, 200, 100, 50);
    const uint32_t* img = MP_UI_BrushCursorImage();
    ASSERT_NE(img, nullptr);
    // The centre of 129 pixels is index 64. The top byte is the alpha, 31 at its strongest, and
    // below it 200, 100, 50 appear as C8, 64, 32.
    EXPECT_EQ(img[64 * 129 + 64], (31u << 24) | 0xC86432u);
    // Column 0 is 64 pixels from the centre, on the rim itself, where the whole pixel including
    // its colour is 0.
    EXPECT_EQ(img[64 * 129 + 0], 0u);
    EXPECT_EQ(img[64 * 129 + 1] >> 24, 1u); // just inside the rim
    // The counter is compared with this starting value because it may already include draws from
    // other tests.
    const int draws = MP_BrushCursorDrawCount();
    MP_UI_BrushCursor(129, 129, 200, 100, 50);
    EXPECT_EQ(MP_UI_BrushCursorImage(), img);
    EXPECT_EQ(MP_BrushCursorDrawCount(), draws);
    // One step in a single colour channel is enough to make the cached image stale; the later call
    // shows the same for the width alone.
    MP_UI_BrushCursor(129, 129, 200, 100, 51);
    EXPECT_EQ(MP_BrushCursorDrawCount(), draws + 1);
    EXPECT_EQ(MP_UI_BrushCursorImage()[64 * 129 + 64], (31u << 24) | 0xC86433u);
    MP_UI_BrushCursor(65, 129, 200, 100, 51);
    EXPECT_EQ(MP_BrushCursorDrawCount(), draws + 2);
    MP_UI_Shutdown();
    EXPECT_EQ(MP_UI_BrushCursorImage(), nullptr);
}

TEST_F(Brush, CursorWithoutMemoryLeavesTheCacheEmpty) {
    // Fills the cache first, so the null below proves that the old image was dropped and is not
    // shown in the wrong colour.
    MP_UI_BrushCursor(33, 33, 1, 2, 3);
    MP_RepairTestFailMemory(true);
    MP_UI_BrushCursor(33, 33, 9, 9, 9);
    EXPECT_EQ(MP_UI_BrushCursorImage(), nullptr);
}

// --- ghost bitmaps -----------------------------------------------------------------------------------------

std::vector<uint16_t> greyImage(int w, int h, uint16_t v) { return std::vector<uint16_t>(size_t(w) * h * 3, v); }

// Grey pixels of uniformly spread luminance between the two fractions.
std::vector<uint16_t> spreadImage(int w, int h, float from, float to, uint32_t seed) {
    std::vector<uint16_t> img(size_t(w) * h * 3);
    uint32_t s = seed;
    for (size_t i = 0; i < size_t(w) * h; ++i) {
        // The unsigned overflow is intended: it is the modulo 2^32 of a linear congruential
        // generator, which makes the image identical on every run.
        s = s * 1664525u + 1013904223u;
        // The shift drops the weak low bits and leaves 24, which a float holds exactly, so the
        // quotient lies in 0 up to but not including 1.
        const float f = from + (to - from) * static_cast<float>(s >> 8) / 16777216.0f;
        const auto v = static_cast<uint16_t>(f * 65535.0f);
        img[i * 3] = img[i * 3 + 1] = img[i * 3 + 2] = v;
    }
    return img;
}

// Adds the ghost settings to the brush fixture. Preview scale 0.5 matches the mask sizes used
// below, 64 for the preview and 128 for the full mask.
class Ghosts : public Brush {
protected:
    // The base part runs first because it initialises the engine whose settings are then changed.
    void SetUp() override {
        Brush::SetUp();
        MP_UI_SetAutoDeghost(0);
        MP_UI_SetPreviewScale(0.5f);
    }
    void TearDown() override {
        MP_UI_SetAutoDeghost(0);
        Brush::TearDown();
    }
};

TEST_F(Ghosts, UniformImageGivesTheBinBeforeItsOwnAsBothQuantiles) {
    // A bin is 4 values wide, so bin 5000 is the grey 20000 and the expected quantile is 4999 /
    // 16383, about 0.305.
    for (int bin : {1, 5000, 16383}) {
        const auto img = greyImage(50, 40, static_cast<uint16_t>(std::min(65535, bin * 4)));
        for (bool alt : {false, true}) {
            // The fills of 9 and -1 are values no result has, so an output left unwritten shows
            // up.
            std::vector<uint8_t> bm(50 * 40, 9);
            float lo = -1, hi = -1;
            (alt ? MP_GhostBitmapAlt : MP_GhostBitmap)(img.data(), bm.data(), 50, 40, &lo, &hi);
            EXPECT_EQ(lo, static_cast<float>(bin - 1) / 16383.0f) << bin << alt;
            EXPECT_EQ(hi, static_cast<float>(bin - 1) / 16383.0f) << bin << alt;
            if (!alt) {
                // Every pixel lies above a quantile one bin below its own, hence class 1. The
                // alternative bitmap is left out, since its local thresholds equal the uniform
                // level and decide nothing.
                EXPECT_EQ(bm, std::vector<uint8_t>(50 * 40, 1)) << bin;
            }
        }
    }
}

TEST_F(Ghosts, BlackImageKeepsTheStartQuantilesAndIsNeverCompared) {
    const auto img = greyImage(64, 64, 0);
    std::vector<uint8_t> bm(64 * 64, 9);
    float lo = -1, hi = -1;
    MP_GhostBitmap(img.data(), bm.data(), 64, 64, &lo, &hi);
    // Black sits in bin 0, which has no bin before it, so the quantiles keep their starting values
    // 0 and 1 and every pixel becomes 2, undecided.
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(hi, 1.0f);
    EXPECT_EQ(bm, std::vector<uint8_t>(64 * 64, 2));
    MP_GhostBitmap(img.data(), bm.data(), 64, 64, nullptr, nullptr); // absent outputs are skipped
    std::vector<uint8_t> ref(64 * 64, 1);
    Mask pm(64 * 64, 0), fm(128 * 128, 0);
    // Return values of the detection as these tests use them: 1 when something was stamped, 0 when
    // nothing was, -1 when working memory is missing.
    EXPECT_EQ(MP_DetectGhosts(64, 64, 128, 128, img.data(), ref.data(), pm.data(), fm.data(), 1.0f), 0);
    EXPECT_EQ(pm, Mask(64 * 64, 0));
}

// The alternative bitmap by its definition: a fresh diamond histogram for every pixel.
std::vector<uint8_t> altByDefinition(const std::vector<uint16_t>& img, int w, int h) {
    std::vector<uint8_t> out(size_t(w) * h);
    auto l8 = [&](int x, int y) {
        const uint16_t* p = &img[(size_t(y) * w + x) * 3];
        // Weights 1:2:1 sum to at most 4 * 65535 = 262140, and the shift by 10 brings that to
        // 0..255.
        return (p[0] + 2 * p[1] + p[2]) >> 10;
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int hist[256] = {};
            int g = 0;
            for (int j = -7; j <= 7; ++j) {
                // Row 0 is skipped as well as the rows outside the image, so it counts in no
                // histogram. In an image of one row every histogram stays empty.
                if (y + j <= 0 || y + j >= h)
                    continue;
                const int aj = std::abs(j);
                // The row narrows by one pixel on each side per step away from the centre: 15
                // pixels at j = 0, 1 at j = 7 or -7, 113 in a whole diamond. At the left and right
                // edges it is cut, not wrapped.
                for (int c = std::max(0, x - 7 + aj); c <= std::min(w - 1, x + 7 - aj); ++c) {
                    ++hist[l8(c, y + j)];
                    ++g;
                }
            }
            // A whole diamond of 113 gives 50 and 62, so k is the level of the 51st darkest pixel
            // and l that of the 63rd.
            const int t45 = g * 45 / 100, t55 = g * 55 / 100;
            // The start value 255 remains when bins 0 to 254 do not pass the threshold, which
            // includes an empty histogram.
            int k = 255, l = 255, run = 0;
            for (int b = 0; b < 255; ++b) {
                run += hist[b];
                if (run > t45) {
                    k = b;
                    break;
                }
            }
            run = 0;
            for (int b = 0; b < 255; ++b) {
                run += hist[b];
                if (b >= k && run > t55) {
                    l = b;
                    break;
                }
            }
            const int Y = l8(x, y);
            // Class 1 is brighter than l, class 0 darker than k, class 2 undecided. In an image of
            // one row k and l are both 255, so levels 9 to 254 become 0 and the rest 2.
            out[size_t(y) * w + x] = (l < Y && Y < 248) ? 1 : ((8 < Y && Y < k) ? 0 : 2);
        }
    return out;
}

TEST_F(Ghosts, AlternativeBitmapMatchesItsDefinition) {
    // All but the first size are narrower or lower than the 15-pixel diamond, so it is cut on
    // opposite sides at once.
    const struct {
        int w, h;
    } sizes[] = {{40, 30}, {1, 20}, {20, 1}, {9, 9}, {16, 3}};
    for (const auto& s : sizes) {
        const auto img = spreadImage(s.w, s.h, 0.0f, 1.0f, 7);
        std::vector<uint8_t> bm(size_t(s.w) * s.h);
        MP_GhostBitmapAlt(img.data(), bm.data(), s.w, s.h, nullptr, nullptr);
        EXPECT_EQ(bm, altByDefinition(img, s.w, s.h)) << s.w << "x" << s.h;
    }
}

TEST_F(Ghosts, AlternativeBitmapNeverDecidesNearBlackOrWhiteNorReadsTheFirstRow) {
    const int w = 60, h = 40;
    auto img = spreadImage(w, h, 0.0f, 1.0f, 11);
    std::vector<uint8_t> bm(w * h);
    MP_GhostBitmapAlt(img.data(), bm.data(), w, h, nullptr, nullptr);
    int decided = 0;
    for (int i = 0; i < w * h; ++i) {
        const int Y = (img[i * 3] * 4) >> 10;
        if (Y <= 8 || Y >= 248) {
            ASSERT_EQ(bm[i], 2) << i;
        }
        decided += bm[i] != 2;
    }
    // Without this a bitmap of nothing but 2 would satisfy the loop above.
    EXPECT_GT(decided, w * h / 2);
    // Another first row changes the first row's own classes only.
    auto other = img;
    // Rows 1 to 7 have row 0 within reach of their diamonds, so they would change if it were
    // counted. The comparison therefore starts at row 1.
    for (int x = 0; x < w * 3; ++x)
        other[x] = static_cast<uint16_t>(65535 - other[x]);
    std::vector<uint8_t> bm2(w * h);
    MP_GhostBitmapAlt(other.data(), bm2.data(), w, h, nullptr, nullptr);
    EXPECT_TRUE(std::equal(bm.begin() + w, bm.end(), bm2.begin() + w));
}

// --- detection ---------------------------------------------------------------------------------------------

// A 64 x 64 preview whose block (0..15, 0..15) holds only clearly dark or bright pixels, and the reference
// bitmap of the same scene with that block's classes inverted.
struct Scene {
    std::vector<uint16_t> image = spreadImage(64, 64, 0.05f, 0.95f, 5);
    std::vector<uint8_t> own = std::vector<uint8_t>(64 * 64);
    // The bitmap chosen by alt must match the auto-deghost setting active during detection,
    // because own stands for the reference made by the same method. The default fits the fixture's
    // setting of 0.
    Scene(bool alt = false) {
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                // As 7x runs through all remainders of 5, two of every five pixels in a row are
                // dark, 13107, and three bright, 52428.
                const auto v = static_cast<uint16_t>(((x * 7 + y * 3) % 5 < 2 ? 0.2f : 0.8f) * 65535.0f);
                for (int c = 0; c < 3; ++c)
                    image[(size_t(y) * 64 + x) * 3 + c] = v;
            }
        (alt ? MP_GhostBitmapAlt : MP_GhostBitmap)(image.data(), own.data(), 64, 64, nullptr, nullptr);
    }
    std::vector<uint8_t> invertedBlock() const {
        auto ref = own;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                uint8_t& b = ref[size_t(y) * 64 + x];
                // Undecided pixels stay 2; only 0 and 1 swap, so each decided pixel in the block
                // contradicts the image.
                b = b == 2 ? 2 : 1 - b;
            }
        return ref;
    }
};

TEST_F(Ghosts, IdenticalExposureMarksNothing) {
    for (int alt : {0, 1}) {
        MP_UI_SetAutoDeghost(alt);
        Scene s(alt);
        // The fill of 5 shows that masks without a ghost are left as they are, not cleared.
        Mask pm(64 * 64, 5), fm(128 * 128, 5);
        EXPECT_EQ(MP_DetectGhosts(64, 64, 128, 128, s.image.data(), s.own.data(), pm.data(), fm.data(), 1.0f), 0);
        EXPECT_EQ(pm, Mask(64 * 64, 5));
        EXPECT_EQ(fm, Mask(128 * 128, 5));
    }
}

TEST_F(Ghosts, InvertedBlockIsStampedIntoBothMasksOnce) {
    Scene s;
    const auto ref = s.invertedBlock();
    Mask pm(64 * 64, 0), fm(128 * 128, 0);
    EXPECT_EQ(MP_DetectGhosts(64, 64, 128, 128, s.image.data(), ref.data(), pm.data(), fm.data(), 1.0f), 1);
    EXPECT_EQ(at(pm, 64, 8, 8), -32767);
    EXPECT_EQ(at(fm, 128, 16, 16), -32767);
    // Exactly the stamps of the one 16-pixel block: no smaller block marks anything more.
    Mask pmOne(64 * 64, 0), fmOne(128 * 128, 0);
    // The stamp sits at the block's centre with a radius of 36, and the full mask doubles both.
    // Strength -1 is the fourth root of a differing share of 1, negated, as all 256 pixels
    // disagree.
    MP_BrushStamp(64, 64, 8.0f, 8.0f, pmOne.data(), 36.0f, -1.0f);
    MP_BrushStamp(128, 128, 16.0f, 16.0f, fmOne.data(), 72.0f, -1.0f);
    EXPECT_EQ(pm, pmOne);
    EXPECT_EQ(fm, fmOne);
}

TEST_F(Ghosts, BlockIsMarkedByItsIgnoredAndDifferingShares) {
    // In the block (16..31, 16..31): the first share of pixels ignored in the reference, the next 20 % with
    // the class inverted, the rest agreeing. A marked 16-pixel block leaves exactly its own stamp (its pixels
    // are then out of the smaller sizes' count); an unmarked one may still have smaller blocks marked, but
    // never that stamp.
    const struct {
        int ignoredPercent;
        bool marked;
    } cases[] = {{60, true}, {70, false}};
    for (int alt : {0, 1}) {
        MP_UI_SetAutoDeghost(alt);
        const auto img = spreadImage(64, 64, 0.05f, 0.95f, 21);
        std::vector<uint8_t> own(64 * 64);
        (alt ? MP_GhostBitmapAlt : MP_GhostBitmap)(img.data(), own.data(), 64, 64, nullptr, nullptr);
        for (const auto& c : cases) {
            auto ref = own;
            // Walk the block's pixels; undecided ones count as ignored already.
            int ignored = 0, differing = 0;
            // For 60 percent the ignored count stops at 154 and for 70 at 180, unless later
            // undecided pixels add more; the limit for marking must lie between these shares.
            for (int i = 0; i < 256; ++i) {
                const size_t k = size_t(16 + i / 16) * 64 + 16 + i % 16;
                if (own[k] == 2 || ignored * 100 < c.ignoredPercent * 256) {
                    ref[k] = 2;
                    ++ignored;
                } else if (differing * 100 < 20 * 256) {
                    ref[k] = static_cast<uint8_t>(1 - ref[k]);
                    ++differing;
                }
            }
            // 52 is the first count that reaches 20 percent of 256. Fewer would mean that
            // undecided pixels used up the block, and an unmarked result would then say nothing
            // about the ignored share.
            ASSERT_EQ(differing, 52) << "scene too undecided";
            Mask pm(64 * 64, 0), fm(128 * 128, 0);
            const int result = MP_DetectGhosts(64, 64, 128, 128, img.data(), ref.data(), pm.data(), fm.data(), 1.0f);
            Mask stamp(64 * 64, 0);
            // With 52 of 256 differing the share is 0.203 and its fourth root 0.671, so a weaker
            // difference gives a weaker stamp, here about -0.671.
            MP_BrushStamp(64, 64, 24.0f, 24.0f, stamp.data(), 36.0f,
                          -std::sqrt(std::sqrt(static_cast<float>(differing) / 256.0f)));
            EXPECT_EQ(pm == stamp, c.marked) << alt << " " << c.ignoredPercent << " ignored " << ignored;
            if (c.marked) {
                EXPECT_EQ(result, 1);
            }
        }
    }
}

TEST_F(Ghosts, PanoramaModeStampsAcrossTheSeam) {
    Scene s;
    const auto ref = s.invertedBlock();
    for (int panorama : {0, 1}) {
        MP_UI_SetPanoramaSource(panorama);
        Mask pm(64 * 64, 0), fm(128 * 128, 0);
        EXPECT_EQ(MP_DetectGhosts(64, 64, 128, 128, s.image.data(), ref.data(), pm.data(), fm.data(), 1.0f), 1);
        // Column 60 is 52 pixels from the centre at 8, beyond the radius of 36, but only 12 across
        // the seam. In the full mask the distances are 104 and 24 against a radius of 72.
        EXPECT_EQ(at(pm, 64, 60, 8) < 0, panorama == 1);
        EXPECT_EQ(at(fm, 128, 120, 16) < 0, panorama == 1);
    }
}

TEST_F(Ghosts, UnusableExposureMissingMemoryAndZeroPreviewScale) {
    Scene s;
    const auto ref = s.invertedBlock();
    Mask pm(64 * 64, 0), fm(128 * 128, 0);
    // Uniform greys at about 1.5 and 99 percent of the range stand for exposures too dark or too
    // bright to compare; both give 0, not an error.
    const auto dark = greyImage(64, 64, 1000);
    const auto bright = greyImage(64, 64, 65000);
    EXPECT_EQ(MP_DetectGhosts(64, 64, 128, 128, dark.data(), ref.data(), pm.data(), fm.data(), 1.0f), 0);
    EXPECT_EQ(MP_DetectGhosts(64, 64, 128, 128, bright.data(), ref.data(), pm.data(), fm.data(), 1.0f), 0);
    MP_RepairTestFailMemory(true);
    EXPECT_EQ(MP_DetectGhosts(64, 64, 128, 128, s.image.data(), ref.data(), pm.data(), fm.data(), 1.0f), -1);
    MP_RepairTestFailMemory(false);
    EXPECT_EQ(pm, Mask(64 * 64, 0));
    EXPECT_EQ(fm, Mask(128 * 128, 0));
    // A preview scale of 0 scales by the ratio of the widths instead.
    MP_UI_SetPreviewScale(0.0f);
    // The ratio 128 / 64 = 2 equals the factor from preview scale 0.5, so the stamp lands at the
    // same place, (16, 16).
    EXPECT_EQ(MP_DetectGhosts(64, 64, 128, 128, s.image.data(), ref.data(), pm.data(), fm.data(), 1.0f), 1);
    EXPECT_EQ(at(fm, 128, 16, 16), -32767);
}

} // namespace
