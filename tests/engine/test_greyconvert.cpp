// Grey conversion through a colour filter on the circle of six.
#include "engine/mp_greyconvert.h"
#include "engine/mp_settings.h"
#include "support/engine_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using oktest::kNaN;
using oktest::kInf;

// The grey value of one pixel.
uint16_t grey(float position, float strength, uint16_t r, uint16_t g, uint16_t b) {
    const uint16_t src[3] = {r, g, b};
    uint16_t dst[3] = {1, 2, 3};
    MP_ConvertBW(position, strength, src, dst, 1, 1);
    EXPECT_TRUE(dst[0] == dst[1] && dst[1] == dst[2]);
    return dst[0];
}

std::vector<uint16_t> convert(float position, float strength, const std::vector<uint16_t>& src, int w,
                              int h) {
    std::vector<uint16_t> dst(src.size(), 0xBEEF);
    MP_ConvertBW(position, strength, src.data(), dst.data(), w, h);
    return dst;
}

class GreyConversion : public ::testing::Test {
protected:
    void SetUp() override { oktest::initEngine(4); }
};

TEST_F(GreyConversion, FilterWeights) {
    const struct {
        float position, strength;
        float r, g, b;
    } cases[] = {
        {0.0f, 0.0f, 0.5f, 0.5f, 0.5f},    // no filter: a plain average
        {4.2f, 0.0f, 0.5f, 0.5f, 0.5f},
        {0.0f, 1.0f, 1.0f, 0.1f, 0.1f},    // red
        {0.5f, 1.0f, 1.0f, 0.55f, 0.1f},   // half red, half yellow
        {5.5f, 1.0f, 1.0f, 0.1f, 0.55f},   // half magenta, half red again
        {0.0f, 2.5f, 1.75f, -0.5f, -0.5f}, // beyond 1.25 the filtered-out channels turn negative
    };
    for (const auto& c : cases) {
        float w[3];
        MP_ConvertBWWeights(c.position, c.strength, w);
        EXPECT_NEAR(w[0], c.r, 1e-6f) << c.position << " " << c.strength;
        EXPECT_NEAR(w[1], c.g, 1e-6f) << c.position << " " << c.strength;
        EXPECT_NEAR(w[2], c.b, 1e-6f) << c.position << " " << c.strength;
    }
}

TEST_F(GreyConversion, PixelValues) {
    const struct {
        float position, strength;
        uint16_t r, g, b;
        uint16_t expect;
    } cases[] = {
        {0.0f, 0.0f, 300, 600, 900, 600}, // strength 0: the mean, whatever the position
        {2.7f, 0.0f, 300, 600, 900, 600},
        {5.9f, 0.0f, 300, 600, 900, 600},
        {0.0f, 1.0f, 65535, 0, 0, 54612}, // (R + 0.1 G + 0.1 B) / 1.2
        {0.0f, 1.0f, 0, 65535, 0, 5461},
        {0.0f, 1.0f, 0, 0, 65535, 5461},
        {0.0f, 2.5f, 0, 0, 65535, 0},     // negative sums clamp to 0
        {0.0f, 2.5f, 65535, 0, 0, 65535}, // sums above white clamp to white
    };
    for (const auto& c : cases)
        EXPECT_EQ(grey(c.position, c.strength, c.r, c.g, c.b), c.expect)
            << c.position << " " << c.strength << " (" << c.r << ", " << c.g << ", " << c.b << ")";
}

TEST_F(GreyConversion, GreyPixelsKeepTheirValue) {
    for (float position : {0.0f, 0.5f, 1.7f, 3.3f, 5.99f})
        for (float strength : {0.0f, 0.5f, 1.0f, 2.5f})
            for (uint16_t v : {0, 1, 12345, 40000, 65535}) {
                const int g = grey(position, strength, v, v, v);
                EXPECT_TRUE(g == v || g == v - 1) << position << " " << strength << " " << v << " -> " << g;
            }
}

// Positions come from preset files: they wrap around the circle both ways; values that are not numbers
// count as 0.
TEST_F(GreyConversion, PositionsWrapAndBadValuesCountAsZero) {
    const int w = 37, h = 23;
    const auto src = oktest::patternImage(w, h, 41);
    const struct {
        float position, strength, samePosition, sameStrength;
    } cases[] = {
        {6.0f, 1.0f, 0.0f, 1.0f},   {-1.0f, 1.0f, 5.0f, 1.0f},  {-0.25f, 1.0f, 5.75f, 1.0f},
        {13.5f, 1.0f, 1.5f, 1.0f},  {kNaN, 1.0f, 0.0f, 1.0f},   {kInf, 1.0f, 0.0f, 1.0f},
        {2.0f, kNaN, 2.0f, 0.0f},   {-kInf, kNaN, 0.0f, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(convert(c.position, c.strength, src, w, h),
                  convert(c.samePosition, c.sameStrength, src, w, h))
            << c.position << " " << c.strength;
    // A finite but absurd strength gives some grey, never an undefined conversion.
    const auto wild = convert(1.0f, 3e38f, src, w, h);
    EXPECT_EQ(wild.size(), src.size());
}

TEST_F(GreyConversion, InPlaceAndAnyTaskCountGiveTheSameBytes) {
    const int w = 101, h = 67;
    const auto src = oktest::patternImage(w, h, 43);
    std::vector<std::vector<uint16_t>> results;
    for (int tasks : {1, 2, 16}) {
        oktest::initEngine(tasks);
        results.push_back(convert(2.3f, 1.7f, src, w, h));
    }
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[0], results[2]);
    std::vector<uint16_t> image = src;
    MP_ConvertBW(2.3f, 1.7f, image.data(), image.data(), w, h);
    EXPECT_EQ(image, results[0]);
    for (size_t i = 0; i < image.size(); i += 3)
        ASSERT_TRUE(image[i] == image[i + 1] && image[i + 1] == image[i + 2]) << i / 3;
}

} // namespace
