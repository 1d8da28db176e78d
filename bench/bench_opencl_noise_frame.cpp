// The device twins of the noise-frame kernels of the main road (local contrast, local contour, colour
// contrast, image bloom, the sharpeners, the pipeline's sharpen/smooth pair, the average and median
// denoisers and the four non-local-means kernels) against their CPU roads, on the 6000 x 4000 photograph and
// on a 1-megapixel preview. Each case runs the kernel through the runner forced onto the OpenCL CPU device
// (whole image) and forced onto the CPU with all cores, and reports both times and their ratio
// (device / CPU: above 1, the CPU road is faster here). The benchmark's own time is the device's.
//
// A kernel whose device form is not in the built program, or whose device run fell back to the CPU, reports
// that instead of a ratio.
#include "bench_support.h"

#include "engine/mp_settings.h"
#include "engine/opencl/mp_opencl_manager.h"

#include <chrono>
#include <functional>
#include <iterator>
#include <string>

namespace {

void flatCurve(Params* p, int slot) {
    for (int i = 0; i < 6; ++i) {
        p->p[slot][2 * i] = 0.2f * static_cast<float>(i);
        p->p[slot][2 * i + 1] = 1.0f;
    }
}

// The operator defaults (the pipeline's values for the two kernels without an operator), layer 0 at 100 %,
// no mask.
struct Case {
    const char* kernel;
    int layerSlot; // -1: no layer slot
    std::function<void(Params*)> controls;
};

const Case kCases[] = {
    {"MP_calcPixelLocalContrast", 3, [](Params* p) { p->p[0][0] = 0.2f; p->p[1][0] = 0.5f; flatCurve(p, 2); }},
    {"MP_calcPixelLocalContour", 3, [](Params* p) { p->p[0][0] = 0.2f; p->p[1][0] = 0.6f; flatCurve(p, 2); }},
    {"MP_calcPixelColorContrast", 3, [](Params* p) { p->p[0][0] = 0.2f; p->p[1][0] = 0.5f; flatCurve(p, 2); }},
    {"MP_calcPixelImageBloom", 4,
     [](Params* p) {
         p->p[0][0] = 0.3f;
         p->p[1][0] = 0.5f;
         p->p[2][0] = 0.387097f;
         flatCurve(p, 3);
     }},
    {"MP_calcPixelSharpen", 2, [](Params* p) { p->p[0][0] = 0.5f; flatCurve(p, 1); }},
    {"MP_calcPixelSubSharpen", -1, [](Params* p) { p->p[0][0] = 0.5f; p->p[1][0] = 0.3f; }},
    {"MP_calcPixelSubDeNoiseAverage", -1, [](Params* p) { p->p[0][0] = 0.5f; p->p[1][0] = 0.3f; }},
    {"MP_calcPixelDeNoiseAverage", 2, [](Params* p) { p->p[0][0] = 0.1f; flatCurve(p, 1); }},
    {"MP_calcPixelDeNoiseMedian", 2, [](Params* p) { p->p[0][0] = 0.5f; flatCurve(p, 1); }},
    {"MP_calcPixelDeNoiseHD", 3, [](Params* p) { p->p[0][0] = 0.3f; p->p[1][0] = 0.223f; flatCurve(p, 2); }},
    {"MP_calcPixelDeNoiseLumHD", 3, [](Params* p) { p->p[0][0] = 0.3f; p->p[1][0] = 0.223f; flatCurve(p, 2); }},
    {"MP_calcPixelHDSharpen", 3, [](Params* p) { p->p[0][0] = 0.5f; p->p[1][0] = 0.223f; flatCurve(p, 2); }},
    {"MP_calcPixelHDLumSharpen", 3, [](Params* p) { p->p[0][0] = 0.5f; p->p[1][0] = 0.223f; flatCurve(p, 2); }},
};

double seconds(const std::function<int()>& fn, int* result) {
    const auto t0 = std::chrono::steady_clock::now();
    *result = fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Arguments: the case and the size (0 the photograph, 1 the preview).
void BM_NoiseFrameTwin(benchmark::State& state) {
    const Case& c = kCases[state.range(0)];
    const bool preview = state.range(1) != 0;
    const int w = preview ? 1224 : okbench::kWidth;
    const int h = preview ? 817 : okbench::kHeight;
    state.SetLabel(c.kernel);
    const double limit = okbench::startRoad(state, okbench::kDeviceWhole);
    if (limit < 0.0)
        return;
    if (!okbench::deviceHasKernel(c.kernel)) {
        state.SkipWithError("no device form in the built program");
        okbench::finishRoad();
        return;
    }
    if (limit <= static_cast<double>(w) * h * 12.0) {
        state.SkipWithError("the image does not fit the device's largest allocation");
        okbench::finishRoad();
        return;
    }
    MP_UI_SetMaxMemAllocSize(MP_CALCMODE_OPENCL_CPU, limit);

    auto p = okbench::zeroParams();
    p->loopstep = 1;
    MP_UI_GetLuminanceWeights(&p->lumr, &p->lumg, &p->lumb);
    p->previewscalingfactor = static_cast<float>(w) / static_cast<float>(okbench::kWidth);
    p->kernel_exponent = MP_UI_GetKernelExp();
    c.controls(p.get());
    if (c.layerSlot >= 0)
        p->p[c.layerSlot][1] = 100.0f;
    auto src = okbench::photo(w, h);
    std::vector<uint16_t> dst(src.size());
    const auto once = [&](int mode) {
        MP_UI_SetCalcForceMode(mode);
        Params copy = *p;
        return OpenCLManager::instance()->executeKernel(c.kernel, w, h, src.data(), dst.data(), 6, 6, &copy, -1, 0.0f,
                                                        0.0f, true, true);
    };
    // Warm-up of both roads (scratch memory, the device's kernel); a device run that ended on the CPU is no
    // device figure.
    if (once(MP_CALCMODE_OPENCL_CPU) != 0 || MP_UI_GetCalcMode() != MP_CALCMODE_OPENCL_CPU ||
        once(MP_CALCMODE_CPU) != 0) {
        state.SkipWithError("the kernel did not run on its road");
        okbench::finishRoad();
        return;
    }
    double device = 0.0, cpu = 0.0;
    for (auto _ : state) {
        int r = 0;
        const double d = seconds([&] { return once(MP_CALCMODE_OPENCL_CPU); }, &r);
        device += d;
        cpu += seconds([&] { return once(MP_CALCMODE_CPU); }, &r);
        state.SetIterationTime(d);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["device_ms"] = device / n * 1e3;
    state.counters["cpu_ms"] = cpu / n * 1e3;
    state.counters["device/cpu"] = cpu > 0.0 ? device / cpu : 0.0;
    okbench::reportMegapixels(state, w, h);
    okbench::finishRoad();
}

void everyTwin(benchmark::internal::Benchmark* b) {
    b->ArgNames({"kernel", "preview"});
    for (int size = 0; size <= 1; ++size)
        for (int k = 0; k < static_cast<int>(std::size(kCases)); ++k)
            b->Args({k, size});
}
BENCHMARK(BM_NoiseFrameTwin)->Apply(everyTwin)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace
