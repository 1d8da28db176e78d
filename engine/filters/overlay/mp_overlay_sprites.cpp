// Sprites scattered over the picture from textures: snow flakes in ten depth layers, air bubbles rising from
// an emitter and coloured soap bubbles around it. The sprites are drawn on the dispatcher's thread in the
// generator's order; only the finishing pass runs in row tasks.
#include "mp_overlay.h"
#include "mp_overlay_frame.h"

#include "../../mp_layer.h"
#include "../../mp_progress.h"
#include "../../mp_settings.h"
#include "../noise/mp_noise_frame.h"
#include "../texture/mp_texture_frame.h"

#include <algorithm>
#include <cstring>

using namespace mp_texture;

namespace {

// Adds light to a 16-bit RGB picture sprite by sprite; drawing a sprite never darkens a pixel.
// Each public effect hands spriteFrame a callback that seeds the generator, reads its textures and
// draws into dst, after which spriteFrame runs the composite task if the layer needs it. Snow
// takes its flakes from one atlas, while both bubble effects share six textures and the loop in
// drawBubbles. The random sequence is shared state: the number and order of MP_Random calls decide
// the picture, so a draw added, removed or moved changes the sprites after it.
constexpr int kFlakeSlot = 32;
constexpr int kAtlasWidth = 576, kAtlasHeight = 640;
constexpr int kBubbleSlot = 40, kBubbleCount = 6;

// Unlike plain %, the result is not negative for n > 0: wrap(-3, 100) is 97.
inline int64_t wrap(int64_t v, int64_t n) {
    const int64_t m = v % n;
    return m < 0 ? m + n : m;
}

// The sum is capped before it is narrowed, since 60000 + 10000 would otherwise come out as 4464
// and leave a dark spot. A negative v counts as 0.
inline void addSaturated(uint16_t* px, int c, int64_t v) {
    px[c] = static_cast<uint16_t>(std::min<int64_t>(65535, px[c] + std::max<int64_t>(0, v)));
}

inline void report(float done) {
    if (MP_KernelProgress.step >= 0)
        MP_ReportProgress(MP_KernelProgress.step, done * MP_KernelProgress.scale + MP_KernelProgress.offset);
}

// The common frame: the scratch copy of the source (the finishing pass's base), the destination holding the
// source, the sprites drawn into it by draw(work), and the finishing pass when the layer asks for it. -1
// before anything is written when the scratch buffer cannot be had.
template <class Draw>
int spriteFrame(int width, int height, const uint16_t* src, uint16_t* dst, Params* p, int layerSlot,
                MP_TaskFunc composite, Draw&& draw) {
    int rc = 0;
    uint16_t* base = MP_BeginOnSourceCopy(width, height, src, dst, p, 0, true, rc);
    if (!base)
        return rc;
    draw(dst);
    // The sprites are already in dst, so a failure here skips the finishing pass and still returns
    // 0.
    if (MP_PrepareGeometrySets(width, height, layerSlot + 1, p) < 0)
        return 0;
    if (MP_NeedsFullRowTask(p, layerSlot)) {
        TaskFuncParams tmpl = beginJob(width, height, base, dst, p, layerSlot, Texture());
        // base keeps the untouched source, while dst is both the sprite picture given to the
        // composite and its output.
        KernelJob.aux[MP_COMPOSITE_EFFECT] = dst;
        MP_RunRowBatches(composite, tmpl, height, MP_CADENCE_NONE);
    }
    return 0;
}

// --- snow ----------------------------------------------------------------------------------------------

bool atlasFits(const Texture& atlas) {
    // The atlas is a grid of 64-pixel cells: eight columns of flakes, a ninth of masks, ten rows.
    // A larger one works because rows are found by its real width; a smaller one would be read
    // past its end.
    return !atlas.empty() && atlas.width >= kAtlasWidth && atlas.height >= kAtlasHeight;
}

// The flakes of depth layer i, drawn in the generator's order.
void drawSnowLayer(int i, int width, int height, uint16_t* img, const Params* p, const Texture& atlas) {
    const float ps = previewScale(p);
    const float N = unit(p, 2) * 5.06591778e-06f;
    // About 400 flakes per layer at setting 0 and 40000 at setting 1, for a preview scale of 1.
    const int64_t n = MP_TruncIndex((unit(p, 0) * 0.99f + 0.01f) * 40000.0f * ps);
    const float sizeFactor = unit(p, 1) * 0.99f + 0.01f;
    const size_t stride = static_cast<size_t>(atlas.width) * 3;
    const uint16_t* T = atlas.data;
    auto green = [&](int x, int y) { return static_cast<int64_t>(T[static_cast<size_t>(y) * stride + 3 * x + 1]); };
    const float colScale = static_cast<float>(width) * (1.0f / 32768.0f);
    const float rowScale = static_cast<float>(height) * (1.0f / 32768.0f);
    {
        const float depth = static_cast<float>(i) * ps;
        for (int64_t f = 0; f < n; ++f) {
            int r[13];
            // All twelve draws are taken up front, so each flake uses the same share of the
            // sequence whatever its size or place.
            for (int k = 1; k <= 12; ++k)
                r[k] = MP_Random();
            // K picks the atlas row and with it the flake's size. Layer 0 has depth 0 and so K =
            // 9; in layer 9, with scale and size factor 1, K runs from 9 down to 1.
            const int K = 9 - static_cast<int>(static_cast<float>(r[1] & 0x7fff) * depth * (1.0f / 32768.0f) *
                                               sizeFactor);
            // L pixels are left out on each side of the cell: K = 9 keeps rows 27 to 36, a 10 by
            // 10 flake, and K = 1 keeps 3 to 60, 58 by 58.
            const int L = 3 * K;
            if (L >= 64 - L)
                continue;
            const int s[3] = {r[2] & 7, r[3] & 7, r[4] & 7};
            const int q[3] = {r[5] % 10, r[6] % 10, r[7] % 10};
            // With a 15-bit draw and setting 1 a weight reaches 2719 of 16384, about a sixth, so
            // the three flake patterns together stay below half strength.
            const int64_t W[3] = {MP_TruncIndex(static_cast<float>(r[8]) * N * 16384.0f),
                                  MP_TruncIndex(static_cast<float>(r[9]) * N * 16384.0f),
                                  MP_TruncIndex(static_cast<float>(r[10]) * N * 16384.0f)};
            const int x = static_cast<int>(static_cast<float>(r[11]) * colScale);
            const int y = static_cast<int>(static_cast<float>(r[12]) * rowScale);
            for (int rr = L; rr <= 63 - L; ++rr) {
                // Rows and columns wrap whatever the panorama setting, so a flake crossing one
                // edge goes on at the opposite one.
                uint16_t* line = img + static_cast<size_t>(wrap(y + rr, height)) * static_cast<size_t>(width) * 3;
                for (int c = L; c <= 63 - L; ++c) {
                    int64_t v = 0;
                    for (int k = 0; k < 3; ++k) {
                        const int64_t S = green(s[k] * 64 + c, K * 64 + rr);
                        const int64_t M = green(512 + c, q[k] * 64 + rr);
                        // Halving both factors and shifting by 14 divides flake times mask by
                        // 65536. Two values of 65535 give 65532, and W = 2719 then adds 10875.
                        v += (W[k] * (((S >> 1) * (M >> 1)) >> 14)) >> 14;
                    }
                    uint16_t* px = line + static_cast<size_t>(wrap(x + c, width)) * 3;
                    for (int ch = 0; ch < 3; ++ch)
                        addSaturated(px, ch, v);
                }
            }
        }
    }
}

void drawSnow(int width, int height, uint16_t* img, const Params* p, const Texture& atlas) {
    for (int i = 0; i < 10; ++i) {
        drawSnowLayer(i, width, height, img, p, atlas);
        report(static_cast<float>(i) / 9.0f);
    }
}

// --- bubbles -------------------------------------------------------------------------------------------

// The six bubble textures, present only when every slot holds one of slot 40's size.
struct Bubbles {
    // These pointers are borrowed and not freed here. After an early return some may already be
    // set, so test ok and not the pointers.
    const uint16_t* data[kBubbleCount] = {};
    int Tw = 0, Th = 0;
    bool ok = false;
    Bubbles() {
        const Texture first = readTexture(kBubbleSlot);
        if (first.empty())
            return;
        for (int k = 0; k < kBubbleCount; ++k) {
            const Texture t = readTexture(kBubbleSlot + k);
            if (t.empty() || t.width != first.width || t.height != first.height)
                return;
            data[k] = t.data;
        }
        Tw = first.width;
        Th = first.height;
        ok = true;
    }
};

// Visits the pixels of a bubble of radius E centred at (Xc, Yc): rows inside the image, columns inside it or
// wrapped in panorama mode; texel(px, dr, dc) gets the pixel and the offsets from the centre.
template <class Texel>
void stampBubble(int width, int height, uint16_t* img, int64_t Xc, int64_t Yc, int64_t E, bool pano, Texel&& texel) {
    for (int64_t row = std::max<int64_t>(0, Yc - E); row <= std::min<int64_t>(height - 1, Yc + E); ++row) {
        uint16_t* line = img + static_cast<size_t>(row) * static_cast<size_t>(width) * 3;
        // For width 100, Xc = 98 and E = 5 the columns are 93 to 103; panorama mode sends 100 to
        // 103 to columns 0 to 3, otherwise they are dropped.
        for (int64_t col = Xc - E; col <= Xc + E; ++col) {
            int64_t x = col;
            if (pano)
                x = wrap(col, width);
            else if (col < 0 || col >= width)
                continue;
            texel(line + static_cast<size_t>(x) * 3, row - Yc, col - Xc);
        }
    }
}

inline float rel11(int r) { return static_cast<float>(r & 0x7ff) / 2047.0f; }

// What both bubble kinds read from their record: the emitter's spread and place, the size factor, the
// brightness in 14-bit steps, panorama wrapping and the textures' half size.
struct BubbleSettings {
    int64_t Iq;
    float Em, ex, ey, sizeFactor;
    bool pano;
    int hw, hh;
};

// Draws the record's number of bubbles, each by one call of bubble(settings) in the generator's order, with a
// progress report after every 128th and after the last.
template <class Bubble>
void drawBubbles(const Params* p, const Bubbles& b, Bubble&& bubble) {
    // About 10 to 1000 bubbles. The preview scale changes their size but not their count, so a
    // scaled preview keeps the same bubbles at the same relative places.
    const int count = static_cast<int>((unit(p, 0) * 0.99f + 0.01f) * 1000.0f);
    BubbleSettings s;
    s.Iq = static_cast<int64_t>(unit(p, 2) * 16383.0f);
    s.Em = unit(p, 3);
    s.ex = unit(p, 4, 0);
    s.ey = unit(p, 4, 1);
    s.sizeFactor = (unit(p, 1) * 0.99f + 0.01f) * previewScale(p);
    s.pano = MP_UI_GetPanoramaMode() != 0;
    s.hw = b.Tw >> 1;
    s.hh = b.Th >> 1;
    for (int i = 0; i < count; ++i) {
        bubble(s);
        if ((i + 1) % 128 == 0 || i + 1 == count)
            report(static_cast<float>(i + 1) / static_cast<float>(count));
    }
}

void drawAirBubbles(int width, int height, uint16_t* img, const Params* p, const Bubbles& b) {
    drawBubbles(p, b, [&](const BubbleSettings& s) {
        // The start lies up to a quarter of Em either side of the emitter, in fractions of the
        // picture. One draw per statement fixes the order in which the generator is read.
        float x = (rel11(MP_Random()) - 0.5f) * (s.Em * 0.5f) + s.ex;
        float y = (rel11(MP_Random()) - 0.5f) * (s.Em * 0.5f) + s.ey;
        float vx = (rel11(MP_Random()) - 0.5f) * 0.002f;
        float vy = (rel11(MP_Random()) + 0.1f) * 0.001f;
        const int steps = MP_Random() & 0xff;
        // The sideways drift loses 1 percent per step while the rise speeds up by 0.0001. From vy
        // = 0.0006, 100 steps lift the bubble by 0.06 + 0.495 = 0.555 of the height.
        for (int step = 0; step < steps; ++step) {
            x += vx;
            vx *= 0.99f;
            y -= vy;
            vy += 0.0001f;
        }
        const int64_t E = MP_TruncIndex(static_cast<float>(MP_Random() & 0xff) * (1.0f / 256.0f) * s.sizeFactor *
                                        static_cast<float>(b.Tw));
        // Drawn before E is tested, so a bubble of radius 0 still uses its share of the sequence.
        const uint16_t* tex = b.data[MP_Random() % kBubbleCount];
        if (E > 0) {
            // Offsets -E to E map onto at most -(hh - 1) to hh - 1, so a texture 128 high is read
            // within rows 1 to 127.
            const float kr = static_cast<float>(s.hh - 1) / static_cast<float>(E);
            const float kc = static_cast<float>(s.hw - 1) / static_cast<float>(E);
            stampBubble(width, height, img, MP_TruncIndex(static_cast<float>(width) * x),
                        MP_TruncIndex(static_cast<float>(height) * y), E, s.pano,
                        [&](uint16_t* px, int64_t dr, int64_t dc) {
                            const int64_t tr = MP_TruncIndex(static_cast<float>(dr) * kr) + s.hh;
                            const int64_t tc = MP_TruncIndex(static_cast<float>(dc) * kc) + s.hw;
                            if (tr < 0 || tr >= b.Th || tc < 0 || tc >= b.Tw)
                                return;
                            const uint16_t* t = tex + (static_cast<size_t>(tr) * b.Tw + tc) * 3;
                            // Grey with the middle channel counted twice: 400, 800, 1200 give 800,
                            // and Iq = 8191 then adds 399. Values up to 128 are skipped.
                            const int64_t v = (t[2] + 2 * t[1] + t[0]) >> 2;
                            if (v <= 128)
                                return;
                            for (int ch = 0; ch < 3; ++ch)
                                addSaturated(px, ch, (v * s.Iq) >> 14);
                        });
        }
    });
}

void drawSoapBubbles(int width, int height, uint16_t* img, const Params* p, const Bubbles& b) {
    drawBubbles(p, b, [&](const BubbleSettings& s) {
        // The spread is half of Em either side, twice that of the air bubbles, and there is no
        // rising path afterwards.
        const float x = (rel11(MP_Random()) - 0.5f) * s.Em + s.ex;
        const float y = (rel11(MP_Random()) - 0.5f) * s.Em + s.ey;
        const int64_t A = MP_TruncIndex(static_cast<float>(MP_Random() & 0xff) * (1.0f / 256.0f) * s.sizeFactor *
                                        static_cast<float>(b.Tw) * 2.0f);
        const uint16_t* tex = b.data[MP_Random() % kBubbleCount];
        if (A > 0) {
            const float kr = static_cast<float>(s.hh - 1) / static_cast<float>(A);
            const float kc = static_cast<float>(s.hw - 1) / static_cast<float>(A);
            stampBubble(width, height, img, MP_TruncIndex(static_cast<float>(width) * x),
                        MP_TruncIndex(static_cast<float>(height) * y), A, s.pano,
                        [&](uint16_t* px, int64_t dr, int64_t dc) {
                            // Rows are read upside down: with 128 texture rows the bubble's top
                            // reads near row 126 and its bottom near row 0. Columns keep their
                            // direction.
                            const int64_t tr = b.Th - MP_TruncIndex(static_cast<float>(dr) * kr) - s.hh - 1;
                            const int64_t tc = s.hw + MP_TruncIndex(static_cast<float>(dc) * kc);
                            if (tr < 0 || tr >= b.Th || tc < 0 || tc >= b.Tw)
                                return;
                            const uint16_t* t = tex + (static_cast<size_t>(tr) * b.Tw + tc) * 3;
                            for (int ch = 0; ch < 3; ++ch)
                                addSaturated(px, ch, (s.Iq * t[ch]) >> 14);
                        });
        }
    });
}

} // namespace

// The generator is not seeded here, so drawing goes on from its current state. To repeat the
// layers of a full run, seed once as MP_calcPixelSnow does and draw layers 0 to 9 in order.
int MP_SnowDrawLayer(int layer, int width, int height, uint16_t* img, const Params* p) {
    const Texture atlas = readTexture(kFlakeSlot);
    if (!img || !p || layer < 0 || layer > 9 || width <= 0 || height <= 0 || !atlasFits(atlas))
        return -1;
    drawSnowLayer(layer, width, height, img, p, atlas);
    return 0;
}

int MP_calcPixelSnow(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* p) {
    return spriteFrame(width, height, src, dst, p, 3, MP_calcLayerCompositeRowsGeo4, [&](uint16_t* img) {
        // The fixed seed repeats the same flakes for the same settings and size. Without a fitting
        // atlas the frame goes on with the plain source copy.
        MP_SetRandomSeed(0x12345678);
        const Texture atlas = readTexture(kFlakeSlot);
        if (atlasFits(atlas))
            drawSnow(width, height, img, p, atlas);
    });
}

// Slots 0 to 4 are read as bubble settings, which leaves slot 5 for the layer, here and for the
// soap bubbles.
int MP_calcPixelAirBubbles(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* p) {
    return spriteFrame(width, height, src, dst, p, 5, MP_calcLayerCompositeRowsGeo6, [&](uint16_t* img) {
        MP_SetRandomSeed(0x12345678);
        const Bubbles b;
        if (b.ok)
            drawAirBubbles(width, height, img, p, b);
    });
}

int MP_calcPixelSoapBubbles(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* p) {
    return spriteFrame(width, height, src, dst, p, 5, MP_calcLayerCompositeRowsGeo6, [&](uint16_t* img) {
        MP_SetRandomSeed(static_cast<int32_t>(0x86315279u));
        const Bubbles b;
        if (b.ok)
            drawSoapBubbles(width, height, img, p, b);
    });
}
