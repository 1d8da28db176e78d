// The two viewer frames the interface renders on a timer: the panorama viewer's 1536 x 768 view of an
// 8000 x 4000 panorama (frames and output megapixels per second, and the share of blocks projected per pixel),
// and the sequence player's 960 x 540 frame from two 2-megapixel pictures (milliseconds per frame).
#include "bench_support.h"

#include "engine/image/mp_view.h"

#include <vector>

namespace {

constexpr int kPanoramaWidth = 8000;
constexpr int kPanoramaHeight = 4000;
constexpr int kViewWidth = 1536;
constexpr int kViewHeight = 768;

// Arguments: pitch in hundredths of a radian; tasks 1, 2 or 0 for all cores.
void BM_PanoramaView(benchmark::State& state) {
    const float pitch = static_cast<float>(state.range(0)) / 100.0f;
    okbench::initEngine(static_cast<int>(state.range(1)));
    static const auto src = okbench::photo(kPanoramaWidth, kPanoramaHeight);
    std::vector<uint32_t> view(static_cast<size_t>(kViewWidth) * kViewHeight);
    float yaw = -1.57f;
    for (auto _ : state) {
        MP_UI_PanoramaView(yaw, pitch, 1.3f, kViewWidth, kViewHeight, kViewWidth, kPanoramaWidth, kPanoramaHeight,
                           src.data(), view.data());
        yaw += 0.01f; // the camera turns a little every frame, as the viewer's animation does
        benchmark::ClobberMemory();
    }
    int perPixel = 0, total = 0;
    MP_UI_GetPanoramaBlockCounts(&perPixel, &total);
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    okbench::reportMegapixels(state, kViewWidth, kViewHeight);
    state.counters["per-pixel blocks"] = total > 0 ? static_cast<double>(perPixel) / total : 0.0;
}
BENCHMARK(BM_PanoramaView)
    ->ArgsProduct({{0, 120}, {1, 2, 0}})
    ->ArgNames({"pitch%", "tasks"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Argument: tasks 1 or 0 for all cores.
void BM_SequenceView(benchmark::State& state) {
    okbench::initEngine(static_cast<int>(state.range(0)));
    constexpr int fw = 1732, fh = 1155; // 2 megapixels
    const auto a = okbench::photo(fw, fh, 1);
    const auto b = okbench::photo(fw, fh, 2);
    const std::vector<uint16_t> weight(static_cast<size_t>(fw) * fh, 30000);
    const std::vector<int16_t> mask(static_cast<size_t>(fw) * fh, 1000);
    std::vector<uint32_t> out(960 * 540);
    for (auto _ : state) {
        MP_UI_SequenceView(fw, fh, a.data(), weight.data(), mask.data(), b.data(), weight.data(), mask.data(), 960,
                           540, out.data(), 0.4f, 0.75f, 1, 1);
        benchmark::ClobberMemory();
    }
    okbench::reportMegapixels(state, 960, 540);
}
BENCHMARK(BM_SequenceView)->Arg(1)->Arg(0)->ArgName("tasks")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
