/*
 * Edits signed 16-bit masks in place under a round brush and keeps one cached cursor picture. Both
 * mask operations cut the centre to a whole pixel, walk the circle's rows clipped to the mask, and
 * take a row's half width and its falloff from the same remainder, R squared minus dy squared. The
 * stroke first blurs a copied window and then mixes from that copy. Stroke and cursor get their
 * memory from the same allocator and give up quietly when it returns null.
 */
#include "engine/fusion/mp_brush.h"

#include "engine/fusion/mp_align_settings.h"
#include "engine/mp_params.h"
#include "engine/mp_settings.h"
#include "engine/mp_support.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Atomic because strokes on different masks may allocate from several threads at once.
std::atomic<bool> g_failMemory{false};
int g_cursorDraws = 0;

// Positions are held in 64 bits and limited so that sums with a radius stay in range; the stroke's radius is
// truncated into 64 bits before its bound is checked.
constexpr int64_t kMaxRadius = 2000000000LL;
constexpr double kMaxPosition = 4.0e9;

int64_t truncPosition(float v) {
    // Limiting comes before the cast, since a float can lie far outside 64 bits and such a cast is
    // undefined. The cast cuts towards zero: 10.9 becomes 10 and -0.5 becomes 0.
    const double d = std::max(-kMaxPosition, std::min(kMaxPosition, static_cast<double>(v)));
    return static_cast<int64_t>(d);
}

int64_t truncRadius(float radius) {
    if (radius >= static_cast<float>(kMaxRadius))
        return kMaxRadius;
    if (radius <= -1.0f)
        return -1;
    return static_cast<int64_t>(radius);
}

int64_t clampI(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

} // namespace

void MP_RepairTestFailMemory(bool fail) { g_failMemory = fail; }

void* MP_RepairAlloc(uint64_t bytes) {
    // Zero bytes and anything above 2^40 are refused before malloc is asked. A granted block is
    // released with free.
    if (g_failMemory.load() || bytes == 0 || bytes > (uint64_t(1) << 40))
        return nullptr;
    return std::malloc(static_cast<size_t>(bytes));
}

void MP_BrushStamp(int width, int height, float x, float y, int16_t* mask, float radius, float strength) {
    if (!mask || width < 1 || height < 1)
        return;
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(radius) || !std::isfinite(strength))
        return;
    // R, R^2 and M in double: exact for every radius an image can use (R^2 below 2^53), and defined for any
    // finite radius beyond.
    const double R = std::trunc(static_cast<double>(radius));
    const int64_t cx = truncPosition(x);
    const int64_t cy = truncPosition(y);
    // M uses the truncated radius and F the exact one. Radius 10 gives 100 / 100 at the centre,
    // the full strength; radius 10.5 gives 100 / 110.25, about 0.91 of it.
    const float F = radius > 0.0f ? strength / (radius * radius) : strength;
    const auto clampRow = [&](double v) { return static_cast<int64_t>(std::max(0.0, std::min(double(height - 1), v))); };
    const int64_t r0 = clampRow(static_cast<double>(cy) - R);
    const int64_t r1 = clampRow(static_cast<double>(cy) + R);
    for (int64_t row = r0; row <= r1; ++row) {
        const double dy = static_cast<double>(row - cy);
        const double M = R * R - dy * dy;
        // A circle wholly above or below the mask has both row ends clamped to the same edge row;
        // that row lies further than R from the centre, so it is dropped here.
        if (M < 0.0)
            continue;
        const double n = std::trunc(static_cast<double>(std::sqrt(static_cast<float>(M))));
        // The cap keeps the cast and cx +- N inside 64 bits when a huge finite radius is given.
        const int64_t N = static_cast<int64_t>(std::min(n, 2.0 * kMaxPosition));
        if (cx - N >= width || cx + N < 0)
            continue;
        const int64_t c0 = std::max<int64_t>(cx - N, 0);
        const int64_t c1 = std::min<int64_t>(cx + N, width - 1);
        int16_t* line = mask + row * width;
        for (int64_t col = c0; col <= c1; ++col) {
            const double dx = static_cast<double>(col - cx);
            float change = static_cast<float>(M - dx * dx) * F * 32767.0f;
            // Beyond +-65534 the clamp below gives the same value; keeps the truncation defined.
            change = std::max(-65534.0f, std::min(65534.0f, change));
            const int32_t v = line[col] + static_cast<int32_t>(change);
            line[col] = static_cast<int16_t>(std::max(-32767, std::min(32767, v)));
        }
    }
}

void MP_BrushStroke(int width, int height, float x, float y, int16_t* mask, float radius) {
    if (!mask || width < 1 || height < 1)
        return;
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(radius))
        return;
    const int64_t R = truncRadius(radius);
    if (R < 1)
        return; // the circle's mix range is empty
    const int64_t cx = truncPosition(x);
    const int64_t cy = truncPosition(y);
    // The blur takes int sizes; a window side beyond 32768 counts as memory that cannot be had.
    if (R > 16000)
        return;
    // With R = 10 the window is 90 wide and covers cx - 45 to cx + 44. The mix ends at cx + 9, so
    // it has 35 pixels of surroundings on both sides.
    const int64_t S = 2 * R + 70;
    auto* win = static_cast<int16_t*>(MP_RepairAlloc(static_cast<uint64_t>(S * S) * sizeof(int16_t)));
    if (!win)
        return;
    const int64_t left = cx - R - 35;
    const int64_t top = cy - R - 35;
    // A window wholly inside the mask is copied row by row. One that ends exactly at the right or
    // bottom border goes through the slower branch, which yields the same pixels.
    if (left >= 0 && left + S < width && top >= 0 && top + S < height) {
        for (int64_t k = 0; k < S; ++k)
            std::memcpy(win + k * S, mask + (top + k) * width + left, static_cast<size_t>(S) * sizeof(int16_t));
    } else {
        const bool wrap = MP_UI_GetPanoramaSource() == 1;
        for (int64_t k = 0; k < S; ++k) {
            const int16_t* line = mask + clampI(top + k, 0, height - 1) * width;
            int16_t* out = win + k * S;
            for (int64_t c = 0; c < S; ++c) {
                int64_t col = left + c;
                if (wrap) {
                    // The remainder keeps the sign of the column: at width 100, column -3 gives -3
                    // and is then moved to 97. Rows are clamped in both modes.
                    col %= width;
                    if (col < 0)
                        col += width;
                } else {
                    col = clampI(col, 0, width - 1);
                }
                out[c] = line[col];
            }
        }
    }
    // A private Params, cleared whole, so that the blur sees just the two values set below.
    auto params = std::make_unique<Params>();
    std::memset(params.get(), 0, sizeof(Params));
    params->p[0][0] = 35.0f;
    params->p[1][0] = 1.0f;
    // On failure the window keeps its unblurred copy and the mix below works on it.
    MP_BoxBlur16(static_cast<int>(S), static_cast<int>(S), reinterpret_cast<uint16_t*>(win),
                 reinterpret_cast<uint16_t*>(win), 2, 2, params.get());

    const float inv = 1.0f / (radius * radius);
    // The loops exclude their upper end, so a circle wholly off the mask, whose two ends clamp to
    // the same row or column, changes nothing.
    const int64_t r0 = clampI(cy - R, 0, height - 1);
    const int64_t r1 = clampI(cy + R, 0, height - 1);
    for (int64_t row = r0; row < r1; ++row) {
        const int64_t dy = row - cy;
        const int64_t M = R * R - dy * dy;
        if (M < 0)
            continue;
        const int64_t N = static_cast<int64_t>(std::sqrt(static_cast<float>(M)));
        const int64_t c0 = clampI(cx - N, 0, width - 1);
        const int64_t c1 = clampI(cx + N, 0, width - 1);
        int16_t* line = mask + row * width;
        const int16_t* blurred = win + (row - top) * S;
        for (int64_t col = c0; col < c1; ++col) {
            const int64_t dx = col - cx;
            // With radius 10, six pixels beside the centre, t is (100 - 36) / 100 = 0.64: 64
            // percent blurred value and 36 percent the mask's own.
            const float t = static_cast<float>(M - dx * dx) * inv;
            const float v = (1.0f - t) * static_cast<float>(line[col]) + static_cast<float>(blurred[col - left]) * t;
            line[col] = static_cast<int16_t>(std::max(-32768.0f, std::min(32767.0f, v)));
        }
    }
    std::free(win);
}

void MP_UI_BrushCursor(int width, int height, int red, int green, int blue) {
    // Limited before packing, so that no channel spills into its neighbour and 300 counts as the
    // same cache key as 255.
    red = std::max(0, std::min(255, red));
    green = std::max(0, std::min(255, green));
    blue = std::max(0, std::min(255, blue));
    const int color = (red << 16) | (green << 8) | blue;
    MP_BrushCursorCache& c = MP_BrushCursor;
    if (c.image && c.width == width && c.height == height && c.color == color)
        return;
    // The old image goes before the size test and the allocation. If either fails the cache is
    // empty, and the next call tries again.
    MP_FreeBrushCursorCache();
    if (width < 1 || height < 1)
        return;
    const uint64_t n = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    auto* img = static_cast<uint32_t*>(MP_RepairAlloc(n * 4));
    if (!img)
        return;
    ++g_cursorDraws;
    // The disc's radius is half the longer side, so a 40 x 20 picture shows it cut off at the top
    // and bottom.
    const float half = static_cast<float>(std::max(width, height)) * 0.5f;
    const float g = half * half;
    const float inv = 1.0f / g;
    for (int i = 0; i < height; ++i) {
        const float dy = static_cast<float>(height) * 0.5f - static_cast<float>(i);
        uint32_t* line = img + static_cast<uint64_t>(i) * width;
        for (int j = 0; j < width; ++j) {
            const float dx = static_cast<float>(width) * 0.5f - static_cast<float>(j);
            const float d = dx * dx + dy * dy;
            if (d >= g) {
                line[j] = 0;
                continue;
            }
            // At the centre this is 255 >> 3 = 31. At half the radius (g - d) * inv is 0.75,
            // giving (255 - 63) >> 3 = 24. The floor of 1 keeps rim pixels distinct from the 0
            // outside.
            int a = (255 - static_cast<int>((1.0f - (g - d) * inv) * 255.0f)) >> 3;
            a = std::max(a, 1);
            line[j] = static_cast<uint32_t>(((a * 256 + red) * 256 + green) * 256 + blue);
        }
    }
    c.image = img;
    c.size = static_cast<size_t>(n * 4);
    c.width = width;
    c.height = height;
    c.color = color;
}

const uint32_t* MP_UI_BrushCursorImage() { return MP_BrushCursor.image; }

int MP_BrushCursorDrawCount() { return g_cursorDraws; }
