// The panorama viewer's projection: a perspective camera looking into an equirectangular picture.
#include "mp_view.h"

#include "../mp_settings.h"
#include "../mp_support.h"
#include "../mp_tasks.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

namespace {

// The view is drawn in squares of this many pixels a side, so its width and height must be
// multiples of it.
constexpr int kBlock = 16;
constexpr float kTwoPi = 6.283185f;

// Copied into the job once at the start of a view, so a switch made while a view is being drawn
// takes effect with the next one.
std::atomic<int> g_perPixelOnly{0};
std::atomic<int> g_lastPerPixelBlocks{0};
std::atomic<int> g_lastBlocks{0};

struct Vec3 {
    float x, y, z;
};

inline Vec3 add(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 scale(const Vec3& a, float f) { return {a.x * f, a.y * f, a.z * f}; }

// A position in the source in pixels, not in 0..1: u runs from 0 to srcWidth and v from 0 to
// srcHeight, both ends included, so a reader must wrap or clamp before indexing.
struct UV {
    float u, v;
};

// Lives on the stack of MP_UI_PanoramaView and is shared by its tasks. They read the fields and
// change nothing in it but the atomic counter.
struct PanoramaJob {
    // Rays of the view's corners (x, y) = (0, 0), (width, 0) and their change down to (0, height),
    // (width, height). The ray is linear in x and y, so these four give every pixel's ray.
    Vec3 topLeft, topRight, downLeft, downRight;
    // The stride counts destination pixels. Source rows are packed, three values a pixel, with no
    // stride of their own.
    int width, height, stride;
    int srcWidth, srcHeight;
    const uint16_t* src;
    uint32_t* dst;
    bool perPixelOnly;
    std::atomic<int> perPixelBlocks{0};
};

// Goes down the left and right edges by y / height, then across between them by x / width. The ray
// is not of unit length; sourcePosition divides by its length.
inline Vec3 rayAt(const PanoramaJob& j, float x, float y) {
    const float fy = y / static_cast<float>(j.height);
    const Vec3 left = add(j.topLeft, scale(j.downLeft, fy));
    const Vec3 right = add(j.topRight, scale(j.downRight, fy));
    return add(left, scale(sub(right, left), x / static_cast<float>(j.width)));
}

// Longitude across the whole width, latitude from the top row (+90 degrees) to the bottom.
inline UV sourcePosition(const Vec3& d, int srcWidth, int srcHeight) {
    const float n = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    float y = n > 0.0f ? d.y / n : 0.0f;
    // Rounding can leave the quotient just past 1, for which asin gives NaN, and a NaN must not
    // reach the conversions to int further on.
    y = std::min(1.0f, std::max(-1.0f, y));
    // The ray (0, 0, 1) has atan2 = pi/2 and y = 0, so it lands at a quarter of the width and half
    // the height. A ray straight up (y = 1) gives v = 0.
    return {(0.5f - std::atan2(d.z, d.x) / kTwoPi) * static_cast<float>(srcWidth),
            (0.5f - std::asin(y) * 2.0f / kTwoPi) * static_cast<float>(srcHeight)};
}

// Keeps the high byte of each 16-bit value without rounding (0x12FF becomes 0x12) and sets alpha
// to opaque.
inline uint32_t argbHigh(const uint16_t* p) {
    return 0xFF000000u | (static_cast<uint32_t>(p[0] >> 8) << 16) | (static_cast<uint32_t>(p[1] >> 8) << 8) |
           static_cast<uint32_t>(p[2] >> 8);
}

// One source coordinate wrapped once into 0..size - 1 (kept there should rounding leave it outside).
inline int wrapOnce(int i, int size) {
    // With size 100, -3 becomes 97 and 102 becomes 2.
    if (i < 0)
        i += size;
    else if (i >= size)
        i -= size;
    return std::min(size - 1, std::max(0, i));
}

// A ray straight down gives v = srcHeight, one past the last row, hence the clamp.
inline int rowOf(float v, int srcHeight) { return std::min(srcHeight - 1, std::max(0, static_cast<int>(v))); }

// Interpolates the four corners' source positions down both sides, then across each row, and takes
// the source pixel there without filtering. With tl.u = 100 and tr.u = 132 the first row steps by
// 2 and reads columns 100 to 130; 132 belongs to the next block.
void interpolatedBlock(const PanoramaJob& j, int x0, int y0, const UV& tl, const UV& tr, const UV& bl, const UV& br) {
    const float sw = static_cast<float>(j.srcWidth);
    const float sh = static_cast<float>(j.srcHeight);
    for (int r = 0; r < kBlock; ++r) {
        const float f = static_cast<float>(r) / kBlock;
        const float lu = tl.u + (bl.u - tl.u) * f;
        const float lv = tl.v + (bl.v - tl.v) * f;
        const float ru = tr.u + (br.u - tr.u) * f;
        const float rv = tr.v + (br.v - tr.v) * f;
        const float du = (ru - lu) / kBlock;
        const float dv = (rv - lv) / kBlock;
        // Positions along a row are linear, so if both ends lie in the picture those between do
        // too, and the row can skip the wrap.
        const bool inside = lu >= 0.0f && lu < sw && ru >= 0.0f && ru < sw && lv >= 0.0f && lv < sh &&
                            rv >= 0.0f && rv < sh;
        uint32_t* o = j.dst + static_cast<size_t>(y0 + r) * static_cast<size_t>(j.stride) + x0;
        for (int c = 0; c < kBlock; ++c) {
            const float u = lu + du * static_cast<float>(c);
            const float v = lv + dv * static_cast<float>(c);
            const int ix = inside ? std::min(j.srcWidth - 1, static_cast<int>(u))
                                  : wrapOnce(static_cast<int>(u), j.srcWidth);
            const int iy = rowOf(v, j.srcHeight);
            o[c] = argbHigh(j.src + 3 * (static_cast<size_t>(iy) * static_cast<size_t>(j.srcWidth) + ix));
        }
    }
}

// The exact form: a ray and a sample for each pixel, for blocks whose corners do not describe what
// lies between them.
void perPixelBlock(const PanoramaJob& j, int x0, int y0) {
    const float lastRow = static_cast<float>(j.srcHeight - 1);
    for (int r = 0; r < kBlock; ++r) {
        uint32_t* o = j.dst + static_cast<size_t>(y0 + r) * static_cast<size_t>(j.stride) + x0;
        for (int c = 0; c < kBlock; ++c) {
            const UV p = sourcePosition(rayAt(j, static_cast<float>(x0 + c), static_cast<float>(y0 + r)),
                                        j.srcWidth, j.srcHeight);
            const MP_RGB s = MP_tex2D16intSeemless(p.u, std::min(lastRow, std::max(0.0f, p.v)), j.srcWidth,
                                                   j.srcHeight, j.src);
            // Scales a component from 0..1 to 16 bits and keeps the high byte, as argbHigh does:
            // 1.0 gives 255 and 0.5 gives 127.
            const int red = static_cast<int>(s.r * 65535.0f) >> 8;
            const int green = static_cast<int>(s.g * 65535.0f) >> 8;
            const int blue = static_cast<int>(s.b * 65535.0f) >> 8;
            o[c] = 0xFF000000u | (static_cast<uint32_t>(red) << 16) | (static_cast<uint32_t>(green) << 8) |
                   static_cast<uint32_t>(blue);
        }
    }
}

// Fills the block corners along one pixel row. The vector has one entry more than there are
// blocks, so the last corner is at x = width.
void cornerRow(const PanoramaJob& j, int y, std::vector<UV>& row) {
    for (size_t k = 0; k < row.size(); ++k)
        row[k] = sourcePosition(rayAt(j, static_cast<float>(k * kBlock), static_cast<float>(y)), j.srcWidth,
                                j.srcHeight);
}

} // namespace

// Draws rows firstRow to endRow, which must span whole blocks, since each pass writes 16 rows.
void MP_calcPanoramaViewRows(TaskFuncParams t) {
    auto& j = *static_cast<PanoramaJob*>(t.job);
    const int blocksAcross = j.width / kBlock;
    std::vector<UV> top(static_cast<size_t>(blocksAcross) + 1);
    std::vector<UV> bottom(top.size());
    const float halfWidth = static_cast<float>(j.srcWidth >> 1);
    const float poleTop = 0.05f * static_cast<float>(j.srcHeight);
    const float poleBottom = 0.95f * static_cast<float>(j.srcHeight);
    int perPixel = 0;
    if (t.firstRow < t.endRow)
        cornerRow(j, t.firstRow, top);
    for (int y0 = t.firstRow; y0 < t.endRow; y0 += kBlock) {
        cornerRow(j, y0 + kBlock, bottom);
        for (int b = 0; b < blocksAcross; ++b) {
            const UV& tl = top[b];
            const UV& tr = top[b + 1];
            const UV& bl = bottom[b];
            const UV& br = bottom[b + 1];
            const float uMin = std::min(std::min(tl.u, tr.u), std::min(bl.u, br.u));
            const float uMax = std::max(std::max(tl.u, tr.u), std::max(bl.u, br.u));
            const float vMin = std::min(std::min(tl.v, tr.v), std::min(bl.v, br.v));
            const float vMax = std::max(std::max(tl.v, tr.v), std::max(bl.v, br.v));
            // Corners on both sides of the picture's seam, such as u = 3990 and 10 in a width of
            // 4000, would interpolate backwards through the whole picture, so a spread of half the
            // width or more goes per pixel. So does a block lying wholly within the top or bottom
            // 5% of the rows, where longitude turns quickly.
            if (!j.perPixelOnly && uMax - uMin < halfWidth && vMax > poleTop && vMin < poleBottom) {
                interpolatedBlock(j, b * kBlock, y0, tl, tr, bl, br);
            } else {
                perPixelBlock(j, b * kBlock, y0);
                ++perPixel;
            }
        }
        // This block row's bottom corners are the next one's top corners, so a task computes them
        // once.
        top.swap(bottom);
    }
    // Added once per task; relaxed order is enough for a sum that is read after the wait.
    j.perPixelBlocks.fetch_add(perPixel, std::memory_order_relaxed);
}

// Arguments that fail the check leave dst and the last block counts as they were. Writing the zoom
// test as a negation also turns away NaN.
void MP_UI_PanoramaView(float yaw, float pitch, float zoom, int width, int height, int stride, int srcWidth,
                        int srcHeight, const uint16_t* src, uint32_t* dst) {
    if (!src || !dst || width <= 0 || height <= 0 || width % kBlock != 0 || height % kBlock != 0 || stride < width ||
        srcWidth < 1 || srcHeight < 1 || !(zoom > 0.0f) || !std::isfinite(zoom) || !std::isfinite(yaw) ||
        !std::isfinite(pitch))
        return;
    // Camera basis (no roll): r1 points down the view, r2 across it, r3 along the line of sight.
    const float sa = std::sin(yaw), ca = std::cos(yaw);
    // Angles are in radians. At yaw 0 and pitch 0 the camera looks along (0, 0, 1); a positive
    // pitch looks towards the bottom of the picture.
    const float sb = std::sin(pitch), cb = std::cos(pitch);
    const Vec3 r1 = {sa * sb, -cb, -ca * sb};
    const Vec3 r2 = {ca, 0.0f, sa};
    const Vec3 r3 = {-sa * cb, -sb, ca * cb};
    // The view plane is 0.7 ahead, 2 / zoom wide and 1 / zoom high, whatever the pixel size. At
    // zoom 1 that is about 110 degrees across.
    const Vec3 ahead = scale(r3, 0.7f);
    const Vec3 up = scale(r1, -0.5f / zoom), down = scale(r1, 0.5f / zoom);
    const Vec3 left = scale(r2, -1.0f / zoom), right = scale(r2, 1.0f / zoom);

    PanoramaJob job;
    job.topLeft = add(ahead, add(up, left));
    job.topRight = add(ahead, add(up, right));
    job.downLeft = sub(add(ahead, add(down, left)), job.topLeft);
    job.downRight = sub(add(ahead, add(down, right)), job.topRight);
    job.width = width;
    job.height = height;
    job.stride = stride;
    job.srcWidth = srcWidth;
    job.srcHeight = srcHeight;
    job.src = src;
    job.dst = dst;
    job.perPixelOnly = g_perPixelOnly.load() != 0;

    // Task i of n ends at i * height / n rounded down to whole blocks; the last at the bottom.
    const int n = std::max(1, MP_UI_GetThreadCount());
    TaskFuncParams tmpl = {0, 0, 0, 0, 0, n, nullptr, &job};
    int begin = 0;
    for (int i = 1; i <= n; ++i) {
        // Height 160 with three threads ends at 48, 96 and 160. The product is 64-bit so that it
        // cannot overflow.
        const int end = std::min(height, static_cast<int>(static_cast<int64_t>(i) * height / n)) / kBlock * kBlock;
        // With more threads than block rows some slices are empty; begin stays put and the next
        // slice takes the rows.
        if (end > begin) {
            tmpl.firstRow = begin;
            tmpl.endRow = end;
            tmpl.sliceIndex = i - 1;
            MP_StartTask(MP_calcPanoramaViewRows, tmpl);
            begin = end;
        }
    }
    // The tasks hold a pointer to job on this stack, so the wait must come before the counts are
    // read and before returning.
    MP_WaitForAllTasks();
    g_lastPerPixelBlocks = job.perPixelBlocks.load();
    g_lastBlocks = (width / kBlock) * (height / kBlock);
}

void MP_UI_SetPanoramaPerPixel(int on) { g_perPixelOnly = on ? 1 : 0; }

void MP_UI_GetPanoramaBlockCounts(int* perPixel, int* total) {
    if (perPixel)
        *perPixel = g_lastPerPixelBlocks.load();
    if (total)
        *total = g_lastBlocks.load();
}
