// A synthetic picture with what real photographs have and plain gradients lack.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace oktest {

// A w x h picture built like a landscape photograph, for the comparisons that the plain fixtures flatter: a
// sky of gentle gradients with a clipped sun, hills of layered texture down to deep shadow, a house whose
// hard edges and windows jump by most of the scale, and sensor grain of about 0.4 % everywhere. Large nearly
// flat areas (where thresholds of the edge terms sit), full highlights, values near 0 and non-black edge
// pixels are what a real picture has and the gradient fixture lacks.
inline std::vector<uint16_t> photoLikeImage(int w, int h) {
    std::vector<uint16_t> img(static_cast<size_t>(w) * h * 3);
    uint32_t s = 4711u;
    const auto grain = [&s] {
        s = s * 1664525u + 1013904223u;
        return (static_cast<double>(s >> 8) / 16777216.0 - 0.5) * 0.008;
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double u = static_cast<double>(x) / w, v = static_cast<double>(y) / h;
            const double horizon = 0.45 + 0.08 * std::sin(u * 7.0) + 0.04 * std::sin(u * 19.0 + 1.0);
            double c[3];
            if (v < horizon) {
                c[0] = 0.38 + 0.2 * v;
                c[1] = 0.52 + 0.18 * v;
                c[2] = 0.86 - 0.05 * v;
                const double sun = std::hypot(u - 0.78, (v - 0.16) * h / w);
                if (sun < 0.05) {
                    c[0] = c[1] = c[2] = 1.2;
                } else if (sun < 0.12) {
                    const double glow = (0.12 - sun) / 0.07;
                    for (double& k : c)
                        k += 0.5 * glow * glow;
                }
            } else {
                const double depth = (v - horizon) / (1.0 - horizon);
                const double texture = 0.08 * std::sin(x * 0.9 + 3.0 * std::sin(y * 0.31)) +
                                       0.05 * std::sin(x * 0.23 - y * 0.57) +
                                       0.03 * std::sin(x * 2.1 + y * 1.7);
                const double shade = std::max(0.0, 1.0 - 1.1 * depth * depth) * (0.75 + texture);
                c[0] = 0.22 * shade + 0.02;
                c[1] = 0.36 * shade + 0.01;
                c[2] = 0.12 * shade;
            }
            // a house: bright wall, dark roof, black windows
            if (u > 0.18 && u < 0.42 && v > 0.38 && v < 0.8) {
                const bool roof = v < 0.48;
                const bool window =
                    !roof && (static_cast<int>(u * 60) % 3 == 1) && (static_cast<int>(v * 40) % 3 == 1);
                const double wall = 0.82 - 0.25 * (u - 0.18);
                c[0] = roof ? 0.3 : window ? 0.02 : wall;
                c[1] = roof ? 0.1 : window ? 0.02 : wall * 0.94;
                c[2] = roof ? 0.08 : window ? 0.03 : wall * 0.85;
            }
            for (int k = 0; k < 3; ++k) {
                const double val = std::clamp(c[k] + grain(), 0.0, 1.0);
                img[(static_cast<size_t>(y) * w + x) * 3 + k] = static_cast<uint16_t>(val * 65535.0);
            }
        }
    return img;
}

} // namespace oktest
