// The stamped mosaics: Cubify's cubes (mix curve, own colour against the average, boxes larger than the
// picture) and StructureDust's specks (size, strength, repeatable places, re-seeding and the position shift).
#include "test_overlay_support.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

using namespace texturetest;
using noisetest::cpu;
using noisetest::flat;
using noisetest::roundTrip;

namespace {

constexpr int kCubify = 7;
constexpr int kDust = 8;

class Stamps : public overlaytest::KernelFixture {
protected:
    void SetUp() override {
        colourtest::initEngine(4);
        putAllTextures();
    }
    static Image run(int kernel, int w, int h, const Image& src, Params* p) {
        return overlaytest::run(kKernels[kernel].name, w, h, src, p);
    }
};

// A picture without zeros, so a black pixel can only come from a gap between the cubes.
Image brightPattern(int w, int h, uint32_t seed) {
    Image img = oktest::patternImage(w, h, seed);
    for (auto& v : img)
        v = static_cast<uint16_t>(1000 + v % 60000);
    return img;
}

std::unique_ptr<Params> cubify(float size, float own, float border, float curve) {
    auto p = active(kKernels[kCubify]);
    p->p[0][0] = size;
    p->p[1][0] = own;
    p->p[2][0] = border;
    colourtest::flatCurve(*p, 3, curve);
    return p;
}

// --- Cubify ----------------------------------------------------------------------------------------------

TEST_F(Stamps, CubifyMixCurveChoosesBetweenSourceAndCubes) {
    const int w = 60, h = 40;
    const Image src = brightPattern(w, h, 3);
    // Curve 0: the source through the conversion, whatever the cubes hold.
    Image expected(src.size());
    for (size_t i = 0; i < src.size(); ++i)
        expected[i] = roundTrip(src[i]);
    EXPECT_EQ(run(kCubify, w, h, src, cubify(0.3f, 0.5f, 0.0f, 0.0f).get()), expected);

    // Curve 1 with the own colour only: the sprites (factor 1.0) show the source, the gaps are black.
    for (float size : {0.0f, 0.3f, 1.0f}) {
        const Image out = run(kCubify, w, h, src, cubify(size, 1.0f, 0.25f, 1.0f).get());
        size_t covered = 0, gaps = 0;
        for (size_t i = 0; i < out.size(); i += 3) {
            if (out[i] == 0 && out[i + 1] == 0 && out[i + 2] == 0) {
                ++gaps;
                continue;
            }
            ++covered;
            for (int c = 0; c < 3; ++c)
                ASSERT_NEAR(out[i + c], src[i + c], 1) << "size " << size << " pixel " << i / 3;
        }
        EXPECT_GT(covered, static_cast<size_t>(w * h) / 5) << size;
        EXPECT_GT(gaps, 0u) << size;
    }
}

TEST_F(Stamps, CubifyWithoutOwnColourFillsEachCubeWithItsAverage) {
    const int w = 60, h = 40;
    const Image src = brightPattern(w, h, 5);
    const Image own = run(kCubify, w, h, src, cubify(0.0f, 1.0f, 0.0f, 1.0f).get());
    const Image flatCubes = run(kCubify, w, h, src, cubify(0.0f, 0.0f, 0.0f, 1.0f).get());
    auto colours = [](const Image& img) {
        std::set<std::tuple<int, int, int>> s;
        for (size_t i = 0; i < img.size(); i += 3)
            s.emplace(img[i], img[i + 1], img[i + 2]);
        return s.size();
    };
    // About 12 x 11 cubes of size 1 on this picture: a few hundred colours at most, against one a pixel.
    EXPECT_GT(colours(own), size_t(w * h) / 2);
    EXPECT_LT(colours(flatCubes), size_t(400));
    // On a flat picture the average is the picture itself.
    const Image grey = run(kCubify, w, h, flat(w, h, 20000), cubify(0.0f, 0.0f, 0.0f, 1.0f).get());
    for (uint16_t v : grey)
        ASSERT_TRUE(v == 0 || (v >= 19999 && v <= 20000)) << v;
}

// The largest cube with the widest border (o = 25) on a picture smaller than its box: the clipped box is averaged and
// filled, and nothing outside the picture is read or written (the address checker watches).
TEST_F(Stamps, CubifyBoxLargerThanThePicture) {
    const int w = 20, h = 20;
    const Image src = flat(w, h, 20000);
    const Image out = run(kCubify, w, h, src, cubify(1.0f, 0.0f, 1.0f, 1.0f).get());
    size_t covered = 0;
    for (uint16_t v : out) {
        ASSERT_TRUE(v == 0 || (v >= 19999 && v <= 20000)) << v;
        covered += v != 0;
    }
    EXPECT_GT(covered, 0u);
}

// A sheet whose sprites mark only their box centre shows where the grid puts its cubes: rows 2o - n apart,
// every second row shifted by o, boxes 2o wide. Size 1 with no border: o = 3, rows at -6, -1, 4, 9, 14 …
TEST_F(Stamps, CubifyGridPlacesItsCubesInStaggeredRows) {
    putTexture(3, 512, 512, [](int x, int y, uint16_t* t) {
        const int n = y / 64 + 1, o = 2 * n + 1;
        t[0] = t[1] = t[2] = (x == o && y % 64 == o) ? 43690 : 0;
    });
    const int w = 14, h = 12;
    const Image src = brightPattern(w, h, 17);
    Image cube(src.size(), 0xBEEF);
    ASSERT_EQ(MP_CubifyDrawCubes(w, h, src.data(), cube.data(), cubify(0.0f, 0.0f, 0.0f, 1.0f).get()), 0);
    const std::set<std::pair<int, int>> centres = {{0, 4}, {6, 4}, {12, 4}, {3, 9}, {9, 9}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = (static_cast<size_t>(y) * w + x) * 3;
            if (!centres.count({x, y})) {
                ASSERT_EQ(cube[i] | cube[i + 1] | cube[i + 2], 0) << x << ", " << y;
                continue;
            }
            // A one-pixel sprite averages its own pixel; the texel shades by 1.0.
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(cube[i + c], src[i + c], 1) << x << ", " << y;
        }
    // A sheet too small for the cube leaves the image as it was.
    putTexture(3, 5, 5, [](int, int, uint16_t* t) { t[0] = t[1] = t[2] = 43690; }); // the box needs 6 x 6
    Image untouched(src.size(), 0xBEEF);
    EXPECT_EQ(MP_CubifyDrawCubes(w, h, src.data(), untouched.data(), cubify(0.0f, 0.0f, 0.0f, 1.0f).get()), -1);
    EXPECT_EQ(untouched, Image(src.size(), 0xBEEF));
}

// --- StructureDust ---------------------------------------------------------------------------------------

std::unique_ptr<Params> dust(float density, float size, float intensity, float chance, float px = 0.0f,
                             float py = 0.0f) {
    auto p = active(kKernels[kDust]);
    p->p[1][0] = density;
    p->p[2][0] = size;
    p->p[3][0] = intensity;
    p->p[4][0] = chance;
    p->p[5][0] = px;
    p->p[5][1] = py;
    return p;
}

TEST_F(Stamps, DustWithoutSizeOrStrengthReturnsTheSourceExactly) {
    const int w = 128, h = 96;
    const Image src = oktest::patternImage(w, h, 7);
    EXPECT_EQ(run(kDust, w, h, src, dust(1.0f, 0.0f, 1.0f, 0.2f).get()), src);
    EXPECT_EQ(run(kDust, w, h, src, dust(1.0f, 1.0f, 0.5f, 0.2f).get()), src);
}

TEST_F(Stamps, DustDarkensOrLightensByItsIntensity) {
    const int w = 128, h = 96;
    const Image src = flat(w, h, 30000);
    const Image dark = run(kDust, w, h, src, dust(0.3f, 1.0f, 1.0f, 0.2f).get());
    const Image light = run(kDust, w, h, src, dust(0.3f, 1.0f, 0.0f, 0.2f).get());
    size_t black = 0, brighter = 0;
    for (size_t i = 0; i < src.size(); ++i) {
        ASSERT_LE(dark[i], src[i]);
        ASSERT_GE(light[i], src[i]);
        black += dark[i] == 0;
        brighter += light[i] > src[i];
    }
    EXPECT_GT(black, 0u) << "black dust at full strength takes the whole value";
    EXPECT_GT(brighter, 0u);
}

TEST_F(Stamps, DustPlacesAreRepeatableReseededAndShifted) {
    const int w = 256, h = 128;
    const Image src = oktest::patternImage(w, h, 9);
    auto p = dust(0.5f, 0.5f, 0.8f, 0.3f);
    const Image first = run(kDust, w, h, src, p.get());
    EXPECT_EQ(run(kDust, w, h, src, p.get()), first);
    EXPECT_NE(first, src);

    int xs[128], ys[128], xs2[128], ys2[128];
    const int n = MP_StructureDustPlace(w, h, p.get(), xs, ys);
    ASSERT_EQ(n, 64);
    // Another "Zufall": every speck elsewhere.
    ASSERT_EQ(MP_StructureDustPlace(w, h, dust(0.5f, 0.5f, 0.8f, 0.301f).get(), xs2, ys2), n);
    for (int i = 0; i < n; ++i)
        EXPECT_TRUE(xs[i] != xs2[i] || ys[i] != ys2[i]) << i;
    EXPECT_NE(run(kDust, w, h, src, dust(0.5f, 0.5f, 0.8f, 0.301f).get()), first);
    // "Position" (a quarter of the width, half the height): every speck moves by (64, 64), wrapping.
    ASSERT_EQ(MP_StructureDustPlace(w, h, dust(0.5f, 0.5f, 0.8f, 0.3f, 0.25f, 0.5f).get(), xs2, ys2), n);
    int wrappedX = 0, wrappedY = 0;
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ((xs2[i] - xs[i] + w) % w, 64) << i;
        EXPECT_EQ((ys2[i] - ys[i] + h) % h, 64) << i;
        wrappedX += xs2[i] < xs[i];
        wrappedY += ys2[i] < ys[i];
    }
    EXPECT_GT(wrappedX, 0);
    EXPECT_GT(wrappedY, 0);
}

// One speck: its stamp moves with "Position" by the same number of pixels.
TEST_F(Stamps, DustStampFollowsThePosition) {
    const int w = 256, h = 128; // shifts of an eighth are whole pixels
    const Image src = flat(w, h, 40000);
    auto box = [&](const Image& out) {
        int x0 = w, x1 = -1, y0 = h, y1 = -1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (out[(static_cast<size_t>(y) * w + x) * 3] != 40000) {
                    x0 = std::min(x0, x);
                    x1 = std::max(x1, x);
                    y0 = std::min(y0, y);
                    y1 = std::max(y1, y);
                }
        return std::make_tuple(x0, x1, y0, y1);
    };
    // A "Zufall" whose one speck lies clear of the edges before and after the shift.
    float chance = 0.0f;
    int xs[128], ys[128];
    for (int i = 0; i < 1000; ++i) {
        chance = static_cast<float>(i) / 1000.0f;
        ASSERT_EQ(MP_StructureDustPlace(w, h, dust(0.0f, 0.3f, 1.0f, chance).get(), xs, ys), 1);
        if (xs[0] > w / 4 && xs[0] < w / 2 && ys[0] > h / 4 && ys[0] < h / 2)
            break;
    }
    const auto a = box(run(kDust, w, h, src, dust(0.0f, 0.3f, 1.0f, chance).get()));
    const auto b = box(run(kDust, w, h, src, dust(0.0f, 0.3f, 1.0f, chance, 0.125f, 0.125f).get()));
    ASSERT_GE(std::get<1>(a), std::get<0>(a)) << "the speck shows";
    EXPECT_EQ(std::get<0>(b) - std::get<0>(a), 32);
    EXPECT_EQ(std::get<1>(b) - std::get<1>(a), 32);
    EXPECT_EQ(std::get<2>(b) - std::get<2>(a), 16);
    EXPECT_EQ(std::get<3>(b) - std::get<3>(a), 16);
}

} // namespace
