// Shared helpers of the engine tests: deterministic images and a recording progress hook.
#pragma once

#include "engine/mp_params.h"
#include "engine/mp_progress.h"
#include "engine/mp_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace oktest {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A progress hook that asks the running kernel to stop at its first report.
inline void abortOnReport(int, float) { MP_UI_SetAbort(1); }

// Starts the engine with T tasks, keeping its start-up lines out of the test output.
inline void initEngine(int tasks) {
    testing::internal::CaptureStdout();
    MP_UI_Init("", tasks);
    testing::internal::GetCapturedStdout();
}

// A kernel parameter record cleared as callers clear it.
inline std::unique_ptr<Params> zeroParams() {
    auto p = std::make_unique<Params>();
    std::memset(p.get(), 0, sizeof(Params));
    return p;
}

// The bytes a pixel of a kernel's source and destination: the weight kernels write one 16-bit weight a pixel,
// the weight-map blur also reads one; every other kernel reads and writes 16-bit RGB.
inline void kernelPixelSizes(const std::string& name, int& srcBpp, int& dstBpp) {
    const bool weights = name.rfind("MP_calcPixelHDR", 0) == 0 || name.rfind("MP_calcPixelFastHDR", 0) == 0;
    srcBpp = name == "MP_calcPixelHDRlinBlurHorVer" ? 2 : 6;
    dstBpp = weights ? 2 : 6;
}

// A 16-bit RGB engine image whose every value differs from its neighbours, so any misplaced pixel shows.
inline std::vector<uint16_t> patternImage(int width, int height, uint32_t seed = 1) {
    std::vector<uint16_t> img(static_cast<size_t>(width) * height * 3);
    uint32_t s = seed;
    for (auto& v : img) {
        s = s * 1664525u + 1013904223u;
        v = static_cast<uint16_t>(s >> 16);
    }
    return img;
}

// Records every progress report while it lives.
class ProgressRecorder {
public:
    ProgressRecorder() { previous_ = MP_SetProgressHook(&ProgressRecorder::record); instance() = this; }
    ~ProgressRecorder() { MP_SetProgressHook(previous_); instance() = nullptr; }
    ProgressRecorder(const ProgressRecorder&) = delete;
    ProgressRecorder& operator=(const ProgressRecorder&) = delete;

    std::vector<std::pair<int, float>> calls() {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }

private:
    static ProgressRecorder*& instance() { static ProgressRecorder* p = nullptr; return p; }
    static void record(int step, float value) {
        if (ProgressRecorder* self = instance()) {
            std::lock_guard<std::mutex> lock(self->mutex_);
            self->calls_.emplace_back(step, value);
        }
    }
    MP_ProgressHook previous_ = nullptr;
    std::mutex mutex_;
    std::vector<std::pair<int, float>> calls_;
};

// The picture upside down: what YFlip makes of a 16-bit RGB picture.
// A width x height 16-bit RGB picture of one colour.
inline std::vector<uint16_t> uniformImage(int width, int height, uint16_t r, uint16_t g, uint16_t b) {
    std::vector<uint16_t> img(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < img.size(); i += 3) {
        img[i] = r;
        img[i + 1] = g;
        img[i + 2] = b;
    }
    return img;
}

// The ARGB pixel (x, y) of a picture `width` pixels wide.
inline uint32_t argbAt(const std::vector<uint32_t>& img, int width, int x, int y) {
    return img[static_cast<size_t>(y) * width + x];
}

inline std::vector<uint16_t> mirrorRows(const std::vector<uint16_t>& img, int w, int h) {
    std::vector<uint16_t> out(img.size());
    const size_t row = static_cast<size_t>(w) * 3;
    for (int y = 0; y < h; ++y)
        std::copy_n(img.begin() + static_cast<size_t>(h - 1 - y) * row, row,
                    out.begin() + static_cast<size_t>(y) * row);
    return out;
}

// Strips the trailing "\r" of every console line so comparisons read as text.
inline std::string stripCR(std::string s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i)
        if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') && !(s[i] == '\r' && i + 1 == s.size()))
            out += s[i];
    return out;
}

} // namespace oktest
