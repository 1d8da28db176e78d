// The device forms of the geometric warps and path blurs on the OpenCL CPU device (whole image: these
// kernels read source positions anywhere in the picture) against their CPU kernels with one task and with
// all cores, on a 6000 x 4000 photograph. For information: megapixels per second of each road.
//
// A kernel whose device form is not in the built program reports that instead of measuring the fallback.
#include "bench_support.h"

#include "engine/mp_settings.h"
#include "engine/mp_tasks.h"
#include "engine/opencl/mp_opencl_manager.h"

#include <algorithm>
#include <functional>
#include <string>

namespace {

using okbench::Road;

void curve(Params* p, int slot, std::initializer_list<float> ys) {
    int i = 0;
    for (float y : ys) {
        p->p[slot][2 * i] = 0.2f * static_cast<float>(i);
        p->p[slot][2 * i + 1] = y;
        ++i;
    }
}

// The operator defaults of each kernel (slot values), layer 0 at 100 %, no mask.
struct Case {
    const char* kernel;
    int layerSlot;
    std::function<void(Params*)> controls;
};

const Case kCases[] = {
    {"MP_calcPixelRotate", 4, [](Params* p) { p->p[0][0] = 0.55f; p->p[1][0] = 0.5f; p->p[3][0] = p->p[3][1] = 0.5f; }},
    {"MP_calcPixelHorizon", 3, [](Params* p) { p->p[0][0] = 0.7f; p->p[2][0] = p->p[2][1] = 0.5f; }},
    {"MP_calcPixelAddFrame", 2, [](Params* p) { p->p[0][0] = 0.9f; p->p[1][0] = p->p[1][1] = 0.5f; }},
    {"MP_calcPixelPerspective", 4, [](Params* p) { p->p[0][0] = 0.7f; p->p[1][0] = 0.4f; p->p[3][0] = p->p[3][1] = 0.5f; }},
    {"MP_calcPixelTwirl", 4, [](Params* p) { p->p[0][0] = 0.5f; p->p[1][0] = 0.55f; p->p[3][0] = p->p[3][1] = 0.5f; }},
    {"MP_calcPixelMagnet", 4, [](Params* p) { p->p[0][0] = 0.25f; p->p[1][0] = 0.5f; p->p[3][0] = p->p[3][1] = 0.5f; }},
    {"MP_calcPixelAirbag", 3, [](Params* p) { p->p[0][0] = 0.25f; p->p[2][0] = p->p[2][1] = 0.5f; }},
    {"MP_calcPixelWaveDistort", 6,
     [](Params* p) {
         for (int k = 0; k < 4; ++k)
             p->p[k][0] = 0.3f;
         curve(p, 5, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f});
     }},
    {"MP_calcPixelWarp", 4,
     [](Params* p) {
         p->p[0][0] = 0.5f;
         p->p[1][0] = 0.8f;
         p->p[2][0] = p->p[2][1] = 0.5f;
         curve(p, 3, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f});
     }},
    {"MP_calcPixelDirBlur", 3,
     [](Params* p) {
         p->p[0][0] = 0.5f;
         p->p[1][0] = 0.45f; p->p[1][1] = 0.5f; p->p[1][2] = 0.55f; p->p[1][3] = 0.5f;
         curve(p, 2, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f});
     }},
    {"MP_calcPixelDirSharpen", 3,
     [](Params* p) {
         p->p[0][0] = 0.5f;
         p->p[1][0] = 0.45f; p->p[1][1] = 0.5f; p->p[1][2] = 0.55f; p->p[1][3] = 0.5f;
         curve(p, 2, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f});
     }},
    {"MP_calcPixelRadialBlur", 2, [](Params* p) { p->p[0][0] = 0.5f; p->p[1][0] = 0.6f; }},
};

// Arguments: the case and the road (0 CPU one task, 1 CPU all cores, 2 device, whole image).
void BM_WarpTwin(benchmark::State& state) {
    const Case& c = kCases[state.range(0)];
    const Road road = static_cast<Road>(state.range(1));
    state.SetLabel(c.kernel);
    auto p = okbench::zeroParams();
    p->loopstep = 1;
    MP_UI_GetLuminanceWeights(&p->lumr, &p->lumg, &p->lumb);
    p->previewscalingfactor = 1.0f;
    p->kernel_exponent = MP_UI_GetKernelExp();
    c.controls(p.get());
    p->p[c.layerSlot][1] = 100.0f;
    const double limit = okbench::startRoad(state, road);
    if (limit < 0.0)
        return;
    if (road == okbench::kDeviceWhole) {
        if (!okbench::deviceHasKernel(c.kernel)) {
            state.SkipWithError("no device form in the built program");
            okbench::finishRoad();
            return;
        }
        if (limit <= static_cast<double>(okbench::kWidth) * okbench::kHeight * 12.0) {
            state.SkipWithError("the image does not fit the device's largest allocation");
            okbench::finishRoad();
            return;
        }
        MP_UI_SetMaxMemAllocSize(MP_CALCMODE_OPENCL_CPU, limit);
        MP_UI_SetCalcForceMode(MP_CALCMODE_OPENCL_CPU);
    }
    auto src = okbench::photo();
    std::vector<uint16_t> dst(src.size());
    const auto once = [&] {
        Params copy = *p;
        return OpenCLManager::instance()->executeKernel(c.kernel, okbench::kWidth, okbench::kHeight, src.data(),
                                                        dst.data(), 6, 6, &copy, -1, 0.0f, 0.0f, true, true);
    };
    const int expected = road == okbench::kDeviceWhole ? MP_CALCMODE_OPENCL_CPU : MP_CALCMODE_CPU;
    if (once() != 0 || MP_UI_GetCalcMode() != expected) {
        state.SkipWithError("the kernel did not run on its road");
        okbench::finishRoad();
        return;
    }
    for (auto _ : state) {
        once();
        benchmark::ClobberMemory();
    }
    okbench::reportMegapixels(state);
    okbench::finishRoad();
}

void everyTwin(benchmark::internal::Benchmark* b) {
    b->ArgNames({"kernel", "road"});
    for (int k = 0; k < static_cast<int>(std::size(kCases)); ++k)
        for (int road = 0; road <= 2; ++road)
            b->Args({k, road});
}
BENCHMARK(BM_WarpTwin)->Apply(everyTwin)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace
