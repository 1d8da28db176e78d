// The routines every kernel shares: the finishing step with local masks, scattered bilinear sampling, the
// box blur, the swirl resampler and the shared tables. Argument: task count, 1 or 0 for all cores.
#include "bench_peer.h"
#include "bench_support.h"

#include "engine/mp_layer.h"
#include "engine/mp_settings.h"
#include "engine/mp_support.h"
#include "engine/mp_table_tasks.h"
#include "engine/mp_tasks.h"

#include <QThread>

#include <cstring>
#include <map>
#include <utility>
#include <vector>

namespace {

constexpr int kLayerSlot = 4;
constexpr int kGeoSlot = 5;

struct FinishJob {
    const uint16_t* src;
    uint16_t* dst;
    Params* params;
};
FinishJob g_finish;

// A full row task with a cheap effect (the inverted pixel), so the finishing step dominates.
void finishRows(TaskFuncParams t) {
    const FinishJob& job = *static_cast<const FinishJob*>(t.job);
    const MP_FinishState fin = MP_FinishBegin(job.params, okbench::kWidth, okbench::kHeight, kLayerSlot, kGeoSlot);
    for (int y = t.firstRow; y < t.endRow; ++y) {
        const size_t row = static_cast<size_t>(y) * okbench::kWidth * 3;
        MP_FinishRow(fin, y, 0, okbench::kWidth, job.src + row, job.dst + row,
                     [](int, MP_RGB b) { return MP_RGB{1.0f - b.r, 1.0f - b.g, 1.0f - b.b}; });
    }
}

// Argument 0: task count; argument 1: number of masks. Each run prepares the masks, as a dispatcher does.
void BM_FinishingStep(benchmark::State& state) {
    okbench::initEngine(static_cast<int>(state.range(0)));
    const int masks = static_cast<int>(state.range(1));
    const auto src = okbench::photo();
    std::vector<uint16_t> dst(src.size());
    auto params = okbench::zeroParams();
    params->p[kLayerSlot][0] = 9; // Screen
    params->p[kLayerSlot][1] = 80;
    for (int i = 0; i < masks; ++i) {
        float* s = params->p[kGeoSlot] + 8 * i;
        const float v[8] = {static_cast<float>(1 + i % 2), 0.1f + 0.01f * (i % 9), 0.15f + 0.01f * (i % 7), 0.5f,
                            (i % 5) * 0.25f, 0.9f, (i * 37 % 100) / 100.0f, (i * 61 % 100) / 100.0f};
        std::memcpy(s, v, sizeof(v));
    }
    g_finish = {src.data(), dst.data(), params.get()};
    const okbench::LoopClock clock;
    for (auto _ : state) {
        MP_PrepareGeometrySets(okbench::kWidth, okbench::kHeight, kGeoSlot, params.get());
        TaskFuncParams tmpl = {0, 0, 0, 0, 0, 1, params.get(), &g_finish};
        MP_RunRowBatches(finishRows, tmpl, okbench::kHeight, MP_CADENCE_NONE);
        benchmark::ClobberMemory();
    }
    // The peer is a float-to-16-bit conversion of the same picture: one pass over every channel value.
    okbench::reportPeer(state, okbench::Peer::ConvertFloat, static_cast<int>(state.range(0)), clock.seconds(),
                        okbench::kWidth, okbench::kHeight);
    okbench::reportMegapixels(state);
}
BENCHMARK(BM_FinishingStep)
    ->ArgsProduct({{1, 0}, {1, 8, 32}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

struct SampleJob {
    const uint16_t* src;
    float sink[64];
};
SampleJob g_sample;

// One bilinear sample per pixel at a scattered position (an integer hash of the pixel index).
void sampleRows(TaskFuncParams t) {
    SampleJob& job = *static_cast<SampleJob*>(t.job);
    float acc = 0.0f;
    for (int y = t.firstRow; y < t.endRow; ++y)
        for (int x = 0; x < okbench::kWidth; ++x) {
            uint32_t h = static_cast<uint32_t>(y) * okbench::kWidth + x;
            h ^= h >> 16;
            h *= 0x7feb352du;
            h ^= h >> 15;
            h *= 0x846ca68bu;
            h ^= h >> 16;
            const float sx = static_cast<float>(h & 0xffff) * (okbench::kWidth / 65536.0f);
            const float sy = static_cast<float>(h >> 16) * (okbench::kHeight / 65536.0f);
            acc += MP_tex2D16intBilinear(sx, sy, okbench::kWidth, okbench::kHeight, job.src).g;
        }
    job.sink[t.firstRow & 63] = acc;
}

void BM_ScatteredBilinear(benchmark::State& state) {
    okbench::initEngine(static_cast<int>(state.range(0)));
    const auto src = okbench::photo();
    g_sample.src = src.data();
    for (auto _ : state) {
        TaskFuncParams tmpl = {0, 0, 0, 0, 0, 1, nullptr, &g_sample};
        MP_RunSlices(sampleRows, tmpl, okbench::kHeight);
        benchmark::DoNotOptimize(g_sample.sink);
    }
    okbench::reportMegapixels(state);
}
BENCHMARK(BM_ScatteredBilinear)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// Argument 0: task count (1, 2, or 0 for all cores); argument 1: passes; argument 2: radius. Beside it the
// peer's box mean of the same window (2r x 2r) on the same plane size with the same thread count, per pass;
// "ms/pass" is the time of one pass (a three-pass row costs three one-pass rows), "efficiency" the speed
// against the one-task row of the same case divided by the task count.
std::map<std::pair<int, int>, double>& boxOneTask() {
    static std::map<std::pair<int, int>, double> m;
    return m;
}

void BM_BoxBlur(benchmark::State& state) {
    const int tasks = static_cast<int>(state.range(0));
    okbench::initEngine(tasks);
    const int passes = static_cast<int>(state.range(1));
    const int radius = static_cast<int>(state.range(2));
    std::vector<uint16_t> plane(static_cast<size_t>(okbench::kWidth) * okbench::kHeight);
    uint32_t s = 99;
    for (auto& v : plane) {
        s = s * 1664525u + 1013904223u;
        v = static_cast<uint16_t>((s >> 17) & 0x7fff);
    }
    auto params = okbench::zeroParams();
    params->p[0][0] = static_cast<float>(radius * passes);
    params->p[1][0] = static_cast<float>(passes);
    // One blur before the clock starts: the timed ones find their memory as every blur after a program's
    // first does.
    MP_BoxBlur16(okbench::kWidth, okbench::kHeight, plane.data(), plane.data(), 2, 2, params.get());
    const okbench::LoopClock clock;
    for (auto _ : state) {
        MP_BoxBlur16(okbench::kWidth, okbench::kHeight, plane.data(), plane.data(), 2, 2, params.get());
        benchmark::ClobberMemory();
    }
    const double seconds = clock.seconds();
    const double perPass = seconds / static_cast<double>(state.iterations()) / passes;
    state.counters["ms/pass"] = perPass * 1e3;
    okbench::reportPeer(state, radius == 2 ? okbench::Peer::BoxBlur4 : okbench::Peer::BoxBlur40, tasks,
                        perPass * static_cast<double>(state.iterations()), okbench::kWidth, okbench::kHeight);
    okbench::reportMegapixels(state);
    const double mpsPerPass = static_cast<double>(okbench::kWidth) * okbench::kHeight / 1e6 / perPass;
    const std::pair<int, int> key(passes, radius);
    if (tasks == 1)
        boxOneTask()[key] = mpsPerPass;
    else if (boxOneTask().count(key))
        state.counters["efficiency"] =
            mpsPerPass / boxOneTask()[key] / (tasks > 0 ? tasks : QThread::idealThreadCount());
}
BENCHMARK(BM_BoxBlur)->ArgsProduct({{1, 2, 0}, {1, 3}, {2, 20}})->Unit(benchmark::kMillisecond)->UseRealTime();

// Argument 0: task count; argument 1: seamless.
void BM_StructureSwirl(benchmark::State& state) {
    okbench::initEngine(static_cast<int>(state.range(0)));
    const auto src = okbench::photo();
    std::vector<uint16_t> dst(src.size());
    for (auto _ : state) {
        MP_StructureSwirl(okbench::kWidth, okbench::kHeight, src.data(), dst.data(), 0.6f, 0.7f, 0.2f, 0.5f, 0.5f,
                          static_cast<int>(state.range(1)));
        benchmark::ClobberMemory();
    }
    okbench::reportMegapixels(state);
}
BENCHMARK(BM_StructureSwirl)->ArgsProduct({{1, 0}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();

// Tables: the counter is million entries per second.
void BM_SplineTable(benchmark::State& state) {
    okbench::initEngine(static_cast<int>(state.range(0)));
    auto params = okbench::zeroParams();
    const float pts[12] = {0, 0.05f, 0.2f, 0.3f, 0.4f, 0.35f, 0.6f, 0.7f, 0.8f, 0.95f, 1, 1};
    std::memcpy(params->p[1], pts, sizeof(pts));
    for (auto _ : state) {
        TaskFuncParams tmpl = KernelTaskTemplate;
        tmpl.params = params.get();
        MP_RunTableTasks(MP_calcSplineTableSlot1B, tmpl);
        benchmark::ClobberMemory();
    }
    state.counters["Mentries/s"] =
        benchmark::Counter(65536.0 / 1e6 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SplineTable)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_GaussWeightTable(benchmark::State& state) {
    okbench::initEngine(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        MP_RunGaussWeightTable(500, 65535.0f / (500.0f * 2.0f * 500.0f));
        benchmark::ClobberMemory();
    }
    state.counters["Mentries/s"] =
        benchmark::Counter(1001.0 * 1001.0 / 1e6 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GaussWeightTable)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
