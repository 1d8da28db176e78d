// Shared set-up of the colour, weight and fusion kernel tests: engine start, records with valid slot
// contents, local masks and the kernel runner call.
#pragma once

#include "engine/mp_params.h"
#include "engine/mp_settings.h"
#include "engine/opencl/mp_opencl_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace colourtest {

inline int initEngine(int tasks) {
    testing::internal::CaptureStdout();
    const int r = MP_UI_Init("", tasks);
    testing::internal::GetCapturedStdout();
    MP_UI_SetTimingLog(0);
    return r;
}

// A zeroed record with the engine's default luminance weights.
inline std::unique_ptr<Params> newParams() {
    auto p = std::make_unique<Params>();
    std::memset(p.get(), 0, sizeof(Params));
    p->lumr = 0.3333f;
    p->lumg = 0.3334f;
    p->lumb = 0.3333f;
    return p;
}

// Fills slot k so that it reads as a slider (float 0), a position (floats 0, 1), a colour (floats 2..4) and a
// six-point curve (x at even, y at odd floats; x1 and x6 are the fixed end knots) at once.
inline void fillSlot(Params& p, int k, float slider) {
    const float v[12] = {slider, 0.9f, 0.2f, 0.7f, 0.4f, 1.0f, 0.6f, 0.6f, 0.8f, 0.8f, 1.0f, 1.0f};
    std::memcpy(p.p[k], v, sizeof(v));
}

// A curve slot whose six points all lie at y.
inline void flatCurve(Params& p, int k, float y) {
    for (int i = 0; i < 6; ++i) {
        p.p[k][2 * i] = 0.2f * static_cast<float>(i);
        p.p[k][2 * i + 1] = y;
    }
}

inline void setLayer(Params& p, int slot, float method, float opacityPercent) {
    p.p[slot][0] = method;
    p.p[slot][1] = opacityPercent;
}

struct Mask {
    float direction, sizeh, sizev, sharpness, exponent, intensity, cx, cy;
};

inline void setMask(Params& p, int slot, int index, const Mask& m) {
    const float v[8] = {m.direction, m.sizeh, m.sizev, m.sharpness, m.exponent, m.intensity, m.cx, m.cy};
    std::memcpy(p.p[slot] + 8 * index, v, sizeof(v));
}

// A soft additive ellipse in the middle: weights 0 at the edges, partial on the rim, 1 in the centre.
constexpr Mask kCentreMask{1, 0.3f, 0.35f, 0.6f, 0.5f, 1.0f, 0.45f, 0.55f};
// An additive mask of intensity 0: weight 0 at every pixel.
constexpr Mask kZeroMask{1, 0.3f, 0.3f, 0.5f, 0.5f, 0.0f, 0.5f, 0.5f};
// A mask acting in neither direction: the full row task runs with weight 1 at every pixel.
constexpr Mask kUnitMask{3, 0.3f, 0.3f, 0.5f, 0.5f, 1.0f, 0.5f, 0.5f};

inline int run(const char* name, int w, int h, uint16_t* src, uint16_t* dst, Params* p, int srcBpp = 6,
               int dstBpp = 6, int step = -1, float offset = 0.0f, float scale = 1.0f) {
    return OpenCLManager::instance()->executeKernel(name, w, h, src, dst, srcBpp, dstBpp, p, step, offset, scale);
}

// An image of w x h pixels whose channels run through every 16-bit value: pixel i holds (i, i * 7919, ~i)
// (modulo 65536).
inline std::vector<uint16_t> everyValueImage(int w, int h) {
    std::vector<uint16_t> img(static_cast<size_t>(w) * h * 3);
    for (size_t i = 0; i < img.size() / 3; ++i) {
        img[3 * i] = static_cast<uint16_t>(i);
        img[3 * i + 1] = static_cast<uint16_t>(i * 7919u);
        img[3 * i + 2] = static_cast<uint16_t>(~i);
    }
    return img;
}

inline std::vector<uint16_t> uniformImage(int w, int h, uint16_t r, uint16_t g, uint16_t b) {
    std::vector<uint16_t> img(static_cast<size_t>(w) * h * 3);
    for (size_t i = 0; i < img.size(); i += 3) {
        img[i] = r;
        img[i + 1] = g;
        img[i + 2] = b;
    }
    return img;
}

} // namespace colourtest
