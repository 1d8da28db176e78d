// The kernel runner's roads on a 6000 x 4000 image: the OpenCL CPU device (whole image, bands, chains, pack
// sizes) against the CPU kernels with one task and with all cores. Device cases report an error when no
// OpenCL device starts.
#include "bench_support.h"

#include "engine/mp_settings.h"
#include "engine/mp_tasks.h"
#include "engine/opencl/mp_opencl_manager.h"

namespace {

using okbench::Road;
using okbench::kCPUOneTask;
using okbench::kCPUAllCores;
using okbench::kDeviceWhole;
using okbench::kDeviceBands;

// Sets up the engine for a road; false (with the error reported) when the road has no device.
bool prepare(benchmark::State& state, Road road) {
    const double limit = okbench::startRoad(state, road);
    if (limit <= 0.0)
        return limit == 0.0;
    // Bands: a limit above one band of XFlip (6000 x 502 x 12 bytes) and below the whole image.
    MP_UI_SetMaxMemAllocSize(MP_CALCMODE_OPENCL_CPU, road == kDeviceBands ? 1e8 : limit);
    MP_UI_SetCalcForceMode(MP_CALCMODE_OPENCL_CPU);
    return true;
}

int runKernel(const char* name, uint16_t* src, uint16_t* dst, Params* params, bool writeInput = true,
              bool readOutput = true) {
    return OpenCLManager::instance()->executeKernel(name, okbench::kWidth, okbench::kHeight, src, dst, 6, 6,
                                                    params, -1, 0.0f, 0.0f, writeInput, readOutput);
}

void runRoad(benchmark::State& state, const char* kernel) {
    const Road road = static_cast<Road>(state.range(0));
    if (!prepare(state, road))
        return;
    auto src = okbench::photo();
    std::vector<uint16_t> dst(src.size());
    auto params = okbench::zeroParams();
    runKernel(kernel, src.data(), dst.data(), params.get()); // warm-up: scratch buffer, device kernel
    for (auto _ : state) {
        runKernel(kernel, src.data(), dst.data(), params.get());
        benchmark::ClobberMemory();
    }
    okbench::reportMegapixels(state);
    okbench::finishRoad();
}

// Argument: the road (0 CPU one task, 1 CPU all cores, 2 device whole image, 3 device bands). YFlip needs the
// whole image at once and has no banded road.
void BM_RunnerYFlip(benchmark::State& state) {
    runRoad(state, "MP_calcPixelYFlip");
}
void BM_RunnerXFlip(benchmark::State& state) {
    runRoad(state, "MP_calcPixelXFlip");
}
BENCHMARK(BM_RunnerYFlip)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RunnerXFlip)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Three mirrors on the device: argument 0 runs them one after another (each uploads and downloads the
// image), 1 chains them (one upload, one download). The difference is the copy time the speed test
// measures. Megapixels per second count the image once per chain.
void BM_DeviceChain(benchmark::State& state) {
    if (!prepare(state, kDeviceWhole))
        return;
    const bool chained = state.range(0) != 0;
    auto image = okbench::photo();
    auto params = okbench::zeroParams();
    const char* kernels[] = {"MP_calcPixelYFlip", "MP_calcPixelXFlip", "MP_calcPixelYFlip"};
    runKernel(kernels[0], image.data(), image.data(), params.get());
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i)
            runKernel(kernels[i], image.data(), image.data(), params.get(), !chained || i == 0,
                      !chained || i == 2);
        benchmark::ClobberMemory();
    }
    okbench::reportMegapixels(state);
    okbench::finishRoad();
}
BENCHMARK(BM_DeviceChain)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// XFlip over the whole image on the device with the pixels-per-pack setting 1024, 8192 and 65536 (each pack
// is finished before the next is sent).
void BM_DevicePackSize(benchmark::State& state) {
    if (!prepare(state, kDeviceWhole))
        return;
    MP_UI_SetPixelPerKernelPack(static_cast<int>(state.range(0)));
    auto src = okbench::photo();
    std::vector<uint16_t> dst(src.size());
    auto params = okbench::zeroParams();
    runKernel("MP_calcPixelXFlip", src.data(), dst.data(), params.get());
    for (auto _ : state) {
        runKernel("MP_calcPixelXFlip", src.data(), dst.data(), params.get());
        benchmark::ClobberMemory();
    }
    okbench::reportMegapixels(state);
    okbench::finishRoad();
}
BENCHMARK(BM_DevicePackSize)->Arg(1024)->Arg(8192)->Arg(65536)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
