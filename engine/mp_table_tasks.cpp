/*
 * Precomputes lookup tables that pixel kernels read and runs the row loops that turn an image
 * about a centre. The task functions each handle one slice of rows or entries and take their
 * settings from the job record or Params their argument points to. Only the weight table has its
 * slicing and waiting here; the callers of the other tasks do both. Work tables A and B are
 * shared, and a later fill overwrites an earlier one. The sine table must therefore be complete in
 * A before rotation rows start, and A must stay unchanged until they end.
 */
#include "mp_table_tasks.h"

#include "mp_settings.h"
#include "mp_support.h"
#include "mp_tasks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// --- spatial weight table ---------------------------------------------------------------------------------

void MP_calcGaussWeightTable(TaskFuncParams t) {
    const KernelJobRecord& job = *static_cast<const KernelJobRecord*>(t.job);
    const int half = MP_MAX_KERNEL_HEIGHT;
    const int columns = std::min(half, std::max(0, job.weightColumns > 0 ? job.weightColumns : job.radius));
    const float s = job.weightScale;
    const int first = std::max(t.firstRow, -half);
    const int last = std::min(t.endRow, half);
    for (int ky = first; ky <= last; ++ky) {
        // The pointer sits on the centre column, so kx indexes it directly, negative values
        // included. Entries beyond the column extent keep what an earlier fill left there.
        float* row = MP_SpatialWeights + static_cast<size_t>(half + ky) * MP_WEIGHT_TABLE_SIZE + half;
        for (int kx = -columns; kx <= columns; ++kx) {
            const int d = kx * kx + ky * ky;
            // The limit is tested on the float, before the conversion, so a huge product never
            // reaches the int cast. At kx = 30, ky = 40 the squared distance is 2500: s = 10 reads
            // entry 25000, s = 100 gives 250000 and reads entry 65535.
            const float v = static_cast<float>(d) * s;
            // NaN (an infinite scale at distance 0) counts as the centre.
            const int idx = v >= 65535.0f ? 65535 : (v > 0.0f ? static_cast<int>(v) : 0);
            row[kx] = MP_Tables.negExp[idx];
        }
    }
}

bool MP_RunGaussWeightTable(int radius, float scale, int columns) {
    const int r = std::min(MP_MAX_KERNEL_HEIGHT, std::max(0, radius));
    KernelJob.radius = r;
    KernelJob.weightScale = scale;
    KernelJob.weightColumns = columns;
    TaskFuncParams tmpl = KernelTaskTemplate;
    tmpl.job = &KernelJob;
    // A zero radius still needs row 0, but the loop below would start nothing, since its end never
    // exceeds prev = 0. Both row bounds are inclusive, so 0..0 is one row.
    if (r == 0) {
        tmpl.firstRow = tmpl.endRow = 0;
        const bool started = MP_StartTask(MP_calcGaussWeightTable, tmpl);
        MP_WaitForAllTasks();
        return started;
    }
    // Slice i ends at trunc(i * (2r + 1) / T) - r; slices include both ends, so neighbours share a row.
    const int T = std::max(1, MP_UI_GetThreadCount());
    const float span = static_cast<float>(2 * r + 1);
    bool complete = true;
    int prev = -r;
    for (int i = 1; i <= T; ++i) {
        // With r = 2 and T = 2 the ends are 0 and 3, the latter cut to 2: slices -2..0 and 0..2.
        // With more tasks than rows some ends repeat, and those slices are skipped.
        const int end = std::min(r, static_cast<int>(static_cast<float>(i) * span / static_cast<float>(T)) - r);
        if (end > prev) {
            tmpl.firstRow = prev;
            tmpl.endRow = end;
            // The start comes before complete in the condition, so a refused task does not keep
            // later slices from being tried.
            complete = MP_StartTask(MP_calcGaussWeightTable, tmpl) && complete;
            prev = end;
        }
    }
    // Needed even after a refusal: tasks already started still read KernelJob, which the next
    // phase may change.
    MP_WaitForAllTasks();
    return complete;
}

// --- spline tables of curve slots -------------------------------------------------------------------------

namespace {

inline void splineSlotTable(const TaskFuncParams& t, int slot, float* table) {
    // A slot stores its six knots as x, y pairs, while the spline takes all x first and then all
    // y.
    const float* p = t.params->p[slot];
    MP_cubicSplineTable(t.firstRow, t.endRow, table, p[0], p[2], p[4], p[6], p[8], p[10], p[1], p[3], p[5], p[7],
                        p[9], p[11]);
}

} // namespace

void MP_calcSplineTableSlot1B(TaskFuncParams t) { splineSlotTable(t, 1, MP_WorkTableB); }
void MP_calcSplineTableSlot2A(TaskFuncParams t) { splineSlotTable(t, 2, MP_WorkTableA); }
void MP_calcSplineTableSlot2B(TaskFuncParams t) { splineSlotTable(t, 2, MP_WorkTableB); }
void MP_calcSplineTableSlot3A(TaskFuncParams t) { splineSlotTable(t, 3, MP_WorkTableA); }
void MP_calcSplineTableSlot3B(TaskFuncParams t) { splineSlotTable(t, 3, MP_WorkTableB); }
void MP_calcSplineTableSlot5B(TaskFuncParams t) { splineSlotTable(t, 5, MP_WorkTableB); }
void MP_calcSplineTableSlot7B(TaskFuncParams t) { splineSlotTable(t, 7, MP_WorkTableB); }

// --- sine table and rotation ------------------------------------------------------------------------------

void MP_FillSineTable(int first, int end, float* out) {
    // Entries land at their absolute index, so out is the start of the whole table even for a
    // partial range. Entry 16384 is a quarter turn, about 1, which is why the rotation reads its
    // cosine 16384 entries further on.
    first = std::max(0, first);
    end = std::min(MP_TABLE_SIZE, end);
    for (int i = first; i < end; ++i)
        out[i] = std::sin(static_cast<float>(i) * MP_INV65535 * 2.0f * MP_PI);
}

void MP_calcSineTable(TaskFuncParams t) { MP_FillSineTable(t.firstRow, t.endRow, MP_WorkTableA); }

namespace {

// The rotation mapping of rows [firstRow, endRow): each pixel reads the source at its position turned by
// angle + distance * twist about the centre, through the sine table; Sample writes the pixel.
template <typename Sample>
inline void rotateRows(const TaskFuncParams& t, Sample&& sample) {
    const MP_RotateJob& job = *static_cast<const MP_RotateJob*>(t.job);
    const float* A = MP_WorkTableA;
    // Zoom 2 gives 0.49975: a pixel 100 from the centre reads the source 49.975 away, which
    // magnifies. Zoom must not be 0.
    const float scale = (1.0f / job.zoom) * 0.9995f;
    // Turned rows read the source along slanted lines; small tiles keep those reads within the cache.
    constexpr int kTileRows = 16;
    constexpr int kTileColumns = 64;
    for (int y0 = t.firstRow; y0 < t.endRow; y0 += kTileRows) {
        const int y1 = std::min(t.endRow, y0 + kTileRows);
        for (int x0 = 0; x0 < job.width; x0 += kTileColumns) {
            const int x1 = std::min(job.width, x0 + kTileColumns);
            for (int y = y0; y < y1; ++y) {
                uint16_t* out = job.dst + static_cast<size_t>(y) * job.width * 3;
                const float dy = static_cast<float>(y) - job.centerY;
                for (int x = x0; x < x1; ++x) {
                    float u, v;
                    MP_RotateSourceAt(job, A, scale, static_cast<float>(x) - job.centerX, dy, &u, &v);
                    sample(job, u, v, out + 3 * x);
                }
            }
        }
    }
}

} // namespace

void MP_calcRotateRowsFast(TaskFuncParams t) {
    rotateRows(t, [](const MP_RotateJob& job, float u, float v, uint16_t* px) {
        // A NaN position fails these tests and gives black. Excluding negative positions also
        // keeps the sampler from extrapolating, so the results fit 16 bits.
        if (u >= 0.0f && u < static_cast<float>(job.width) && v >= 0.0f && v < static_cast<float>(job.height)) {
            const MP_RGB c = MP_tex2D16intBilinear(u, v, job.width, job.height, job.src);
            px[0] = static_cast<uint16_t>(c.r * 65535.0f);
            px[1] = static_cast<uint16_t>(c.g * 65535.0f);
            px[2] = static_cast<uint16_t>(c.b * 65535.0f);
        } else {
            px[0] = px[1] = px[2] = 0;
        }
    });
}

void MP_calcStructureSwirlRows(TaskFuncParams t) {
    rotateRows(t, [](const MP_RotateJob& job, float u, float v, uint16_t* px) {
        // Wrapping gives positions outside the image a source pixel too, so no inside test or
        // black border is needed.
        const MP_RGB c = MP_tex2D16intBilinearSeemless(u, v, job.width, job.height, job.src);
        px[0] = static_cast<uint16_t>(c.r * 65535.0f);
        px[1] = static_cast<uint16_t>(c.g * 65535.0f);
        px[2] = static_cast<uint16_t>(c.b * 65535.0f);
    });
}

bool MP_TableHasOneValue(const float* table) {
    uint32_t first;
    std::memcpy(&first, table, sizeof first);
    uint32_t differ = 0;
    for (int i = 1; i < MP_TABLE_SIZE; ++i) {
        uint32_t v;
        std::memcpy(&v, table + i, sizeof v);
        // A bit that differs anywhere stays set to the end. Comparing bits makes 0.0 and -0.0
        // count as different values.
        differ |= v ^ first;
    }
    return differ == 0;
}
