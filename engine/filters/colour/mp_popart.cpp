/*
 * Computes each output pixel by scaling its position up by the tile count, folding it back into
 * the picture and sampling there. The tile it fell in sets a hue turn, and a table read by the
 * sample's luminance scales the brightness. The dispatcher turns the sliders into KernelJob
 * values, which the row tasks read back through PopartOp, so both sides must agree on the index of
 * each value. Since a row samples the source far from its own position, the source has to stay
 * unchanged until the last row is done; hence the run through scratch memory.
 */
#include "mp_popart.h"

#include "mp_colour_frame.h"
#include "mp_colour_hsv.h"
#include "mp_psycho.h"

#include "../../mp_settings.h"
#include "../../mp_support.h"
#include "../noise/mp_noise_frame.h"
#include "../tone/mp_curves.h"

#include <algorithm>
#include <cmath>

// KernelJob values: fval[MP_POSTERIZE_STEP_FVAL] (0) the posterize step, fval[1] the hue shift (turns),
// fval[2] the saturation shift, fval[3] the colour distance, fval[4..6] the luminance weights, ival[0] the
// tile count n.

namespace {

const KernelJobRecord& jobOf(const TaskFuncParams& t) { return *static_cast<const KernelJobRecord*>(t.job); }

// One task's view of the job, built once per call. The initialiser of tileTurn uses fn, so fn must
// stay declared before it.
struct PopartOp {
    int n;
    float fn;
    float hue, sat, tileTurn;
    float lr, lg, lb;
    int width, height;
    const uint16_t* src;
    const float* post;
    explicit PopartOp(const KernelJobRecord& job)
        : n(job.ival[0]), fn(static_cast<float>(job.ival[0])), hue(job.fval[1] * 360.0f), sat(job.fval[2]),
          tileTurn(0.8f * job.fval[3] / (fn * fn)), lr(job.fval[4]), lg(job.fval[5]), lb(job.fval[6]),
          width(job.width), height(job.height), src(job.src), post(MP_WorkTableA) {}

    // The effect at pixel (x, y).
    MP_RGB effect(int x, int y) const {
        float X = static_cast<float>(x) * fn;
        float Y = static_cast<float>(y) * fn;
        const float fw = static_cast<float>(width), fh = static_cast<float>(height);
        int tx = 0, ty = 0;
        // Counts how many whole picture widths and heights the scaled position has passed, which
        // is the tile's column and row. Nine comparisons cover the ten tiles per side that a
        // slider of 1 gives; the index goes no higher than 9.
        for (int k = 1; k <= 9; ++k) {
            tx += X >= static_cast<float>(k) * fw;
            ty += Y >= static_cast<float>(k) * fh;
        }
        const float T = static_cast<float>(tx + n * ty);
        // Spreads the tiles' hues evenly, starting at -144 degrees. With n = 2 and a colour
        // distance of 1, tileTurn is 0.2 and tiles 0 to 3 get -144, -72, 0 and 72 degrees.
        const float L = (T * tileTurn - 0.4f) * 360.0f;
        // Bring X and Y back into the picture the way repeated subtraction of the size does (a multiple of
        // the size ends equal to it), in one step.
        X = wrapDown(X, fw);
        Y = wrapDown(Y, fh);
        const MP_RGB c = MP_tex2D16intBilinearSeemless(X, Y, width, height, src);
        const float lum = lr * c.r + lg * c.g + lb * c.b;
        MP_HSV hsv = MP_RGBtoHSV(c.r, c.g, c.b);
        if (hsv.v != 0.0f)
            hsv.v = std::clamp(hsv.v, 0.0f, 1.0f);
        const float S = std::clamp(hsv.s + sat, 0.001f, 1.0f);
        const float H = MP_WrapHue(hsv.h + L + hue);
        float r = c.r, g = c.g, b = c.b;
        MP_HSVtoRGB(H, S, hsv.v, &r, &g, &b);
        // The luminance was taken from the sample before its hue and saturation changed, so every
        // tile is posterized at the same places.
        const float t = post[MP_UnitIndex(lum)];
        return {std::min(1.0f, t * r), std::min(1.0f, t * g), std::min(1.0f, t * b)};
    }

    // For size 300, 450 becomes 150 and 600 becomes 300 rather than 0; values up to the size pass
    // unchanged.
    static float wrapDown(float v, float size) {
        if (!(v > size))
            return v;
        const float m = std::fmod(v, size);
        return m > 0.0f ? m : size;
    }
};

} // namespace

int MP_PopartTileCount(float s0) {
    const float n = MP_SlotValue(s0) * 9.01f + 1.0f;
    if (!(n >= 1.0f))
        return 1;
    return static_cast<int>(std::min(n, 10000.0f));
}

// A slider of 0 gives the coarsest step, 0.5, and a slider of 1 gives 0.005.
float MP_PopartPosterizeStep(float s4) {
    const float q = (0.5f - MP_SlotValue(s4) * 0.5f) * 0.99f + 0.005f;
    return q > 0.0f ? q : 0.005f;
}

void MP_calcPopartRowsFast(TaskFuncParams t) {
    const KernelJobRecord& job = jobOf(t);
    const PopartOp op(job);
    for (int y = t.firstRow; y < t.endRow; ++y) {
        uint16_t* d = MP_DstRow(job, y);
        for (int x = 0; x < job.width; ++x, d += 3) {
            const MP_RGB e = op.effect(x, y);
            d[0] = MP_Sat16(e.r * 65535.0f);
            d[1] = MP_Sat16(e.g * 65535.0f);
            d[2] = MP_Sat16(e.b * 65535.0f);
        }
    }
}

// The slots 5 and 6 given to MP_FinishBegin must match layerSlot and geometrySlot in the
// dispatcher. The row's source pixel serves the finishing only; the effect samples its own
// position.
void MP_calcPopartRowsFull(TaskFuncParams t) {
    const KernelJobRecord& job = jobOf(t);
    const PopartOp op(job);
    const MP_FinishState f = MP_FinishBegin(t.params, job.width, job.height, 5, 6);
    for (int y = t.firstRow; y < t.endRow; ++y)
        MP_ColourFinishRow(f, y, job.width, MP_SrcRow(job, y), MP_DstRow(job, y),
                           [&op, y](int x, const uint16_t*) { return op.effect(x, y); });
}

int MP_calcPixelPopart(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    if (width <= 0 || height <= 0 || !src || !dst || !params)
        return 0;
    // These values must be in place before the run starts, because the table and row tasks read
    // them from the job. Hue and saturation sliders are neutral at 0.5; the hue then reaches half
    // a turn either way.
    KernelJob.ival[0] = MP_PopartTileCount(params->p[0][0]);
    KernelJob.fval[MP_POSTERIZE_STEP_FVAL] = MP_PopartPosterizeStep(params->p[4][0]);
    KernelJob.fval[1] = MP_SlotValue(params->p[1][0]) - 0.5f;
    KernelJob.fval[2] = MP_SlotValue(params->p[2][0]) * 2.0f - 1.0f;
    KernelJob.fval[3] = MP_SlotValue(params->p[3][0]) * 10.0f + 1.0f;
    const MP_LumWeights l = MP_ReadLumWeights(params);
    KernelJob.fval[4] = l.r;
    KernelJob.fval[5] = l.g;
    KernelJob.fval[6] = l.b;

    MP_ColourKernelRun run;
    run.full = MP_calcPopartRowsFull;
    run.fast = MP_calcPopartRowsFast;
    run.table = MP_calcPosterizeTable;
    run.layerSlot = 5;
    run.geometrySlot = 6;
    run.interval = 8;
    return MP_RunColourKernelViaScratch(width, height, src, dst, params, run);
}
