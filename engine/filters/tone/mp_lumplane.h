// The 16-bit luminance plane and the neighbourhood window that the neighbourhood kernels share.
//
// Luminance plane: one value per pixel, rows packed, (wb * B + wg * G + wr * R) >> 14 with the 14-bit
// weights of Params' lumr, lumg and lumb. A dispatcher sets KernelJob.width, KernelJob.src and
// KernelJob.lumPlane (and the template's Params pointer) and runs MP_calcLumPlaneRows over rows 0..height,
// or calls MP_RunLumPlane, which does exactly that.
//
// Neighbourhood window: rows ky = -r..r on the step lattice and in each row the columns kx = -h..h on the
// step lattice, h being the row's half-width of the kernel shape. Outside panorama mode the window is
// clipped to the image; in panorama mode columns wrap around the image width (true modulo, whatever the
// half-width) while rows stay clipped, a clipped first row starting at -y exactly.
#pragma once

#include "../../mp_params.h"

#include <cstddef>
#include <cstdint>

// --- luminance plane --------------------------------------------------------------------------------------

// The 14-bit fixed-point form trunc(w * 16384) of a luminance weight; a non-finite weight counts as 0 and
// the value is limited to +-2^20 so that the conversion stays defined.
inline int32_t MP_LumWeight14(float w) {
    const float v = w * 16384.0f;
    if (!(v > -1048576.0f && v < 1048576.0f))
        return v >= 1048576.0f ? 1048576 : (v <= -1048576.0f ? -1048576 : 0);
    return static_cast<int32_t>(v);
}

// The plane value of one pixel from its channels and the 14-bit weights: the weighted sum shifted right by
// 14 (arithmetically), brought into 0..65535. Weights that sum above 1, or negative ones, would carry the
// value outside 16 bits; there it is clamped rather than wrapped.
inline uint16_t MP_LumPlaneValue(int32_t wr, int32_t wg, int32_t wb, uint16_t r, uint16_t g, uint16_t b) {
    const int64_t s =
        (static_cast<int64_t>(wb) * b + static_cast<int64_t>(wg) * g + static_cast<int64_t>(wr) * r) >> 14;
    return static_cast<uint16_t>(s < 0 ? 0 : (s > 65535 ? 65535 : s));
}

// Row task: plane[y * width + x] for rows [firstRow, endRow). Reads KernelJob-style fields width, src and
// lumPlane from the task's job record and the weights from its Params.
void MP_calcLumPlaneRows(TaskFuncParams t);

// Runs MP_calcLumPlaneRows over rows 0..height on the engine's tasks and waits. Sets KernelJob.width,
// .height, .src, .lumPlane and .params. Returns whether every task started (false after an abort).
bool MP_RunLumPlane(int width, int height, const uint16_t* src, uint16_t* plane, Params* params);

// --- table indexes ----------------------------------------------------------------------------------------

// Index of a 65536-entry table for a value already scaled to 0..65535: truncated toward zero and clamped,
// NaN reading entry 0.
inline int MP_TableIndex(float v) {
    if (v >= 65535.0f)
        return 65535;
    return v > 0.0f ? static_cast<int>(v) : 0;
}

// --- radius and loop step ---------------------------------------------------------------------------------

struct MP_RadiusStep {
    int radius; // 1..500, a multiple of step unless raised to 1
    int step;   // >= 1
};

// The radius and loop step of a neighbourhood kernel: r = trunc(slider * maxRadius * previewscalingfactor *
// unit_kernel_multiplier) (left to right in single precision), brought into 0..500 (NaN reads 0); step =
// loopstep + r / trunc(cpu_loopstep_mulitplier); r is then rounded down to a multiple of step and raised to
// at least 1. A loop step below 1 counts as 1, a divisor below 1 as 1, so every loop advances.
MP_RadiusStep MP_calcLoopstep(float slider, float maxRadius, const Params* params);

// --- neighbourhood window ---------------------------------------------------------------------------------

// The disc radius of the neighbourhood kernels' margin rule, computed as the runner does: margin =
// trunc(p[0][0] * 500 * previewscalingfactor), radius = trunc(margin * unit_kernel_multiplier), brought into
// 1..500; a p[0][0] that is not a finite number counts as 0.
int MP_NeighbourhoodDiscRadius(const Params* params);

// The window of one run. The dispatcher prepares it before any task starts and keeps it alive until the
// last task has ended; row tasks only read it.
class MP_Neighbourhood {
public:
    MP_Neighbourhood() = default;
    ~MP_Neighbourhood();
    MP_Neighbourhood(const MP_Neighbourhood&) = delete;
    MP_Neighbourhood& operator=(const MP_Neighbourhood&) = delete;

    // Builds the kernel shape (Params.lx) for the disc of the margin rule (MP_NeighbourhoodDiscRadius), as
    // the runner does before a run, takes its half-widths for the rows within the kernel's radius (and
    // within the disc) and, in panorama mode, builds the column wrap table over the widest half-width. The
    // half-widths are odd and may exceed the radius by up to a loop step, so the spatial weight table is
    // filled out to `widest`. A kernel whose margin follows another rule passes its disc radius (1..500) as
    // `disc`; 0 takes the margin rule above. Returns 0, or -1 when the wrap table cannot be allocated.
    int prepare(int width, int height, int radius, int step, bool panorama, Params* params, int disc = 0);

    int width = 0;
    int height = 0;
    int radius = 1;
    int step = 1;
    int widest = 0; // the widest half-width of the shape
    bool panorama = false;
    int16_t half[MP_KERNEL_LX_SIZE] = {}; // half-width of row offset ky at [500 + ky], |ky| <= radius
    int32_t* wrap = nullptr;              // panorama: column of x + kx at [widest + x + kx]

    // Row offsets of pixel row y: ky = first, first + step, ... <= last (empty when first > last).
    void rows(int y, int& first, int& last) const {
        const int r = radius;
        if (y - r >= 0) {
            first = -r;
        } else if (panorama) {
            first = -y;
        } else {
            const int k = (r - y + step - 1) / step; // first lattice value -r + k * step at or above -y
            first = -r + k * step;
        }
        const int below = height - 1 - y;
        last = r < below ? r : below;
    }

    // Column offsets of pixel column x for half-width h outside panorama mode.
    void columns(int x, int h, int& first, int& last) const {
        if (x - h >= 0) {
            first = -h;
        } else {
            const int k = (h - x + step - 1) / step;
            first = -h + k * step;
        }
        const int right = width - 1 - x;
        last = h < right ? h : right;
    }

    // Calls fn(ky, kx, sy, sx) for every sample of pixel (x, y) in row-major order, sy and sx being the image
    // row and column of the sample. Returns the number of samples (0: the window holds no pixel).
    template <class Fn>
    int visit(int x, int y, Fn&& fn) const {
        int first, last;
        rows(y, first, last);
        int count = 0;
        for (int ky = first; ky <= last; ky += step) {
            const int h = half[MP_MAX_KERNEL_HEIGHT + ky];
            const int sy = y + ky;
            if (panorama) {
                const int32_t* w = wrap + widest + x;
                for (int kx = -h; kx <= h; kx += step, ++count)
                    fn(ky, kx, sy, static_cast<int>(w[kx]));
            } else {
                int kf, kl;
                columns(x, h, kf, kl);
                for (int kx = kf; kx <= kl; kx += step, ++count)
                    fn(ky, kx, sy, x + kx);
            }
        }
        return count;
    }

    // Samples of a pixel far from every edge: the lattice rows times their lattice columns.
    long interiorSamples() const;

private:
    void releaseWrap();
};
