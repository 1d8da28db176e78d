// Spot repair: the search for a spot's source, the disc marking and the patch copy.
#include "engine/fusion/mp_brush.h"
#include "engine/fusion/mp_stencil.h"
#include "support/engine_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs the spot search, the disc marking and the patch copy on small synthetic pictures and
// compares codes, positions, printed lines and pixels with values worked out in the tests. The
// fixture sets the engine to four tasks and owns a patterned picture, which the tests use as
// source. Its search helper makes one call with stdout captured, so that code, position and log
// line come back together. Positions are fractions of width and height, radii fractions of the
// shorter side, and pictures hold three 16-bit channels per pixel, row by row.
constexpr int W = 300, H = 200;

class Stencil : public ::testing::Test {
protected:
    void SetUp() override { oktest::initEngine(4); }
    // Runs after a failed ASSERT too, so a memory failure switched on by one test does not reach
    // the next.
    void TearDown() override { MP_RepairTestFailMemory(false); }

    // GoogleTest builds a new fixture object for each test, so this picture is made anew each time
    // from the same arguments.
    std::vector<uint16_t> image = oktest::patternImage(W, H, 17);

    struct Found {
        int code;
        float sx, sy;
        std::string log;
    };
    // A null img selects the fixture's picture, which fits only the default w and h. A picture of
    // another size needs its own w and h, as the 160 x 120 gradient does further down.
    Found search(float quality, int count, int index, const float* x, const float* y, const float* r,
                 const uint16_t* img = nullptr, int w = W, int h = H) {
        // The outputs start at 7, which no fraction of the picture can be, so an untouched output
        // differs from a found position and from the -1 of a failed search.
        Found f{0, 7.0f, 7.0f, {}};
        // GoogleTest allows one stdout capture at a time, so it has to be fetched before the next
        // search begins.
        testing::internal::CaptureStdout();
        f.code = MP_StencilFindBestMatch(quality, count, index, x, y, r, w, h, img ? img : image.data(), &f.sx, &f.sy);
        f.log = testing::internal::GetCapturedStdout();
        return f;
    }
};

// Accepts exactly one line, such as "0.42 ms - MP_StencilFindBestMatch - ME: 0.226896". Trailing
// line breaks are cut first, so a newline that is still found means that more than one line was
// printed.
void expectLogLine(const std::string& log) {
    std::string line = log;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    EXPECT_EQ(line.find('\n'), std::string::npos) << log;
    // regex_match has to cover the whole line. An empty log, a negative error and a printed nan or
    // inf therefore fail.
    EXPECT_TRUE(std::regex_match(line, std::regex(R"(^\s*\d+\.\d{2} ms - MP_StencilFindBestMatch - ME: \d+\.\d{6}$)")))
        << line;
}

TEST_F(Stencil, OneSpotFindsASourceClearOfItself) {
    const float x[] = {0.5f}, y[] = {0.5f}, r[] = {0.05f};
    for (float quality : {1.0f, 0.5f, -5.0f, std::numeric_limits<float>::quiet_NaN()}) {
        const Found f = search(quality, 1, 0, x, y, r);
        // The position means something only after code 0, so a failed search ends the test here.
        ASSERT_EQ(f.code, 0) << quality;
        expectLogLine(f.log);
        const float R = 10.0f; // 0.05 of the shorter side
        const float cx = f.sx * W, cy = f.sy * H;
        // A reduced search image (quality below 1; -5 counts as 0, NaN as 1) places the centre to within
        // one of its pixels, at most two full-size pixels.
        const float slack = quality == 1.0f || std::isnan(quality) ? 0.0f : 2.0f;
        // The whole source disc has to lie in the picture: with R = 10 the centre is between 10
        // and 289 across and between 10 and 189 down, give or take the slack.
        EXPECT_GE(cx - R, -slack) << quality;
        EXPECT_LE(cx + R, W - 1 + slack) << quality;
        EXPECT_GE(cy - R, -slack) << quality;
        EXPECT_LE(cy + R, H - 1 + slack) << quality;
        // Two discs of radius 10 touch at a distance of 20. The search has to keep one pixel more,
        // 21 at full size, or 19 once the slack of 2 is taken off.
        EXPECT_GE(std::hypot(cx - 150.0f, cy - 100.0f), 2 * R + 1 - slack) << quality;
    }
}

// Separates three kinds of failure: -2 leaves the outputs as they were, while -3 and -1 overwrite
// them with negative values. A log line is expected for the -2 and -3 cases as well.
TEST_F(Stencil, SearchRefusesUnusableArguments) {
    const float x[] = {0.5f, 0.2f, 0.3f}, y[] = {0.5f, 0.2f, 0.3f}, r[] = {0.05f, 0.05f, 0.05f};
    const float far[] = {1.2f};
    // One entry more than the largest count accepted, so the arrays really hold the 101 spots that
    // the refused call announces.
    std::vector<float> many(101, 0.5f);
    struct Case {
        const char* what;
        int count, index;
        const float *x, *y, *r;
        bool nullImage;
        int expected;
        float outX, outY; // 7 = untouched
    };
    const Case cases[] = {
        {"null x", 1, 0, nullptr, y, r, false, -2, 7, 7},
        {"null radius", 1, 0, x, y, nullptr, false, -2, 7, 7},
        {"null image", 1, 0, x, y, r, true, -2, 7, 7},
        {"index 3 of 2", 2, 3, x, y, r, false, -2, 7, 7},
        {"index -1", 2, -1, x, y, r, false, -2, 7, 7},
        {"count 0", 0, 0, x, y, r, false, -2, 7, 7},
        {"count 101", 101, 0, many.data(), many.data(), many.data(), false, -2, 7, 7},
        {"x 1.2", 1, 0, far, y, r, false, -3, -1, -1},
    };
    for (const Case& c : cases) {
        // Calls the function directly, because the search helper would replace a null picture by
        // the fixture's own.
        Found f{0, 7.0f, 7.0f, {}};
        testing::internal::CaptureStdout();
        f.code = MP_StencilFindBestMatch(1.0f, c.count, c.index, c.x, c.y, c.r, W, H,
                                         c.nullImage ? nullptr : image.data(), &f.sx, &f.sy);
        f.log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(f.code, c.expected) << c.what;
        EXPECT_EQ(f.sx, c.outX) << c.what;
        EXPECT_EQ(f.sy, c.outY) << c.what;
        expectLogLine(f.log);
    }
    // Null outputs: -2.
    testing::internal::CaptureStdout();
    EXPECT_EQ(MP_StencilFindBestMatch(1.0f, 1, 0, x, y, r, W, H, image.data(), nullptr, nullptr), -2);
    expectLogLine(testing::internal::GetCapturedStdout());
    // A radius that leaves no centre fitting, finite or infinite: -3 with negative outputs.
    const float inf = std::numeric_limits<float>::infinity();
    // Already 0.6 is too much: 0.6 * 200 = 120 pixels of radius need 240 rows, and the picture has
    // 200.
    for (float radius : {0.6f, 1e9f, inf}) {
        const float big[] = {radius};
        const Found f = search(1.0f, 1, 0, x, y, big);
        EXPECT_EQ(f.code, -3) << radius;
        EXPECT_LT(f.sx, 0.0f) << radius;
        EXPECT_LT(f.sy, 0.0f) << radius;
        expectLogLine(f.log);
    }
    // A radius that is no number is the tiniest spot: the search of radius 0.
    {
        const float nan[] = {std::numeric_limits<float>::quiet_NaN()}, zero[] = {0.0f};
        // NaN never equals itself, so the comparisons below also show that the outputs are real
        // numbers.
        const Found a = search(1.0f, 1, 0, x, y, nan), b = search(1.0f, 1, 0, x, y, zero);
        EXPECT_EQ(a.code, 0);
        EXPECT_EQ(b.code, 0);
        EXPECT_EQ(a.sx, b.sx);
        EXPECT_EQ(a.sy, b.sy);
    }
    // Buffers refused: -1.
    MP_RepairTestFailMemory(true);
    // Only TearDown clears the failure switch, so searches that need their buffers belong before
    // this point.
    const Found g = search(1.0f, 1, 0, x, y, r);
    EXPECT_EQ(g.code, -1);
    EXPECT_EQ(g.sx, -1.0f);
}

TEST_F(Stencil, SourceIsTheSameForEveryTaskCountAndTiesGoToTheFirstCandidate) {
    const float x[] = {0.5f, 0.2f}, y[] = {0.5f, 0.7f}, r[] = {0.04f, 0.06f};
    // One value everywhere makes all candidates equally good, which leaves the choice to the tie
    // rule alone.
    const std::vector<uint16_t> flat(size_t(W) * H * 3, 20000);
    struct Result {
        int code;
        float sx, sy;
    };
    std::vector<Result> textured, even;
    for (int tasks : {1, 2, 16}) {
        oktest::initEngine(tasks);
        for (int index : {0, 1}) {
            const Found f = search(1.0f, 2, index, x, y, r);
            textured.push_back({f.code, f.sx, f.sy});
        }
        const Found f = search(1.0f, 2, 0, x, y, r, flat.data());
        even.push_back({f.code, f.sx, f.sy});
    }
    // Each task count adds two entries, index 0 and then index 1, so i % 2 is the one-task answer
    // for the same spot. The floats are compared exactly.
    for (size_t i = 0; i < textured.size(); ++i) {
        EXPECT_EQ(textured[i].code, 0);
        EXPECT_EQ(textured[i].sx, textured[i % 2].sx) << i;
        EXPECT_EQ(textured[i].sy, textured[i % 2].sy) << i;
    }
    // On a flat image every candidate has error 0: the first admissible centre in row-major order wins.
    for (const Result& e : even) {
        EXPECT_EQ(e.code, 0);
        // Spot 0 has a radius of 0.04 * 200 = 8 pixels, so column 8, row 8 is the first centre
        // whose disc fits. The spots themselves, at (150, 100) and (60, 140), are too far away to
        // rule it out.
        EXPECT_EQ(e.sx, 8.0f / W);
        EXPECT_EQ(e.sy, 8.0f / H);
    }
}

// The answers of the search, pinned for a set of lists on two pictures (noise, where rating rarely stops
// early, and a smooth gradient, where most candidates are abandoned after a few samples): spots at the
// border whose ring points fall outside, a spot on the right edge, a reduced search, and a spot among
// many whose masks leave few centres. Every task count gives the same answer.
TEST_F(Stencil, SearchAnswersArePinned) {
    constexpr int GW = 160, GH = 120;
    std::vector<uint16_t> smooth(size_t(GW) * GH * 3);
    uint32_t s = 99;
    for (int yy = 0; yy < GH; ++yy)
        for (int xx = 0; xx < GW; ++xx) {
            // Unsigned arithmetic wraps modulo 2^32 by definition, so the noise is the same on
            // every platform and the pinned answers can hold. The upper bits are used because the
            // low bits of such a generator repeat quickly.
            s = s * 1664525u + 1013904223u;
            const int n = int((s >> 16) % 1500);
            uint16_t* p = &smooth[(size_t(yy) * GW + xx) * 3];
            // The sums stay within 16 bits: the largest red value is 159 * 50000 / 160 + 1499 =
            // 51186.
            p[0] = uint16_t(xx * 50000 / GW + n);
            p[1] = uint16_t(yy * 50000 / GH + n);
            p[2] = uint16_t(30000 + ((xx * yy) % 97) * 100 + n);
        }
    std::vector<float> gx, gy, gr;
    // Ten columns by four rows of spots; i / 10 is meant as integer division. Spot 17 lies in
    // column 7 of row 1, at (0.75, 0.35) with radius 0.036.
    for (int i = 0; i < 40; ++i) {
        gx.push_back(0.05f + 0.1f * float(i % 10));
        gy.push_back(0.1f + 0.25f * float(i / 10));
        gr.push_back(0.03f + 0.002f * float(i % 7));
    }
    struct Case {
        const char* what;
        bool onSmooth;
        float quality;
        int count, index;
        std::vector<float> x, y, r;
        int code;
        float sx, sy, me;
    };
    // Nine significant digits identify a float exactly. At full size an answer is a whole pixel,
    // 0.326666653 * 300 = 98, but a reduced search need not give one: 0.1746988 * 200 = 34.94.
    const std::vector<Case> cases = {
        {"noise, centre", false, 1.0f, 1, 0, {0.5f}, {0.5f}, {0.05f},
         0, 0.326666653f, 0.904999971f, 0.226896f},
        {"noise, right edge", false, 1.0f, 3, 1,
         {0.3f, 1.0f, 0.6f}, {0.4f, 0.0f, 0.7f}, {0.04f, 0.08f, 0.06f},
         0, 0.846666694f, 0.694999993f, 0.043100f},
        {"noise, left border", false, 1.0f, 2, 0, {0.02f, 0.5f}, {0.9f, 0.5f}, {0.07f, 0.1f},
         0, 0.853333354f, 0.405000001f, 0.151561f},
        {"noise, reduced", false, 0.6f, 2, 1, {0.3f, 0.7f}, {0.3f, 0.6f}, {0.05f, 0.04f},
         0, 0.560000002f, 0.1746988f, 0.138764f},
        {"smooth, centre", true, 1.0f, 1, 0, {0.4f}, {0.6f}, {0.06f}, 0, 0.5f, 0.591666639f, 0.039450f},
        {"smooth, bottom edge", true, 1.0f, 2, 0, {0.7f, 0.3f}, {1.0f, 0.2f}, {0.05f, 0.09f},
         0, 0.762499988f, 0.941666663f, 0.017118f},
        {"smooth, reduced", true, 0.3f, 1, 0, {0.25f}, {0.25f}, {0.08f},
         0, 0.376146793f, 0.259259254f, 0.044574f},
        {"smooth, crowded", true, 1.0f, 40, 17, gx, gy, gr, 0, 0.756250024f, 0.425000012f, 0.032557f},
        {"smooth, crowded last", true, 1.0f, 40, 39, gx, gy, gr, 0, 0.925000012f, 0.766666651f, 0.035770f},
    };
    for (int tasks : {1, 3, 16}) {
        oktest::initEngine(tasks);
        for (const Case& c : cases) {
            const Found f = c.onSmooth ? search(c.quality, c.count, c.index, c.x.data(), c.y.data(), c.r.data(),
                                                smooth.data(), GW, GH)
                                       : search(c.quality, c.count, c.index, c.x.data(), c.y.data(), c.r.data());
            EXPECT_EQ(f.code, c.code) << c.what << ", " << tasks << " tasks";
            EXPECT_EQ(f.sx, c.sx) << c.what << ", " << tasks << " tasks";
            EXPECT_EQ(f.sy, c.sy) << c.what << ", " << tasks << " tasks";
            char me[32];
            // The error is compared as printed text with six decimals. The newline in the pattern
            // marks the end of the number, so a longer one does not match.
            std::snprintf(me, sizeof me, "ME: %8.6f\n", double(c.me));
            EXPECT_NE(f.log.find(me), std::string::npos) << c.what << ": " << f.log;
        }
    }
}

// --- disc and patch ----------------------------------------------------------------------------------------

TEST_F(Stencil, MarkDiscMarksTheOpenDisc) {
    std::vector<uint8_t> mask(size_t(W) * H, 0);
    EXPECT_EQ(MP_StencilMarkDisc(0.5f, 0.5f, 0.05f, W, H, mask.data()), 0);
    int marked = 0;
    for (int yy = 0; yy < H; ++yy)
        for (int xx = 0; xx < W; ++xx) {
            // The comparison is strict: pixels exactly 10 away, such as (160, 100) or (156, 108),
            // stay 0.
            const int d2 = (xx - 150) * (xx - 150) + (yy - 100) * (yy - 100);
            ASSERT_EQ(mask[size_t(yy) * W + xx], d2 < 100 ? 1 : 0) << xx << "," << yy;
            marked += mask[size_t(yy) * W + xx];
        }
    // 305 pixels lie strictly inside a radius of 10.
    EXPECT_GT(marked, 300);
    EXPECT_EQ(MP_StencilMarkDisc(0.5f, 0.5f, 0.05f, W, H, nullptr), -2);
    // Radii between whole pixels and discs cut by the border mark exactly dx^2 < R^2 - dy^2 (single precision)
    // around the truncated centre.
    struct Disc {
        float x, y, r;
    };
    // The third centre falls on column 300, just past the last one. The fifth is at column -30,
    // but its radius of 40 still reaches columns 0 to 9.
    for (const Disc d : {Disc{0.5f, 0.5f, 0.0737f}, Disc{0.01f, 0.98f, 0.1234f}, Disc{1.0f, 0.0f, 0.3f},
                         Disc{0.7f, 0.4f, 0.0f}, Disc{-0.1f, 0.5f, 0.2f}}) {
        std::vector<uint8_t> marks(size_t(W) * H, 0);
        MP_StencilMarkDisc(d.x, d.y, d.r, W, H, marks.data());
        float R = float(H) * d.r;
        // Written as a negation so that NaN is caught too. With R = 0.001 only the centre pixel
        // passes the test below, as 0 < 0.000001.
        if (!(R > 0.0f))
            R = 0.001f;
        // The product has to be formed in double: 0.01f * 300 is 2.99999993 and truncates to 2,
        // while single precision would round it to 3 and shift the disc by a column.
        const int cx = int(double(W) * double(d.x)), cy = int(double(H) * double(d.y)), Ri = int(R);
        for (int yy = 0; yy < H; ++yy)
            for (int xx = 0; xx < W; ++xx) {
                const float dx = float(xx - cx), dy = float(yy - cy);
                const bool inside = std::abs(xx - cx) <= Ri && std::abs(yy - cy) <= Ri && dx * dx < R * R - dy * dy;
                ASSERT_EQ(marks[size_t(yy) * W + xx], inside ? 1 : 0) << d.x << "," << d.y << "," << d.r;
            }
    }
    // Far outside, huge or non-finite values: defined, nothing out of range.
    for (float v : {1e9f, std::numeric_limits<float>::quiet_NaN(), -1e30f})
        EXPECT_EQ(MP_StencilMarkDisc(v, 0.5f, v, W, H, mask.data()), 0);
}

TEST_F(Stencil, PatchCopiesTheSourceFadingToTheRim) {
    std::vector<uint16_t> dst(image.size(), 0);
    EXPECT_EQ(MP_StencilCopyPatch(0.5f, 0.5f, 0.05f, 0.2f, 0.3f, W, H, dst.data(), image.data()), 0);
    // The target centre is pixel (150, 100) and the source centre (60, 60). At the centre the
    // source counts in full, so the values match exactly.
    const size_t centre = (size_t(100) * W + 150) * 3, source = (size_t(60) * W + 60) * 3;
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(dst[centre + c], image[source + c]);
    // Outside the circle nothing changes.
    EXPECT_EQ(dst[(size_t(100) * W + 160) * 3], 0);
    // Like the probe above, this pixel is exactly 10 from the centre, and the circle does not
    // include its rim.
    EXPECT_EQ(dst[(size_t(110) * W + 150) * 3], 0);
    EXPECT_EQ(MP_StencilCopyPatch(0.5f, 0.5f, 0.05f, 0.2f, 0.3f, W, H, nullptr, image.data()), -2);
    EXPECT_EQ(MP_StencilCopyPatch(0.5f, 0.5f, 0.05f, 0.2f, 0.3f, W, H, dst.data(), nullptr), -2);
}

TEST_F(Stencil, ApplySkipsSpotsOutsideTheImageAndReadsOnlyTheSource) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float bad : {1.2f, nan, -0.1f}) {
        const float x[] = {0.5f}, y[] = {0.5f}, r[] = {0.05f}, sx[] = {bad}, sy[] = {0.3f};
        std::vector<uint16_t> dst = image;
        MP_StencilApply(1, x, y, r, sx, sy, W, H, dst.data(), image.data());
        EXPECT_EQ(dst, image) << bad;
    }
    // Spot 1's source is spot 0's target: it copies the picture as it was, not spot 0's patch.
    const float x[] = {0.5f, 0.8f}, y[] = {0.5f, 0.5f}, r[] = {0.05f, 0.05f}, sx[] = {0.2f, 0.5f},
                sy[] = {0.3f, 0.5f};
    std::vector<uint16_t> dst = image;
    MP_StencilApply(2, x, y, r, sx, sy, W, H, dst.data(), image.data());
    const size_t target1 = (size_t(100) * W + 240) * 3, target0 = (size_t(100) * W + 150) * 3;
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(dst[target1 + c], image[target0 + c]);
        // Shows that spot 0 really was patched; without that, the check above could not tell the
        // two pictures apart.
        EXPECT_NE(dst[target0 + c], image[target0 + c]);
    }
}

TEST_F(Stencil, PatchAtTheBorderWritesOnlyWhereTargetAndSourceLieInside) {
    // Source centre 3 pixels from the right edge: target columns whose source would lie beyond stay.
    std::vector<uint16_t> dst(image.size(), 0);
    MP_StencilCopyPatch(0.5f, 0.5f, 0.05f, 297.0f / W, 0.5f, W, H, dst.data(), image.data());
    int written = 0;
    for (int yy = 90; yy <= 110; ++yy)
        for (int xx = 140; xx <= 160; ++xx) {
            // The source column is 297 + (xx - 150), so target columns up to 152 have a source and
            // 153 onwards have none.
            const bool sourceInside = 297 + (xx - 150) < W;
            const uint16_t v = dst[(size_t(yy) * W + xx) * 3];
            if (!sourceInside) {
                ASSERT_EQ(v, 0) << xx << "," << yy;
            }
            written += v != 0;
        }
    EXPECT_GT(written, 100);
    // Target at the left edge, source inside: only columns >= 0 exist to write; no out-of-range access.
    MP_StencilCopyPatch(0.0f, 0.0f, 0.05f, 0.5f, 0.5f, W, H, dst.data(), image.data());
    // The target centre is the corner pixel itself, which takes the value of the source centre
    // (150, 100) unchanged.
    EXPECT_EQ(dst[0], image[(size_t(100) * W + 150) * 3]);
}

TEST_F(Stencil, ApplyWithOversizedCountAndRadiiStaysInRange) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> x(100, 0.5f), y(100, 0.5f), sx(100, 0.25f), sy(100, 0.25f);
    for (float radius : {1e9f, nan, std::numeric_limits<float>::infinity(), -1.0f}) {
        std::vector<float> r(100, radius);
        std::vector<uint16_t> dst = image;
        // The count claims 150 spots but the arrays hold 100. No pixel is compared: an access out
        // of range would show as a crash or in a memory checker.
        MP_StencilApply(150, x.data(), y.data(), r.data(), sx.data(), sy.data(), W, H, dst.data(), image.data());
    }
    std::vector<uint16_t> dst = image;
    // A null coordinate array has to leave the picture alone. The x values merely serve as radii
    // of 0.5 here.
    MP_StencilApply(1, nullptr, y.data(), x.data(), sx.data(), sy.data(), W, H, dst.data(), image.data());
    EXPECT_EQ(dst, image);
}

} // namespace
