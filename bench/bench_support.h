// Shared set-up of the kernel benchmarks: a 6000 x 4000 16-bit RGB photograph-sized image and the
// megapixels-per-second counter.
#pragma once

#include "engine/mp_params.h"
#include "engine/mp_settings.h"
#include "engine/mp_tasks.h"
#include "engine/opencl/mp_opencl_manager.h"

#include <FreeImage.h>

#include <QThread>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace okbench {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// A width x height 16-bit RGB image of pseudo-random values (the photograph's size by default).
inline std::vector<uint16_t> photo(int width = kWidth, int height = kHeight, uint32_t seed = 12345) {
    std::vector<uint16_t> img(static_cast<size_t>(width) * height * 3);
    uint32_t s = seed;
    for (auto& v : img) {
        s = s * 1664525u + 1013904223u;
        v = static_cast<uint16_t>(s >> 16);
    }
    return img;
}

inline std::unique_ptr<Params> zeroParams() {
    auto p = std::make_unique<Params>();
    std::memset(p.get(), 0, sizeof(Params));
    return p;
}

// Sends stdout to /dev/null while it lives: engine start-up, import and development print console lines on
// every run, which would bury the benchmark table.
class QuietStdout {
  public:
    QuietStdout() {
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            close(null);
        }
    }
    ~QuietStdout() {
        std::fflush(stdout);
        if (saved_ >= 0) {
            dup2(saved_, STDOUT_FILENO);
            close(saved_);
        }
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

  private:
    int saved_ = -1;
};

// Starts the engine with the task count of a benchmark: 1, or 0 for all cores.
inline void initEngine(int tasks) {
    QuietStdout quiet;
    MP_UI_Init("", tasks > 0 ? tasks : QThread::idealThreadCount());
}

// Runs fn with the console (stdout) sent to /dev/null.
template <typename F> auto quietly(F fn) {
    QuietStdout quiet;
    return fn();
}

// The OpenCL CPU device, measured and initialised once; its largest allocation, or 0 without a device.
inline double openclDeviceLimit() {
    static const double limit = quietly([] {
        OpenCLManager* m = OpenCLManager::instance();
        if (!m->loadLibrary() || m->setMaxMemAllocSize(MP_CALCMODE_OPENCL_CPU) != 0)
            return 0.0;
        const double bytes = MP_UI_GetMaxMemAllocSize(MP_CALCMODE_OPENCL_CPU);
        return bytes > 0.0 && m->init(MP_CALCMODE_OPENCL_CPU) == 0 ? bytes : 0.0;
    });
    return limit;
}

// Whether the program of the OpenCL CPU device holds the kernel.
inline bool deviceHasKernel(const char* name) {
    OpenCLManager* m = OpenCLManager::instance();
    cl_program program = m->program(MP_CALCMODE_OPENCL_CPU);
    if (!program)
        return false;
    cl_int err = CL_SUCCESS;
    cl_kernel k = m->api().clCreateKernel(program, name, &err);
    if (k)
        m->api().clReleaseKernel(k);
    return err == CL_SUCCESS && k;
}

// The roads of the kernel runner that the device benchmarks compare.
enum Road { kCPUOneTask, kCPUAllCores, kDeviceWhole, kDeviceBands };

// Starts the engine for a road (one task, else all cores) with the timing log off and the default pack
// size, forced to the CPU on the CPU roads. Returns the OpenCL CPU device's largest allocation on a device
// road (the caller sets the limit and forces the device), 0 on a CPU road, and -1 when there is no device
// (the benchmark is skipped with that reason).
inline double startRoad(benchmark::State& state, Road road) {
    initEngine(road == kCPUOneTask ? 1 : 0);
    MP_UI_SetTimingLog(0);
    MP_UI_SetPixelPerKernelPack(8192);
    if (road == kCPUOneTask || road == kCPUAllCores) {
        MP_UI_SetCalcForceMode(MP_CALCMODE_CPU);
        return 0.0;
    }
    const double limit = openclDeviceLimit();
    if (limit <= 0.0) {
        state.SkipWithError("no OpenCL device");
        return -1.0;
    }
    return limit;
}

// Leaves the runner as a benchmark found it: no forced road, the device's own limit, the default pack size
// and no scratch buffer.
inline void finishRoad() {
    MP_UI_SetCalcForceMode(MP_CALCMODE_NONE);
    MP_UI_SetMaxMemAllocSize(MP_CALCMODE_OPENCL_CPU, 0.0);
    MP_UI_SetPixelPerKernelPack(8192);
    MP_FreeScratchBuffer();
}

// A 6000 x 4000 24-bit bitmap with photograph-like variation: ramps with a little noise, each channel's
// ramp shifted by channelShift pixels. The caller unloads it.
inline FIBITMAP* photoBitmap(int channelShift = 0) {
    FIBITMAP* b = FreeImage_Allocate(kWidth, kHeight, 24);
    uint32_t s = 777;
    for (int y = 0; y < kHeight; ++y) {
        BYTE* line = FreeImage_GetScanLine(b, y);
        for (int x = 0; x < kWidth * 3; ++x) {
            s = s * 1664525u + 1013904223u;
            line[x] = static_cast<BYTE>(((x / 3 + y + (x % 3) * channelShift) >> 4) + (s >> 29));
        }
    }
    return b;
}

// Megapixels per second of a width x height image (the photograph's size by default) per iteration.
inline void reportMegapixels(benchmark::State& state, int width = kWidth, int height = kHeight) {
    state.counters["MP/s"] =
        benchmark::Counter(static_cast<double>(width) * height / 1e6 * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}

} // namespace okbench
