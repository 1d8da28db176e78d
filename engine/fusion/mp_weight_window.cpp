#include "mp_weight_window.h"

#include "../filters/colour/mp_colour_frame.h"
#include "../filters/tone/mp_lumplane.h"
#include "../mp_settings.h"
#include "../opencl/mp_opencl_manager.h"

#include <algorithm>

MP_WeightWindow MP_CurrentWeightWindow;

void MP_PrepareWeightWindow(Params* params, MP_WeightWindow* window) {
    const float s0 = MP_SlotUnit(params->p[0][0]);
    const MP_RadiusStep rs = MP_calcLoopstep(s0, 50.0f, params);
    // The runner's shape for this margin; a kernel radius above it (the two truncations of the runner against
    // the kernel's one) gets a shape of its own radius, so no row of the window keeps an earlier run's width.
    const int margin = MP_TruncToInt(s0 * 50.0f * params->previewscalingfactor);
    const int disc = MP_TruncToInt(static_cast<float>(margin) * params->unit_kernel_multiplier);
    const int shape = std::min(std::max({disc, rs.radius, 1}), MP_MAX_KERNEL_HEIGHT);
    OpenCLManager::instance()->buildRadiusTable(shape, params);
    window->radius = rs.radius;
    window->step = rs.step;
    window->widest = 0;
    std::fill(window->half, window->half + MP_KERNEL_LX_SIZE, static_cast<int16_t>(0));
    for (int d = -rs.radius; d <= rs.radius; ++d) {
        const int v = std::min<int>(std::max<int>(params->lx[MP_MAX_KERNEL_HEIGHT + d], 0), MP_MAX_KERNEL_HEIGHT);
        window->half[MP_MAX_KERNEL_HEIGHT + d] = static_cast<int16_t>(v);
        window->widest = std::max(window->widest, v);
    }
}
