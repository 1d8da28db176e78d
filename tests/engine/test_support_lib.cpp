// Samplers, the six-point spline, the box blurs, the swirl resampler, the detail mix and the shared tables.
#include "engine/mp_settings.h"
#include "engine/mp_support.h"
#include "engine/mp_table_tasks.h"
#include "engine/mp_tasks.h"
#include "support/engine_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

using oktest::initEngine;
using oktest::zeroParams;

using oktest::kNaN;
using oktest::kInf;

// Feeds small computed pictures, curves and planes to the support routines and compares the
// answers with closed formulas, with a second routine for the same quantity, or with slow
// reference code written here. SetUp asks for four tasks; tests of task independence call
// initEngine again with 1, 2 and 16 and expect identical bytes. Several routines write to shared
// global tables, so a test fills or rebuilds a table right before reading it. TearDown clears the
// global abort flag, which would otherwise carry over into the next test.
class SupportLib : public ::testing::Test {
protected:
    void SetUp() override { initEngine(4); }
    void TearDown() override { MP_UI_SetAbort(0); }
};

// --- samplers ---------------------------------------------------------------------------------------------

// An image whose channel c of pixel (x, y) is given by f(x, y, c).
template <class F>
std::vector<uint16_t> makeImage(int w, int h, F f) {
    // The values are cast to 16 bits below, so f has to stay within 0 to 65535 or the result wraps
    // around. The size is computed as size_t to keep the product out of int.
    std::vector<uint16_t> img(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                img[(static_cast<size_t>(y) * w + x) * 3 + c] = static_cast<uint16_t>(f(x, y, c));
    return img;
}

// Returns the red channel unlimited: left of or above the picture the sampler extrapolates, so the
// result can be negative or exceed 65535.
int sampleR(float x, float y, int w, int h, const std::vector<uint16_t>& img) {
    int r, g, b;
    MP_SampleBilinearInt(x, y, w, h, img.data(), &r, &g, &b);
    return r;
}

TEST_F(SupportLib, ClampedBilinearSamplerEdgesAndExtrapolation) {
    const auto two = makeImage(2, 2, [](int x, int, int) { return x ? 65535 : 0; });
    // Halfway between 0 and 65535 lies 32767.5, which is truncated. The float variant divides the
    // truncated integer: 32767 / 65535 = 0.49999237.
    EXPECT_EQ(sampleR(0.5f, 0.5f, 2, 2, two), 32767);
    EXPECT_FLOAT_EQ(MP_tex2D16intBilinear(0.5f, 0.5f, 2, 2, two.data()).r, 0.49999237f);

    const auto cols = makeImage(5, 3, [](int x, int y, int) { return x == 0 ? 0 : 40000 + 100 * y + 7 * (x - 1); });
    const int colsRow1At1 = 40000 + 100;
    // Left of column 0 the line through columns 0 and 1 is continued: 0 - 0.25 * 40000 = -10000.
    // The whole part of the coordinate does not count there, so -1.25 gives the same.
    EXPECT_EQ(sampleR(-0.25f, 0.0f, 5, 3, cols), -10000);
    EXPECT_EQ(sampleR(-1.25f, 0.0f, 5, 3, cols), -10000);
    EXPECT_EQ(sampleR(1.0f, 1.0f, 5, 3, cols), colsRow1At1);
    for (float y : {0.0f, 1.3f, 2.0f}) {
        // Beyond the right edge nothing is extrapolated: the last column is repeated.
        EXPECT_EQ(sampleR(5 + 3.7f, y, 5, 3, cols), sampleR(4.0f, y, 5, 3, cols)) << y;
        // 1e12 does not fit an int, and a plain cast of it would be undefined, so the coordinate
        // has to be limited before it is converted.
        EXPECT_EQ(sampleR(1e12f, y, 5, 3, cols), sampleR(4.0f, y, 5, 3, cols)) << y;
    }

    // Both coordinates negative: the extrapolated products need more than 32 bits.
    const auto corner = makeImage(3, 3, [](int x, int y, int) { return x == 0 && y == 0 ? 65535 : 0; });
    // The corner pixel gets the weight 1.5 * 1.5 = 2.25, and 2.25 * 65535 = 147453.75 is
    // truncated.
    EXPECT_EQ(sampleR(-0.5f, -0.5f, 3, 3, corner), 147453);
    // Non-finite coordinates read as 0.
    for (float bad : {kNaN, kInf, -kInf})
        EXPECT_EQ(sampleR(bad, bad, 3, 3, corner), 65535);

    int r, g, b;
    MP_SampleNearest(-4.0f, 7.9f, 3, 3, corner.data(), &r, &g, &b);
    // Column -4 is limited to 0 and row 7.9 to 2, the last row.
    EXPECT_EQ(r, corner[(2 * 3 + 0) * 3]);
    // Coordinates are truncated, not rounded: 0.9 is still pixel 0, whereas rounding would read
    // the black pixel (1, 1).
    MP_SampleNearest(0.9f, 0.9f, 3, 3, corner.data(), &r, &g, &b);
    EXPECT_EQ(r, 65535);
}

TEST_F(SupportLib, WrappingSamplers) {
    const int W = 6, H = 4;
    const auto img = makeImage(W, H, [](int x, int y, int c) { return 1000 * x + 100 * y + 10 * c; });
    // The coordinate is truncated towards zero and then wrapped: -0.5 becomes 0, -1.5 becomes -1
    // and so column 5, and -13 becomes -13 + 18 = 5.
    const struct {
        float x;
        int column;
    } cases[] = {{-0.5f, 0}, {-1.5f, W - 1}, {W + 2.0f, 2}, {3.9f, 3}, {-13.0f, W - 1}};
    for (const auto& c : cases) {
        const MP_RGB v = MP_tex2D16intSeemless(c.x, 1.0f, W, H, img.data());
        EXPECT_FLOAT_EQ(v.r, (1000 * c.column + 100) * MP_INV65535) << c.x;
    }
    // The last column blends with column 0, the bottom row with row 0.
    const MP_RGB mid = MP_tex2D16intBilinearSeemless(W - 0.5f, H - 0.5f, W, H, img.data());
    // The four neighbours (5, 3), (0, 3), (5, 0) and (0, 0) count equally: (5300 + 300 + 5000 + 0)
    // / 4 = 2650.
    const int expect = ((5000 + 300) + (0 + 300) + (5000 + 0) + 0) / 4;
    EXPECT_NEAR(mid.r * 65535.0f, expect, 1.5f);
    // One period away samples the same point.
    for (float x : {0.25f, 2.5f, 5.75f})
        for (float y : {0.5f, 3.5f}) {
            // The fractions used are exact in binary, so adding or taking away whole periods does
            // not change them.
            const float a = MP_SampleWrapG(x, y, W, H, img.data());
            EXPECT_FLOAT_EQ(MP_SampleWrapG(x - W, y - H, W, H, img.data()), a) << x << "," << y;
            EXPECT_FLOAT_EQ(MP_SampleWrapG(x + 2 * W, y + H, W, H, img.data()), a) << x << "," << y;
        }
    EXPECT_FLOAT_EQ(MP_tex2D16intBilinearSeemless(kNaN, kInf, W, H, img.data()).r, 0.0f);
}

TEST_F(SupportLib, SamplerVariantsAgree) {
    const int W = 9, H = 7;
    const auto img = oktest::patternImage(W, H, 3);
    for (int i = 0; i < 200; ++i) {
        // The path runs from (-2, -1.5) to about (25.3, 10.6) across a 9 x 7 picture, so it covers
        // points before the first pixel, inside and past the last one.
        const float x = -2.0f + 0.137f * i, y = -1.5f + 0.061f * i;
        int r, g, b;
        MP_SampleBilinearInt(x, y, W, H, img.data(), &r, &g, &b);
        const MP_RGB f = MP_tex2D16intBilinear(x, y, W, H, img.data());
        const MP_RG rg = MP_SampleBilinearRG(x, y, W, H, img.data());
        // Exact equality is intended: the float variants have to scale the same integer result,
        // not interpolate separately.
        EXPECT_EQ(f.r, r * MP_INV65535);
        EXPECT_EQ(f.b, b * MP_INV65535);
        EXPECT_EQ(rg.r, f.r);
        EXPECT_EQ(rg.g, f.g);
        EXPECT_EQ(MP_SampleGreen(x, y, W, H, img.data()), g);
        EXPECT_EQ(MP_SampleWrapG(x, y, W, H, img.data()), MP_tex2D16intBilinearSeemless(x, y, W, H, img.data()).g);
    }
}

// --- six-point spline -------------------------------------------------------------------------------------

struct Curve {
    float x[6], y[6];
};

std::vector<float> splineTable(const Curve& c) {
    // -1 lies outside the range 0 to 1 of a finished table, so an entry left unwritten fails the
    // range checks.
    std::vector<float> t(MP_TABLE_SIZE, -1.0f);
    MP_cubicSplineTable(0, MP_TABLE_SIZE, t.data(), c.x[0], c.x[1], c.x[2], c.x[3], c.x[4], c.x[5], c.y[0], c.y[1],
                        c.y[2], c.y[3], c.y[4], c.y[5]);
    return t;
}

float spline(const Curve& c, float x, int clamp) {
    return MP_cubicSpline(x, c.x[0], c.x[1], c.x[2], c.x[3], c.x[4], c.x[5], c.y[0], c.y[1], c.y[2], c.y[3], c.y[4],
                          c.y[5], clamp);
}

// The curve from the record's coefficients, as the device evaluates it.
float fromCoefficients(const Params& p, float x) {
    // Starting at 1 means that a value below the knots uses segment 1 and not segment 0, whose
    // coefficients are all zero.
    int k = 1;
    // The loop has no early exit: the last knot not above x wins. With equal knots, such as 0.5
    // and 0.5, the empty segment between them is skipped.
    for (int i = 1; i <= 6; ++i)
        if (x >= p.xp[i])
            k = i;
    const float t = x - p.xp[k];
    // The results are compared bit for bit with the table, so the order of these operations
    // matters; an equivalent formula could round differently.
    const float v = ((p.d[k] * t + p.c[k]) * t + p.b[k]) * t + p.a[k];
    // Written so that NaN fails the first comparison and becomes 0.
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

TEST_F(SupportLib, SplineTableCoefficientsAndPointEvaluationAgree) {
    const Curve diagonal{{0, 0.2f, 0.4f, 0.6f, 0.8f, 1}, {0, 0.2f, 0.4f, 0.6f, 0.8f, 1}};
    const auto t = splineTable(diagonal);
    // The outer knots lie at -0.01 and 1.01, not at 0 and 1, so even the diagonal does not start
    // at 0: a straight line from (-0.01, 0) to (0.2, 0.2) is at about 0.0095 here. The other end
    // mirrors this, 1 - 0.00939 = 0.99061.
    EXPECT_NEAR(t[0], 0.00939f, 2e-5f);
    EXPECT_NEAR(t[32768], 0.50001f, 2e-5f);
    EXPECT_NEAR(t[65535], 0.99061f, 2e-5f);

    // The first two curves are smooth enough for the point evaluation to agree to float rounding.
    const Curve curves[] = {
        diagonal,
        {{0.3f, 0.1f, 0.35f, 0.5f, 0.9f, 0.2f}, {0.1f, 0.05f, 0.6f, 0.4f, 0.95f, 0.7f}},
        {{0, 0.25f, 0.5f, 0.5f, 0.75f, 1}, {0, 0.3f, 0.4f, 0.7f, 0.8f, 1}}, // equal inner knots
        {{0, 0.2f, 0.2f, 0.2f, 0.8f, 1}, {1, 0, 1, 0, 1, 0}},
    };
    for (const auto& c : curves) {
        // The address tells which curve this is, so c has to remain a reference into the array; a
        // copy would break the test.
        const bool smooth = &c < curves + 2;
        auto p = zeroParams();
        MP_calcSplineCoefficients(c.x[0], c.x[1], c.x[2], c.x[3], c.x[4], c.x[5], c.y[0], c.y[1], c.y[2], c.y[3],
                                  c.y[4], c.y[5], p.get());
        // The first and last x given by the caller are not used: even the curve whose first x is
        // 0.3 gets -0.01 there.
        const float xp[7] = {-0.02f, -0.01f, c.x[1], c.x[2], c.x[3], c.x[4], 1.01f};
        EXPECT_EQ(std::memcmp(p->xp, xp, sizeof(xp)), 0);
        // Past the last knot the curve stays at the sixth y value.
        EXPECT_EQ(p->a[6], c.y[5]);
        EXPECT_EQ(p->b[6], 0.0f);
        EXPECT_EQ(p->c[6] + p->d[6] + p->a[0] + p->b[0] + p->c[0] + p->d[0], 0.0f);
        // One NaN or infinity is enough to make the sum non-finite, so a single check covers the
        // four values.
        for (int i = 0; i < 7; ++i)
            ASSERT_TRUE(std::isfinite(p->a[i] + p->b[i] + p->c[i] + p->d[i]));
        const auto table = splineTable(c);
        for (int i = 0; i < MP_TABLE_SIZE; i += 97) {
            const float x = static_cast<float>(i) * MP_INV65535;
            ASSERT_TRUE(table[i] >= 0.0f && table[i] <= 1.0f);
            // The table and the coefficients have to agree exactly. The point evaluation below is
            // allowed a small difference, and for the two curves with coinciding knots it only has
            // to be finite.
            EXPECT_EQ(table[i], fromCoefficients(*p, x)) << i;
            if (smooth)
                EXPECT_NEAR(spline(c, x, 1), table[i], 2e-6f) << i;
            else
                ASSERT_TRUE(std::isfinite(spline(c, x, 0)));
        }
    }
}

TEST_F(SupportLib, SplineShortcutAndClamp) {
    const Curve flat{{0, 0.2f, 0.4f, 0.6f, 0.8f, 1}, {1.2f, 1.2f, 1.2f, 1.2f, 1.2f, 1.2f}};
    // Six equal y values are returned as they are, so 1.2 comes back although the clamp is on.
    EXPECT_EQ(spline(flat, 0.5f, 1), 1.2f);
    const Curve steep{{0, 0.2f, 0.4f, 0.6f, 0.8f, 1}, {0, 0.2f, 0.4f, 0.6f, 0.8f, 1.2f}};
    float top = 0.0f;
    for (int i = 0; i <= 100; ++i) {
        EXPECT_LE(spline(steep, i / 100.0f, 1), 1.0f);
        top = std::max(top, spline(steep, i / 100.0f, 0));
    }
    // Proves that the unclamped curve does rise above 1; otherwise the clamp check in the loop
    // would show nothing.
    EXPECT_GT(top, 1.0f);
}

TEST_F(SupportLib, SplineTableStaysInRangeForBadPoints) {
    const float bad[] = {kNaN, kInf, -kInf, 1e30f, -1e30f, 0.5f};
    // The x position repeats after 4 rounds, the bad value and the y position after 6, so 12
    // rounds go through every combination that occurs.
    for (int round = 0; round < 12; ++round) {
        Curve c{{0, 0.2f, 0.4f, 0.6f, 0.8f, 1}, {0, 0.2f, 0.4f, 0.6f, 0.8f, 1}};
        // Only the four inner x values are spoiled, as the outer two do not enter the curve. The y
        // value takes the entry two further on: round 0 sets x[1] to NaN and y[0] to minus
        // infinity.
        c.x[1 + round % 4] = bad[round % 6];
        c.y[round % 6] = bad[(round + 2) % 6];
        const auto t = splineTable(c);
        for (int i = 0; i < MP_TABLE_SIZE; ++i)
            ASSERT_TRUE(t[i] >= 0.0f && t[i] <= 1.0f) << round << " " << i;
    }
}

TEST_F(SupportLib, SplineTableTasksFillTheirSlotIntoTheirTable) {
    const struct {
        MP_TaskFunc fn;
        int slot;
        float* table;
        float* other;
    } tasks[] = {
        {MP_calcSplineTableSlot1B, 1, MP_WorkTableB, MP_WorkTableA}, {MP_calcSplineTableSlot2A, 2, MP_WorkTableA, MP_WorkTableB},
        {MP_calcSplineTableSlot2B, 2, MP_WorkTableB, MP_WorkTableA}, {MP_calcSplineTableSlot3A, 3, MP_WorkTableA, MP_WorkTableB},
        {MP_calcSplineTableSlot3B, 3, MP_WorkTableB, MP_WorkTableA}, {MP_calcSplineTableSlot5B, 5, MP_WorkTableB, MP_WorkTableA},
        {MP_calcSplineTableSlot7B, 7, MP_WorkTableB, MP_WorkTableA},
    };
    auto p = zeroParams();
    // The points depend on the slot number, so a task that read the wrong slot would produce a
    // different table. They are stored as x, y, x, y and so on.
    for (int s = 0; s < MP_MAX_PARAMETER; ++s) {
        const float pts[12] = {0, 0.1f * s, 0.2f, 0.25f, 0.4f, 0.3f + 0.05f * s, 0.6f, 0.7f, 0.8f, 0.9f - 0.05f * s, 1, 1};
        std::memcpy(p->p[s], pts, sizeof(pts));
    }
    for (const auto& t : tasks) {
        for (int tasksN : {1, 2, 16}) {
            initEngine(tasksN);
            // The two markers differ from each other and from any finished value, which shows both
            // a gap in the wanted table and a write to the other one.
            std::fill(t.table, t.table + MP_TABLE_SIZE, -1.0f);
            std::fill(t.other, t.other + MP_TABLE_SIZE, -2.0f);
            TaskFuncParams tmpl = KernelTaskTemplate;
            tmpl.params = p.get();
            ASSERT_TRUE(MP_RunTableTasks(t.fn, tmpl));
            const float* s = p->p[t.slot];
            // Takes the alternating slot values apart again into six x and six y values.
            const auto expect = splineTable({{s[0], s[2], s[4], s[6], s[8], s[10]}, {s[1], s[3], s[5], s[7], s[9], s[11]}});
            EXPECT_EQ(std::memcmp(t.table, expect.data(), sizeof(float) * MP_TABLE_SIZE), 0)
                << "slot " << t.slot << " tasks " << tasksN;
            EXPECT_EQ(t.other[12345], -2.0f);
        }
    }
}

// --- box blur ---------------------------------------------------------------------------------------------

std::unique_ptr<Params> blurParams(float s0, float s1) {
    // The first value is a radius shared out over the passes and the second the number of passes:
    // 21 and 3 mean three passes of radius 7. The tests expect the radius to be limited to the
    // width minus one, so 1000 becomes 36 on a plane 37 wide.
    auto p = zeroParams();
    p->p[0][0] = s0;
    p->p[1][0] = s1;
    return p;
}

// Box blur by direct summation over each window.
std::vector<int16_t> naiveBlur(std::vector<int16_t> v, int w, int h, int r, int passes, bool wrap) {
    // In C++ the remainder of a negative number is negative or zero, so n is added and the
    // remainder taken again: -1 becomes 36 for n = 37. Without wrapping the border value is
    // repeated.
    auto at = [&](int i, int n) { return wrap ? ((i % n) + n) % n : std::min(std::max(i, 0), n - 1); };
    // The reciprocal of the window length, scaled by 65536. The window holds 2 * r samples, from x
    // - r + 1 to x + r, so it reaches one further to the right than to the left.
    const int g = 65536 / (2 * r);
    // The rows are blurred into a second plane, because a window must not meet values that this
    // pass has already replaced.
    std::vector<int16_t> tmp(v.size());
    for (int p = 0; p < passes; ++p) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int s = 0;
                for (int k = x - r + 1; k <= x + r; ++k)
                    s += v[static_cast<size_t>(y) * w + at(k, w)];
                // The shift by 8 before multiplying keeps the product within 32 bits and loses the
                // low bits of the sum. The tested blur has to show the same loss, so this must not
                // be made more precise.
                tmp[static_cast<size_t>(y) * w + x] = static_cast<int16_t>((g * (s >> 8)) >> 8);
            }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int s = 0;
                for (int k = y - r + 1; k <= y + r; ++k)
                    s += tmp[static_cast<size_t>(at(k, h)) * w + x];
                v[static_cast<size_t>(y) * w + x] = static_cast<int16_t>((g * (s >> 8)) >> 8);
            }
    }
    return v;
}

TEST_F(SupportLib, BoxBlurMatchesDirectSummation) {
    const int W = 37, H = 23;
    std::vector<int16_t> plane(static_cast<size_t>(W) * H);
    uint32_t s = 7;
    for (auto& v : plane) {
        s = s * 1664525u + 1013904223u;
        v = static_cast<int16_t>(s >> 16); // negative values too: the plane is read as signed
    }
    // Together these cover one and several passes, a radius above the height of 23 and one cut
    // down to the width minus one.
    const struct {
        float s0, s1;
        int r, passes;
    } cases[] = {{4, 2, 2, 2}, {3, 1, 3, 1}, {21, 3, 7, 3}, {1000, 1, W - 1, 1}, {70, 2, 35, 2}};
    for (bool wrap : {false, true})
        for (const auto& c : cases) {
            auto p = blurParams(c.s0, c.s1);
            auto inPlace = plane;
            // The signed and unsigned variants of one integer type may access the same memory, so
            // this cast is allowed.
            auto* data = reinterpret_cast<uint16_t*>(inPlace.data());
            const int rc = wrap ? MP_BoxBlur16Wrap(W, H, data, data, 2, 2, p.get())
                                : MP_BoxBlur16(W, H, data, data, 2, 2, p.get());
            ASSERT_EQ(rc, 0);
            EXPECT_EQ(inPlace, naiveBlur(plane, W, H, c.r, c.passes, wrap)) << "r " << c.r << " wrap " << wrap;
            // Distinct planes blur as often as the same plane does; the source stays as it was.
            std::vector<int16_t> out(plane.size(), 0);
            // The second call reads the untouched original, as the first has overwritten its own
            // copy.
            const auto* src = reinterpret_cast<const uint16_t*>(plane.data());
            auto* dst = reinterpret_cast<uint16_t*>(out.data());
            ASSERT_EQ(wrap ? MP_BoxBlur16Wrap(W, H, src, dst, 2, 2, p.get()) : MP_BoxBlur16(W, H, src, dst, 2, 2, p.get()), 0);
            EXPECT_EQ(out, inPlace) << "r " << c.r << " wrap " << wrap;
        }
}

// A plane large enough to be cut into tasks gives the same bytes with 1, 2 and 16 tasks, in place and into
// another plane, also when the abort flag refuses every task (the blur then runs on the calling thread and
// still completes), for radii of one, of more than the height and of the whole width.
TEST_F(SupportLib, BoxBlurSameBytesForAnyTaskCount) {
    const int W = 300, H = 160;
    std::vector<int16_t> plane(static_cast<size_t>(W) * H);
    uint32_t s = 11;
    for (auto& v : plane) {
        s = s * 1664525u + 1013904223u;
        v = static_cast<int16_t>(s >> 16);
    }
    const struct {
        float s0, s1;
        int r, passes;
    } cases[] = {{2, 2, 1, 2}, {14, 2, 7, 2}, {400, 2, 200, 2}, {5000, 1, W - 1, 1}};
    for (bool wrap : {false, true})
        for (const auto& c : cases) {
            // Direct summation is slow, up to 598 samples per pixel in each direction, so it runs
            // once per case outside the loops over tasks and abort.
            const auto expected = naiveBlur(plane, W, H, c.r, c.passes, wrap);
            auto p = blurParams(c.s0, c.s1);
            for (const int tasks : {1, 2, 16})
                for (const bool abort : {false, true}) {
                    initEngine(tasks);
                    MP_UI_SetAbort(abort ? 1 : 0);
                    auto inPlace = plane;
                    auto* data = reinterpret_cast<uint16_t*>(inPlace.data());
                    ASSERT_EQ(wrap ? MP_BoxBlur16Wrap(W, H, data, data, 2, 2, p.get())
                                   : MP_BoxBlur16(W, H, data, data, 2, 2, p.get()),
                              0);
                    std::vector<int16_t> out(plane.size(), 0);
                    const auto* src = reinterpret_cast<const uint16_t*>(plane.data());
                    auto* dst = reinterpret_cast<uint16_t*>(out.data());
                    ASSERT_EQ(wrap ? MP_BoxBlur16Wrap(W, H, src, dst, 2, 2, p.get())
                                   : MP_BoxBlur16(W, H, src, dst, 2, 2, p.get()),
                              0);
                    // Cleared before the next round starts the engine again. If an ASSERT leaves
                    // the test early, TearDown does it.
                    MP_UI_SetAbort(0);
                    EXPECT_TRUE(inPlace == expected && out == expected)
                        << "r " << c.r << " wrap " << wrap << " tasks " << tasks << " abort " << abort;
                }
        }
}

TEST_F(SupportLib, BoxBlurConstantPlaneAndDegenerateInputs) {
    for (float passes : {1.0f, 2.0f}) {
        std::vector<uint16_t> plane(30 * 20, 1000);
        auto p = blurParams(2.0f * passes, passes);
        ASSERT_EQ(MP_BoxBlur16(30, 20, plane.data(), plane.data(), 2, 2, p.get()), 0);
        // With radius 2 four samples give 4000, and 4000 >> 8 = 15; then (16384 * 15) >> 8 = 960.
        // Blurring 960 gives 3840 >> 8 = 15 and so 960 again, which is why the number of passes
        // does not matter.
        for (uint16_t v : plane)
            ASSERT_EQ(v, 960) << passes;
    }
    const struct {
        int w, h;
        float s0, s1;
    } untouched[] = {
        {1, 9, 8, 2},       // one column: no radius left
        {9, 9, 0.5f, 1},    // radius below 1
        {9, 9, 4, 0.5f},    // no pass
        {9, 9, kNaN, 1},    // bad slot values
        {9, 9, 4, kNaN},
        {9, 9, kInf, kInf},
        {9, 9, -8, -2},
    };
    for (const auto& c : untouched) {
        std::vector<uint16_t> plane(static_cast<size_t>(c.w) * c.h, 1234);
        plane[0] = 9;
        // 77 occurs nowhere in the source, so the check shows that the plane is not even copied: a
        // caller with separate planes finds its destination unchanged, although the call returns
        // 0.
        std::vector<uint16_t> dst(plane.size(), 77);
        auto p = blurParams(c.s0, c.s1);
        EXPECT_EQ(MP_BoxBlur16(c.w, c.h, plane.data(), dst.data(), 2, 2, p.get()), 0);
        EXPECT_EQ(MP_BoxBlur16Wrap(c.w, c.h, plane.data(), dst.data(), 2, 2, p.get()), 0);
        EXPECT_EQ(dst, std::vector<uint16_t>(plane.size(), 77)) << c.w << " " << c.s0 << "/" << c.s1;
    }
}

// --- spatial weight table ---------------------------------------------------------------------------------

float weightAt(int ky, int kx) { return MP_SpatialWeights[(500 + ky) * MP_WEIGHT_TABLE_SIZE + 500 + kx]; }

TEST_F(SupportLib, GaussWeightTable) {
    const int r = 40;
    std::fill(MP_SpatialWeights, MP_SpatialWeights + MP_WEIGHT_TABLE_SIZE * MP_WEIGHT_TABLE_SIZE, -1.0f);
    // The factor turns a squared distance into a table index. At distance 40 it is 1600 * 65535 /
    // 3200 = 32767.5, truncated to 32767, which stands for exp(-0.5) = 0.60654.
    ASSERT_TRUE(MP_RunGaussWeightTable(r, 65535.0f / (r * 2 * r)));
    EXPECT_EQ(weightAt(0, r), MP_Tables.negExp[32767]);
    EXPECT_NEAR(weightAt(0, r), 0.60654f, 1e-5f);
    EXPECT_EQ(weightAt(0, 0), 1.0f);
    // The corner has twice the squared distance, so the index comes close to 65535. The float
    // product may round, so the expected index is formed by the same expression.
    EXPECT_EQ(weightAt(r, -r), MP_Tables.negExp[static_cast<int>(2.0f * r * r * (65535.0f / (r * 2 * r)))]);
    // Entries outside the radius keep the marker.
    EXPECT_EQ(weightAt(0, r + 1), -1.0f);
    EXPECT_EQ(weightAt(r + 1, 0), -1.0f);
    EXPECT_EQ(weightAt(-r - 1, 0), -1.0f);

    // With this small factor the index is the squared distance divided by 1600. Inside the circle
    // that is at most about 1, so only the first few table entries can occur.
    ASSERT_TRUE(MP_RunGaussWeightTable(r, 1.0f / (r * r)));
    for (int ky = -r; ky <= r; ++ky)
        for (int kx = -r; kx <= r; ++kx) {
            if (kx * kx + ky * ky > r * r)
                continue;
            const float v = weightAt(ky, kx);
            ASSERT_TRUE(v == MP_Tables.negExp[0] || v == MP_Tables.negExp[1] || v == MP_Tables.negExp[2]);
        }

    const float gauss = 65535.0f / (r * 2 * r);
    // The third argument carries the table on to column r + 1, which the first call left alone.
    ASSERT_TRUE(MP_RunGaussWeightTable(r, gauss, r + 1));
    EXPECT_EQ(weightAt(0, r + 1), MP_Tables.negExp[static_cast<int>(static_cast<float>((r + 1) * (r + 1)) * gauss)]);
    // The squared distance is 1600 + 1681 = 3281, which would give index 67193. It has to stop at
    // the last entry, 65535.
    EXPECT_EQ(weightAt(-r, -(r + 1)), MP_Tables.negExp[65535]);

    // Radius 500 covers the whole table; every task count writes the same bytes.
    std::vector<float> reference;
    for (int tasks : {1, 2, 16}) {
        initEngine(tasks);
        // The table is shared, so it is reset for each task count; otherwise values from the round
        // before could hide rows that were not written.
        std::fill(MP_SpatialWeights, MP_SpatialWeights + MP_WEIGHT_TABLE_SIZE * MP_WEIGHT_TABLE_SIZE, -1.0f);
        ASSERT_TRUE(MP_RunGaussWeightTable(500, 65535.0f / (500 * 2 * 500)));
        std::vector<float> now(MP_SpatialWeights, MP_SpatialWeights + MP_WEIGHT_TABLE_SIZE * MP_WEIGHT_TABLE_SIZE);
        for (float v : now)
            ASSERT_GT(v, 0.0f);
        if (reference.empty())
            reference = now;
        else
            EXPECT_EQ(std::memcmp(now.data(), reference.data(), now.size() * sizeof(float)), 0) << tasks;
    }
}

// --- swirl resampler --------------------------------------------------------------------------------------

TEST_F(SupportLib, SwirlAtRestMagnifiesAboutTheCentre) {
    const int W = 64, H = 48;
    // A linear ramp, because bilinear sampling reproduces it at fractional positions too, so the
    // expected value follows from the position alone. The largest value, 46800, fits 16 bits.
    const auto src = makeImage(W, H, [](int x, int y, int c) { return 1000 + 500 * x + 300 * y + 100 * c; });
    for (int seamless : {0, 1}) {
        std::vector<uint16_t> dst(src.size(), 1);
        ASSERT_EQ(MP_StructureSwirl(W, H, src.data(), dst.data(), 0.5f, 0.5f, 0.0f, 0.5f, 0.5f, seamless), 0);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                // Distances from the centre (32, 24) shrink to 0.9995 of their length: pixel (0,
                // 0) reads from about (0.016, 0.012). The tolerance of 8 is only 0.016 of a pixel
                // across, since red rises by 500 per column.
                const float sx = 32.0f + 0.9995f * (x - 32.0f), sy = 24.0f + 0.9995f * (y - 24.0f);
                const float expect = 1000 + 500 * sx + 300 * sy;
                const size_t i = (static_cast<size_t>(y) * W + x) * 3;
                ASSERT_NEAR(dst[i], expect, 8.0f) << seamless << " " << x << "," << y;
                ASSERT_NEAR(dst[i + 2], expect + 200, 8.0f) << seamless << " " << x << "," << y;
            }
    }
    // A quarter turn about the centre, black where the turned position leaves the source.
    std::vector<uint16_t> turned(src.size(), 1);
    ASSERT_EQ(MP_StructureSwirl(W, H, src.data(), turned.data(), 0.75f, 0.5f, 0.0f, 0.5f, 0.5f, 0), 0);
    int black = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // The offset is turned by 90 degrees: pixel (32, 0) reads from about (56, 24), and
            // pixel (0, 24) from row -8, which is outside.
            const float u = 32.0f - 0.9995f * (y - 24.0f), v = 24.0f + 0.9995f * (x - 32.0f);
            const uint16_t got = turned[(static_cast<size_t>(y) * W + x) * 3];
            // Positions within half a pixel of the border meet neither condition and are left
            // unchecked, since they may mix picture and black.
            if (u >= 0.5f && u < W - 0.5f && v >= 0.5f && v < H - 0.5f) {
                ASSERT_NEAR(got, 1000 + 500 * u + 300 * v, 8.0f) << x << "," << y;
            } else if (u < -0.5f || u > W + 0.5f || v < -0.5f || v > H + 0.5f) {
                ASSERT_EQ(got, 0) << x << "," << y;
                ++black;
            }
        }
    // Columns 0 to 7 and 57 to 63 read from outside, 15 * 48 = 720 pixels.
    EXPECT_GT(black, 500);
}

TEST_F(SupportLib, SwirlIsThreadIndependentAndWritesEveryRow) {
    // Neither 2 nor 16 divides 29 rows evenly, so the tasks get unequal shares.
    const int W = 31, H = 29;
    const auto src = oktest::patternImage(W, H, 11);
    std::vector<uint16_t> reference;
    for (int tasks : {1, 2, 16}) {
        initEngine(tasks);
        std::vector<uint16_t> dst(src.size(), 0);
        ASSERT_EQ(MP_StructureSwirl(W, H, src.data(), dst.data(), 0.3f, 0.8f, 0.4f, 0.4f, 0.6f, 1), 0);
        if (reference.empty())
            reference = dst;
        else
            EXPECT_EQ(dst, reference) << tasks;
    }
    // Heights that leave a remainder, 1537 = 4 * 384 + 1, and one with fewer rows than tasks. A
    // careless division of the rows would leave some unwritten.
    const struct {
        int height, tasks;
    } tall[] = {{1537, 4}, {3074, 8}, {6145, 16}, {5, 16}};
    for (const auto& t : tall) {
        initEngine(t.tasks);
        const std::vector<uint16_t> flat(static_cast<size_t>(2) * t.height * 3, 1000);
        // The marker 65535 is neither of the accepted values, so a row that no task wrote is
        // found.
        std::vector<uint16_t> dst(flat.size(), 0xFFFF);
        // Zoom 1 halves every distance, so each pixel samples well inside the source.
        ASSERT_EQ(MP_StructureSwirl(2, t.height, flat.data(), dst.data(), 0.5f, 0.5f, 1.0f, 0.5f, 0.5f, 0), 0);
        // The interpolation truncates, so 1000 may come out as 999. A row has 2 pixels of 3
        // channels, so i / 6 in the message is the row number.
        for (size_t i = 0; i < dst.size(); ++i)
            ASSERT_TRUE(dst[i] == 1000 || dst[i] == 999) << "height " << t.height << " value " << i / 6;
    }
}

TEST_F(SupportLib, AbortedSwirlLeavesTheDestination) {
    const auto src = oktest::patternImage(20, 10, 2);
    std::vector<uint16_t> dst(src.size(), 4321);
    MP_UI_SetAbort(1);
    // The call returns 0 although nothing was written, so the code does not tell the caller about
    // the abort. The box blur differs: it completes under the same flag.
    EXPECT_EQ(MP_StructureSwirl(20, 10, src.data(), dst.data(), 0.5f, 0.5f, 0.0f, 0.5f, 0.5f, 0), 0);
    EXPECT_EQ(dst, std::vector<uint16_t>(src.size(), 4321));
}

// --- detail mix and power table ---------------------------------------------------------------------------

TEST_F(SupportLib, DetailMixLimitsAndBlackEffect) {
    const MP_RGB w{0.3f, 0.59f, 0.11f};
    const MP_RGB c0{0.2f, 0.4f, 0.6f};
    const struct {
        const char* what;
        MP_RGB ce;
        float l, lumdet, detail, micro, lum0;
        MP_RGB expect;
    } cases[] = {
        {"no damping, no detail, mid grey base", {0.7f, 0.5f, 0.1f}, 0.0f, 0.4f, 0.0f, 0.5f, 0.5f, {0.7f, 0.5f, 0.1f}},
        {"full damping of a white effect", {1, 1, 1}, 1.0f, 0.4f, 0.0f, 0.5f, 0.5f, c0},
        {"base at black fades to the base", {0.7f, 0.5f, 0.1f}, 0.3f, 0.4f, 1.0f, 0.5f, 0.0f, c0},
        {"macro detail only", {0.5f, 0.5f, 0.5f}, 0.0f, 0.5f, 1.0f, 0.0f, 0.5f, {0.825f, 0.825f, 0.825f}},
    };
    for (const auto& c : cases) {
        // The function changes its second argument, so each case works on a copy. The memcmp below
        // checks that the copy ends up equal to the returned colour.
        MP_RGB ce = c.ce;
        const MP_RGB r = MP_calcTMdampdetdark(c0, ce, w, c.l, c.lumdet, c.detail, c.micro, c.lum0);
        EXPECT_NEAR(r.r, c.expect.r, 1e-5f) << c.what;
        EXPECT_NEAR(r.g, c.expect.g, 1e-5f) << c.what;
        EXPECT_NEAR(r.b, c.expect.b, 1e-5f) << c.what;
        EXPECT_EQ(std::memcmp(&ce, &r, sizeof(r)), 0) << c.what;
    }
    // The brightness of a black effect is 0, so a division by it would give NaN or infinity.
    MP_RGB black{0, 0, 0};
    const MP_RGB r = MP_calcTMdampdetdark(c0, black, w, 0.5f, 0.5f, 1.0f, 1.0f, 0.3f);
    EXPECT_TRUE(std::isfinite(r.r) && std::isfinite(r.g) && std::isfinite(r.b));
}

TEST_F(SupportLib, PowerAndSineTables) {
    MP_BuildPowerTable(1.0f); // exponent 2
    EXPECT_EQ(MP_PowerTable[0], 0.0f);
    // Entry i stands for i / 65535 raised to the exponent, here about 0.5 squared.
    EXPECT_NEAR(MP_PowerTable[32768], 0.25f, 1e-4f);
    EXPECT_FLOAT_EQ(MP_PowerTable[65535], 1.0f);
    MP_BuildPowerTable(0.0f); // exponent 1.001
    EXPECT_NEAR(MP_PowerTable[16384], std::pow(16384.0f / 65535.0f, 1.001f), 1e-6f);

    TaskFuncParams tmpl = PreviewTaskTemplate;
    ASSERT_TRUE(MP_RunTableTasks(MP_calcSineTable, tmpl));
    EXPECT_EQ(MP_WorkTableA[0], 0.0f);
    // The table holds one full period, so a quarter of the way along, at 16384, the sine is at its
    // peak.
    EXPECT_NEAR(MP_WorkTableA[16384], 1.0f, 1e-6f);
    EXPECT_NEAR(MP_WorkTableA[65535], 0.0f, 1e-6f);
}

} // namespace
