#include "engine/fusion/mp_stencil.h"

#include "engine/fusion/mp_brush.h"
#include "engine/image/mp_resample.h"
#include "engine/mp_console.h"
#include "engine/mp_row_dispatch.h"
#include "engine/mp_settings.h"
#include "engine/mp_tasks.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

constexpr int kMaxTasks = 32;
constexpr int kBlock = 16;         // candidates rated together
constexpr int kLanes = kBlock * 3; // their channel values at one ring point

struct MatchResult {
    int column = -1;
    int row = -1;
    int64_t error = 0;
};

// A disc of forbidden centres, in the terms of MP_StencilMarkDisc.
struct ForbiddenDisc {
    int cx = 0, cy = 0, Ri = 0;
    float R2 = 0.0f;
};

// One sample of the ring: its outer point's offset, the four inner points' offsets relative to it, their
// offsets from the candidate in the search image's values (for candidates whose ring lies wholly inside),
// and the target's 15 channel values. Only samples whose outer point lies inside around the target are kept:
// the others add nothing to any candidate's error.
struct RingSample {
    int dx[5];
    int dy[5];
    std::ptrdiff_t offset[5];
    int target[15];
};

// The values of one search, shared read-only by its tasks, except the bound, which the tasks lower together,
// and each task's own result slot.
struct MatchRecord {
    int sw = 0;
    int sh = 0;
    const uint16_t* image = nullptr;
    // The forbidden discs, one per spot, and per task one line of the mask, filled for each row it rates
    // (the whole mask would cost a picture-sized buffer per search).
    std::vector<ForbiddenDisc> discs;
    uint8_t* maskLines = nullptr;
    std::vector<RingSample> samples;
    // Per sample and ring point, the target's three values repeated for a block of kBlock candidates side by
    // side (their pixels lie next to one another in the picture): empty when blocks cannot be used.
    std::vector<uint16_t> blockTargets;
    // The extent of all ring points around a candidate: a candidate whose ring fits needs no border tests.
    int minDx = 0, maxDx = 0, minDy = 0, maxDy = 0;
    int firstRow = 0, endRow = 0;       // candidate rows
    int firstColumn = 0, endColumn = 0; // candidate columns
    int64_t initialError = 0;
    int stride = 1; // every stride-th row and column of the candidates (a first, sparse pass)
    // The smallest error any task has found so far. A candidate whose error exceeds it cannot win; one that
    // equals it still can (the earlier candidate wins a tie), so it is kept to the end.
    std::atomic<int64_t> bound{std::numeric_limits<int64_t>::max()};
    MatchResult results[kMaxTasks];
};

// The error of candidate (c, y), or -1 as soon as it reaches limit. The order in which samples are summed
// does not change the sum, and the sum only grows, so stopping early never changes which candidate wins.
int64_t rateCandidate(const MatchRecord& job, int c, int y, int64_t limit) {
    const int sw = job.sw, sh = job.sh;
    const uint16_t* img = job.image;
    // A candidate whose ring lies wholly inside needs no border tests.
    const bool inside = c + job.minDx >= 0 && c + job.maxDx < sw && y + job.minDy >= 0 && y + job.maxDy < sh;
    const uint16_t* base = img + (static_cast<std::ptrdiff_t>(y) * sw + c) * 3;
    int64_t err = 0;
    for (const RingSample& s : job.samples) {
        if (!inside) {
            const int ox = c + s.dx[0], oy = y + s.dy[0];
            if (ox < 0 || ox >= sw || oy < 0 || oy >= sh)
                continue;
        }
        int e = 0;
        for (int p = 0; p < 5; ++p) {
            // The inner points are not tested on their own: held in the image.
            const uint16_t* b =
                inside ? base + s.offset[p]
                       : img + (static_cast<std::ptrdiff_t>(std::max(0, std::min(sh - 1, y + s.dy[p]))) * sw +
                                std::max(0, std::min(sw - 1, c + s.dx[p]))) *
                                   3;
            const int* a = s.target + p * 3;
            e += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
        }
        err += e;
        if (err >= limit)
            return -1;
    }
    return err;
}

// Builds the ring table and the target's values of a search; false when no candidate row or column exists.
bool prepareSearch(MatchRecord& job, float x, float y, float radius) {
    const int sw = job.sw, sh = job.sh;
    const float Rpix = static_cast<float>(std::min(sw, sh)) * radius;
    const float o = std::max(1.0f, radius * 3.14159265f / 2.0f * static_cast<float>(std::min(sw, sh)));
    const int count = static_cast<int>(o);
    job.initialError = static_cast<int64_t>(o * 5.0f * 3.0f / (1.0f / 65535.0f));
    const int tx = static_cast<int>(static_cast<float>(sw) * x);
    const int ty = static_cast<int>(static_cast<float>(sh) * y);
    const int Ri = static_cast<int>(Rpix);
    const auto clampedPixel = [&](int col, int row) {
        col = std::max(0, std::min(sw - 1, col));
        row = std::max(0, std::min(sh - 1, row));
        return job.image + (static_cast<size_t>(row) * sw + col) * 3;
    };
    const float outer = 1.05f * Rpix, inner = 0.95f * Rpix;
    const float parts[5] = {1.0f, 0.75f, 0.5f, 0.25f, 0.0f};
    job.samples.clear();
    job.samples.reserve(static_cast<size_t>(std::max(0, count)));
    job.minDx = job.maxDx = job.minDy = job.maxDy = 0;
    for (int i = 0; i < count; ++i) {
        const float theta = static_cast<float>(i) / o * 2.0f * 3.14159265f;
        const float s = std::sin(theta), c = std::cos(theta);
        RingSample sample{};
        for (int p = 0; p < 5; ++p) {
            const float r = parts[p] * outer + (1.0f - parts[p]) * inner;
            sample.dx[p] = static_cast<int>(r * s);
            sample.dy[p] = static_cast<int>(r * c);
        }
        if (tx + sample.dx[0] < 0 || tx + sample.dx[0] >= sw || ty + sample.dy[0] < 0 ||
            ty + sample.dy[0] >= sh)
            continue;
        for (int p = 0; p < 5; ++p) {
            sample.offset[p] = (static_cast<std::ptrdiff_t>(sample.dy[p]) * sw + sample.dx[p]) * 3;
            const uint16_t* a = clampedPixel(tx + sample.dx[p], ty + sample.dy[p]);
            for (int ch = 0; ch < 3; ++ch)
                sample.target[p * 3 + ch] = a[ch];
            job.minDx = std::min(job.minDx, sample.dx[p]);
            job.maxDx = std::max(job.maxDx, sample.dx[p]);
            job.minDy = std::min(job.minDy, sample.dy[p]);
            job.maxDy = std::max(job.maxDy, sample.dy[p]);
        }
        job.samples.push_back(sample);
    }
    // A lane sums at most samples x 5 differences of 65535: blocks only while that fits 32 bits.
    job.blockTargets.clear();
    if (job.samples.size() < 13000) {
        job.blockTargets.resize(job.samples.size() * 5 * kLanes);
        for (size_t i = 0; i < job.samples.size(); ++i)
            for (int p = 0; p < 5; ++p)
                for (int l = 0; l < kLanes; ++l)
                    job.blockTargets[(i * 5 + p) * kLanes + l] =
                        static_cast<uint16_t>(job.samples[i].target[p * 3 + l % 3]);
    }
    job.firstRow = Ri;
    job.endRow = sh - Ri;
    job.firstColumn = Ri;
    job.endColumn = sw - Ri;
    return job.firstRow < job.endRow && job.firstColumn < job.endColumn;
}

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

namespace {

// The disc MP_StencilMarkDisc marks; false when it marks nothing (a centre that is no number).
bool forbiddenDisc(float x, float y, float radius, int width, int height, ForbiddenDisc& disc) {
    if (width < 1 || height < 1 || !std::isfinite(x) || !std::isfinite(y))
        return false;
    const float R = spotRadius(radius, width, height);
    disc.Ri = static_cast<int>(R);
    disc.cx = centreOf(x, width);
    disc.cy = centreOf(y, height);
    disc.R2 = R * R;
    return true;
}

// Marks the disc's pixels of row `row` into line (width bytes): dx^2 < R^2 - dy^2 in single precision. The
// marked columns of a row are one run around the centre, as dx^2 only grows with |dx|.
void markDiscRow(const ForbiddenDisc& disc, int row, int width, uint8_t* line) {
    const int dy = row - disc.cy;
    if (dy < -disc.Ri || dy > disc.Ri)
        return;
    const float limit = disc.R2 - static_cast<float>(dy) * static_cast<float>(dy);
    const auto marked = [&](int dx) { return static_cast<float>(dx) * static_cast<float>(dx) < limit; };
    if (!marked(0))
        return;
    int m = static_cast<int>(std::min(static_cast<double>(disc.Ri), std::sqrt(std::max(0.0, double(limit)))));
    while (m > 0 && !marked(m))
        --m;
    while (m < disc.Ri && marked(m + 1))
        ++m;
    const int from = std::max(0, disc.cx - m), to = std::min(width - 1, disc.cx + m);
    if (from <= to)
        std::memset(line + from, 1, static_cast<size_t>(to - from + 1));
}

} // namespace

int MP_StencilMarkDisc(float x, float y, float radius, int width, int height, uint8_t* mask) {
    if (!mask)
        return -2;
    ForbiddenDisc disc;
    if (!forbiddenDisc(x, y, radius, width, height, disc))
        return 0;
    const int first = std::max(0, disc.cy - disc.Ri), last = std::min(height - 1, disc.cy + disc.Ri);
    for (int row = first; row <= last; ++row)
        markDiscRow(disc, row, width, mask + static_cast<size_t>(row) * width);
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

namespace {

// The errors of kBlock candidates of one row, starting at column c, whose rings lie wholly inside. Returns
// false as soon as every candidate that `wanted` names has reached limit (none of them can win any more);
// else true with each candidate's full error.
MP_ROW_CLONES bool rateBlock(const MatchRecord& job, int c, int y, int64_t limit, uint32_t wanted,
                             int64_t* errors) {
    const uint16_t* base = job.image + (static_cast<std::ptrdiff_t>(y) * job.sw + c) * 3;
    uint32_t acc[kLanes] = {};
    const size_t count = job.samples.size();
    const uint16_t* targets = job.blockTargets.data();
    for (size_t i = 0; i < count; ++i) {
        const RingSample& s = job.samples[i];
        for (int p = 0; p < 5; ++p) {
            const uint16_t* b = base + s.offset[p];
            const uint16_t* a = targets + (i * 5 + p) * kLanes;
            for (int l = 0; l < kLanes; ++l) {
                const uint16_t hi = a[l] > b[l] ? a[l] : b[l];
                const uint16_t lo = a[l] > b[l] ? b[l] : a[l];
                acc[l] += static_cast<uint16_t>(hi - lo);
            }
        }
        if ((i & 1) == 0 && i + 1 < count) {
            uint32_t open = 0;
            for (int j = 0; j < kBlock; ++j)
                if (int64_t(acc[j * 3]) + acc[j * 3 + 1] + acc[j * 3 + 2] < limit)
                    open |= 1u << j;
            if (!(open & wanted))
                return false;
        }
    }
    for (int j = 0; j < kBlock; ++j)
        errors[j] = int64_t(acc[j * 3]) + acc[j * 3 + 1] + acc[j * 3 + 2];
    return true;
}

} // namespace

void MP_StencilMatchRows(TaskFuncParams args) {
    auto* job = static_cast<MatchRecord*>(args.job);
    const int k = args.sliceIndex;
    const int n = std::max(1, args.sliceCount);
    MatchResult& result = job->results[k];
    const int step = std::max(1, job->stride);
    // Task k takes every n-th candidate row (of the pass's rows), walking it from left to right: its
    // candidates come in row-major order, so a tie within the task keeps the earlier one.
    int64_t E = job->initialError;
    result = MatchResult{-1, -1, E};
    const auto offer = [&](int c, int y, int64_t err) {
        // err is below the task's best and at most the shared bound.
        E = err;
        result.column = c;
        result.row = y;
        int64_t seen = job->bound.load(std::memory_order_relaxed);
        while (err < seen && !job->bound.compare_exchange_weak(seen, err, std::memory_order_relaxed)) {
        }
    };
    const auto limitNow = [&]() {
        const int64_t shared = job->bound.load(std::memory_order_relaxed);
        return shared < E ? shared + 1 : E;
    };
    const bool blocks = step == 1 && !job->blockTargets.empty();
    const int endRow = std::min(job->endRow, args.endRow);
    const int first = std::max(job->firstRow, args.firstRow);
    for (int y = first + k * step; y < endRow; y += n * step) {
        uint8_t* maskLine = job->maskLines + static_cast<size_t>(k) * job->sw;
        std::memset(maskLine, 0, static_cast<size_t>(job->sw));
        for (const ForbiddenDisc& disc : job->discs)
            markDiscRow(disc, y, job->sw, maskLine);
        const bool rowInside = y + job->minDy >= 0 && y + job->maxDy < job->sh;
        int c = job->firstColumn;
        while (c < job->endColumn) {
            if (blocks && rowInside && c + job->minDx >= 0 && c + kBlock - 1 + job->maxDx < job->sw) {
                uint32_t wanted = 0;
                for (int j = 0; j < kBlock; ++j)
                    if (c + j < job->endColumn && !maskLine[c + j])
                        wanted |= 1u << j;
                int64_t errors[kBlock];
                if (wanted && rateBlock(*job, c, y, limitNow(), wanted, errors)) {
                    for (int j = 0; j < kBlock; ++j)
                        if ((wanted >> j) & 1u && errors[j] < limitNow())
                            offer(c + j, y, errors[j]);
                }
                c += kBlock;
                continue;
            }
            if (!maskLine[c]) {
                const int64_t err = rateCandidate(*job, c, y, limitNow());
                if (err >= 0)
                    offer(c, y, err);
            }
            c += step;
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
    // At full quality the search image is the picture itself, which the search only reads: no copy.
    const bool reduced = quality < 1.0f;
    auto* search =
        reduced ? static_cast<uint16_t*>(MP_RepairAlloc(static_cast<uint64_t>(pixels) * 6)) : nullptr;
    auto* mask = static_cast<uint8_t*>(MP_RepairAlloc(static_cast<uint64_t>(sw) * n));
    auto record = std::make_unique<MatchRecord>();
    if ((reduced && !search) || !mask) {
        std::free(search);
        std::free(mask);
        *sourceX = -1.0f;
        *sourceY = -1.0f;
        return finish(-1);
    }
    if (reduced)
        MP_ZoomThreaded(static_cast<float>(sw), static_cast<float>(sh), static_cast<float>(sw),
                        static_cast<float>(width), static_cast<float>(height), 0.0f, 0.0f,
                        static_cast<float>(width), static_cast<float>(height), image, search);
    // Forbidden centres: every spot's disc, the searched one included, widened by the searched radius and
    // one full-size pixel, so that the source disc keeps clear of every spot.
    const float onePixel = 1.0f / static_cast<float>(std::min(width, height));
    for (int i = 0; i < count; ++i) {
        ForbiddenDisc disc;
        if (forbiddenDisc(x[i], y[i], radius[i] + radius[index] + onePixel, sw, sh, disc))
            record->discs.push_back(disc);
    }

    record->sw = sw;
    record->sh = sh;
    record->image = reduced ? search : image;
    record->maskLines = mask;
    const float searchRadius = spotRadius(radius[index], sw, sh) / static_cast<float>(std::min(sw, sh));
    // Without any candidate the error stays at its start, as a task without candidates reports it.
    MatchResult best{-1, -1, 0};
    const bool candidates = prepareSearch(*record, x[index], y[index], searchRadius);
    best.error = record->initialError;
    if (candidates) {
        // A sparse pass first finds a good bound, so that the full pass abandons most candidates after a
        // few samples; the full pass alone decides the answer.
        for (int stride : {8, 1}) {
            record->stride = stride;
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
        }
        // The smallest error; among equal errors the first candidate in row-major order.
        best = record->results[0];
        for (int k = 1; k < n; ++k) {
            const MatchResult& r = record->results[k];
            if (r.row < 0)
                continue;
            if (best.row < 0 || r.error < best.error ||
                (r.error == best.error &&
                 (r.row < best.row || (r.row == best.row && r.column < best.column))))
                best = r;
        }
    }
    std::free(search);
    std::free(mask);
    const float o = std::max(1.0f, searchRadius * 3.14159265f / 2.0f * static_cast<float>(std::min(sw, sh)));
    const int samples = std::max(1, static_cast<int>(o));
    chosenError = static_cast<float>(best.error) / static_cast<float>(samples) * (1.0f / 65535.0f) / 3.0f / 5.0f;
    *sourceX = static_cast<float>(best.column) / static_cast<float>(sw);
    *sourceY = static_cast<float>(best.row) / static_cast<float>(sh);
    return finish(*sourceX < 0.0f || *sourceY < 0.0f ? -3 : 0);
}
