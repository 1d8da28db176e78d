// The window of the neighbourhood and focus-stacking weight kernels: radius and loop step from slot 0, the
// kernel shape (Params.lx) those kernels read, and the clipped row and column ranges of a pixel's window.
#pragma once

#include "../mp_params.h"

#include <cstdint>

struct MP_WeightWindow {
    int radius = 1; // 1..500
    int step = 1;   // >= 1
    int widest = 1; // the widest half-width of the rows -radius..radius
    // Half-width of row offset ky at [500 + ky] for |ky| <= radius, each 0..500.
    int16_t half[MP_KERNEL_LX_SIZE] = {};
};

// Radius and step of the family: s0 (slot 0, a slider: not finite reads 0, limited to 0..1) through
// MP_calcLoopstep with a largest radius of 50. Then builds the kernel shape as the kernel runner does for the
// kernel's margin (trunc(trunc(s0 * 50 * previewscalingfactor) * unit_kernel_multiplier), at least 1), but for
// the kernel's own radius where that is larger, so every row the window reads was written by this run, and
// copies the half-widths of rows -radius..radius into `window`.
void MP_PrepareWeightWindow(Params* params, MP_WeightWindow* window);

// The window the tasks of the current run read (filled by the dispatcher before any task starts).
extern MP_WeightWindow MP_CurrentWeightWindow;

// The clipped offsets of a window centred at `pos` in 0..extent-1 with half-size h: first = max(-h, -pos),
// last = min(h, extent - 1 - pos).
inline void MP_WindowSpan(int pos, int h, int extent, int& first, int& last) {
    first = h < pos ? -h : -pos;
    const int room = extent - 1 - pos;
    last = h < room ? h : room;
}
