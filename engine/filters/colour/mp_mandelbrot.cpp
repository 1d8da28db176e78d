/*
 * Draws an escape-time picture of z*z + c over the whole frame. The dispatcher turns the slider
 * slots into an iteration limit, a view window and a scaled colour, stores them in the shared
 * KernelJob, and hands two row tasks to the colour kernel runner. Each row task rebuilds a
 * MandelbrotView from that job and asks it for one colour per pixel, so the job values must be
 * complete before the run starts.
 */
#include "mp_mandelbrot.h"

#include "mp_colour_frame.h"

#include "../../mp_support.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// KernelJob values: ival[0] maximum iterations; fval[0] left, fval[1] top, fval[2] dx, fval[3] dy, fval[4]
// colour offset, fval[5..7] the colour scaled so that its largest channel is 1.

namespace {

constexpr int kLayerSlot = 5;
constexpr int kGeometrySlot = 6;

struct MandelbrotView {
    int n;
    float left, top, dx, dy, offset;
    float colour[3];

    explicit MandelbrotView(const KernelJobRecord& job)
        : n(job.ival[0]), left(job.fval[0]), top(job.fval[1]), dx(job.fval[2]), dy(job.fval[3]),
          offset(job.fval[4]), colour{job.fval[5], job.fval[6], job.fval[7]} {}

    // The escape colour of column j, row i (black inside the set).
    inline MP_RGB effect(int j, int i) const {
        const float x = static_cast<float>(j) * dx + left;
        float y = static_cast<float>(i) * dy + top;
        // Rounding can leave the row on the real axis slightly off zero. With 250 rows at zoom 1,
        // row 125 gives 125 * 0.0104 - 1.3, which is snapped to exactly 0 so that zi stays 0
        // there.
        if (std::fabs(y) < dy * 0.5f)
            y = 0.0f;
        float zr = 0.0f, zi = 0.0f, zr2 = 0.0f, zi2 = 0.0f;
        // The orbit is compared with a remembered point, renewed after iterations 1, 3, 6, 10 and
        // so on. The growing gap lets longer cycles be caught, which spares interior points the
        // full n iterations.
        float sr = 1.0f, si = 1.0f;
        int period = 1, count = 0;
        int k = 0;
        while (k < n) {
            if (zr2 + zi2 >= 4.0f)
                break;
            const float nzi = 2.0f * zr * zi + y;
            const float nzr = zr2 - zi2 + x;
            zr = nzr;
            zi = nzi;
            zr2 = zr * zr;
            zi2 = zi * zi;
            if (std::fabs(zr - sr) < 1e-8f && std::fabs(zi - si) < 1e-8f) {
                k = n + 1; // periodic orbit: an interior point
                break;
            }
            if (++count == period) {
                count = 0;
                sr = zr;
                si = zi;
                ++period;
            }
            ++k;
        }
        if (k >= n)
            return {0.0f, 0.0f, 0.0f};
        // The brightness runs down and up again as a triangle wave over 512 iterations. With
        // offset 0.5, k = 64 gives t = 0.75 and v = 0.25; k = 256 gives 1.5, folded to 0.5, so v =
        // 0.5.
        float t = std::fmod(static_cast<float>(k) * 0.00390625f + offset, 2.0f);
        if (t > 1.0f)
            t = 2.0f - t;
        const float v = 1.0f - t;
        return {colour[0] * v, colour[1] * v, colour[2] * v};
    }
};

} // namespace

int MP_MandelbrotIterations(float s0) { return static_cast<int>(MP_SlotUnit(s0) * 9984.0f + 16.0f); }

void MP_MandelbrotWarmupParams(Params* params) {
    // 0.0241 * 9984 + 16 is 256.6, which truncates to 256 iterations.
    params->p[0][0] = 0.0241f;
    params->p[1][0] = 0.0f;
    params->p[2][0] = 0.25f;
    params->p[3][0] = 0.5f;
    params->p[3][1] = 0.5f;
    params->p[4][2] = 0.5f;
    params->p[4][3] = 0.7f;
    params->p[4][4] = 0.7f;
    params->p[kLayerSlot][0] = 0.0f;
    params->p[kLayerSlot][1] = 100.0f;
    std::memset(params->p[kGeometrySlot], 0, sizeof(params->p[kGeometrySlot]));
}

// Stores the effect colour directly, without reading the source, blending or masking, so it suits
// only runs where the colour replaces the pixel.
void MP_calcMandelbrotRowsFast(TaskFuncParams t) {
    const KernelJobRecord& job = *static_cast<const KernelJobRecord*>(t.job);
    const MandelbrotView view(job);
    for (int y = t.firstRow; y < t.endRow; ++y) {
        uint16_t* d = MP_DstRow(job, y);
        for (int x = 0; x < job.width; ++x)
            MP_WritePixelClamped(view.effect(x, y), d + 3 * static_cast<size_t>(x));
    }
}

void MP_calcMandelbrotRowsFull(TaskFuncParams t) {
    const KernelJobRecord& job = *static_cast<const KernelJobRecord*>(t.job);
    const MandelbrotView view(job);
    const MP_FinishState f = MP_FinishBegin(t.params, job.width, job.height, kLayerSlot, kGeometrySlot);
    for (int y = t.firstRow; y < t.endRow; ++y)
        MP_ColourFinishRow(f, y, job.width, MP_SrcRow(job, y), MP_DstRow(job, y),
                           [&view, y](int x, const uint16_t*) { return view.effect(x, y); });
}

int MP_calcPixelMandelbrot(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    if (width <= 0 || height <= 0)
        return 0;
    // The zoom runs from 1 to 100 and divides the window of 3.3 by 2.6 around the centre.
    const float zoom = (MP_SlotUnit(params->p[1][0]) * 9900.0f + 100.0f) / 100.0f;
    const float cx = MP_SlotUnit(params->p[3][0]) * 3.3f - 2.3f;
    const float cy = MP_SlotUnit(params->p[3][1]) * 2.6f - 1.3f;
    float colour[3];
    // The added 0.001 keeps the division by the largest channel defined: a black choice becomes
    // 0.001 / 0.001 in each channel, which is white.
    for (int c = 0; c < 3; ++c)
        colour[c] = MP_SlotUnit(params->p[4][2 + c]) + 0.001f;
    float mx = std::max(colour[0], std::max(colour[1], colour[2]));
    if (mx <= 0.0f)
        mx = 0.001f;
    const float left = cx - 1.65f / zoom;
    const float right = cx + 1.65f / zoom;
    const float top = cy - 1.3f / zoom;
    KernelJob.ival[0] = MP_MandelbrotIterations(params->p[0][0]);
    KernelJob.fval[0] = left;
    KernelJob.fval[1] = top;
    // The column and row steps are independent, so the window is stretched to the picture's shape.
    KernelJob.fval[2] = (right - left) / static_cast<float>(width);
    KernelJob.fval[3] = ((cy + 1.3f / zoom) - top) / static_cast<float>(height);
    KernelJob.fval[4] = MP_SlotUnit(params->p[2][0]) * 2.0f;
    for (int c = 0; c < 3; ++c)
        KernelJob.fval[5 + c] = colour[c] / mx;

    MP_ColourKernelRun run;
    run.full = MP_calcMandelbrotRowsFull;
    run.fast = MP_calcMandelbrotRowsFast;
    run.layerSlot = kLayerSlot;
    run.geometrySlot = kGeometrySlot;
    run.interval = 1;
    return MP_RunColourKernel(width, height, src, dst, params, run);
}
