// The psychedelic hue turn: the plain hue and saturation change at colour distance 0, the luminance-driven
// turn, masks, task counts, scratch failure, abort and hostile sliders.
#include "test_colour_support.h"

#include "engine/filters/colour/mp_colour_hsv.h"
#include "engine/filters/colour/mp_psycho.h"
#include "engine/filters/noise/mp_noise_frame.h"
#include "engine/mp_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <cmath>
#include <limits>

namespace {

using namespace colourtest;

class Psycho : public ::testing::Test {
protected:
    void SetUp() override { initEngine(4); }
    void TearDown() override {
        MP_NoiseTestFailMemory(false);
        MP_UI_SetAbort(0);
    }
};

std::unique_ptr<Params> psychoParams(float hue, float sat, float distance, float curve) {
    auto p = newParams();
    p->p[0][0] = hue;
    p->p[1][0] = sat;
    p->p[2][0] = distance;
    flatCurve(*p, 3, curve);
    setLayer(*p, 4, 0, 100);
    return p;
}

TEST_F(Psycho, DistanceZeroIsThePlainHueAndSaturationChange) {
    const int W = 128, H = 64;
    const auto src = everyValueImage(W, H);
    // Hue +90 degrees (0.75), saturation -0.2 (0.4), curve 1: each pixel is the HSV change alone.
    auto p = psychoParams(0.75f, 0.4f, 0.0f, 1.0f);
    std::vector<uint16_t> dst(src.size());
    ASSERT_EQ(run("MP_calcPixelPsycho", W, H, const_cast<uint16_t*>(src.data()), dst.data(), p.get()), 0);
    int worst = 0;
    for (size_t i = 0; i < src.size(); i += 3) {
        const float R = src[i] / 65535.0f, G = src[i + 1] / 65535.0f, B = src[i + 2] / 65535.0f;
        MP_HSV hsv = MP_RGBtoHSV(R, G, B);
        const float S = std::clamp(hsv.s - 0.2f, 0.001f, 1.0f);
        float r = R, g = G, b = B;
        MP_HSVtoRGB(MP_WrapHue(hsv.h + 90.0f), S, hsv.v, &r, &g, &b);
        const float want[3] = {r, g, b};
        for (int c = 0; c < 3; ++c)
            worst = std::max(worst, static_cast<int>(std::fabs(dst[i + c] - want[c] * 65535.0f)));
    }
    EXPECT_LE(worst, 2);

    // Curve 0: the source comes back up to the conversion.
    auto none = psychoParams(0.75f, 0.4f, 0.7f, 0.0f);
    ASSERT_EQ(run("MP_calcPixelPsycho", W, H, const_cast<uint16_t*>(src.data()), dst.data(), none.get()), 0);
    for (size_t i = 0; i < src.size(); ++i)
        ASSERT_LE(src[i] - dst[i], 1) << i;
}

TEST_F(Psycho, HueWrapsIntoOneTurn) {
    struct Case {
        float in, out;
    };
    for (const Case c : {Case{0.0f, 0.0f}, Case{359.5f, 359.5f}, Case{360.0f, 0.0f}, Case{-90.0f, 270.0f},
                         Case{725.0f, 5.0f}, Case{-1000.0f, 80.0f}}) {
        EXPECT_FLOAT_EQ(MP_WrapHue(c.in), c.out) << c.in;
    }
    const float far = MP_WrapHue(3.0e30f);
    EXPECT_TRUE(far >= 0.0f && far < 360.0f);
}

// A hue turned onto the full circle is hue 0. (128, 170, 212) x 257 has hue 210 and, with the engine's
// luminance weights, luminance 2/3: the defaults turn it by 150 degrees to 359.99997, whose sextant H times
// the float nearest 1/60 rounds to 6. It turns to hue 0, (212, 128, 128) x 257, as its neighbours one 8-bit
// step away turn to hues a degree or two either side of 0.
TEST_F(Psycho, AHueTurnedOntoTheFullCircleIsHueZero) {
    struct Px {
        int r, g, b;
    };
    const Px pixels[] = {{128, 170, 212}, {127, 170, 212}, {129, 170, 212}, {128, 169, 212},
                         {128, 171, 212}, {128, 170, 211}, {128, 170, 213}, {86, 170, 254}};
    const int W = static_cast<int>(std::size(pixels)), H = 3;
    std::vector<uint16_t> src(static_cast<size_t>(W) * H * 3);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            uint16_t* d = &src[(static_cast<size_t>(y) * W + x) * 3];
            d[0] = static_cast<uint16_t>(pixels[x].r * 257);
            d[1] = static_cast<uint16_t>(pixels[x].g * 257);
            d[2] = static_cast<uint16_t>(pixels[x].b * 257);
        }
    auto p = psychoParams(0.5f, 0.5f, 0.25f, 1.0f);
    std::vector<uint16_t> dst(src.size());
    ASSERT_EQ(run("MP_calcPixelPsycho", W, H, src.data(), dst.data(), p.get()), 0);

    // The edge pixels: hue 0 at their own saturation and value.
    for (const int x : {0, W - 1}) {
        const float V = std::max(pixels[x].b, std::max(pixels[x].g, pixels[x].r)) / 255.0f;
        const float lo = std::min(pixels[x].b, std::min(pixels[x].g, pixels[x].r)) / 255.0f;
        const float want[3] = {V * 65535.0f, lo * 65535.0f, lo * 65535.0f};
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(dst[static_cast<size_t>(x) * 3 + c], want[c], 1.0) << "pixel " << x << " channel " << c;
    }
    // Every pixel is turned red, none left as it was; the edge pixel lies among its neighbours.
    for (int x = 0; x < W; ++x) {
        const uint16_t* o = &dst[static_cast<size_t>(x) * 3];
        EXPECT_GT(o[0], o[2] + 10000) << "pixel " << x << " left unturned: " << o[0] << " " << o[1] << " " << o[2];
        if (x >= 1 && x <= 6) { // a neighbour: one step of V or of the smallest channel, a degree or two of hue
            for (int c = 0; c < 3; ++c) {
                EXPECT_NEAR(o[c], dst[c], 2000) << "neighbour " << x << " channel " << c;
            }
        }
    }

    // The conversion itself: hue 360 and a hair below it are hue 0 with either sextant rule, whole turns
    // come off, and only a hue that is no number leaves the colour.
    const auto convert = [](float hue, bool divide) {
        float rgb[3] = {0.25f, 0.5f, 0.75f};
        MP_HSVtoRGB(hue, 0.5f, 0.8f, &rgb[0], &rgb[1], &rgb[2], divide);
        return std::vector<float>(rgb, rgb + 3);
    };
    const std::vector<float> hueZero = {0.8f, 0.4f, 0.4f};
    EXPECT_EQ(convert(std::nextafter(360.0f, 0.0f), false), hueZero); // 359.99997: the sextant rounds to 6
    for (const bool divide : {false, true}) {
        for (const float hue : {0.0f, -0.0f, 360.0f, -1e-6f, 720.0f})
            EXPECT_EQ(convert(hue, divide), hueZero) << hue << " divide " << divide;
        EXPECT_EQ(convert(725.0f, divide), convert(5.0f, divide)) << divide;
        EXPECT_EQ(convert(-90.0f, divide), convert(270.0f, divide)) << divide;
        const float inf = std::numeric_limits<float>::infinity();
        for (const float hue : {std::numeric_limits<float>::quiet_NaN(), inf, -inf})
            EXPECT_EQ(convert(hue, divide), (std::vector<float>{0.25f, 0.5f, 0.75f})) << hue;
    }
}

TEST_F(Psycho, ScratchFailureAndAbortLeaveTheDestination) {
    const int W = 64, H = 48;
    const auto src = everyValueImage(W, H);
    auto p = psychoParams(0.75f, 0.5f, 0.25f, 1.0f);
    std::vector<uint16_t> dst(src.size(), 4321);
    const auto before = dst;
    MP_NoiseTestFailMemory(true);
    EXPECT_EQ(run("MP_calcPixelPsycho", W, H, const_cast<uint16_t*>(src.data()), dst.data(), p.get()), -1);
    MP_NoiseTestFailMemory(false);
    EXPECT_TRUE(dst == before);

    // The dispatcher itself, so that the abort meets its row tasks; the scratch buffer holds a former picture.
    std::vector<uint16_t> other(src.size());
    ASSERT_EQ(run("MP_calcPixelPsycho", W, H, const_cast<uint16_t*>(src.data()), other.data(), p.get()), 0);
    MP_UI_SetAbort(1);
    EXPECT_EQ(MP_calcPixelPsycho(W, H, const_cast<uint16_t*>(src.data()), dst.data(), 6, 6, p.get()), 0);
    MP_UI_SetAbort(0);
    EXPECT_TRUE(dst == before);
}

TEST_F(Psycho, MasksTaskCountsInPlaceAndHostileSliders) {
    const int W = 317, H = 211;
    const auto src = everyValueImage(W, H);
    auto p = psychoParams(0.6f, 0.7f, 0.25f, 1.0f);
    setMask(*p, 5, 0, kCentreMask);
    std::vector<uint16_t> first;
    for (const int tasks : {1, 2, 16}) {
        ASSERT_EQ(initEngine(tasks), 0);
        std::vector<uint16_t> dst(src.size());
        ASSERT_EQ(run("MP_calcPixelPsycho", W, H, const_cast<uint16_t*>(src.data()), dst.data(), p.get()), 0);
        if (first.empty())
            first = dst;
        EXPECT_TRUE(dst == first) << "T " << tasks;
    }
    std::vector<uint16_t> inPlace = src;
    ASSERT_EQ(run("MP_calcPixelPsycho", W, H, inPlace.data(), inPlace.data(), p.get()), 0);
    EXPECT_TRUE(inPlace == first);

    auto zero = psychoParams(0.6f, 0.7f, 0.25f, 1.0f);
    setMask(*zero, 5, 0, kZeroMask);
    std::vector<uint16_t> dst(src.size(), 3);
    ASSERT_EQ(run("MP_calcPixelPsycho", W, H, const_cast<uint16_t*>(src.data()), dst.data(), zero.get()), 0);
    EXPECT_TRUE(dst == src);

    const float inf = std::numeric_limits<float>::infinity();
    const auto small = everyValueImage(23, 17);
    for (const float v : {std::numeric_limits<float>::quiet_NaN(), inf, -inf, 5.0f, -3.0f, 1e30f}) {
        for (int slot = 0; slot < 4; ++slot) {
            auto q = psychoParams(0.6f, 0.7f, 0.25f, 1.0f);
            for (int i = 0; i < 12; ++i)
                q->p[slot][i] = v;
            std::vector<uint16_t> out(small.size());
            EXPECT_EQ(run("MP_calcPixelPsycho", 23, 17, const_cast<uint16_t*>(small.data()), out.data(), q.get()), 0)
                << slot << " " << v;
        }
    }
}

// Every row is written for heights that do not split evenly among the tasks: a uniform picture comes back in
// one colour from the first row to the last, none left as the destination held it.
TEST_F(Psycho, EveryRowIsWrittenForUnevenSplits) {
    for (const auto& [h, tasks] : {std::pair<int, int>{1537, 4}, {3074, 8}, {6145, 16}}) {
        ASSERT_EQ(initEngine(tasks), 0);
        const auto flat = uniformImage(3, h, 30000, 20000, 10000);
        std::vector<uint16_t> out(flat.size(), 7);
        auto q = psychoParams(0.6f, 0.7f, 0.25f, 1.0f);
        ASSERT_EQ(run("MP_calcPixelPsycho", 3, h, const_cast<uint16_t*>(flat.data()), out.data(), q.get()), 0);
        ASSERT_FALSE(out[0] == 7 && out[1] == 7 && out[2] == 7) << h;
        for (size_t i = 3; i < out.size(); ++i)
            ASSERT_EQ(out[i], out[i % 3]) << "height " << h << ", row " << i / 9;
    }
}

} // namespace
