// Synthetic photographs for the alignment tests: a smooth texture defined at every real position, so that a
// picture moved, turned or scaled by a known amount can be rendered exactly.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace aligntest {

inline float hashValue(int x, int y, uint32_t seed) {
    uint32_t h =
        static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return static_cast<float>(h & 0xFFFFu) / 65535.0f;
}

// Value noise on a grid of `cell` pixels, smoothly interpolated.
inline float noise(float x, float y, float cell, uint32_t seed) {
    const float gx = x / cell, gy = y / cell;
    const float fx = std::floor(gx), fy = std::floor(gy);
    const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    float tx = gx - fx, ty = gy - fy;
    tx = tx * tx * (3.0f - 2.0f * tx);
    ty = ty * ty * (3.0f - 2.0f * ty);
    const float a = hashValue(ix, iy, seed), b = hashValue(ix + 1, iy, seed);
    const float c = hashValue(ix, iy + 1, seed), d = hashValue(ix + 1, iy + 1, seed);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

// Brightness 0..1 of the scene at a real position.
inline float scene(float x, float y, uint32_t seed = 7) {
    return 0.55f * noise(x, y, 23.0f, seed) + 0.3f * noise(x, y, 9.0f, seed + 1) +
           0.15f * noise(x, y, 4.0f, seed + 2);
}

// Renders an engine image: pixel (x, y) shows the scene at map(x, y), scaled by `gain`; colour channels
// weighted a little apart so that the image is not grey.
inline std::vector<uint16_t> render(int width, int height,
                                    const std::function<void(float, float, float&, float&)>& map,
                                    float gain = 1.0f, uint32_t seed = 7) {
    std::vector<uint16_t> img(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float sx = static_cast<float>(x), sy = static_cast<float>(y);
            map(sx, sy, sx, sy);
            const float v = std::min(1.0f, std::max(0.0f, scene(sx, sy, seed) * gain));
            uint16_t* p = img.data() + (static_cast<size_t>(y) * width + x) * 3;
            p[0] = static_cast<uint16_t>(v * 60000.0f);
            p[1] = static_cast<uint16_t>(v * 65000.0f);
            p[2] = static_cast<uint16_t>(v * 50000.0f);
        }
    return img;
}

inline std::vector<uint16_t> render(int width, int height, float gain = 1.0f, uint32_t seed = 7) {
    return render(
        width, height,
        [](float x, float y, float& ox, float& oy) {
            ox = x;
            oy = y;
        },
        gain, seed);
}

} // namespace aligntest
