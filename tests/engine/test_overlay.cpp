// The placed texture overlays: empty slots, the toning window and its shadow rule, the light's black and white
// point, the double exposure's blend and its resampled slot, the projection's enlargement, the neutral frame
// and vignette, and the frame's buffers, aborts, threads, damaged records and the kernel runner.
#include "test_overlay_support.h"

#include "engine/filters/overlay/mp_overlay.h"
#include "engine/mp_layer.h"
#include "engine/mp_progress.h"
#include "engine/mp_support.h"

#include "support/engine_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using noisetest::cpu;
using noisetest::Image;
using noisetest::roundTrip;
using texturetest::putBumps;
using texturetest::putTexture;

namespace {

using overlaytest::kSentinel;
using overlaytest::roundTripped;
using overlaytest::run;

struct Overlay {
    const char* name;
    int first, last; // texture slots of the "Typ" slider
    int layer;       // layer slot (geometry = layer + 1)
    int position;    // position slot, -1 none
    int curve;       // mask curve slot, -1 none
};

const Overlay kOverlays[] = {
    {"MP_calcPixelStructureTone", 140, 171, 8, -1, 7},     {"MP_calcPixelStructureLight", 110, 133, 6, 4, 5},
    {"MP_calcPixelStructureDouble", 280, 291, 6, 4, 5},    {"MP_calcPixelStructureFilmframe", 300, 323, 2, -1, -1},
    {"MP_calcPixelStructureProjection", 340, 345, 4, -1, -1}, {"MP_calcPixelStructureVignette", 240, 260, 4, 3, -1},
};
const Overlay& kTone = kOverlays[0];
const Overlay& kLight = kOverlays[1];
const Overlay& kDouble = kOverlays[2];
const Overlay& kFilm = kOverlays[3];
const Overlay& kProjection = kOverlays[4];
const Overlay& kVignette = kOverlays[5];

// A record on which the kernel does something visible: sliders at s, the texture slider on the range's
// first slot, the position off the middle, the mask curve at 1 and the normal layer at 100 %.
std::unique_ptr<Params> active(const Overlay& k, float s = 0.7f) {
    auto p = noisetest::params();
    for (int i = 1; i < k.layer; ++i)
        p->p[i][0] = s;
    p->p[0][0] = 0.0f;
    if (k.position >= 0) {
        p->p[k.position][0] = 0.3f;
        p->p[k.position][1] = 0.6f;
    }
    if (k.curve >= 0)
        colourtest::flatCurve(*p, k.curve, 1.0f);
    noisetest::setLayer(*p, k.layer, 0, 100);
    return p;
}

using oktest::abortOnReport;

class OverlayKernels : public overlaytest::KernelFixture {
protected:
    void SetUp() override { init(4); }
    static void init(int tasks) {
        colourtest::initEngine(tasks);
        for (const Overlay& k : kOverlays) {
            putBumps(k.first);
            putBumps(k.last);
        }
    }
};

// --- the frame ------------------------------------------------------------------------------------------

TEST_F(OverlayKernels, EmptySlotGivesMinusOneAndLeavesTheDestination) {
    const int w = 30, h = 20;
    const Image src = oktest::patternImage(w, h, 2);
    const Image before = oktest::patternImage(w, h, 3);
    for (const Overlay& k : kOverlays) {
        MP_InitTextures();
        putBumps(k.last); // a filled slot the slider does not name
        auto p = active(k);
        Image in = src, dst = before;
        EXPECT_EQ(cpu(k.name, w, h, in, dst, p.get()), -1) << k.name;
        EXPECT_EQ(dst, before) << k.name;
        p = active(k);
        p->p[0][0] = 1.0f;
        EXPECT_EQ(cpu(k.name, w, h, in, dst, p.get()), 0) << k.name << " on its last slot";
    }
}

TEST_F(OverlayKernels, AbortAndRefusedMemoryLeaveTheDestination) {
    const int w = 8, h = 600; // several batches on 4 tasks
    const Image src = oktest::patternImage(w, h, 3);
    const Image before(src.size(), kSentinel);
    for (const Overlay& k : kOverlays) {
        SCOPED_TRACE(k.name);
        auto p = active(k);
        Image in = src, dst = before;
        MP_SetProgressHook(abortOnReport);
        EXPECT_EQ(cpu(k.name, w, h, in, dst, p.get(), 0), 0);
        MP_SetProgressHook(nullptr);
        MP_UI_SetAbort(0);
        EXPECT_EQ(dst, before);

        overlaytest::expectRefusedScratch(k.name, w, h, in, src, before, active(k).get());
    }
    // Tone reads a turned copy of its texture; a refused turn gives up and frees the copy.
    auto p = active(kTone);
    Image in = src, dst = before;
    MP_SupportTestFailMemory(true);
    EXPECT_EQ(cpu(kTone.name, w, h, in, dst, p.get()), -1);
    MP_SupportTestFailMemory(false);
    EXPECT_EQ(dst, before);
}

TEST_F(OverlayKernels, ThreadCountsRestartAndInPlaceGiveTheSameBytes) {
    const int w = 37, h = 203;
    const Image src = oktest::patternImage(w, h, 11);
    for (const Overlay& k : kOverlays)
        overlaytest::expectSameBytesOnAnyTasks(
            k.name, k.layer, w, h, src, roundTripped(src), [&] { return active(k); }, [](int tasks) { init(tasks); });
}

TEST_F(OverlayKernels, EveryRowIsWrittenForAnyHeight) {
    const struct {
        int height, tasks;
    } cases[] = {{1537, 4}, {6145, 16}, {1, 4}};
    const int w = 5;
    for (const auto& c : cases) {
        init(c.tasks);
        const Image src = oktest::patternImage(w, c.height, 13);
        for (const Overlay& k : kOverlays)
            overlaytest::expectEveryRowWritten(k.name, w, c.height, src, active(k).get(), active(k).get());
    }
}

TEST_F(OverlayKernels, DamagedRecordsRunCleanWithFiniteOutput) {
    const int w = 16, h = 12;
    const Image src = oktest::patternImage(w, h, 8);
    for (const Overlay& k : kOverlays)
        overlaytest::expectDamagedRecordsRunClean(k.name, k.layer, w, h, src, [&] { return active(k); });
}

TEST_F(OverlayKernels, CatalogueRowsAndForcedCPUMode) {
    const int w = 61, h = 37;
    const Image src = oktest::patternImage(w, h, 21);
    for (const Overlay& k : kOverlays) {
        SCOPED_TRACE(k.name);
        auto p = active(k);
        EXPECT_NE(MP_FindKernel(k.name), nullptr);
        EXPECT_EQ(MP_IsCPUOnlyKernel(k.name), 1);
        EXPECT_EQ(MP_GetKernelMargin(k.name, p.get()), 0);
        EXPECT_EQ(MP_GetGeometrySlot(k.name), k.layer + 1);
        for (int mode : {MP_CALCMODE_CPU, MP_CALCMODE_OPENCL_CPU}) {
            Image viaRunner(src.size()), direct(src.size()), in = src;
            MP_UI_SetCalcForceMode(mode);
            ASSERT_EQ(OpenCLManager::instance()->executeKernel(k.name, w, h, in.data(), viaRunner.data(), 6, 6,
                                                               p.get(), -1, 0.0f, 1.0f),
                      0);
            MP_UI_SetCalcForceMode(MP_CALCMODE_NONE);
            p = active(k);
            ASSERT_EQ(cpu(k.name, w, h, in, direct, active(k).get()), 0);
            EXPECT_EQ(viaRunner, direct) << "mode " << mode;
        }
    }
}

// --- the six effects ----------------------------------------------------------------------------------------

TEST_F(OverlayKernels, ToneWindowFollowsTheTurn) {
    const struct {
        float w, z;
    } cases[] = {{0.5f, 0.95f}, {0.375f, 0.525f}, {0.625f, 0.525f}, {0.25f, 0.95f}, {0.0f, 0.95f}, {1.0f, 0.95f}};
    for (const auto& c : cases)
        EXPECT_NEAR(MP_StructureToneWindow(c.w), c.z, 1e-5f) << c.w;
}

// With no toning, shadows or highlights every pixel still takes (M + 0.001) * 0.999 where its luminance lies
// off 0.5.
TEST_F(OverlayKernels, ToneWithoutEffectStillAppliesTheShadowRule) {
    const int w = 12, h = 9;
    auto p = active(kTone, 0.0f);
    p->p[2][0] = 0.5f;
    p->p[3][0] = 0.5f;
    p->p[4][0] = 0.5f;
    const Image out = run(kTone.name, w, h, noisetest::flat(w, h, 20000), p.get());
    EXPECT_EQ(out, noisetest::flat(w, h, 20045));
}

TEST_F(OverlayKernels, LightStretchesTheResultAndRewritesTheRecord) {
    const int w = 20, h = 10;
    Image src(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint16_t v = static_cast<uint16_t>(20000 + (20000 * (y * w + x)) / (w * h - 1));
            uint16_t* q = noisetest::px(src, w, x, y);
            q[0] = q[1] = q[2] = v;
        }
    auto p = active(kLight, 0.0f);
    noisetest::greenLuminance(*p);
    // A mask of weight 1 everywhere: the black and white point prepares the caller's slot once more, so its
    // slot 1 must be the unprepared copy.
    colourtest::setMask(*p, 7, 0, colourtest::kUnitMask);
    Params prepared = *p;
    ASSERT_GE(MP_PrepareGeometrySets(w, h, 7, &prepared), 0);
    // The measurement reads the engine's weights, the stretch the record's: both see green only.
    MP_UI_SetLuminanceWeights(0.0f, 1.0f, 0.0f);
    const Image out = run(kLight.name, w, h, src, p.get());
    MP_UI_SetLuminanceWeights(0.3333f, 0.3334f, 0.3333f);
    int lo = 65535, hi = 0;
    for (uint16_t v : out) {
        lo = std::min<int>(lo, v);
        hi = std::max<int>(hi, v);
    }
    EXPECT_LE(lo, 1);
    EXPECT_GE(hi, 65534);
    EXPECT_FLOAT_EQ(p->lummin, 20000.0f / 65535.0f);
    EXPECT_FLOAT_EQ(p->lummax, 40000.0f / 65535.0f);
    EXPECT_EQ(p->p[0][0], 0.0f);
    EXPECT_FLOAT_EQ(p->p[0][1], 100.0f);
    for (int e = 0; e < 8; ++e)
        EXPECT_EQ(p->p[1][e], prepared.p[7][e]) << e;
    EXPECT_EQ(p->p[5][1], 0.0f); // the curve slot was cleared
}

TEST_F(OverlayKernels, DoubleBlendsHalfSourceHalfTextureAndKeepsItsResampledSlot) {
    const int w = 16, h = 8;
    const uint16_t tex[3] = {50000, 20000, 10000};
    putTexture(281, 32, 32, [&](int, int, uint16_t* t) {
        t[0] = tex[0];
        t[1] = tex[1];
        t[2] = tex[2];
    });
    auto p = active(kDouble);
    p->p[0][0] = 1.0f / 11.0f; // slot 281
    p->p[1][0] = 1.0f;         // a = 0.5
    p->p[2][0] = 0.5f;         // k = 1
    p->p[3][0] = 0.5f;         // no saturation shift
    const Image src = oktest::patternImage(w, h, 4);
    const Image out = run(kDouble.name, w, h, src, p.get());
    for (size_t i = 0; i < src.size(); ++i)
        EXPECT_NEAR(out[i], 0.5 * src[i] + 0.5 * tex[i % 3], 3.0) << i;

    // Type 0 first resamples the source into slot 280 (same size here: a copy), which keeps it.
    putTexture(280, w, h, [](int, int, uint16_t* t) { t[0] = t[1] = t[2] = 0; });
    auto q = active(kDouble);
    run(kDouble.name, w, h, src, q.get());
    const Image kept(MP_GetTextureData(280), MP_GetTextureData(280) + src.size());
    EXPECT_EQ(kept, src);
}

// At "Perspektive" 1 on a texture of green 1 every pixel reads the source at two thirds of its distance from
// the centre and is halved: an enlargement by 1.5.
TEST_F(OverlayKernels, ProjectionEnlargesByOneAndAHalf) {
    const int w = 60, h = 40;
    putTexture(340, 8, 8, [](int, int, uint16_t* t) {
        t[0] = 30000;
        t[1] = 65535;
        t[2] = 0;
    });
    Image src(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint16_t* q = noisetest::px(src, w, x, y);
            q[0] = static_cast<uint16_t>(x * 1000);
            q[1] = static_cast<uint16_t>(y * 1500);
            q[2] = 40000;
        }
    auto p = active(kProjection);
    p->p[1][0] = 0.5f; // e = 0.5
    p->p[2][0] = 1.0f; // P = 2
    p->p[3][0] = 0.0f;
    const Image out = run(kProjection.name, w, h, src, p.get());
    const double e = 0.5, light = (1 - e) * 30000.0 / 65535.0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Source position: 0.5 - (0.5 - x / W) * 2/3 of the image, read bilinearly on the linear ramps.
            const double sx = (0.5 - (0.5 - double(x) / w) * (2.0 / 3.0)) * w;
            const double sy = (0.5 - (0.5 - double(y) / h) * (2.0 / 3.0)) * h;
            const double S[3] = {sx * 1000 / 65535, sy * 1500 / 65535, 40000.0 / 65535};
            const uint16_t* o = out.data() + (static_cast<size_t>(y) * w + x) * 3;
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(o[c], (S[c] * e + light) * 0.5 * 65535, 3.0) << x << "," << y << " channel " << c;
        }
}

TEST_F(OverlayKernels, NeutralFrameAndVignetteReturnTheSource) {
    const int w = 23, h = 17;
    const Image src = oktest::patternImage(w, h, 6);
    auto film = active(kFilm);
    film->p[1][0] = 0.0f;
    EXPECT_EQ(run(kFilm.name, w, h, src, film.get()), roundTripped(src));
    auto vignette = active(kVignette);
    vignette->p[1][0] = 0.5f;
    EXPECT_EQ(run(kVignette.name, w, h, src, vignette.get()), src);
    // A texture of full green leaves every pixel whatever the strength; darker texture darkens for d > 0 and
    // lightens for d < 0.
    texturetest::putFlat(240, 16, 16, 65535);
    vignette->p[1][0] = 1.0f;
    EXPECT_EQ(run(kVignette.name, w, h, src, vignette.get()), src);
    texturetest::putFlat(240, 16, 16, 32768);
    const Image flat = noisetest::flat(w, h, 30000);
    for (const auto& c : {std::pair<float, int>{1.0f, -1}, {0.0f, 1}}) {
        vignette->p[1][0] = c.first;
        const Image out = run(kVignette.name, w, h, flat, vignette.get());
        for (uint16_t v : out)
            ASSERT_EQ(v > 30000 ? 1 : (v < 30000 ? -1 : 0), c.second) << c.first;
    }
}

} // namespace
