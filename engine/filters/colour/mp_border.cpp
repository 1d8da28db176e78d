/*
 * Paints a frame of one colour whose inner edge blends into the picture along a power curve.
 * MP_calcPixelBorder turns the sliders into exponent, width and colour in KernelJob.fval and hands
 * a table task and two row tasks to MP_RunColourKernel. Both row tasks read these values back
 * through BorderRows, asking once per row for the vertical term and once per pixel for the
 * source's share. That share reads MP_WorkTableA, so the table must be filled for the same
 * exponent before any row runs.
 */
#include "mp_border.h"

#include "mp_colour_frame.h"

#include "../../mp_row_dispatch.h"
#include "../../mp_settings.h"
#include "../../mp_support.h"

#include <algorithm>
#include <cmath>

// KernelJob values: fval[0] the corner exponent p, fval[1] the frame width, fval[2..4] the frame colour (0..1).

namespace {

// The task carries its job as an untyped pointer, so the cast holds only for tasks started with a
// KernelJobRecord.
const KernelJobRecord& jobOf(const TaskFuncParams& t) { return *static_cast<const KernelJobRecord*>(t.job); }

// The values every row of a task shares.
struct BorderRows {
    float p;
    bool hardEdge; // p <= 0.1 in single precision: frame colour or source, nothing between
    float colour[3];
    float E, F;    // the frame's share of the height and of the width
    int width, height;

    explicit BorderRows(const KernelJobRecord& job)
        : p(job.fval[0]), hardEdge(job.fval[0] <= 0.1f), colour{job.fval[2], job.fval[3], job.fval[4]},
          width(job.width), height(job.height) {
        // Dividing by the shorter side makes the frame equally thick in pixels on all sides. At
        // 3000 x 2000 and width 0.1, E is 0.15 of the height and F is 0.1 of the width, 300 pixels
        // each.
        const float m = static_cast<float>(std::min(job.width, job.height));
        E = static_cast<float>(job.width) * job.fval[1] / m;
        F = static_cast<float>(job.height) * job.fval[1] / m;
    }

    // Row term: whether the row lies inside the frame, and by^p.
    void row(int y, bool* inside, float* hy) const {
        const float fy = static_cast<float>(height - 1 - y) / static_cast<float>(height);
        // Distance to the nearer horizontal edge less the frame, as a share of the height, so it
        // is negative within the frame. With height 100 and E = 0.1, row 99 gives -0.1 and row 50
        // gives 0.39.
        const float by = 0.5f - std::fabs(fy - 0.5f) - E;
        *inside = by >= 0.0f && by <= 1.0f;
        *hy = *inside ? std::pow(by, p) : 0.0f;
    }

    // The source's share at column x of an inside row: -1 for frame colour, else 0..1 (1 on a hard edge).
    MP_ROW_INLINE float share(int x, float hy) const {
        const float fx = static_cast<float>(width - 1 - x) / static_cast<float>(width);
        const float bx = 0.5f - std::fabs(fx - 0.5f) - F;
        // Written as a negated range test so that a NaN also counts as frame and does not reach
        // the table index.
        if (!(bx >= 0.0f && bx <= 1.0f))
            return -1.0f;
        if (hardEdge)
            return 1.0f;
        // The table stands in for bx^p, which spares a pow per pixel. The sum by^p + bx^p is small
        // near a corner, and this rounds it.
        float s = hy + MP_WorkTableA[MP_UnitIndex(bx)];
        s = s > 0.0f ? (s < 1.0f ? s : 1.0f) : 0.0f;
        // Three squarings give the eighth power, which steepens the blend. For p = 0.35 and bx =
        // by = 0.1 the sum is 0.893 and the share about 0.41.
        s = s * s;
        s = s * s;
        return s * s;
    }
};

} // namespace

// A slider of 0 gives exactly 0.1f, which BorderRows takes as the hard edge.
float MP_BorderExponent(float rounding) { return MP_SlotValue(rounding) * 0.25f + 0.1f; }

// Runs from 0.001 at slider 0 to 0.321 at slider 1.
float MP_BorderWidth(float width) { return MP_SlotValue(width) * 0.32f + 0.001f; }

void MP_calcBorderPowerTable(TaskFuncParams t) {
    const float p = jobOf(t).fval[0];
    // Here the task's rows are table entries, so the range is cut to the table before anything is
    // written.
    const int first = std::max(0, t.firstRow);
    const int end = std::min(MP_TABLE_SIZE, t.endRow);
    for (int i = first; i < end; ++i)
        MP_WorkTableA[i] = std::pow(static_cast<float>(i) * 1.52590219e-05f, p);
}

MP_ROW_CLONES void MP_calcBorderRowsFast(TaskFuncParams t) {
    const KernelJobRecord& job = jobOf(t);
    const BorderRows b(job);
    // Blending uses the unrounded colour, while pure frame pixels take the values converted once
    // per task below.
    const float c16[3] = {b.colour[0] * 65535.0f, b.colour[1] * 65535.0f, b.colour[2] * 65535.0f};
    const uint16_t frame[3] = {MP_Sat16(c16[0]), MP_Sat16(c16[1]), MP_Sat16(c16[2])};
    for (int y = t.firstRow; y < t.endRow; ++y) {
        const uint16_t* s = MP_SrcRow(job, y);
        uint16_t* d = MP_DstRow(job, y);
        bool inside;
        float hy;
        b.row(y, &inside, &hy);
        for (int x = 0; x < job.width; ++x, s += 3, d += 3) {
            const float k = inside ? b.share(x, hy) : -1.0f;
            if (k < 0.0f) {
                d[0] = frame[0];
                d[1] = frame[1];
                d[2] = frame[2];
            } else if (k >= 1.0f && b.hardEdge) {
                // Beyond a hard edge the 16-bit values are copied as they are, without a trip
                // through float.
                const uint16_t r = s[0], g = s[1], bl = s[2];
                d[0] = r;
                d[1] = g;
                d[2] = bl;
            } else {
                const float r = (1.0f - k) * c16[0] + k * s[0];
                const float g = (1.0f - k) * c16[1] + k * s[1];
                const float bl = (1.0f - k) * c16[2] + k * s[2];
                d[0] = MP_Sat16(r);
                d[1] = MP_Sat16(g);
                d[2] = MP_Sat16(bl);
            }
        }
    }
}

// Works on 0..1 colours and leaves layer method and masks to the finishing step. It needs no
// branch for the hard edge, since a share of 1 makes the blend return the source colour.
void MP_calcBorderRowsFull(TaskFuncParams t) {
    const KernelJobRecord& job = jobOf(t);
    const BorderRows b(job);
    const MP_RGB colour = {b.colour[0], b.colour[1], b.colour[2]};
    const MP_FinishState f = MP_FinishBegin(t.params, job.width, job.height, 3, 4);
    for (int y = t.firstRow; y < t.endRow; ++y) {
        bool inside;
        float hy;
        b.row(y, &inside, &hy);
        MP_ColourFinishRow(f, y, job.width, MP_SrcRow(job, y), MP_DstRow(job, y),
                           [&](int x, const uint16_t* s) -> MP_RGB {
                               const float k = inside ? b.share(x, hy) : -1.0f;
                               if (k < 0.0f)
                                   return colour;
                               const MP_RGB src = {s[0] * MP_INV65535, s[1] * MP_INV65535, s[2] * MP_INV65535};
                               return {(1.0f - k) * colour.r + k * src.r, (1.0f - k) * colour.g + k * src.g,
                                       (1.0f - k) * colour.b + k * src.b};
                           });
    }
}

int MP_calcPixelBorder(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    if (!params)
        return 0;
    // The values must be in place before the run starts, because the table task and BorderRows
    // read them from the job.
    KernelJob.fval[0] = MP_BorderExponent(params->p[0][0]);
    KernelJob.fval[1] = MP_BorderWidth(params->p[1][0]);
    for (int c = 0; c < 3; ++c)
        KernelJob.fval[2 + c] = MP_SlotValue(params->p[2][2 + c]);
    MP_ColourKernelRun run;
    run.full = MP_calcBorderRowsFull;
    run.fast = MP_calcBorderRowsFast;
    run.table = MP_calcBorderPowerTable;
    // Slots 3 and 4 must agree with those MP_calcBorderRowsFull passes to MP_FinishBegin.
    run.layerSlot = 3;
    run.geometrySlot = 4;
    run.interval = 8;
    return MP_RunColourKernel(width, height, src, dst, params, run);
}
