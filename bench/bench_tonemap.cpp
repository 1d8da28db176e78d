// Local tone mapping and grey conversion: megapixels per second on one task and on all cores, with the
// samples each pixel's neighbourhood takes.
#include "bench_peer.h"
#include "bench_support.h"

#include "engine/filters/tone/mp_lumplane.h"
#include "engine/filters/tone/mp_tonemap.h"
#include "engine/mp_greyconvert.h"
#include "engine/mp_settings.h"
#include "engine/mp_tasks.h"
#include "engine/opencl/mp_opencl_manager.h"

#include <QThread>

#include <map>
#include <string>

namespace {

std::vector<uint16_t> image(int w, int h) {
    std::vector<uint16_t> img(static_cast<size_t>(w) * h * 3);
    uint32_t s = 777;
    for (auto& v : img) {
        s = s * 1664525u + 1013904223u;
        v = static_cast<uint16_t>(s >> 16);
    }
    return img;
}

// A record as the pipeline fills it, with the operator's default controls and the given radius slider.
std::unique_ptr<Params> toneMapParams(float radius, float previewScale) {
    auto p = okbench::zeroParams();
    p->loopstep = MP_UI_GetLoopstep();
    MP_UI_GetLuminanceWeights(&p->lumr, &p->lumg, &p->lumb);
    p->previewscalingfactor = previewScale;
    p->kernel_exponent = MP_UI_GetKernelExp();
    p->p[0][0] = radius;
    p->p[1][0] = 0.701f;
    p->p[2][0] = 0.25f;
    p->p[3][0] = 0.5f;
    for (int i = 0; i < 6; ++i) {
        p->p[5][2 * i] = 0.2f * static_cast<float>(i);
        p->p[5][2 * i + 1] = 1.0f;
    }
    p->p[6][1] = 100.0f;
    return p;
}

// Megapixels per second of the one-task rows, by kernel and arguments, for the parallel efficiency of the
// rows with more tasks that follow them in the same run.
std::map<std::string, double>& oneTaskFigures() {
    static std::map<std::string, double> figures;
    return figures;
}

// Arguments: task count (1, 6, or 0 for all cores), radius slider x 100, preview scale x 100, width, height.
// A row with more than one task prints its parallel efficiency against the one-task row of the same case:
// MP/s / (tasks x one-task MP/s).
void runToneMap(benchmark::State& state, const char* kernel) {
    okbench::initEngine(static_cast<int>(state.range(0)));
    MP_UI_SetTimingLog(0);
    const float radius = static_cast<float>(state.range(1)) / 100.0f;
    const float previewScale = static_cast<float>(state.range(2)) / 100.0f;
    const int w = static_cast<int>(state.range(3));
    const int h = static_cast<int>(state.range(4));
    auto src = image(w, h);
    std::vector<uint16_t> dst(src.size());
    auto params = toneMapParams(radius, previewScale);
    const okbench::LoopClock clock;
    for (auto _ : state) {
        OpenCLManager::instance()->executeKernel(kernel, w, h, src.data(), dst.data(), 6, 6, params.get(), -1,
                                                 0.0f, 1.0f);
        benchmark::ClobberMemory();
    }
    const double seconds = clock.seconds();
    const double samples = static_cast<double>(MP_ToneMapSamplesPerPixel(params.get()));
    // The peer runs on one thread or on all cores; the six-task rows print only their efficiency.
    if (state.range(0) <= 1)
        okbench::reportPeer(state, okbench::Peer::Bilateral13, static_cast<int>(state.range(0)), seconds, w, h,
                            samples);
    okbench::reportMegapixels(state, w, h);
    state.counters["samples/px"] = samples;
    const int tasks = state.range(0) > 0 ? static_cast<int>(state.range(0)) : QThread::idealThreadCount();
    const double mps = static_cast<double>(w) * h / 1e6 * static_cast<double>(state.iterations()) / seconds;
    std::string key = kernel;
    for (int i = 1; i < 5; ++i)
        key += "/" + std::to_string(state.range(i));
    if (tasks == 1)
        oneTaskFigures()[key] = mps;
    else if (oneTaskFigures().count(key))
        state.counters["efficiency"] = mps / oneTaskFigures()[key] / tasks;
    MP_FreeScratchBuffer();
}

void BM_TMmeanlog(benchmark::State& state) { runToneMap(state, "MP_calcPixelTMmeanlog"); }
void BM_TMmeandiff(benchmark::State& state) { runToneMap(state, "MP_calcPixelTMmeandiff"); }
void BM_TMfattal(benchmark::State& state) { runToneMap(state, "MP_calcPixelTMfattal"); }
void BM_TMmeanlin(benchmark::State& state) { runToneMap(state, "MP_calcPixelTMmeanlin"); }
void BM_TMmeanexp(benchmark::State& state) { runToneMap(state, "MP_calcPixelTMmeanexp"); }
void BM_TMintense(benchmark::State& state) { runToneMap(state, "MP_calcPixelTMintense"); }
void BM_TMgradlum(benchmark::State& state) { runToneMap(state, "MP_calcPixelTMgradlum"); }
void BM_TMconstgradlum(benchmark::State& state) { runToneMap(state, "MP_calcPixelTMconstgradlum"); }
void BM_TMsigmoid(benchmark::State& state) { runToneMap(state, "MP_calcPixelTMsigmoid"); }
void BM_TMlummeangrad(benchmark::State& state) { runToneMap(state, "MP_calcPixelTMlummeangrad"); }

void meanlogArgs(benchmark::internal::Benchmark* b) {
    for (int tasks : {1, 0})
        for (int radius : {25, 50, 100})
            for (int scale : {100, 25}) {
                b->Args({tasks, radius, scale, 4000, 3000});
                b->Args({tasks, radius, scale, 1000, 1000});
            }
}
void operatorArgs(benchmark::internal::Benchmark* b) {
    for (int tasks : {1, 6, 0})
        b->Args({tasks, 50, 100, 4000, 3000});
}

BENCHMARK(BM_TMmeanlog)->Apply(meanlogArgs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TMmeandiff)->Apply(operatorArgs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TMfattal)->Apply(operatorArgs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TMmeanlin)->Apply(operatorArgs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TMmeanexp)->Apply(operatorArgs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TMintense)->Apply(operatorArgs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TMgradlum)->Apply(operatorArgs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TMconstgradlum)->Apply(operatorArgs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TMsigmoid)->Apply(operatorArgs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TMlummeangrad)->Apply(operatorArgs)->Unit(benchmark::kMillisecond)->UseRealTime();

// The luminance plane of a 24 MP image. Arguments: task count (1, or 0 for all cores) and whether the weights
// lie in 0..1 (the engine's defaults, summed in 32 bits) or not (one weight of 1.2, summed in 64 bits).
void BM_LumPlane(benchmark::State& state) {
    okbench::initEngine(static_cast<int>(state.range(0)));
    auto src = okbench::photo();
    std::vector<uint16_t> plane(static_cast<size_t>(okbench::kWidth) * okbench::kHeight);
    auto params = okbench::zeroParams();
    MP_UI_GetLuminanceWeights(&params->lumr, &params->lumg, &params->lumb);
    if (state.range(1) == 0)
        params->lumg = 1.2f;
    MP_RunLumPlane(okbench::kWidth, okbench::kHeight, src.data(), plane.data(), params.get());
    const okbench::LoopClock clock;
    for (auto _ : state) {
        MP_RunLumPlane(okbench::kWidth, okbench::kHeight, src.data(), plane.data(), params.get());
        benchmark::ClobberMemory();
    }
    okbench::reportMegapixels(state);
}
BENCHMARK(BM_LumPlane)->ArgsProduct({{1, 0}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ConvertBW(benchmark::State& state) {
    okbench::initEngine(static_cast<int>(state.range(0)));
    auto src = okbench::photo();
    std::vector<uint16_t> dst(src.size());
    const okbench::LoopClock clock;
    for (auto _ : state) {
        MP_ConvertBW(1.3f, 1.0f, src.data(), dst.data(), okbench::kWidth, okbench::kHeight);
        benchmark::ClobberMemory();
    }
    okbench::reportPeer(state, okbench::Peer::ConvertFloat, static_cast<int>(state.range(0)), clock.seconds(),
                        okbench::kWidth, okbench::kHeight);
    okbench::reportMegapixels(state);
}
// Argument: task count, 1 or 0 for all cores.
BENCHMARK(BM_ConvertBW)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
