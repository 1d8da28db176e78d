// The texture kernels' common frame (slot choice, empty slots, progress cadence, aborts, threads, buffers,
// damaged records, the kernel runner and the catalogue) and the seven tiled reliefs.
#include "test_overlay_support.h"

#include "engine/mp_progress.h"
#include "engine/mp_support.h"
#include "support/rgb16_grab.h"

#include <QImage>

#include "support/engine_fixtures.h"

#include <gtest/gtest.h>

#include <limits>

using namespace texturetest;
using noisetest::cpu;
using noisetest::flat;
using noisetest::maxDiff;
using noisetest::roundTrip;

namespace {

using overlaytest::kSentinel;
using overlaytest::roundTripped;
using overlaytest::run;

class TextureKernels : public overlaytest::KernelFixture {
protected:
    void SetUp() override { init(4); }
    // The engine on `tasks` tasks, with the generated textures in their slots (a restart empties them).
    static void init(int tasks) {
        colourtest::initEngine(tasks);
        putAllTextures();
    }
};

// --- the frame ------------------------------------------------------------------------------------------

TEST_F(TextureKernels, EmptySlotOrTooSmallSheetGivesMinusOneAndLeavesTheDestination) {
    const int w = 40, h = 30;
    const Image src = oktest::patternImage(w, h, 2);
    const Image before = oktest::patternImage(w, h, 3);
    MP_InitTextures();
    for (const TextureKernel& k : kKernels) {
        auto p = active(k);
        Image in = src, dst = before;
        EXPECT_EQ(cpu(k.name, w, h, in, dst, p.get()), -1) << k.name;
        EXPECT_EQ(dst, before) << k.name;
    }
    // Sheets below their layouts: the cube sprites need 2o columns and 64 (n - 1) + 2o rows, the dust
    // sheet 512 x 512.
    const TextureKernel& cubify = kKernels[7];
    const TextureKernel& dust = kKernels[8];
    putCubeSheet(3, 512, 64 * 7 + 49); // one row short for the largest cube with the widest border
    auto p = active(cubify);
    p->p[0][0] = 1.0f;
    p->p[2][0] = 1.0f;
    Image in = src, dst = before;
    EXPECT_EQ(cpu(cubify.name, w, h, in, dst, p.get()), -1);
    EXPECT_EQ(dst, before);
    p->p[2][0] = 0.85f; // a border of 7 fits
    EXPECT_EQ(cpu(cubify.name, w, h, in, dst, p.get()), 0);
    for (const auto& size : {std::pair<int, int>{511, 512}, {512, 511}}) {
        putDustSheet(61, size.first, size.second);
        auto q = active(dust);
        dst = before;
        EXPECT_EQ(cpu(dust.name, w, h, in, dst, q.get()), -1);
        EXPECT_EQ(dst, before);
    }
}

TEST_F(TextureKernels, TypSliderPicksTheSlotOfItsRange) {
    const int w = 24, h = 16;
    const Image src = oktest::patternImage(w, h, 5);
    const TextureKernel& metal = kKernels[0];
    MP_InitTextures();
    const struct {
        float typ;
        int filled;
        int result;
    } cases[] = {{1.0f, 31, 0}, {0.99f, 31, -1}, {0.99f, 30, 0}, {1.0f, 30, -1}, {0.0f, 25, 0},
                 {5.0f, 31, 0}, {-3.0f, 25, 0},  {std::numeric_limits<float>::quiet_NaN(), 25, 0}};
    for (const auto& c : cases) {
        MP_InitTextures();
        putBumps(c.filled);
        auto p = active(metal);
        p->p[0][0] = c.typ;
        Image in = src, out(src.size());
        EXPECT_EQ(cpu(metal.name, w, h, in, out, p.get()), c.result) << c.typ << " with slot " << c.filled;
    }
}

TEST_F(TextureKernels, ProgressAfterEveryFourthBatchCubifyEveryEighthDustNever) {
    init(1);
    const int w = 8, h = 20 * 64; // 20 batches on one task
    const Image src = oktest::patternImage(w, h, 9);
    for (const TextureKernel& k : kKernels) {
        const bool cubify = std::string(k.name) == "MP_calcPixelCubify";
        const bool dust = std::string(k.name) == "MP_calcPixelStructureDust";
        std::vector<float> expected;
        for (int b : {0, 4, 8, 12, 16})
            if (!dust && (!cubify || b % 8 == 0))
                expected.push_back(static_cast<float>((b + 1) * 64) / static_cast<float>(h) * 0.5f + 0.25f);
        auto p = active(k);
        Image in = src, out(src.size());
        oktest::ProgressRecorder rec;
        ASSERT_EQ(MP_RunKernelOnCPU(k.name, w, h, in.data(), out.data(), 6, 6, p.get(), 3, 0.25f, 0.5f), 0);
        const auto calls = rec.calls();
        ASSERT_EQ(calls.size(), expected.size()) << k.name;
        for (size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].first, 3);
            EXPECT_FLOAT_EQ(calls[i].second, expected[i]) << k.name << " report " << i;
        }
    }
}

using oktest::abortOnReport;

// The reliefs assemble their result in scratch memory: after an abort nothing is copied. Dust copies
// nothing when the abort came before its stamps.
TEST_F(TextureKernels, AbortAndRefusedMemoryLeaveTheDestination) {
    const int w = 8, h = 600; // several batches on 4 tasks
    const Image src = oktest::patternImage(w, h, 3);
    const Image before(src.size(), kSentinel);
    for (const TextureKernel& k : kKernels) {
        auto p = active(k);
        Image in = src, dst = before;
        if (std::string(k.name) == "MP_calcPixelStructureDust")
            MP_UI_SetAbort(1);
        else
            MP_SetProgressHook(abortOnReport);
        const int rc = cpu(k.name, w, h, in, dst, p.get(), 0);
        MP_SetProgressHook(nullptr);
        MP_UI_SetAbort(0);
        EXPECT_EQ(rc, 0) << k.name;
        if (std::string(k.name) != "MP_calcPixelCubify") { // writes its rows straight into the destination
            EXPECT_EQ(dst, before) << k.name;
        }

        overlaytest::expectRefusedScratch(k.name, w, h, in, src, before, p.get());
    }
}

TEST_F(TextureKernels, ThreadCountsHeightsAndInPlaceGiveTheSameBytes) {
    const int w = 37, h = 203;
    const Image src = oktest::patternImage(w, h, 11);
    for (const TextureKernel& k : kKernels)
        overlaytest::expectSameBytesOnAnyTasks(
            k.name, k.layer, w, h, src, roundTripped(src), [&] { return active(k); }, [](int tasks) { init(tasks); },
            false);
}

TEST_F(TextureKernels, EveryRowIsWrittenForAnyHeight) {
    const struct {
        int height, tasks;
    } cases[] = {{1537, 4}, {6145, 16}, {1, 4}};
    const int w = 5;
    for (const auto& c : cases) {
        init(c.tasks);
        const Image src = oktest::patternImage(w, c.height, 13);
        for (const TextureKernel& k : kKernels) {
            auto p = active(k);
            overlaytest::expectEveryRowWritten(k.name, w, c.height, src, p.get(), p.get());
        }
    }
}

TEST_F(TextureKernels, DamagedRecordsRunClean) {
    const int w = 16, h = 16;
    const Image src = oktest::patternImage(w, h, 8);
    const float inf = std::numeric_limits<float>::infinity();
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), inf, -inf, 5.0f, -3.0f};
    for (const TextureKernel& k : kKernels)
        for (float v : bad)
            for (int slot = 0; slot <= k.layer + 1; ++slot) {
                auto p = active(k);
                for (int e = 0; e < 12; ++e)
                    p->p[slot][e] = v;
                p->panoramamode = 1;
                p->lx[MP_MAX_KERNEL_HEIGHT] = 1;
                Image in = src, out(src.size());
                const int rc = cpu(k.name, w, h, in, out, p.get());
                EXPECT_TRUE(rc == 0 || rc == -1) << k.name;
            }
    for (const TextureKernel& k : kKernels) {
        auto p = active(k);
        p->previewscalingfactor = std::numeric_limits<float>::quiet_NaN();
        run(k.name, w, h, src, p.get());
    }
}

// --- the kernel runner and the catalogue ---------------------------------------------------------------------

TEST_F(TextureKernels, CatalogueRowsAndForcedCPUMode) {
    const int w = 61, h = 37;
    const Image src = oktest::patternImage(w, h, 21);
    for (const TextureKernel& k : kKernels) {
        SCOPED_TRACE(k.name);
        auto p = active(k);
        EXPECT_NE(MP_FindKernel(k.name), nullptr);
        EXPECT_EQ(MP_IsCPUOnlyKernel(k.name), 1);
        EXPECT_FALSE(MP_IsGeometryKernel(k.name));
        EXPECT_EQ(MP_GetKernelMargin(k.name, p.get()), 0);
        EXPECT_EQ(MP_GetGeometrySlot(k.name), k.layer + 1);
        // Cubify evaluates its mask curve into a table of its own; the runner computes no coefficients for it.
        EXPECT_EQ(MP_GetSplineSlot(k.name), -1);

        Image viaRunner(src.size()), direct(src.size()), in = src;
        MP_UI_SetCalcForceMode(MP_CALCMODE_CPU);
        ASSERT_EQ(OpenCLManager::instance()->executeKernel(k.name, w, h, in.data(), viaRunner.data(), 6, 6, p.get(),
                                                           -1, 0.0f, 1.0f),
                  0);
        MP_UI_SetCalcForceMode(MP_CALCMODE_NONE);
        ASSERT_EQ(cpu(k.name, w, h, in, direct, active(k).get()), 0);
        EXPECT_EQ(viaRunner, direct);
        EXPECT_NE(viaRunner, roundTripped(src));
    }
}

// --- the reliefs ----------------------------------------------------------------------------------------------

// On a flat sheet (every texel 32768: no slope, middle height) each relief shades a flat grey by a factor that
// follows from its formula alone: Metal 1 - t + c^2 sqrt(e) with t = 0.4 and the light straight above (1.6),
// glass (c - 0.5) q^2 + 1 (1.5), cloth and crack 1.8 G e (0.9), stone 2.5 G e (1.25), white paper 1.5 e G (0.75)
// and the puzzle the table's 1.2 c^(4e) with the light off to one corner (c = 2 / sqrt(4 * 1.5)).
TEST_F(TextureKernels, FlatSheetsShadeByTheirFactor) {
    for (int slot : {25, 2, 4, 11, 18, 33, 200})
        putFlat(slot, 32, 32, 32768);
    const struct {
        int kernel;
        std::vector<std::pair<int, float>> sliders; // slot, value (all others 0)
        int light;                                  // position slot at the given place, -1 none
        float lightX, lightY;
        double factor;
    } cases[] = {
        {0, {{1, 0.5f}, {2, 1.0f}}, 4, 0.5f, 0.5f, 1.6},
        {1, {{0, 0.5f}, {1, 1.0f}}, 2, 0.5f, 0.5f, 1.5},
        {2, {{2, 1.0f}}, -1, 0, 0, 0.9},
        {3, {{2, 1.0f}}, -1, 0, 0, 0.9},
        {4, {{2, 1.0f}}, -1, 0, 0, 0.75},
        {5, {{2, 0.25f}}, 3, 1.0f, 1.0f, 1.2 * 2.0 / std::sqrt(6.0)},
        {6, {{2, 1.0f}}, -1, 0, 0, 1.25},
    };
    const int w = 9, h = 7;
    for (const auto& c : cases) {
        const TextureKernel& k = kKernels[c.kernel];
        auto p = noisetest::params();
        for (const auto& s : c.sliders)
            p->p[s.first][0] = s.second;
        if (c.light >= 0) {
            p->p[c.light][0] = c.lightX;
            p->p[c.light][1] = c.lightY;
        }
        for (int e = 2; e <= 4 && k.colour >= 0; ++e)
            p->p[k.colour][e] = 1.0f;
        noisetest::setLayer(*p, k.layer, 0, 100);
        const Image out = run(k.name, w, h, flat(w, h, 20000), p.get());
        for (uint16_t v : out)
            ASSERT_NEAR(v, 20000 * c.factor, 1.5) << k.name;
    }
}

// The neutral settings return the source through the conversion to float and back.
TEST_F(TextureKernels, NeutralReliefsReturnTheSource) {
    const int w = 41, h = 29;
    const Image src = oktest::patternImage(w, h, 4);
    const struct {
        int kernel;
        std::vector<int> zeroSlots;
    } cases[] = {{0, {2}}, {1, {1}}, {2, {2, 3}}, {3, {2, 3}}, {6, {2, 3}}};
    for (const auto& c : cases) {
        const TextureKernel& k = kKernels[c.kernel];
        auto p = active(k, 0.8f);
        for (int s : c.zeroSlots)
            p->p[s][0] = 0.0f;
        EXPECT_EQ(run(k.name, w, h, src, p.get()), roundTripped(src)) << k.name;
    }
    // Cloth with only "Unschärfe": shifted along the diagonal, not shaded; on a flat picture nothing shows.
    auto p = active(kKernels[2]);
    p->p[2][0] = 0.0f;
    EXPECT_EQ(run(kKernels[2].name, w, h, flat(w, h, 30000), p.get()), roundTripped(flat(w, h, 30000)));
    EXPECT_NE(run(kKernels[2].name, w, h, src, p.get()), roundTripped(src));
}

TEST_F(TextureKernels, PuzzleWithoutReliefBrightensByOnePointTwo) {
    auto p = active(kKernels[5]);
    p->p[2][0] = 0.0f;
    const Image src = colourtest::uniformImage(6, 4, 50000, 60000, 10000);
    const Image out = run(kKernels[5].name, 6, 4, src, p.get());
    for (size_t i = 0; i < out.size(); i += 3) {
        EXPECT_NEAR(out[i], 60000, 1);
        EXPECT_EQ(out[i + 1], 65535);
        EXPECT_NEAR(out[i + 2], 12000, 1);
    }
}

TEST_F(TextureKernels, PaperWithABlackColourIsPaperWithWhite) {
    const int w = 33, h = 21;
    const Image src = oktest::patternImage(w, h, 6);
    auto white = active(kKernels[4]);
    auto black = active(kKernels[4]);
    for (int c = 2; c <= 4; ++c) {
        white->p[3][c] = 1.0f;
        black->p[3][c] = 0.0f;
    }
    const Image a = run(kKernels[4].name, w, h, src, white.get());
    EXPECT_EQ(run(kKernels[4].name, w, h, src, black.get()), a);
    EXPECT_NE(run(kKernels[4].name, w, h, src, active(kKernels[4]).get()), a) << "a tint changes the paper";
}

// Stone reads its texture turned by the swirl sampler; when that sampler cannot have its memory the kernel
// gives up, writes nothing and frees its copy (the leak checker sees it).
TEST_F(TextureKernels, StoneGivesUpWhenTheTurnIsRefused) {
    const int w = 20, h = 14;
    const Image src = oktest::patternImage(w, h, 7);
    const Image before(src.size(), kSentinel);
    auto p = active(kKernels[6]);
    Image in = src, dst = before;
    MP_SupportTestFailMemory(true);
    EXPECT_EQ(cpu(kKernels[6].name, w, h, in, dst, p.get()), -1);
    MP_SupportTestFailMemory(false);
    EXPECT_EQ(dst, before);
    EXPECT_NE(run(kKernels[6].name, w, h, src, p.get()), before);
}

// Stone turns its texture: a half turn of a texture with a bright left half makes the right half bright.
TEST_F(TextureKernels, StoneTurnsItsTextureByTheAngle) {
    putTexture(200, 64, 64, [](int x, int, uint16_t* t) { t[0] = t[1] = t[2] = x < 32 ? 65535 : 0; });
    const int w = 64, h = 64;
    auto p = active(kKernels[6]);
    p->p[1][0] = 1.0f / 3.0f; // n = 2: the texture once across the picture
    p->p[2][0] = 1.0f;        // full shade, no shift
    p->p[3][0] = 0.0f;
    p->p[5][0] = 0.5f;
    p->p[5][1] = 0.5f;
    const Image src = flat(w, h, 20000);
    auto brightLeft = [&](const Image& out) {
        return out[(32 * static_cast<size_t>(w) + 8) * 3] > out[(32 * static_cast<size_t>(w) + 56) * 3];
    };
    p->p[4][0] = 0.0f;
    const Image straight = run(kKernels[6].name, w, h, src, p.get());
    p->p[4][0] = 1.0f;
    const Image turned = run(kKernels[6].name, w, h, src, p.get());
    EXPECT_NE(brightLeft(straight), brightLeft(turned));
}

// A photograph through every texture kernel: each changes it, in place as with separate buffers. With
// OK_GRAB_DIR set the results are kept as pictures.
TEST_F(TextureKernels, PhotographThroughEveryKernel) {
    QImage photo(
        "/root/.rustup/toolchains/stable-x86_64-unknown-linux-gnu/share/doc/rust/html/embedded-book/assets/f3.jpg");
    if (photo.isNull())
        GTEST_SKIP() << "no photograph on this machine";
    photo = photo.convertToFormat(QImage::Format_RGBX64);
    const int w = photo.width(), h = photo.height();
    Image src(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgba64*>(photo.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            uint16_t* p = &src[(static_cast<size_t>(y) * w + x) * 3];
            p[0] = line[x].red();
            p[1] = line[x].green();
            p[2] = line[x].blue();
        }
    }
    const QString grabs = qEnvironmentVariable("OK_GRAB_DIR");
    for (const TextureKernel& k : kKernels) {
        auto p = active(k);
        const Image out = run(k.name, w, h, src, p.get());
        EXPECT_NE(out, roundTripped(src)) << k.name;
        Image inPlace = src;
        ASSERT_EQ(cpu(k.name, w, h, inPlace, inPlace, p.get()), 0);
        EXPECT_EQ(inPlace, out) << k.name;
        if (!grabs.isEmpty())
            oktest::saveRgb16Png(out.data(), w, h, grabs + "/texture_" + QString(k.name + 12) + ".png");
    }
}

} // namespace
