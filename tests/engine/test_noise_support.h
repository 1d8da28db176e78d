// Set-up shared by the noise-kernel tests: records with the runner's fields filled, simple images and the
// direct dispatcher call.
#pragma once

#include "engine/filters/noise/mp_noise.h"
#include "engine/filters/noise/mp_noise_frame.h"
#include "engine/mp_kernels.h"
#include "engine/mp_settings.h"
#include "test_colour_support.h"

#include <cmath>
#include <vector>

namespace noisetest {
using colourtest::flatCurve;
using colourtest::setLayer;
using Image = std::vector<uint16_t>;

// A cleared record with the fields the runner would set, full quality and full size.
inline std::unique_ptr<Params> params() {
    auto p = colourtest::newParams();
    p->loopstep = 1;
    p->previewscalingfactor = 1.0f;
    p->kernel_exponent = 2.0f;
    p->cpu_loopstep_mulitplier = 14.0f;
    p->unit_kernel_multiplier = 1.0f;
    return p;
}

// Green-only luminance: the plane value of a pixel is its green channel.
inline void greenLuminance(Params& p) {
    p.lumr = 0.0f;
    p.lumg = 1.0f;
    p.lumb = 0.0f;
}

inline Image flat(int w, int h, uint16_t v) { return colourtest::uniformImage(w, h, v, v, v); }

inline uint16_t* px(Image& img, int w, int x, int y) { return img.data() + (static_cast<size_t>(y) * w + x) * 3; }

// Runs a dispatcher by name directly on the CPU (progress step -1 unless given).
inline int cpu(const char* name, int w, int h, Image& src, Image& dst, Params* p, int step = -1) {
    return MP_RunKernelOnCPU(name, w, h, src.data(), dst.data(), 6, 6, p, step, 0.0f, 1.0f);
}

// The 16-bit value a channel takes through the float conversion and back.
inline uint16_t roundTrip(uint16_t v) { return static_cast<uint16_t>(static_cast<float>(v) * 1.5259022e-05f * 65535.0f); }

inline int maxDiff(const Image& a, const Image& b) {
    int m = 0;
    for (size_t i = 0; i < a.size(); ++i)
        m = std::max(m, std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i])));
    return m;
}
} // namespace noisetest
