#include "mp_lumplane.h"

#include "../../mp_settings.h"
#include "../../mp_tasks.h"
#include "../../opencl/mp_opencl_manager.h"
#include "../mp_slot.h"

#include <algorithm>
#include <iterator>
#include <type_traits>
#include <cstdlib>

namespace {
// One row of the plane. With Acc = uint32_t the sums are those of MP_LumPlaneValue for weights in 0..16384
// (0..1): every sum then stays below 3 * 16384 * 65535 < 2^32, and no sum can fall below 0.
template <typename Acc>
void lumPlaneRow(const uint16_t* __restrict in, uint16_t* __restrict out, size_t width, int32_t wr, int32_t wg,
                 int32_t wb) {
    const Acc r = static_cast<Acc>(wr), g = static_cast<Acc>(wg), b = static_cast<Acc>(wb);
    for (size_t x = 0; x < width; ++x) {
        const Acc v = (b * static_cast<Acc>(in[3 * x + 2]) + g * static_cast<Acc>(in[3 * x + 1]) +
                       r * static_cast<Acc>(in[3 * x])) >>
                      14;
        if constexpr (std::is_signed<Acc>::value)
            out[x] = static_cast<uint16_t>(v < 0 ? 0 : (v > 65535 ? 65535 : v));
        else
            out[x] = static_cast<uint16_t>(v > 65535 ? 65535 : v);
    }
}
} // namespace

void MP_calcLumPlaneRows(TaskFuncParams t) {
    const auto* job = static_cast<const KernelJobRecord*>(t.job);
    const Params* p = t.params;
    const int32_t wr = MP_LumWeight14(p->lumr);
    const int32_t wg = MP_LumWeight14(p->lumg);
    const int32_t wb = MP_LumWeight14(p->lumb);
    const bool narrow = wr >= 0 && wg >= 0 && wb >= 0 && wr <= 16384 && wg <= 16384 && wb <= 16384;
    const size_t width = static_cast<size_t>(job->width);
    for (int y = t.firstRow; y < t.endRow; ++y) {
        const uint16_t* in = job->src + static_cast<size_t>(y) * width * 3;
        uint16_t* out = job->lumPlane + static_cast<size_t>(y) * width;
        if (narrow)
            lumPlaneRow<uint32_t>(in, out, width, wr, wg, wb);
        else
            lumPlaneRow<int64_t>(in, out, width, wr, wg, wb);
    }
}

bool MP_RunLumPlane(int width, int height, const uint16_t* src, uint16_t* plane, Params* params) {
    KernelJob.width = width;
    KernelJob.height = height;
    KernelJob.src = src;
    KernelJob.lumPlane = plane;
    KernelJob.params = params;
    TaskFuncParams tmpl = KernelTaskTemplate;
    tmpl.params = params;
    tmpl.job = &KernelJob;
    return MP_RunSlices(MP_calcLumPlaneRows, tmpl, height);
}

MP_RadiusStep MP_calcLoopstep(float slider, float maxRadius, const Params* params) {
    const float product = slider * maxRadius * params->previewscalingfactor * params->unit_kernel_multiplier;
    // A slider outside 0..1 (or a NaN) must neither give a negative step nor a radius beyond the tables.
    int r = product >= static_cast<float>(MP_MAX_KERNEL_HEIGHT)
                ? MP_MAX_KERNEL_HEIGHT
                : (product > 0.0f ? static_cast<int>(product) : 0);
    const float m = params->cpu_loopstep_mulitplier;
    const int divisor = m >= 1.0f ? (m < 1.0e6f ? static_cast<int>(m) : 1000000) : 1;
    const int base = std::min(std::max(params->loopstep, 1), 2 * MP_MAX_KERNEL_HEIGHT + 1);
    const int step = base + r / divisor;
    if (r % step != 0)
        r -= r % step;
    return {std::max(r, 1), step};
}

MP_Neighbourhood::~MP_Neighbourhood() { releaseWrap(); }

void MP_Neighbourhood::releaseWrap() {
    std::free(wrap);
    wrap = nullptr;
}

int MP_NeighbourhoodDiscRadius(const Params* params) {
    const int margin = MP_TruncToInt(MP_SlotValue(params->p[0][0]) * 500.0f * params->previewscalingfactor);
    const int disc = MP_TruncToInt(static_cast<float>(margin) * params->unit_kernel_multiplier);
    return std::min(std::max(disc, 1), MP_MAX_KERNEL_HEIGHT);
}

int MP_Neighbourhood::prepare(int w, int h, int r, int s, bool pano, Params* params, int discRadius) {
    releaseWrap();
    width = w;
    height = h;
    step = std::max(s, 1);
    panorama = pano;
    // The disc comes from the kernel's margin, exactly as the runner builds it before a run, so a kernel
    // reached through the runner sees the runner's disc and a direct caller the same one. The rows stay
    // within both the kernel's radius and the disc; the disc is symmetric and its half-widths are odd.
    const int disc =
        discRadius > 0 ? std::min(discRadius, MP_MAX_KERNEL_HEIGHT) : MP_NeighbourhoodDiscRadius(params);
    OpenCLManager::instance()->buildRadiusTable(disc, params);
    radius = std::min(std::min(std::max(r, 0), MP_MAX_KERNEL_HEIGHT), disc);
    widest = 0;
    std::fill(std::begin(half), std::end(half), static_cast<int16_t>(0));
    for (int d = -radius; d <= radius; ++d) {
        const int v =
            std::min<int>(std::max<int>(params->lx[MP_MAX_KERNEL_HEIGHT + d], 0), MP_MAX_KERNEL_HEIGHT);
        half[MP_MAX_KERNEL_HEIGHT + d] = static_cast<int16_t>(v);
        widest = std::max(widest, v);
    }
    if (!panorama || width < 1)
        return 0;
    const size_t entries = static_cast<size_t>(width) + 2 * static_cast<size_t>(widest);
    wrap = static_cast<int32_t*>(std::malloc(entries * sizeof(int32_t)));
    if (!wrap)
        return -1;
    for (size_t i = 0; i < entries; ++i) {
        const int c = (static_cast<int>(i) - widest) % width;
        wrap[i] = c < 0 ? c + width : c;
    }
    return 0;
}

long MP_Neighbourhood::interiorSamples() const {
    long n = 0;
    for (int ky = -radius; ky <= radius; ky += step) {
        const int h = half[MP_MAX_KERNEL_HEIGHT + ky];
        n += 2 * h / step + 1;
    }
    return n;
}
