// Stars, rain and moon: separate buffers, refused memory, the empty moon slot, thread counts and restarts,
// small and panorama images, a scrambled work table, the horizon, the moon's phases and the streaks' wrap.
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

using overlaytest::kSentinel;

using SkyKernel = overlaytest::LayerKernel;
const SkyKernel kStars{"MP_calcPixelStars", 5};
const SkyKernel kRain{"MP_calcPixelRain", 4};
const SkyKernel kMoon{"MP_calcPixelMoon", 6};
const SkyKernel kSky[] = {kStars, kRain, kMoon};

// A record on which each kernel draws plenty: dense large stars under a dark-blue sky with the horizon low,
// long dense rain at a slant, a big half-lit moon with glow in the middle.
std::unique_ptr<Params> activeSky(const SkyKernel& k) {
    auto p = noisetest::params();
    const std::string n = k.name;
    if (n == kStars.name) {
        p->p[0][0] = 0.3f;
        p->p[1][0] = 0.4f;
        p->p[2][0] = 0.1f;
        p->p[3][0] = 0.5f;
        p->p[3][1] = 0.8f;
        p->p[4][2] = 0.1f;
        p->p[4][3] = 0.15f;
        p->p[4][4] = 0.4f;
    } else if (n == kRain.name) {
        p->p[0][0] = 0.6f;
        p->p[1][0] = 0.7f;
        p->p[2][0] = 0.7f;
        p->p[3][0] = 0.2f;
    } else {
        p->p[0][0] = 0.5f;
        p->p[1][0] = 0.35f;
        p->p[2][0] = 0.8f;
        p->p[3][0] = 0.3f;
        p->p[4][0] = 0.5f;
        p->p[5][0] = 0.5f;
        p->p[5][1] = 0.5f;
    }
    noisetest::setLayer(*p, k.layer, 0, 100);
    return p;
}

// A dark blue picture with some texture, on which stars show.
Image nightSky(int w, int h, uint32_t seed) {
    Image img = oktest::patternImage(w, h, seed);
    for (size_t i = 0; i < img.size(); i += 3) {
        img[i] = static_cast<uint16_t>(img[i] / 8);
        img[i + 1] = static_cast<uint16_t>(img[i + 1] / 6);
        img[i + 2] = static_cast<uint16_t>(img[i + 2] / 3 + 8000);
    }
    return img;
}

class SkyOverlays : public overlaytest::KernelFixture {
protected:
    void SetUp() override { init(4); }
    // The engine on `tasks` tasks with a moon texture in slot 1: a bright disc with darker blotches.
    static void init(int tasks) {
        colourtest::initEngine(tasks);
        texturetest::putTexture(1, 96, 80, [](int x, int y, uint16_t* t) {
            const uint16_t v = static_cast<uint16_t>(50000 + 10000 * std::sin(x * 0.3) * std::cos(y * 0.2));
            t[0] = v;
            t[1] = v;
            t[2] = static_cast<uint16_t>(v - 4000);
        });
    }
};

TEST_F(SkyOverlays, SeparateBuffersThreadsAndRestartGiveTheInPlaceBytes) {
    const int w = 90, h = 70;
    const Image src = nightSky(w, h, 3);
    for (const SkyKernel& k : kSky)
        overlaytest::expectSameBytesOnAnyTasks(
            k.name, k.layer, w, h, src, src, [&] { return activeSky(k); }, [](int tasks) { init(tasks); });
}

TEST_F(SkyOverlays, RefusedScratchOrEmptyMoonSlotGivesMinusOneWithBothBuffersUnchanged) {
    const int w = 40, h = 30;
    const Image src = nightSky(w, h, 5);
    const Image before(src.size(), kSentinel);
    for (const SkyKernel& k : kSky) {
        Image in = src;
        overlaytest::expectRefusedScratch(k.name, w, h, in, src, before, activeSky(k).get());
    }
    MP_InitTextures();
    Image in = src, dst = before;
    EXPECT_EQ(cpu(kMoon.name, w, h, in, dst, activeSky(kMoon).get()), -1);
    EXPECT_EQ(dst, before);
}

TEST_F(SkyOverlays, EveryRowIsWrittenForAnyHeight) {
    const struct {
        int height, tasks;
    } cases[] = {{1537, 4}, {6145, 16}};
    const int w = 5;
    for (const auto& c : cases) {
        init(c.tasks);
        const Image src = nightSky(w, c.height, 13);
        for (const SkyKernel& k : kSky)
            overlaytest::expectEveryRowWritten(k.name, w, c.height, src, activeSky(k).get(), activeSky(k).get());
    }
}

// An abort set before the run starts no task: stars and moon leave the destination as it was, rain draws no
// drop into its copy of the source. Set by the first progress report it stops stars and moon after their
// first row batch and rain after its first chunk of drops. A run after the flag is cleared is unchanged.
TEST_F(SkyOverlays, AnAbortStartsNoFurtherWork) {
    const int w = 6, h = 1600; // six row batches on 4 tasks; two chunks of drops at full density
    const Image src = nightSky(w, h, 17);
    const Image before(src.size(), kSentinel);
    for (const SkyKernel& k : kSky) {
        SCOPED_TRACE(k.name);
        const bool rain = std::string(k.name) == kRain.name;
        auto make = [&] {
            auto p = activeSky(k);
            if (rain)
                p->p[0][0] = 1.0f;
            return p;
        };
        const Image full = run(k, w, h, src, make().get());
        EXPECT_EQ(overlaytest::abortedRun(k.name, w, h, src, make().get(), true), rain ? src : before);
        const Image stopped = overlaytest::abortedRun(k.name, w, h, src, make().get(), false);
        if (rain) {
            EXPECT_NE(stopped, src);
            EXPECT_NE(stopped, full);
        } else {
            overlaytest::expectRowsUntouchedOrFinal(stopped, before, full, w);
        }
        EXPECT_EQ(run(k, w, h, src, make().get()), full);
    }
}

// Images smaller than a star, a snow of streaks on a narrow strip and a moon whose glow is wider than a
// panorama: every write stays inside the image (the sanitizer sees any other).
TEST_F(SkyOverlays, SmallNarrowAndPanoramaImagesStayInside) {
    const struct {
        const SkyKernel* k;
        int w, h;
        bool pano;
    } cases[] = {{&kStars, 40, 30, false}, {&kStars, 3, 2, false}, {&kRain, 8, 400, false},
                 {&kRain, 1, 1, false},    {&kMoon, 400, 200, true}, {&kMoon, 400, 200, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.k->name) + " " + std::to_string(c.w) + "x" + std::to_string(c.h));
        MP_UI_SetPanoramaMode(c.pano ? 1 : 0);
        auto p = activeSky(*c.k);
        for (int s = 0; s < 5; ++s)
            p->p[s][0] = 1.0f;
        p->p[2][0] = std::string(c.k->name) == kRain.name ? 0.0f : 1.0f; // rain at its steepest slant
        if (std::string(c.k->name) == kMoon.name)
            p->p[1][0] = 0.5f; // full moon, strongest glow
        const Image src = nightSky(c.w, c.h, 7);
        run(*c.k, c.w, c.h, src, p.get());
    }
}

// A full moon in the middle whose glow (7 R) is far wider than the panorama: with the wrap each column is
// visited once, at the offset nearest the moon, so the picture equals the run that clips at the edges.
TEST_F(SkyOverlays, PanoramaMoonAddsEachGlowColumnOnce) {
    const int w = 400, h = 200;
    auto make = [] {
        auto p = activeSky(kMoon);
        p->p[0][0] = 1.0f;
        p->p[1][0] = 0.5f;
        p->p[4][0] = 1.0f;
        return p;
    };
    const Image src = noisetest::flat(w, h, 0);
    const Image flatRun = run(kMoon, w, h, src, make().get());
    MP_UI_SetPanoramaMode(1);
    const Image panoRun = run(kMoon, w, h, src, make().get());
    EXPECT_NE(flatRun, src);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                const size_t i = (static_cast<size_t>(y) * w + x) * 3 + c;
                ASSERT_EQ(panoRun[i], flatRun[i]) << x << "," << y;
            }
}

TEST_F(SkyOverlays, MoonPhasesAndAnEmptySlot) {
    const int w = 80, h = 60;
    const Image src = nightSky(w, h, 9);
    for (float phase : {0.0f, 1.0f}) {
        auto p = activeSky(kMoon);
        p->p[1][0] = phase;
        EXPECT_EQ(run(kMoon, w, h, src, p.get()), src) << phase; // black disc, no glow
    }
    // Full moon: brighter than a half moon at its centre and in its glow.
    auto full = activeSky(kMoon), half = activeSky(kMoon);
    full->p[1][0] = 0.5f;
    half->p[1][0] = 0.25f;
    const Image fullRun = run(kMoon, w, h, src, full.get());
    const Image halfRun = run(kMoon, w, h, src, half.get());
    auto sum = [&](const Image& img, int x0, int x1, int y0, int y1) {
        long s = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                s += img[(static_cast<size_t>(y) * w + x) * 3 + 1];
        return s;
    };
    EXPECT_GT(sum(fullRun, 38, 42, 28, 32), sum(halfRun, 38, 42, 28, 32));
    EXPECT_GT(sum(fullRun, 0, w, 0, 4), sum(halfRun, 0, w, 0, 4));
}

TEST_F(SkyOverlays, StarsStayAboveTheHorizonAndNeedDensity) {
    const int w = 120, h = 80;
    const Image src = nightSky(w, h, 11);
    const int horizon = 40; // position y 0.5
    for (float density : {0.0f, 0.5f}) {
        auto p = activeSky(kStars);
        p->p[0][0] = density;
        p->p[3][1] = 0.5f;
        const Image out = run(kStars, w, h, src, p.get());
        int brighter = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c) {
                    const size_t i = (static_cast<size_t>(y) * w + x) * 3 + c;
                    if (y >= horizon) {
                        ASSERT_EQ(out[i], roundTrip(src[i])) << x << "," << y;
                    } else if (density == 0.0f) {
                        ASSERT_LE(out[i], roundTrip(src[i])) << x << "," << y; // towards the empty layer
                    }
                    brighter += out[i] > src[i];
                }
        if (density == 0.0f)
            EXPECT_EQ(brighter, 0);
        else
            EXPECT_GT(brighter, 100);
    }
}

// One large star (the first of the fixed seed) placed near the left edge and the bottom of a black sky: its
// disc continues at the right edge and at the top, with unlit columns and rows between the two parts.
TEST_F(SkyOverlays, AStarLeavingTheLeftEdgeContinuesAtTheRight) {
    MP_SetRandomSeed(0x12345678);
    const float a1 = static_cast<float>(MP_Random() & 0x7fff) / 32767.0f;
    const float a2 = static_cast<float>(MP_Random() & 0x7fff) / 32767.0f;
    for (int k = 0; k < 3; ++k)
        MP_Random();
    const float D = static_cast<float>(MP_Random() & 0x3fff) * (1.0f / 16384.0f) * 40.0f + 0.001f;
    const int e = static_cast<int>(D + 1.0f);
    const int w = 2 * e + 3, h = 2 * e + 3; // wide enough that the star does not meet itself
    const int cx = static_cast<int>(static_cast<float>(w) * a1), cy = static_cast<int>(static_cast<float>(h) * a2);
    ASSERT_LT(cx, e - 2) << "the star must cross the left edge";
    ASSERT_GT(cy + e, h + 2) << "the star must cross the bottom";
    ASSERT_GE(cy - e - 1, 0);

    auto p = activeSky(kStars);
    p->p[0][0] = 0.005f; // a quarter of a star: exactly one
    p->p[1][0] = 1.0f;
    p->p[2][0] = 0.0f;
    p->p[3][1] = 1.0f; // the horizon at the bottom: every row is sky
    for (int c = 2; c < 5; ++c)
        p->p[4][c] = 0.0f; // black sky on a black picture
    const Image out = run(kStars, w, h, noisetest::flat(w, h, 0), p.get());
    auto lit = [&](int x, int y) { return out[(static_cast<size_t>(y) * w + x) * 3 + 2] > 0; };
    EXPECT_TRUE(lit(cx, cy));
    EXPECT_TRUE(lit(0, cy));
    EXPECT_TRUE(lit(w - 1, cy)) << "the part left of column 0";
    EXPECT_FALSE(lit(cx + e + 1, cy));
    EXPECT_TRUE(lit(cx, h - 1));
    EXPECT_TRUE(lit(cx, 0)) << "the part below the last row";
    EXPECT_FALSE(lit(cx, cy - e - 1));
}

// A scrambled work table B before the run (another kernel's leftovers, NaN in every entry) changes nothing.
TEST_F(SkyOverlays, StarsFillTheirWholePowerTable) {
    const int w = 64, h = 48;
    const Image src = nightSky(w, h, 12);
    // Sky colour equal to some pixels' colour, so that the entry at 65535 is read.
    auto make = [&] {
        auto p = activeSky(kStars);
        p->p[4][2] = src[0] / 65535.0f;
        p->p[4][3] = src[1] / 65535.0f;
        p->p[4][4] = src[2] / 65535.0f;
        return p;
    };
    const Image fresh = run(kStars, w, h, src, make().get());
    for (float& v : MP_WorkTableB)
        v = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(run(kStars, w, h, src, make().get()), fresh);
}

TEST_F(SkyOverlays, DamagedRecordsRunClean) {
    const int w = 24, h = 18;
    const Image src = nightSky(w, h, 8);
    for (const SkyKernel& k : kSky)
        overlaytest::expectDamagedRecordsRunClean(
            k.name, k.layer, w, h, src, [&] { return activeSky(k); },
            [](Params& p, int slot, float v) { p.previewscalingfactor = slot == 0 ? v : 1.0f; });
}

TEST_F(SkyOverlays, RunByNameOnTheCPUInBothForcedModes) {
    const int w = 50, h = 40;
    const Image src = nightSky(w, h, 21);
    for (const SkyKernel& k : kSky)
        overlaytest::expectRunnerGivesTheDirectBytes(k.name, k.layer, w, h, src, [&] { return activeSky(k); });
}

// One streak drawn by the drop task: it stays in its two columns when it falls straight, moves one column a
// row at slope 1, and continues at the top after the bottom row and at the left after the right column.
TEST_F(SkyOverlays, RainStreaksFollowTheirSlopeAndWrap) {
    const int w = 20, h = 30;
    const struct {
        float slope;
        float x;
    } cases[] = {{0.0f, 5.5f}, {1.0f, 5.5f}, {0.0f, 19.5f}, {-1.0f, 1.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slope);
        Image img = noisetest::flat(w, h, 0);
        KernelJob = KernelJobRecord();
        KernelJob.width = w;
        KernelJob.height = h;
        KernelJob.dst = img.data();
        KernelJob.fval[MP_RAIN_SLOPE] = c.slope;
        MP_WorkTableA[0] = c.x;
        MP_WorkTableB[0] = static_cast<float>(h - 3); // three rows before the bottom
        MP_WorkTableC[0] = 0.4f;
        MP_WorkTableD[0] = 10.0f;
        MP_WorkTableInt[0] = 0xffff;
        TaskFuncParams t = KernelTaskTemplate;
        t.job = &KernelJob;
        t.firstRow = 0;
        t.endRow = 1;
        MP_calcRainDrops(t);
        int changed = 0;
        for (int k = 0; k < 10; ++k) {
            const int row = (h - 3 + k) % h;
            const float x = c.x + c.slope * static_cast<float>(k);
            const int u = static_cast<int>(x);
            for (int col = 0; col < w; ++col) {
                const uint16_t v = img[(static_cast<size_t>(row) * w + col) * 3];
                const bool inStreak = col == ((u % w) + w) % w || col == (((u + 1) % w) + w) % w;
                if (!inStreak) {
                    ASSERT_EQ(v, 0) << "row " << row << " column " << col;
                }
                changed += v != 0;
            }
        }
        EXPECT_GE(changed, 10); // both columns of the lit steps
        long total = 0;
        for (uint16_t v : img)
            total += v != 0;
        EXPECT_EQ(total, 3 * changed) << "nothing outside the streak's ten rows";
    }
}

} // namespace
