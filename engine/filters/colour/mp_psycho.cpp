/*
 * Recolours each pixel from its own value alone: its hue is turned by a fixed shift plus an amount
 * that grows with the distance of its luminance from mid-grey, and the result is mixed with the
 * source by a curve. The dispatcher stores the slider values in KernelJob, and PsychoOp reads them
 * back by the same indices in each row task. The fast and full row tasks share that effect and
 * differ only in the finishing step. MP_WrapHue also serves other colour kernels.
 */
#include "mp_psycho.h"

#include "mp_colour_frame.h"
#include "mp_colour_hsv.h"

#include "../../mp_row_dispatch.h"
#include "../../mp_settings.h"
#include "../../mp_support.h"
#include "../../mp_table_tasks.h"
#include "../noise/mp_noise_frame.h"

#include <algorithm>
#include <cmath>

// KernelJob values: fval[0] the hue shift (turns), fval[1] the saturation shift, fval[2] the colour distance,
// fval[3..5] the luminance weights.

namespace {

const KernelJobRecord& jobOf(const TaskFuncParams& t) { return *static_cast<const KernelJobRecord*>(t.job); }

struct PsychoOp {
    float hue, sat, distance;
    float lr, lg, lb;
    const float* curve;
    explicit PsychoOp(const KernelJobRecord& job)
        : hue(job.fval[0] * 360.0f), sat(job.fval[1]), distance(job.fval[2]), lr(job.fval[3]), lg(job.fval[4]),
          lb(job.fval[5]), curve(MP_WorkTableB) {}

    MP_ROW_INLINE MP_RGB effect(const uint16_t* s) const {
        const float R = s[0] * MP_INV65535, G = s[1] * MP_INV65535, B = s[2] * MP_INV65535;
        const float lum = lr * R + lg * G + lb * B;
        // Mid-grey gets no turn, and darker and brighter pixels turn opposite ways. At the largest
        // slider distance, 10, white turns by 0.5 * 10 * 360 = 1800 degrees, five full turns, so
        // the sum has to be wrapped below.
        const float offset = (lum - 0.5f) * distance * 360.0f;
        MP_HSV hsv = MP_RGBtoHSV(R, G, B);
        if (hsv.v != 0.0f)
            hsv.v = std::clamp(hsv.v, 0.0f, 1.0f);
        const float S = std::clamp(hsv.s + sat, 0.001f, 1.0f);
        const float H = MP_WrapHue(hsv.h + offset + hue);
        float r = R, g = G, b = B;
        MP_HSVtoRGB(H, S, hsv.v, &r, &g, &b);
        const float t = curve[MP_UnitIndex(lum)];
        // A curve value of 0 keeps the source pixel and 1 gives the full effect.
        return {(1.0f - t) * R + t * r, (1.0f - t) * G + t * g, (1.0f - t) * B + t * b};
    }
};

} // namespace

float MP_WrapHue(float h) {
    if (h >= 0.0f && h < 360.0f)
        return h;
    if (!std::isfinite(h))
        return h;
    // A few turns away: add or subtract whole turns. Farther out, fmod gives the same exact result in one
    // step (repeated steps would not end in time, or at all, for hues far out of range).
    if (h > -1440.0f && h < 1440.0f) {
        // Both loops are needed: a tiny negative hue such as -1e-10 plus 360 rounds to exactly 360
        // in float, and the second loop brings that to 0.
        while (h < 0.0f)
            h += 360.0f;
        while (h >= 360.0f)
            h -= 360.0f;
        return h;
    }
    // fmod keeps the sign of its input, so -1500 gives -60 and then 300. The last test keeps 360
    // itself out of the result.
    h = std::fmod(h, 360.0f);
    if (h < 0.0f)
        h += 360.0f;
    return h < 360.0f ? h : 0.0f;
}

void MP_calcPsychoRowsFast(TaskFuncParams t) {
    const KernelJobRecord& job = jobOf(t);
    const PsychoOp op(job);
    for (int y = t.firstRow; y < t.endRow; ++y) {
        const uint16_t* s = MP_SrcRow(job, y);
        uint16_t* d = MP_DstRow(job, y);
        for (int x = 0; x < job.width; ++x, s += 3, d += 3) {
            const MP_RGB e = op.effect(s);
            d[0] = MP_Sat16(e.r * 65535.0f);
            d[1] = MP_Sat16(e.g * 65535.0f);
            d[2] = MP_Sat16(e.b * 65535.0f);
        }
    }
}

// Slots 4 and 5 must stay equal to layerSlot and geometrySlot in MP_calcPixelPsycho.
void MP_calcPsychoRowsFull(TaskFuncParams t) {
    const KernelJobRecord& job = jobOf(t);
    const PsychoOp op(job);
    const MP_FinishState f = MP_FinishBegin(t.params, job.width, job.height, 4, 5);
    for (int y = t.firstRow; y < t.endRow; ++y)
        MP_ColourFinishRow(f, y, job.width, MP_SrcRow(job, y), MP_DstRow(job, y),
                           [&op](int, const uint16_t* s) { return op.effect(s); });
}

int MP_calcPixelPsycho(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    if (width <= 0 || height <= 0 || !src || !dst || !params)
        return 0;
    // Slider 0.5 means no hue or saturation shift; the ends give half a turn, or a full saturation
    // step, either way.
    KernelJob.fval[0] = MP_SlotValue(params->p[0][0]) - 0.5f;
    KernelJob.fval[1] = MP_SlotValue(params->p[1][0]) * 2.0f - 1.0f;
    KernelJob.fval[2] = MP_SlotValue(params->p[2][0]) * 10.0f;
    const MP_LumWeights l = MP_ReadLumWeights(params);
    KernelJob.fval[3] = l.r;
    KernelJob.fval[4] = l.g;
    KernelJob.fval[5] = l.b;

    MP_ColourKernelRun run;
    run.full = MP_calcPsychoRowsFull;
    run.fast = MP_calcPsychoRowsFast;
    // The rows read their mixing curve from MP_WorkTableB, so the table task chosen here has to be
    // one that fills that table.
    run.table = MP_calcSplineTableSlot3B;
    run.layerSlot = 4;
    run.geometrySlot = 5;
    run.interval = 8;
    return MP_RunColourKernelViaScratch(width, height, src, dst, params, run);
}
