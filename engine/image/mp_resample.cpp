/*
 * Scales a region of a 16-bit picture into a destination buffer by plain copy, bilinear blending
 * or box averaging, and builds a film strip of thumbnails on top of that. The scalers first turn
 * their float arguments into a checked Geometry, then run a row function over it, either directly
 * or in row tasks that share one record on the caller's stack. Rows are computed from their
 * absolute index, so how they are divided among tasks does not change the result. The choosing
 * scalers copy at 1:1, average when both steps are at least 2, and blend otherwise. Sizes, strides
 * and region edges are in pixels, and source rows are packed.
 */
#include "mp_resample.h"

#include "../mp_tasks.h"
#include "mp_view.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// The threaded scalers hand their values to the row tasks in a record of their own call rather than in a
// process-wide one, so two scalers on different threads never see each other's values.

namespace {

constexpr int kOne = 16384; // 1.0 in the 14-bit fixed point of the interpolation weights

// The resampling signature, truncated and checked once.
struct Geometry {
    int dstWidth = 0;
    int dstHeight = 0;
    int dstStride = 0;
    int srcWidth = 0;
    int srcHeight = 0;
    // The source region runs from (x0, y0) to (x1, y1), the latter being its far edge, so its
    // width is x1 - x0.
    float x0 = 0.0f;
    float y0 = 0.0f;
    float x1 = 0.0f;
    float y1 = 0.0f;
    float sx = 0.0f; // horizontal step in source pixels per destination column
    float sy = 0.0f;
    const void* src = nullptr;
    void* dst = nullptr;
};

// Fills g and tells whether there is anything to write: both pointers set, positive sizes and a stride
// that keeps the destination rows apart.
bool makeGeometry(Geometry& g, float dw, float dh, float ds, float sw, float sh, float x0, float y0, float x1,
                  float y1, const void* src, void* dst) {
    // Sizes lose their fraction here (100.7 becomes 100), while the steps below divide by the size
    // as it was passed.
    g.dstWidth = static_cast<int>(dw);
    g.dstHeight = static_cast<int>(dh);
    g.dstStride = static_cast<int>(ds);
    g.srcWidth = static_cast<int>(sw);
    g.srcHeight = static_cast<int>(sh);
    g.x0 = x0;
    g.y0 = y0;
    g.x1 = x1;
    g.y1 = y1;
    g.src = src;
    g.dst = dst;
    // The stride must be at least the width, or one row would write into the next, and row tasks
    // into each other's rows.
    if (!src || !dst || g.dstWidth < 1 || g.dstHeight < 1 || g.srcWidth < 1 || g.srcHeight < 1 ||
        g.dstStride < g.dstWidth)
        return false;
    // Reached only with a destination of at least 1 by 1, so neither division is by zero. A region
    // 400 wide drawn into 100 columns gives a step of 4.
    g.sx = (x1 - x0) / dw;
    g.sy = (y1 - y0) / dh;
    return true;
}

// One bilinear tap: the two neighbouring source indexes (clamped to the image) and the 14-bit weight of the
// second one.
struct Tap {
    int lo;
    int hi;
    int f;
};

// Position 2.25 in a size of 10 gives lo 2, hi 3 and weight 4096, a quarter of kOne.
inline Tap bilinearTap(float pos, int size) {
    const int xi = static_cast<int>(pos);
    int lo = std::max(0, xi);
    if (lo >= size)
        lo = size - 1;
    // Taken from the clamped lo. At position 9.5 in a size of 10 both indexes are 9, so the weight
    // no longer matters.
    int hi = std::max(0, lo + 1);
    if (hi >= size)
        hi = size - 1;
    // For a position of zero or more the weight lies in 0..16383, so the first neighbour keeps at
    // least 1 part in 16384.
    const int f = static_cast<int>((pos - static_cast<float>(xi)) * static_cast<float>(kOne));
    return {lo, hi, f};
}

// Work of one bilinear call or task: the column table and, when the used source columns are not many more
// than the destination columns, a row buffer for the vertical pass, so that each source value of a row is
// blended once instead of once per destination column that reads it. Both forms give the same values.
struct BilinearWork {
    // Without the row buffer lo and hi are source columns. With it they are offsets into the
    // buffer, already multiplied by 3, so bilinearRows must pick its form by whether vertical is
    // set.
    Tap* cols = nullptr;
    int32_t* vertical = nullptr; // vertical pass of source columns spanLo .. spanLo + span - 1, or null
    int spanLo = 0;
    int span = 0;

    // Fails only when the column table cannot be had. Without memory for the row buffer the work
    // goes on in the per-column form.
    bool make(const Geometry& g) {
        cols = static_cast<Tap*>(std::malloc(sizeof(Tap) * static_cast<size_t>(g.dstWidth)));
        if (!cols)
            return false;
        // Starts as an empty range, so the first tap sets both ends.
        int lo = g.srcWidth, hi = 0;
        for (int j = 0; j < g.dstWidth; ++j) {
            cols[j] = bilinearTap(static_cast<float>(j) * g.sx + g.x0, g.srcWidth);
            lo = std::min(lo, cols[j].lo);
            hi = std::max(hi, cols[j].hi);
        }
        span = hi - lo + 1;
        spanLo = lo;
        // For 100 destination columns the limit is 202. A region of 150 columns is buffered; one
        // of 400, read at a step of 4, spans 398 and is not, since blending columns nobody reads
        // would cost more than it saves.
        if (span <= 2 * g.dstWidth + 2) {
            vertical = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * 3 * static_cast<size_t>(span)));
            if (vertical)
                for (int j = 0; j < g.dstWidth; ++j) {
                    // With spanLo 10, source column 12 becomes offset 6, its first channel in the
                    // buffer.
                    cols[j].lo = 3 * (cols[j].lo - spanLo);
                    cols[j].hi = 3 * (cols[j].hi - spanLo);
                }
        }
        return true;
    }
    // Also runs after a failed make, where free of a null pointer does nothing. The struct must
    // not be copied, or both tables would be freed twice.
    ~BilinearWork() {
        std::free(cols);
        std::free(vertical);
    }
};

// Bilinear rows [first, end) of a 16-bit RGB image: vertical pass first, then horizontal, in 32-bit signed
// integers with arithmetic shifts.
void bilinearRows(const Geometry& g, const BilinearWork& w, int first, int end) {
    // The row buffer in w is overwritten for each row, so a BilinearWork must belong to a single
    // thread.
    const auto* src = static_cast<const uint16_t*>(g.src);
    auto* dst = static_cast<uint16_t*>(g.dst);
    const size_t srcRow = static_cast<size_t>(g.srcWidth) * 3;
    const Tap* cols = w.cols;
    for (int i = first; i < end; ++i) {
        const Tap r = bilinearTap(static_cast<float>(i) * g.sy + g.y0, g.srcHeight);
        // The two weights add up to 16384, so with weights of zero or more a blend is at most
        // 65535 * 16384 = 1073725440, which fits a signed 32-bit integer.
        const int wTop = kOne - r.f;
        const int wBottom = r.f;
        // At the bottom edge both pointers can name the same row. That agrees with restrict
        // because neither is written through.
        const uint16_t* __restrict top = src + static_cast<size_t>(r.lo) * srcRow;
        const uint16_t* __restrict bottom = src + static_cast<size_t>(r.hi) * srcRow;
        // Restrict on the output means the destination must not overlap the source.
        uint16_t* __restrict out = dst + static_cast<size_t>(i) * static_cast<size_t>(g.dstStride) * 3;
        if (w.vertical) {
            int32_t* __restrict v = w.vertical;
            const uint16_t* __restrict t = top + 3 * static_cast<size_t>(w.spanLo);
            const uint16_t* __restrict b = bottom + 3 * static_cast<size_t>(w.spanLo);
            const int n = 3 * w.span;
            // Blends the two source rows over the used columns, three values a column; the loop
            // after it reads this row instead of the source.
            for (int k = 0; k < n; ++k)
                v[k] = (t[k] * wTop + b[k] * wBottom) >> 14;
            for (int j = 0; j < g.dstWidth; ++j) {
                // The offsets already count values, so adding the channel is enough.
                const Tap c = cols[j];
                const int wRight = c.f;
                const int wLeft = kOne - c.f;
                for (int ch = 0; ch < 3; ++ch)
                    out[3 * j + ch] = static_cast<uint16_t>((v[c.lo + ch] * wLeft + v[c.hi + ch] * wRight) >> 14);
            }
            continue;
        }
        for (int j = 0; j < g.dstWidth; ++j) {
            const Tap c = cols[j];
            // Here the table still holds pixel columns, hence the factor of 3.
            const int l = c.lo * 3;
            const int rr = c.hi * 3;
            const int wRight = c.f;
            const int wLeft = kOne - c.f;
            for (int ch = 0; ch < 3; ++ch) {
                // Values 100 and 200 with weight 4096 give (100 * 12288 + 200 * 4096) >> 14 = 125.
                // The vertical blend is shifted down before the horizontal one, as in the buffered
                // form; another order would round differently and the two forms would disagree.
                const int L = (top[l + ch] * wTop + bottom[l + ch] * wBottom) >> 14;
                const int R = (top[rr + ch] * wTop + bottom[rr + ch] * wBottom) >> 14;
                out[3 * j + ch] = static_cast<uint16_t>((L * wLeft + R * wRight) >> 14);
            }
        }
    }
}

// The same rule on a one-channel plane, with the second weight precomputed.
struct PlaneTap {
    int lo;
    int hi;
    int f;
    int rf; // 16384 - f
};

// Differs from bilinearRows in having one value per pixel: indexes, source rows and the stride are
// used without a factor of 3.
void planeRows(const Geometry& g, const PlaneTap* cols, int first, int end) {
    const auto* src = static_cast<const uint16_t*>(g.src);
    auto* dst = static_cast<uint16_t*>(g.dst);
    for (int i = first; i < end; ++i) {
        const Tap r = bilinearTap(static_cast<float>(i) * g.sy + g.y0, g.srcHeight);
        const int wTop = kOne - r.f;
        const int wBottom = r.f;
        const uint16_t* __restrict top = src + static_cast<size_t>(r.lo) * static_cast<size_t>(g.srcWidth);
        const uint16_t* __restrict bottom = src + static_cast<size_t>(r.hi) * static_cast<size_t>(g.srcWidth);
        uint16_t* __restrict out = dst + static_cast<size_t>(i) * static_cast<size_t>(g.dstStride);
        for (int j = 0; j < g.dstWidth; ++j) {
            const PlaneTap c = cols[j];
            const int L = (top[c.lo] * wTop + bottom[c.lo] * wBottom) >> 14;
            const int R = (top[c.hi] * wTop + bottom[c.hi] * wBottom) >> 14;
            out[j] = static_cast<uint16_t>((L * c.rf + R * c.f) >> 14);
        }
    }
}

// Source range of a box around the sample point c with half size h: [c - h, c + h) clamped to the image
// (exclusive end). A box that falls outside the image holds the nearest source pixel instead of nothing.
inline void boxRange(int c, int h, int size, int& lo, int& hi) {
    // Center 10 with half size 2 covers columns 8 to 11.
    lo = std::max(0, c - h);
    hi = std::min(size, c + h);
    // Also taken when h is 0, where the range is empty and the center pixel stands for the box. At
    // least one pixel is thus left, and the callers can divide by the count.
    if (lo >= hi) {
        lo = std::min(std::max(c, 0), size - 1);
        hi = lo + 1;
    }
}

// Box-average rows [first, end). Sums are 64-bit, so boxes of any size stay exact.
void boxRows(const Geometry& g, int first, int end) {
    const auto* src = static_cast<const uint16_t*>(g.src);
    auto* dst = static_cast<uint16_t*>(g.dst);
    // The half size is truncated, so the box is an even number of pixels wide: a step of 5 gives
    // 2, a box of 4 pixels, and one column between neighbouring boxes is not read. Steps below 2
    // give 0, a single pixel.
    const int hx = static_cast<int>(g.sx * 0.5f);
    const int hy = static_cast<int>(g.sy * 0.5f);
    const int ix0 = static_cast<int>(g.x0);
    const int iy0 = static_cast<int>(g.y0);
    const size_t srcRow = static_cast<size_t>(g.srcWidth) * 3;
    for (int i = first; i < end; ++i) {
        int r0, r1;
        // The region's start and the scaled index are truncated separately before they are added.
        boxRange(iy0 + static_cast<int>(static_cast<float>(i) * g.sy), hy, g.srcHeight, r0, r1);
        uint16_t* out = dst + static_cast<size_t>(i) * static_cast<size_t>(g.dstStride) * 3;
        for (int j = 0; j < g.dstWidth; ++j) {
            int c0, c1;
            boxRange(ix0 + static_cast<int>(static_cast<float>(j) * g.sx), hx, g.srcWidth, c0, c1);
            uint64_t s0 = 0, s1 = 0, s2 = 0;
            for (int y = r0; y < r1; ++y) {
                const uint16_t* p = src + static_cast<size_t>(y) * srcRow + static_cast<size_t>(c0) * 3;
                const int n = (c1 - c0) * 3;
                uint64_t a = 0, b = 0, c = 0;
                for (int k = 0; k < n; k += 3) {
                    a += p[k];
                    b += p[k + 1];
                    c += p[k + 2];
                }
                s0 += a;
                s1 += b;
                s2 += c;
            }
            // The pixel count is multiplied in 64 bits. Only the sums are exact; the average is a
            // float product with the reciprocal, truncated to an integer.
            const float inv = 1.0f / static_cast<float>(static_cast<int64_t>(r1 - r0) * (c1 - c0));
            out[3 * j + 0] = static_cast<uint16_t>(static_cast<int>(static_cast<float>(s0) * inv));
            out[3 * j + 1] = static_cast<uint16_t>(static_cast<int>(static_cast<float>(s1) * inv));
            out[3 * j + 2] = static_cast<uint16_t>(static_cast<int>(static_cast<float>(s2) * inv));
        }
    }
}

// Per-call record of the threaded scalers.
struct ResampleJob {
    Geometry g;
};

// The job lives on this stack frame, so the slices must be finished when MP_RunSlices returns.
void runRowTasks(MP_TaskFunc fn, const Geometry& g) {
    ResampleJob job{g};
    TaskFuncParams tmpl = {0, 0, 0, 0, 0, 1, nullptr, &job};
    MP_RunSlices(fn, tmpl, g.dstHeight);
}

} // namespace

// --- row tasks -------------------------------------------------------------------------------------------

void MP_calcResampleBilinearRows(TaskFuncParams t) {
    // Each task builds its own work, because the row buffer is scratch space that tasks would
    // overwrite for one another. If the column table cannot be had, the task's rows stay
    // unwritten.
    const Geometry& g = static_cast<const ResampleJob*>(t.job)->g;
    BilinearWork w;
    if (w.make(g))
        bilinearRows(g, w, t.firstRow, t.endRow);
}

// Needs no tables, so unlike the other two row tasks it has no memory to fail on.
void MP_calcResampleBoxRows(TaskFuncParams t) {
    const Geometry& g = static_cast<const ResampleJob*>(t.job)->g;
    boxRows(g, t.firstRow, t.endRow);
}

// Builds the column table anew in each task. Without memory for it the task's rows are left as
// they were.
void MP_calcResamplePlaneRows(TaskFuncParams t) {
    const Geometry& g = static_cast<const ResampleJob*>(t.job)->g;
    auto* cols = static_cast<PlaneTap*>(std::malloc(sizeof(PlaneTap) * static_cast<size_t>(g.dstWidth)));
    if (!cols)
        return;
    for (int j = 0; j < g.dstWidth; ++j) {
        const Tap c = bilinearTap(static_cast<float>(j) * g.sx + g.x0, g.srcWidth);
        // The second weight is stored here so that the inner loop of planeRows need not subtract.
        cols[j] = {c.lo, c.hi, c.f, kOne - c.f};
    }
    planeRows(g, cols, t.firstRow, t.endRow);
    std::free(cols);
}

// --- the three interpolations ----------------------------------------------------------------------------

void MP_ResampleCopy(float dw, float dh, float ds, float sw, float sh, float x0, float y0, float x1, float y1,
                     const uint16_t* src, uint16_t* dst) {
    Geometry g;
    if (!makeGeometry(g, dw, dh, ds, sw, sh, x0, y0, x1, y1, src, dst))
        return;
    // A fractional start is dropped: x0 = 10.5 copies from column 10.
    const int cx = static_cast<int>(x0);
    const int cy = static_cast<int>(y0);
    const size_t srcRow = static_cast<size_t>(g.srcWidth) * 3;
    const size_t dstRow = static_cast<size_t>(g.dstStride) * 3;
    // When the region lies wholly inside the source, rows can be copied in one piece, at 6 bytes a
    // pixel.
    if (cx >= 0 && cy >= 0 && cx + g.dstWidth <= g.srcWidth && cy + g.dstHeight <= g.srcHeight) {
        for (int i = 0; i < g.dstHeight; ++i)
            std::memcpy(dst + static_cast<size_t>(i) * dstRow,
                        src + static_cast<size_t>(cy + i) * srcRow + static_cast<size_t>(cx) * 3,
                        static_cast<size_t>(g.dstWidth) * 6);
        return;
    }
    // A region reaching past the source repeats its edge pixels rather than reading outside the image.
    for (int i = 0; i < g.dstHeight; ++i) {
        const int y = std::min(std::max(cy + i, 0), g.srcHeight - 1);
        const uint16_t* row = src + static_cast<size_t>(y) * srcRow;
        uint16_t* out = dst + static_cast<size_t>(i) * dstRow;
        for (int j = 0; j < g.dstWidth; ++j) {
            // With cx = -2 the destination columns 0 to 3 read source columns 0, 0, 0 and 1.
            const int x = std::min(std::max(cx + j, 0), g.srcWidth - 1);
            std::memcpy(out + 3 * static_cast<size_t>(j), row + 3 * static_cast<size_t>(x), 6);
        }
    }
}

// Runs on the calling thread, with one BilinearWork for the whole picture. Nothing is written when
// the arguments are refused or the column table cannot be had.
void MP_ResampleBilinear(float dw, float dh, float ds, float sw, float sh, float x0, float y0, float x1, float y1,
                         const uint16_t* src, uint16_t* dst) {
    Geometry g;
    if (!makeGeometry(g, dw, dh, ds, sw, sh, x0, y0, x1, y1, src, dst))
        return;
    BilinearWork w;
    if (w.make(g))
        bilinearRows(g, w, 0, g.dstHeight);
}

// Meant for reductions: with a step below 2 in a direction the box is one pixel wide there, and
// the result is a pick of the nearest pixel, not an average.
void MP_ResampleBox(float dw, float dh, float ds, float sw, float sh, float x0, float y0, float x1, float y1,
                    const uint16_t* src, uint16_t* dst) {
    Geometry g;
    if (!makeGeometry(g, dw, dh, ds, sw, sh, x0, y0, x1, y1, src, dst))
        return;
    boxRows(g, 0, g.dstHeight);
}

// Uses the same row function as MP_ResampleBilinear, so the pixels are the same; only the division
// into tasks differs.
void MP_ResampleBilinearThreaded(float dw, float dh, float ds, float sw, float sh, float x0, float y0, float x1,
                                 float y1, const uint16_t* src, uint16_t* dst) {
    Geometry g;
    if (makeGeometry(g, dw, dh, ds, sw, sh, x0, y0, x1, y1, src, dst))
        runRowTasks(MP_calcResampleBilinearRows, g);
}

void MP_ResampleBoxThreaded(float dw, float dh, float ds, float sw, float sh, float x0, float y0, float x1, float y1,
                            const uint16_t* src, uint16_t* dst) {
    Geometry g;
    if (makeGeometry(g, dw, dh, ds, sw, sh, x0, y0, x1, y1, src, dst))
        runRowTasks(MP_calcResampleBoxRows, g);
}

// Takes one-channel planes although the signature matches the RGB scalers: the sizes and the
// stride count single values here.
void MP_ResampleThreaded3(float dw, float dh, float ds, float sw, float sh, float x0, float y0, float x1, float y1,
                          const uint16_t* src, uint16_t* dst) {
    Geometry g;
    if (makeGeometry(g, dw, dh, ds, sw, sh, x0, y0, x1, y1, src, dst))
        runRowTasks(MP_calcResamplePlaneRows, g);
}

// --- the scalers that choose -----------------------------------------------------------------------------

void MP_UI_zoomPreviewPicture(float dw, float dh, float ds, float sw, float sh, float x0, float y0, float x1,
                              float y1, const uint16_t* src, uint16_t* dst) {
    // An exact comparison on purpose: the copy ignores the steps, so it is right only where each
    // destination pixel stands for one source pixel.
    if (x1 - x0 == dw && y1 - y0 == dh) {
        MP_ResampleCopy(dw, dh, ds, sw, sh, x0, y0, x1, y1, src, dst);
        return;
    }
    // A zero dw or dh gives an infinite or NaN step, but whichever scaler is then chosen returns
    // at makeGeometry without writing.
    const float sx = (x1 - x0) / dw;
    const float sy = (y1 - y0) / dh;
    // Both directions must shrink by at least 2, since below that the half size truncates to 0
    // (1.9 * 0.5) and the box would average nothing in that direction.
    if (sx < 2.0f || sy < 2.0f)
        MP_ResampleBilinear(dw, dh, ds, sw, sh, x0, y0, x1, y1, src, dst);
    else
        MP_ResampleBox(dw, dh, ds, sw, sh, x0, y0, x1, y1, src, dst);
}

// Chooses as MP_UI_zoomPreviewPicture does, and the two tests must stay alike for both to give the
// same picture. The 1:1 copy stays on the calling thread.
void MP_ZoomThreaded(float dw, float dh, float ds, float sw, float sh, float x0, float y0, float x1, float y1,
                     const uint16_t* src, uint16_t* dst) {
    if (x1 - x0 == dw && y1 - y0 == dh) {
        MP_ResampleCopy(dw, dh, ds, sw, sh, x0, y0, x1, y1, src, dst);
        return;
    }
    const float sx = (x1 - x0) / dw;
    const float sy = (y1 - y0) / dh;
    if (sx < 2.0f || sy < 2.0f)
        MP_ResampleBilinearThreaded(dw, dh, ds, sw, sh, x0, y0, x1, y1, src, dst);
    else
        MP_ResampleBoxThreaded(dw, dh, ds, sw, sh, x0, y0, x1, y1, src, dst);
}

// --- signed box reduction --------------------------------------------------------------------------------

void MP_BoxDownscale(float dw, float dh, float ds, float sw, float sh, float x0, float y0, float x1, float y1,
                     const int16_t* src, int16_t* dst) {
    // Works on a one-channel plane of signed values; source rows and the stride have no factor of
    // 3.
    Geometry g;
    if (!makeGeometry(g, dw, dh, ds, sw, sh, x0, y0, x1, y1, src, dst))
        return;
    // A region given with its ends swapped has a negative step, and the half size must not go
    // below zero.
    const int hx = std::max(0, static_cast<int>(g.sx * 0.5f));
    const int hy = std::max(0, static_cast<int>(g.sy * 0.5f));
    const int ix0 = static_cast<int>(x0);
    const int iy0 = static_cast<int>(y0);
    // The box is [c - h, c + h] inclusive; as a half-open range that is [c - h, c + h + 1).
    for (int i = 0; i < g.dstHeight; ++i) {
        const int cy = iy0 + static_cast<int>(static_cast<float>(i) * g.sy);
        int r0 = std::max(0, cy - hy);
        // At a step of 4 the half size is 2 and the box 5 pixels, one more than in boxRows, so
        // neighbouring boxes share their edge row or column.
        int r1 = std::min(g.srcHeight, cy + hy + 1);
        // A center outside the plane by more than the half size leaves nothing, so the nearest row
        // is used and the count below stays above zero.
        if (r0 >= r1) {
            r0 = std::min(std::max(cy, 0), g.srcHeight - 1);
            r1 = r0 + 1;
        }
        int16_t* out = dst + static_cast<size_t>(i) * static_cast<size_t>(g.dstStride);
        for (int j = 0; j < g.dstWidth; ++j) {
            const int cx = ix0 + static_cast<int>(static_cast<float>(j) * g.sx);
            int c0 = std::max(0, cx - hx);
            int c1 = std::min(g.srcWidth, cx + hx + 1);
            if (c0 >= c1) {
                c0 = std::min(std::max(cx, 0), g.srcWidth - 1);
                c1 = c0 + 1;
            }
            int64_t sum = 0;
            for (int y = r0; y < r1; ++y) {
                const int16_t* p = src + static_cast<size_t>(y) * static_cast<size_t>(g.srcWidth);
                int64_t rowSum = 0;
                for (int x = c0; x < c1; ++x)
                    rowSum += p[x];
                sum += rowSum;
            }
            const float inv = 1.0f / static_cast<float>(static_cast<int64_t>(c1 - c0) * (r1 - r0));
            // The cast truncates towards zero: a sum of -7 over 2 pixels gives -3.
            out[j] = static_cast<int16_t>(static_cast<int>(inv * static_cast<float>(sum)));
        }
    }
}

// --- sequence strip --------------------------------------------------------------------------------------

namespace {

// Used for the gaps between thumbnails as well as for the border, so the two blend into one film.
constexpr uint16_t kStripGrey = 0x2E00;

// Two thumbnail buffers that remember which frame they hold, so a frame shown by several neighbouring
// thumbnails is scaled once.
struct ThumbCache {
    // Allocated and freed by MP_UI_SequenceStrip; the cache itself only borrows them.
    uint16_t* buf[2] = {nullptr, nullptr};
    // -1 matches no frame, as frame numbers start at 0.
    int frame[2] = {-1, -1};
    int tw = 0;
    int th = 0;
    int fw = 0;
    int fh = 0;
    const uint16_t* const* frames = nullptr;

    // The buffer holding frame f; `keep` is a buffer that must not be overwritten (or -1).
    const uint16_t* get(int f, int keep) {
        for (int b = 0; b < 2; ++b)
            if (frame[b] == f)
                return buf[b];
        // In a cross-fade, frames 0 and 1 go into buffers 0 and 1. The next pair, 1 and 2, finds 1
        // in buffer 1, which is then the one to keep, so 2 replaces 0 and frame 1 is not scaled
        // again.
        const int b = (keep == 0) ? 1 : 0;
        MP_ZoomThreaded(static_cast<float>(tw), static_cast<float>(th), static_cast<float>(tw), static_cast<float>(fw),
                        static_cast<float>(fh), 0.0f, 0.0f, static_cast<float>(fw), static_cast<float>(fh), frames[f],
                        buf[b]);
        frame[b] = f;
        return buf[b];
    }
    // Expects a pointer that get returned; anything but the first buffer counts as the second.
    int slotOf(const uint16_t* p) const { return p == buf[0] ? 0 : 1; }
};

} // namespace

// Returns 0 when the strip was drawn and -1 for refused arguments or missing memory, in which case
// out is not written.
int MP_UI_SequenceStrip(int frameWidth, int frameHeight, int stripWidth, int stripHeight, int frameCount,
                        const uint16_t* const* frames, uint32_t* out, int crossFade) {
    if (frameCount < 1 || frameWidth < 1 || frameHeight < 1 || stripWidth < 1 || stripHeight < 1 || !frames ||
        !out)
        return -1;
    // Keeps the frame's proportions at the strip's height: a 1920 by 1080 frame in a strip 100
    // high is 177 wide.
    const int tw = static_cast<int>(static_cast<float>(stripHeight) * static_cast<float>(frameWidth) /
                                    static_cast<float>(frameHeight));
    // A very narrow frame can truncate to no width at all, and the strip width is divided by tw
    // further down.
    if (tw < 1)
        return -1;
    // Checked for the whole sequence before anything is allocated, so the drawing loop can take a
    // frame without a test.
    for (int f = 0; f < frameCount; ++f)
        if (!frames[f])
            return -1;

    const size_t stripValues = static_cast<size_t>(stripWidth) * static_cast<size_t>(stripHeight) * 3;
    const size_t thumbValues = static_cast<size_t>(tw) * static_cast<size_t>(stripHeight) * 3;
    auto* strip = static_cast<uint16_t*>(std::malloc(stripValues * sizeof(uint16_t)));
    ThumbCache cache;
    cache.buf[0] = static_cast<uint16_t*>(std::malloc(thumbValues * sizeof(uint16_t)));
    cache.buf[1] = static_cast<uint16_t*>(std::malloc(thumbValues * sizeof(uint16_t)));
    if (!strip || !cache.buf[0] || !cache.buf[1]) {
        std::free(strip);
        std::free(cache.buf[0]);
        std::free(cache.buf[1]);
        return -1;
    }
    cache.tw = tw;
    cache.th = stripHeight;
    cache.fw = frameWidth;
    cache.fh = frameHeight;
    cache.frames = frames;

    std::fill(strip, strip + stripValues, kStripGrey);

    // k is how many whole thumbnails fit. It is 0 when one is wider than the strip, yet one is
    // still drawn, and the divisor stays at least 1 for k of 0 or 1.
    const int k = stripWidth / tw;
    const int count = std::max(1, k);
    const float divisor = static_cast<float>(std::max(1, k - 1));
    const size_t stripRow = static_cast<size_t>(stripWidth) * 3;
    const size_t thumbRow = static_cast<size_t>(tw) * 3;
    // Columns of the thumbnail that land inside the strip.
    auto visible = [&](int xn, int& u0, int& u1) {
        u0 = std::max(0, -xn);
        // Matters when the thumbnail is wider than the strip: 177 columns in a strip of 100 are
        // cut to the first 100.
        u1 = std::min(tw, stripWidth - xn);
    };

    for (int n = 0; n < count; ++n) {
        // Spreads the thumbnails from edge to edge. A strip of 1000 with thumbnails of 177 holds
        // five, at 0, 205, 411, 617 and 823, with grey between them.
        const int xn = static_cast<int>(static_cast<float>(n) / divisor * static_cast<float>(stripWidth - tw));
        int u0, u1;
        visible(xn, u0, u1);
        if (!crossFade) {
            // The frame follows from the thumbnail's left edge: with 10 frames, xn = 411 in a
            // strip of 1000 shows frame 4.
            const int f = std::min(frameCount - 1, static_cast<int>(static_cast<float>(xn) *
                                                                    static_cast<float>(frameCount) /
                                                                    static_cast<float>(stripWidth)));
            const uint16_t* thumb = cache.get(f, -1);
            for (int y = 0; y < stripHeight && u1 > u0; ++y)
                std::memcpy(strip + y * stripRow + static_cast<size_t>(xn + u0) * 3, thumb + y * thumbRow + u0 * 3,
                            static_cast<size_t>(u1 - u0) * 6);
        } else {
            // With 10 frames and xn = 411 in a strip of 1000, t is 3.699: frames 3 and 4 are
            // mixed, with w = 178 parts of 256 from frame 4.
            const float t = static_cast<float>(std::max(1, frameCount - 1)) * static_cast<float>(xn) /
                            static_cast<float>(stripWidth);
            const int a = std::min(frameCount - 1, static_cast<int>(t));
            // At the last frame both indexes are the same, get returns the same buffer twice, and
            // the blend gives back its values.
            const int b = std::min(frameCount - 1, static_cast<int>(t) + 1);
            const uint16_t* cur = cache.get(a, -1);
            // Passing the slot of cur keeps it intact while the second frame is scaled.
            const uint16_t* next = cache.get(b, cache.slotOf(cur));
            const int w = static_cast<int>((t - static_cast<float>(a)) * 256.0f);
            for (int y = 0; y < stripHeight; ++y) {
                uint16_t* o = strip + y * stripRow + static_cast<size_t>(xn) * 3;
                const uint16_t* pa = cur + y * thumbRow;
                const uint16_t* pb = next + y * thumbRow;
                // Counts values rather than pixels, so the three channels need no loop of their
                // own.
                for (int v = u0 * 3; v < u1 * 3; ++v)
                    o[v] = static_cast<uint16_t>((w * pb[v] + (256 - w) * pa[v]) >> 8);
            }
        }
    }

    // Film-strip border: seven grey rows at top and bottom, with sprocket holes in rows 3 to 5.
    for (int d = 0; d < 7; ++d) {
        const int rows[2] = {d, stripHeight - 1 - d};
        for (int row : rows) {
            // In a strip fewer than 7 rows high some border rows fall outside: with 4 rows, d = 5
            // gives rows 5 and -2.
            if (row < 0 || row >= stripHeight)
                continue;
            uint16_t* o = strip + static_cast<size_t>(row) * stripRow;
            for (int x = 0; x < stripWidth; ++x) {
                const int m = x % 8;
                // Holes are 4 columns wide and repeat every 8. Skipping them leaves the thumbnail
                // or background drawn earlier, so the border must come after the thumbnails.
                if (d >= 3 && d <= 5 && m >= 2 && m <= 5)
                    continue;
                o[3 * x] = o[3 * x + 1] = o[3 * x + 2] = kStripGrey;
            }
        }
    }

    // The strip is freed right after this call, so the conversion must have finished reading it on
    // return.
    MP_RGB16ToARGBThreaded(stripWidth, stripHeight, strip, out);
    std::free(strip);
    std::free(cache.buf[0]);
    std::free(cache.buf[1]);
    return 0;
}
