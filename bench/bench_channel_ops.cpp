// Channel and artistic operators on 6000 x 4000: negative and sepia on the fast path and the full path (layer
// method 1 at 50 %, one mask), the channel gammas, the colour balance, the rounded frame, the psychedelic turn
// and pop-art; the four composites; and the palette mosaic, which runs on the calling thread, at its smallest and
// largest blocks.
// First argument: task count (1, or 0 for all cores).
#include "bench_support.h"
#include "engine/mp_kernels.h"
#include "engine/mp_settings.h"

#include <cstring>

namespace {

std::unique_ptr<Params> record() {
    auto p = okbench::zeroParams();
    p->lumr = 0.3333f;
    p->lumg = 0.3334f;
    p->lumb = 0.3333f;
    return p;
}

// The full path: layer method 1 at 50 % and a soft ellipse in the geometry slot after it.
void fullPath(Params& p, int layerSlot) {
    p.p[layerSlot][0] = 1.0f;
    p.p[layerSlot][1] = 50.0f;
    const float mask[8] = {1, 0.3f, 0.35f, 0.6f, 0.5f, 1.0f, 0.45f, 0.55f};
    std::memcpy(p.p[layerSlot + 1], mask, sizeof mask);
}

void runKernel(benchmark::State& state, const char* name, Params& p) {
    okbench::initEngine(static_cast<int>(state.range(0)));
    auto src = okbench::photo(okbench::kWidth, okbench::kHeight, 777);
    std::vector<uint16_t> dst(src.size());
    for (auto _ : state) {
        MP_RunKernelOnCPU(name, okbench::kWidth, okbench::kHeight, src.data(), dst.data(), 6, 6, &p, -1, 0, 1);
        benchmark::ClobberMemory();
    }
    okbench::reportMegapixels(state);
}

void BM_Negative(benchmark::State& state) {
    auto p = record();
    p->p[0][1] = 100.0f;
    if (state.range(1))
        fullPath(*p, 0);
    runKernel(state, "MP_calcPixelNegative", *p);
}

void BM_Sepia(benchmark::State& state) {
    auto p = record();
    const float curve[12] = {0.0f, 0.3f, 0.2f, 0.6f, 0.4f, 0.8f, 0.6f, 1.0f, 0.8f, 1.0f, 1.0f, 1.0f};
    std::memcpy(p->p[0], curve, sizeof curve);
    p->p[1][2] = 0.9f;
    p->p[1][3] = 0.8f;
    p->p[1][4] = 0.6f;
    p->p[2][1] = 100.0f;
    if (state.range(1))
        fullPath(*p, 2);
    runKernel(state, "MP_calcPixelSepia", *p);
}

void BM_GammaColor(benchmark::State& state) {
    auto p = record();
    p->p[0][0] = 0.3f;
    p->p[1][0] = 0.5f;
    p->p[2][0] = 0.7f;
    p->p[3][1] = 100.0f;
    runKernel(state, "MP_calcPixelGammaColor", *p);
}

void BM_ColorBalance(benchmark::State& state) {
    auto p = record();
    p->p[0][0] = 0.7f;
    p->p[1][0] = 0.5f;
    p->p[2][0] = 0.3f;
    p->p[3][1] = 100.0f;
    runKernel(state, "MP_calcPixelColorBalance", *p);
}

void BM_Border(benchmark::State& state) {
    auto p = record();
    p->p[0][0] = 0.4f;
    p->p[1][0] = 0.05f;
    p->p[2][2] = p->p[2][3] = p->p[2][4] = 1.0f;
    p->p[3][1] = 100.0f;
    runKernel(state, "MP_calcPixelBorder", *p);
}

// Second argument: the "Anzahl" slider in percent (12: 2 x 2 tiles, 100: 10 x 10 tiles).
void BM_Popart(benchmark::State& state) {
    auto p = record();
    p->p[0][0] = static_cast<float>(state.range(1)) * 0.01f;
    p->p[1][0] = 0.5f;
    p->p[2][0] = 0.5f;
    p->p[4][0] = 0.8f;
    p->p[5][1] = 100.0f;
    runKernel(state, "MP_calcPixelPopart", *p);
}

void BM_Psycho(benchmark::State& state) {
    auto p = record();
    p->p[0][0] = 0.5f;
    p->p[1][0] = 0.7f;
    p->p[2][0] = 0.25f;
    const float curve[12] = {0.0f, 1.0f, 0.2f, 1.0f, 0.4f, 1.0f, 0.6f, 1.0f, 0.8f, 1.0f, 1.0f, 1.0f};
    std::memcpy(p->p[3], curve, sizeof curve);
    p->p[4][1] = 100.0f;
    runKernel(state, "MP_calcPixelPsycho", *p);
}

// Argument: the "Raster" slider in percent (0: blocks of 2 x 1, 100: blocks of 20 x 10).
void BM_PaletteMosaic(benchmark::State& state) {
    auto p = record();
    p->p[0][0] = static_cast<float>(state.range(0)) * 0.01f;
    p->p[1][1] = 100.0f;
    okbench::initEngine(1);
    auto src = okbench::photo(okbench::kWidth, okbench::kHeight, 777);
    std::vector<uint16_t> dst(src.size());
    for (auto _ : state) {
        MP_RunKernelOnCPU("MP_calcPixelC64", okbench::kWidth, okbench::kHeight, src.data(), dst.data(), 6, 6, p.get(),
                          -1, 0, 1);
        benchmark::ClobberMemory();
    }
    okbench::reportMegapixels(state);
}

// The composites at their defaults; besides megapixels per second they report the mean time of one of their
// steps (the kernels run one after the other, the composite finish counted as a step where it runs).
void runComposite(benchmark::State& state, const char* name, Params& p, int steps) {
    runKernel(state, name, p);
    state.counters["s_per_step"] = benchmark::Counter(static_cast<double>(steps),
                                                      benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}
// Palette, colour temperature, light and shadow.
void BM_Yeartime(benchmark::State& state) {
    auto p = record();
    p->p[0][0] = 0.5f;
    p->p[1][1] = 100.0f;
    runComposite(state, "MP_calcPixelYeartime", *p, 3);
}
// Local contrast, soft contrast, light and shadow, colouring of lights and shadows, tone curve, measure and
// automatic black and white point.
void BM_Polfilter(benchmark::State& state) {
    auto p = record();
    p->p[0][0] = 0.5f;
    p->p[1][0] = 0.75f;
    p->p[2][0] = 0.75f;
    p->p[3][1] = 100.0f;
    runComposite(state, "MP_calcPixelPolfilter", *p, 7);
}
// Nine reduced copies measured, then the black and white point.
void BM_WeighedBW(benchmark::State& state) {
    auto p = record();
    p->p[0][0] = 0.5f;
    p->p[1][1] = 100.0f;
    runComposite(state, "MP_calcPixelWeighedBW", *p, 10);
}
// The sampled histogram, then the tone curve.
void BM_HistogramEqualize(benchmark::State& state) {
    auto p = record();
    p->p[0][0] = 0.5f;
    p->p[1][1] = 100.0f;
    runComposite(state, "MP_calcPixelHistogramEqualize", *p, 2);
}

// Arguments: task count, and 0 for the fast path or 1 for the full path.
void pathArgs(benchmark::internal::Benchmark* b) {
    b->Args({1, 0})->Args({0, 0})->Args({1, 1})->Args({0, 1})->Unit(benchmark::kMillisecond)->UseRealTime();
}
void taskArgs(benchmark::internal::Benchmark* b) {
    b->Args({1, 0})->Args({0, 0})->Unit(benchmark::kMillisecond)->UseRealTime();
}

} // namespace

BENCHMARK(BM_Negative)->Apply(pathArgs);
BENCHMARK(BM_Sepia)->Apply(pathArgs);
BENCHMARK(BM_GammaColor)->Apply(taskArgs);
BENCHMARK(BM_ColorBalance)->Apply(taskArgs);
BENCHMARK(BM_Border)->Apply(taskArgs);
BENCHMARK(BM_Psycho)->Apply(taskArgs);
BENCHMARK(BM_Popart)->Args({1, 12})->Args({0, 12})->Args({1, 100})->Args({0, 100})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Yeartime)->Apply(taskArgs);
BENCHMARK(BM_Polfilter)->Apply(taskArgs);
BENCHMARK(BM_WeighedBW)->Apply(taskArgs);
BENCHMARK(BM_HistogramEqualize)->Apply(taskArgs);
BENCHMARK(BM_PaletteMosaic)->Arg(0)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
