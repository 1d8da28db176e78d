#include "engine/image/mp_resample.h"
#include "engine/image/mp_statistics.h"
#include "engine/mp_colorwheel.h"
#include "engine/mp_illustrations.h"
#include "engine/mp_settings.h"
#include "engine/mp_support.h"
#include "engine/mp_tasks.h"

#include "support/engine_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <set>
#include <vector>

namespace {

using Argb = std::vector<uint32_t>;
using oktest::kNaN;
using oktest::kInf;

class Illustrations : public testing::Test {
protected:
    void SetUp() override {
        testing::internal::CaptureStdout();
        MP_UI_Init("", 4);
        testing::internal::GetCapturedStdout();
    }
    void TearDown() override { MP_UI_SetLuminanceWeights(0.299f, 0.587f, 0.114f); }
};

int red(uint32_t p) { return (p >> 16) & 0xFF; }
int green(uint32_t p) { return (p >> 8) & 0xFF; }
int blue(uint32_t p) { return p & 0xFF; }
uint32_t grey(int v) { return 0xFF000000u | static_cast<uint32_t>(v) * 0x010101u; }

// ---- wheels and their inverse

TEST_F(Illustrations, WheelPositionFindsEveryCoarseGridColourInsideTheDisc) {
    int checked = 0;
    for (int j = 0; j < 64; ++j)
        for (int i = 0; i < 64; ++i) {
            const float x = static_cast<float>(i * 4) / 256.0f;
            const float y = static_cast<float>(j * 4) / 256.0f;
            const float X = (x - 0.5f) * 2.0f, Y = (y - 0.5f) * 2.0f;
            if (X * X + Y * Y >= 1.0f || (X == 0.0f && Y == 0.0f))
                continue;
            float r, g, b, px = -1, py = -1;
            MP_ColorWheelRGB(x, y, &r, &g, &b);
            MP_ColorWheelPosition(r, g, b, &px, &py);
            ASSERT_EQ(px, x) << "grid " << i << "," << j;
            ASSERT_EQ(py, y) << "grid " << i << "," << j;
            ++checked;
        }
    EXPECT_GT(checked, 3000);
}

TEST_F(Illustrations, WheelPositionRefinesBetweenGridPositionsAndSurvivesBadInput) {
    // Colours made between coarse grid positions are found to the nearest 1/256.
    const int cases[][2] = {{130, 70}, {201, 129}, {57, 190}, {127, 33}};
    for (const auto& c : cases) {
        float r, g, b, x, y;
        MP_ColorWheelRGB(c[0] / 256.0f, c[1] / 256.0f, &r, &g, &b);
        MP_ColorWheelPosition(r, g, b, &x, &y);
        EXPECT_EQ(x, c[0] / 256.0f);
        EXPECT_EQ(y, c[1] / 256.0f);
    }
    // Pure red sits half-way out at the top (the nearest wheel colour, value and saturation 0.5).
    float x, y;
    MP_ColorWheelPosition(1, 0, 0, &x, &y);
    EXPECT_EQ(x, 0.5f);
    EXPECT_EQ(y, 0.25f);
    // A colour that matches nothing keeps the start position; a null output is skipped.
    MP_ColorWheelPosition(kNaN, 0, 0, &x, &y);
    EXPECT_EQ(x, 0.5f);
    EXPECT_EQ(y, 0.5f);
    MP_ColorWheelPosition(0.2f, 0.3f, 0.4f, nullptr, &y);
}

TEST_F(Illustrations, WheelPicturesShowTheWheelAndItsLuminance) {
    const int W = 40, H = 30, S = 48;
    Argb wheel(S * H, 0x12345678u), luma(S * H, 0x12345678u);
    ASSERT_EQ(MP_UI_DrawColorWheel(wheel.data(), W, H, S), 0);
    ASSERT_EQ(MP_UI_DrawLumaWheel(luma.data(), W, H, S, 0.25f, 0.5f, 0.25f), 0);
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < S; ++c) {
            const uint32_t w = wheel[r * S + c], l = luma[r * S + c];
            if (c >= W) { // outside the width the stride's padding stays untouched
                ASSERT_EQ(w, 0x12345678u);
                continue;
            }
            float fr, fg, fb;
            MP_ColorWheelRGB(static_cast<float>(c) / W, static_cast<float>(r) / H, &fr, &fg, &fb);
            ASSERT_EQ(w, 0xFF000000u | static_cast<uint32_t>(fr * 255) << 16 | static_cast<uint32_t>(fg * 255) << 8 |
                             static_cast<uint32_t>(fb * 255));
            ASSERT_EQ(l, grey(static_cast<int>((fr * 0.25f + fg * 0.5f + fb * 0.25f) * 255)));
        }
    // Weights above 1 stay within a byte instead of wrapping.
    ASSERT_EQ(MP_UI_DrawLumaWheel(luma.data(), W, H, S, 3, 3, 3), 0);
    EXPECT_EQ(luma[(H / 2) * S + W / 2], grey(255));
}

// ---- curves, strip and palette

// Filled rows of a column: the pixels that are neither background nor grid dots.
int filledRows(const Argb& px, int W, int H, int c, uint32_t background) {
    int n = 0;
    for (int r = 0; r < H; ++r)
        if (px[r * W + c] != background && px[r * W + c] != 0xFF808080u)
            ++n;
    return n;
}

TEST_F(Illustrations, ContrastCurveSteepnessFollowsTheDistanceFromTheMiddle) {
    // The curve's steepness b is 0.1 at s = 0.5 and 0.8 at both ends; the filled height of each column is the
    // sigmoid with that steepness, scaled to run from 0 at the left edge to the full height at the right.
    const int W = 101, H = 80;
    MP_UI_SetBackgroundColor(0x203040);
    const struct {
        float s, b;
    } cases[] = {{0.5f, 0.1f}, {0.0f, 0.8f}, {1.0f, 0.8f}, {0.25f, 0.45f}};
    for (const auto& k : cases) {
        Argb px(W * H);
        ASSERT_EQ(MP_UI_DrawContrastCurve(px.data(), W, H, W, k.s), 0);
        const double hk = 1.732 - k.s * 1.722;
        const auto sig = [&](double x) { return 1.0 / (std::exp(-(x * 10.0 - 5.0) * k.b) * hk + 1.0); };
        for (int c : {1, 25, 50, 75, 99}) {
            const double expected = (sig(c / 100.0) - sig(0)) / (sig(1) - sig(0)) * H;
            EXPECT_NEAR(filledRows(px, W, H, c, 0xFF203040u), expected, 1.0) << "s " << k.s << " column " << c;
        }
        EXPECT_EQ(filledRows(px, W, H, 0, 0xFF203040u), 0);
        EXPECT_EQ(filledRows(px, W, H, W - 1, 0xFF203040u), H);
        EXPECT_EQ(px[(H - 1) * W + W - 1], grey(static_cast<int>(100.0f / W * 255.0f)));
        EXPECT_EQ(px[0], 0xFF808080u) << "grid dot in the top-left corner";
        EXPECT_EQ(px[1], 0xFF203040u) << "every second grid pixel only";
    }
    MP_UI_SetBackgroundColor(0x2E2E2E);
}

TEST_F(Illustrations, QualityAndPowerCurveShapes) {
    const int W = 64, H = 48;
    Argb px(W * H);
    // q = 1: an ellipse; its centre row is white, its top row only the cross's column.
    ASSERT_EQ(MP_UI_DrawQualityCurve(px.data(), W, H, W, 1.0f), 0);
    EXPECT_EQ(px[(H / 2) * W + 0], 0xFFFFFFFFu);
    EXPECT_EQ(px[(H / 2) * W + W - 1], 0xFFFFFFFFu);
    EXPECT_EQ(px[1 * W + 16], 0xFF2E2E2Eu) << "near the top the ellipse is narrow";
    EXPECT_EQ(px[0], 0xFF2E2E2Eu);
    EXPECT_EQ(px[W / 2], 0xFFFFFFFFu);
    EXPECT_EQ(px[5 * W + 2], 0xFF2E2E2Eu) << "ellipse corners stay dark";
    // A small q gives a box, which fills those corners.
    ASSERT_EQ(MP_UI_DrawQualityCurve(px.data(), W, H, W, 0.05f), 0);
    EXPECT_EQ(px[5 * W + 2], 0xFFFFFFFFu);
    // Shapes that would give no finite width draw only the background and the cross.
    for (float q : {0.0f, -1.0f, kNaN, kInf})
        ASSERT_EQ(MP_UI_DrawQualityCurve(px.data(), W, H, W, q), 0);

    // p = 1: column c is filled from row truncate((1 - c / W) H) in the grey of c / W.
    ASSERT_EQ(MP_UI_DrawPowerCurve(px.data(), W, H, W, 1.0f), 0);
    for (int c : {0, 16, 40, 63}) {
        const int top = static_cast<int>((1.0f - static_cast<float>(c) / W) * H);
        const uint32_t colour = grey(static_cast<int>(static_cast<float>(c) / W * 255.0f));
        if (top > 0) {
            EXPECT_EQ(px[(top - 1) * W + c], 0xFF2E2E2Eu) << c;
        }
        const uint32_t bottom = top < H ? colour : 0xFF2E2E2Eu; // u^p = 0 at the left edge: nothing to fill
        EXPECT_EQ(px[std::min(top, H - 1) * W + c], bottom) << c;
        EXPECT_EQ(px[(H - 1) * W + c], bottom) << c;
    }
    for (float p : {0.0f, -2.0f, kNaN})
        ASSERT_EQ(MP_UI_DrawPowerCurve(px.data(), W, H, W, p), 0);
}

uint32_t temperatureColour(float kelvin, int kind) {
    float c[3];
    MP_ColorTemperatureToRGB(kelvin, &c[0], &c[1], &c[2]);
    for (float& v : c)
        v = kind == 0 ? v : kind == 1 ? 1.0f - v : kind == 2 ? (v + 0.7f) * 0.5f : (v + 0.3f) * 0.5f;
    return 0xFF000000u | static_cast<uint32_t>(c[0] * 255) << 16 | static_cast<uint32_t>(c[1] * 255) << 8 |
           static_cast<uint32_t>(c[2] * 255);
}

TEST_F(Illustrations, TemperatureBarMarksTheColumnAtTheMarker) {
    const int W = 100, H = 30;
    const float k0 = 2000, k1 = 12000;
    const auto kelvin = [&](int c) { return static_cast<float>(c) / W * (k1 - k0) + k0; };
    const struct {
        float m;
        int column; // the inverted column, or -1 for none
    } cases[] = {{1.0f, W - 1}, {0.5f, 50}, {0.0f, 0}, {-0.5f, -1}, {kNaN, -1}};
    for (const auto& k : cases) {
        Argb px(W * H);
        const float result = MP_UI_DrawTemperatureBar(px.data(), W, H, W, k0, k1, k.m);
        if (std::isnan(k.m))
            EXPECT_TRUE(std::isnan(result));
        else
            EXPECT_FLOAT_EQ(result, k0 + (k1 - k0) * k.m);
        for (int c = 0; c < W; ++c) {
            const int d = k.column < 0 ? 99 : c - k.column;
            const int kind = d == 0 ? 1 : (d == -1 || d == -2) ? 2 : (d == 1 || d == 2) ? 3 : 0;
            ASSERT_EQ(px[c], temperatureColour(kelvin(c), kind)) << "m " << k.m << " column " << c;
            ASSERT_EQ(px[(H - 1) * W + c], px[c]);
        }
    }
}

TEST_F(Illustrations, StylePatternReturnsThePaletteColourUnderTheMarker) {
    const int W = 350, H = 150;
    const struct {
        float fx, fy;
        bool bright;
        int colour;
    } cases[] = {
        {0.0f, 0.0f, false, 0x633535},  // red 100/256, green and blue 54/256
        {0.5f, 1.0f, false, 0x666666},  // the bottom edge is grey 0.4
        {0.5f, 1.0f, true, 0xC1C1C1},   // 0.76 when bright
        {0.0f, 0.0f, true, 0xBD6666},   // 1.9 times the key colour
        {1.0f, 0.0f, false, 0x633535},  // the hues come round to red at the right edge
    };
    for (const auto& k : cases) {
        Argb px(W * H);
        EXPECT_EQ(MP_UI_DrawStylePattern(px.data(), W, H, W, k.fx, k.fy, k.bright), k.colour)
            << k.fx << "," << k.fy << " bright " << k.bright;
    }
    // The marker at (0, 0): its edge 0.1 grey, its inside 0.9 grey, clipped at the picture's corner.
    Argb px(W * H);
    MP_UI_DrawStylePattern(px.data(), W, H, W, 0.0f, 0.0f, false);
    EXPECT_EQ(px[0], grey(229));
    EXPECT_EQ(px[2 * W + 2], grey(229));
    EXPECT_EQ(px[3 * W + 1], grey(25));
    EXPECT_EQ(px[1 * W + 3], grey(25));
    // Beside the marker the picture shows the palette colour that a marker there would report.
    Argb other(W * H);
    EXPECT_EQ(px[4 * W + 4], 0xFF000000u | static_cast<uint32_t>(MP_UI_DrawStylePattern(other.data(), W, H, W,
                                                                                         4.0f / W, 4.0f / H, false)));
    // The top row runs through the hues: green-yellow a third of the way across, blue two thirds.
    EXPECT_GT(green(px[116]), red(px[116]));
    EXPECT_GT(blue(px[233]), green(px[233]));
}

TEST_F(Illustrations, StyleGeometryInvertsThePalette) {
    float fx = -1, fy = -1;
    MP_UI_StyleGeometry(350, 150, 0x633535, false, &fx, &fy);
    EXPECT_EQ(fx, 0.0f);
    EXPECT_EQ(fy, 0.0f);
    // Any palette colour leads back to a position whose colour matches it within a step of the bytes.
    const int W = 350, H = 150;
    Argb px(W * H);
    for (const auto& pos : {std::pair<float, float>{0.3f, 0.2f}, {0.71f, 0.55f}, {0.9f, 0.9f}})
        for (bool bright : {false, true}) {
            const int colour = MP_UI_DrawStylePattern(px.data(), W, H, W, pos.first, pos.second, bright);
            MP_UI_StyleGeometry(W, H, colour, bright, &fx, &fy);
            const int back = MP_UI_DrawStylePattern(px.data(), W, H, W, fx, fy, bright);
            for (int shift : {16, 8, 0})
                EXPECT_NEAR((back >> shift) & 0xFF, (colour >> shift) & 0xFF, 1) << pos.first << "," << pos.second;
        }
    // No rows: the middle. Null outputs: nothing written.
    MP_UI_StyleGeometry(350, 0, 0x633535, false, &fx, &fy);
    EXPECT_EQ(fx, 0.5f);
    EXPECT_EQ(fy, 0.5f);
    fx = 7;
    MP_UI_StyleGeometry(350, 150, 0x633535, false, &fx, nullptr);
    EXPECT_EQ(fx, 7.0f);
}

TEST_F(Illustrations, NullBuffersAndTinySizes) {
    EXPECT_EQ(MP_UI_DrawColorWheel(nullptr, 10, 10, 10), -2);
    EXPECT_EQ(MP_UI_DrawLumaWheel(nullptr, 10, 10, 10, 1, 1, 1), -2);
    EXPECT_EQ(MP_UI_DrawContrastCurve(nullptr, 10, 10, 10, 0.5f), -2);
    EXPECT_EQ(MP_UI_DrawQualityCurve(nullptr, 10, 10, 10, 1), -2);
    EXPECT_EQ(MP_UI_DrawPowerCurve(nullptr, 10, 10, 10, 1), -2);
    EXPECT_EQ(MP_UI_DrawTemperatureBar(nullptr, 10, 10, 10, 2000, 9000, 0.5f), -2.0f);
    EXPECT_EQ(MP_UI_DrawStylePattern(nullptr, 10, 10, 10, 0, 0, false), 0x5F5F5F);
    EXPECT_EQ(MP_DrawSplineCurve(nullptr, 10, 10, 10, std::vector<float>(12).data()), -2);
    EXPECT_EQ(MP_DrawLine(nullptr, 10, 10, 0, 0, 5, 5, 1, 1, 1), -2);
    EXPECT_EQ(MP_DrawThickLine(nullptr, 10, 10, 0, 0, 5, 5, 1, 1, 1), -2);
    const std::vector<float> points(256, 0.5f);
    EXPECT_EQ(MP_UI_DrawControlOverlay(0, 0, nullptr, 10, 10, nullptr, points.data(), 0, 0, 0, true, false, true,
                                       false, false, false, false, 0),
              -2);

    // Pictures of 0 or 1 pixel in a direction: only what fits is drawn, nothing outside (ASan watches).
    for (const auto& size : {std::pair<int, int>{1, 1}, {1, 7}, {7, 1}, {0, 5}, {5, 0}}) {
        const int W = size.first, H = size.second;
        Argb px(std::max(1, W * H), 0x11111111u);
        std::vector<uint16_t> work(std::max(1, W * H) * 3);
        EXPECT_EQ(MP_UI_DrawContrastCurve(px.data(), W, H, W, 0.2f), 0);
        EXPECT_EQ(MP_UI_DrawQualityCurve(px.data(), W, H, W, 1), 0);
        EXPECT_EQ(MP_UI_DrawPowerCurve(px.data(), W, H, W, 1), 0);
        MP_UI_DrawTemperatureBar(px.data(), W, H, W, 2000, 9000, 0.5f);
        MP_UI_DrawStylePattern(px.data(), W, H, W, 0.5f, 0.5f, true);
        MP_UI_DrawColorWheel(px.data(), W, H, W);
        MP_DrawMarker(3, 3, W, H, W, 4, work.data());
        MP_DrawGrid(work.data(), W, H, W, 4);
        MP_DrawSplineCurve(work.data(), W, H, W, points.data());
        MP_DrawThickLine(work.data(), W, H, -5, -5, 9, 9, 1, 1, 1);
        for (int mode = 0; mode < 5; ++mode)
            EXPECT_EQ(MP_UI_DrawControlOverlay(0, 0, nullptr, W, H, px.data(), points.data(), 1, 2, 3, true, false,
                                               mode == 0, mode == 1, mode == 2, mode == 3, mode == 4, 1),
                      0);
    }
}

// ---- primitives

// The segment walked one point per pixel of its length, with nothing skipped.
std::vector<uint16_t> naiveLine(int W, int H, float x0, float y0, float x1, float y1, int radius) {
    std::vector<uint16_t> out(W * H * 3);
    const float dx = x1 - x0, dy = y1 - y0;
    float L = std::sqrt(dx * dx + dy * dy);
    if (L <= 0)
        L = 1;
    for (int i = 0; i < static_cast<int>(L); ++i) {
        const float t = (static_cast<float>(i) + 0.5f) / L;
        const int px = static_cast<int>(x0 + dx * t), py = static_cast<int>(y0 + dy * t);
        for (int oy = -radius; oy <= radius; ++oy)
            for (int ox = -radius; ox <= radius; ++ox)
                if (px + ox >= 0 && px + ox < W && py + oy >= 0 && py + oy < H)
                    for (int c = 0; c < 3; ++c)
                        out[((py + oy) * W + px + ox) * 3 + c] = 7;
    }
    return out;
}

TEST_F(Illustrations, LinesPaintEveryPointOnThePictureAndSkipTheRest) {
    const int W = 61, H = 43;
    uint32_t s = 99;
    const auto rnd = [&](float lo, float hi) {
        s = s * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float>(s >> 8) / 16777216.0f;
    };
    for (int n = 0; n < 300; ++n) {
        // Segments inside, crossing and far outside the picture, some reaching thousands of pixels away.
        const float reach = n % 3 == 0 ? 3000.0f : 80.0f;
        const float x0 = rnd(-reach, reach), y0 = rnd(-reach, reach), x1 = rnd(-reach, reach),
                    y1 = rnd(-reach, reach);
        for (int radius : {0, 1}) {
            std::vector<uint16_t> got(W * H * 3);
            (radius ? MP_DrawThickLine : MP_DrawLine)(got.data(), W, H, x0, y0, x1, y1, 7, 7, 7);
            ASSERT_EQ(got, naiveLine(W, H, x0, y0, x1, y1, radius))
                << x0 << "," << y0 << " - " << x1 << "," << y1 << " radius " << radius;
        }
    }
    // Coincident ends paint one point; ends that are not finite, or a length beyond any picture, draw nothing
    // and return at once.
    std::vector<uint16_t> work(W * H * 3);
    MP_DrawLine(work.data(), W, H, 5.2f, 6.7f, 5.2f, 6.7f, 9, 9, 9);
    EXPECT_EQ(std::count(work.begin(), work.end(), 9), 3);
    EXPECT_EQ(work[(6 * W + 5) * 3], 9);
    std::fill(work.begin(), work.end(), 0);
    for (float bad : {kNaN, kInf, -kInf})
        EXPECT_EQ(MP_DrawThickLine(work.data(), W, H, bad, 1, 10, 10, 9, 9, 9), 0);
    EXPECT_EQ(MP_DrawThickLine(work.data(), W, H, -1e30f, 10, 1e30f, 10, 9, 9, 9), 0);
    EXPECT_EQ(MP_DrawLine(work.data(), W, H, -3e18f, 10, 3e18f, 10, 9, 9, 9), 0);
    EXPECT_EQ(std::count(work.begin(), work.end(), 9), 0);
}

TEST_F(Illustrations, MarkerGridAndSplineCurve) {
    const int W = 50, H = 40;
    std::vector<uint16_t> work(W * H * 3);
    // A marker at the corner is pulled in to (1, 1) and clipped: the border pixels at distance 4 on the
    // picture, the inside in full white.
    MP_DrawMarker(-20, -20, W, H, W, 4, work.data());
    EXPECT_EQ(work[0], 0xFFFF);
    EXPECT_EQ(work[(5 * W + 0) * 3], 0x3FFF);
    EXPECT_EQ(work[(5 * W + 5) * 3], 0x3FFF);
    EXPECT_EQ(work[(6 * W + 0) * 3], 0);
    EXPECT_EQ(work[(4 * W + 4) * 3 + 2], 0xFFFF);

    // Grid of 4: rows at 39, 29, 19, 9 and 0 (truncated from 29.25, 19.5 and 9.75); every second pixel.
    std::fill(work.begin(), work.end(), 0);
    MP_DrawGrid(work.data(), W, H, W, 4);
    for (int row : {39, 29, 19, 9, 0}) {
        EXPECT_EQ(work[(row * W + 2) * 3], 0xBFFF) << row;
        EXPECT_EQ(work[(row * W + 3) * 3], 0) << row;
    }
    for (int col : {0, 12, 24, 36, 49})
        EXPECT_EQ(work[(2 * W + col) * 3 + 1], 0xBFFF) << col;
    EXPECT_EQ(work[(30 * W + 3) * 3], 0);

    // The linear curve: three rows thick, in neutral grey, rising one row per column-step of the picture.
    const float linear[12] = {0, 0, 0.2f, 0.2f, 0.4f, 0.4f, 0.6f, 0.6f, 0.8f, 0.8f, 1, 1};
    std::fill(work.begin(), work.end(), 0);
    ASSERT_EQ(MP_DrawSplineCurve(work.data(), W, H, W, linear), 0);
    const int c = 25, row = H - static_cast<int>(H * (c / static_cast<float>(W)));
    for (int k = -1; k <= 1; ++k)
        EXPECT_EQ(work[((row + k) * W + c) * 3], 52000) << k;
    // A curve above 1 shows red, below 0 blue; a curve through coincident x values draws no garbage.
    const float over[12] = {0, 1.4f, 0.2f, 1.4f, 0.4f, 1.4f, 0.6f, 1.4f, 0.8f, 1.4f, 1, 1.5f};
    std::fill(work.begin(), work.end(), 0);
    MP_DrawSplineCurve(work.data(), W, H, W, over);
    EXPECT_EQ(work[(0 * W + 25) * 3 + 1], 22000);
    const float under[12] = {0, -0.3f, 0.2f, -0.3f, 0.4f, -0.3f, 0.6f, -0.3f, 0.8f, -0.3f, 1, -0.2f};
    MP_DrawSplineCurve(work.data(), W, H, W, under);
    EXPECT_EQ(work[((H - 1) * W + 25) * 3], 16000);
    EXPECT_EQ(work[((H - 1) * W + 25) * 3 + 2], 52000);
    const float bad[12] = {0.5f, 0, 0.5f, 1, 0.5f, 0, 0.5f, 1, 0.5f, kNaN, 0.5f, 1};
    MP_DrawSplineCurve(work.data(), W, H, W, bad);
}

// ---- the position picker's picture

struct Overlay {
    explicit Overlay(int w = 60, int h = 50) : W(w), H(h) {}
    int W, H;
    std::vector<float> points = std::vector<float>(256, 0.0f);
    Argb px = Argb(W * H);
    int draw(int mode, int markerType, bool fill = true, const uint16_t* src = nullptr, int sw = 0, int sh = 0) {
        return MP_UI_DrawControlOverlay(sw, sh, src, W, H, px.data(), points.data(), 0x2E00, 0x2E00, 0x2E00, fill,
                                        src != nullptr, mode == 0, mode == 1, mode == 2, mode == 3, mode == 4,
                                        markerType);
    }
    int count(uint32_t colour) const { return static_cast<int>(std::count(px.begin(), px.end(), colour)); }
    std::set<uint32_t> colours() const { return {px.begin(), px.end()}; }
    uint32_t at(int x, int y) const { return px[y * W + x]; }
};

constexpr uint32_t kBackground = 0xFF2E2E2Eu;
constexpr uint32_t kGridDot = 0xFFBFBFBFu;
constexpr uint32_t kWhiteArgb = 0xFFFFFFFFu;
constexpr uint32_t kYellow = 0xFFFFFF00u;
constexpr uint32_t kLineGrey = 0xFFCBCBCBu; // 52000 >> 8

TEST_F(Illustrations, OverlayPositionMarkerTypes) {
    Overlay o;
    o.points[0] = 0.5f;
    o.points[1] = 0.4f;
    // Cross and marker: white arms and the marker's light inside and dark border.
    ASSERT_EQ(o.draw(0, 0), 0);
    EXPECT_EQ(o.at(30, 20), kWhiteArgb);
    EXPECT_EQ(o.at(30, 20 - 8), kWhiteArgb) << "the cross reaches 8 pixels";
    EXPECT_EQ(o.at(30 - 4, 20 - 3), 0xFF3F3F3Fu) << "marker border";
    EXPECT_EQ(o.colours(), (std::set<uint32_t>{kBackground, kGridDot, kWhiteArgb, 0xFF3F3F3Fu}));

    // The star: black and yellow rays, no cross, no marker.
    ASSERT_EQ(o.draw(0, 1), 0);
    EXPECT_GT(o.count(kYellow), 16);
    EXPECT_GT(o.count(0xFF000000u), 16);
    EXPECT_EQ(o.count(kWhiteArgb), 0);
    EXPECT_EQ(o.count(0xFF3F3F3Fu), 0);

    // A horizontal line across the picture at the position's height, with cross and marker.
    ASSERT_EQ(o.draw(0, 3), 0);
    EXPECT_EQ(o.at(0, 20), kLineGrey);
    EXPECT_EQ(o.at(o.W - 1, 21), kLineGrey);
    EXPECT_EQ(o.at(30, 20), kWhiteArgb);

    // Any other type: the grid alone.
    ASSERT_EQ(o.draw(0, 7), 0);
    EXPECT_EQ(o.colours(), (std::set<uint32_t>{kBackground, kGridDot}));
    EXPECT_EQ(o.at(0, o.H - 1), kGridDot);
}

TEST_F(Illustrations, OverlayBackgroundsAreGrey) {
    // Type 2 shows the warm-up picture scaled in and turned grey; a source picture likewise.
    std::vector<uint16_t> saved(MP_Tables.warmup, MP_Tables.warmup + MP_WARMUP_SIZE * MP_WARMUP_SIZE * 3);
    for (size_t i = 0; i < saved.size(); ++i)
        MP_Tables.warmup[i] = static_cast<uint16_t>((i / 3 % 250) * 131 * (1 + i % 3) + (i / 750) * 97);
    Overlay o;
    o.points[0] = 0.1f;
    o.points[1] = 0.1f;
    ASSERT_EQ(o.draw(0, 2), 0);
    std::vector<uint16_t> zoom(o.W * o.H * 3);
    MP_UI_zoomPreviewPicture(o.W, o.H, o.W, MP_WARMUP_SIZE, MP_WARMUP_SIZE, 0, 0, MP_WARMUP_SIZE, MP_WARMUP_SIZE,
                             MP_Tables.warmup, zoom.data());
    std::copy(saved.begin(), saved.end(), MP_Tables.warmup);
    int compared = 0;
    for (int y = 20; y < o.H; ++y)
        for (int x = 20; x < o.W; ++x) { // away from the cross and marker at (6, 5)
            const uint16_t* p = &zoom[(y * o.W + x) * 3];
            ASSERT_EQ(o.at(x, y), grey((p[0] + 2 * p[1] + p[2]) / 4 >> 8)) << x << "," << y;
            ++compared;
        }
    EXPECT_GT(o.colours().size(), 30u) << "the picture's detail survives";

    // A source picture: its pixels are scaled into the overlay and shown in grey (R + 2G + B) / 4.
    std::vector<uint16_t> src(120 * 100 * 3);
    for (size_t i = 0; i < src.size(); i += 3) {
        src[i] = 0xFF00;
        src[i + 1] = 0x8000;
        src[i + 2] = 0x0100;
    }
    ASSERT_EQ(o.draw(0, 7, false, src.data(), 120, 100), 0);
    EXPECT_EQ(o.at(o.W - 3, o.H - 3), grey((0xFF00 + 2 * 0x8000 + 0x0100) / 4 >> 8));
}

TEST_F(Illustrations, OverlayLineAndTriangle) {
    Overlay o;
    o.points[0] = 0.2f;
    o.points[1] = 0.5f;
    o.points[2] = 0.8f;
    o.points[3] = 0.5f;
    ASSERT_EQ(o.draw(1, 0), 0);
    // The line through both ends runs across the whole picture.
    EXPECT_EQ(o.at(0, 25), kLineGrey);
    EXPECT_EQ(o.at(o.W - 1, 24), kLineGrey);
    EXPECT_EQ(o.at(12, 25), kWhiteArgb) << "marker at the first end";
    EXPECT_EQ(o.at(48, 25), kWhiteArgb) << "marker at the second end";

    // A new line picker has both ends at (0, 0): the markers alone, no line and no stray pixels.
    Overlay fresh;
    ASSERT_EQ(fresh.draw(1, 0), 0);
    EXPECT_EQ(fresh.count(kLineGrey), 0);
    EXPECT_EQ(fresh.at(1, 1), kWhiteArgb);
    EXPECT_EQ(fresh.colours(), (std::set<uint32_t>{kBackground, kGridDot, kWhiteArgb, 0xFF3F3F3Fu}));
    // Ends that are not numbers draw no line either.
    fresh.points[2] = kNaN;
    ASSERT_EQ(fresh.draw(1, 0), 0);
    EXPECT_EQ(fresh.count(kLineGrey), 0);

    // Three points: the triangle's edges and three markers, no grid.
    Overlay t;
    const float tri[6] = {0.2f, 0.2f, 0.8f, 0.2f, 0.5f, 0.8f};
    std::copy(tri, tri + 6, t.points.begin());
    ASSERT_EQ(t.draw(2, 0), 0);
    EXPECT_EQ(t.at(30, 10), kLineGrey);
    EXPECT_EQ(t.count(kGridDot), 0);
    EXPECT_EQ(t.at(30, 40), kWhiteArgb);
}

TEST_F(Illustrations, OverlaySplineShowsThePictureThroughTheCurve) {
    Overlay o;
    const float curve[12] = {0, 1, 0.2f, 0.8f, 0.4f, 0.6f, 0.6f, 0.4f, 0.8f, 0.2f, 1, 0}; // an inverting line
    std::copy(curve, curve + 12, o.points.begin());
    // A black background becomes half-bright white under the inverting curve.
    ASSERT_EQ(MP_UI_DrawControlOverlay(0, 0, nullptr, o.W, o.H, o.px.data(), o.points.data(), 0, 0, 0, true, false,
                                       false, false, false, true, false, 0),
              0);
    const float atBlack = MP_cubicSpline(0, 0, 0.2f, 0.4f, 0.6f, 0.8f, 1, 1, 0.8f, 0.6f, 0.4f, 0.2f, 0, 1);
    EXPECT_EQ(o.at(7, 21), grey(static_cast<int>(atBlack * 32767.0f) >> 8));
    EXPECT_GE(red(o.at(7, 21)), 0x7C);
    EXPECT_EQ(o.at(30, 25), kLineGrey) << "the curve passes the middle";

    // Weights whose 14-bit sum exceeds 1 (or whose sum leaves 0..255 at all) index inside the curve table.
    for (const auto& w : {std::array<float, 3>{1, 1, -1}, {1, 1, 1}, {3, -1, -1}}) {
        MP_UI_SetLuminanceWeights(w[0], w[1], w[2]);
        for (const auto& bg : {std::array<uint16_t, 3>{65535, 65535, 0}, {65535, 0, 65535}, {0, 0, 65535}})
            ASSERT_EQ(MP_UI_DrawControlOverlay(0, 0, nullptr, o.W, o.H, o.px.data(), o.points.data(), bg[0], bg[1],
                                               bg[2], true, false, false, false, false, true, false, 0),
                      0);
    }
}

TEST_F(Illustrations, OverlayColourModeAndItsOwnBuffer) {
    Overlay o(100, 80);
    o.points[0] = 0.5f;
    o.points[1] = 0.25f;
    o.points[2] = 1.0f;
    o.points[3] = 0.0f;
    o.points[4] = 0.5f;
    // The scratch buffer kernels use stays as it was: same block, same size.
    uint8_t* scratch = MP_GetScratchBuffer(64);
    const size_t scratchSize = MP_GetScratchSize();
    ASSERT_EQ(o.draw(4, 0), 0);
    EXPECT_EQ(MP_GetScratchBuffer(0), scratch);
    EXPECT_EQ(MP_GetScratchSize(), scratchSize);
    // The corners take the picked colour, up to 30 steps from each corner.
    const uint32_t picked = 0xFFFF007Fu;
    for (const auto& p : {std::pair<int, int>{0, 0}, {99, 0}, {0, 79}, {99, 79}, {30, 0}, {0, 30}, {99, 49}, {85, 64}})
        EXPECT_EQ(o.at(p.first, p.second), picked) << p.first << "," << p.second;
    for (const auto& p : {std::pair<int, int>{31, 0}, {0, 31}, {68, 1}, {16, 16}})
        EXPECT_NE(o.at(p.first, p.second), picked) << p.first << "," << p.second;
    // The wheel fills the rest: white in the middle, reddish above it; the cross and marker at (50, 20).
    EXPECT_EQ(o.at(50, 40), 0xFFFFFFFFu);
    EXPECT_EQ(o.at(50, 12), kWhiteArgb);
    const uint32_t redHalf = o.at(45, 16);
    EXPECT_GT(red(redHalf), green(redHalf));
}

} // namespace
