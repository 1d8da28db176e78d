// Set-up shared by the texture kernel tests: generated textures put into registry slots, records that make
// each kernel do something, and the table of the ten kernels with their slots.
#pragma once

#include "test_noise_support.h"

#include "engine/filters/texture/mp_texture.h"
#include "engine/mp_settings.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace texturetest {

using noisetest::Image;

// Fills a slot with a w x h texture whose texel (x, y) gets fn(x, y, rgb).
template <class Fn>
inline void putTexture(int slot, int w, int h, Fn&& fn) {
    ASSERT_EQ(MP_UI_AllocTexture(slot, w, h, 6, 0), 0);
    uint16_t* t = MP_GetTextureData(slot);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            fn(x, y, t + (static_cast<size_t>(y) * w + x) * 3);
}

// Every texel (v, v, v).
inline void putFlat(int slot, int w, int h, uint16_t v) {
    putTexture(slot, w, h, [v](int, int, uint16_t* t) { t[0] = t[1] = t[2] = v; });
}

// A seamless bump map: red and blue slopes and a green height that vary across the texture.
inline void putBumps(int slot, int w = 64, int h = 48) {
    putTexture(slot, w, h, [w, h](int x, int y, uint16_t* t) {
        const double a = 2.0 * M_PI * x / w, b = 2.0 * M_PI * y / h;
        t[0] = static_cast<uint16_t>(32768 + 20000 * std::cos(a) * std::sin(b));
        t[1] = static_cast<uint16_t>(32768 + 30000 * std::sin(a + b));
        t[2] = static_cast<uint16_t>(32768 + 20000 * std::sin(a) * std::cos(2 * b));
    });
}

// The cube sheet: 512 x 512, in each band of 64 rows a disc of texels 43690 (shading factor 1.0) whose size
// follows the band's cube size; 0 (no cube) around it.
inline void putCubeSheet(int slot, int w = 512, int h = 512) {
    putTexture(slot, w, h, [](int x, int y, uint16_t* t) {
        const int n = y / 64 + 1;
        const int r = y % 64;
        const int R = 2 * n + 1;
        const int dx = x - R, dy = r - R;
        const uint16_t v = dx * dx + dy * dy <= R * R ? 43690 : 0;
        t[0] = t[1] = t[2] = v;
    });
}

// The dust sheet: 512 x 512 white, a black disc of radius 40 in the middle of each 128 x 128 sprite.
inline void putDustSheet(int slot, int w = 512, int h = 512) {
    putTexture(slot, w, h, [](int x, int y, uint16_t* t) {
        const int dx = x % 128 - 64, dy = y % 128 - 64;
        const uint16_t v = dx * dx + dy * dy <= 40 * 40 ? 0 : 65535;
        t[0] = t[1] = t[2] = v;
    });
}

// The ten kernels with their slots.
struct TextureKernel {
    const char* name;
    int typ;        // texture slider's slot, -1 none
    int first;      // first texture slot it reads
    int layer;      // layer slot (geometry = layer + 1)
    int light;      // position slot, -1 none
    int colour;     // colour slot, -1 none
    int curve;      // curve slot, -1 none
};

const TextureKernel kKernels[] = {
    {"MP_calcPixelStructureMetal", 0, 25, 5, 4, -1, -1},   {"MP_calcPixelGlasStruct", -1, 2, 3, 2, -1, -1},
    {"MP_calcPixelStructureCloth", 0, 4, 4, -1, -1, -1},   {"MP_calcPixelStructureCrack", 0, 11, 4, -1, -1, -1},
    {"MP_calcPixelStructurePaper", 0, 18, 4, -1, 3, -1},   {"MP_calcPixelStructurePuzzle", 0, 33, 4, 3, -1, -1},
    {"MP_calcPixelStructureStone", 0, 200, 6, 5, -1, -1},  {"MP_calcPixelCubify", -1, 3, 4, -1, -1, 3},
    {"MP_calcPixelStructureDust", 0, 61, 6, 5, -1, -1},
};
// The seven tiled reliefs are the first seven rows.
constexpr int kReliefCount = 7;

// Textures for every kernel's first slot.
inline void putAllTextures() {
    for (int slot : {25, 2, 4, 11, 18, 33, 200})
        putBumps(slot);
    putCubeSheet(3);
    putDustSheet(61);
}

// Besides those, every slot the placed overlays, the flake atlas, the sprites and the six bubbles read: with
// them every kernel of the name table finds its pictures.
inline void putEveryTexture() {
    putAllTextures();
    for (int slot = 110; slot <= 133; ++slot)
        putBumps(slot, 16, 12);
    for (int slot = 140; slot <= 171; ++slot)
        putBumps(slot, 16, 12);
    for (int slot : {240, 250, 260, 280, 281, 291, 300, 310, 323, 340, 345})
        putBumps(slot, 32, 24);
    putBumps(32, 576, 640);
    for (int k = 0; k < 6; ++k)
        putBumps(40 + k, 64, 64);
}

// A record on which the kernel does something visible: sliders at s, the light and position a little off the
// middle, a tinted colour, the curve at 1 and the normal layer at 100 %.
inline std::unique_ptr<Params> active(const TextureKernel& k, float s = 0.6f) {
    auto p = noisetest::params();
    for (int i = 0; i < k.layer; ++i)
        p->p[i][0] = s;
    if (k.typ >= 0)
        p->p[k.typ][0] = 0.0f;
    if (k.light >= 0) {
        p->p[k.light][0] = 0.3f;
        p->p[k.light][1] = 0.7f;
    }
    if (k.colour >= 0) {
        p->p[k.colour][2] = 0.9f;
        p->p[k.colour][3] = 0.6f;
        p->p[k.colour][4] = 0.3f;
    }
    if (k.curve >= 0)
        colourtest::flatCurve(*p, k.curve, 1.0f);
    noisetest::setLayer(*p, k.layer, 0, 100);
    return p;
}

} // namespace texturetest
