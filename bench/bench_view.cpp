// Scaling, view conversion and histogram on a 6000 x 4000 photograph. Megapixels per second count source
// pixels; the preview conversion also reports frames per second.
#include "bench_peer.h"
#include "bench_support.h"

#include "engine/image/mp_resample.h"
#include "engine/image/mp_statistics.h"
#include "engine/image/mp_view.h"
#include "engine/mp_settings.h"

#include <vector>

namespace {

constexpr float kW = static_cast<float>(okbench::kWidth);
constexpr float kH = static_cast<float>(okbench::kHeight);

void zoom(benchmark::State& state, int dw, int dh) {
    okbench::initEngine(static_cast<int>(state.range(0)));
    const auto src = okbench::photo();
    std::vector<uint16_t> dst(static_cast<size_t>(dw) * dh * 3);
    const okbench::LoopClock clock;
    for (auto _ : state) {
        MP_ZoomThreaded(static_cast<float>(dw), static_cast<float>(dh), static_cast<float>(dw), kW, kH, 0, 0, kW, kH,
                        src.data(), dst.data());
        benchmark::ClobberMemory();
    }
    // Both count source megapixels; the peer reduces to half size.
    okbench::reportPeer(state, okbench::Peer::Resize, static_cast<int>(state.range(0)), clock.seconds(), okbench::kWidth,
                        okbench::kHeight);
    okbench::reportMegapixels(state);
}

// Argument: task count, 1 or 0 for all cores.
void BM_ZoomBox(benchmark::State& state) { zoom(state, 1224, 816); }
void BM_ZoomBilinear(benchmark::State& state) { zoom(state, 4243, 2828); }
BENCHMARK(BM_ZoomBox)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZoomBilinear)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The preview conversion runs on the calling thread; its rate does not depend on the task count.
void preview(benchmark::State& state, int gammaFlag, int clipped) {
    okbench::initEngine(1);
    MP_UI_SetShowBorderPixels(clipped);
    const auto src = okbench::photo();
    std::vector<uint32_t> dst(1920 * 1080);
    for (auto _ : state) {
        MP_UI_PreviewToARGB(1920, 1080, 1920, kW, kH, 0, 0, kW, kH, src.data(), dst.data(), gammaFlag);
        benchmark::ClobberMemory();
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    okbench::reportMegapixels(state);
    MP_UI_SetShowBorderPixels(0);
}

void BM_PreviewPlain(benchmark::State& state) { preview(state, 0, 0); }
void BM_PreviewGamma(benchmark::State& state) { preview(state, 1, 0); }
void BM_PreviewClipped(benchmark::State& state) { preview(state, 0, 1); }
BENCHMARK(BM_PreviewPlain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PreviewGamma)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PreviewClipped)->Unit(benchmark::kMillisecond)->UseRealTime();

// The histogram samples a sparse grid and runs on the calling thread.
void BM_Histogram(benchmark::State& state) {
    okbench::initEngine(1);
    const auto src = okbench::photo();
    std::vector<uint32_t> out(256 * 128);
    for (auto _ : state) {
        MP_UI_calcHistogram(src.data(), out.data(), 256, okbench::kWidth, okbench::kHeight, 256, 128, 1, 1, 1, 1, 0);
        benchmark::ClobberMemory();
    }
    okbench::reportMegapixels(state);
}
BENCHMARK(BM_Histogram)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
