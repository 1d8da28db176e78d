#include "engine/fusion/mp_stencil.h"

#include "engine/fusion/mp_brush.h"
#include "engine/image/mp_resample.h"
#include "engine/mp_console.h"
#include "engine/mp_settings.h"
#include "engine/mp_tasks.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

constexpr int kMaxTasks = 32;

struct MatchResult {
    int column = -1;
    int row = -1;
    int64_t error = 0;
};

// The values of one search, shared read-only by its tasks; each task writes only its own result slot.
struct MatchRecord {
    int sw = 0;
    int sh = 0;
    float x = 0.0f;
    float y = 0.0f;
    float radius = 0.0f;
    const uint16_t* image = nullptr;
    const uint8_t* mask = nullptr;
    int rowEnd = 0;
    MatchResult results[kMaxTasks];
};

bool within01(float v) { return v >= 0.0f && v <= 1.0f; }

// A spot radius in pixels: min(w, h) * radius, a non-positive or non-finite value counting as 0.001, and
// at most the image's longer side (a larger disc covers the image anyway).
float spotRadius(float radius, int width, int height) {
    float R = static_cast<float>(std::min(width, height)) * radius;
    if (!(R > 0.0f) || !std::isfinite(R))
        R = 0.001f;
    return std::min(R, static_cast<float>(std::max(width, height)));
}

// trunc(size * fraction), held where sums with a radius stay in int range.
int centreOf(float fraction, int size) {
    const double v = std::trunc(static_cast<double>(size) * static_cast<double>(fraction));
    const double limit = 4.0 * static_cast<double>(size) + 16.0;
    return static_cast<int>(std::max(-limit, std::min(limit, v)));
}

} // namespace

int MP_StencilMarkDisc(float x, float y, float radius, int width, int height, uint8_t* mask) {
    if (!mask)
        return -2;
    if (width < 1 || height < 1 || !std::isfinite(x) || !std::isfinite(y))
        return 0;
    const float R = spotRadius(radius, width, height);
    const int Ri = static_cast<int>(R);
    const int cx = centreOf(x, width);
    const int cy = centreOf(y, height);
    const float R2 = R * R;
    const int dy0 = std::max(-Ri, -cy), dy1 = std::min(Ri, height - 1 - cy);
    const int dx0 = std::max(-Ri, -cx), dx1 = std::min(Ri, width - 1 - cx);
    for (int dy = dy0; dy <= dy1; ++dy) {
        const float limit = R2 - static_cast<float>(dy) * static_cast<float>(dy);
        uint8_t* line = mask + static_cast<size_t>(cy + dy) * width + cx;
        for (int dx = dx0; dx <= dx1; ++dx)
            if (static_cast<float>(dx) * static_cast<float>(dx) < limit)
                line[dx] = 1;
    }
    return 0;
}

int MP_StencilCopyPatch(float x, float y, float radius, float sourceX, float sourceY, int width, int height,
                        uint16_t* destination, const uint16_t* source) {
    if (!destination || !source)
        return -2;
    if (width < 1 || height < 1 || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(sourceX) ||
        !std::isfinite(sourceY))
        return 0;
    const float R = spotRadius(radius, width, height);
    const int Ri = static_cast<int>(R);
    const int tx = centreOf(x, width), ty = centreOf(y, height);
    const int sx = centreOf(sourceX, width), sy = centreOf(sourceY, height);
    const float inv = 1.0f / R;
    const float inv2 = inv * inv;
    const float R2 = R * R;
    // dy and dx ranges where both the target and the source pixel lie inside.
    const int dy0 = std::max({-Ri, -ty, -sy}), dy1 = std::min({Ri, height - 1 - ty, height - 1 - sy});
    const int dx0 = std::max({-Ri, -tx, -sx}), dx1 = std::min({Ri, width - 1 - tx, width - 1 - sx});
    for (int dy = dy0; dy <= dy1; ++dy) {
        uint16_t* out = destination + (static_cast<size_t>(ty + dy) * width + tx) * 3;
        const uint16_t* in = source + (static_cast<size_t>(sy + dy) * width + sx) * 3;
        for (int dx = dx0; dx <= dx1; ++dx) {
            const float r2 = static_cast<float>(dx * dx + dy * dy);
            if (!(r2 < R2))
                continue;
            const float d = r2 * inv2;
            const uint32_t a = static_cast<uint32_t>((1.0f - d * d * d) * 4096.0f);
            for (int c = 0; c < 3; ++c) {
                uint16_t& o = out[dx * 3 + c];
                o = static_cast<uint16_t>((in[dx * 3 + c] * a + o * (4096u - a)) >> 12);
            }
        }
    }
    return 0;
}

void MP_StencilApply(int count, const float* x, const float* y, const float* radius, const float* sourceX,
                     const float* sourceY, int width, int height, uint16_t* destination, const uint16_t* source) {
    if (!x || !y || !radius || !sourceX || !sourceY)
        return;
    count = std::max(0, std::min(MP_STENCIL_MAX_SPOTS, count));
    for (int i = 0; i < count; ++i)
        if (within01(x[i]) && within01(y[i]) && within01(sourceX[i]) && within01(sourceY[i]))
            MP_StencilCopyPatch(x[i], y[i], radius[i], sourceX[i], sourceY[i], width, height, destination, source);
}

void MP_StencilMatchRows(TaskFuncParams args) {
    auto* job = static_cast<MatchRecord*>(args.job);
    const int k = args.sliceIndex;
    const int n = std::max(1, args.sliceCount);
    MatchResult& result = job->results[k];
    const int sw = job->sw, sh = job->sh;
    const float Rpix = static_cast<float>(std::min(sw, sh)) * job->radius;
    const float o = std::max(1.0f, job->radius * 3.14159265f / 2.0f * static_cast<float>(std::min(sw, sh)));
    const int count = static_cast<int>(o);
    const float E0 = o * 5.0f * 3.0f / (1.0f / 65535.0f);
    result = MatchResult{-1, -1, static_cast<int64_t>(E0)};
    // Per sample: the outer ring point's offset and the four inner ones relative to it.
    std::vector<int> ring;
    ring.resize(static_cast<size_t>(count) * 10);
    const float outer = 1.05f * Rpix, inner = 0.95f * Rpix;
    for (int i = 0; i < count; ++i) {
        const float theta = static_cast<float>(i) / o * 2.0f * 3.14159265f;
        const float s = std::sin(theta), c = std::cos(theta);
        int* e = &ring[static_cast<size_t>(i) * 10];
        const float parts[5] = {1.0f, 0.75f, 0.5f, 0.25f, 0.0f};
        for (int p = 0; p < 5; ++p) {
            const float r = parts[p] * outer + (1.0f - parts[p]) * inner;
            e[p * 2] = static_cast<int>(r * s);
            e[p * 2 + 1] = static_cast<int>(r * c);
        }
        for (int p = 1; p < 5; ++p) {
            e[p * 2] -= e[0];
            e[p * 2 + 1] -= e[1];
        }
    }
    const int tx = static_cast<int>(static_cast<float>(sw) * job->x);
    const int ty = static_cast<int>(static_cast<float>(sh) * job->y);
    const int Ri = static_cast<int>(Rpix);
    const uint16_t* img = job->image;
    auto px = [&](int col, int row) {
        col = std::max(0, std::min(sw - 1, col));
        row = std::max(0, std::min(sh - 1, row));
        return img + (static_cast<size_t>(row) * sw + col) * 3;
    };
    const auto inside = [&](int col, int row) { return col >= 0 && col < sw && row >= 0 && row < sh; };
    // The target's side of every sample is the same for all candidates: its 15 values, and whether its
    // outer ring point lies inside.
    std::vector<uint16_t> targetValues(static_cast<size_t>(count) * 15);
    std::vector<uint8_t> targetInside(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const int* e = &ring[static_cast<size_t>(i) * 10];
        targetInside[i] = inside(tx + e[0], ty + e[1]) ? 1 : 0;
        for (int p = 0; p < 5; ++p) {
            const int ddx = p == 0 ? 0 : e[p * 2], ddy = p == 0 ? 0 : e[p * 2 + 1];
            const uint16_t* a = px(tx + e[0] + ddx, ty + e[1] + ddy);
            std::copy(a, a + 3, &targetValues[static_cast<size_t>(i) * 15 + p * 3]);
        }
    }
    int64_t E = result.error;
    const int rowEnd = std::min(job->rowEnd, sh - Ri);
    for (int y = std::max(args.firstRow, Ri); y < rowEnd; ++y) {
        const uint8_t* maskLine = job->mask + static_cast<size_t>(y) * sw;
        int c = k;
        if (c < Ri)
            c += ((Ri - c + n - 1) / n) * n;
        for (; c + Ri < sw; c += n) {
            if (maskLine[c])
                continue;
            int64_t err = 0;
            for (int i = 0; i < count && err < E; ++i) {
                if (!targetInside[i])
                    continue;
                const int* e = &ring[static_cast<size_t>(i) * 10];
                const int ox = c + e[0], oy = y + e[1];
                if (!inside(ox, oy))
                    continue;
                const uint16_t* a = &targetValues[static_cast<size_t>(i) * 15];
                const uint16_t* b = img + (static_cast<size_t>(oy) * sw + ox) * 3;
                err += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
                for (int p = 1; p < 5; ++p) {
                    b = px(ox + e[p * 2], oy + e[p * 2 + 1]);
                    a += 3;
                    err += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
                }
            }
            if (err < E) {
                E = err;
                result.column = c;
                result.row = y;
            }
        }
    }
    result.error = E;
}

int MP_StencilFindBestMatch(float quality, int count, int index, const float* x, const float* y,
                            const float* radius, int width, int height, const uint16_t* image, float* sourceX,
                            float* sourceY) {
    const auto start = std::chrono::steady_clock::now();
    float chosenError = 0.0f;
    const auto finish = [&](int code) {
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        MP_Console("%6.2f ms - MP_StencilFindBestMatch - ME: %8.6f\n", ms, static_cast<double>(chosenError));
        return code;
    };
    if (!x || !y || !radius || !sourceX || !sourceY || !image || count < 1 || count > MP_STENCIL_MAX_SPOTS ||
        index < 0 || index >= count || width < 1 || height < 1)
        return finish(-2);
    if (!within01(x[index]) || !within01(y[index])) {
        *sourceX = -1.0f;
        *sourceY = -1.0f;
        return finish(-3);
    }
    // An infinite radius is too large for every centre (a radius that is no number is the tiniest spot).
    if (radius[index] == std::numeric_limits<float>::infinity()) {
        *sourceX = -1.0f;
        *sourceY = -1.0f;
        return finish(-3);
    }
    if (std::isnan(quality))
        quality = 1.0f;
    quality = std::max(0.0f, std::min(1.0f, quality));
    const int n = std::max(1, std::min(MP_UI_GetThreadCount(), kMaxTasks));
    float ws = static_cast<float>(width), hs = static_cast<float>(height);
    if (quality < 1.0f) {
        const float target = static_cast<float>(static_cast<int64_t>(width) * height) * (quality * 0.75f + 0.25f);
        while (hs * ws > target) {
            ws *= 0.99f;
            hs *= 0.99f;
        }
    }
    const int sw = static_cast<int>(ws), sh = static_cast<int>(hs);
    if (sw < 1 || sh < 1) {
        *sourceX = -1.0f;
        *sourceY = -1.0f;
        return finish(-3);
    }
    const size_t pixels = static_cast<size_t>(sw) * sh;
    auto* search = static_cast<uint16_t*>(MP_RepairAlloc(static_cast<uint64_t>(pixels) * 6));
    auto* mask = static_cast<uint8_t*>(MP_RepairAlloc(pixels));
    auto record = std::make_unique<MatchRecord>();
    if (!search || !mask) {
        std::free(search);
        std::free(mask);
        *sourceX = -1.0f;
        *sourceY = -1.0f;
        return finish(-1);
    }
    if (quality < 1.0f)
        MP_ZoomThreaded(static_cast<float>(sw), static_cast<float>(sh), static_cast<float>(sw),
                        static_cast<float>(width), static_cast<float>(height), 0.0f, 0.0f,
                        static_cast<float>(width), static_cast<float>(height), image, search);
    else
        std::memcpy(search, image, pixels * 6);
    std::memset(mask, 0, pixels);
    const float onePixel = 1.0f / static_cast<float>(std::min(width, height));
    for (int i = 0; i < count; ++i)
        MP_StencilMarkDisc(x[i], y[i], radius[i] + radius[index] + onePixel, sw, sh, mask);

    record->sw = sw;
    record->sh = sh;
    record->x = x[index];
    record->y = y[index];
    record->radius = spotRadius(radius[index], sw, sh) / static_cast<float>(std::min(sw, sh));
    record->image = search;
    record->mask = mask;
    record->rowEnd = height;
    for (int k = 0; k < n; ++k) {
        TaskFuncParams t{};
        t.firstRow = 0;
        t.endRow = height;
        t.sliceIndex = k;
        t.sliceCount = n;
        t.job = record.get();
        if (!MP_StartTask(MP_StencilMatchRows, t))
            record->results[k] = MatchResult{-1, -1, INT64_MAX};
    }
    MP_WaitForAllTasks();
    // The smallest error; among equal errors the first candidate in row-major order.
    MatchResult best = record->results[0];
    for (int k = 1; k < n; ++k) {
        const MatchResult& r = record->results[k];
        if (r.row < 0)
            continue;
        if (best.row < 0 || r.error < best.error ||
            (r.error == best.error && (r.row < best.row || (r.row == best.row && r.column < best.column))))
            best = r;
    }
    std::free(search);
    std::free(mask);
    const float o = std::max(1.0f, record->radius * 3.14159265f / 2.0f * static_cast<float>(std::min(sw, sh)));
    const int samples = std::max(1, static_cast<int>(o));
    chosenError = static_cast<float>(best.error) / static_cast<float>(samples) * (1.0f / 65535.0f) / 3.0f / 5.0f;
    *sourceX = static_cast<float>(best.column) / static_cast<float>(sw);
    *sourceY = static_cast<float>(best.row) / static_cast<float>(sh);
    return finish(*sourceX < 0.0f || *sourceY < 0.0f ? -3 : 0);
}
