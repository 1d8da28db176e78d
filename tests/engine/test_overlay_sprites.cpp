// Snow and bubbles: the flake size classes, intensity 0, the bubbles' mirroring and brightness threshold,
// atlases and bubble sets that do not fit, radius 0, separate buffers, refused memory, threads and the
// finishing pass, small images and the kernel runner.
#include "test_overlay_support.h"

#include "engine/filters/overlay/mp_overlay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using noisetest::cpu;
using noisetest::Image;
using texturetest::putTexture;

namespace {

using overlaytest::darkPicture;
using overlaytest::kSentinel;

using Sprite = overlaytest::LayerKernel;
const Sprite kSnow{"MP_calcPixelSnow", 3};
const Sprite kAir{"MP_calcPixelAirBubbles", 5};
const Sprite kSoap{"MP_calcPixelSoapBubbles", 5};
const Sprite kSprites[] = {kSnow, kAir, kSoap};

std::unique_ptr<Params> activeSprite(const Sprite& k) {
    auto p = noisetest::params();
    p->p[0][0] = 0.3f;
    p->p[1][0] = 0.6f;
    p->p[2][0] = 0.8f;
    if (k.layer == 5) {
        p->p[3][0] = 0.5f;
        p->p[4][0] = 0.5f;
        p->p[4][1] = 0.7f;
    }
    // A small preview scale keeps the flake count (40000 a layer at full size) low.
    if (k.layer == 3)
        p->previewscalingfactor = 0.05f;
    noisetest::setLayer(*p, k.layer, 0, 100);
    return p;
}

// The flake atlas: shape tiles with a soft disc, modulation tiles of varying strength.
void putAtlas(int w = 576, int h = 640) {
    putTexture(32, w, h, [](int x, int y, uint16_t* t) {
        const int c = x % 64 - 32, r = y % 64 - 32;
        const int d2 = c * c + r * r;
        uint16_t g = 0;
        if (x < 512)
            g = d2 < 900 ? static_cast<uint16_t>(65535 - d2 * 70) : 0;
        else
            g = static_cast<uint16_t>(20000 + (y / 64) * 4000);
        t[0] = t[2] = 0;
        t[1] = g;
    });
}

// Six bubble textures of one size; fn gives the texel value of row y.
template <class Fn>
void putBubbles(int size, Fn&& fn) {
    for (int k = 0; k < 6; ++k)
        putTexture(40 + k, size, size, [&](int, int y, uint16_t* t) { t[0] = t[1] = t[2] = fn(y); });
}

// A ring-shaped bubble: bright rim, faint inside.
void putRingBubbles(int size = 128) {
    for (int k = 0; k < 6; ++k)
        putTexture(40 + k, size, size, [size, k](int x, int y, uint16_t* t) {
            const double d = std::hypot(x - size / 2.0, y - size / 2.0) / (size / 2.0);
            const uint16_t v = d < 1.0 ? static_cast<uint16_t>(d * d * 60000) : 0;
            t[0] = v;
            t[1] = static_cast<uint16_t>(v * (k + 2) / 8);
            t[2] = static_cast<uint16_t>(v / 2);
        });
}

class SpriteOverlays : public overlaytest::KernelFixture {
protected:
    void SetUp() override { init(4); }
    static void init(int tasks) {
        colourtest::initEngine(tasks);
        putAtlas();
        putRingBubbles();
    }
};

TEST_F(SpriteOverlays, SeparateBuffersThreadsAndFinishingGiveTheInPlaceBytes) {
    const int w = 150, h = 110;
    const Image src = darkPicture(w, h, 3);
    for (const Sprite& k : kSprites)
        overlaytest::expectSameBytesOnAnyTasks(
            k.name, k.layer, w, h, src, src, [&] { return activeSprite(k); }, [](int tasks) { init(tasks); });
}

TEST_F(SpriteOverlays, RefusedScratchGivesMinusOneWithBothBuffersUnchanged) {
    const int w = 70, h = 70;
    const Image src = darkPicture(w, h, 5);
    const Image before(src.size(), kSentinel);
    for (const Sprite& k : kSprites) {
        Image in = src;
        overlaytest::expectRefusedScratch(k.name, w, h, in, src, before, activeSprite(k).get());
    }
}

// The sprites are drawn on the calling thread, which an abort does not stop: with the flag set before the run
// or by the first progress report the destination holds all sprites, and the finishing pass of a masked
// layer, whose tasks no longer start, is left out. A run after the flag is cleared is unchanged.
TEST_F(SpriteOverlays, AnAbortLeavesOutOnlyTheFinishingPass) {
    const int w = 60, h = 50;
    const Image src = darkPicture(w, h, 17);
    for (const Sprite& k : kSprites) {
        SCOPED_TRACE(k.name);
        auto masked = [&] {
            auto p = activeSprite(k);
            colourtest::setMask(*p, k.layer + 1, 0, colourtest::kCentreMask);
            noisetest::setLayer(*p, k.layer, 3, 60);
            return p;
        };
        const Image drawn = run(k, w, h, src, activeSprite(k).get());
        const Image full = run(k, w, h, src, masked().get());
        ASSERT_NE(drawn, full);
        for (bool preset : {true, false})
            EXPECT_EQ(overlaytest::abortedRun(k.name, w, h, src, masked().get(), preset), drawn) << preset;
        EXPECT_EQ(run(k, w, h, src, masked().get()), full);
    }
}

// Textures that do not fit their layout, intensity 0 and bubbles of radius 0 draw nothing: the source comes
// back unchanged.
TEST_F(SpriteOverlays, NothingDrawnGivesTheSource) {
    const int w = 90, h = 80;
    const Image src = darkPicture(w, h, 7);
    const struct {
        const char* what;
        const Sprite* k;
        void (*setup)(Params&);
    } cases[] = {
        {"atlas 576 x 600", &kSnow, [](Params&) { putAtlas(576, 600); }},
        {"atlas 575 x 640", &kSnow, [](Params&) { putAtlas(575, 640); }},
        {"snow intensity 0", &kSnow, [](Params& p) { p.p[2][0] = 0.0f; }},
        {"air bubbles of two sizes", &kAir, [](Params&) { putTexture(43, 64, 64, [](int, int, uint16_t* t) { t[0] = t[1] = t[2] = 65535; }); }},
        {"soap bubbles of two sizes", &kSoap, [](Params&) { putTexture(45, 128, 127, [](int, int, uint16_t* t) { t[0] = t[1] = t[2] = 65535; }); }},
        {"a bubble slot empty", &kSoap, [](Params&) { MP_UI_AllocTexture(44, 0, 0, 6, 0); }},
        {"air intensity 0", &kAir, [](Params& p) { p.p[2][0] = 0.0f; }},
        {"soap intensity 0", &kSoap, [](Params& p) { p.p[2][0] = 0.0f; }},
        {"air radius 0", &kAir, [](Params& p) { p.p[1][0] = 0.0f; p.previewscalingfactor = 0.5f; }},
        {"soap radius 0", &kSoap, [](Params& p) { p.p[1][0] = 0.0f; p.previewscalingfactor = 0.25f; }},
    };
    for (const auto& c : cases) {
        init(4);
        auto p = activeSprite(*c.k);
        c.setup(*p);
        EXPECT_EQ(run(*c.k, w, h, src, p.get()), src) << c.what;
    }
}

// With the preview scale so small that each layer holds one flake and the deeper layers add nothing to the
// size, every flake is a 10 x 10 square (size class 9): each changed pixel lies in a wholly changed square.
TEST_F(SpriteOverlays, SmallestFlakesCoverTenByTenPixels) {
    const int w = 200, h = 160;
    putTexture(32, 576, 640, [](int, int, uint16_t* t) { t[0] = t[1] = t[2] = 65535; });
    auto p = activeSprite(kSnow);
    p->p[0][0] = 0.0f;
    p->p[1][0] = 0.0f;
    p->p[2][0] = 1.0f;
    p->previewscalingfactor = 0.0025f; // one flake a layer
    const Image src = noisetest::flat(w, h, 1000);
    const Image out = run(kSnow, w, h, src, p.get());
    std::vector<char> changed(static_cast<size_t>(w) * h);
    int count = 0;
    for (size_t i = 0; i < changed.size(); ++i)
        count += changed[i] = out[3 * i + 1] != 1000;
    EXPECT_GT(count, 0);
    EXPECT_LE(count, 10 * 100);
    auto at = [&](int x, int y) { return changed[static_cast<size_t>((y + h) % h) * w + (x + w) % w] != 0; };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!at(x, y))
                continue;
            bool inSquare = false;
            for (int y0 = y - 9; y0 <= y && !inSquare; ++y0)
                for (int x0 = x - 9; x0 <= x && !inSquare; ++x0) {
                    bool full = true;
                    for (int dy = 0; dy < 10 && full; ++dy)
                        for (int dx = 0; dx < 10 && full; ++dx)
                            full = at(x0 + dx, y0 + dy);
                    inSquare = full;
                }
            ASSERT_TRUE(inSquare) << x << "," << y;
        }
}

// Bubble textures bright only in their top half: soap bubbles, all at the emitter, brighten below the centre
// (mirrored); air bubbles add nothing for texels of 128 and something for 129.
TEST_F(SpriteOverlays, SoapBubblesMirroredAirBubblesAboveTheThreshold) {
    const int w = 120, h = 120;
    const Image src = noisetest::flat(w, h, 0);
    putBubbles(64, [](int y) { return y < 32 ? 65535 : 0; });
    auto soap = activeSprite(kSoap);
    soap->p[3][0] = 0.0f; // every bubble at the emitter
    soap->p[4][0] = 0.5f;
    soap->p[4][1] = 0.5f;
    const Image out = run(kSoap, w, h, src, soap.get());
    long above = 0, below = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            (y < 60 ? above : below) += out[(static_cast<size_t>(y) * w + x) * 3];
    // Rows truncate toward the centre, so the texture's middle row reaches a row or two above it.
    EXPECT_GT(below, 0);
    EXPECT_LT(above * 4, below);

    for (const auto& c : {std::pair<uint16_t, bool>{128, false}, {129, true}}) {
        putBubbles(64, [&](int) { return c.first; });
        const Image air = run(kAir, w, h, src, activeSprite(kAir).get());
        EXPECT_EQ(air != src, c.second) << c.first;
    }
}

TEST_F(SpriteOverlays, SmallAndPanoramaImagesStayInside) {
    const struct {
        const Sprite* k;
        int w, h;
        bool pano;
    } cases[] = {{&kSnow, 32, 32, false}, {&kSnow, 1, 1, false},  {&kAir, 16, 16, true},
                 {&kSoap, 16, 16, true},  {&kSoap, 7, 300, false}, {&kAir, 300, 2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.k->name) + " " + std::to_string(c.w) + "x" + std::to_string(c.h));
        MP_UI_SetPanoramaMode(c.pano ? 1 : 0);
        auto p = activeSprite(*c.k);
        p->p[0][0] = 1.0f;
        p->p[1][0] = 1.0f;
        p->previewscalingfactor = c.k == &kSnow ? 0.1f : 1.0f; // 4000 flakes a layer, the largest classes
        run(*c.k, c.w, c.h, darkPicture(c.w, c.h, 2), p.get());
    }
}

TEST_F(SpriteOverlays, DamagedRecordsRunClean) {
    const int w = 40, h = 30;
    const Image src = darkPicture(w, h, 8);
    for (const Sprite& k : kSprites)
        overlaytest::expectDamagedRecordsRunClean(
            k.name, k.layer, w, h, src, [&] { return activeSprite(k); }, [&](Params& p, int slot, float v) {
                if (k.layer == 5)
                    p.previewscalingfactor = slot == 0 ? v : 1.0f;
            });
}

TEST_F(SpriteOverlays, RunByNameOnTheCPUInBothForcedModes) {
    const int w = 60, h = 50;
    const Image src = darkPicture(w, h, 21);
    for (const Sprite& k : kSprites)
        overlaytest::expectRunnerGivesTheDirectBytes(k.name, k.layer, w, h, src, [&] { return activeSprite(k); });
}

} // namespace
