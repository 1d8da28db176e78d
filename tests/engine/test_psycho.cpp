// The psychedelic hue turn: the plain hue and saturation change at colour distance 0, the luminance-driven
// turn, masks, task counts, scratch failure, abort and hostile sliders.
#include "test_colour_support.h"

#include "engine/filters/colour/mp_colour_hsv.h"
#include "engine/filters/colour/mp_psycho.h"
#include "engine/filters/noise/mp_noise_frame.h"
#include "engine/mp_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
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
