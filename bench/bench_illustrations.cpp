// The position picker's picture is redrawn on the interface thread for every drag step, so its cost is
// reported as calls per second on one thread: the overlay at the picker's 233 x 310 picture over a 2 MP
// background in spline and colour mode, and the wheel's inverse, which every colour entry runs.
#include "bench_support.h"

#include "engine/mp_colorwheel.h"
#include "engine/mp_illustrations.h"

#include <cstdint>
#include <vector>

namespace {

constexpr int kPictureWidth = 233;
constexpr int kPictureHeight = 310;
constexpr int kBackgroundWidth = 1632; // about 2 megapixels at 4:3
constexpr int kBackgroundHeight = 1224;

void reportCalls(benchmark::State& state) {
    state.counters["calls/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void runOverlay(benchmark::State& state, bool spline, bool colour) {
    okbench::initEngine(1);
    std::vector<uint16_t> background(static_cast<size_t>(kBackgroundWidth) * kBackgroundHeight * 3);
    uint32_t s = 7;
    for (auto& v : background) {
        s = s * 1664525u + 1013904223u;
        v = static_cast<uint16_t>(s >> 16);
    }
    std::vector<uint32_t> target(static_cast<size_t>(kPictureWidth) * kPictureHeight);
    std::vector<float> points(256, 0.0f);
    const float curve[12] = {0, 0.1f, 0.2f, 0.3f, 0.4f, 0.45f, 0.6f, 0.7f, 0.8f, 0.75f, 1, 1};
    const float colourPoints[5] = {0.4f, 0.3f, 0.8f, 0.2f, 0.1f};
    if (spline)
        std::copy(curve, curve + 12, points.begin());
    else
        std::copy(colourPoints, colourPoints + 5, points.begin());
    for (auto _ : state) {
        MP_UI_DrawControlOverlay(kBackgroundWidth, kBackgroundHeight, background.data(), kPictureWidth,
                                 kPictureHeight, target.data(), points.data(), 0x2E00, 0x2E00, 0x2E00, false, true,
                                 false, false, false, spline, colour, 0);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    reportCalls(state);
}

void BM_ControlOverlaySpline(benchmark::State& state) { runOverlay(state, true, false); }
BENCHMARK(BM_ControlOverlaySpline)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ControlOverlayColour(benchmark::State& state) { runOverlay(state, false, true); }
BENCHMARK(BM_ControlOverlayColour)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ColorWheelPosition(benchmark::State& state) {
    const float colours[][3] = {{1, 0, 0}, {0.2f, 0.7f, 0.4f}, {0.5f, 0.5f, 0.5f}, {0.1f, 0.1f, 0.9f}};
    int i = 0;
    for (auto _ : state) {
        float x, y;
        const float* c = colours[i++ & 3];
        MP_ColorWheelPosition(c[0], c[1], c[2], &x, &y);
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(y);
    }
    reportCalls(state);
}
BENCHMARK(BM_ColorWheelPosition)->Unit(benchmark::kMicrosecond);

} // namespace
