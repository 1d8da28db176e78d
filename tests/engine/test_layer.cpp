// Layer methods, local masks and the finishing step of the full row tasks.
#include "engine/mp_catalogue.h"
#include "engine/mp_kernels.h"
#include "engine/mp_layer.h"
#include "engine/mp_settings.h"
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

// Rows of Params::p used here. Row kLayer holds the layer method in float 0 and the opacity in
// percent in float 1; row kGeo holds the local masks, eight floats each.
constexpr int kLayer = 4;
constexpr int kGeo = 5;

// One local mask, its fields in the order the slot stores them. Direction 1 adds and 2 subtracts;
// cx and cy are fractions of the picture's width and height, so cx 0.5 in a picture 300 wide puts
// the centre on column 150.
struct Mask {
    float direction, sizeh, sizev, sharpness, exponent, intensity, cx, cy;
};

// Writes mask i into floats 8 * i to 8 * i + 7 of the slot, so mask 7 takes 56 to 63. The tests
// call MP_PrepareGeometrySets afterwards, before they read weights.
void setMask(Params& p, int i, const Mask& m) {
    float* s = p.p[kGeo] + 8 * i;
    // This order is the slot's layout. Tests below also write single floats by index: 1 is sizeh,
    // 5 the intensity and 6 cx.
    const float v[8] = {m.direction, m.sizeh, m.sizev, m.sharpness, m.exponent, m.intensity, m.cx, m.cy};
    std::memcpy(s, v, sizeof(v));
}

// Weights row by row, pixel (x, y) at y * w + x. They come from the state MP_PrepareGeometrySets
// left, so prepare the same record with the same w and h first.
std::vector<float> weights(const Params& p, int w, int h) {
    std::vector<float> out;
    out.reserve(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out.push_back(MP_calcGeometryMethodOpacity(x, y, w, h, kGeo, &p));
    return out;
}

// One pixel through the finishing step with layer slot kLayer.
uint16_t finishOne(float method, float opacityPercent, uint16_t base, float effect) {
    // No mask is set and nothing is prepared, so the finishing weight is 1 and the result shows
    // method and opacity alone.
    auto p = zeroParams();
    p->p[kLayer][0] = method;
    p->p[kLayer][1] = opacityPercent;
    const MP_FinishState f = MP_FinishBegin(p.get(), 1, 1, kLayer, kGeo);
    const uint16_t src[3] = {base, base, base};
    // Three different values, so a pixel that is never written fails the check for equal channels
    // below.
    uint16_t dst[3] = {1, 2, 3};
    MP_FinishPixel(f, src, {effect, effect, effect}, MP_FinishWeight(f, 0, 0), dst);
    EXPECT_TRUE(dst[0] == dst[1] && dst[1] == dst[2]);
    return dst[0];
}

// Starts the engine with 4 tasks before each test. The tests share the global MP_Geometry and the
// switches reset in TearDown, which also runs when an ASSERT ends a test early; a failing
// allocation therefore can't carry over into the next test.
class LayerMasks : public ::testing::Test {
protected:
    void SetUp() override { initEngine(4); }
    void TearDown() override {
        MP_TestFailGeometryAllocation(false);
        MP_UI_SetPanoramaMode(0);
    }
};

TEST_F(LayerMasks, LayerMethodsThroughTheFinishingStep) {
    const uint16_t b08 = static_cast<uint16_t>(0.8f * 65535.0f + 0.5f);
    // The tolerance of 1 admits both truncating and rounding: 0.5 * 65535 is 32767.5, which may
    // end as 32767 or 32768.
    const struct {
        float method, opacity;
        uint16_t base;
        float effect;
        int expect; // 16-bit result, +-1
    } cases[] = {
        {9, 100, 32768, 0.5f, 49151},    // Screen(0.5, 0.5) = 0.75
        {0, 50, 0, 1.0f, 32767},         // normal at 50 %: the mean
        {16, 100, b08, 0.7f, 65535},     // Linear dodge 1.5 clamps to 65535
        {5, 100, 32768, -0.2f, 0},       // Length of a negative product: 0, not NaN
        {33, 100, 65535, 0.25f, 16383},  // device-only method: E unchanged on the CPU
        {kNaN, 100, 65535, 0.25f, 16383}, // id NaN acts as 0
        {40, 100, 65535, 0.25f, 16383},  // id beyond 36 acts as 0
        {-3, 100, 65535, 0.25f, 16383},  // negative id acts as 0
        {0, 100, 0, kNaN, 0},            // NaN effect clamps to 0
        {0, 100, 0, kInf, 65535},
        {3, kNaN, 65535, 0.5f, 65535},   // NaN opacity reads as 0: the base
        {3, -kInf, 65535, 0.5f, 65535},  // so does -Inf, which mixed would be black
        {3, -50, 65535, 0.5f, 65535},    // below 0 the opacity is held to 0
        {3, 250, 65535, 0.5f, 32767},    // from 100 % up the effect is taken whole
    };
    for (const auto& c : cases) {
        const int got = finishOne(c.method, c.opacity, c.base, c.effect);
        EXPECT_NEAR(got, c.expect, 1) << "method " << c.method << " opacity " << c.opacity;
    }
    // Screen once more without opacity, weight or 16-bit steps: 1 - 0.5 * 0.5 = 0.75.
    EXPECT_FLOAT_EQ(MP_calcLayerMethod({0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, 9).r, 0.75f);
}

TEST_F(LayerMasks, EveryMethodStaysFiniteAndHardMixIsBinary) {
    const float values[] = {0.0f, 0.001f, 0.25f, 0.5f, 0.5001f, 0.75f, 0.999f, 1.0f, -0.3f, 1.4f};
    // Runs past both ends of the ids 0 to 36, so the fallback to method 0 is held to the same
    // range.
    for (int id = -1; id <= 40; ++id)
        for (float b : values)
            for (float e : values) {
                if (b < 0.0f || b > 1.0f)
                    continue; // the base is a source pixel
                // Opacity is a fraction here, not the percent of the layer slot. The base channels
                // differ (b, b / 2, 1 - b), so one call tries three bases against the same effect.
                const MP_RGB r = MP_calcLayerMethodOpacity({b, b * 0.5f, 1.0f - b}, {e, e, e}, id, 0.7f);
                for (float v : {r.r, r.g, r.b}) {
                    // A NaN fails both comparisons, so this also proves the result finite.
                    ASSERT_TRUE(v >= 0.0f && v <= 1.0f) << "id " << id << " b " << b << " e " << e;
                }
                // Hard mix is tested through MP_calcLayerMethod because the 0.7 opacity above
                // would blend its two values away: base 0.5 with result 1 gives 0.3 * 0.5 + 0.7 =
                // 0.85.
                if (id == 21 && e >= 0.0f && e <= 1.0f) {
                    const float v = MP_calcLayerMethod({b, b, b}, {e, e, e}, 21).r;
                    EXPECT_TRUE(v == 0.0f || v == 1.0f) << b << " " << e;
                }
            }
}

// An additive mask starts from weight 0 outside, a picture with only subtractive masks from 1. So
// 0.6 subtracted alone leaves 0.4 at the centre, and additive masks of 0.5 and 0.3 give 0.5 there,
// not 0.8.
TEST_F(LayerMasks, MaskWeightsCombineAsDescribed) {
    const int W = 101, H = 81;
    const int cx = 50, cy = 40; // 0.5 of (100, 80) lies on a pixel
    // The centre is scaled by W and H, so the fraction is chosen to land on a whole pixel: 50 /
    // 101 * 101 = 50 and 40 / 81 * 81 = 40.
    const float rx = 0.5f * 100.0f / W, ry = 0.5f * 80.0f / H;
    const Mask centre{1, 0.25f, 0.25f, 0.5f, 0.5f, 1.0f, rx, ry};
    const struct {
        const char* what;
        std::vector<Mask> masks;
        float atCentre, outside;
    } cases[] = {
        {"additive", {centre}, 1.0f, 0.0f},
        {"subtractive alone", {{2, 0.25f, 0.25f, 0.5f, 0.5f, 0.6f, rx, ry}}, 0.4f, 1.0f},
        {"equal pair", {centre, {2, 0.25f, 0.25f, 0.5f, 0.5f, 1.0f, rx, ry}}, 0.0f, 0.0f},
        {"overlap takes the larger",
         {{1, 0.25f, 0.25f, 0.5f, 0.5f, 0.5f, rx, ry}, {1, 0.4f, 0.4f, 0.5f, 0.5f, 0.3f, rx, ry}},
         0.5f,
         0.0f},
        {"direction 3 acts in neither way", {{3, 0.25f, 0.25f, 0.5f, 0.5f, 1.0f, rx, ry}}, 1.0f, 1.0f},
    };
    for (const auto& c : cases) {
        auto p = zeroParams();
        // Masks go to places 1 and 4, leaving empty ones before and between them, so preparation
        // has to skip gaps.
        for (size_t i = 0; i < c.masks.size(); ++i)
            setMask(*p, static_cast<int>(3 * i + 1), c.masks[i]);
        // The return value counts the masks in use. A mask of direction 3 is counted too, though
        // it changes no weight.
        ASSERT_EQ(MP_PrepareGeometrySets(W, H, kGeo, p.get()), static_cast<int>(c.masks.size())) << c.what;
        EXPECT_NEAR(MP_calcGeometryMethodOpacity(cx, cy, W, H, kGeo, p.get()), c.atCentre, 1e-4f) << c.what;
        EXPECT_NEAR(MP_calcGeometryMethodOpacity(2, 2, W, H, kGeo, p.get()), c.outside, 1e-6f) << c.what;
        // The right edge on the mask's own row: being level with the centre must not be enough to
        // lie inside.
        EXPECT_NEAR(MP_calcGeometryMethodOpacity(W - 1, cy, W, H, kGeo, p.get()), c.outside, 1e-6f) << c.what;
    }
}

TEST_F(LayerMasks, PanoramaMasksWrapAroundTheColumns) {
    const int W = 200, H = 50;
    for (int panorama : {0, 1}) {
        auto p = zeroParams();
        p->panoramamode = panorama;
        // The centre is column 0.02 * 200 = 4. Column 198 is 194 columns away directly but only 6
        // across the seam, so it is inside only in panorama mode.
        setMask(*p, 0, {1, 0.1f, 0.5f, 0.5f, 0.5f, 1.0f, 0.02f, 0.5f});
        ASSERT_EQ(MP_PrepareGeometrySets(W, H, kGeo, p.get()), 1);
        const float far = MP_calcGeometryMethodOpacity(198, 25, W, H, kGeo, p.get());
        if (panorama)
            EXPECT_GT(far, 0.5f);
        else
            EXPECT_EQ(far, 0.0f);
        // Column 100 is 96 columns from the centre one way and 104 the other, outside in both
        // modes.
        EXPECT_EQ(MP_calcGeometryMethodOpacity(100, 25, W, H, kGeo, p.get()), 0.0f);
    }
}

TEST_F(LayerMasks, PreparationLeavesTheSlotAndCachesRamps) {
    const int W = 120, H = 90;
    auto p = zeroParams();
    setMask(*p, 0, {1, 0.2f, 0.3f, 0.3f, 0.0f, 0.9f, 0.4f, 0.5f});
    setMask(*p, 7, {2, 0.1f, 0.1f, 0.7f, 1.0f, 0.5f, 0.45f, 0.5f});
    // Room for the whole mask slot, 32 masks of 8 floats.
    float slot[256];
    std::memcpy(slot, p->p[kGeo], sizeof(slot));

    ASSERT_EQ(MP_PrepareGeometrySets(W, H, kGeo, p.get()), 2);
    // The slot's exponents 0 and 1 become 1.002 and 18 in MP_Geometry only. Written back to the
    // slot, they would be converted a second time when the same record is prepared again.
    EXPECT_FLOAT_EQ(MP_Geometry.masks[0].exponent, 1.002f);
    EXPECT_FLOAT_EQ(MP_Geometry.masks[7].exponent, 18.0f);
    // Masks are listed by direction under their own index: mask 0 among the additive ones, mask 7
    // among the subtractive ones.
    EXPECT_EQ(p->geometry_addam, 1);
    EXPECT_EQ(p->geometry_addidx[0], 0);
    EXPECT_EQ(p->geometry_subam, 1);
    EXPECT_EQ(p->geometry_subidx[0], 7);
    EXPECT_EQ(std::memcmp(slot, p->p[kGeo], sizeof(slot)), 0);
    const auto first = weights(*p, W, H);

    // The same record runs again (a repeated kernel): same slot, same weights, no ramp rebuilt.
    const long builds = MP_GeometryRampBuildCount();
    ASSERT_EQ(MP_PrepareGeometrySets(W, H, kGeo, p.get()), 2);
    EXPECT_EQ(weights(*p, W, H), first);
    EXPECT_EQ(MP_GeometryRampBuildCount(), builds);

    // Moving and resizing change only the terms.
    p->p[kGeo][6] = 0.7f;
    p->p[kGeo][1] = 0.35f;
    ASSERT_EQ(MP_PrepareGeometrySets(W, H, kGeo, p.get()), 2);
    EXPECT_EQ(MP_GeometryRampBuildCount(), builds);
    EXPECT_NE(weights(*p, W, H), first);
    // A new intensity rebuilds that mask's ramp only.
    p->p[kGeo][5] = 0.8f;
    // Float 5 is the intensity of mask 0. Mask 7 is untouched, so the count rises by one, not two.
    ASSERT_EQ(MP_PrepareGeometrySets(W, H, kGeo, p.get()), 2);
    EXPECT_EQ(MP_GeometryRampBuildCount(), builds + 1);
}

TEST_F(LayerMasks, WeightsAreTheSameForEveryTaskCount) {
    const int W = 257, H = 143;
    auto p = zeroParams();
    // Fills all 32 places, alternating additive and subtractive. The products modulo 100 scatter
    // the centres: mask 3 gets 3 * 37 % 100 = 11 and 3 * 53 % 100 = 59, so (0.11, 0.59).
    for (int i = 0; i < MP_MAX_GEOMETRYSETS; ++i)
        setMask(*p, i, {static_cast<float>(1 + i % 2), 0.05f + 0.02f * (i % 7), 0.08f + 0.03f * (i % 5),
                        (i % 4) * 0.3f, (i % 6) * 0.2f, 0.3f + 0.02f * i, (i * 37 % 100) / 100.0f,
                        (i * 53 % 100) / 100.0f});
    std::vector<float> reference;
    for (int tasks : {1, 2, 16}) {
        initEngine(tasks);
        // The mask settings don't change between rounds, so with valid keys the ramps of the first
        // round could be used again and their building with other task counts would go untested.
        for (bool& valid : MP_Geometry.rampKeyValid)
            valid = false; // the ramps are built again with this task count
        ASSERT_EQ(MP_PrepareGeometrySets(W, H, kGeo, p.get()), 32);
        const auto w = weights(*p, W, H);
        if (reference.empty())
            reference = w;
        else
            EXPECT_EQ(std::memcmp(w.data(), reference.data(), w.size() * sizeof(float)), 0) << tasks;
    }
}

TEST_F(LayerMasks, BadSlotValuesNeitherCrashNorLeaveTheRange) {
    const int W = 64, H = 48;
    const float bad[] = {kNaN, kInf, -kInf, 1e30f, -1e30f, -1.001f, 0.5f, 1.0f, 0.0f, 2.0f};
    const int nBad = sizeof(bad) / sizeof(bad[0]);
    const auto src = oktest::patternImage(W, H, 5);
    for (int round = 0; round < 6; ++round) {
        auto p = zeroParams();
        for (int i = 0; i < MP_MAX_GEOMETRYSETS; ++i) {
            float* s = p->p[kGeo] + 8 * i;
            // Two masks in three keep a valid direction, so their bad sizes, centres and exponents
            // really reach the weights instead of being dropped with the mask.
            s[0] = (i + round) % 3 == 0 ? bad[(i + round) % nBad] : static_cast<float>(1 + i % 2);
            for (int k = 1; k < 8; ++k)
                s[k] = bad[(i * 7 + k * 3 + round) % nBad];
        }
        p->p[kLayer][0] = bad[round];
        p->p[kLayer][1] = bad[(round + 3) % nBad];
        p->panoramamode = round % 2;
        // Bad values are not an error; -1 is what a failed allocation returns.
        ASSERT_GE(MP_PrepareGeometrySets(W, H, kGeo, p.get()), 0);
        std::vector<uint16_t> dst(src.size());
        const MP_FinishState f = MP_FinishBegin(p.get(), W, H, kLayer, kGeo);
        for (int y = 0; y < H; ++y) {
            const size_t row = static_cast<size_t>(y) * W * 3;
            // The effect is bad as well, with both signs in one pixel. The written pixels need no
            // check, since a uint16_t can't leave its range; the weights are checked below.
            MP_FinishRow(f, y, 0, W, src.data() + row, dst.data() + row, [&](int x, MP_RGB) {
                const float e = bad[(x + y) % nBad];
                return MP_RGB{e, -e, e * 0.5f};
            });
            for (int x = 0; x < W; ++x) {
                const float w = MP_calcGeometryMethodOpacity(x, y, W, H, kGeo, p.get());
                ASSERT_TRUE(w >= 0.0f && w <= 1.0f) << round << " " << x << " " << y;
            }
        }
    }
}

TEST_F(LayerMasks, FinishRowSkipsTheEffectWhereTheWeightIsZero) {
    const int W = 40, H = 30;
    auto p = zeroParams();
    p->p[kLayer][1] = 100.0f;
    setMask(*p, 2, {1, 0.2f, 0.2f, 1.0f, 1.0f, 1.0f, 0.5f, 0.5f});
    ASSERT_EQ(MP_PrepareGeometrySets(W, H, kGeo, p.get()), 1);
    const auto src = oktest::patternImage(W, H, 9);
    std::vector<uint16_t> dst(src.size());
    const MP_FinishState f = MP_FinishBegin(p.get(), W, H, kLayer, kGeo);
    int calls = 0;
    for (int y = 0; y < H; ++y) {
        const size_t row = static_cast<size_t>(y) * W * 3;
        MP_FinishRow(f, y, 0, W, src.data() + row, dst.data() + row, [&](int, MP_RGB) {
            ++calls;
            return MP_RGB{1.0f, 1.0f, 1.0f};
        });
    }
    int inside = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const size_t i = (static_cast<size_t>(y) * W + x) * 3;
            if (MP_calcGeometryMethodOpacity(x, y, W, H, kGeo, p.get()) > 0.0f) {
                ++inside;
                // Mixing towards white can't darken a pixel; one step is allowed for rounding.
                EXPECT_GE(dst[i], src[i] > 0 ? src[i] - 1 : 0);
            } else {
                for (int c = 0; c < 3; ++c) // the source unchanged
                    EXPECT_EQ(dst[i + c], src[i + c]) << x << "," << y;
            }
        }
    // Exactly one effect call for each pixel with a weight above 0, and none elsewhere.
    EXPECT_EQ(calls, inside);
    // The mask must cover a real part of the picture but less than half of it, or the count above
    // would prove little.
    EXPECT_GT(inside, 20);
    EXPECT_LT(inside, W * H / 2);
    EXPECT_EQ(dst[(static_cast<size_t>(15) * W + 20) * 3], 65535); // centre: weight 1, effect white
}

// Outside one additive mask every kernel writes the source pixel as it stands. The picture holds every 16-bit
// value once per channel; the mask sits in one corner and then in the opposite one, so every value lies
// outside it in at least one run.
TEST_F(LayerMasks, MaskedOutPixelsKeepEverySourceValue) {
    // 256 * 256 is 65536 pixels, one for each 16-bit value.
    const int W = 256, H = 256;
    std::vector<uint16_t> src(static_cast<size_t>(W) * H * 3);
    for (uint32_t i = 0; i < 65536u; ++i) {
        src[3 * i] = static_cast<uint16_t>(i);
        src[3 * i + 1] = static_cast<uint16_t>(65535u - i);
        // An odd factor modulo 65536 maps the values one to one, so this channel also holds each
        // value once, in scattered order. The largest product, 65535 * 40503, still fits in
        // uint32_t.
        src[3 * i + 2] = static_cast<uint16_t>(i * 40503u);
    }
    const char* const kernels[] = {
        "MP_calcPixelGradationLagrange", "MP_calcPixelColorTemperature", "MP_calcPixelHueShift",
        "MP_calcPixelAddGrain",          "MP_calcPixelLocalContrast",    "MP_calcPixelSharpen",
        "MP_calcPixelDeNoiseHD",         "MP_calcPixelArtworkEnhance",   "MP_calcPixelDeNoiseAverage",
        "MP_calcPixelVignette",          "MP_calcPixelTMmeanlog"};
    for (const char* name : kernels) {
        SCOPED_TRACE(name);
        const int geo = MP_GetGeometrySlot(name);
        // Slot 0 would not do: the layer slot is the row before the geometry slot and is written
        // as geo - 1 below.
        ASSERT_GT(geo, 0);
        // Flags by value and channel, at 3 * value + channel, kept over both mask corners.
        std::vector<uint8_t> seen(3 * 65536, 0);
        int changedInside = 0;
        for (const float corner : {0.1f, 0.9f}) {
            auto p = zeroParams();
            p->p[geo - 1][1] = 100.0f;
            float* m = p->p[geo];
            const float mask[8] = {1, 0.08f, 0.08f, 0.5f, 0.5f, 1.0f, corner, corner};
            std::memcpy(m, mask, sizeof(mask));
            p->p[0][0] = 0.5f; // a visible effect for the kernels that read a first slider
            // The fill of 7 exposes pixels the kernel never wrote, except where the source is
            // itself 7.
            std::vector<uint16_t> dst(src.size(), 7);
            ASSERT_EQ(MP_RunKernelOnCPU(name, W, H, src.data(), dst.data(), 6, 6, p.get(), -1, 0.0f, 1.0f), 0);
            // Prepared again here so that the weights read below belong to this record, size and
            // slot.
            ASSERT_EQ(MP_PrepareGeometrySets(W, H, geo, p.get()), 1);
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    const size_t i = (static_cast<size_t>(y) * W + x) * 3;
                    if (MP_calcGeometryMethodOpacity(x, y, W, H, geo, p.get()) > 0.0f) {
                        changedInside += dst[i] != src[i] || dst[i + 1] != src[i + 1] || dst[i + 2] != src[i + 2];
                        continue;
                    }
                    for (int c = 0; c < 3; ++c) {
                        ASSERT_EQ(dst[i + c], src[i + c]) << x << "," << y << " channel " << c;
                        seen[3 * static_cast<size_t>(src[i + c]) + c] = 1;
                    }
                }
        }
        for (int c = 0; c < 3; ++c) {
            size_t n = 0;
            for (int v = 0; v < 65536; ++v)
                n += seen[3 * static_cast<size_t>(v) + c];
            EXPECT_EQ(n, 65536u) << "channel " << c;
        }
        // A kernel that merely copied its source would pass the checks above; this one demands a
        // visible effect inside the mask.
        EXPECT_GT(changedInside, 0);
    }
}

TEST_F(LayerMasks, FailedBufferAllocationReportsAndRecovers) {
    auto p = zeroParams();
    setMask(*p, 0, {1, 0.2f, 0.2f, 0.5f, 0.5f, 1.0f, 0.5f, 0.5f});
    // Buffers kept from earlier work might be large enough, and then nothing would be allocated
    // and nothing could fail.
    MP_FreeGeometryBuffers();
    MP_TestFailGeometryAllocation(true);
    // A stale value, to show that the failed preparation resets it.
    p->geometry_needed = 5;
    EXPECT_EQ(MP_PrepareGeometrySets(300, 200, kGeo, p.get()), -1);
    EXPECT_EQ(p->geometry_needed, 0);
    EXPECT_EQ(p->geometry_addam, 0);
    EXPECT_EQ(MP_Geometry.termEntries, 0);
    EXPECT_EQ(MP_Geometry.listRows, 0);
    MP_TestFailGeometryAllocation(false);
    EXPECT_EQ(MP_PrepareGeometrySets(300, 200, kGeo, p.get()), 1);
    EXPECT_EQ(MP_calcGeometryMethodOpacity(150, 100, 300, 200, kGeo, p.get()), 1.0f);

    // The buffers only grow; start-up releases them.
    EXPECT_EQ(MP_PrepareGeometrySets(30, 20, kGeo, p.get()), 1);
    EXPECT_EQ(MP_Geometry.termEntries, 300);
    initEngine(4);
    EXPECT_EQ(MP_Geometry.termEntries, 0);
    EXPECT_EQ(MP_Geometry.listRows, 0);
    // A record still marked as masked after the buffers went reads no freed memory: it acts unmasked.
    ASSERT_EQ(p->geometry_needed, 1);
    const MP_FinishState f = MP_FinishBegin(p.get(), 300, 200, kLayer, kGeo);
    EXPECT_EQ(MP_FinishWeight(f, 10, 10), 1.0f);
    // No geometry slot: no masks.
    EXPECT_EQ(MP_PrepareGeometrySets(30, 20, -1, p.get()), 0);
    EXPECT_EQ(p->geometry_needed, 0);
}

} // namespace
