// Pop-art: tile counts and the tiles' hue turns, the posterize step, masks, task counts, in place, scratch
// failure, abort and hostile sliders.
#include "test_colour_support.h"

#include "engine/filters/colour/mp_colour_hsv.h"
#include "engine/filters/colour/mp_popart.h"
#include "engine/filters/noise/mp_noise_frame.h"
#include "engine/mp_kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace {

using namespace colourtest;

// Runs the pop-art kernel on synthetic 16-bit RGB pictures and judges it by the pixels and return
// codes it gives. Tests build a parameter record with popartParams, change single slots, run the
// kernel and compare the result with expected hues, a reference run or a sentinel fill. Engine
// task count, memory refusal and abort flag are state outside the fixture, so SetUp returns to
// four tasks and TearDown clears both switches, even when an ASSERT leaves a test early.
class Popart : public ::testing::Test {
protected:
    void SetUp() override { initEngine(4); }
    void TearDown() override {
        MP_NoiseTestFailMemory(false);
        MP_UI_SetAbort(0);
    }
};

// Defaults: "Anzahl" 0.12, no hue or saturation shift, "Farbabstand" 0, "Abstufungen" 1.
std::unique_ptr<Params> popartParams(float count = 0.12f) {
    auto p = newParams();
    p->p[0][0] = count;
    p->p[1][0] = 0.5f;
    p->p[2][0] = 0.5f;
    p->p[3][0] = 0.0f;
    p->p[4][0] = 1.0f;
    setLayer(*p, 5, 0, 100);
    return p;
}

// Pixels are interleaved RGB, so the offset is (y * w + x) * 3; channels are scaled to 0..1 before
// the conversion.
float hueAt(const std::vector<uint16_t>& img, int w, int x, int y) {
    const uint16_t* p = img.data() + (static_cast<size_t>(y) * w + x) * 3;
    return MP_RGBtoHSV(p[0] / 65535.0f, p[1] / 65535.0f, p[2] / 65535.0f).h;
}

// Distance on the hue circle: 359 and 1 give min(358, 2) = 2. Both hues must lie within one turn,
// because a difference above 360 would come out negative and pass any upper limit.
float hueDistance(float a, float b) {
    const float d = std::fabs(a - b);
    return std::min(d, 360.0f - d);
}

TEST_F(Popart, TilesTurnTheHueByTheirIndex) {
    struct Count {
        float s0;
        int n;
    };
    // Values below the slider range and NaN must still give one tile, never zero.
    for (const Count c : {Count{0.12f, 2}, Count{1.0f, 10}, Count{0.1f, 1}, Count{-0.2f, 1},
                          Count{std::numeric_limits<float>::quiet_NaN(), 1}}) {
        EXPECT_EQ(MP_PopartTileCount(c.s0), c.n) << c.s0;
    }
    EXPECT_FLOAT_EQ(MP_PopartPosterizeStep(1.0f), 0.005f);
    EXPECT_FLOAT_EQ(MP_PopartPosterizeStep(0.0f), 0.5f);
    // A straight line through the two values above would be negative at 2, so this shows that the
    // step is held above zero.
    EXPECT_GT(MP_PopartPosterizeStep(2.0f), 0.0f);

    // A uniform saturated orange (hue 30): four uniform tiles turned by -144, -72, 0 and +72 degrees.
    const int W = 40, H = 30;
    const auto src = uniformImage(W, H, 65535, 32767, 0);
    const float base = hueAt(src, W, 0, 0);
    auto p = popartParams();
    std::vector<uint16_t> dst(src.size());
    ASSERT_EQ(run("MP_calcPixelPopart", W, H, const_cast<uint16_t*>(src.data()), dst.data(), p.get()), 0);
    struct Tile {
        int x0, y0;
        float turn;
    };
    // Two tiles a side make each one 20 x 15 pixels; the turn grows by 72 degrees from left to
    // right, then down.
    for (const Tile t : {Tile{0, 0, -144.0f}, Tile{20, 0, -72.0f}, Tile{0, 15, 0.0f}, Tile{20, 15, 72.0f}}) {
        for (int y = t.y0; y < t.y0 + 15; ++y)
            for (int x = t.x0; x < t.x0 + 20; ++x) {
                // The expected hue is brought back into one turn before hueDistance sees it: 30 -
                // 144 = -114 becomes 246.
                ASSERT_LT(hueDistance(hueAt(dst, W, x, y), base + t.turn < 0 ? base + t.turn + 360 : base + t.turn),
                          0.5f)
                    << x << "," << y << " turn " << t.turn;
            }
    }

    // "Anzahl" 1: 100 tiles of 4 x 3 pixels, each uniform; 0.1: one tile, turned by -144 degrees.
    auto hundred = popartParams(1.0f);
    ASSERT_EQ(run("MP_calcPixelPopart", W, H, const_cast<uint16_t*>(src.data()), dst.data(), hundred.get()), 0);
    std::set<int> hues;
    for (int y = 0; y < H; y += 3)
        for (int x = 0; x < W; x += 4) {
            // Hues are counted in tenths of a degree, so tiny float differences seldom count as
            // new ones.
            hues.insert(static_cast<int>(hueAt(dst, W, x + 1, y + 1) * 10.0f));
            // Opposite corners of one 4 x 3 tile must match exactly, as the source is uniform.
            EXPECT_EQ(hueAt(dst, W, x, y), hueAt(dst, W, x + 3, y + 2));
        }
    EXPECT_GT(hues.size(), 50u); // the turns of 100 tiles, some of them sharing a hue after the wrap
    auto one = popartParams(0.1f);
    ASSERT_EQ(run("MP_calcPixelPopart", W, H, const_cast<uint16_t*>(src.data()), dst.data(), one.get()), 0);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            ASSERT_LT(hueDistance(hueAt(dst, W, x, y), base - 144.0f + 360.0f), 0.5f);
}

TEST_F(Popart, ScratchFailureAndAbortLeaveTheDestination) {
    const int W = 64, H = 48;
    const auto src = everyValueImage(W, H);
    auto p = popartParams();
    // The fill value reveals any write to the destination.
    std::vector<uint16_t> dst(src.size(), 4321);
    const auto before = dst;
    MP_NoiseTestFailMemory(true);
    EXPECT_EQ(run("MP_calcPixelPopart", W, H, const_cast<uint16_t*>(src.data()), dst.data(), p.get()), -1);
    MP_NoiseTestFailMemory(false);
    EXPECT_TRUE(dst == before);

    // A separate buffer takes this successful run, so dst still holds its fill value for the abort
    // check.
    std::vector<uint16_t> other(src.size());
    ASSERT_EQ(run("MP_calcPixelPopart", W, H, const_cast<uint16_t*>(src.data()), other.data(), p.get()), 0);
    MP_UI_SetAbort(1);
    // An aborted call returns 0, unlike refused memory, so the return code alone does not tell a
    // caller that the picture is unfinished.
    EXPECT_EQ(MP_calcPixelPopart(W, H, const_cast<uint16_t*>(src.data()), dst.data(), 6, 6, p.get()), 0);
    MP_UI_SetAbort(0);
    EXPECT_TRUE(dst == before);
}

TEST_F(Popart, MasksTaskCountsInPlaceAndHostileSliders) {
    // Both sizes are prime, so neither tiles nor row shares divide them evenly: 211 rows over 16
    // tasks leave 3.
    const int W = 317, H = 211;
    const auto src = everyValueImage(W, H);
    auto p = popartParams(0.3f);
    p->p[3][0] = 0.4f;
    p->p[4][0] = 0.5f;
    setMask(*p, 6, 0, kCentreMask);
    std::vector<uint16_t> first;
    for (const int tasks : {1, 2, 16}) {
        ASSERT_EQ(initEngine(tasks), 0);
        std::vector<uint16_t> dst(src.size());
        ASSERT_EQ(run("MP_calcPixelPopart", W, H, const_cast<uint16_t*>(src.data()), dst.data(), p.get()), 0);
        // The single-task result becomes the reference for the other task counts and for the
        // in-place run below.
        if (first.empty())
            first = dst;
        EXPECT_TRUE(dst == first) << "T " << tasks;
    }
    std::vector<uint16_t> inPlace = src;
    ASSERT_EQ(run("MP_calcPixelPopart", W, H, inPlace.data(), inPlace.data(), p.get()), 0);
    EXPECT_TRUE(inPlace == first);

    auto zero = popartParams();
    setMask(*zero, 6, 0, kZeroMask);
    // The fill of 3 shows that a zero mask must still copy the source, not merely skip the work.
    std::vector<uint16_t> dst(src.size(), 3);
    ASSERT_EQ(run("MP_calcPixelPopart", W, H, const_cast<uint16_t*>(src.data()), dst.data(), zero.get()), 0);
    EXPECT_TRUE(dst == src);

    const float inf = std::numeric_limits<float>::infinity();
    const auto small = everyValueImage(23, 17);
    for (const float v : {std::numeric_limits<float>::quiet_NaN(), inf, -inf, 5.0f, -3.0f, 1e30f}) {
        // Slots 0 to 4 are spoiled one at a time, all twelve entries each; only the return code is
        // checked, as no particular picture is expected.
        for (int slot = 0; slot < 5; ++slot) {
            auto q = popartParams();
            for (int i = 0; i < 12; ++i)
                q->p[slot][i] = v;
            std::vector<uint16_t> out(small.size());
            EXPECT_EQ(run("MP_calcPixelPopart", 23, 17, const_cast<uint16_t*>(small.data()), out.data(), q.get()), 0)
                << slot << " " << v;
        }
    }
}

// Every row is written for heights that do not split evenly among the tasks: a uniform picture comes back in
// one colour from the first row to the last, none left as the destination held it.
TEST_F(Popart, EveryRowIsWrittenForUnevenSplits) {
    // Each height leaves a remainder: 1537 = 4 x 384 + 1, 3074 = 8 x 384 + 2, 6145 = 16 x 384 + 1.
    for (const auto& [h, tasks] : {std::pair<int, int>{1537, 4}, {3074, 8}, {6145, 16}}) {
        ASSERT_EQ(initEngine(tasks), 0);
        const auto flat = uniformImage(3, h, 30000, 20000, 10000);
        std::vector<uint16_t> out(flat.size(), 7);
        // The lowest count is meant to give a single tile; several tiles would turn the hue
        // differently and break the comparison with the first pixel.
        auto q = popartParams(0.0f);
        ASSERT_EQ(run("MP_calcPixelPopart", 3, h, const_cast<uint16_t*>(flat.data()), out.data(), q.get()), 0);
        // The loop below compares with the first pixel only, so an entirely unwritten picture
        // would pass without this check.
        ASSERT_FALSE(out[0] == 7 && out[1] == 7 && out[2] == 7) << h;
        for (size_t i = 3; i < out.size(); ++i)
            ASSERT_EQ(out[i], out[i % 3]) << "height " << h << ", row " << i / 9;
    }
}

} // namespace
