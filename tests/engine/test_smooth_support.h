// Set-up shared by the tests of the variance, min/max and iterative denoisers and the edge-preserving
// smoothing family: each kernel's slot layout and a record with its defaults.
#pragma once

#include "test_noise_support.h"

#include "engine/filters/noise/mp_smooth.h"

#include <string>

namespace smoothtest {
using namespace noisetest;

struct Kernel {
    const char* name;
    int curve;    // slot of the mask curve, -1 when none
    int layer;    // slot of the layer method and opacity
    int geometry; // slot of the local masks
};

// The nine names with their slots.
inline const std::vector<Kernel>& kernels() {
    static const std::vector<Kernel> k = {
        {"MP_calcPixelDeNoiseVariance", 2, 3, 4}, {"MP_calcPixelDeNoiseMinMax", 1, 2, 3},
        {"MP_calcPixelDeNoiseIterative", 3, 4, 5}, {"MP_calcPixelChannelSmooth", -1, 4, 5},
        {"MP_calcPixelImageSmooth", 2, 3, 4},     {"MP_calcPixelVeilingGlare", 2, 3, 4},
        {"MP_calcPixelColorSmooth", -1, 3, 4},     {"MP_calcPixelSkySmooth", -1, 3, 4},
        {"MP_calcPixelFocus", -1, 3, 4},
    };
    return k;
}

inline const Kernel& kernel(const std::string& name) {
    for (const Kernel& k : kernels())
        if (name == k.name)
            return k;
    return kernels().front();
}

// The five dispatchers of the smoothing family (one name each).
inline const std::vector<std::string>& familyNames() {
    static const std::vector<std::string> n = {"MP_calcPixelChannelSmooth", "MP_calcPixelImageSmooth",
                                               "MP_calcPixelVeilingGlare", "MP_calcPixelColorSmooth",
                                               "MP_calcPixelFocus"};
    return n;
}

// A record with the operator defaults of the kernel, radius slider r, mask curve at 1, normal layer at 100 %.
inline std::unique_ptr<Params> defaults(const std::string& name, float r = 0.02f) {
    auto p = params();
    const Kernel& k = kernel(name);
    if (k.curve >= 0)
        flatCurve(*p, k.curve, 1.0f);
    setLayer(*p, k.layer, 0, 100);
    p->p[0][0] = r;
    if (name == "MP_calcPixelDeNoiseVariance") {
        p->p[1][0] = 0.25f;
    } else if (name == "MP_calcPixelDeNoiseMinMax") {
        p->p[0][0] = 0.5f;
    } else if (name == "MP_calcPixelDeNoiseIterative") {
        p->p[1][0] = 0.334f;
        p->p[2][0] = 0.25f;
    } else if (name == "MP_calcPixelChannelSmooth") {
        p->p[1][0] = p->p[2][0] = p->p[3][0] = 0.5f;
    } else if (name == "MP_calcPixelImageSmooth") {
        p->p[1][0] = 0.25f;
    } else if (name == "MP_calcPixelVeilingGlare") {
        p->p[1][0] = 0.5f;
    } else if (name == "MP_calcPixelColorSmooth") {
        p->p[1][0] = 0.5f;
        p->p[2][2] = p->p[2][3] = p->p[2][4] = 1.0f;
    } else if (name == "MP_calcPixelSkySmooth") {
        p->p[1][0] = 0.5f;
        p->p[2][2] = 0.39f;
        p->p[2][3] = 0.50f;
        p->p[2][4] = 0.74f;
    } else if (name == "MP_calcPixelFocus") {
        p->p[1][0] = 0.5f;
        p->p[2][0] = p->p[2][1] = 0.5f;
    }
    return p;
}

// A grey picture with noise of +-amplitude around level (all channels equal), integers only.
inline Image noisyGrey(int w, int h, uint16_t level, int amplitude, uint32_t seed = 7) {
    Image img(static_cast<size_t>(w) * h * 3);
    uint32_t s = seed;
    for (size_t i = 0; i < img.size(); i += 3) {
        s = s * 1664525u + 1013904223u;
        const int v = level + static_cast<int>((s >> 16) % (2 * amplitude + 1)) - amplitude;
        img[i] = img[i + 1] = img[i + 2] = static_cast<uint16_t>(std::min(std::max(v, 0), 65535));
    }
    return img;
}

inline Image roundTripped(const Image& img) {
    Image out(img.size());
    for (size_t i = 0; i < img.size(); ++i)
        out[i] = roundTrip(img[i]);
    return out;
}
} // namespace smoothtest
