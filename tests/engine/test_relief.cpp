// The relief and material shadings (LightTuner, WaxPaint, Plastics, SoftRelief, AddReflector): the light
// factor on flat pictures, narrow images, what each effect may and may not do to a channel, SoftRelief's
// toning and blur, the painterly in-place call, refused memory, weights left by earlier runs, bad slot values,
// threads, row coverage, progress, abort and the kernels' rows in the engine's tables.
#include "test_noise_support.h"

#include "support/engine_fixtures.h"

#include "engine/filters/relief/mp_relief.h"
#include "engine/mp_catalogue.h"
#include "engine/mp_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

using namespace noisetest;

namespace {

struct ReliefKernel {
    const char* name;
    int layer;    // layer slot; the geometry slot follows it
    int position; // slot of the light position
};
const ReliefKernel kReliefKernels[] = {
    {"MP_calcPixelLightTuner", 3, 2}, {"MP_calcPixelWaxPaint", 3, 2},     {"MP_calcPixelPlastics", 3, 2},
    {"MP_calcPixelSoftRelief", 6, 4}, {"MP_calcPixelAddReflector", 2, 0},
};

// A record with the operator defaults of the kernel (normal layer at 100 %, no mask).
std::unique_ptr<Params> defaults(const std::string& name) {
    auto p = params();
    if (name == "MP_calcPixelLightTuner" || name == "MP_calcPixelWaxPaint") {
        p->p[0][0] = 0.5f;
        p->p[1][0] = 0.5f;
        p->p[2][0] = p->p[2][1] = 0.4f;
        setLayer(*p, 3, 0, 100);
    } else if (name == "MP_calcPixelPlastics") {
        p->p[0][0] = 0.5f;
        p->p[1][0] = 0.6f;
        p->p[2][0] = 0.75f;
        p->p[2][1] = 0.25f;
        setLayer(*p, 3, 0, 100);
    } else if (name == "MP_calcPixelSoftRelief") {
        p->p[0][0] = 1.0f;
        p->p[1][0] = 0.75f;
        p->p[2][0] = 0.35f;
        p->p[3][0] = 0.5f;
        p->p[4][0] = p->p[4][1] = 0.4f;
        p->p[5][2] = 0.47f;
        p->p[5][3] = 0.33f;
        p->p[5][4] = 0.16f;
        setLayer(*p, 6, 0, 100);
    } else {
        p->p[0][0] = p->p[0][1] = 0.25f;
        p->p[1][2] = p->p[1][3] = 0.9f;
        p->p[1][4] = 0.6f;
        setLayer(*p, 2, 0, 100);
    }
    return p;
}

// A smaller radius than the defaults, so that the many runs below stay quick.
std::unique_ptr<Params> quick(const ReliefKernel& k) {
    auto p = defaults(k.name);
    if (k.position != 0)
        p->p[0][0] = 0.1f; // r = 5
    else
        p->previewscalingfactor = 0.1f; // AddReflector: r = 5
    return p;
}

// Layer method 3 at 60 % and a soft mask: the full row task with every step of the finish.
void layeredAndMasked(Params& p, const ReliefKernel& k) {
    setLayer(p, k.layer, 3, 60);
    colourtest::setMask(p, k.layer + 1, 0, colourtest::kCentreMask);
}

// Grey-brown gradients with noise, different per channel.
Image noisy(int w, int h, uint32_t seed = 11) {
    Image img(static_cast<size_t>(w) * h * 3);
    uint32_t s = seed;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                s = s * 1664525u + 1013904223u;
                const int base = 8000 + (x * 40000) / std::max(w, 1) + (y * 12000) / std::max(h, 1) - c * 3000;
                const int v = base + static_cast<int>((s >> 16) % 12001) - 6000;
                img[(static_cast<size_t>(y) * w + x) * 3 + c] = static_cast<uint16_t>(std::min(std::max(v, 0), 65535));
            }
    return img;
}

Image runCpu(const char* name, int w, int h, const Image& src, Params* p, int step = -1) {
    Image in = src, dst(src.size(), 0xBEEF);
    Params copy = *p;
    EXPECT_EQ(cpu(name, w, h, in, dst, &copy, step), 0) << name;
    EXPECT_TRUE(in == src) << name << " wrote into its source";
    return dst;
}

class Relief : public testing::Test {
protected:
    void SetUp() override { colourtest::initEngine(4); }
    void TearDown() override {
        MP_UI_SetPanoramaMode(0);
        MP_UI_SetCalcForceMode(0);
        MP_UI_SetAbort(0);
        MP_NoiseTestFailMemory(false);
        MP_SupportTestFailMemory(false);
    }
};

} // namespace

// --- light factor -----------------------------------------------------------------------------------------

// With green-only luminance the plane and the pixel's own luminance agree exactly on a flat picture, so every
// slope is 0, also at the borders: cos = lz / |L|. At the defaults (light (0.4, 0.4), e = 1.001) the factor is
// 0.8165^1.001 x 1.5005 = 1.224902; with the light straight above it is e / 2 + 1 = 1.5005.
TEST_F(Relief, LightTunerScalesAFlatPictureByTheLightFactor) {
    const int w = 37, h = 23;
    const Image src = flat(w, h, 30000);
    struct Case {
        float light;
        uint16_t expected;
    };
    for (const Case& c : {Case{0.4f, 36747}, Case{0.5f, 45015}}) {
        for (bool full : {false, true}) {
            auto p = defaults("MP_calcPixelLightTuner");
            greenLuminance(*p);
            p->p[2][0] = p->p[2][1] = c.light;
            if (full)
                colourtest::setMask(*p, 4, 0, colourtest::kUnitMask); // the finishing step, weight 1
            const Image out = runCpu("MP_calcPixelLightTuner", w, h, src, p.get());
            // The fast task multiplies the integer channels; the full one goes through v / 65535 and back,
            // which may cost the last unit.
            EXPECT_TRUE(std::all_of(out.begin(), out.end(), [&](uint16_t v) {
                return full ? (v == c.expected || v + 1 == c.expected) : v == c.expected;
            })) << "light " << c.light << (full ? " full" : " fast") << ": " << out[0] << " at the corner, "
                << out[(11 * w + 18) * 3] << " in the middle";
        }
    }
}

// An image one pixel wide has no column weights (Sw = 0): gx is Sx = 0, so a light left or right of the
// picture gives the same result, and nothing divides by zero. One pixel high likewise for gy.
TEST_F(Relief, NarrowImagesHaveNoSlopeAcrossThem) {
    for (const ReliefKernel& k : kReliefKernels) {
        for (bool column : {true, false}) {
            const int w = column ? 1 : 40, h = column ? 40 : 1;
            const Image src = noisy(w, h);
            auto a = quick(k);
            auto b = quick(k);
            const int ps = k.position;
            (column ? a->p[ps][0] : a->p[ps][1]) = 0.0f;
            (column ? b->p[ps][0] : b->p[ps][1]) = 1.0f;
            const Image ra = runCpu(k.name, w, h, src, a.get());
            const Image rb = runCpu(k.name, w, h, src, b.get());
            EXPECT_TRUE(ra == rb) << k.name << (column ? " one column" : " one row");
            EXPECT_FALSE(std::all_of(ra.begin(), ra.end(), [](uint16_t v) { return v == 0; })) << k.name;
        }
    }
}

// --- effects ---------------------------------------------------------------------------------------------

// Plastics takes the larger of each channel and the factor; AddReflector adds light of the tint. Neither gives a
// channel below the source's own value through the float conversion.
TEST_F(Relief, PlasticsAndReflectorNeverLowerAChannel) {
    const int w = 64, h = 48;
    const Image src = noisy(w, h);
    for (const char* name : {"MP_calcPixelPlastics", "MP_calcPixelAddReflector"}) {
        for (float light : {0.25f, 0.75f}) {
            auto p = defaults(name);
            const int ps = std::string(name) == "MP_calcPixelPlastics" ? 2 : 0;
            p->p[ps][0] = p->p[ps][1] = light;
            if (ps == 0)
                p->previewscalingfactor = 0.3f;
            const Image out = runCpu(name, w, h, src, p.get());
            int raised = 0;
            for (size_t i = 0; i < src.size(); ++i) {
                ASSERT_GE(out[i], roundTrip(src[i])) << name << " at value " << i;
                raised += out[i] > roundTrip(src[i]);
            }
            EXPECT_GT(raised, static_cast<int>(src.size() / 50)) << name;
        }
    }
}

// LightTuner and WaxPaint multiply the colour by the factor: every channel of a pixel by the same amount, so a
// grey picture stays grey and the order of the channels stays.
TEST_F(Relief, LightTunerAndWaxPaintKeepTheHue) {
    const int w = 50, h = 40;
    Image src = noisy(w, h);
    for (size_t i = 0; i < src.size(); i += 3) {
        src[i + 1] = static_cast<uint16_t>(src[i] / 2);
        src[i + 2] = static_cast<uint16_t>(src[i] / 4);
    }
    for (const char* name : {"MP_calcPixelLightTuner", "MP_calcPixelWaxPaint"}) {
        auto p = defaults(name);
        p->p[0][0] = 0.2f;
        const Image out = runCpu(name, w, h, src, p.get());
        EXPECT_FALSE(out == src) << name;
        for (size_t i = 0; i < out.size(); i += 3) {
            if (out[i] == 65535 || src[i] < 400)
                continue;
            ASSERT_NEAR(out[i + 1] * 2.0, out[i], 5.0) << name << " pixel " << i / 3;
            ASSERT_NEAR(out[i + 2] * 4.0, out[i], 10.0) << name << " pixel " << i / 3;
        }
    }
}

// SoftRelief with "Farbtonung" 0 is the pure relief f x colour: the tone colour changes nothing, and with the
// light straight above a flat picture (slopes about 0) each channel is trunc(v x (e / 2 + 1)). With toning
// the tone colour matters.
TEST_F(Relief, SoftReliefWithoutToningIsThePureRelief) {
    const int w = 40, h = 30;
    const Image src = noisy(w, h);
    auto warm = defaults("MP_calcPixelSoftRelief");
    warm->p[0][0] = 0.1f;
    warm->p[3][0] = 0.0f;
    auto cold = std::make_unique<Params>(*warm);
    cold->p[5][2] = 0.0f;
    cold->p[5][3] = 0.2f;
    cold->p[5][4] = 1.0f;
    EXPECT_TRUE(runCpu("MP_calcPixelSoftRelief", w, h, src, warm.get()) ==
                runCpu("MP_calcPixelSoftRelief", w, h, src, cold.get()));
    warm->p[3][0] = cold->p[3][0] = 0.6f;
    EXPECT_FALSE(runCpu("MP_calcPixelSoftRelief", w, h, src, warm.get()) ==
                 runCpu("MP_calcPixelSoftRelief", w, h, src, cold.get()));

    const Image grey = flat(w, h, 20000);
    auto p = defaults("MP_calcPixelSoftRelief");
    p->p[0][0] = 0.1f;
    p->p[1][0] = 0.5f; // e = 0.751
    p->p[3][0] = 0.0f;
    p->p[4][0] = p->p[4][1] = 0.5f;
    const Image out = runCpu("MP_calcPixelSoftRelief", w, h, grey, p.get());
    const float f = std::pow(65535.0f * 1.5259022e-05f, 0.751f) * (0.751f * 0.5f + 1.0f);
    const int expected = static_cast<int>(20000.0f * 1.5259022e-05f * f * 65535.0f);
    for (int y = 6; y < h - 6; ++y)
        for (int x = 6; x < w - 6; ++x)
            ASSERT_NEAR(out[(static_cast<size_t>(y) * w + x) * 3], expected, 1) << x << ", " << y;
}

// "Glättung" sets the box blur of SoftRelief's plane: every value whose blur size truncates to 0 leaves the plane
// as it is (the same picture), a larger one blurs it (a softer relief).
TEST_F(Relief, SoftReliefBlursItsPlaneOnlyFromABlurSizeOfOne) {
    const int w = 60, h = 40; // blur radius trunc(60 x (s2 x 0.05 + 0.001) x 0.5)
    const Image src = noisy(w, h);
    auto runAt = [&](float s2) {
        auto p = defaults("MP_calcPixelSoftRelief");
        p->p[0][0] = 0.1f;
        p->p[2][0] = s2;
        return runCpu("MP_calcPixelSoftRelief", w, h, src, p.get());
    };
    const Image unblurred = runAt(0.0f);
    EXPECT_TRUE(runAt(0.6f) == unblurred); // 60 x 0.031 x 0.5 = 0.93
    EXPECT_FALSE(runAt(0.7f) == unblurred); // 60 x 0.036 x 0.5 = 1.08
    EXPECT_FALSE(unblurred == src);
}

// The painterly composite calls WaxPaint directly with one buffer as source and destination and a copy of its
// record with slots 0..4 set by its own rules; the rows read neighbours only from the plane, so in place equals
// separate buffers, here with a layer method, an opacity and a mask.
TEST_F(Relief, WaxPaintInPlaceAsThePainterlyCompositeCallsIt) {
    const int w = 70, h = 50;
    const Image src = noisy(w, h);
    auto p = params();
    p->p[0][0] = 0.3f;                          // its relief slider
    p->p[1][0] = 0.5f;
    p->p[2][0] = 0.8f * 0.3f + 0.35f;           // its light position x 0.3 + 0.35
    p->p[2][1] = 0.2f * 0.3f + 0.35f;
    setLayer(*p, 3, 3, 70);                      // its layer method and opacity
    colourtest::setMask(*p, 4, 0, colourtest::kCentreMask); // its geometry slot
    const Image separate = runCpu("MP_calcPixelWaxPaint", w, h, src, p.get());
    Image buffer = src;
    Params copy = *p;
    ASSERT_EQ(MP_calcPixelWaxPaint(w, h, buffer.data(), buffer.data(), 6, 6, &copy), 0);
    EXPECT_TRUE(buffer == separate);
    EXPECT_FALSE(buffer == src);
}

// --- failures and bad input -------------------------------------------------------------------------------

// No float plane: -1 for all five; a refused box blur inside SoftRelief: -1 as well, with its own plane freed
// (the leak checker sees it) and the destination as it was.
TEST_F(Relief, RefusedMemoryLeavesTheDestination) {
    const int w = 30, h = 20;
    const Image src = noisy(w, h);
    const Image sentinel(src.size(), 0x5A5A);
    for (const ReliefKernel& k : kReliefKernels) {
        auto p = quick(k);
        Image in = src, dst = sentinel;
        MP_NoiseTestFailMemory(true);
        EXPECT_EQ(cpu(k.name, w, h, in, dst, p.get()), -1) << k.name;
        MP_NoiseTestFailMemory(false);
        EXPECT_TRUE(dst == sentinel) << k.name;
    }
    // A blur radius of trunc(60 x 0.051 x 0.5) = 1.
    const Image wide = noisy(60, 40);
    auto p = defaults("MP_calcPixelSoftRelief");
    p->p[0][0] = 0.1f;
    p->p[2][0] = 1.0f;
    Image in = wide, dst(wide.size(), 0x5A5A);
    MP_SupportTestFailMemory(true);
    EXPECT_EQ(cpu("MP_calcPixelSoftRelief", 60, 40, in, dst, p.get()), -1);
    MP_SupportTestFailMemory(false);
    EXPECT_TRUE(std::all_of(dst.begin(), dst.end(), [](uint16_t v) { return v == 0x5A5A; }));
    EXPECT_TRUE(in == wide);
    EXPECT_EQ(cpu("MP_calcPixelSoftRelief", 60, 40, in, dst, p.get()), 0);
    EXPECT_FALSE(dst == wide);
}

// The disc comes from the kernel's own margin rule and the weights from the run itself: a record whose kernel
// shape holds anything, after runs of other relief kernels at other radii, gives the bytes of a fresh run at
// r = 50 (half-widths up to 51).
TEST_F(Relief, LeftoverShapesAndWeightsDoNotReachARun) {
    const int w = 120, h = 110;
    const Image src = noisy(w, h);
    for (const ReliefKernel& k : kReliefKernels) {
        auto p = defaults(k.name);
        if (k.position != 0)
            p->p[0][0] = 1.0f;
        const Image fresh = runCpu(k.name, w, h, src, p.get());
        for (const ReliefKernel& other : kReliefKernels) {
            auto o = quick(other);
            runCpu(other.name, w, h, src, o.get());
        }
        auto scrambled = std::make_unique<Params>(*p);
        for (int i = 0; i < MP_KERNEL_LX_SIZE; ++i)
            scrambled->lx[i] = static_cast<int16_t>((i * 7919) % 1200 - 600);
        EXPECT_TRUE(runCpu(k.name, w, h, src, scrambled.get()) == fresh) << k.name;
    }
}

// Slider, position and colour values that are not finite numbers count as 0, and every value is held within
// 0..1: NaN, +Inf, -Inf and -3 give the bytes of 0, 5 those of 1. The layer slot takes any value too. Also a 16 x 16
// panorama picture at radius 1, whose disc is wider than the picture.
TEST_F(Relief, BadSlotValuesReadAsTheirClampedValues) {
    const int w = 24, h = 18;
    const Image src = noisy(w, h);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float bad, same;
    };
    for (const ReliefKernel& k : kReliefKernels) {
        for (const Case& c : {Case{nan, 0.0f}, Case{-3.0f, 0.0f}, Case{5.0f, 1.0f}, Case{inf, 0.0f}, Case{-inf, 0.0f}}) {
            auto bad = quick(k);
            auto same = quick(k);
            for (int slot = 0; slot < k.layer; ++slot)
                for (int i = 0; i < 5; ++i) {
                    bad->p[slot][i] = c.bad;
                    same->p[slot][i] = c.same;
                }
            EXPECT_TRUE(runCpu(k.name, w, h, src, bad.get()) == runCpu(k.name, w, h, src, same.get()))
                << k.name << " with " << c.bad;
            // Everything at once, the layer slot included, runs through.
            auto all = quick(k);
            for (int slot = 0; slot <= k.layer; ++slot)
                for (int i = 0; i < 12; ++i)
                    all->p[slot][i] = c.bad;
            runCpu(k.name, w, h, src, all.get());
        }
    }
    MP_UI_SetPanoramaMode(1);
    const Image small = noisy(16, 16);
    for (const ReliefKernel& k : kReliefKernels) {
        auto p = defaults(k.name);
        p->p[0][0] = 0.02f; // r = 1, half-widths up to 1 and 3 through the margin's rounding
        if (k.position == 0)
            p->previewscalingfactor = 0.4f; // r = 20: wider than the picture
        const Image out = runCpu(k.name, 16, 16, small, p.get());
        EXPECT_FALSE(out == small) << k.name;
    }
}

// The disc wraps in panorama mode: a pixel in column 0 sees the last columns, so a picture turned by half its
// width gives the turned result.
TEST_F(Relief, PanoramaColumnsWrapAround) {
    const int w = 48, h = 30;
    const Image src = noisy(w, h);
    Image turned(src.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            std::copy_n(src.begin() + (static_cast<size_t>(y) * w + x) * 3, 3,
                        turned.begin() + (static_cast<size_t>(y) * w + (x + w / 2) % w) * 3);
    MP_UI_SetPanoramaMode(1);
    for (const ReliefKernel& k : kReliefKernels) {
        auto p = quick(k);
        const Image a = runCpu(k.name, w, h, src, p.get());
        const Image b = runCpu(k.name, w, h, turned, p.get());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(a[(static_cast<size_t>(y) * w + x) * 3 + c],
                              b[(static_cast<size_t>(y) * w + (x + w / 2) % w) * 3 + c])
                        << k.name << " at " << x << ", " << y;
    }
}

// --- threads, rows, progress, abort ---------------------------------------------------------------------------

TEST_F(Relief, ThreadCountsInPlaceAndTheFullTaskGiveTheSameBytes) {
    const int w = 150, h = 90; // a row wide enough for blocks of adjacent pixels and single ones
    const Image src = noisy(w, h);
    for (const ReliefKernel& k : kReliefKernels) {
        for (bool full : {false, true}) {
            auto p = quick(k);
            if (full)
                layeredAndMasked(*p, k);
            colourtest::initEngine(1);
            const Image one = runCpu(k.name, w, h, src, p.get());
            for (int tasks : {2, 16}) {
                colourtest::initEngine(tasks);
                EXPECT_TRUE(runCpu(k.name, w, h, src, p.get()) == one) << k.name << ", " << tasks << " tasks";
            }
            Image buffer = src;
            Params copy = *p;
            ASSERT_EQ(cpu(k.name, w, h, buffer, buffer, &copy), 0);
            EXPECT_TRUE(buffer == one) << k.name << " in place" << (full ? " full" : "");
            EXPECT_FALSE(one == src) << k.name;
        }
    }
}

// The fast task and the full task with weight 1 everywhere give the same picture (LightTuner's fast task works
// on the integer channels and may differ by a unit).
TEST_F(Relief, FastAndFullTasksAgree) {
    const int w = 60, h = 40;
    const Image src = noisy(w, h);
    for (const ReliefKernel& k : kReliefKernels) {
        auto p = quick(k);
        const Image fast = runCpu(k.name, w, h, src, p.get());
        colourtest::setMask(*p, k.layer + 1, 0, colourtest::kUnitMask);
        const Image full = runCpu(k.name, w, h, src, p.get());
        EXPECT_LE(maxDiff(fast, full), std::string(k.name) == "MP_calcPixelLightTuner" ? 2 : 0) << k.name;
    }
}

TEST_F(Relief, EveryRowIsWrittenForAnyHeightAndThreadCount) {
    struct Case {
        int height, tasks;
    };
    for (const Case& c : {Case{1537, 4}, Case{6145, 16}, Case{3, 16}}) {
        colourtest::initEngine(c.tasks);
        const int w = 3;
        const Image src = flat(w, c.height, 20000);
        for (const ReliefKernel& k : kReliefKernels) {
            auto p = quick(k);
            const Image out = runCpu(k.name, w, c.height, src, p.get());
            for (int y = 0; y < c.height; ++y)
                ASSERT_NE(out[static_cast<size_t>(y) * w * 3], 0xBEEF) << k.name << " row " << y;
        }
    }
}

TEST_F(Relief, ProgressAfterEveryBatchAndNothingAfterAnAbort) {
    colourtest::initEngine(1);
    const int w = 4, h = 320; // five batches of 64 rows
    const Image src = flat(w, h, 20000);
    for (const ReliefKernel& k : kReliefKernels) {
        auto p = quick(k);
        {
            oktest::ProgressRecorder rec;
            runCpu(k.name, w, h, src, p.get(), 2);
            const auto calls = rec.calls();
            ASSERT_EQ(calls.size(), 5u) << k.name;
            EXPECT_FLOAT_EQ(calls.back().second, 1.0f) << k.name;
        }
        MP_UI_SetAbort(1);
        const Image out = runCpu(k.name, w, h, src, p.get());
        MP_UI_SetAbort(0);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint16_t v) { return v == 0xBEEF; })) << k.name;
    }
}

// --- tables and the runner --------------------------------------------------------------------------------

TEST_F(Relief, CatalogueRowsMatchTheKernels) {
    struct Case {
        const char* name;
        int geometry;
        bool cpuOnly;
        int marginAtHalf; // slider 0.5, preview scale 0.5
    };
    const Case cases[] = {
        {"MP_calcPixelLightTuner", 4, false, 12},  {"MP_calcPixelWaxPaint", 4, false, 12},
        {"MP_calcPixelPlastics", 4, false, 12},    {"MP_calcPixelSoftRelief", 7, true, 12},
        {"MP_calcPixelAddReflector", 3, false, 25},
    };
    for (const Case& c : cases) {
        auto p = params();
        p->p[0][0] = 0.5f;
        p->previewscalingfactor = 0.5f;
        EXPECT_NE(MP_FindKernel(c.name), nullptr) << c.name;
        EXPECT_EQ(MP_GetGeometrySlot(c.name), c.geometry) << c.name;
        EXPECT_EQ(MP_IsCPUOnlyKernel(c.name) != 0, c.cpuOnly) << c.name;
        EXPECT_FALSE(MP_IsGeometryKernel(c.name)) << c.name;
        EXPECT_EQ(MP_GetKernelMargin(c.name, p.get()), c.marginAtHalf) << c.name;
        EXPECT_EQ(MP_GetSplineSlot(c.name), -1) << c.name;
    }
}

// Through the kernel runner in forced CPU mode each name gives the bytes of its dispatcher.
TEST_F(Relief, ForcedCPUModeRunsEachName) {
    const int w = 45, h = 33;
    const Image src = noisy(w, h);
    for (const ReliefKernel& k : kReliefKernels) {
        auto p = quick(k);
        Image in = src, viaRunner(src.size(), 0xBEEF);
        MP_UI_SetCalcForceMode(MP_CALCMODE_CPU);
        ASSERT_EQ(colourtest::run(k.name, w, h, in.data(), viaRunner.data(), p.get()), 0) << k.name;
        MP_UI_SetCalcForceMode(0);
        // The record as the runner filled it (quality, sample rate, kernel shape), run straight.
        const Image direct = runCpu(k.name, w, h, src, p.get());
        EXPECT_TRUE(viaRunner == direct) << k.name;
        EXPECT_FALSE(direct == src) << k.name;
    }
}
