// Shared set-up of the tone and detail kernel tests: engine task count, a Params record with the common
// header, runs through the kernel runner and images.
#pragma once

#include "engine/filters/tone/mp_tone_frame.h"
#include "engine/mp_settings.h"
#include "engine/mp_tasks.h"
#include "engine/opencl/mp_opencl_manager.h"
#include "support/engine_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace tonetest {

constexpr float c = MP_INV65535;
constexpr uint16_t kSentinel = 0xBEEF;

inline void setTasks(int tasks) {
    testing::internal::CaptureStdout();
    MP_UI_Init("", tasks);
    testing::internal::GetCapturedStdout();
    MP_UI_SetTimingLog(0);
    MP_UI_SetCalcForceMode(MP_CALCMODE_CPU);
    MP_UI_SetMaxMemAllocSize(MP_CALCMODE_OPENCL_CPU, 0.0);
    MP_UI_SetMaxMemAllocSize(MP_CALCMODE_OPENCL_GPU, 0.0);
    MP_UI_SetCalcMode(MP_CALCMODE_CPU);
}

// A cleared record with the engine's luminance weights, loop step 1, preview scale 1 and opacity 100 %
// in every slot's entry 1 (so no slot reads as a layer slot below 100 %).
inline std::unique_ptr<Params> params() {
    auto p = std::make_unique<Params>();
    std::memset(p.get(), 0, sizeof(Params));
    p->loopstep = 1;
    MP_UI_GetLuminanceWeights(&p->lumr, &p->lumg, &p->lumb);
    p->previewscalingfactor = 1.0f;
    p->kernel_exponent = MP_UI_GetKernelExp();
    return p;
}

// A curve slot with all six points at height y (x spread evenly), or on the diagonal.
inline void flatCurve(Params* p, int slot, float y) {
    for (int i = 0; i < 6; ++i) {
        p->p[slot][2 * i] = 0.2f * static_cast<float>(i);
        p->p[slot][2 * i + 1] = y;
    }
}
inline void diagonalCurve(Params* p, int slot) {
    for (int i = 0; i < 6; ++i) {
        p->p[slot][2 * i] = 0.2f * static_cast<float>(i);
        p->p[slot][2 * i + 1] = 0.2f * static_cast<float>(i);
    }
}
inline void layer(Params* p, int slot, float method = 0.0f, float opacity = 100.0f) {
    p->p[slot][0] = method;
    p->p[slot][1] = opacity;
}

inline int run(const char* name, int w, int h, uint16_t* src, uint16_t* dst, Params* p) {
    return OpenCLManager::instance()->executeKernel(name, w, h, src, dst, 6, 6, p, -1, 0.0f, 1.0f);
}

// Runs on a copy of the source into a new image (filled with a sentinel); checks the source stays.
inline std::vector<uint16_t> runCopy(const char* name, int w, int h, const std::vector<uint16_t>& src, Params* p,
                                     int* result = nullptr) {
    std::vector<uint16_t> in = src;
    std::vector<uint16_t> out(src.size(), kSentinel);
    const int r = run(name, w, h, in.data(), out.data(), p);
    if (result)
        *result = r;
    EXPECT_EQ(in, src) << name << " wrote into its source";
    return out;
}

inline std::vector<uint16_t> uniform(int w, int h, uint16_t r, uint16_t g, uint16_t b) {
    std::vector<uint16_t> img(static_cast<size_t>(w) * h * 3);
    for (size_t i = 0; i < img.size(); i += 3) {
        img[i] = r;
        img[i + 1] = g;
        img[i + 2] = b;
    }
    return img;
}

// A value passed through the float read and write unchanged: trunc(v * c * 65535).
inline uint16_t through(uint16_t v) { return static_cast<uint16_t>((v * c) * 65535.0f); }

inline const uint16_t* px(const std::vector<uint16_t>& img, int w, int x, int y) {
    return img.data() + (static_cast<size_t>(y) * w + x) * 3;
}

class ToneKernel : public ::testing::Test {
protected:
    void SetUp() override { setTasks(4); }
    void TearDown() override {
        MP_UI_SetAbort(0);
        MP_UI_SetPanoramaMode(0);
        MP_TestFailToneScratch(false);
        MP_TestFailGeometryAllocation(false);
        setTasks(4);
    }
};

} // namespace tonetest
