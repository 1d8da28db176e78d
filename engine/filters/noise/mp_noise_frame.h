// The frame shared by the noise, sharpness and local-contrast kernels: safe 16-bit stores, the 3 x 3 plane
// range of the sharpening and min/max rules, memory requests with a test hook, the row batches of n x 16
// rows, the column strips of the luminance HD pair, and the layer composite row tasks with which effect
// kernels finish.
#pragma once

#include "../../mp_params.h"
#include "../../mp_tasks.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

// --- stores and indexes -----------------------------------------------------------------------------------

// A value in 16-bit units written as trunc(v), clamped to 0..65535; NaN writes 0.
inline uint16_t MP_Store16(float v) {
    return v > 0.0f ? (v < 65535.0f ? static_cast<uint16_t>(v) : static_cast<uint16_t>(65535)) : 0;
}
// A 0..1 value written as trunc(v * 65535), clamped; NaN writes 0.
inline uint16_t MP_Store01(float v) { return MP_Store16(v * 65535.0f); }

// trunc(v * 16384) of a scale, kept within +-2^20 so that the conversion and the 64-bit mix stay defined.
inline int64_t MP_Fixed14(float v) {
    const float f = v * 16384.0f;
    if (!(f > -1048576.0f && f < 1048576.0f))
        return f >= 1048576.0f ? 1048576 : (f <= -1048576.0f ? -1048576 : 0);
    return static_cast<int64_t>(f);
}

// The low 16 bits of trunc(v) for a value already scaled to 16-bit units (an index "mod 65536"); negative,
// NaN and values beyond the int range read entry 0.
inline int MP_ModIndex(float v) {
    return (v >= 0.0f && v < 2147483520.0f) ? (static_cast<int>(v) & 0xFFFF) : 0;
}

// trunc(v) as a 64-bit integer, for every float that becomes an index, a count or a pixel position:
// non-finite values give 0, values beyond the 64-bit range its nearest end.
inline int64_t MP_TruncIndex(float v) {
    if (!std::isfinite(v))
        return 0;
    if (v >= 9.2233720e18f)
        return INT64_MAX;
    if (v <= -9.2233720e18f)
        return INT64_MIN;
    return static_cast<int64_t>(v);
}
// The low 16 bits of MP_TruncIndex(v): an index "mod 65536" that wraps negative values as well (-1 reads
// entry 65535), unlike MP_ModIndex.
inline int MP_WrapIndex16(float v) { return static_cast<int>(static_cast<uint64_t>(MP_TruncIndex(v)) & 0xFFFFu); }

// --- 3 x 3 plane neighbourhood ------------------------------------------------------------------------------

// Columns left and right of x in a row of width w: clamped to the edge column, or wrapped in panorama mode
// (column -1 is w - 1, column w is 0).
inline int MP_LeftColumn(int x, int w, bool pano) { return x > 0 ? x - 1 : (pano ? w - 1 : 0); }
inline int MP_RightColumn(int x, int w, bool pano) { return x < w - 1 ? x + 1 : (pano ? 0 : w - 1); }

// Minimum and maximum of the nine plane values of rows r0, r1, r2 (above, at and below the pixel, edge
// rows repeated) and columns xm, x, xp (MP_LeftColumn and MP_RightColumn).
struct MP_PlaneRange {
    int lo, hi;
};
inline MP_PlaneRange MP_PlaneRange3(const uint16_t* r0, const uint16_t* r1, const uint16_t* r2, int xm, int x,
                                    int xp) {
    int lo = r1[x], hi = lo;
    const int v[8] = {r0[xm], r0[x], r0[xp], r1[xm], r1[xp], r2[xm], r2[x], r2[xp]};
    for (int k = 0; k < 8; ++k) {
        lo = v[k] < lo ? v[k] : lo;
        hi = v[k] > hi ? v[k] : hi;
    }
    return {lo, hi};
}

// --- memory -----------------------------------------------------------------------------------------------

// Test hook: while set, every scratch or heap request of these kernels fails.
void MP_NoiseTestFailMemory(bool fail);
// The shared scratch buffer (MP_GetScratchBuffer), or null under the test hook or for 0 bytes.
uint8_t* MP_NoiseScratch(size_t bytes);
// A heap buffer of its own (free with std::free), or null under the test hook.
void* MP_NoiseAlloc(size_t bytes);

// Bytes of an engine image of width x height (6 bytes a pixel), 0 for an empty or negative size.
inline size_t MP_NoiseImageBytes(int width, int height, size_t bytesPerPixel = 6) {
    if (width <= 0 || height <= 0)
        return 0;
    return static_cast<size_t>(width) * static_cast<size_t>(height) * bytesPerPixel;
}

// --- batches and strips -----------------------------------------------------------------------------------

// Reporting cadences: after every batch, every 4th, every 8th; MP_CADENCE_NONE (0) never.
constexpr int MP_CADENCE_EVERY = 1;

// Row batches of about T x rowsPerTask rows (rowsPerTask 64 is MP_RunRowBatches, 16 is the variant of the
// chrominance HD pair): B = max(1, height / (T * rowsPerTask)) batches, each cut into T slices, the last
// slice of the last batch ending at the height; only non-empty slices start. Progress after batch b when
// cadence > 0 and b is a multiple of it. Returns whether every task started.
bool MP_NoiseRunBatches(MP_TaskFunc fn, TaskFuncParams& tmpl, int height, int rowsPerTask, int cadence);

// Column strips: S = max(1, width / (T * 64)) strips; strip s covers columns trunc(s / S * width) ..
// trunc((s + 1) / S * width); in each, task j (0..T-1) gets tileStart = first column + j, tileEnd = end
// column, sliceCount = T (its column step) and rows 0..height; tasks without a column are not started.
// Progress after every strip: (s + 1) / S * scale + offset. Returns whether every task started.
bool MP_NoiseRunStrips(MP_TaskFunc fn, TaskFuncParams& tmpl, int width, int height);

// --- layer composite row tasks ----------------------------------------------------------------------------

// The job values the composite rows read from KernelJob.
constexpr int MP_COMPOSITE_EFFECT = 0; // aux index of the effect buffer (16-bit RGB)
constexpr int MP_COMPOSITE_K = 0;      // fval index of the additive strength k

// Rows [firstRow, endRow): the effect buffer laid over the base (KernelJob.src) by the layer method
// (KernelJob.layerMethod) and the opacity (KernelJob.opacity), clamped and limited by the local-mask weight,
// written to KernelJob.dst. The destination may be the base or the effect buffer. The slot number only
// names the geometry slot the dispatcher prepared; the weight reads the prepared sets.
void MP_calcLayerCompositeRowsGeo2(TaskFuncParams t);
void MP_calcLayerCompositeRowsGeo4(TaskFuncParams t);
void MP_calcLayerCompositeRowsGeo5(TaskFuncParams t);
void MP_calcLayerCompositeRowsGeo6(TaskFuncParams t);
void MP_calcLayerCompositeRowsGeo7(TaskFuncParams t);
// The additive variant: the effect is first added to the base with strength k (KernelJob.fval[0]).
void MP_calcLayerCompositeAddRowsGeo7(TaskFuncParams t);
