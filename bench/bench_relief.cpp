// The relief and material shadings on a 6000 x 4000 photograph: LightTuner at radius 25 and 50 (no loop step,
// about 1960 and 7850 samples a pixel), WaxPaint, Plastics and SoftRelief at their defaults, SoftRelief's box
// blur of its 16-bit plane on its own, each on the CPU with one task and with all cores; and, for information,
// the four device twins on the OpenCL CPU device over the whole image.
//
// Arguments: the road (0 CPU one task, 1 CPU all cores, 2 device whole image).
#include "bench_support.h"

#include "engine/mp_catalogue.h"
#include "engine/mp_settings.h"
#include "engine/mp_support.h"
#include "engine/opencl/mp_opencl_manager.h"

#include <algorithm>
#include <functional>
#include <string>

namespace {

using okbench::Road;

void light(Params* p, float x, float y, int slot) {
    p->p[slot][0] = x;
    p->p[slot][1] = y;
}
void layer(Params* p, int slot) {
    p->p[slot][0] = 0.0f;
    p->p[slot][1] = 100.0f;
}

std::function<void(Params*)> lightTuner(float radius) {
    return [radius](Params* p) {
        p->p[0][0] = radius;
        p->p[1][0] = 0.5f;
        light(p, 0.4f, 0.4f, 2);
        layer(p, 3);
    };
}
void waxPaint(Params* p) {
    p->p[0][0] = 0.5f;
    p->p[1][0] = 0.5f;
    light(p, 0.4f, 0.4f, 2);
    layer(p, 3);
}
void plastics(Params* p) {
    p->p[0][0] = 0.5f;
    p->p[1][0] = 0.6f;
    light(p, 0.75f, 0.25f, 2);
    layer(p, 3);
}
void softRelief(Params* p) {
    p->p[0][0] = 1.0f;
    p->p[1][0] = 0.75f;
    p->p[2][0] = 0.35f;
    p->p[3][0] = 0.5f;
    light(p, 0.4f, 0.4f, 4);
    p->p[5][2] = 0.47f;
    p->p[5][3] = 0.33f;
    p->p[5][4] = 0.16f;
    layer(p, 6);
}
void addReflector(Params* p) {
    light(p, 0.25f, 0.25f, 0);
    p->p[1][2] = 0.9f;
    p->p[1][3] = 0.9f;
    p->p[1][4] = 0.6f;
    layer(p, 2);
}

// A record as the operators hand it over at full size: the engine's luminance weights and kernel shape.
std::unique_ptr<Params> record(const std::function<void(Params*)>& controls) {
    auto p = okbench::zeroParams();
    p->loopstep = 1;
    MP_UI_GetLuminanceWeights(&p->lumr, &p->lumg, &p->lumb);
    p->previewscalingfactor = 1.0f;
    p->unit_kernel_multiplier = 1.0f;
    p->kernel_exponent = MP_UI_GetKernelExp();
    controls(p.get());
    return p;
}

int runKernel(const char* name, uint16_t* src, uint16_t* dst, Params* params) {
    return OpenCLManager::instance()->executeKernel(name, okbench::kWidth, okbench::kHeight, src, dst, 6, 6, params,
                                                    -1, 0.0f, 0.0f, true, true);
}

// Quality 1 for the run, so that the radius is the slider's whole reach (the engine starts at 0.5).
class FullQuality {
  public:
    FullQuality() : saved_(MP_UI_GetQuality()) { MP_UI_SetQuality(1.0f); }
    ~FullQuality() { MP_UI_SetQuality(saved_); }

  private:
    float saved_;
};

void runRoad(benchmark::State& state, const char* kernel, const std::function<void(Params*)>& controls) {
    const Road road = static_cast<Road>(state.range(0));
    const double limit = okbench::startRoad(state, road);
    if (limit < 0.0)
        return;
    const FullQuality quality;
    auto params = record(controls);
    if (road == okbench::kDeviceWhole) {
        if (MP_IsCPUOnlyKernel(kernel)) {
            state.SkipWithError((std::string(kernel) + " has no device twin").c_str());
            okbench::finishRoad();
            return;
        }
        MP_UI_SetMaxMemAllocSize(MP_CALCMODE_OPENCL_CPU, limit);
        MP_UI_SetCalcForceMode(MP_CALCMODE_OPENCL_CPU);
    }
    auto src = okbench::photo();
    std::vector<uint16_t> dst(src.size());
    // Warm-up (scratch memory, device kernel); a device road that fell back to the CPU is not measured.
    const int expected = road == okbench::kDeviceWhole ? MP_CALCMODE_OPENCL_CPU : MP_CALCMODE_CPU;
    if (runKernel(kernel, src.data(), dst.data(), params.get()) != 0 || MP_UI_GetCalcMode() != expected) {
        state.SkipWithError("the kernel did not run on its road");
        okbench::finishRoad();
        return;
    }
    for (auto _ : state) {
        runKernel(kernel, src.data(), dst.data(), params.get());
        benchmark::ClobberMemory();
    }
    okbench::reportMegapixels(state);
    okbench::finishRoad();
}

void BM_ReliefLightTunerRadius25(benchmark::State& s) {
    runRoad(s, "MP_calcPixelLightTuner", lightTuner(0.5f));
}
void BM_ReliefLightTunerRadius50(benchmark::State& s) {
    runRoad(s, "MP_calcPixelLightTuner", lightTuner(1.0f));
}
void BM_ReliefWaxPaint(benchmark::State& s) {
    runRoad(s, "MP_calcPixelWaxPaint", waxPaint);
}
void BM_ReliefPlastics(benchmark::State& s) {
    runRoad(s, "MP_calcPixelPlastics", plastics);
}
void BM_ReliefAddReflector(benchmark::State& s) {
    runRoad(s, "MP_calcPixelAddReflector", addReflector);
}
void BM_ReliefSoftRelief(benchmark::State& s) {
    runRoad(s, "MP_calcPixelSoftRelief", softRelief);
}

// SoftRelief's box blur alone: its 16-bit plane, box size 2 x trunc(6000 x (0.35 x 0.05 + 0.001) x 0.5) = 110,
// two passes with wrap-around, in place.
void BM_ReliefSoftReliefBlur(benchmark::State& state) {
    okbench::initEngine(state.range(0) == 0 ? 1 : 0);
    std::vector<uint16_t> plane(static_cast<size_t>(okbench::kWidth) * okbench::kHeight);
    uint32_t s = 99;
    for (auto& v : plane) {
        s = s * 1664525u + 1013904223u;
        v = static_cast<uint16_t>(s >> 17);
    }
    auto blur = okbench::zeroParams();
    blur->p[0][0] =
        static_cast<float>(2 * static_cast<int>(static_cast<float>(okbench::kWidth) * (0.35f * 0.05f + 0.001f) * 0.5f));
    blur->p[1][0] = 2.0f;
    for (auto _ : state) {
        MP_BoxBlur16Wrap(okbench::kWidth, okbench::kHeight, plane.data(), plane.data(), 2, 2, blur.get());
        benchmark::ClobberMemory();
    }
    okbench::reportMegapixels(state);
}

} // namespace

#define OK_RELIEF_BENCH(fn) BENCHMARK(fn)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()
OK_RELIEF_BENCH(BM_ReliefLightTunerRadius25)->Iterations(1);
OK_RELIEF_BENCH(BM_ReliefLightTunerRadius50)->Iterations(1);
OK_RELIEF_BENCH(BM_ReliefWaxPaint)->Iterations(1);
OK_RELIEF_BENCH(BM_ReliefPlastics)->Iterations(1);
OK_RELIEF_BENCH(BM_ReliefAddReflector)->Iterations(1);
OK_RELIEF_BENCH(BM_ReliefSoftRelief)->Iterations(1);
BENCHMARK(BM_ReliefSoftReliefBlur)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
