// Ghost detection, the mask brush and spot repair. The bitmap, detection and brush operations run on the
// calling thread (the series runs one detection per exposure side by side); the spot search and the detail
// view fan out to the task pool and are timed with one task and with all cores. The search rates ring
// samples until a candidate reaches the best error so far; on the benchmark's noise image that takes most
// of the ring, the slowest case there is.
#include "bench_support.h"
#include "engine/fusion/mp_brush.h"
#include "engine/fusion/mp_ghost.h"
#include "engine/fusion/mp_stencil.h"
#include "engine/mp_settings.h"

#include <vector>

namespace {

constexpr int kPreviewW = 1732, kPreviewH = 1155; // a 2 MP preview

void BM_GhostBitmapAlt(benchmark::State& state) {
    okbench::initEngine(1);
    // Picture and bitmap are made once, so the loop times the bitmap pass without allocation.
    const auto img = okbench::photo(kPreviewW, kPreviewH);
    std::vector<uint8_t> bitmap(size_t(kPreviewW) * kPreviewH);
    for (auto _ : state) {
        MP_GhostBitmapAlt(img.data(), bitmap.data(), kPreviewW, kPreviewH, nullptr, nullptr);
        benchmark::ClobberMemory();
    }
}

void BM_DetectGhosts(benchmark::State& state) {
    okbench::initEngine(1);
    // The benchmark argument, 0 or 1, goes straight into this engine-wide setting. It is put back
    // to 0 after the loop so that later benchmarks do not inherit it.
    MP_UI_SetAutoDeghost(static_cast<int>(state.range(0)));
    // 0.5 agrees with the sizes passed below, where the full picture is twice the preview in each
    // direction.
    MP_UI_SetPreviewScale(0.5f);
    const auto reference = okbench::photo(kPreviewW, kPreviewH, 1);
    const auto exposure = okbench::photo(kPreviewW, kPreviewH, 2);
    std::vector<uint8_t> bitmap(size_t(kPreviewW) * kPreviewH);
    // The reference bitmap is computed once, outside the timing; each iteration then measures one
    // exposure's detection against it.
    MP_GhostBitmap(reference.data(), bitmap.data(), kPreviewW, kPreviewH, nullptr, nullptr);
    // The full mask holds four times the preview's samples, twice the width by twice the height.
    std::vector<int16_t> previewMask(size_t(kPreviewW) * kPreviewH), fullMask(size_t(kPreviewW) * kPreviewH * 4);
    for (auto _ : state) {
        benchmark::DoNotOptimize(MP_DetectGhosts(kPreviewW, kPreviewH, kPreviewW * 2, kPreviewH * 2,
                                                 exposure.data(), bitmap.data(), previewMask.data(),
                                                 fullMask.data(), 0.5f));
    }
    MP_UI_SetAutoDeghost(0);
}

// Arguments: tasks (0 = all cores), quality in percent, spots.
void BM_StencilFindBestMatch(benchmark::State& state) {
    okbench::initEngine(static_cast<int>(state.range(0)));
    const auto img = okbench::photo();
    // Benchmark arguments are integers, so quality travels in percent: 50 becomes 0.5.
    const float quality = static_cast<float>(state.range(1)) / 100.0f;
    const int spots = static_cast<int>(state.range(2));
    std::vector<float> x(spots), y(spots), r(spots, 0.025f);
    // Positions are fractions of the picture. Ten spots run from x = 0.1 to 0.82 while y cycles
    // through five values from 0.3 to 0.46; many more spots would push x past 1.
    for (int i = 0; i < spots; ++i) {
        x[i] = 0.1f + 0.08f * i;
        y[i] = 0.3f + 0.04f * (i % 5);
    }
    for (auto _ : state) {
        okbench::QuietStdout quiet;
        // One iteration searches for every spot in turn, handing over the whole spot list each
        // time with i as the spot in question.
        for (int i = 0; i < spots; ++i) {
            float sx = 0.0f, sy = 0.0f;
            benchmark::DoNotOptimize(MP_StencilFindBestMatch(quality, spots, i, x.data(), y.data(), r.data(),
                                                             okbench::kWidth, okbench::kHeight, img.data(), &sx,
                                                             &sy));
        }
    }
    // The rate is spots x iterations / time, and the inversion turns it into seconds per spot: ten
    // spots in 5 s give 2 per second, shown as 0.5.
    state.counters["s/spot"] = benchmark::Counter(spots, benchmark::Counter::kIsIterationInvariantRate |
                                                                    benchmark::Counter::kInvert);
}

void BM_StencilApply(benchmark::State& state) {
    okbench::initEngine(1);
    const auto src = okbench::photo();
    // The copy gives the repair its own destination, while src stays as the unchanged picture it
    // reads from.
    auto dst = src;
    const int spots = static_cast<int>(state.range(0));
    // The arrays hold 100 entries whatever the argument, so spots must not exceed 100.
    std::vector<float> x(100), y(100), r(100, 0.025f), sx(100), sy(100);
    // Each source is its target mirrored through the picture's centre: x + sx and y + sy are both
    // 1. Spot 0 at (0.05, 0.2) takes from (0.95, 0.8), and the last at about (0.94, 0.79) from
    // (0.06, 0.21).
    for (int i = 0; i < 100; ++i) {
        x[i] = 0.05f + 0.009f * i;
        y[i] = 0.2f + 0.006f * i;
        sx[i] = 0.95f - 0.009f * i;
        sy[i] = 0.8f - 0.006f * i;
    }
    for (auto _ : state) {
        MP_StencilApply(spots, x.data(), y.data(), r.data(), sx.data(), sy.data(), okbench::kWidth,
                        okbench::kHeight, dst.data(), src.data());
        benchmark::ClobberMemory();
    }
    // Counts the whole picture per iteration, not the repaired area, so more spots show up as a
    // lower figure.
    state.counters["MP/s"] = benchmark::Counter(okbench::kWidth * double(okbench::kHeight) / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

void BM_StencilEnhance(benchmark::State& state) {
    okbench::initEngine(static_cast<int>(state.range(0)));
    const auto src = okbench::photo(kPreviewW, kPreviewH);
    std::vector<uint16_t> dst(src.size());
    for (auto _ : state) {
        MP_StencilEnhance(0.5f, kPreviewW, kPreviewH, src.data(), dst.data());
        benchmark::ClobberMemory();
    }
    // Here the unit of work is the preview, about 2 MP per iteration.
    state.counters["MP/s"] = benchmark::Counter(kPreviewW * double(kPreviewH) / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

void BM_BrushStroke(benchmark::State& state) {
    okbench::initEngine(1);
    std::vector<int16_t> mask(size_t(okbench::kWidth) * okbench::kHeight);
    // Fills the mask with repeatable values of both signs: i = 1 gives 20251, and i = 2 gives
    // 40503, which wraps to -25033 in 16 bits.
    for (size_t i = 0; i < mask.size(); ++i)
        mask[i] = static_cast<int16_t>((i * 2654435761u) >> 17);
    for (auto _ : state) {
        // The stroke is placed at the middle of the 6000 x 4000 mask.
        MP_BrushStroke(okbench::kWidth, okbench::kHeight, 3000.0f, 2000.0f, mask.data(), 100.0f);
        benchmark::ClobberMemory();
    }
}

} // namespace

BENCHMARK(BM_GhostBitmapAlt)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DetectGhosts)->ArgName("alt")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
// The order of each Args list must match state.range(0) to state.range(2). A single iteration is
// fixed, so each figure is one pass over the spots and not an average.
BENCHMARK(BM_StencilFindBestMatch)
    ->ArgNames({"tasks", "quality", "spots"})
    ->Args({1, 100, 1})
    ->Args({0, 100, 1})
    ->Args({1, 50, 1})
    ->Args({0, 50, 1})
    ->Args({0, 100, 10})
    ->Args({0, 50, 10})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
// 100 is the largest count the arrays in the benchmark can serve.
BENCHMARK(BM_StencilApply)->ArgName("spots")->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StencilEnhance)->ArgName("tasks")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BrushStroke)->Unit(benchmark::kMicrosecond)->UseRealTime();
