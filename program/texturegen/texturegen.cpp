// Writes the program's textures into the given folder: raw 16-bit RGB, 6 bytes a texel, rows packed, no
// header, in the engine's in-memory layout. Every picture repeats seamlessly in both directions and is made
// from fixed seeds, so two runs write the same bytes.
//
//   slope maps (red and blue the slopes around 0.5, green the height): glass, paper, metal, puzzle
//   structure in green (grey): fabric weaves and cracks
//   the cube sheet: eight shaded cube sprites in bands of 64 rows, red 0 outside them
//   bubbles: six round bubble sprites, black outside
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint16_t> texels; // r, g, b
    Picture(int w, int h) : width(w), height(h), texels(size_t(w) * size_t(h) * 3, 0) {}
    void set(int x, int y, double r, double g, double b) {
        uint16_t* t = &texels[(size_t(y) * size_t(width) + size_t(x)) * 3];
        t[0] = quantise(r);
        t[1] = quantise(g);
        t[2] = quantise(b);
    }
    static uint16_t quantise(double v) { return uint16_t(std::lround(std::clamp(v, 0.0, 1.0) * 65535.0)); }
};

uint32_t hash(uint32_t seed, int32_t x, int32_t y) {
    uint32_t h = seed * 0x9E3779B1u ^ uint32_t(x) * 0x85EBCA77u ^ uint32_t(y) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}
double unit(uint32_t seed, int x, int y) { return double(hash(seed, x, y) & 0xFFFFFF) / double(0xFFFFFF); }

int wrap(int v, int n) { return ((v % n) + n) % n; }
double smooth(double t) { return t * t * (3.0 - 2.0 * t); }

// Value noise on a lattice of cx x cy cells that repeats over the unit square; (u, v) in cells.
double valueNoise(uint32_t seed, double u, double v, int cx, int cy) {
    const int x0 = int(std::floor(u));
    const int y0 = int(std::floor(v));
    const double fx = smooth(u - x0);
    const double fy = smooth(v - y0);
    const auto at = [&](int x, int y) { return unit(seed, wrap(x, cx), wrap(y, cy)); };
    const double a = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * fx;
    const double b = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * fx;
    return a + (b - a) * fy;
}

// Octaves of value noise, each twice as fine; s, t in 0..1 across the picture; 0..1.
double fractal(uint32_t seed, double s, double t, int cx, int cy, int octaves, double gain = 0.5) {
    double sum = 0.0, norm = 0.0, amplitude = 1.0;
    for (int o = 0; o < octaves; ++o) {
        sum += amplitude * valueNoise(seed + uint32_t(o) * 101u, s * cx, t * cy, cx, cy);
        norm += amplitude;
        amplitude *= gain;
        cx *= 2;
        cy *= 2;
    }
    return sum / norm;
}

// Distance to the nearest and second nearest of one random point per cell (cells of a cx x cy grid that
// repeats over the picture), in cell units.
void worley(uint32_t seed, double s, double t, int cx, int cy, double& f1, double& f2) {
    const double u = s * cx, v = t * cy;
    const int x0 = int(std::floor(u)), y0 = int(std::floor(v));
    f1 = f2 = 1e9;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int gx = x0 + dx, gy = y0 + dy;
            const double px = gx + unit(seed, wrap(gx, cx), wrap(gy, cy));
            const double py = gy + unit(seed + 7u, wrap(gx, cx), wrap(gy, cy));
            const double d = std::hypot(px - u, py - v);
            if (d < f1) {
                f2 = f1;
                f1 = d;
            } else if (d < f2) {
                f2 = d;
            }
        }
}

// A slope map from a height field (0..1 per texel): red and blue the slopes, scaled by strength.
Picture slopeMap(int w, int h, const std::vector<double>& height, double strength) {
    Picture p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto H = [&](int xx, int yy) { return height[size_t(wrap(yy, h)) * w + size_t(wrap(xx, w))]; };
            const double dx = (H(x + 1, y) - H(x - 1, y)) * 0.5 * strength;
            const double dy = (H(x, y + 1) - H(x, y - 1)) * 0.5 * strength;
            p.set(x, y, 0.5 + dx, H(x, y), 0.5 + dy);
        }
    return p;
}

template <typename F>
std::vector<double> field(int w, int h, F f) {
    std::vector<double> out(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out[size_t(y) * w + x] = std::clamp(f(double(x) / w, double(y) / h, x, y), 0.0, 1.0);
    return out;
}

Picture glass() {
    const int n = 993;
    // Pebbled glass: soft ridges of a coarse noise with fine ripples.
    const auto height = field(n, n, [](double s, double t, int, int) {
        const double ridge = 1.0 - std::fabs(fractal(2u, s, t, 31, 31, 3) * 2.0 - 1.0);
        return 0.15 + 0.7 * ridge * ridge + 0.15 * fractal(3u, s, t, 124, 124, 2);
    });
    return slopeMap(n, n, height, 12.0);
}

Picture paper(int i) {
    const int n = 512;
    const uint32_t seed = 100u + uint32_t(i);
    const int fibre = 8 + 4 * (i % 4);
    const auto height = field(n, n, [&](double s, double t, int, int) {
        const double grain = fractal(seed, s, t, 64, 64, 3, 0.6);
        const double fibres = fractal(seed + 50u, s, t, fibre * 4, fibre, 2);
        return 0.25 + 0.35 * grain + 0.3 * fibres;
    });
    return slopeMap(n, n, height, 6.0 + i);
}

Picture metal(int i) {
    const int n = 512;
    const uint32_t seed = 200u + uint32_t(i);
    const auto height = field(n, n, [&](double s, double t, int, int) {
        if (i % 2 == 1) { // brushed: long streaks along x
            return 0.2 + 0.6 * fractal(seed, s, t, 2, 128, 3);
        }
        double f1, f2; // hammered: round dents
        worley(seed, s, t, 8 + 2 * i, 8 + 2 * i, f1, f2);
        return 0.15 + 0.7 * std::min(1.0, f1 * 1.4) + 0.15 * fractal(seed + 9u, s, t, 32, 32, 2);
    });
    return slopeMap(n, n, height, 8.0);
}

Picture puzzle(int i, int w, int h) {
    const uint32_t seed = 300u + uint32_t(i);
    const int cell = (i == 6) ? 256 : 128;
    const int cx = w / cell, cy = h / cell;
    const double r = cell * 0.16;
    // Each cell's right and bottom edge carries a round tab that one of its two pieces pushes into the
    // other; the owner of a texel is its cell unless a neighbour's tab covers it.
    const auto tabOut = [&](int ex, int ey, bool vertical) {
        return (hash(seed, wrap(ex, cx) * 2 + (vertical ? 0 : 1), wrap(ey, cy)) & 1u) != 0;
    };
    std::vector<int> owner(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int gx = x / cell, gy = y / cell;
            const double px = x + 0.5, py = y + 0.5;
            int id = gy * cx + gx;
            // (edge cell, vertical?, this cell is the edge's first cell?)
            const struct {
                int ex, ey;
                bool vertical, first;
            } edges[4] = {{gx, gy, true, true}, {gx - 1, gy, true, false}, {gx, gy, false, true},
                          {gx, gy - 1, false, false}};
            for (const auto& e : edges) {
                const bool intoSecond = tabOut(e.ex, e.ey, e.vertical);
                if (intoSecond == !e.first)
                    continue; // the tab points away from this cell
                // The edge line and the tab's centre, pushed into this cell.
                const double line = e.vertical ? (e.ex + 1) * cell : (e.ey + 1) * cell;
                const double centre = line + (e.first ? -0.8 * r : 0.8 * r);
                const double along = e.vertical ? (gy + 0.5) * cell : (gx + 0.5) * cell;
                const double d = e.vertical ? std::hypot(px - centre, py - along) : std::hypot(px - along, py - centre);
                if (d < r) {
                    const int ox = e.vertical ? (e.first ? gx + 1 : gx - 1) : gx;
                    const int oy = e.vertical ? gy : (e.first ? gy + 1 : gy - 1);
                    id = wrap(oy, cy) * cx + wrap(ox, cx);
                    break;
                }
            }
            owner[size_t(y) * w + x] = id;
        }
    // Height: distance to the nearest texel of another piece, up to R texels, so the joins are grooves.
    const int R = 3;
    const auto height = field(w, h, [&](double s, double t, int x, int y) {
        const int me = owner[size_t(y) * w + x];
        int best = R * R + 1;
        for (int dy = -R; dy <= R; ++dy)
            for (int dx = -R; dx <= R; ++dx)
                if (owner[size_t(wrap(y + dy, h)) * w + size_t(wrap(x + dx, w))] != me)
                    best = std::min(best, dx * dx + dy * dy);
        const double d = std::min(1.0, std::sqrt(double(best)) / R);
        return 0.1 + 0.8 * d + 0.1 * fractal(seed, s, t, w / 64, h / 64, 2);
    });
    return slopeMap(w, h, height, 3.0);
}

Picture fabric(int i) {
    const int n = 512;
    const int period = (i % 3 == 0) ? 8 : (i % 3 == 1) ? 16 : 32; // thread width in texels
    const uint32_t seed = 400u + uint32_t(i);
    Picture p(n, n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const int tx = x % period, ty = y % period;
            const bool horizontalOnTop = ((x / period + y / period + (i & 1)) % 2) == 0;
            const double across = (horizontalOnTop ? ty : tx) + 0.5;
            const double profile = std::sin(3.14159265358979 * across / period); // 0 at the thread edges
            const double g = 0.3 + 0.5 * profile + 0.1 * (fractal(seed, double(x) / n, double(y) / n, 64, 64, 2) - 0.5);
            p.set(x, y, g, g, g);
        }
    return p;
}

Picture crack(int i) {
    const int n = 512;
    const uint32_t seed = 500u + uint32_t(i);
    const int cells = 4 + 2 * i;
    Picture p(n, n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const double s = double(x) / n, t = double(y) / n;
            double f1, f2;
            worley(seed, s, t, cells, cells, f1, f2);
            const double edge = (f2 - f1) * cells * 2.0; // about 0 on a crack
            const double crackDepth = 1.0 - smooth(std::clamp(edge / 0.35, 0.0, 1.0));
            const double g = 0.62 + 0.12 * (fractal(seed + 3u, s, t, 32, 32, 3) - 0.5) - 0.5 * crackDepth;
            p.set(x, y, g, g, g);
        }
    return p;
}

Picture cubes() {
    const int n = 512;
    Picture p(n, n);
    // Pointy-top cube sprites of side 4k + 2 for size index k = 1..8, each in its own 64-row band: the top
    // face brightest, the left face as the average colour, the right face darker (factor = texel × 1.5/65535).
    const double top = 1.3 / 1.5, left = 1.0 / 1.5, right = 0.7 / 1.5;
    for (int k = 1; k <= 8; ++k) {
        const int side = 4 * k + 2;
        const double c = side * 0.5, q = side * 0.25;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const double px = x + 0.5, py = y + 0.5;
                const double slope = q / c;
                const double upper = std::fabs(px - c) * slope;        // top edges of the hexagon
                const double lower = side - std::fabs(px - c) * slope; // bottom edges
                if (py < upper || py > lower)
                    continue;
                const double middle = 2.0 * q - std::fabs(px - c) * slope; // the top face's lower edges
                const double v = py < middle ? top : (px < c ? left : right);
                p.set(x, 64 * (k - 1) + y, v, v, v);
            }
    }
    return p;
}

Picture bubble(int i) {
    const int n = 128;
    Picture p(n, n);
    const double c = n * 0.5, radius = n * 0.5 - 1.0;
    // A thin bright rim, a faint body, a highlight upper left; a hue that moves over the rim.
    const double hue = i * 1.05;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const double dx = x + 0.5 - c, dy = y + 0.5 - c;
            const double d = std::hypot(dx, dy) / radius;
            if (d >= 1.0)
                continue;
            const double rim = std::pow(d, 6.0);
            const double highlight = std::exp(-(std::pow(dx + radius * 0.35, 2) + std::pow(dy + radius * 0.35, 2)) /
                                              (2.0 * std::pow(radius * 0.12, 2)));
            const double angle = std::atan2(dy, dx) + hue;
            const double base = 0.08 + 0.75 * rim;
            const double r = base * (0.75 + 0.25 * std::cos(angle)) + highlight * 0.9;
            const double g = base * (0.75 + 0.25 * std::cos(angle + 2.094)) + highlight * 0.9;
            const double b = base * (0.75 + 0.25 * std::cos(angle + 4.189)) + highlight * 0.9;
            p.set(x, y, r, g, b);
        }
    return p;
}

bool write(const std::string& folder, const std::string& name, const Picture& picture) {
    const std::string path = folder + "/" + name;
    const std::string temporary = path + ".part";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) {
        std::fprintf(stderr, "cannot write %s\n", temporary.c_str());
        return false;
    }
    const size_t count = picture.texels.size();
    const bool written = std::fwrite(picture.texels.data(), sizeof(uint16_t), count, file) == count;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

std::string numbered(const char* stem, int number, int digits) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s%0*d.dat", stem, digits, number);
    return buffer;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    bool ok = write(folder, "2d_structure.dat", glass()) && write(folder, "2d_cubes.dat", cubes());
    for (int i = 1; ok && i <= 7; ++i)
        ok = write(folder, numbered("2d_Fabric", i, 2), fabric(i)) && write(folder, numbered("2d_crack", i, 2), crack(i)) &&
             write(folder, numbered("2d_paper", i, 2), paper(i)) && write(folder, numbered("2d_metal", i, 2), metal(i));
    const int puzzleSize[7][2] = {{1024, 768}, {768, 1024}, {512, 512}, {1024, 1024}, {1024, 768}, {768, 1024}, {512, 512}};
    for (int i = 1; ok && i <= 7; ++i)
        ok = write(folder, numbered("2d_puzzle", i, 1), puzzle(i, puzzleSize[i - 1][0], puzzleSize[i - 1][1]));
    for (int i = 1; ok && i <= 6; ++i)
        ok = write(folder, numbered("2d_bubble", i, 1), bubble(i));
    return ok ? 0 : 1;
}
