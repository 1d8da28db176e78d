// Lens flare, rainbow and aurora: neutral settings, the flare's symmetry about a centred light, the rainbow's
// band and colour table, its power table, the aurora's variants and extent, and the frame's buffers,
// refused memory, threads, damaged records and the kernel runner.
#include "test_overlay_support.h"

#include "engine/filters/overlay/mp_overlay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using noisetest::cpu;
using noisetest::Image;
using noisetest::roundTrip;

namespace {

using overlaytest::darkPicture;
using overlaytest::kSentinel;
using overlaytest::roundTripped;

using Light = overlaytest::LayerKernel;
const Light kFlare{"MP_calcPixelLensFlare", 3};
const Light kRainbow{"MP_calcPixelRegenbogen", 6};
const Light kAurora{"MP_calcPixelPolarLight", 6};
const Light kLights[] = {kFlare, kRainbow, kAurora};

std::unique_ptr<Params> active(const Light& k) {
    auto p = noisetest::params();
    const std::string n = k.name;
    if (n == kFlare.name) {
        p->p[0][0] = 0.7f;
        p->p[1][0] = 0.4f;
        p->p[2][0] = 0.2f;
        p->p[2][1] = 0.3f;
    } else if (n == kRainbow.name) {
        p->p[0][0] = 0.8f;
        p->p[1][0] = 0.5f;
        p->p[2][0] = 0.5f;
        p->p[3][0] = 0.1f;
        p->p[4][0] = 0.2f;
        p->p[5][0] = 0.5f;
        p->p[5][1] = 0.5f;
    } else {
        p->p[0][0] = 0.5f;
        p->p[1][0] = 0.5f;
        p->p[2][0] = 0.5f;
        p->p[3][0] = 0.3f;
        p->p[4][0] = 0.1f;
        p->p[4][1] = 0.6f;
        p->p[4][2] = 0.9f;
        p->p[4][3] = 0.5f;
        p->p[5][2] = 0.2f;
        p->p[5][3] = 1.0f;
        p->p[5][4] = 0.5f;
    }
    noisetest::setLayer(*p, k.layer, 0, 100);
    return p;
}

class LightOverlays : public overlaytest::KernelFixture {
protected:
    void SetUp() override { colourtest::initEngine(4); }
    void TearDown() override {
        KernelFixture::TearDown();
        MP_RegenbogenTestForceBand(std::numeric_limits<float>::quiet_NaN());
    }
};

TEST_F(LightOverlays, SeparateBuffersThreadsAndRestartGiveTheInPlaceBytes) {
    const int w = 120, h = 90;
    const Image src = darkPicture(w, h, 3);
    for (const Light& k : kLights)
        overlaytest::expectSameBytesOnAnyTasks(
            k.name, k.layer, w, h, src, roundTripped(src), [&] { return active(k); },
            [](int tasks) { colourtest::initEngine(tasks); });
}

TEST_F(LightOverlays, RefusedScratchGivesMinusOneWithBothBuffersUnchanged) {
    const int w = 40, h = 30;
    const Image src = darkPicture(w, h, 5);
    const Image before(src.size(), kSentinel);
    for (const Light& k : {kFlare, kAurora}) {
        Image in = src;
        overlaytest::expectRefusedScratch(k.name, w, h, in, src, before, active(k).get());
    }
}

TEST_F(LightOverlays, EveryRowIsWrittenForAnyHeight) {
    const struct {
        int height, tasks;
    } cases[] = {{1537, 4}, {6145, 16}};
    const int w = 5;
    for (const auto& c : cases) {
        colourtest::initEngine(c.tasks);
        const Image src = darkPicture(w, c.height, 13);
        for (const Light& k : kLights)
            overlaytest::expectEveryRowWritten(k.name, w, c.height, src, active(k).get(), active(k).get());
    }
}

// An abort set before the run starts no task: the flare and the rainbow leave the destination as it was, the
// aurora leaves its copy of the source. Set by the first progress report it stops the flare and the rainbow
// after their first row batch. A run after the flag is cleared is unchanged.
TEST_F(LightOverlays, AnAbortStartsNoFurtherWork) {
    const int w = 6, h = 1600; // six row batches on 4 tasks
    const Image src = darkPicture(w, h, 17);
    const Image before(src.size(), kSentinel);
    for (const Light& k : kLights) {
        SCOPED_TRACE(k.name);
        const bool aurora = std::string(k.name) == kAurora.name;
        const Image full = run(k, w, h, src, active(k).get());
        EXPECT_EQ(overlaytest::abortedRun(k.name, w, h, src, active(k).get(), true), aurora ? src : before);
        if (!aurora) // the aurora reports no progress
            overlaytest::expectRowsUntouchedOrFinal(
                overlaytest::abortedRun(k.name, w, h, src, active(k).get(), false), before, full, w);
        EXPECT_EQ(run(k, w, h, src, active(k).get()), full);
    }
}

TEST_F(LightOverlays, FlareWithoutSizeOrIntensityReturnsTheSourceThroughTheConversion) {
    const int w = 50, h = 40;
    const Image src = darkPicture(w, h, 4);
    for (int slot : {0, 1}) {
        auto p = active(kFlare);
        p->p[slot][0] = 0.0f;
        EXPECT_EQ(run(kFlare, w, h, src, p.get()), roundTripped(src)) << "slot " << slot;
    }
}

// A light in the middle puts all 19 elements there: on a flat picture the flare is symmetric about the centre.
TEST_F(LightOverlays, CentredLightGivesASymmetricFlare) {
    const int w = 80, h = 60;
    auto p = active(kFlare);
    p->p[2][0] = 0.5f;
    p->p[2][1] = 0.5f;
    const Image out = run(kFlare, w, h, noisetest::flat(w, h, 3000), p.get());
    auto at = [&](int x, int y, int c) { return out[(static_cast<size_t>(y) * w + x) * 3 + c]; };
    EXPECT_GT(at(40, 30, 0), 3000);
    for (int y = 1; y < h; ++y)
        for (int x = 1; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                ASSERT_EQ(at(x, y, c), at(w - x, y, c)) << x << "," << y;
                ASSERT_EQ(at(x, y, c), at(x, h - y, c)) << x << "," << y;
            }
}

// Every pixel the rainbow changes lies strictly inside its band: 0.75..1.25 of the radius at "Breite" 1,
// 0.99..1.01 at 0.
TEST_F(LightOverlays, RainbowBandFollowsItsWidth) {
    const int w = 200, h = 150;
    const Image src = noisetest::flat(w, h, 2000);
    for (const auto& c : {std::pair<float, double>{1.0f, 0.25}, {0.0f, 0.01}}) {
        auto p = active(kRainbow);
        p->p[0][0] = 1.0f;
        p->p[1][0] = 0.5f; // the radius is half the longer side
        p->p[2][0] = c.first;
        p->p[3][0] = 0.0f;
        p->p[4][0] = 1.0f; // the whole half circle
        p->p[5][1] = 0.2f; // centre row 0.5 h
        const Image out = run(kRainbow, w, h, src, p.get());
        const double radius = 100.0, cx = 100.0, cy = 75.0;
        int changed = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t i = (static_cast<size_t>(y) * w + x) * 3;
                if (out[i] == roundTrip(2000) && out[i + 1] == roundTrip(2000) && out[i + 2] == roundTrip(2000))
                    continue;
                ++changed;
                const double d = std::hypot(cx - x, cy - y) / radius;
                ASSERT_GT(d, 1.0 - c.second - 1e-4) << x << "," << y;
                ASSERT_LT(d, 1.0 + c.second + 1e-4) << x << "," << y;
            }
        EXPECT_GT(changed, c.first > 0.5f ? 1000 : 10);
    }
}

// With every band pixel forced to the band's brightest middle, pixels exactly on the inner radius (60) or the
// outer radius (100) stay as they were, while their neighbours one pixel inside the band are lit.
TEST_F(LightOverlays, RainbowPixelsOnItsRadiiAreUnchanged) {
    const int w = 160, h = 100; // half the longer side 80; the centre at (80, 100)
    const Image src = noisetest::flat(w, h, 2000);
    auto p = active(kRainbow);
    p->p[0][0] = 1.0f;
    p->p[1][0] = 0.5f;
    p->p[2][0] = 1.0f; // band 0.75..1.25 of the radius 80
    p->p[3][0] = 0.0f;
    p->p[4][0] = 1.0f;
    p->p[5][0] = 0.5f;
    p->p[5][1] = 0.7f;
    MP_RegenbogenTestForceBand(0.5f);
    const Image out = run(kRainbow, w, h, src, p.get());
    auto unchanged = [&](int x, int y) {
        const size_t i = (static_cast<size_t>(y) * w + x) * 3;
        return out[i] == roundTrip(2000) && out[i + 1] == roundTrip(2000) && out[i + 2] == roundTrip(2000);
    };
    // (x, y) on a radius, and a neighbour one step towards the inside of the band.
    const struct {
        int x, y, ix, iy;
    } cases[] = {
        {80, 40, 80, 39},  {44, 52, 44, 51},  {32, 64, 31, 64},  {116, 52, 116, 51}, // inner, 60
        {80, 0, 80, 1},    {20, 20, 21, 21},  {140, 20, 139, 21}, {0, 40, 1, 40},     // outer, 100
        {52, 4, 52, 5},    {108, 4, 108, 5},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(unchanged(c.x, c.y)) << c.x << "," << c.y;
        EXPECT_FALSE(unchanged(c.ix, c.iy)) << c.ix << "," << c.iy;
    }
}

// At the outer edge the band position reaches the last colour stop: it is read with weight 1, never the stop
// beyond it.
TEST_F(LightOverlays, RainbowOuterEdgeReadsTheLastStopAtMost) {
    const int w = 60, h = 40;
    MP_RegenbogenTestForceBand(1.0f);
    run(kRainbow, w, h, darkPicture(w, h, 6), active(kRainbow).get());
    EXPECT_EQ(MP_RegenbogenTestLastIndex(), 22);
}

// Another kernel's leftovers in work table B (NaN in every entry) change nothing: the rainbow and the stars
// fill all of it.
TEST_F(LightOverlays, ScrambledWorkTableGivesTheFreshBytes) {
    const int w = 90, h = 70;
    const Image src = darkPicture(w, h, 12);
    const Image fresh = run(kRainbow, w, h, src, active(kRainbow).get());
    for (float& v : MP_WorkTableB)
        v = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(run(kRainbow, w, h, src, active(kRainbow).get()), fresh);
}

// "Variante" 0.3 re-seeds 31 times (0.3 x 100 is a little above 30), like 0.305, and unlike 0.2999 (30 times).
TEST_F(LightOverlays, AuroraVariantReseedsByItsSinglePrecisionCount) {
    const int w = 120, h = 90;
    const Image src = darkPicture(w, h, 14);
    auto variant = [&](float v) {
        auto p = active(kAurora);
        p->p[3][0] = v;
        return run(kAurora, w, h, src, p.get());
    };
    const Image at03 = variant(0.3f);
    EXPECT_NE(at03, src);
    EXPECT_EQ(variant(0.305f), at03);
    EXPECT_NE(variant(0.2999f), at03);
}

TEST_F(LightOverlays, AuroraOutsideTheImageLeavesTheSource) {
    const int w = 60, h = 50;
    const Image src = darkPicture(w, h, 15);
    auto p = active(kAurora);
    p->p[4][0] = 1.0f; // a vertical line on the right edge: every column lies outside
    p->p[4][2] = 1.0f;
    EXPECT_EQ(run(kAurora, w, h, src, p.get()), src);
}

TEST_F(LightOverlays, DamagedRecordsRunClean) {
    const int w = 24, h = 18;
    const Image src = darkPicture(w, h, 8);
    for (const Light& k : kLights)
        overlaytest::expectDamagedRecordsRunClean(k.name, k.layer, w, h, src, [&] { return active(k); });
}

TEST_F(LightOverlays, RunByNameOnTheCPUInBothForcedModes) {
    const int w = 50, h = 40;
    const Image src = darkPicture(w, h, 21);
    for (const Light& k : kLights)
        overlaytest::expectRunnerGivesTheDirectBytes(k.name, k.layer, w, h, src, [&] { return active(k); });
}

} // namespace
