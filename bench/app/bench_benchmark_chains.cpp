// The benchmark window's chains as the window runs them (one frame: every kernel of the phase on one image in
// place, the image kept on the device between them): the five phase chains and the idle chain on its
// 512 x 512 picture and on a 6000 x 4000 photograph, on the CPU with one task and with all cores and on the
// OpenCL CPU device. For information: megapixels per second of each road.
//
// A chain with a kernel whose device form is not in the built program reports that instead of measuring it.
#include "bench_support.h"

#include "app/benchmark/HDRBenchmarkWindow.h"

#include "engine/mp_kernels.h"
#include "engine/mp_settings.h"
#include "engine/opencl/mp_opencl_manager.h"

#include <string>
#include <vector>

namespace {

using okbench::Road;

// A frame time inside each phase (the idle chain is phase 6).
const float kFrameTime[7] = {0.0f, 5000.0f, 15000.0f, 25000.0f, 35000.0f, 45000.0f, 55000.0f};
const std::vector<std::vector<const char*>> kChainKernels = {
    {},
    {"MP_calcPixelPlastics", "MP_calcPixelColorIntensity", "MP_calcPixelSharpen"},
    {"MP_calcPixelRotate", "MP_calcPixelLensCorrection"},
    {"MP_calcPixelLocalContrast", "MP_calcPixelColorContrast", "MP_calcPixelSharpen"},
    {"MP_calcPixelWarp", "MP_calcPixelSharpen"},
    {"MP_calcPixelPencilPaint"},
    {"MP_calcPixelRotate", "MP_calcPixelWarp"},
};

// Arguments: the phase (1..5, 6 idle), the side (0: 512 x 512, 1: 6000 x 4000) and the road (0 CPU one
// task, 1 CPU all cores, 2 device).
void BM_BenchmarkChain(benchmark::State& state) {
    const int phase = int(state.range(0));
    const bool photo = state.range(1) == 1;
    const int width = photo ? okbench::kWidth : 512;
    const int height = photo ? okbench::kHeight : 512;
    const Road road = static_cast<Road>(state.range(2));
    state.SetLabel(phase == 6 ? std::string("idle") : "phase " + std::to_string(phase));
    const double limit = okbench::startRoad(state, road);
    if (limit < 0.0)
        return;
    if (road == okbench::kDeviceWhole) {
        for (const char* kernel : kChainKernels[size_t(phase)])
            if (!okbench::deviceHasKernel(kernel)) {
                state.SkipWithError((std::string(kernel) + ": no device form in the built program").c_str());
                okbench::finishRoad();
                return;
            }
        if (limit <= double(width) * height * 12.0) {
            state.SkipWithError("the image does not fit the device's largest allocation");
            okbench::finishRoad();
            return;
        }
        MP_UI_SetMaxMemAllocSize(MP_CALCMODE_OPENCL_CPU, limit);
        MP_UI_SetCalcForceMode(MP_CALCMODE_OPENCL_CPU);
    }
    MP_UI_SetKernelExp(3.5f);
    std::vector<uint16_t> image = okbench::photo(width, height);
    for (auto _ : state) {
        auto p = okbench::zeroParams();
        MP_ClearParamsStandardHeader(p.get());
        HDRBenchmarkWindow::runPhaseChain(phase, kFrameTime[phase], image.data(), width, height, p.get());
        benchmark::ClobberMemory();
    }
    okbench::reportMegapixels(state, width, height);
    if (MP_DeviceRunner* runner = OpenCLManager::instance()->openCLRunner())
        runner->releaseChain();
    okbench::finishRoad();
}

void everyChain(benchmark::internal::Benchmark* b) {
    b->ArgNames({"phase", "photo", "road"});
    for (int phase = 1; phase <= 6; ++phase)
        for (int photo = 0; photo <= 1; ++photo)
            for (int road = 0; road <= 2; ++road)
                b->Args({phase, photo, road});
}
BENCHMARK(BM_BenchmarkChain)->Apply(everyChain)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace
